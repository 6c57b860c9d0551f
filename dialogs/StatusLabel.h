#pragma once
// The dialogs' status line: a one-line label that fits the whole line it is given into its width,
// and, as assistive technology sees it, reads as the whole line; with it a notification, whose
// every new line a screen reader speaks at once, wherever the focus is (a plain label without the
// focus is skipped).

#include <QLabel>
#include <QString>

namespace dialogs {

class StatusLabel : public QLabel {
    Q_OBJECT

public:
    explicit StatusLabel(QWidget* parent = nullptr);

    // Shows `line`, fitted into the label (see fitLine); the whole line stays its tooltip and its
    // accessible description, and is what line() gives.
    void setLine(const QString& line, const QString& shortenable = {});
    // The whole line, as the label holds it: the label may show it shortened. A text set on the
    // label otherwise is its own line.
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
    QString line_;
    QString shown_;       // what the label showed for line_
    QString spoken_;
    QString spokenFor_;   // the line that spoken_ is told for
    bool pending_ = false;
    QWidget* notice_ = nullptr;
};

// Shows `line` in the one-line label `label`: when it is too wide, its `shortenable` part is
// shortened in the middle with an ellipsis, and only when that is not enough the end of the line.
// The whole line stays the label's tooltip and accessible description.
void fitLine(QLabel& label, const QString& line, const QString& shortenable);

// The line as it fits in `width` pixels of `label`'s font (see fitLine).
QString fitted(const QLabel& label, const QString& line, const QString& shortenable, int width);

// The width that `label` draws its text in: inside its frame, its margin and its indent (half an
// "x" on each aligned side of a framed label whose indent is not set).
int drawnWidth(const QLabel& label);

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
