#pragma once

#include "platform/FileAccess.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace cipher {

// A file transform that failed after it had the file's name and a valid password. what() is one
// line naming the file, the system's reason and what became of the file.
class FileTransformError : public std::runtime_error {
public:
    enum class FileState {
        Unchanged,           // nothing was written, or everything written was put back
        PartlyTransformed,   // bytes [0, transformedUpTo()) are transformed, the rest are not
    };

    FileTransformError(std::filesystem::path fileName, std::string reason, FileState state,
                       std::uint64_t transformedUpTo);

    const std::filesystem::path& fileName() const noexcept { return fileName_; }
    const std::string& reason() const noexcept { return reason_; }   // the system's reason alone
    FileState fileState() const noexcept { return state_; }
    std::uint64_t transformedUpTo() const noexcept { return transformedUpTo_; }

private:
    std::filesystem::path fileName_;
    std::string reason_;
    FileState state_;
    std::uint64_t transformedUpTo_;
};

struct TransformOptions {
    // How the file is opened; the default opens it on the real file system.
    platform::FileOpener open = platform::openExistingForUpdate;
    // Called after each run of bytes is written back, with the bytes done so far and the total.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

// Rewrites the existing file `fileName` in place, every byte combined with the key stream drawn
// from `password`; the same call with the same password restores it. The file keeps its name and
// length. `password` is left scrambled and advanced: callers hand over a copy they never reuse.
// Throws std::invalid_argument for an empty password or one longer than 4096 bytes (nothing
// opened), and FileTransformError when the file cannot be opened, read or written.
void TransformFile(const std::filesystem::path& fileName, std::string& password,
                   const TransformOptions& options = {});

} // namespace cipher
