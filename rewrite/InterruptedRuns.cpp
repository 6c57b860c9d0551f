/*
 * Lists the journals in a store and judges, without the password, what a run on each one's file
 * would find. listInterruptedRuns holds each journal only while it reads the header and latest
 * record. statusOf then checks, in order, the file's identity (searching the same folder for a
 * rename), its length, and the chunk fingerprints through contentsAsKnown. describe turns a status
 * into text, and progress bounds how far the run had got.
 */
#include "rewrite/InterruptedRuns.h"

#include "platform/FileAccess.h"
#include "rewrite/Fingerprints.h"

#include <algorithm>
#include <system_error>

namespace rewrite::journal {

namespace {

namespace fs = std::filesystem;

// The fingerprint of chunk `index` as `file` holds it now, or nothing when it cannot be read whole.
std::optional<std::uint64_t> chunkFingerprint(platform::RandomAccessFile& file, const Layout& layout,
                                              std::uint64_t index)
{
    const ByteRange chunk = layout.chunkRange(index);
    std::vector<char> bytes(chunk.size());
    try {
        // A short read means the file ends inside the chunk. Like a read error, it gives no
        // fingerprint instead of counting as a mismatch.
        if (file.readAt(chunk.begin, bytes) != bytes.size()) {
            return std::nullopt;
        }
    } catch (const platform::FileError&) {
        return std::nullopt;
    }
    return fingerprint(bytes);
}

// Whether the chunks the journal knows without the password still hold what it says: outside its
// window what it promises, and inside it their bytes from before the run or after it (one may be
// torn by the crash, but not all). A file that cannot be read tells nothing against it.
bool contentsAsKnown(const fs::path& path, const Header& header, const Record& record)
{
    std::unique_ptr<platform::RandomAccessFile> file;
    try {
        file = platform::openExistingForReading(path);
    } catch (const platform::FileError&) {
        // A file that cannot be opened is not held against the journal, so the status stays with
        // what the identity and length checks found.
        return true;
    }
    const Layout layout = header.layout();
    // The header anchors the file's first and last chunks, and the record adds the checks from its
    // window.
    std::vector<Anchor> anchors = {header.first, header.last};
    anchors.insert(anchors.end(), record.checks.begin(), record.checks.end());
    bool anyKnown = false;
    bool anyRead = false;
    for (const Anchor& anchor : anchors) {
        // Chunks that touch a lost range hold torn bytes, which match neither fingerprint, so they
        // prove nothing either way.
        if (overlapsAny(record.lost, layout.chunkRange(anchor.chunk))) {
            continue;
        }
        const auto now = chunkFingerprint(*file, layout, anchor.chunk);
        if (!now) {
            continue;
        }
        anyRead = true;
        // Outside the record's window a chunk must hold exactly the promised state: After for
        // earlier windows, Before for later ones. Inside the window either state passes.
        const std::optional<ChunkState> promised = promisedState(header, record, anchor.chunk);
        if (promised && *now != fingerprintIn(anchor, *promised)) {
            return false;
        }
        anyKnown = anyKnown || *now == anchor.before || *now == anchor.after;
    }
    // Fails only when at least one anchor was read and none held its before or after fingerprint.
    // When nothing could be read, the verdict rests on identity and length.
    return anyKnown || !anyRead;
}

// The file with `identity` in `folder` under another name, if there is one: where a pending file
// went when it was renamed.
std::optional<fs::path> renamedIn(const fs::path& folder, const platform::FileIdentity& identity)
{
    // A look at one folder, not a search of the disk.
    constexpr int kMostEntries = 100000;
    std::error_code ec;
    int seen = 0;
    // Stops at the first directory error or after kMostEntries entries, so a huge or unreadable
    // folder gives no match instead of a long scan.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end && seen < kMostEntries; it.increment(ec), ++seen) {
        std::error_code typeError;
        if (it->is_regular_file(typeError)) {
            const auto found = platform::identityOf(it->path());
            if (found && *found == identity) {
                return it->path();
            }
        }
    }
    return std::nullopt;
}

InterruptedRun::Status statusOf(const Header& header, const Record& record, fs::path& movedTo)
{
    // A finished run needs no check of the file, so Done is reported even when the file is gone.
    if (record.direction == Direction::Done) {
        return InterruptedRun::Status::NothingToFinish;
    }
    fs::path path(std::u8string(header.path.begin(), header.path.end()));
    const auto identity = platform::identityOf(path);
    if (!identity || !(*identity == header.identity)) {
        const auto renamed = renamedIn(path.parent_path(), header.identity);
        if (!renamed) {
            // When no renamed file is found, an existing path means another file took the name,
            // and a missing path means the file is gone.
            return identity ? InterruptedRun::Status::OtherFile : InterruptedRun::Status::FileGone;
        }
        // From here the renamed file is checked instead. A set movedTo is what later turns Pending
        // into Moved, so callers must pass it empty.
        path = movedTo = *renamed;
    }
    std::error_code ec;
    // On error file_size returns its all-ones error value, and ec is tested as well, so a file
    // that cannot be sized counts as a changed length.
    if (fs::file_size(path, ec) != header.length || ec) {
        return InterruptedRun::Status::LengthDiffers;
    }
    if (!contentsAsKnown(path, header, record)) {
        return InterruptedRun::Status::ContentsDiffer;
    }
    return movedTo.empty() ? InterruptedRun::Status::Pending : InterruptedRun::Status::Moved;
}

} // namespace

