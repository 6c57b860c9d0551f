#include "rewrite/Batch.h"

#include "cipher/FileKeyStream.h"
#include "cipher/Password.h"
#include "platform/CaughtError.h"
#include "platform/StateFolder.h"
#include "rewrite/JournalFolder.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace rewrite::batch {

namespace {

namespace fs = std::filesystem;

// Files rewritten at once by default: enough for their flushes to overlap (the disk's own log
// commits several at once), few enough that their buffers stay small.
constexpr std::size_t kDefaultInFlight = 8;

struct IdentityHash {
    std::size_t operator()(const platform::FileIdentity& identity) const noexcept
    {
        return std::hash<std::uint64_t>{}(identity.device * 0x9e3779b97f4a7c15ull ^ identity.index);
    }
};

std::size_t threadsFor(std::size_t inFlight, std::size_t work)
{
    const std::size_t wanted = inFlight == 0 ? kDefaultInFlight : inFlight;
    return std::max<std::size_t>(1, std::min(wanted, work));
}

// The stamp of the regular file at `path` (links not followed), or nothing when there is none.
std::optional<FileStamp> stampOf(const fs::path& path, std::string* reason = nullptr, bool followLink = false)
{
    std::error_code ec;
    const fs::file_status status = followLink ? fs::status(path, ec) : fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(status)) {
        if (reason && ec) {
            *reason = ec.message();
        }
        return std::nullopt;
    }
    const std::optional<platform::FileIdentity> identity = platform::identityOf(path);
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!identity || ec) {
        if (reason) {
            *reason = ec ? ec.message() : std::string();
        }
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.identity = *identity;
    stamp.size = size;
    const fs::file_time_type modified = fs::last_write_time(path, ec);
    stamp.modified = ec ? 0 : static_cast<std::int64_t>(modified.time_since_epoch().count());
    return stamp;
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

class Walker {
public:
    explicit Walker(const WalkOptions& options) : options_(options) {}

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

    Walk take() { return std::move(walk_); }

private:
    void add(Found entry)
    {
        if (entry.kind == Found::Kind::File) {
            ++walk_.files;
            walk_.bytes += entry.stamp.size;
        }
        walk_.found.push_back(std::move(entry));
    }

    void entry(const fs::path& path, const fs::file_status& status, bool named)
    {
        if (fs::is_symlink(status)) {
            add(found(Found::Kind::Link, path));
        } else if (fs::is_regular_file(status)) {
            file(path);
        } else if (fs::is_directory(status)) {
            folder(path, named);
        } else {
            add(found(Found::Kind::NotRegular, path));
        }
    }

    void file(const fs::path& path, bool followLink = false)
    {
        std::string reason;
        const std::optional<FileStamp> stamp = stampOf(path, &reason, followLink);
        if (!stamp) {
            add(found(Found::Kind::Unreadable, path, reason));
            return;
        }
        const auto [at, isNew] = files_.try_emplace(stamp->identity, walk_.found.size());
        if (!isNew) {
            add(found(Found::Kind::SameFile, path, {}, walk_.found[at->second].path));
            return;
        }
        Found listed = found(Found::Kind::File, path);
        listed.stamp = *stamp;
        add(std::move(listed));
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
        // Depth first, without recursion: a deep tree cannot exhaust the stack.
        std::vector<fs::path> pending{top};
        while (!pending.empty()) {
            const fs::path here = std::move(pending.back());
            pending.pop_back();
            std::vector<std::pair<fs::path, fs::file_status>> entries;
            std::error_code ec;
            fs::directory_iterator it(here, fs::directory_options::none, ec);
            for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
                std::error_code statusError;
                const fs::file_status status = it->symlink_status(statusError);
                entries.emplace_back(it->path(), statusError ? fs::file_status(fs::file_type::unknown) : status);
            }
            if (ec) {
                add(found(Found::Kind::Unreadable, here, ec.message()));
                // What was listed before the failure is still walked.
            }
            std::sort(entries.begin(), entries.end(),
                      [](const auto& a, const auto& b) { return a.first.native() < b.first.native(); });
            std::vector<fs::path> below;
            for (const auto& [path, status] : entries) {
                if (fs::is_directory(status) && !fs::is_symlink(status)) {
                    const std::optional<platform::FileIdentity> identity = platform::identityOf(path);
                    if (!identity) {
                        add(found(Found::Kind::Unreadable, path, std::make_error_code(std::errc::permission_denied).message()));
                    } else if (!walkedOrStateFolder(path, *identity)) {
                        below.push_back(path);
                    }
                } else if (status.type() == fs::file_type::unknown) {
                    add(found(Found::Kind::Unreadable, path));
                } else {
                    entry(path, status, false);
                }
            }
            // The first folder by name is walked next.
            pending.insert(pending.end(), std::make_move_iterator(below.rbegin()),
                           std::make_move_iterator(below.rend()));
        }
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
        const auto [at, isNew] = folders_.try_emplace(identity, folderNames_.size());
        if (!isNew) {
            add(found(Found::Kind::SameFile, path, {}, folderNames_[at->second]));
            return true;
        }
        folderNames_.push_back(path);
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

    const WalkOptions& options_;
    bool stateFolderKnown_ = false;
    std::optional<platform::FileIdentity> stateFolder_;
    bool resultsFolderKnown_ = false;
    std::optional<platform::FileIdentity> resultsFolder_;
    Walk walk_;
    // Each file listed, by identity: its place in walk_.found.
    std::unordered_map<platform::FileIdentity, std::size_t, IdentityHash> files_;
    // Each folder walked, by identity: its place in folderNames_.
    std::unordered_map<platform::FileIdentity, std::size_t, IdentityHash> folders_;
    std::vector<fs::path> folderNames_;
};

} // namespace

