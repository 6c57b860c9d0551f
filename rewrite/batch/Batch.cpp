#include "rewrite/batch/Batch.h"

#include "cipher/FileKeyStream.h"
#include "cipher/Password.h"
#include "platform/CaughtError.h"
#include "platform/StateFolder.h"
#include "platform/System.h"
#include "rewrite/journal/JournalFolder.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <map>
#include <exception>
#include <mutex>
#include <system_error>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

namespace rewrite::batch {

namespace {

namespace fs = std::filesystem;

// Files rewritten at once by default: enough for their flushes to overlap (the disk's own log
// commits several at once, and the journals' folder is flushed once for all the runs that ask
// together), few enough that their buffers stay small and a disk that seeks is not sent to too
// many places at once.
constexpr std::size_t kDefaultInFlight = 8;
// Files that average no more than this cost their flushes more than their bytes: twice as many go
// at once. Their buffers are as small as they are.
constexpr std::uint64_t kSmallFileBytes = 1024 * 1024;
constexpr std::size_t kSmallFilesInFlight = 16;

struct IdentityHash {
    std::size_t operator()(const platform::FileIdentity& identity) const noexcept
    {
        return std::hash<std::uint64_t>{}(identity.device * 0x9e3779b97f4a7c15ull ^ identity.index);
    }
};

// The threads for `work` files, `inFlight` at once (0 for the default); `bytes`, where known, is
// what they hold together.
std::size_t threadsFor(std::size_t inFlight, std::size_t work, std::optional<std::uint64_t> bytes = std::nullopt)
{
    std::size_t wanted = inFlight;
    if (wanted == 0) {
        const bool small = bytes && work > 0 && *bytes / work <= kSmallFileBytes;
        wanted = small ? kSmallFilesInFlight : kDefaultInFlight;
    }
    return std::max<std::size_t>(1, std::min(wanted, work));
}

FileStamp stampFrom(const platform::FileFacts& facts)
{
    return {.identity = facts.identity, .size = facts.size, .modified = facts.modified};
}

Found found(Found::Kind kind, const fs::path& path, std::string systemReason = {}, fs::path sameAs = {})
{
    Found entry;
    entry.kind = kind;
    entry.path = path;
    entry.systemReason = std::move(systemReason);
    entry.sameAs = std::move(sameAs);
    return entry;
}

} // namespace

std::optional<FileStamp> stampOf(const fs::path& path)
{
    const std::optional<platform::FileFacts> facts = platform::factsOf(path);
    if (!facts || !facts->regular) {
        return std::nullopt;
    }
    return stampFrom(*facts);
}

// The walk, as a generator. What it holds: the names still to walk, the listing of the folder at
// hand (its entries sorted by name), for each folder above it the names of the folders in it not
// yet walked, and what can be met twice: every folder walked (by identity), every file named,
// every file with more than one name. A file with one name that was not named is met once at most
// (in the one folder that holds it, walked once), so it is not remembered.
class WalkStream::Walker {
public:
    Walker(std::vector<fs::path> named, WalkOptions options) : named_(std::move(named)), options_(std::move(options)) {}

    std::optional<Found> next()
    {
        while (out_.empty()) {
            if (!frames_.empty()) {
                step();
            } else if (nextNamed_ < named_.size()) {
                this->named(named_[nextNamed_++]);
            } else {
                return std::nullopt;
            }
        }
        Found entry = std::move(out_.front());
        out_.pop_front();
        return entry;
    }

private:
    // A folder being walked: first its own entries (files before the folders in it), then the
    // folders in it, each walked whole in turn.
    struct Frame {
        fs::path folder;
        std::vector<std::pair<fs::path::string_type, fs::file_type>> entries;   // sorted by name
        std::size_t nextEntry = 0;
        std::vector<fs::path::string_type> below;   // the folders in it to walk, in name order
        std::size_t nextBelow = 0;
    };
    struct FolderSeen {
        fs::path path;
        bool wholeListed = true;   // its listing did not fail part way
    };