InterruptedRun::Progress InterruptedRun::progress() const
{
    // A missing header or record gives 0 to 0, and this check also keeps the division below from
    // dividing by a zero length.
    if (!header || !record || header->length == 0) {
        return {};
    }
    const ByteRange window = header->layout().windowRange(record->window);
    const auto percent = [&](std::uint64_t at) {
        // Clamped to 100. For example, a length of 1000 and a window of [250, 500) give from 25
        // and to 50.
        return static_cast<int>(std::min<std::uint64_t>(100, at * 100 / header->length));
    };
    return {percent(window.begin), percent(window.end)};
}

std::vector<InterruptedRun> listInterruptedRuns(JournalStore& store)
{
    std::vector<InterruptedRun> runs;
    std::vector<std::string> names;
    try {
        names = store.names();
    } catch (const platform::FileError&) {
        // A store whose names cannot be read gives an empty list here, not an exception.
        return runs;
    }
    for (const std::string& name : names) {
        InterruptedRun run;
        run.name = name;
        try {
            auto found = Journal::open(store, name);
            if (!found) {
                continue;   // removed meanwhile
            }
            found->journal.reset();   // stand in no run's way longer than the read
            run.header = found->header;
            run.record = found->record;
            // Only a journal with a readable header and record is judged against its file.
            // Otherwise the status keeps its default, Unreadable, and the damage becomes the
            // reason.
            if (found->readable()) {
                run.status = statusOf(*run.header, *run.record, run.movedTo);
            } else {
                run.reason = found->damage;
            }
        } catch (const JournalError& e) {
            // inUse is tested before unsafe, so a journal held by a run shows as InProgress
            // whatever else the error reports.
            run.status = e.inUse()    ? InterruptedRun::Status::InProgress
                         : e.unsafe() ? InterruptedRun::Status::Untrusted
                                      : InterruptedRun::Status::Unreadable;
            run.reason = e.what();
            if (e.inUse()) {
                // Its header never changes once it has its name: what the run is on.
                try {
                    // A read-only look fills in the header and record for progress. If it fails
                    // they stay empty, and the run is still listed.
                    if (auto seen = Journal::inspect(store, name); seen && seen->readable()) {
                        run.header = seen->header;
                        run.record = seen->record;
                    }
                } catch (const JournalError&) {
                }
            }
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

std::string describe(InterruptedRun::Status status)
{
    using Status = InterruptedRun::Status;
    switch (status) {
    case Status::Pending:
        return "pending: a run with the same password finishes it";
    case Status::Moved:
        return "pending under the file's new name: a run on it with the same password finishes it";
    case Status::InProgress:
        return "a run on it is in progress";
    case Status::FileGone:
        return "stale: the file is gone";
    case Status::OtherFile:
        return "stale: the path names another file now (replaced, restored from a backup, or its disk mounted "
               "again: if it is the same file, brindlemox-cli --resume-from-journal finishes the run)";
    case Status::LengthDiffers:
        return "stale: the file's length has changed";
    case Status::ContentsDiffer:
        return "stale: the file's contents no longer match it (changed, or restored from a backup?)";
    case Status::NothingToFinish:
        return "nothing to finish (the run ended; only its journal was left)";
    case Status::Unreadable:
        return "unreadable: a run on its file is refused until it is cleared";
    case Status::Untrusted:
        return "not trusted, so not opened: a run on its file is refused until it is cleared";
    }
    return "unknown";
}

} // namespace rewrite::journal
