#include "platform/posix/SpawnPosix.h"

#include "platform/posix/SystemErrors.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform::posix {

namespace {

// posix_spawn's attributes and file actions, released on every way out.
class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
};

void reapInBackground(pid_t pid, std::function<void(int)> whenEnded)
{
    // waitpid on this pid alone: other children of the process (QProcess's, say) are left to
    // their owners.
    std::thread([pid, whenEnded = std::move(whenEnded)] {
        int status = 0;
        const pid_t reaped = posix::retryInterrupted([&] { return ::waitpid(pid, &status, 0); });
        if (!whenEnded) {
            return;
        }
        if (reaped != pid) {
            whenEnded(-1);   // someone else reaped it: how it ended is not known
        } else if (WIFEXITED(status)) {
            whenEnded(WEXITSTATUS(status));
        } else {
            whenEnded(128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
        }
    }).detach();
}

} // namespace

int spawnDetached(const SpawnRequest& request)
{
    if (request.file.empty()) {
        return ENOENT;
    }
    SpawnSetup setup;

    // The child starts with no blocked signals and the usual SIGPIPE, whatever this process set.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    if (!request.directory.empty()) {
        if (const int error = posix_spawn_file_actions_addchdir_np(&setup.actions,
                                                                   request.directory.c_str())) {
            return error;
        }
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(request.file.c_str()));
    for (const std::string& arg : request.args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int error = request.searchPath
        ? posix_spawnp(&pid, request.file.c_str(), &setup.actions, &setup.attributes, argv.data(), environ)
        : posix_spawn(&pid, request.file.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (error != 0) {
        return error;
    }
    reapInBackground(pid, request.whenEnded);
    return 0;
}

} // namespace platform::posix
