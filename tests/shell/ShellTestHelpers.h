#pragma once
// What the shell's widget tests share: counting the program's quits, recording message boxes, a
// fake shell, and watching for modal dialogs.

#include "dialogs/PasswordConfirmation.h"
#include "shell/onpenlink.h"
#include "toolkit/MessageBox.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shelltest {

// The program's windows on screen.
inline QList<QWidget*> visibleWindows()
{
    QList<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            shown << w;
        }
    }
    return shown;
}

// Counts the program's automatic quit (the one Qt posts when its last window has closed).
class QuitCounter : public QObject {
public:
    QuitCounter() { qApp->installEventFilter(this); }
    ~QuitCounter() override { qApp->removeEventFilter(this); }
    int quits = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && event->type() == QEvent::Quit) {
            ++quits;
        }
        return false;
    }
};

// Every message box shown while the object lives, in order; none is really shown.
class MessageBoxRecorder {
public:
    std::vector<toolkit::ShownMessage> shown;

private:
    toolkit::ScopedTestHook<void(const toolkit::ShownMessage&)> hook_{
        toolkit::MessageBox::testHook(), [this](const toolkit::ShownMessage& m) { shown.push_back(m); }};
};

// While the object lives, the password that Encode asks for again is typed again as it stands in
// the dialog's password box; none is really asked for.
class PasswordRetyped {
private:
    toolkit::ScopedTestHook<std::optional<QString>(const dialogs::ConfirmationAsked&)> hook_{
        dialogs::PasswordConfirmation::testHook(), [](const dialogs::ConfirmationAsked& asked) {
            const auto* box = asked.parent ? asked.parent->findChild<QLineEdit*>(QStringLiteral("etxtpwd")) : nullptr;
            return box ? std::optional<QString>(box->text()) : std::nullopt;
        }};
};

// The shell's open action, faked: records each call and answers `result`.
class FakeShell {
public:
    struct Call {
        std::string file, parameters, directory;
        int show;
    };
    explicit FakeShell(std::intptr_t answer = 42) : result(answer) {}

    std::intptr_t result;
    bool fail = false;
    std::vector<Call> calls;

private:
    toolkit::ScopedTestHook<std::intptr_t(const std::string&, const std::string&, const std::string&, int)> hook_{
        onpenlink::shellOpenTestHook(),
        [this](const std::string& file, const std::string& parameters, const std::string& directory, int show) {
            calls.push_back({file, parameters, directory, show});
            if (fail) {
                throw std::runtime_error("shell library missing");
            }
            return result;
        }};
};

// Counts the showings of top-level windows by object name, and runs `onModal` on every modal
// window that opens (to look at it and close it), from within its own event loop.
class WindowWatcher : public QObject {
public:
    explicit WindowWatcher(std::function<void(QWidget*)> onModal = {}) : onModal_(std::move(onModal))
    {
        qApp->installEventFilter(this);
    }
    ~WindowWatcher() override { qApp->removeEventFilter(this); }

    int shown(const QString& name) const
    {
        int n = 0;
        for (const QString& s : shownNames) {
            n += s == name ? 1 : 0;
        }
        return n;
    }

    QStringList shownNames;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && widget && widget->isWindow()) {
            shownNames << widget->objectName();
            if (widget->isModal() && onModal_) {
                // Once the window is up and its event loop runs.
                QTimer::singleShot(0, widget, [this, widget] { onModal_(widget); });
            }
        }
        return false;
    }

private:
    std::function<void(QWidget*)> onModal_;
};

// Closes and deletes every top-level window, so each test starts with none.
inline void closeAllWindows()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isWindow()) {
            w->close();
        }
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        delete w;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace shelltest
