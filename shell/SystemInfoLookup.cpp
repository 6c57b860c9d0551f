#include "shell/SystemInfoLookup.h"

#include "platform/ProgramStart.h"
#include "shell/GetKeyValue.h"

namespace shell {

bool startSystemInfoViewer(const SystemInfoServices& services) noexcept
{
    try {
        std::string viewer;
        // The full path first; it is used as it stands, without an existence test.
        if (!GetKeyValue(platform::kHkeyLocalMachine, kViewerPathKey, kViewerPathValue, viewer,
                         *services.registry)) {
            // Otherwise the folder, which must hold the viewer's program file.
            if (!GetKeyValue(platform::kHkeyLocalMachine, kViewerFolderKey, kViewerFolderValue,
                             viewer, *services.registry)) {
                return false;
            }
            if (!services.ordinaryFileExists(std::filesystem::path(viewer + kViewerFileName))) {
                return false;
            }
            viewer += kViewerFileName;
        }
        // An empty path names no program; the starter would refuse it, so do not ask it.
        if (viewer.empty()) {
            return false;
        }
        services.startProgram(viewer, platform::kShowNormal);
        return true;
    } catch (...) {
        // Every failure, whatever its kind, ends in the same message to the user.
        return false;
    }
}

} // namespace shell
