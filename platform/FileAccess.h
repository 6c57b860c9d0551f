#pragma once
// Raw, in-place access to one existing file: what the file transform needs of the operating system.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>

namespace platform {

// A failed file operation. what() is the operating system's own reason ("No such file or
// directory", "Access is denied."), without the file's name: callers add the context.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& reason, std::error_code code)
        : std::runtime_error(reason), code_(code) {}
    std::error_code code() const noexcept { return code_; }

private:
    std::error_code code_;
};

// One file opened for reading and writing of raw bytes, its contents kept.
// Every member reports failure by throwing FileError.
class RandomAccessFile {
public:
    virtual ~RandomAccessFile() = default;

    // The file's length in bytes.
    virtual std::uint64_t size() = 0;

    // Reads up to buffer.size() bytes at `offset`, retrying until the buffer is full or the end of
    // the file is reached; returns the number of bytes read (less than asked only at the end).
    virtual std::size_t readAt(std::uint64_t offset, std::span<char> buffer) = 0;

    // Writes all of `data` at `offset`.
    virtual void writeAt(std::uint64_t offset, std::span<const char> data) = 0;

    // Closes the file, reporting a failure the system only tells at close. Calling it again, or
    // destroying the object without it, is allowed; the destructor closes quietly.
    virtual void close() = 0;
};

// Opens an existing file for reading and writing without creating or truncating it.
// Throws FileError when the file does not exist or cannot be opened.
std::unique_ptr<RandomAccessFile> openExistingForUpdate(const std::filesystem::path& path);

// How the file transform opens files; tests put a fault-injecting opener here.
using FileOpener = std::function<std::unique_ptr<RandomAccessFile>(const std::filesystem::path&)>;

} // namespace platform
