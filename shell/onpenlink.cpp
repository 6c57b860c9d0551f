#include "shell/onpenlink.h"

#include "platform/ShellOpen.h"
#include "toolkit/MessageBox.h"

namespace {

// Texts go to the shell in the system's 8-bit encoding.
std::string toSystem(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

} // namespace

toolkit::TestHook<std::intptr_t(const std::string&, const std::string&, const std::string&, int)>&
onpenlink::shellOpenTestHook()
{
    static toolkit::TestHook<std::intptr_t(const std::string&, const std::string&, const std::string&, int)> hook;
    return hook;
}

void onpenlink::ExecuteLink(const QString& pstrLINK, int ShowCmd, const QString& StartingFolder)
{
    if (!pstrLINK.isEmpty()) {
        Link = pstrLINK;
    }
    if (Link.isEmpty()) {
        return;
    }

    // A shell call that fails outright leaves the result at 0: the same warning as a shell error.
    std::intptr_t result = 0;
    try {
        const std::string file = toSystem(Link);
        const std::string directory = toSystem(StartingFolder);
        result = shellOpenTestHook() ? shellOpenTestHook()(file, std::string(), directory, ShowCmd)
                                     : platform::shellOpen(file, std::string(), directory, ShowCmd);
    } catch (...) {
        result = 0;
    }

    if (result >= 0 && result <= 32) {
        toolkit::MessageBox::show(QStringLiteral("Error jumping to/launching:") + Link,
                                  toolkit::kExclamation, QStringLiteral("Warning"));
    }
}