Walk walkNamed(const std::vector<fs::path>& named, const WalkOptions& options)
{
    Walker walker(options);
    for (const fs::path& path : named) {
        walker.named(path);
    }
    return walker.take();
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
    const auto doubtful = static_cast<std::size_t>(std::count_if(looks.begin(), looks.end(), [](int d) { return d != 0; }));
    return doubtful > looks.size() - doubtful;
}

namespace {

// The state folder's journals for a whole batch: as the folder itself, but its list of names is
// taken once, when the batch begins, not once per file. A run lists the journals only to find one
// of a cut-off run that names its file's path while the file is another to the system; a journal
// made while the batch runs is that of a file in flight (found by its own identity, never by
// another's path), so the list taken at the start holds every journal the runs look for.
class ListedOnceStore final : public journal::JournalStore {
public:
    explicit ListedOnceStore(std::shared_ptr<journal::JournalStore> store) : store_(std::move(store))
    {
        try {
            names_ = store_->names();
        } catch (const platform::FileError&) {
            listFailure_ = std::current_exception();   // told to each run that asks, as the folder would
        }
    }
    fs::path folder() const override { return store_->folder(); }
    std::unique_ptr<platform::RandomAccessFile> create(const std::string& name) override { return store_->create(name); }
    std::unique_ptr<platform::RandomAccessFile> open(const std::string& name) override { return store_->open(name); }
    std::unique_ptr<platform::RandomAccessFile> openForReading(const std::string& name) override
    {
        return store_->openForReading(name);
    }
    void rename(const std::string& from, const std::string& to) override { store_->rename(from, to); }
    void remove(const std::string& name) override { store_->remove(name); }
    void sync() override { store_->sync(); }
    std::vector<std::string> names() override
    {
        if (listFailure_) {
            std::rethrow_exception(listFailure_);
        }
        return names_;
    }

private:
    std::shared_ptr<journal::JournalStore> store_;
    std::vector<std::string> names_;
    std::exception_ptr listFailure_;
};

// The store every run of a batch uses: the caller's, or the state folder listed once. Empty when
// there is no state folder to be had: each run then says so as a single run would.
std::shared_ptr<journal::JournalStore> batchStore(const BatchOptions& options)
{
    if (options.journalStore) {
        return options.journalStore;
    }
    try {
        return std::make_shared<ListedOnceStore>(journal::folderStore(platform::stateFolder()));
    } catch (...) {
        // Whatever stands in the way is met again, and told, by each file's run.
        return {};
    }
}

// One batch under way: the files, which is next, the outcomes that wait for those ahead of them
// to be told, and the one lock under which the caller is told anything.
class Run {
public:
    Run(const std::vector<BatchFile>& files, const std::string& password, const BatchOptions& options)
        : files_(files), password_(password), options_(options), store_(batchStore(options))
    {
        progress_.filesTotal = files.size();
        for (const BatchFile& file : files) {
            progress_.bytesTotal += file.size;
        }
    }

