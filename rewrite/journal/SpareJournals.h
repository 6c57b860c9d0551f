#pragma once
// The state folder's journals for the runs of many files: as the folder itself, but
//   - its list of names is taken once, when the batch begins, not once per file. A run lists the
//     journals only to find one of a cut-off run that names its file's path while the file is
//     another to the system; a journal made while the batch runs is that of a file in flight
//     (found by its own identity, never by another's path), so the list taken at the start holds
//     every journal the runs look for;
//   - the journal of a run that has ended is not removed but renamed to a spare name, and a later
//     run's journal is written in a spare, which stands for its draft until it is given the
//     journal's name: a file system renames a file for less than it makes one and removes one.
//     Either way the ended journal's name is gone, as its removal takes it; a spare is no journal
//     to any run, look or listing, whatever it holds, just as a draft is a run's that wrote
//     nothing (rule J1). Spares are the batch's own, a few at most, named after its process and
//     the batch (no other batch ever uses one), and removed when it ends; those that a crash
//     leaves behind are removed by the next batch that finds their process gone.

#include "rewrite/journal/JournalFolder.h"

#include <cstddef>
#include <memory>

namespace rewrite::journal {

// The journals of `folder` for a batch that runs `inFlight` files at once: listed once, with as
// many spares as files in flight where the system lets them serve (none for a single file). A
// listing that fails is told to each run that asks for the names, as the folder would tell it.
std::shared_ptr<JournalStore> batchJournals(std::shared_ptr<JournalStore> folder, std::size_t inFlight);

} // namespace rewrite::journal
