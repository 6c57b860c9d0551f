#pragma once
// A real file whose writes take their time and can be made to fail from a chosen moment: a long
// run on a small file, for tests that act while a transform is under way. No Qt.

#include "tests/support/ForwardingFile.h"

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

class SlowFile final : public ForwardingFile {
public:
    SlowFile(std::unique_ptr<platform::RandomAccessFile> real, std::shared_ptr<SlowFileControl> control)
        : ForwardingFile(std::move(real)), control_(std::move(control)) {}

    void writeAt(std::uint64_t offset, std::span<const char> data) override
    {
        const bool fail = control_->failWrites;
        std::this_thread::sleep_for(control_->perWrite);
        if (fail) {
            throw injectedDiskFull();
        }
        ForwardingFile::writeAt(offset, data);
        ++control_->writes;
    }
    void sync() override
    {
        if (control_->failSync) {
            throw injectedIoError();
        }
        ForwardingFile::sync();
    }

    // An opener for TransformOptions::open.
    static platform::FileOpener opener(std::shared_ptr<SlowFileControl> control)
    {
        return [control](const std::filesystem::path& path) -> std::unique_ptr<platform::RandomAccessFile> {
            return std::make_unique<SlowFile>(platform::openExistingForUpdate(path), control);
        };
    }

private:
    std::shared_ptr<SlowFileControl> control_;
};

} // namespace testsupport
