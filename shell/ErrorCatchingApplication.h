#pragma once
// The program's application object: no exception escapes the toolkit's event loop.

#include <QApplication>

namespace shell {

// A QApplication whose event delivery catches every exception (std::bad_alloc included) that a
// handler lets out, which Qt would otherwise carry through its own code (which it does not allow)
// or end the program on without a word. The first one is shown in a message box, and the program then ends as at the
// session's end (shell::endProgram): a run in progress stops and puts its file back, and the
// windows close. Later ones, while that happens, go to standard error.
class ErrorCatchingApplication : public QApplication {
    Q_OBJECT

public:
    ErrorCatchingApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Within a catch block: tells the error caught and ends the program, as notify() does with
    // what escapes a handler.
    void fail() noexcept;
    // Whether an error ended the program: main then returns a failure.
    bool failed() const noexcept { return failed_; }

private:
    bool failed_ = false;
};

// Tells, on standard error, that the program stopped because of `what`; needs no memory.
void reportFatalError(const char* what) noexcept;

} // namespace shell
