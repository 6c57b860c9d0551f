#pragma once
// A disk that can crash, the way database engines test their journals: files in memory whose
// writes stay "pending" until the file is flushed, and a folder whose creations and removals stay
// pending until the folder is flushed. A crash is armed at the n-th write, flush, creation or
// removal; when it strikes, each pending write is, page by page, lost, kept or torn (a prefix of
// the page lands), and each pending folder change is kept or undone, by the chosen pattern (a
// power cut); or everything pending stays pending, for a later flush or crash to decide (a kill).
// The program under test sees the crash as a SimulatedCrash exception (not a std::exception, so
// no error handling of the program catches it); every operation after it throws the same.

#include "platform/FileAccess.h"
#include "rewrite/journal/Journal.h"
#include "tests/support/ForwardingFile.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace crashtest {

struct SimulatedCrash {};

// What becomes of the writes and folder changes that were not flushed when the crash struck.
enum class Loss {
    AllLost,
    AllKept,
    KeepEveryOther,   // pages alternately kept and lost
    Random,           // each page lost, kept or torn at random (seeded)
};

inline const char* lossName(Loss loss)
{
    switch (loss) {
    case Loss::AllLost: return "AllLost";
    case Loss::AllKept: return "AllKept";
    case Loss::KeepEveryOther: return "KeepEveryOther";
    case Loss::Random: return "Random";
    }
    return "?";
}

class SimulatedDisk {
public:
    static constexpr std::uint64_t kPage = 4096;

    struct File {
        std::string durable;   // what survives any crash
        std::string current;   // what reads see
        struct Write {
            std::uint64_t offset;
            std::string bytes;
        };
        std::vector<Write> pending;   // written since the last flush, in order
        bool present = true;          // the folder entry as the program sees it
        bool presentDurably = true;   // the folder entry as a crash leaves it
        std::string renamedFrom;      // the entry this one replaces in one step, if it came by a rename
        std::string renamedTo;        // where the file went by a rename, for those who hold it open
    };

    // Arms a crash at operation `n` (0-based), or disarms it with -1.
    void crashAt(long n) { crashAt_ = n; }
    long operations() const { return operations_; }
    bool crashed() const { return crashed_; }

    // Every write, flush, creation and removal comes here first.
    void operation()
    {
        if (crashed_) {
            throw SimulatedCrash{};
        }
        if (operations_++ == crashAt_) {
            crashed_ = true;
            throw SimulatedCrash{};
        }
    }

    // The crash was a kill, not a power cut: the program does no more, but what it wrote stays in
    // the system's cache, on its way to the disk (a later flush, or a power cut, decides), and the
    // disk runs on.
    void kill()
    {
        crashed_ = false;
        crashAt_ = -1;
    }

    // The crash: what was not flushed is lost, kept or torn by `loss`; then the disk runs again.
    void settle(Loss loss, unsigned seed)
    {
        std::mt19937 random(seed);
        long page = 0;
        auto keep = [&]() -> int {   // 0 lost, 1 kept, 2 torn
            ++page;
            switch (loss) {
            case Loss::AllLost: return 0;
            case Loss::AllKept: return 1;
            case Loss::KeepEveryOther: return page % 2 == 0 ? 1 : 0;
            case Loss::Random: return static_cast<int>(random() % 3);
            }
            return 0;
        };
        // A rename not yet flushed: the new name and the old one's removal land together, or neither.
        for (auto& [path, f] : files) {
            if (!f.renamedFrom.empty() && f.present && !f.presentDurably) {
                const bool kept = keep() == 1;
                f.present = f.presentDurably = kept;
                if (const auto source = files.find(f.renamedFrom); source != files.end()) {
                    source->second.presentDurably = source->second.presentDurably && !kept;
                    source->second.present = source->second.presentDurably;
                }
            }
            f.renamedFrom.clear();
        }
        for (auto it = files.begin(); it != files.end();) {
            File& f = it->second;
            if (f.present != f.presentDurably && keep() == 1) {
                f.presentDurably = f.present;
            }
            if (!f.presentDurably) {
                it = files.erase(it);
                continue;
            }
            std::string image = f.durable;
            for (const auto& w : f.pending) {
                for (std::uint64_t at = w.offset; at < w.offset + w.bytes.size();) {
                    const std::uint64_t end = std::min<std::uint64_t>(w.offset + w.bytes.size(), (at / kPage + 1) * kPage);
                    std::uint64_t landed = 0;
                    switch (keep()) {
                    case 1: landed = end - at; break;
                    case 2: landed = end - at > 1 ? 1 + random() % (end - at - 1) : 0; break;
                    default: break;
                    }
                    if (landed > 0) {
                        if (image.size() < at + landed) {
                            image.resize(at + landed, '\0');
                        }
                        image.replace(at, landed, w.bytes, at - w.offset, landed);
                    }
                    at = end;
                }
            }
            f.durable = f.current = image;
            f.pending.clear();
            f.present = true;
            ++it;
        }
        crashed_ = false;
        crashAt_ = -1;
    }

