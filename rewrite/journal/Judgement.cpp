#include "rewrite/journal/Judgement.h"

#include "rewrite/FileReads.h"
#include "rewrite/journal/Fingerprints.h"

#include <algorithm>
#include <array>

namespace rewrite::journal {

namespace {

Verdict recorded(const Header& header, std::uint64_t fileLength)
{
    Verdict verdict;
    verdict.earlierRun = header.kind;
    verdict.recordedPath = header.path;
    verdict.recordedLength = header.length;
    verdict.fileLength = fileLength;
    return verdict;
}

Judgement stale(Judgement judgement, Staleness why)
{
    judgement.verdict.kind = Verdict::Kind::Stale;
    judgement.verdict.staleness = why;
    return judgement;
}

// Weighs the anchors, the chunks the journal holds both fingerprints of: their state tells itself
// without the password, and transformed once more with it they must give their other
// fingerprint. Returns false when one outside the journal's window is not in the state the
// journal promises there (rule J3): the file was changed since. Throws platform::FileError or
// FileCutShort.
bool weighAnchors(const Header& header, const Record& record, platform::RandomAccessFile& file, const Layout& layout,
                  const cipher::FileKeyStream* keys, Evidence& evidence)
{
    std::vector<Anchor> anchors = {header.first, header.last};
    anchors.insert(anchors.end(), record.checks.begin(), record.checks.end());
    for (const Anchor& anchor : anchors) {
        const ByteRange chunk = layout.chunkRange(anchor.chunk);
        if (anchor.before == anchor.after || overlapsAny(record.lost, chunk)) {
            continue;   // tells nothing
        }
        std::array<char, cipher::kLongestChunk> bytes;
        const std::span<char> now(bytes.data(), static_cast<std::size_t>(chunk.size()));
        readWhole(file, chunk.begin, now);
        const std::uint64_t print = fingerprint(now);
        const ChunkState state = print == anchor.before  ? ChunkState::Before
                                 : print == anchor.after ? ChunkState::After
                                                         : ChunkState::Torn;
        const auto promised = promisedState(header, record, anchor.chunk);
        if (promised && state != *promised) {
            return false;
        }
        if (state == ChunkState::Torn) {
            // (A chunk across a page boundary may be half old, half new: no evidence.)
            if (layout.isOnePiece(anchor.chunk)) {
                evidence.surelyTorn.push_back(anchor.chunk);
            }
            continue;
        }
        ++evidence.matched;
        if (keys) {
            keys->transformFromChunk(anchor.chunk, now);
            const std::uint64_t other = state == ChunkState::Before ? anchor.after : anchor.before;
            ++(fingerprint(now) == other ? evidence.confirmed : evidence.denied);
        }
    }
    return true;
}

// Each piece of the journal's window: its bytes from before the run (its fingerprint matches),
// lost already, or not its old bytes; with the password, transformed (transformed once more, it
// matches) or torn (neither). Throws platform::FileError or FileCutShort.
void readWindow(const Record& record, platform::RandomAccessFile& file, const Layout& layout,
                const cipher::FileKeyStream* keys, Evidence& evidence)
{
    const ByteRange range = layout.windowRange(record.window);
    const std::vector<ByteRange> pieces = layout.pieces(range);
    evidence.pieces.reserve(pieces.size());
    std::vector<char> buffer(static_cast<std::size_t>(layout.bufferBytes()));
    std::vector<std::uint64_t> prints;
    for (std::uint64_t at = range.begin; at < range.end;) {
        const std::span<char> bytes(buffer.data(),
                                    static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), range.end - at)));
        readWhole(file, at, bytes);
        const std::size_t first = evidence.pieces.size();
        prints.clear();
        for (std::size_t k = first; k < pieces.size() && pieces[k].begin < at + bytes.size(); ++k) {
            prints.push_back(fingerprint(bytes.subspan(pieces[k].begin - at, pieces[k].size())));
        }
        if (keys) {
            keys->transformFromChunk(at / layout.chunk(), bytes);
        }
        for (std::size_t k = first; k < first + prints.size(); ++k) {
            const ByteRange& piece = pieces[k];
            ChunkState state = ChunkState::Torn;
            if (overlapsAny(record.lost, piece)) {
                state = ChunkState::Lost;
            } else if (prints[k - first] == record.before[k]) {
                state = ChunkState::Before;
                ++evidence.untouched;
            } else if (keys && fingerprint(bytes.subspan(piece.begin - at, piece.size())) == record.before[k]) {
                state = ChunkState::After;
                evidence.transformedBytes += piece.size();
                ++evidence.confirmedPieces;
            }
            evidence.pieces.push_back(state);
        }
        at += bytes.size();
    }
}

