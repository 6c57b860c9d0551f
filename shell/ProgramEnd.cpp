#include "shell/ProgramEnd.h"

#include "dialogs/TransformDialog.h"
#include "toolkit/TerminationSignals.h"

#include <QApplication>
#include <QSessionManager>

namespace shell {

void endProgram()
{
    TransformDialog::endEveryRun();
    QApplication::closeAllWindows();
}

void endProgramWithTheSession(QApplication& app)
{
    auto* watcher = new toolkit::TerminationSignals(&app);
    QObject::connect(watcher, &toolkit::TerminationSignals::received, &app, [] { endProgram(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [](QSessionManager&) { TransformDialog::endEveryRun(); }, Qt::DirectConnection);
}

} // namespace shell
