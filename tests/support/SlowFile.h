#pragma once
// A real file whose writes take their time and can be made to fail from a chosen moment: a long
// run on a small file, for tests that act while a transform is under way. No Qt.

#include "platform/FileAccess.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace testsupport {

// What the test and the file share; the file is used on the transform's thread.
struct SlowFileControl {
    std::chrono::milliseconds perWrite{20};
    std::atomic<int> writes{0};              // writes that reached the file
    std::atomic<bool> failWrites{false};     // every write that starts from now on fails: a full disk
    std::atomic<bool> failSync{false};       // the data cannot be confirmed on the disk
};

class SlowFile final : public platform::RandomAccessFile {
public:
    SlowFile(std::unique_ptr<platform::RandomAccessFile> real, std::shared_ptr<SlowFileControl> control)
        : real_(std::move(real)), control_(std::move(control)) {}

    std::uint64_t size() override { return real_->size(); }
    std::size_t readAt(std::uint64_t offset, std::span<char> buffer) override
    {
        return real_->readAt(offset, buffer);
    }
    void writeAt(std::uint64_t offset, std::span<const char> data) override
    {
        const bool fail = control_->failWrites;
        std::this_thread::sleep_for(control_->perWrite);
        if (fail) {
            throw platform::FileError("No space left on device",
                                      std::make_error_code(std::errc::no_space_on_device));
        }
        real_->writeAt(offset, data);
        ++control_->writes;
    }
    void sync() override
    {
        if (control_->failSync) {
            throw platform::FileError("Input/output error", std::make_error_code(std::errc::io_error));
        }
        real_->sync();
    }
    platform::FileIdentity identity() override { return real_->identity(); }
    void close() override { real_->close(); }

    // An opener for TransformOptions::open.
    static platform::FileOpener opener(std::shared_ptr<SlowFileControl> control)
    {
        return [control](const std::filesystem::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
            return std::make_unique<SlowFile>(platform::openExistingForUpdate(path), control);
        };
    }

private:
    std::unique_ptr<platform::RandomAccessFile> real_;
    std::shared_ptr<SlowFileControl> control_;
};

} // namespace testsupport