    void add(Found entry) { out_.push_back(std::move(entry)); }

    void named(const fs::path& path)
    {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(path, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            add(found(Found::Kind::Unreadable, path, ec.message()));
            return;
        }
        if (!fs::exists(status)) {
            add(found(Found::Kind::Missing, path, std::make_error_code(std::errc::no_such_file_or_directory).message()));
            return;
        }
        if (fs::is_symlink(status) && options_.followNamedLinks) {
            const fs::file_status target = fs::status(path, ec);
            if (!fs::exists(target)) {
                add(found(Found::Kind::Missing, path, ec ? ec.message() : std::make_error_code(std::errc::no_such_file_or_directory).message()));
                return;
            }
            if (fs::is_regular_file(target)) {
                file(path, true);
            } else {
                entry(path, target, true);
            }
            return;
        }
        entry(path, status, true);
    }

    void entry(const fs::path& path, const fs::file_status& status, bool named)
    {
        if (fs::is_symlink(status)) {
            add(found(Found::Kind::Link, path));
        } else if (fs::is_regular_file(status)) {
            file(path, named);
        } else if (fs::is_directory(status)) {
            folder(path, named);
        } else {
            add(found(Found::Kind::NotRegular, path));
        }
    }

    void file(const fs::path& path, bool named)
    {
        std::error_code ec;
        const std::optional<platform::FileFacts> facts = platform::factsOf(path, &ec);
        if (!facts || !facts->regular) {
            add(found(Found::Kind::Unreadable, path, ec ? ec.message() : std::string()));
            return;
        }
        if (const fs::path* first = metBefore(path, *facts, named)) {
            add(found(Found::Kind::SameFile, path, {}, *first));
            return;
        }
        Found listed = found(Found::Kind::File, path);
        listed.stamp = stampFrom(*facts);
        add(std::move(listed));
    }

    // The name the file was first found under, when it was found before; otherwise remembers it
    // if it can be met again.
    const fs::path* metBefore(const fs::path& path, const platform::FileFacts& facts, bool named)
    {
        if (const auto at = namedFiles_.find(facts.identity); at != namedFiles_.end()) {
            return &at->second;
        }
        if (facts.links > 1) {
            const auto [at, isNew] = linkedFiles_.try_emplace(facts.identity, path);
            if (!isNew) {
                return &at->second;
            }
        }
        if (!named) {
            return nullptr;
        }
        // A file with one name was found already when the folder that holds it was walked whole.
        if (facts.links == 1 && !folders_.empty()) {
            std::error_code ec;
            const fs::path real = options_.followNamedLinks ? fs::canonical(path, ec) : path;
            fs::path parent = ec ? fs::path() : real.parent_path();
            if (!ec) {
                const std::optional<platform::FileIdentity> holder = platform::identityOf(parent.empty() ? fs::path(".") : parent);
                const auto seen = holder ? folders_.find(*holder) : folders_.end();
                if (seen != folders_.end() && seen->second.wholeListed) {
                    sameAsFolder_ = seen->second.path / real.filename();
                    return &sameAsFolder_;
                }
            }
        }
        namedFiles_.emplace(facts.identity, path);
        return nullptr;
    }

    // The state folder's identity, once a folder is met: only then is it needed.
    const std::optional<platform::FileIdentity>& stateFolder()
    {
        if (!stateFolderKnown_) {
            stateFolderKnown_ = true;
            fs::path state = options_.stateFolder;
            if (state.empty()) {
                try {
                    state = platform::stateFolder();
                } catch (const platform::FileError&) {
                }
            }
            if (!state.empty()) {
                stateFolder_ = platform::identityOf(state);
            }
        }
        return stateFolder_;
    }

