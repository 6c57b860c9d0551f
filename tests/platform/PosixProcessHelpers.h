#pragma once
// Helpers for the tests of the posix backends: a private temporary folder, PATH pointed at it,
// small shell scripts that leave a marker file, and a look at our own child processes.

#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace posixtest {

namespace fs = std::filesystem;

using TempDir = testsupport::TempDir;

// Sets PATH for the life of the object.
class PathVariable {
public:
    explicit PathVariable(const std::string& value)
    {
        if (const char* old = std::getenv("PATH")) {
            old_ = old;
        }
        ::setenv("PATH", value.c_str(), 1);
    }
    ~PathVariable()
    {
        if (old_) {
            ::setenv("PATH", old_->c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
    }
    PathVariable(const PathVariable&) = delete;
    PathVariable& operator=(const PathVariable&) = delete;

private:
    std::optional<std::string> old_;
};

using testsupport::readFile;

// A file with `text` in it, executable or not.
inline void writeFile(const fs::path& path, const std::string& text, bool executable)
{
    testsupport::writeFile(path, text);
    ::chmod(path.c_str(), executable ? 0755 : 0644);
}

// A /bin/sh script that writes its argument count, its arguments and its working folder, one a
// line, to `marker`. The marker appears whole or not at all (written aside, then renamed), and
// the script needs nothing from PATH.
inline void writeRecorder(const fs::path& script, const fs::path& marker)
{
    writeFile(script,
              "#!/bin/sh\n"
              "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd; } > '" +
                  marker.string() + ".part' && /bin/mv '" + marker.string() + ".part' '" +
                  marker.string() + "'\n",
              true);
}

// Waits for a file that a child process writes. Polls; gives up after a generous while, so a
// slow machine never fails the test and a missing file still ends it.
inline bool waitForFile(const fs::path& path, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (fs::exists(path)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(path);
}

// How many processes, zombies included, have this process as their parent.
inline int childCount()
{
    const pid_t self = ::getpid();
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;   // gone meanwhile
        }
        // pid (comm) state ppid ...; comm may hold blanks and parentheses, so read after the last ')'.
        const auto close = line.rfind(')');
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == self) {
            ++count;
        }
    }
    return count;
}

// Waits until every child of this process has ended and been reaped.
inline bool waitForNoChildren(std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (childCount() == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return childCount() == 0;
}

} // namespace posixtest
