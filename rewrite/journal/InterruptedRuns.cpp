#include "rewrite/journal/InterruptedRuns.h"

#include "platform/FileAccess.h"
#include "rewrite/journal/Journal.h"
#include "rewrite/journal/Judgement.h"

#include <algorithm>
#include <system_error>

namespace rewrite::journal {

namespace {

namespace fs = std::filesystem;

// The file with `identity` in `folder` under another name, if there is one: where a pending file
// went when it was renamed.
std::optional<fs::path> renamedIn(const fs::path& folder, const platform::FileIdentity& identity)
{
    // A look at one folder, not a search of the disk.
    constexpr int kMostEntries = 100000;
    std::error_code ec;
    int seen = 0;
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

Verdict verdictOf(Verdict::Kind kind)
{
    Verdict verdict;
    verdict.kind = kind;
    return verdict;
}

// The journal (`header`, `record`) judged against its file, where that is now.
void judgeAgainstFile(const Header& header, const Record& record, InterruptedRun& run)
{
    if (record.direction == Direction::Done) {
        run.verdict = verdictOf(Verdict::Kind::Ended);
        return;
    }
    fs::path path(std::u8string(header.path.begin(), header.path.end()));
    const auto identity = platform::identityOf(path);
    if (!identity || !(*identity == header.identity)) {
        const auto renamed = renamedIn(path.parent_path(), header.identity);
        if (!renamed) {
            // A run on that path finds this journal on it, and refuses it.
            run.verdict = identity ? std::optional(verdictOnPath(header)) : std::nullopt;
            run.fileGone = !identity;
            return;
        }
        path = run.movedTo = *renamed;
    }
    std::unique_ptr<platform::RandomAccessFile> file;
    try {
        file = platform::openExistingForReading(path);
        run.verdict =
            judge(header, record, {*file, file->size(), true, run.movedTo.empty(), birthMarkOf(*file)}).verdict;
    } catch (const platform::FileError&) {
        // A file that cannot be read tells nothing against the journal.
        run.verdict = verdictOf(Verdict::Kind::Pending);
    }
    if (!run.movedTo.empty() && run.verdict->kind == Verdict::Kind::Stale &&
        run.verdict->staleness == Staleness::BornSince) {
        // What has its identity now under another name was made since: the file itself is gone.
        run.fileGone = true;
        run.movedTo.clear();
    }
}

} // namespace

InterruptedRun::Progress InterruptedRun::progress() const
{
    if (!header || !record || header->length == 0) {
        return {};
    }
    const ByteRange window = header->layout().windowRange(record->window);
    const auto percent = [&](std::uint64_t at) {
        return static_cast<int>(std::min<std::uint64_t>(100, at * 100 / header->length));
    };
    return {percent(window.begin), percent(window.end)};
}

std::vector<InterruptedRun> listInterruptedRuns(JournalStore& store)
{
    std::vector<InterruptedRun> runs;
    for (const std::string& name : store.names()) {
        std::optional<Sighting> sighting = look(store, name);
        if (!sighting) {
            continue;   // removed meanwhile
        }
        if (sighting->verdict && sighting->verdict->kind == Verdict::Kind::FolderUnreadable) {
            // Listed, but not to be looked into: not one journal can be told.
            throw FolderUnreadable(sighting->verdict->systemReason);
        }
        InterruptedRun run;
        run.name = name;
        run.header = std::move(sighting->header);
        run.record = std::move(sighting->record);
        if (sighting->verdict) {
            run.verdict = std::move(sighting->verdict);
        } else {
            judgeAgainstFile(*run.header, *run.record, run);
            if (run.verdict) {
                run.verdict->readOnly = sighting->readOnly;
            }
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

void forgetJournal(JournalStore& store, const std::string& name)
{
    try {
        if (auto found = Journal::open(store, name)) {
            found->journal->discard();
        }
    } catch (const JournalError& e) {
        if (!e.unsafe()) {
            throw;
        }
        try {
            store.remove(name);
            store.sync();
        } catch (const platform::FileError& removal) {
            throw JournalError::from(removal);
        }
    }
}

} // namespace rewrite::journal