    void folder(const fs::path& top, bool named)
    {
        stateFolder();
        resultsFolder();
        const std::optional<platform::FileIdentity> topIdentity = platform::identityOf(top);
        if (!topIdentity) {
            add(found(Found::Kind::Unreadable, top, std::make_error_code(std::errc::permission_denied).message()));
            return;
        }
        if (named && stateFolder_ && inside(top, *stateFolder_)) {
            add(found(Found::Kind::StateFolder, top));
            return;
        }
        if (named && resultsFolder_ && inside(top, *resultsFolder_)) {
            add(found(Found::Kind::ResultsFolder, top));
            return;
        }
        if (!options_.recursive) {
            add(found(Found::Kind::Folder, top));
            return;
        }
        if (walkedOrStateFolder(top, *topIdentity)) {
            return;
        }
        list(top, *topIdentity);
    }

    // Lists the folder `here` into a new frame (its entries sorted by name).
    void list(const fs::path& here, const platform::FileIdentity& identity)
    {
        Frame frame;
        frame.folder = here;
        std::error_code ec;
        fs::directory_iterator it(here, fs::directory_options::none, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code statusError;
            const fs::file_status status = it->symlink_status(statusError);
            frame.entries.emplace_back(it->path().filename().native(),
                                       statusError ? fs::file_type::unknown : status.type());
        }
        if (ec) {
            add(found(Found::Kind::Unreadable, here, ec.message()));
            folders_[identity].wholeListed = false;
            // What was listed before the failure is still walked.
        }
        std::sort(frame.entries.begin(), frame.entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        frames_.push_back(std::move(frame));
    }

    // One step of the folder at hand: its next entry, or its next folder, or its end.
    void step()
    {
        Frame& frame = frames_.back();
        if (frame.nextEntry < frame.entries.size()) {
            const auto& [name, type] = frame.entries[frame.nextEntry++];
            const fs::path path = frame.folder / name;
            if (type == fs::file_type::directory) {
                const std::optional<platform::FileIdentity> identity = platform::identityOf(path);
                if (!identity) {
                    add(found(Found::Kind::Unreadable, path, std::make_error_code(std::errc::permission_denied).message()));
                } else if (!walkedOrStateFolder(path, *identity)) {
                    frame.below.push_back(name);
                }
            } else if (type == fs::file_type::unknown) {
                add(found(Found::Kind::Unreadable, path));
            } else {
                entry(path, fs::file_status(type), false);
            }
            if (frame.nextEntry == frame.entries.size()) {
                frame.entries = {};   // the names of the files are no longer needed
            }
            return;
        }
        if (frame.nextBelow < frame.below.size()) {
            const fs::path path = frame.folder / frame.below[frame.nextBelow++];
            const std::optional<platform::FileIdentity> identity = platform::identityOf(path);
            // (Known when it was listed; a folder gone since then is listed as unreadable.)
            if (identity) {
                list(path, *identity);
            } else {
                add(found(Found::Kind::Unreadable, path, std::make_error_code(std::errc::no_such_file_or_directory).message()));
            }
            return;
        }
        frames_.pop_back();
    }

    // Whether the folder with `identity` is the state folder or one already walked (then said).
    bool walkedOrStateFolder(const fs::path& path, const platform::FileIdentity& identity)
    {
        if (stateFolder_ && identity == *stateFolder_) {
            add(found(Found::Kind::StateFolder, path));
            return true;
        }
        if (resultsFolder_ && identity == *resultsFolder_) {
            add(found(Found::Kind::ResultsFolder, path));
            return true;
        }
        const auto [at, isNew] = folders_.try_emplace(identity, FolderSeen{.path = path});
        if (!isNew) {
            add(found(Found::Kind::SameFile, path, {}, at->second.path));
            return true;
        }
        return false;
    }

    // The results folder's identity, once a folder is met.
    void resultsFolder()
    {
        if (!resultsFolderKnown_) {
            resultsFolderKnown_ = true;
            if (!options_.resultsFolder.empty()) {
                resultsFolder_ = platform::identityOf(options_.resultsFolder);
            }
        }
    }

    // Whether the named folder `path` lies within the folder `folder` (that folder itself is told
    // by its identity).
    bool inside(const fs::path& path, const platform::FileIdentity& folder) const
    {
        std::error_code ec;
        fs::path at = fs::absolute(path, ec);
        if (ec) {
            return false;
        }
        for (fs::path parent = at.parent_path(); !parent.empty() && parent != at; at = parent, parent = at.parent_path()) {
            const std::optional<platform::FileIdentity> identity = platform::identityOf(parent);
            if (identity && *identity == folder) {
                return true;
            }
        }
        return false;
    }

    const std::vector<fs::path> named_;
    const WalkOptions options_;
    std::size_t nextNamed_ = 0;
    std::deque<Found> out_;      // found, not yet given out
    std::vector<Frame> frames_;  // the folders being walked, the one at hand last
    bool stateFolderKnown_ = false;
    std::optional<platform::FileIdentity> stateFolder_;
    bool resultsFolderKnown_ = false;
    std::optional<platform::FileIdentity> resultsFolder_;
    std::unordered_map<platform::FileIdentity, FolderSeen, IdentityHash> folders_;
    std::unordered_map<platform::FileIdentity, fs::path, IdentityHash> namedFiles_;
    std::unordered_map<platform::FileIdentity, fs::path, IdentityHash> linkedFiles_;
    fs::path sameAsFolder_;
};

WalkStream::WalkStream(std::vector<fs::path> named, WalkOptions options)
    : walker_(std::make_unique<Walker>(std::move(named), std::move(options)))
{
}

WalkStream::~WalkStream() = default;
WalkStream::WalkStream(WalkStream&&) noexcept = default;
WalkStream& WalkStream::operator=(WalkStream&&) noexcept = default;

std::optional<Found> WalkStream::next()
{
    return walker_->next();
}

Walk walkNamed(const std::vector<fs::path>& named, const WalkOptions& options)
{
    Walk walk;
    WalkStream stream(named, options);
    while (std::optional<Found> entry = stream.next()) {
        if (entry->kind == Found::Kind::File) {
            ++walk.files;
            walk.bytes += entry->stamp.size;
        }
        walk.found.push_back(std::move(*entry));
    }
    return walk;
}

std::vector<BatchFile> filesOf(const Walk& walk)
{
    std::vector<BatchFile> files;
    files.reserve(walk.files);
    for (const Found& found : walk.found) {
        if (found.kind == Found::Kind::File) {
            files.push_back({.path = found.path, .stamp = found.stamp, .size = found.stamp.size});
        }
    }
    return files;
}

std::vector<int> lookAtEach(const std::vector<fs::path>& files, const std::string& password, const LookAtFile& look,
                            std::size_t inFlight)
{
    std::vector<int> looks(files.size(), 0);
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            try {
                looks[i] = look(files[i], password);
            } catch (...) {
                const std::lock_guard lock(failureLock);
                if (!failure) {
                    failure = std::current_exception();
                }
                next = files.size();
            }
        }
    };
    const std::size_t threads = threadsFor(inFlight, files.size());
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        helpers.emplace_back(work);
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return looks;
}