// Whether a piece of the window holds neither its old nor its new bytes, as far as that can be
// seen without the password: an anchor of one piece that matches neither of its fingerprints, or a
// piece that is not its old bytes where an earlier one is. A run that is cut off leaves its window
// transformed from its start up to where it got and untouched after that, going forward and going
// back alike (a write cut off part way stops at a page boundary, where pieces end); only a power
// cut, which may land some writes and lose others, or another file, breaks that shape.
bool tornInSight(const Evidence& evidence)
{
    if (!evidence.surelyTorn.empty()) {
        return true;
    }
    bool untouchedSeen = false;
    for (const ChunkState state : evidence.pieces) {
        if (state == ChunkState::Before) {
            untouchedSeen = true;
        } else if (state != ChunkState::Lost && untouchedSeen) {
            return true;
        }
    }
    return false;
}

} // namespace

Judgement judge(const Header& header, const Record& record, const FileOnHand& onHand, std::size_t batchBytes,
                const cipher::FileKeyStream* keys)
{
    Judgement judgement{recorded(header, onHand.length), {}};
    if (record.direction == Direction::Done) {
        judgement.verdict.kind = Verdict::Kind::Ended;
        return judgement;
    }
    if (!onHand.named) {
        return stale(std::move(judgement), Staleness::AnotherFile);
    }
    if (compareBirth(header.birth, onHand.birth) == Birth::Other && !onHand.vouched) {
        return stale(std::move(judgement), Staleness::BornSince);
    }
    judgement.sameFile = onHand.vouched || onHand.atRecordedPath;
    if (header.length != onHand.length) {
        return stale(std::move(judgement), Staleness::LengthChanged);
    }
    const Layout layout = Layout(header.length, header.chunk, batchBytes).withWindowChunks(header.windowChunks);
    const std::vector<ByteRange> pieces = layout.pieces(layout.windowRange(record.window));
    if (pieces.empty() || record.before.size() != pieces.size()) {
        return stale(std::move(judgement), Staleness::DoesNotFit);
    }
    if (keys && (keys->chunk() != header.chunk || keys->fileLength() != header.length)) {
        keys = nullptr;   // another password's length: it can confirm nothing
    }
    Evidence& evidence = judgement.evidence;
    try {
        if (!weighAnchors(header, record, onHand.file, layout, keys, evidence)) {
            return stale(std::move(judgement), Staleness::ContentsChanged);
        }
        readWindow(record, onHand.file, layout, keys, evidence);
    } catch (const FileCutShort&) {
        return stale(std::move(judgement), Staleness::CutShort);
    }
    // The file is whole, as it was before that run, and no crash tore any of it.
    if (record.window == 0 && record.lost.empty() && evidence.untouched == static_cast<int>(pieces.size())) {
        judgement.verdict.kind = Verdict::Kind::ChangedNothing;
        return judgement;
    }
    // Nothing of the file is what the journal knows: not the journal of these bytes. (Not even
    // where the file is under the journal's path and was born when the journal's file was: a file
    // copied over, or saved in place, keeps its inode, its path and its birth time, and then holds
    // bytes a crash never touched.)
    if (evidence.matched == 0 && evidence.untouched == 0) {
        return stale(std::move(judgement), Staleness::NothingMatches);
    }
    // A piece that is neither its old bytes nor its new ones is a crash's tear only in the file the
    // journal was made for.
    if (!judgement.sameFile && tornInSight(evidence)) {
        return stale(std::move(judgement), Staleness::NotShownSame);
    }
    judgement.verdict.kind = Verdict::Kind::Pending;
    return judgement;
}

