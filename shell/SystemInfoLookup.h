#pragma once
// Finding and starting the system-information viewer: the work behind the start-up screen's
// "System Info..." button, without the window, so it can be tried with fakes.

#include "platform/Registry.h"

#include <filesystem>
#include <functional>
#include <string>

namespace shell {

// Where the viewer is looked for, in this order, under HKEY_LOCAL_MACHINE.
inline const char* const kViewerPathKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
inline const char* const kViewerPathValue = "PATH";               // the viewer's full path
inline const char* const kViewerFolderKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
inline const char* const kViewerFolderValue = "MSINFO";           // the folder holding it
inline const char* const kViewerFileName = "\\MSINFO32.EXE";

// What the lookup needs of the system.
struct SystemInfoServices {
    platform::Registry* registry;
    // The existence test: true only for an ordinary file of that name.
    std::function<bool(const std::filesystem::path&)> ordinaryFileExists;
    // Starts the program file at the exact path, not waiting; throws when it cannot be started.
    std::function<void(const std::string& program, int showCommand)> startProgram;
};

// Reads the viewer's path (or, failing that, its folder) from the registry and starts the viewer
// in a normal window. Returns false when it could not be found or started; never throws.
bool startSystemInfoViewer(const SystemInfoServices& services) noexcept;

} // namespace shell