bool mostlyDoubtful(const std::vector<int>& looks)
{
    return mostlyDoubtful(static_cast<std::size_t>(std::count_if(looks.begin(), looks.end(), [](int d) { return d != 0; })),
                          looks.size());
}

bool mostlyDoubtful(std::size_t doubtful, std::size_t looked)
{
    return doubtful > looked - std::min(doubtful, looked);
}

namespace {

// The state folder's journals for a whole batch: as the folder itself, but
//   - its list of names is taken once, when the batch begins, not once per file. A run lists the
//     journals only to find one of a cut-off run that names its file's path while the file is
//     another to the system; a journal made while the batch runs is that of a file in flight
//     (found by its own identity, never by another's path), so the list taken at the start holds
//     every journal the runs look for;
//   - the journal of a run that has ended is not removed but renamed to a spare name, and a later
//     run's journal is written in a spare, which stands for its draft until it is given the
//     journal's name: a file system renames a file for less than it makes one and removes one.
//     Either way the ended journal's name is gone, as its removal takes it; a spare is no journal
//     to any run, look or listing, whatever it holds, just as a draft is a run's that wrote
//     nothing. Spares are the batch's own, a few at most, named after its process and the batch
//     (no other batch ever uses one), and removed when it ends; those that a crash leaves behind
//     are removed by the next batch that finds their process gone.
class BatchStore final : public journal::JournalStore {
public:
    BatchStore(std::shared_ptr<journal::JournalStore> store, std::size_t spares)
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
    ~BatchStore() override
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
        if (!journal::isDraftName(name)) {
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

    std::shared_ptr<journal::JournalStore> store_;
    std::vector<std::string> names_;
    std::exception_ptr listFailure_;
    std::string sparePrefix_;
    std::mutex slotsLock_;
    std::vector<Slot> slots_;
};

// Spare journal files a batch keeps for `inFlight` files at once. None on Windows, where a journal
// file opened as a journal (openPrivateForUpdate) cannot be renamed while it is open, as a spare
// that stands for a draft must be.
std::size_t sparesFor(std::size_t inFlight)
{
#ifdef _WIN32
    (void)inFlight;
    return 0;
#else
    return inFlight;
#endif
}

// The store every run of a batch uses: the caller's, or the state folder listed once. Empty when
// there is no state folder to be had: each run then says so as a single run would.
std::shared_ptr<journal::JournalStore> batchStore(const BatchOptions& options, std::size_t spares)
{
    if (options.journalStore) {
        return options.journalStore;
    }
    try {
        return std::make_shared<BatchStore>(journal::folderStore(platform::stateFolder()), spares);
    } catch (...) {
        // Whatever stands in the way is met again, and told, by each file's run.
        return {};
    }
}

// The files of a list, one at a time.
class ListSource final : public FileSource {
public:
    explicit ListSource(const std::vector<BatchFile>& files) : files_(files) {}
    std::optional<BatchFile> next() override
    {
        if (next_ >= files_.size()) {
            return std::nullopt;
        }
        return files_[next_++];
    }

private:
    const std::vector<BatchFile>& files_;
    std::size_t next_ = 0;
};

// One batch under way. The calling thread takes the files from the source, in order, and hands
// them to the threads that run them (or, with one in flight, runs each itself); ended files wait
// for those ahead of them to be told; everything the caller is told is told under one lock.
//
// Bounded: a file is taken only while fewer than `window_` taken files are not yet told, and
// while fewer than one file per running thread waits to be started.
class Run {
public:
    Run(FileSource& source, const BatchTotals& expected, const std::string& password, const BatchOptions& options)
        : source_(source), password_(password), options_(options),
          store_(batchStore(options, sparesFor(threadsFor(options.inFlight, std::max<std::size_t>(1, expected.files),
                                                          expected.bytes))))
    {
        progress_.filesTotal = expected.files;
        progress_.bytesTotal = expected.bytes;
    }

