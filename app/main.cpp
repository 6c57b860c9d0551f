// Brindlemox: encodes and decodes files of any type in place with a password.
// The program starts with the start-up screen; its OK button leads to the main window. Given a file
// (from a file manager), it opens the Encode or Decode dialog for that file alone.

#include "platform/CaughtError.h"
#include "platform/StandardStreams.h"
#include "shell/ErrorCatchingApplication.h"
#include "shell/ProgramEnd.h"
#include "shell/StartUp.h"
#include "shell/WindowLook.h"
#include "toolkit/PathText.h"
#include "toolkit/PlatformChoice.h"

#include <QIcon>

#include <optional>

int main(int argc, char* argv[])
{
    // First of all, before anything is opened: a closed standard stream must not become a file
    // the program opens, and receive what the program or the toolkit says.
    if (!platform::fillMissingStandardStreams()) {
        return 1;
    }
    // Errors in the windows' handlers end the program through shell::ErrorCatchingApplication, with
    // a message box; the same for those on the way to the event loop. Before the toolkit is up, and
    // after, standard error is all there is.
    try {
        const auto application = toolkit::makeApplication<shell::ErrorCatchingApplication>(argc, argv);
        shell::ErrorCatchingApplication& app = *application;
        try {
            QApplication::setApplicationName(QStringLiteral("Brindlemox"));
            QApplication::setApplicationVersion(QStringLiteral(BRINDLEMOX_VERSION_TEXT));
            QApplication::setOrganizationName(QStringLiteral(BRINDLEMOX_MAKER_TEXT));
            QGuiApplication::setDesktopFileName(QStringLiteral("brindlemox"));

            shell::initResources();
            QApplication::setWindowIcon(QIcon(QString::fromLatin1(shell::kMainWindowIcon)));

            shell::endProgramWithTheSession(app);
            // The start-up screen, or the dialog for a file named on the command line.
            // The arguments as the system gave them: a file's name need not be valid text.
            if (const std::optional<int> told = shell::start(toolkit::programArguments(argc, argv))) {
                return *told;
            }
            const int status = QApplication::exec();
            return app.failed() ? 1 : status;
        } catch (...) {
            app.fail();
        }
    } catch (...) {
        shell::reportFatalError(platform::caughtErrorText());
    }
    return 1;
}