Verdict verdictOnError(const JournalError& error, const JournalStore& store)
{
    Verdict verdict;
    verdict.kind = error.folderUnreadable() ? Verdict::Kind::FolderUnreadable
                   : error.inUse()          ? Verdict::Kind::InProgress
                   : error.unsafe()         ? Verdict::Kind::Untrusted
                                            : Verdict::Kind::Unreadable;
    verdict.systemReason = error.failure().systemReason;
    if (error.unsafe()) {
        // The store's reason names what cannot be trusted first: an entry in the folder, or the
        // folder (or one above it).
        const std::u8string folder = store.folder().u8string();
        const std::string entry = "\"" + std::string(folder.begin(), folder.end()) + "/";
        verdict.folderUntrusted = !verdict.systemReason.starts_with(entry);
    }
    if (error.folderUnreadable()) {
        const std::u8string folder = store.folder().u8string();
        verdict.stateFolder.assign(folder.begin(), folder.end());
    }
    return verdict;
}

Verdict verdictOnDamage(Damage damage)
{
    Verdict verdict;
    verdict.kind = Verdict::Kind::Unreadable;
    verdict.damage = damage;
    return verdict;
}

Verdict verdictOnPath(const Header& header)
{
    Verdict verdict = recorded(header, 0);
    verdict.kind = Verdict::Kind::OnPathOnly;
    verdict.foundByPath = true;
    return verdict;
}

std::optional<JournalOnPath> journalOnPath(JournalStore& store, const std::filesystem::path& file,
                                           const std::string& except)
{
    std::vector<std::string> names;
    try {
        names = store.names();
    } catch (const platform::FileError& e) {
        throw JournalError::from(e);
    }
    for (const std::string& name : names) {
        if (name == except) {
            continue;
        }
        std::optional<Journal::Found> seen;
        try {
            seen = Journal::inspect(store, name);
        } catch (const JournalError& e) {
            if (e.folderUnreadable()) {
                throw;
            }
            continue;
        }
        if (seen && seen->readable() && seen->record->direction != Direction::Done &&
            samePath(seen->header->path, file)) {
            return JournalOnPath{name, std::move(*seen->header)};
        }
    }
    return std::nullopt;
}

std::optional<Sighting> look(JournalStore& store, const std::string& name)
{
    Sighting sighting;
    try {
        auto found = Journal::open(store, name);
        if (!found) {
            return std::nullopt;
        }
        found->journal.reset();   // stand in no run's way longer than the read
        sighting.header = std::move(found->header);
        sighting.record = std::move(found->record);
        sighting.readOnly = std::move(found->readOnly);
        if (found->damage) {
            sighting.verdict = verdictOnDamage(*found->damage);
        }
    } catch (const JournalError& e) {
        sighting.verdict = verdictOnError(e, store);
        if (e.inUse()) {
            // Its header never changes once it has its name: what the run is on.
            try {
                if (auto seen = Journal::inspect(store, name); seen && seen->readable()) {
                    sighting.header = seen->header;
                    sighting.record = seen->record;
                }
            } catch (const JournalError&) {
            }
        }
    }
    if (sighting.verdict && sighting.header) {
        Verdict verdict = recorded(*sighting.header, 0);
        verdict.kind = sighting.verdict->kind;
        verdict.damage = sighting.verdict->damage;
        verdict.systemReason = sighting.verdict->systemReason;
        sighting.verdict = verdict;
    }
    return sighting;
}

std::optional<Verdict> verdictFor(const std::filesystem::path& file, platform::RandomAccessFile& opened,
                                  JournalStore& store)
{
    const platform::FileIdentity identity = opened.identity();
    const std::string name = journalName(identity);
    std::optional<Verdict> ended;
    if (const std::optional<Sighting> sighting = look(store, name)) {
        if (sighting->verdict) {
            return sighting->verdict;
        }
        Judgement judgement =
            judge(*sighting->header, *sighting->record,
                  {opened, opened.size(), sighting->header->identity == identity,
                   samePath(sighting->header->path, file), birthMarkOf(opened)});
        judgement.verdict.readOnly = sighting->readOnly;
        if (judgement.verdict.kind != Verdict::Kind::Ended) {
            return judgement.verdict;
        }
        ended = judgement.verdict;   // a run removes it, then looks on the path
    }
    try {
        if (const std::optional<JournalOnPath> onPath = journalOnPath(store, file, name)) {
            return verdictOnPath(onPath->header);
        }
    } catch (const JournalError& e) {
        return verdictOnError(e, store);
    }
    return ended;
}

} // namespace rewrite::journal
