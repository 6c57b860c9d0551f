#pragma once
// The journals of cut-off runs in a store, each with the verdict a run on its file would reach:
// what a listing of interrupted runs shows and a forgetting of one chooses from.

#include "rewrite/journal/JournalFolder.h"
#include "rewrite/journal/JournalFormat.h"
#include "rewrite/journal/Verdict.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rewrite::journal {

// One journal found in a store, where its file is, and what a run on that file would do with it.
struct InterruptedRun {
    std::string name;
    // The verdict a run on the file reaches: on the file under its new name where it was moved
    // (movedTo). None when the file is gone and nothing else stands on its path.
    std::optional<Verdict> verdict;
    std::optional<Header> header;      // also for a journal a run holds, where it could be read
    std::optional<Record> record;
    // The file is there under another name in the same folder, and the verdict is on it.
    std::filesystem::path movedTo;
    // Nothing at the recorded path is the file, nor, under another name in its folder, is what has
    // its identity now (made since): the file was moved elsewhere or deleted. The verdict, where
    // there is one, is on what has its identity now, and is no run's on the file.
    bool fileGone = false;

    // How far the run had got, in percent of the file, as far as the journal tells without the
    // password: somewhere in [from, to] (transformed when going forward, still transformed when
    // putting back). A run that finishes it tells the exact figure, within that range.
    struct Progress {
        int from = 0;
        int to = 0;
    };
    Progress progress() const;
};

// Every journal in `store`, each with its verdict. Reads the files they name, changes nothing.
// Throws FolderUnreadable when the store's folder cannot be looked into: whether any journal is
// there cannot be told.
std::vector<InterruptedRun> listInterruptedRuns(JournalStore& store);

// Removes the journal `name` from `store`: opened and locked, so that a run in progress keeps its
// own, or, where it cannot be trusted and so is not opened (a FIFO or another user's file in its
// place), by its name alone (rule J8). Throws JournalError.
void forgetJournal(JournalStore& store, const std::string& name);

} // namespace rewrite::journal
