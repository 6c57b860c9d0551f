#pragma once
// The controls of a real window, for the widget tests: found by their names.

#include <QString>
#include <QWidget>

namespace testsupport {

// A control of a window by its name; a test without it cannot go on.
template <typename T>
T* child(const QWidget& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        qFatal("no control %s of the kind asked for in %s", name, qPrintable(window.objectName()));
    }
    return found;
}

} // namespace testsupport