    std::map<std::string, File> files;

private:
    long operations_ = 0;
    long crashAt_ = -1;
    bool crashed_ = false;
};

// One file of the simulated disk, opened.
class SimulatedFile final : public platform::RandomAccessFile {
public:
    SimulatedFile(SimulatedDisk& disk, std::string name, platform::FileIdentity identity,
                  std::optional<std::uint64_t> birth = std::nullopt)
        : disk_(disk), name_(std::move(name)), identity_(identity), birth_(birth)
    {
    }
    std::uint64_t size() override
    {
        if (disk_.crashed()) {
            throw SimulatedCrash{};
        }
        return file().current.size();
    }
    std::size_t readAt(std::uint64_t offset, std::span<char> buffer) override
    {
        if (disk_.crashed()) {
            throw SimulatedCrash{};
        }
        const std::string& bytes = file().current;
        if (offset >= bytes.size()) {
            return 0;
        }
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), bytes.size() - offset));
        std::copy_n(bytes.data() + offset, n, buffer.data());
        return n;
    }
    void writeAt(std::uint64_t offset, std::span<const char> data) override
    {
        SimulatedDisk::File& f = file();
        // A write that the crash interrupts is one of the pending ones.
        f.pending.push_back({offset, std::string(data.begin(), data.end())});
        if (f.current.size() < offset + data.size()) {
            f.current.resize(offset + data.size(), '\0');
        }
        std::copy(data.begin(), data.end(), f.current.begin() + static_cast<std::ptrdiff_t>(offset));
        disk_.operation();
    }
    void sync() override
    {
        disk_.operation();
        SimulatedDisk::File& f = file();
        f.durable = f.current;
        f.pending.clear();
    }
    platform::FileIdentity identity() override { return identity_; }
    std::optional<std::uint64_t> birthTime() override { return birth_; }
    void setTimes(const platform::FileTimes&) override {}
    void close() override {}

private:
    // The file, under whatever name it went to while it was open.
    SimulatedDisk::File& file()
    {
        SimulatedDisk::File* f = &disk_.files.at(name_);
        while (!f->present && !f->renamedTo.empty()) {
            name_ = f->renamedTo;
            f = &disk_.files.at(name_);
        }
        return *f;
    }

    SimulatedDisk& disk_;
    std::string name_;
    platform::FileIdentity identity_;
    std::optional<std::uint64_t> birth_;
};

// The journal folder on the simulated disk: its files are those whose names start with its
// folder's.
class SimulatedStore final : public rewrite::journal::JournalStore {
public:
    explicit SimulatedStore(SimulatedDisk& disk) : disk_(disk) {}

    std::filesystem::path folder() const override { return kFolder; }

    std::unique_ptr<platform::RandomAccessFile> create(const std::string& name) override
    {
        if (failCreate) {
            throw testsupport::injectedDiskFull();
        }
        auto found = disk_.files.find(pathOf(name));
        if (found != disk_.files.end() && found->second.present) {
            throw platform::FileError("File exists");
        }
        disk_.operation();
        // (A removal not yet flushed, then a new file of the same name, is not modelled: the
        // journal flushes its folder after every removal that a creation may follow.)
        SimulatedDisk::File& f = disk_.files[pathOf(name)];
        f = SimulatedDisk::File{};
        f.presentDurably = false;
        return open(name);
    }

