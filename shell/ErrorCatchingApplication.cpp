#include "shell/ErrorCatchingApplication.h"

#include "platform/CaughtError.h"
#include "shell/ProgramEnd.h"
#include "toolkit/MessageBox.h"

#include <cstdio>

namespace shell {

ErrorCatchingApplication::ErrorCatchingApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ErrorCatchingApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        fail();
    }
    return false;
}

void ErrorCatchingApplication::fail() noexcept
{
    const char* const what = platform::caughtErrorText();
    if (failed_) {
        reportFatalError(what);   // the first one is being told and the program is ending
        return;
    }
    failed_ = true;
    try {
        toolkit::MessageBox::show(
            QStringLiteral("Brindlemox has to close because of an error (%1). An encoding or decoding under "
                           "way is stopped first, and its file put back as it was.")
                .arg(QString::fromUtf8(what)),
            toolkit::kExclamation);
    } catch (...) {
        reportFatalError(what);
    }
    try {
        endProgram();
    } catch (...) {
        reportFatalError(platform::caughtErrorText());
    }
    exit(1);   // once the event loop runs again; main returns the failure in any case
}

void reportFatalError(const char* what) noexcept
{
    std::fprintf(stderr, "brindlemox: stopped by an error (%s)\n", what);
}

} // namespace shell
