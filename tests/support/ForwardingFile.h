#pragma once
// A test file that passes every call on to a real file underneath, with one fault counter per kind
// of call: a test sets which reads, writes or flushes fail, or derives from it and changes only
// the calls it is about. No Qt; the Windows build uses it too.

#include "platform/FileAccess.h"

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <system_error>

namespace testsupport {

// Counts the calls of one kind and says which of them fail (numbered from 0): the one set with
// failAt, and every one from failFrom on. A run may call from two threads; the count is atomic.
class FaultCounter {
public:
    // Call `n` fails.
    void failAt(int n) noexcept { failAt_ = n; }
    // Every call from call `n` on fails: `n` calls pass first.
    void failFrom(int n) noexcept { failFrom_ = n; }

    // Counts one call and says whether it fails.
    bool fails() noexcept
    {
        const int call = calls_++;
        return call == failAt_ || (failFrom_ >= 0 && call >= failFrom_);
    }
    // The calls counted so far, which is also the number of the next one.
    int calls() const noexcept { return calls_; }

private:
    std::atomic<int> calls_{0};
    int failAt_ = -1;
    int failFrom_ = -1;
};

// What a failing call throws: a full disk (of whose write the first `landed` bytes reached the
// file), or an input/output error.
inline platform::FileError injectedDiskFull(std::size_t landed = 0)
{
    return platform::FileError("No space left on device (injected)", landed);
}

inline platform::FileError injectedIoError()
{
    return platform::FileError("Input/output error (injected)");
}

class ForwardingFile : public platform::RandomAccessFile {
public:
    explicit ForwardingFile(std::unique_ptr<platform::RandomAccessFile> real) : real_(std::move(real)) {}

    // A failing read or flush meets an input/output error; a failing write a full disk, with
    // nothing of it written.
    FaultCounter reads;
    FaultCounter writes;
    FaultCounter syncs;

    std::uint64_t size() override { return real_->size(); }
    std::size_t readAt(std::uint64_t offset, std::span<char> buffer) override
    {
        if (reads.fails()) {
            throw injectedIoError();
        }
        return real_->readAt(offset, buffer);
    }
    void writeAt(std::uint64_t offset, std::span<const char> data) override
    {
        if (writes.fails()) {
            throw injectedDiskFull();
        }
        real_->writeAt(offset, data);
    }
    void sync() override
    {
        if (syncs.fails()) {
            throw injectedIoError();
        }
        real_->sync();
    }
    void startWriteBack(std::uint64_t offset, std::uint64_t length) override { real_->startWriteBack(offset, length); }
    bool readsFromAnyThread() const override { return real_->readsFromAnyThread(); }
    void startReadAhead(std::uint64_t offset, std::uint64_t length) override { real_->startReadAhead(offset, length); }
    platform::FileIdentity identity() override { return real_->identity(); }
    std::optional<std::uint64_t> birthTime() override { return real_->birthTime(); }
    void setTimes(const platform::FileTimes& times) override { real_->setTimes(times); }
    void close() override { real_->close(); }

protected:
    platform::RandomAccessFile& real() noexcept { return *real_; }

private:
    std::unique_ptr<platform::RandomAccessFile> real_;
};

// Where a test's program is killed: not a std::exception, so that no error handling of the
// program under test catches it, as none runs after a kill.
struct Killed {};

// A file whose write number `n` (from 0) never happens: the program is killed there.
class KilledAtWrite final : public ForwardingFile {
public:
    KilledAtWrite(std::unique_ptr<platform::RandomAccessFile> real, int n) : ForwardingFile(std::move(real))
    {
        writes.failAt(n);
    }
    void writeAt(std::uint64_t offset, std::span<const char> data) override
    {
        if (writes.fails()) {
            throw Killed{};
        }
        real().writeAt(offset, data);
    }
};

// Up to `count` bytes of `file` from `offset`.
inline std::string bytesAt(platform::RandomAccessFile& file, std::uint64_t offset, std::size_t count)
{
    std::string bytes(count, '\0');
    bytes.resize(file.readAt(offset, bytes));
    return bytes;
}

} // namespace testsupport
