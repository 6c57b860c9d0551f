// Brindlemox: encodes and decodes files of any type in place with a password.
// The program starts with the start-up screen; its OK button leads to the main window.

#include "shell/ProgramEnd.h"
#include "shell/StartUp.h"
#include "shell/WindowLook.h"
#include "toolkit/Application.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    const auto app = toolkit::makeApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brindlemox"));
    QApplication::setApplicationVersion(QStringLiteral(BRINDLEMOX_VERSION_TEXT));
    QApplication::setOrganizationName(QStringLiteral("Orvane Systems Corp."));
    QGuiApplication::setDesktopFileName(QStringLiteral("brindlemox"));

    shell::initResources();
    QApplication::setWindowIcon(QIcon(QString::fromLatin1(shell::kMainWindowIcon)));

    shell::endProgramWithTheSession(*app);
    shell::showStartUpScreen();
    return QApplication::exec();
}
