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

    // The whole line, as assistive technology reads it: the label may show it shortened.
    QString line() const;

    // Tells assistive technology of the line that the label holds once the handler in progress
    // is done: the lines that one handler shows in turn (cleared, then set again) are told once,
    // as the last of them. An empty line is not told.
    void announceSoon();
    // Tells it now, as it stands: for the last line before the window goes.
    void announceNow();

private:
    bool pending_ = false;
    QWidget* notice_ = nullptr;
};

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
