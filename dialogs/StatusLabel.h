#pragma once
// The dialogs' status line as assistive technology sees it: a label that reads as the whole line,
// and with it a notification, whose every new line a screen reader speaks at once, wherever the
// focus is (a plain label without the focus is skipped).

#include <QLabel>
#include <QString>

namespace dialogs {

class StatusLabel : public QLabel {
    Q_OBJECT

public:
    explicit StatusLabel(QWidget* parent = nullptr);

    // The whole line, as the label holds it: the label may show it shortened.
    QString line() const;

    // What a screen reader is told for the line the label holds now, where that differs from the
    // line itself (setSpoken); otherwise the line.
    QString spokenLine() const;
    // Sets what is told for the line the label holds now; empty: the line itself. A line shown
    // afterwards is told as it is, unless this is set again.
    void setSpoken(const QString& spoken);

    // Tells assistive technology of the line that the label holds once the handler in progress
    // is done: the lines that one handler shows in turn (cleared, then set again) are told once,
    // as the last of them. An empty line is not told.
    void announceSoon();
    // Tells it now, as it stands: for the last line before the window goes.
    void announceNow();

private:
    QString spoken_;
    QString spokenFor_;   // the line that spoken_ is told for
    bool pending_ = false;
    QWidget* notice_ = nullptr;
};

// How long a screen reader takes to speak `line` at a slow rate, 150 words a minute (a file's
// path counts a word for each of its parts), and never more than `longestMs`.
int timeToSpeakMs(const QString& line, int longestMs);

// The notification that tells of each new line: a control that is never shown, so that it is not
// told of as the window shows, when the line is still empty (a screen reader would speak an
// empty notification as "notification" with nothing after it). Only announcing tells of it.
class StatusNotice : public QWidget {
    Q_OBJECT

public:
    explicit StatusNotice(StatusLabel* label);
    const StatusLabel& label() const { return *static_cast<const StatusLabel*>(parentWidget()); }
};

} // namespace dialogs
