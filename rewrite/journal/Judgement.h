#pragma once
// One verdict on a crash journal: the journal of a cut-off run judged against the file it names,
// as that file is now. A run on the file acts on it (rewrite/Recovery.h, which adds only what
// needs the password: whether it is the cut-off run's), the listing of interrupted runs shows it
// (rewrite/journal/InterruptedRuns.h), and a look at one file asks for it without changing anything
// (verdictFor). So what the listing says of a file is what a run on it does.

#include "cipher/FileKeyStream.h"
#include "platform/FileAccess.h"
#include "rewrite/journal/Journal.h"
#include "rewrite/journal/JournalFormat.h"
#include "rewrite/journal/Verdict.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rewrite::journal {

// The file a journal is judged against.
struct FileOnHand {
    platform::RandomAccessFile& file;
    std::uint64_t length;
    // The journal names this file: by its identity, or by its path where the person says the file
    // there is the same one. Otherwise the journal is another file's.
    bool named = true;
    // What tells whether it is the very file the journal was made for, and not another that has
    // its identity now (a new file given a deleted one's inode) or reaches it by another name:
    bool atRecordedPath = true;   // it is under the journal's recorded path
    std::uint32_t birth = 0;      // its birth mark (birthMark); 0 where its file system keeps none
    bool vouched = false;         // the person says it is the journal's file (resumeFromJournal)
};

// What the file holds of what the journal knows.
struct Evidence {
    int matched = 0;     // anchors in a state the journal knows (the promised one outside its window)
    int untouched = 0;   // pieces of the journal's window that hold their old bytes
    std::vector<std::uint64_t> surelyTorn;   // chunks of one piece, anchored, that match neither
    // Each piece of the journal's window: Before, Lost (on the journal's list), After (only where
    // the password confirms it), or Torn (neither its old bytes nor, as far as is known, its new).
    std::vector<ChunkState> pieces;

    // With the password only:
    int confirmed = 0;   // anchors that, transformed once more, give their other fingerprint
    int denied = 0;      // anchors that give neither: another password
    int confirmedPieces = 0;              // After pieces
    std::uint64_t transformedBytes = 0;   // in After pieces
};

struct Judgement {
    Verdict verdict;
    Evidence evidence;
    // Whether the evidence says the file is the one the journal was made for (under its recorded
    // path, born when it was, or so the person says): only then is a piece of the window that
    // holds neither its old nor its new bytes taken for a crash's tear. Otherwise such a piece
    // says it is another file, and a run that finds one with the password refuses it as stale
    // (Staleness::NotShownSame).
    bool sameFile = true;
};

// Judges the journal (`header`, `record`) against `onHand`, in this order: a journal whose run
// ended (Ended); one of another file, or of a file made since (another birth time), of another
// length, or whose record does not fit (Stale); anchors outside its window not in the state it
// promises, or a file that ends early (Stale); a first window that still holds all its old bytes
// and nothing torn (ChangedNothing); nothing that can be checked without the password matching
// (Stale); in a file that is not shown to be the journal's, a piece that holds
// neither its old nor its new bytes, as far as that can be seen without the password (Stale);
// otherwise Pending. Reads the anchors and the journal's window, in batches of `batchBytes` (0:
// the default); writes nothing.
//
// With `keys` (drawn from the password of a run that is to finish the journal's, for the file's
// length and the journal's chunk length) the evidence also says what only the password can tell;
// the verdict is the same with and without. Throws platform::FileError when the file cannot be
// read.
Judgement judge(const Header& header, const Record& record, const FileOnHand& onHand, std::size_t batchBytes = 0,
                const cipher::FileKeyStream* keys = nullptr);

// The verdict on a journal that could not be opened or read: `error` from opening it (or from
// looking into `store`'s folder for it).
Verdict verdictOnError(const JournalError& error, const JournalStore& store);
// The verdict on a journal that could be opened but is damaged.
Verdict verdictOnDamage(Damage damage);
// The verdict a run reaches on a journal whose recorded path names its file while the file is
// another to the system.
Verdict verdictOnPath(const Header& header);

// A journal of a cut-off run whose recorded path names `file`, other than the journal `except`:
// what a run on a file with no journal of its own looks for. Journals that cannot be read, and
// those whose run ended, are passed over. Reads, changes nothing. Throws JournalError
// (folderUnreadable()) when the store's folder cannot be looked into.
struct JournalOnPath {
    std::string name;
    Header header;
};
std::optional<JournalOnPath> journalOnPath(JournalStore& store, const std::filesystem::path& file,
                                           const std::string& except);

// A journal in a store as a look finds it, changing nothing (it is locked only while it is read):
// its contents, and the verdict when it cannot be judged against a file (in progress, untrusted,
// unreadable or damaged; then its contents only where they could be read without a lock). Nothing
// when there is none by that name.
struct Sighting {
    std::optional<Header> header;
    std::optional<Record> record;
    std::optional<Verdict> verdict;
    std::optional<std::string> readOnly;   // it can be read but not written now (Verdict::readOnly)
};
std::optional<Sighting> look(JournalStore& store, const std::string& name);

// The verdict a run on `file` would reach on its journal, found as a run finds it (under the file's
// identity, then on its path), or nothing when there is none: for a look at a file that must not
// change it, nor stand in a run's way. `opened` is the file the look opened under that name: the
// journal is judged against it, and found under its identity, so that the verdict is of the very
// file the look reads (not of one the name leads to later). Changes nothing. Throws
// platform::FileError when the file cannot be read.
std::optional<Verdict> verdictFor(const std::filesystem::path& file, platform::RandomAccessFile& opened,
                                  JournalStore& store);

} // namespace rewrite::journal