    BatchCounts go()
    {
        const std::size_t threads = threadsFor(options_.inFlight, std::max<std::size_t>(1, progress_.filesTotal), progress_.bytesTotal);
        // Ended files that may wait to be told: each thread may run ahead of a long file by this
        // many before it waits.
        window_ = 4 * threads;
        std::vector<std::thread> helpers;
        if (threads > 1) {
            inFlightBytes_.assign(threads, 0);
            for (std::size_t t = 0; t < threads; ++t) {
                try {
                    helpers.emplace_back([this, t] { work(t); });
                } catch (const std::system_error&) {
                    break;   // fewer in flight: the files are all done all the same
                }
            }
        } else {
            inFlightBytes_.assign(1, 0);
        }
        const bool runHere = helpers.empty();
        try {
            take(runHere, std::max<std::size_t>(1, helpers.size()));
        } catch (...) {
            // The source failed: as a callback's failure, it halts the batch (the runs in flight
            // put their files back) and leaves runBatch() once they have ended.
            const std::lock_guard lock(lock_);
            if (!callerFailure_) {
                callerFailure_ = std::current_exception();
            }
            callerFailed_ = true;
            halted_ = true;
        }
        {
            const std::lock_guard lock(lock_);
            sourceDone_ = true;
            turn_.notify_all();
        }
        for (std::thread& helper : helpers) {
            helper.join();
        }
        // Every file taken and not started, then every file the source has left, is told in order.
        for (Taken& left : waitingToStart_) {
            notReached(left.index, left.file);
        }
        waitingToStart_.clear();
        if (!callerFailure_ && !exhausted_) {
            while (std::optional<BatchFile> file = source_.nextNotReached()) {
                const std::lock_guard lock(lock_);
                notReached(taken(*file), *file);
            }
        }
        if (callerFailure_) {
            std::rethrow_exception(callerFailure_);
        }
        return counts_;
    }

private:
    struct Taken {
        std::size_t index = 0;
        BatchFile file;
    };

