/*
 * On Windows, sets QT_QPA_PLATFORM to kWindowsPlatform only when it is unset, and the destructor
 * removes only a value it set.
 */
#include "toolkit/PlatformChoice.h"

#include <QtGlobal>

namespace toolkit {

PlatformChoice::PlatformChoice()
{
#ifdef Q_OS_WIN
    chosen_ = !qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (chosen_) {
        qputenv("QT_QPA_PLATFORM", kWindowsPlatform);
    }
#endif
}

PlatformChoice::~PlatformChoice()
{
    if (chosen_) {
        qunsetenv("QT_QPA_PLATFORM");
    }
}

} // namespace toolkit
