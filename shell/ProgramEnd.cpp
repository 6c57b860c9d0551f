#include "shell/ProgramEnd.h"

#include "dialogs/ManyFilesWindow.h"
#include "dialogs/TransformDialog.h"
#include "toolkit/TerminationSignals.h"

#include <QApplication>
#include <QPointer>
#include <QSessionManager>
#include <QWidget>

namespace shell {

void endProgram()
{
    // The dialogs close themselves once their runs have ended; QApplication::closeAllWindows
    // would give up at the first window that does not close at once.
    TransformDialog::endEveryRun();
    dialogs::ManyFilesWindow::endEveryRun();
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !qobject_cast<TransformDialog*>(w) && !qobject_cast<dialogs::ManyFilesWindow*>(w)) {
            windows << w;
        }
    }
    for (const QPointer<QWidget>& w : windows) {
        if (w) {
            w->close();
        }
    }
}

void endProgramWithTheSession(QApplication& app)
{
    auto* watcher = new toolkit::TerminationSignals(&app);
    QObject::connect(watcher, &toolkit::TerminationSignals::received, &app, [] { endProgram(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [](QSessionManager&) {
                         TransformDialog::endEveryRun();
                         dialogs::ManyFilesWindow::endEveryRun();
                     }, Qt::DirectConnection);
}

} // namespace shell