    StopRequest stopRequest() const
    {
        const StopRequest request = options_.stop ? options_.stop() : StopRequest::None;
        if (request == StopRequest::None && callerFailed_) {
            return StopRequest::PutBack;
        }
        return request;
    }

    // Under lock_: whether a stop has come (then no file is started from here on).
    bool halt()
    {
        if (halted_) {
            return true;
        }
        // Asked under the lock: once one thread has seen a request, no thread starts a file.
        if (stopRequest() != StopRequest::None) {
            counts_.stopRequested = counts_.stopRequested || !callerFailed_;
            halted_ = true;
            turn_.notify_all();
        }
        return halted_;
    }

    // Under lock_: gives `file` its place in the list and its share of the totals.
    std::size_t taken(const BatchFile& file)
    {
        bytesTaken_ += file.size;
        progress_.filesTotal = std::max(progress_.filesTotal, taken_ + 1);
        progress_.bytesTotal = std::max(progress_.bytesTotal, bytesTaken_);
        return taken_++;
    }

    // The calling thread: takes the files from the source, in order; runs each itself when
    // `runHere`, otherwise hands it to the threads that run them.
    void take(bool runHere, std::size_t threads)
    {
        while (true) {
            {
                std::unique_lock lock(lock_);
                turn_.wait(lock, [&] {
                    return halted_ || (taken_ < told_ + window_ && waitingToStart_.size() < threads);
                });
                if (halt()) {
                    return;
                }
            }
            std::optional<BatchFile> file = source_.next();
            std::unique_lock lock(lock_);
            if (!file) {
                exhausted_ = true;
                progress_.filesTotal = taken_;
                progress_.bytesTotal = bytesTaken_;
                return;
            }
            const std::size_t index = taken(*file);
            if (file->passOver != 0) {
                FileOutcome outcome = outcomeOf(index, *file);
                outcome.kind = FileOutcome::Kind::PassedOver;
                outcome.passedOver = file->passOver;
                ++progress_.filesDone;
                progress_.bytesDone += outcome.size;
                ended(std::move(outcome));
                continue;
            }
            if (!runHere) {
                waitingToStart_.push_back({.index = index, .file = std::move(*file)});
                turn_.notify_all();
                continue;
            }
            if (halt()) {
                notReached(index, *file);
                return;
            }
            lock.unlock();
            FileOutcome outcome = runOne(index, *file, 0);
            lock.lock();
            finished(std::move(outcome), 0);
        }
    }

    // A thread that runs files: the next file taken and not started, until none is left or a stop
    // is asked.
    void work(std::size_t slot)
    {
        while (true) {
            Taken mine;
            {
                std::unique_lock lock(lock_);
                turn_.wait(lock, [&] { return halted_ || !waitingToStart_.empty() || sourceDone_; });
                if (halted_ || waitingToStart_.empty() || halt()) {
                    return;
                }
                mine = std::move(waitingToStart_.front());
                waitingToStart_.pop_front();
                turn_.notify_all();
            }
            FileOutcome outcome = runOne(mine.index, mine.file, slot);
            const std::lock_guard lock(lock_);
            finished(std::move(outcome), slot);
        }
    }

