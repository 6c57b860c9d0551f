#include "toolkit/Application.h"

#include <QtGlobal>

namespace toolkit {

std::unique_ptr<QApplication> makeApplication(int& argc, char** argv)
{
#ifdef Q_OS_WIN
    // QGuiApplication reads the variable while it is made, and only then.
    const bool chosen = !qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (chosen) {
        qputenv("QT_QPA_PLATFORM", kWindowsPlatform);
    }
    auto app = std::make_unique<QApplication>(argc, argv);
    if (chosen) {
        qunsetenv("QT_QPA_PLATFORM");
    }
    return app;
#else
    return std::make_unique<QApplication>(argc, argv);
#endif
}

} // namespace toolkit
