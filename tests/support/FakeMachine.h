#pragma once
// The system that the system-information lookup of the start-up screen sees, imagined: a registry
// in memory, the ordinary files that exist, and a program starter that records what it started.
// No Qt.

#include "platform/ProgramStart.h"
#include "platform/Registry.h"
#include "shell/SystemInfoLookup.h"
#include "tests/support/InMemoryRegistry.h"

#include <set>
#include <string>
#include <vector>

namespace testsupport {

struct FakeMachine {
    shell::SystemInfoServices services()
    {
        return {&registry,
                [this](const std::filesystem::path& p) {
                    tested.push_back(p.string());
                    return files.count(p.string()) > 0;
                },
                [this](const std::string& program, int show) {
                    if (failStart) {
                        throw platform::ProgramStartError("cannot start " + program);
                    }
                    started.push_back(program);
                    shows.push_back(show);
                }};
    }
    // Where Windows keeps the viewer's full path, and the folder that holds it. Spelled out
    // here, not taken from the code, so that a lookup under a misspelt name finds nothing.
    static constexpr const char* kPathKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
    static constexpr const char* kFolderKey = "SOFTWARE\\Microsoft\\Shared Tools Location";

    void setPath(const std::string& path)
    {
        registry.setString(platform::kHkeyLocalMachine, kPathKey, "PATH", path);
    }
    void setFolder(const std::string& folder)
    {
        registry.setString(platform::kHkeyLocalMachine, kFolderKey, "MSINFO", folder);
    }
    // Whether the second lookup, the folder value, was tried.
    bool folderWasRead() const
    {
        for (const auto& open : registry.opens) {
            if (open.key == kFolderKey) {
                return true;
            }
        }
        return false;
    }

    InMemoryRegistry registry;
    std::set<std::string> files;       // the ordinary files that exist
    bool failStart = false;            // no program can be started
    std::vector<std::string> tested;   // every name the existence test was asked about
    std::vector<std::string> started;  // every program started, in order
    std::vector<int> shows;            // the window style of each
};

} // namespace testsupport
