#pragma once
// The journals of cut-off runs in a store, each with the verdict a run on its file would reach:
// what a listing of interrupted runs shows and a forgetting of one chooses from.

#include "rewrite/JournalFolder.h"
#include "rewrite/JournalFormat.h"
#include "rewrite/Verdict.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rewrite::journal {

// One journal found in a store, where its file is, and what a run on that file would do with it.
struct InterruptedRun {
    enum class Status {
        Pending,          // the file is there and matches: a run with the same password finishes it
        Moved,            // the file is there under another name in the same folder (movedTo), and
                          // matches: a run on it with the same password finishes it
        ChangedNothing,   // the file is as it was before the run: a run removes the journal and
                          // runs afresh
        InProgress,       // a run holds the journal right now
        FileGone,         // no file at the recorded path (nor, under another name in its folder,
                          // the file it was: what has its identity now was made since)
        OtherFile,        // the path now names another file (replaced, or restored from a backup)
        LengthDiffers,    // the file's length changed
        ContentsDiffer,   // parts the journal knows hold other bytes now
        NotShownSame,     // the file is there (under another name in the same folder: movedTo), but
                          // parts of it hold neither their old nor their new bytes, and nothing
                          // shows it is the journal's file rather than another one: a run refuses
                          // unless the person says it is the same file
        NothingToFinish,  // the run ended; only its journal was left behind
        Unreadable,       // the journal is damaged or cannot be read
        Untrusted,        // the journal, or its folder, is not the user's alone: not opened
    };
    std::string name;
    Status status = Status::Unreadable;
    // The verdict a run on the file reaches (on the one it moved to, for Moved); none when the file
    // is gone.
    std::optional<Verdict> verdict;
    std::optional<Header> header;      // also for InProgress, where it could be read
    std::optional<Record> record;
    std::filesystem::path movedTo;     // for Moved and NotShownSame

    // How far the run had got, in percent of the file, as far as the journal tells without the
    // password: somewhere in [from, to] (transformed when going forward, still transformed when
    // putting back). A run that finishes it tells the exact figure, within that range.
    struct Progress {
        int from = 0;
        int to = 0;
    };
    Progress progress() const;
};

// Every journal in `store`, each with its status. Reads the files they name, changes nothing.
// Throws FolderUnreadable when the store's folder cannot be looked into: whether any journal is
// there cannot be told.
std::vector<InterruptedRun> listInterruptedRuns(JournalStore& store);

// Removes the journal `name` from `store`: opened and locked, so that a run in progress keeps its
// own, or, where it cannot be trusted and so is not opened (a FIFO or another user's file in its
// place), by its name alone (rule J8). Throws JournalError.
void forgetJournal(JournalStore& store, const std::string& name);

} // namespace rewrite::journal
