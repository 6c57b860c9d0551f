#include "rewrite/journal/SpareJournals.h"

#include "platform/FileAccess.h"
#include "platform/System.h"

#include <atomic>
#include <charconv>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace rewrite::journal {

namespace {

namespace fs = std::filesystem;

// The journals' folder with its names listed once and spare files kept (see the header).
class SpareJournals final : public JournalStore {
public:
    SpareJournals(std::shared_ptr<JournalStore> store, std::size_t spares)
        : store_(std::move(store)),
          sparePrefix_(std::string(kSpareStart) + std::to_string(platform::processId()) + "-" + std::to_string(++batches_) + "-"),
          slots_(spares)
    {
        try {
            names_ = store_->names();
        } catch (const platform::FileError&) {
            listFailure_ = std::current_exception();   // told to each run that asks, as the folder would
        }
        removeSparesLeftBehind();
    }
    ~SpareJournals() override
    {
        bool removed = false;
        for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
            if (slots_[slot].state != Slot::State::Free) {
                try {
                    store_->remove(spareName(slot));
                    removed = true;
                } catch (const platform::FileError&) {
                    // Left for a later batch, which takes it over or replaces it.
                }
            }
        }
        if (removed) {
            try {
                store_->sync();
            } catch (const platform::FileError&) {
            }
        }
    }
    fs::path folder() const override { return store_->folder(); }
    // A draft is a spare where there is one: open and locked as the folder gives a new file, and
    // written over whole by the journal made in it (Journal::create).
    std::unique_ptr<platform::RandomAccessFile> create(const std::string& name) override
    {
        if (const std::optional<std::size_t> slot = take(Slot::State::Spare, Slot::State::Draft, name)) {
            std::unique_ptr<platform::RandomAccessFile> file;
            try {
                file = store_->open(spareName(*slot));
            } catch (const platform::FileError&) {
            }
            if (file) {
                return file;
            }
            set(*slot, Slot::State::Free);   // gone: another batch took it over meanwhile, say
        }
        return store_->create(name);
    }
    std::unique_ptr<platform::RandomAccessFile> open(const std::string& name) override { return store_->open(name); }
    std::unique_ptr<platform::RandomAccessFile> openForReading(const std::string& name) override
    {
        return store_->openForReading(name);
    }
    void rename(const std::string& from, const std::string& to) override
    {
        if (const std::optional<std::size_t> slot = draftSlot(from)) {
            store_->rename(spareName(*slot), to);
            set(*slot, Slot::State::Free);
            return;
        }
        store_->rename(from, to);
    }
    void remove(const std::string& name) override
    {
        if (const std::optional<std::size_t> slot = draftSlot(name)) {
            set(*slot, Slot::State::Spare);   // a draft given up: a spare again, under its own name
            return;
        }
        if (!isDraftName(name)) {
            if (const std::optional<std::size_t> slot = take(Slot::State::Free, Slot::State::Moving, {})) {
                try {
                    store_->rename(name, spareName(*slot));
                    set(*slot, Slot::State::Spare);
                    return;
                } catch (const platform::FileError&) {
                    set(*slot, Slot::State::Free);   // removed as any other, below
                }
            }
        }
        store_->remove(name);
    }
    void sync() override { store_->sync(); }
    std::vector<std::string> names() override
    {
        if (listFailure_) {
            std::rethrow_exception(listFailure_);
        }
        return names_;
    }

private:
    struct Slot {
        enum class State {
            Free,     // no spare
            Moving,   // an ended journal on its way to the spare name
            Spare,    // a spare, closed
            Draft,    // a spare that a run writes its journal in, standing for `draft`
        } state = State::Free;
        std::string draft;
    };

    static constexpr std::string_view kSpareStart = "spare-";
    static constexpr std::string_view kSpareEnd = ".journal.spare";
    inline static std::atomic<std::uint64_t> batches_{0};   // of this process

    std::string spareName(std::size_t slot) const { return sparePrefix_ + std::to_string(slot) + std::string(kSpareEnd); }

    // The spares of batches whose process has ended: what a crash left. Those of a running process
    // are its own to use and remove.
    void removeSparesLeftBehind()
    {
        std::error_code ec;
        for (fs::directory_iterator it(store_->folder(), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!name.starts_with(kSpareStart) || !name.ends_with(kSpareEnd)) {
                continue;
            }
            const std::string process = name.substr(kSpareStart.size(), name.find('-', kSpareStart.size()) - kSpareStart.size());
            std::uint64_t id = 0;
            const auto [at, error] = std::from_chars(process.data(), process.data() + process.size(), id);
            if (error != std::errc() || at != process.data() + process.size() || platform::processRunning(id)) {
                continue;
            }
            try {
                // Held meanwhile, so that one that a run holds as its draft after all (a process
                // this one cannot see: another pid namespace, say) is left to it.
                const std::unique_ptr<platform::RandomAccessFile> held = store_->open(name);
                store_->remove(name);   // only from a folder of the user's own
            } catch (const platform::FileError&) {
            }
        }
    }

    // A slot in state `from`, now in state `to` (standing for `draft`), or nothing when none is.
    std::optional<std::size_t> take(Slot::State from, Slot::State to, const std::string& draft)
    {
        const std::lock_guard lock(slotsLock_);
        for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
            if (slots_[slot].state == from) {
                slots_[slot] = {to, draft};
                return slot;
            }
        }
        return std::nullopt;
    }
    void set(std::size_t slot, Slot::State state)
    {
        const std::lock_guard lock(slotsLock_);
        slots_[slot] = {state, {}};
    }
    // The slot that stands for the draft `name`, if any.
    std::optional<std::size_t> draftSlot(const std::string& name)
    {
        const std::lock_guard lock(slotsLock_);
        for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
            if (slots_[slot].state == Slot::State::Draft && slots_[slot].draft == name) {
                return slot;
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<JournalStore> store_;
    std::vector<std::string> names_;
    std::exception_ptr listFailure_;
    std::string sparePrefix_;
    std::mutex slotsLock_;
    std::vector<Slot> slots_;
};

} // namespace

std::shared_ptr<JournalStore> batchJournals(std::shared_ptr<JournalStore> folder, std::size_t inFlight)
{
    // None on a system where a journal file open as a journal cannot be renamed while it is open,
    // as a spare that stands for a draft must be; none for a single file, which would only pay
    // for them (a rename to a spare and its removal, where a removal alone does).
    const std::size_t spares = platform::privateFilesRenameWhileOpen() && inFlight > 1 ? inFlight : 0;
    return std::make_shared<SpareJournals>(std::move(folder), spares);
}

} // namespace rewrite::journal