    // Under lock_: a file run by the thread in `slot` has ended.
    void finished(FileOutcome outcome, std::size_t slot)
    {
        progress_.bytesDone += outcome.size - std::min(outcome.size, inFlightBytes_[slot]);
        inFlightBytes_[slot] = 0;
        ++progress_.filesDone;
        ended(std::move(outcome));
    }

    // Under lock_: the file `index` is not reached.
    void notReached(std::size_t index, const BatchFile& file)
    {
        FileOutcome outcome = outcomeOf(index, file);
        outcome.kind = FileOutcome::Kind::NotReached;
        ++progress_.filesDone;
        progress_.bytesDone += outcome.size;
        ended(std::move(outcome));
    }

    // Under lock_: `outcome` waits for those ahead of it, then each that is next is told.
    void ended(FileOutcome outcome)
    {
        waiting_.emplace(outcome.index, std::move(outcome));
        for (auto first = waiting_.find(told_); first != waiting_.end(); first = waiting_.find(told_)) {
            FileOutcome ready = std::move(first->second);
            waiting_.erase(first);
            tellInOrder(std::move(ready));
        }
        turn_.notify_all();
    }

    static FileOutcome outcomeOf(std::size_t index, const BatchFile& file)
    {
        FileOutcome outcome;
        outcome.index = index;
        outcome.path = file.path;
        outcome.size = file.size;
        return outcome;
    }

    FileOutcome runOne(std::size_t index, const BatchFile& file, std::size_t slot)
    {
        FileOutcome outcome = outcomeOf(index, file);
        if (file.stamp) {
            std::optional<FileStamp> now = stampOf(file.path);
            if (now != file.stamp) {
                outcome.kind = FileOutcome::Kind::ChangedSinceLook;
                outcome.now = now;
                return outcome;
            }
        }
        TransformOptions transform;
        transform.kind = options_.kind;
        transform.open = options_.open;
        transform.stop = [this] { return stopRequest(); };
        transform.journal = options_.journal;
        transform.journalStore = store_;
        transform.resumeFromJournal = options_.resumeFromJournal;
        transform.batchBytes = options_.batchBytes;
        transform.journalWindowBytes = options_.journalWindowBytes;
        transform.progress = [this, slot](std::uint64_t done, std::uint64_t) { advance(slot, done); };
        if (options_.notice) {
            transform.notice = [this](const Notice& notice) { tellNotice(notice); };
        }
        std::string working = password_;   // the transform scrambles its password in place
        try {
            const TransformResult result = TransformFile(file.path, working, transform);
            outcome.finishedEarlierRun = result.finishedEarlierRun;
            outcome.kind = result.finishedEarlierRun ? FileOutcome::Kind::FinishedEarlierRun
                                                     : FileOutcome::Kind::Transformed;
        } catch (const FileTransformError& e) {
            outcome.error = e;
            if (e.cause() == FileTransformError::Cause::Stopped) {
                outcome.kind = FileOutcome::Kind::Stopped;
            } else if (e.cause() == FileTransformError::Cause::EarlierPutBackFinished &&
                       e.fileState() == FileTransformError::FileState::Unchanged) {
                outcome.kind = FileOutcome::Kind::FinishedEarlierRun;
                outcome.finishedEarlierRun = e.earlierRun();
            } else {
                outcome.kind = FileOutcome::Kind::Failed;
            }
        } catch (...) {
            outcome.kind = FileOutcome::Kind::Failed;
            try {
                outcome.unexpected = platform::caughtErrorText();
            } catch (...) {
            }
        }
        cipher::wipeSecret(working);
        return outcome;
    }

