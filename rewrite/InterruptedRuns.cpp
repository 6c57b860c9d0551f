#include "rewrite/InterruptedRuns.h"

#include "platform/FileAccess.h"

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
        if (file.readAt(chunk.begin, bytes) != bytes.size()) {
            return std::nullopt;
        }
    } catch (const platform::FileError&) {
        return std::nullopt;
    }
    return fingerprint(bytes);
}

// Whether the chunks the journal knows without the password (outside its window, and not torn)
// still hold what it promises. A file that cannot be read tells nothing against it.
bool contentsAsPromised(const fs::path& path, const Header& header, const Record& record)
{
    std::unique_ptr<platform::RandomAccessFile> file;
    try {
        file = platform::openExistingForReading(path);
    } catch (const platform::FileError&) {
        return true;
    }
    const Layout layout = header.layout();
    for (const Anchor& anchor : {header.first, header.last}) {
        const std::optional<ChunkState> promised = promisedState(header, record, anchor.chunk);
        if (!promised || overlapsAny(record.lost, layout.chunkRange(anchor.chunk))) {
            continue;
        }
        const auto now = chunkFingerprint(*file, layout, anchor.chunk);
        if (now && *now != fingerprintIn(anchor, *promised)) {
            return false;
        }
    }
    return true;
}

InterruptedRun::Status statusOf(const Header& header, const Record& record)
{
    if (record.direction == Direction::Done) {
        return InterruptedRun::Status::NothingToFinish;
    }
    const fs::path path(std::u8string(header.path.begin(), header.path.end()));
    const auto identity = platform::identityOf(path);
    if (!identity) {
        return InterruptedRun::Status::FileGone;
    }
    if (!(*identity == header.identity)) {
        return InterruptedRun::Status::OtherFile;
    }
    std::error_code ec;
    if (fs::file_size(path, ec) != header.length || ec) {
        return InterruptedRun::Status::LengthDiffers;
    }
    if (!contentsAsPromised(path, header, record)) {
        return InterruptedRun::Status::ContentsDiffer;
    }
    return InterruptedRun::Status::Pending;
}

} // namespace

int InterruptedRun::percent() const
{
    if (!header || !record || header->length == 0) {
        return 0;
    }
    const std::uint64_t done = header->layout().windowRange(record->window).begin;
    return static_cast<int>(std::min<std::uint64_t>(100, done * 100 / header->length));
}

std::vector<InterruptedRun> listInterruptedRuns(JournalStore& store)
{
    std::vector<InterruptedRun> runs;
    std::vector<std::string> names;
    try {
        names = store.names();
    } catch (const platform::FileError&) {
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
            run.header = found->header;
            run.record = found->record;
            run.status = run.header ? statusOf(*run.header, *run.record)
                                    : InterruptedRun::Status::NothingToFinish;
        } catch (const JournalError& e) {
            run.status = e.inUse()    ? InterruptedRun::Status::InProgress
                         : e.unsafe() ? InterruptedRun::Status::Untrusted
                                      : InterruptedRun::Status::Unreadable;
            run.reason = e.what();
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
    case Status::InProgress:
        return "a run on it is in progress";
    case Status::FileGone:
        return "stale: the file is gone";
    case Status::OtherFile:
        return "stale: the path names another file now (replaced or restored from a backup)";
    case Status::LengthDiffers:
        return "stale: the file's length has changed";
    case Status::ContentsDiffer:
        return "stale: the file's contents have changed (restored from a backup?)";
    case Status::NothingToFinish:
        return "nothing to finish (cut off before it wrote anything, or after it ended)";
    case Status::Unreadable:
        return "unreadable";
    case Status::Untrusted:
        return "not trusted, so not opened";
    }
    return "unknown";
}

} // namespace rewrite::journal
