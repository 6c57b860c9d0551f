#pragma once
// The journals of cut-off runs in a store, each with what became of its file since: what
// brindlemox-cli --list-interrupted shows and --forget-interrupted chooses from.

#include "rewrite/Journal.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rewrite::journal {

// One journal found in a store, and what became of its file since.
struct InterruptedRun {
    enum class Status {
        Pending,          // the file is there and matches: a run with the same password finishes it
        Moved,            // the file is there under another name in the same folder (movedTo), and
                          // matches: a run on it with the same password finishes it
        InProgress,       // a run holds the journal right now
        FileGone,         // no file at the recorded path
        OtherFile,        // the path now names another file (replaced, or restored from a backup)
        LengthDiffers,    // the file's length changed
        ContentsDiffer,   // parts the journal knows hold other bytes now
        NothingToFinish,  // the run ended; only its journal was left behind
        Unreadable,       // the journal is damaged or cannot be read
        Untrusted,        // the journal, or its folder, is not the user's alone: not opened
    };
    std::string name;
    Status status = Status::Unreadable;
    std::string reason;                // for Unreadable and Untrusted
    std::optional<Header> header;      // also for InProgress, where it could be read
    std::optional<Record> record;
    std::filesystem::path movedTo;     // for Moved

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
std::vector<InterruptedRun> listInterruptedRuns(JournalStore& store);

// The status as a few words: "pending", "stale: the file is gone", ...
std::string describe(InterruptedRun::Status status);

} // namespace rewrite::journal
