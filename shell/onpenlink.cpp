#include "shell/onpenlink.h"

#include "platform/ShellOpen.h"
#include "toolkit/MessageBox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>

namespace {

// Texts go to the shell in the system's 8-bit encoding.
std::string toSystem(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}

// How often the opener's end is looked for.
constexpr int kOpenerPollMs = 50;

void warnUnopened(const QString& link)
{
    toolkit::MessageBox::show(QStringLiteral("Error jumping to/launching:") + link, toolkit::kExclamation,
                              QStringLiteral("Warning"));
}

// Looks, from the event loop, for the end of an opener program that has `link`: when it fails
// before the wait is over, the warning. The launcher itself may be gone by then.
void watchOpener(std::shared_future<int> openerExit, const QString& link)
{
    if (!QCoreApplication::instance()) {
        return;
    }
    auto* timer = new QTimer(QCoreApplication::instance());
    auto* since = new QElapsedTimer;
    since->start();
    timer->setInterval(kOpenerPollMs);
    QObject::connect(timer, &QTimer::destroyed, [since] { delete since; });
    QObject::connect(timer, &QTimer::timeout, timer, [timer, since, openerExit, link] {
        // The wait first: what ends after it is not the launcher's to tell.
        if (since->elapsed() > onpenlink::kOpenerVerdictMs) {
            timer->deleteLater();
            return;
        }
        if (openerExit.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (openerExit.get() != 0) {
            warnUnopened(link);
        }
    });
    timer->start();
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
    std::shared_future<int> openerExit;
    try {
        const std::string file = toSystem(Link);
        const std::string directory = toSystem(StartingFolder);
        if (shellOpenTestHook()) {
            result = shellOpenTestHook()(file, std::string(), directory, ShowCmd);
        } else {
            platform::ShellOpening opening = platform::shellOpenWatched(file, std::string(), directory, ShowCmd);
            result = opening.result;
            openerExit = std::move(opening.openerExit);
        }
    } catch (...) {
        result = 0;
    }

    if (result >= 0 && result <= 32) {
        warnUnopened(Link);
    } else if (openerExit.valid()) {
        watchOpener(std::move(openerExit), Link);
    }
}