    void advance(std::size_t slot, std::uint64_t done)
    {
        const std::lock_guard lock(lock_);
        progress_.bytesDone += done - std::min(done, inFlightBytes_[slot]);
        inFlightBytes_[slot] = std::max(done, inFlightBytes_[slot]);
        callCaller([&] {
            if (options_.progress) {
                options_.progress(progress_);
            }
        });
    }

    void tellNotice(const Notice& notice)
    {
        const std::lock_guard lock(lock_);
        callCaller([&] { options_.notice(notice); });
    }

    // Under lock_: `outcome`, the next in the list, is told.
    void tellInOrder(FileOutcome outcome)
    {
        switch (outcome.kind) {
        case FileOutcome::Kind::Transformed: ++counts_.transformed; break;
        case FileOutcome::Kind::FinishedEarlierRun: ++counts_.finishedEarlierRun; break;
        case FileOutcome::Kind::Failed: ++counts_.failed; break;
        case FileOutcome::Kind::Stopped: ++counts_.stopped; break;
        case FileOutcome::Kind::ChangedSinceLook: ++counts_.changedSinceLook; break;
        case FileOutcome::Kind::NotReached: ++counts_.notReached; break;
        case FileOutcome::Kind::PassedOver: ++counts_.passedOver; break;
        }
        ++told_;
        callCaller([&] {
            if (options_.fileDone) {
                options_.fileDone(outcome);
            }
            if (options_.progress) {
                options_.progress(progress_);
            }
        });
    }

    // Calls the caller (under lock_); what it throws halts the batch as a stop would, and leaves
    // runBatch() once every file in flight has ended.
    template <typename Call>
    void callCaller(Call call)
    {
        if (callerFailure_) {
            return;
        }
        try {
            call();
        } catch (...) {
            callerFailure_ = std::current_exception();
            callerFailed_ = true;
            halted_ = true;
            turn_.notify_all();
        }
    }

    FileSource& source_;
    const std::string& password_;
    const BatchOptions& options_;
    const std::shared_ptr<journal::JournalStore> store_;

    std::mutex lock_;
    // told_ has moved on, a file waits to be started or was started, the source is done, or the
    // batch is halted
    std::condition_variable turn_;
    // Under lock_ (read without it once every thread has ended):
    std::size_t taken_ = 0;   // files taken from the source
    std::uint64_t bytesTaken_ = 0;
    std::size_t told_ = 0;    // the first file not told
    std::size_t window_ = 1;
    bool halted_ = false;     // no further file is started
    bool sourceDone_ = false;   // no further file is taken
    bool exhausted_ = false;    // the source has no file left
    std::deque<Taken> waitingToStart_;
    std::map<std::size_t, FileOutcome> waiting_;   // ended, waiting for those ahead to be told
    BatchCounts counts_;
    BatchProgress progress_;
    std::vector<std::uint64_t> inFlightBytes_;
    std::exception_ptr callerFailure_;
    std::atomic<bool> callerFailed_{false};   // read by the runs in flight, without lock_
};

} // namespace

BatchCounts runBatch(const std::vector<BatchFile>& files, const std::string& password, const BatchOptions& options)
{
    if (password.empty()) {
        throw std::invalid_argument("runBatch: the password is empty");
    }
    if (password.size() > cipher::kLongestChunk) {
        throw std::invalid_argument("runBatch: the password is longer than 4096 bytes");
    }
    ListSource source(files);
    BatchTotals expected{.files = files.size()};
    for (const BatchFile& file : files) {
        expected.bytes += file.size;
    }
    Run run(source, expected, password, options);
    return run.go();
}

BatchCounts runBatch(FileSource& source, const BatchTotals& expected, const std::string& password,
                     const BatchOptions& options)
{
    if (password.empty()) {
        throw std::invalid_argument("runBatch: the password is empty");
    }
    if (password.size() > cipher::kLongestChunk) {
        throw std::invalid_argument("runBatch: the password is longer than 4096 bytes");
    }
    Run run(source, expected, password, options);
    return run.go();
}

} // namespace rewrite::batch