    std::unique_ptr<platform::RandomAccessFile> open(const std::string& name) override
    {
        auto found = disk_.files.find(pathOf(name));
        if (found == disk_.files.end() || !found->second.present) {
            return nullptr;
        }
        return std::make_unique<JournalFile>(std::make_unique<SimulatedFile>(disk_, pathOf(name), platform::FileIdentity{}),
                                             *this);
    }

    std::unique_ptr<platform::RandomAccessFile> openForReading(const std::string& name) override
    {
        return open(name);
    }

    // A rename is two folder changes that land together or not at all: one pending change of the
    // folder, which the crash keeps or undoes.
    void rename(const std::string& from, const std::string& to) override
    {
        disk_.operation();
        SimulatedDisk::File& source = disk_.files.at(pathOf(from));
        SimulatedDisk::File moved = source;
        source.present = false;
        source.renamedTo = pathOf(to);
        moved.presentDurably = false;   // the new name lasts once the folder is flushed
        moved.renamedFrom = pathOf(from);
        disk_.files[pathOf(to)] = std::move(moved);
    }

    void remove(const std::string& name) override
    {
        if (failRemove) {
            throw testsupport::injectedIoError();
        }
        const auto found = disk_.files.find(pathOf(name));
        if (found == disk_.files.end() || !found->second.present) {
            return;
        }
        disk_.operation();
        found->second.present = false;
    }

    void sync() override
    {
        disk_.operation();
        for (auto& [path, f] : disk_.files) {
            if (path.starts_with(kPrefix)) {
                f.presentDurably = f.present;
            }
        }
    }

    // Journals, not the drafts of journals being made.
    std::vector<std::string> names() override
    {
        std::vector<std::string> found;
        for (const auto& [path, f] : disk_.files) {
            if (f.present && path.starts_with(kPrefix) && path.ends_with(".journal")) {
                found.push_back(path.substr(kPrefix.size()));
            }
        }
        return found;
    }

    // Journal `name` as it stands on the disk, for a test to damage (both what reads see and what
    // survives a crash): behind the program's back.
    SimulatedDisk::File& file(const std::string& name) { return disk_.files.at(pathOf(name)); }
    // Journal `from` now goes by `to`, as if copied there from another folder.
    void relabel(const std::string& from, const std::string& to)
    {
        disk_.files[pathOf(to)] = disk_.files.at(pathOf(from));
        disk_.files.erase(pathOf(from));
    }

    bool failCreate = false;      // the folder cannot be written at all
    bool failRemove = false;      // no journal can be removed
    // Journal writes, counted over every journal file of the store, and which of them fail (a
    // full disk).
    testsupport::FaultCounter journalWrites;
    // Journal flushes, counted the same way, and which of them fail (an input/output error: what
    // was written stays in the cache, for a crash to keep, lose or tear).
    testsupport::FaultCounter journalSyncs;

private:
    // A journal file whose writes the store counts.
    class JournalFile final : public testsupport::ForwardingFile {
    public:
        JournalFile(std::unique_ptr<platform::RandomAccessFile> real, SimulatedStore& store)
            : ForwardingFile(std::move(real)), store_(store)
        {
        }
        void writeAt(std::uint64_t offset, std::span<const char> data) override
        {
            if (store_.journalWrites.fails()) {
                throw testsupport::injectedDiskFull();
            }
            real().writeAt(offset, data);
        }
        void sync() override
        {
            if (store_.journalSyncs.fails()) {
                throw testsupport::injectedIoError();
            }
            real().sync();
        }

    private:
        SimulatedStore& store_;
    };

    static constexpr const char* kFolder = "simulated-state";
    static inline const std::string kPrefix = std::string(kFolder) + "/";
    static std::string pathOf(const std::string& name) { return kPrefix + name; }

    SimulatedDisk& disk_;
};

} // namespace crashtest
