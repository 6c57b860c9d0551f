#pragma once
// Flarex20: the main window's button control. It shows a caption in its own font and colours,
// draws a border and two bevels after its ten integer settings, takes the focus when clicked
// (and from the Tab key only when its tab stop is on), and reports every real gain of the focus
// and every click. A pushable one is a push button to assistive technology, with a Press action.

#include "shell/Pressable.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <array>

class Flarex20 : public QWidget, public shell::Pressable {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QColor foreColor READ foreColor WRITE setForeColor)
    Q_PROPERTY(QColor backColor READ backColor WRITE setBackColor)
    Q_PROPERTY(bool tabStop READ tabStop WRITE setTabStop)
    Q_PROPERTY(QString settings READ settings WRITE setSettings)
    Q_PROPERTY(QString accessKey READ accessKey WRITE setAccessKey)

public:
    explicit Flarex20(QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);

    QColor foreColor() const { return foreColor_; }
    void setForeColor(const QColor& colour);

    // An invalid colour (the standard) is the button face of the current palette.
    QColor backColor() const { return backColor_; }
    void setBackColor(const QColor& colour);

    // Tab stop on: the Tab key may bring the focus here. Off: only a click does.
    bool tabStop() const { return tabStop_; }
    void setTabStop(bool on);

    // The ten integer settings, in the control's own order, as "a,b,c,...". The ones that mean
    // something here:
    //   1 outer bevel, 2 inner bevel: 0 none, 1 raised, 2 inset;
    //   3 border: 5 a single dark line, 6 an engraved double line, anything else none;
    //   6 push effect: 1 the control looks pressed while the mouse holds it down, and shows a
    //     focus rectangle while it has the focus; 0 it stays flat like a name plate.
    // The others are kept as given and change nothing.
    QString settings() const;
    void setSettings(const QString& values);
    // The ones that mean something here, each named, its value its number in that order.
    enum Setting { OuterBevel = 1, InnerBevel = 2, Border = 3, PushEffect = 6 };
    int setting(Setting which) const { return settings_.at(which - 1); }

    // Alt and a letter, "Alt+E": pressing it anywhere in the window presses the control.
    QString accessKey() const override { return accessKey_.text(); }
    void setAccessKey(const QString& key);

    // What a click does, for the access key and assistive technology: the control takes the focus
    // if it lacks it (which raises GotFocus), then raises Click.
    void press() override;

    // A push button when the control pushes in (PushEffect), else the heading it stands for.
    QAccessible::Role accessibleRole() const override;

    QSize sizeHint() const override;

signals:
    // The control has received the input focus from another control: a click, or the Tab key
    // when its tab stop is on. Not raised when the focus only comes back because the window is
    // active again (a modal dialog closed, the user switched back) or a popup closed.
    void GotFocus();

    // A click: the left button pressed and released over the control, or press(). `gotFocus` is
    // true when the same click gave the control the focus, and so raised GotFocus just before.
    void Click(bool gotFocus);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString caption_;
    QColor foreColor_{Qt::black};
    QColor backColor_;
    bool tabStop_ = true;
    std::array<int, 10> settings_{1, 1, 5, 0, 0, 1, 1, 1, 1, 1};
    bool down_ = false;
    bool focusFromPress_ = false;   // the focus came with the mouse press now being handled
    bool pressGaveFocus_ = false;   // ...and so with the click in progress
    shell::AccessKey accessKey_;
};
