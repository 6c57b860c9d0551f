#pragma once
// The verdict on the crash journal of a cut-off run, judged against the file it names as that
// file is now: what a run on the file does with it, for any password. (Which password is the
// cut-off run's is the one thing only a run can add.) See rewrite/journal/Judgement.h.

#include "rewrite/RunKind.h"

#include <cstdint>
#include <optional>
#include <string>

namespace rewrite::journal {

// What is wrong with a journal that can be opened but not read (rule J1: it is damaged, never a
// run cut off before it began).
enum class Damage {
    Empty,            // it is empty
    NotAJournal,      // it is not a journal of this program, or its header is damaged
    HeaderCutShort,   // its header's size is impossible, or the journal ends within it
    HeaderDamaged,    // its header fails its checksum or holds a field no writer makes
    ImpossibleSizes,  // its header holds sizes no run can have made
    CutShort,         // it ends before its record slots do
    NoWholeRecord,    // neither of its records can be read
};

// Why a journal no longer matches the file it names.
enum class Staleness {
    AnotherFile,       // under this file's name, the journal of another file
    LengthChanged,     // the file's length is not the journal's
    DoesNotFit,        // its record does not fit the file's windows
    ContentsChanged,   // what it promises outside its window is not there
    CutShort,          // the file ended early while it was read
    NothingMatches,    // nothing it can check without the password matches
    BornSince,         // the file under its identity was made since (its birth time is another):
                       // a new file given the place of one that was deleted
    NotShownSame,      // parts of its window hold neither their old nor their new bytes, and
                       // nothing shows the file is the journal's own (it is not under the
                       // journal's recorded path): not taken for a crash's tears
};

struct Verdict {
    enum class Kind {
        // A run with the cut-off run's password finishes it; another password is refused.
        Pending,
        // The cut-off run changed no byte: a run removes the journal and runs afresh.
        ChangedNothing,
        // The cut-off run had ended; only its journal's removal did not last: a run removes it
        // (telling what a crash tore, if anything) and runs afresh.
        Ended,
        // The file no longer matches the journal: a run refuses, changing nothing, until the
        // journal is cleared.
        Stale,
        // Only the journal of a run on the file's path names it, while the file is another to the
        // system: a run refuses, unless the person says it is the same file.
        OnPathOnly,
        // The journal is damaged or cannot be read: a run refuses until it is cleared.
        Unreadable,
        // The journal, or its folder, is not the user's alone: never opened; a run refuses.
        Untrusted,
        // Another run holds the journal: a run refuses.
        InProgress,
        // The state folder cannot be looked into (stateFolder names it): whether a journal of a
        // cut-off run names the file cannot be told, so a run refuses, changing nothing.
        FolderUnreadable,
    };
    Kind kind = Kind::Pending;
    std::optional<Staleness> staleness;   // Stale: why
    std::optional<Damage> damage;         // Unreadable, when the journal could be opened
    // Unreadable (when it could not be opened or read), Untrusted, InProgress, FolderUnreadable: the
    // system's reason.
    std::string systemReason;
    std::string stateFolder;   // FolderUnreadable: the folder, UTF-8
    // Untrusted: the state folder itself (or one above it) cannot be trusted, not only what stands
    // in the journal's place; nothing in it is removed until it can be (JournalStore::remove).
    bool folderUntrusted = false;
    // The journal names the file by its path, not by its identity.
    bool foundByPath = false;
    // The journal can be read but not written now, for this reason of the system's (its file
    // system is read-only, or it could not be made durable when a run was to carry it on): what it
    // says stands, but a run that would carry it on or remove it refuses, changing nothing, until
    // it can be written again.
    std::optional<std::string> readOnly;

    // What the journal records, where it could be read.
    std::optional<RunKind> earlierRun;    // what the cut-off run was asked to do
    std::string recordedPath;             // UTF-8, absolute
    std::uint64_t recordedLength = 0;
    std::uint64_t fileLength = 0;         // the file's length now
};

} // namespace rewrite::journal