    BatchCounts go()
    {
        const std::size_t threads = threadsFor(options_.inFlight, files_.size());
        // Ended files that may wait to be told: each thread may run ahead of a long file by this
        // many before it waits.
        window_ = 4 * threads;
        inFlightBytes_.assign(threads, 0);
        std::vector<std::thread> helpers;
        for (std::size_t t = 1; t < threads; ++t) {
            try {
                helpers.emplace_back([this, t] { work(t); });
            } catch (const std::system_error&) {
                break;   // fewer in flight: the files are all done all the same
            }
        }
        work(0);
        for (std::thread& helper : helpers) {
            helper.join();
        }
        // Every file not started is told, in order.
        for (std::size_t i = next_; i < files_.size(); ++i) {
            FileOutcome outcome;
            outcome.kind = FileOutcome::Kind::NotReached;
            outcome.index = i;
            outcome.path = files_[i].path;
            outcome.size = files_[i].size;
            const std::lock_guard lock(lock_);
            ++progress_.filesDone;
            progress_.bytesDone += outcome.size;
            tellInOrder(std::move(outcome));
        }
        if (callerFailure_) {
            std::rethrow_exception(callerFailure_);
        }
        return counts_;
    }

private:
    StopRequest stopRequest() const
    {
        const StopRequest request = options_.stop ? options_.stop() : StopRequest::None;
        if (request == StopRequest::None && callerFailed_) {
            return StopRequest::PutBack;
        }
        return request;
    }

    // One thread: the next file not started, until none is left or a stop is asked.
    void work(std::size_t slot)
    {
        while (true) {
            std::size_t index = 0;
            {
                std::unique_lock lock(lock_);
                turn_.wait(lock, [&] { return halted_ || next_ >= files_.size() || next_ < told_ + window_; });
                if (halted_ || next_ >= files_.size()) {
                    return;
                }
                // Asked under the lock: once one thread has seen a request, no thread starts a file.
                if (stopRequest() != StopRequest::None) {
                    counts_.stopRequested = counts_.stopRequested || !callerFailed_;
                    halted_ = true;
                    turn_.notify_all();
                    return;
                }
                index = next_++;
            }
            FileOutcome outcome = runOne(index, slot);
            const std::lock_guard lock(lock_);
            progress_.bytesDone += outcome.size - std::min(outcome.size, inFlightBytes_[slot]);
            inFlightBytes_[slot] = 0;
            ++progress_.filesDone;
            waiting_.emplace(index, std::move(outcome));
            for (auto first = waiting_.find(told_); first != waiting_.end(); first = waiting_.find(told_)) {
                FileOutcome ready = std::move(first->second);
                waiting_.erase(first);
                tellInOrder(std::move(ready));
            }
            turn_.notify_all();
        }
    }

    FileOutcome runOne(std::size_t index, std::size_t slot)
    {
        const BatchFile& file = files_[index];
        FileOutcome outcome;
        outcome.index = index;
        outcome.path = file.path;
        outcome.size = file.size;
        if (file.stamp) {
            std::optional<FileStamp> now = stampOf(file.path, nullptr, true);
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

    const std::vector<BatchFile>& files_;
    const std::string& password_;
    const BatchOptions& options_;
    const std::shared_ptr<journal::JournalStore> store_;

    std::mutex lock_;
    std::condition_variable turn_;   // told_ has moved on, or the batch is halted
    // Under lock_ (read without it once every thread has ended):
    std::size_t next_ = 0;    // the first file not started
    std::size_t told_ = 0;    // the first file not told
    std::size_t window_ = 1;
    bool halted_ = false;     // no further file is started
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
    Run run(files, password, options);
    return run.go();
}

} // namespace rewrite::batch
