#pragma once
// What the main window's clickable controls share: an access key (Alt and a letter), and the face
// they show to assistive technology (a screen reader over AT-SPI or UI Automation): a push button
// or a link, with a Press action that does what a click does.

#include <QAccessible>
#include <QString>

class QEvent;
class QWidget;

namespace shell {

// A control that a click presses. Its accessible face comes from here once installAccessibility()
// has run (the controls' constructors call it).
class Pressable {
public:
    virtual ~Pressable() = default;
    // What a click does.
    virtual void press() = 0;
    // PushButton or Link offer the Press action; any other role offers none.
    virtual QAccessible::Role accessibleRole() const = 0;
    // The access key as shown to people, "Alt+E"; empty for none.
    virtual QString accessKey() const = 0;
};

// Makes every Pressable widget show itself to assistive technology as its role says. Once per
// program; later calls do nothing.
void installAccessibility();

// Whether the access keys' letters are shown underlined: while Alt is held, as Windows and KDE
// show them. The controls ask it when they paint; they are repainted when it changes.
bool accessKeysShown();

// `caption` for drawing with Qt::TextShowMnemonic: the first letter of the caption that is the
// access key's ("Alt+E": E, in either case) underlined, every other "&" kept as it is. Empty when
// the caption has no such letter.
QString accessKeyCaption(const QString& caption, const QString& key);

// An access key: a shortcut of the window that holds the control, pressed wherever the focus is
// in that window.
class AccessKey {
public:
    // Registers `key` ("Alt+E") for `control`; an empty key removes it.
    void set(QWidget& control, const QString& key);
    const QString& text() const { return key_; }
    // Whether `event` is the press of this key.
    bool pressedBy(const QEvent& event) const;

private:
    QString key_;
    int id_ = 0;
};

} // namespace shell
