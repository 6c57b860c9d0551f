#pragma once
// Finishing a run that was cut off (by a kill, a crash or a power cut), from its journal, in
// steps that each do one thing:
//   1. find: the journal of a cut-off run on this file (under the file's identity, or, when the
//      person says it is the same file, under the path), or why it cannot be used (then nothing
//      is changed);
//   2. judge: the verdict on it against the file (rewrite/journal/Judgement.h), the one a listing of
//      interrupted runs shows too, and then what only the password can add: whether it is the
//      cut-off run's;
//   3. plan: the state of each piece of the journal's window, the ranges a crash tore, and how far
//      the cut-off run had got;
//   4. repair: the journal's window brought to where the cut-off run was taking it (the only step
//      that writes), once the journal is durable as it stands. The file is flushed before this
//      run's first record of its own (rule J7): the repair writes only within the journal's window,
//      whose record stands for each of its pieces in its old or its new state, whatever of the
//      cut-off run's writes the system's cache still held.
// The run then goes on through the pass's normal path (the rest of the forward pass, or the rest
// of the put-back) and ends as the cut-off run would have, the way a database's journal playback
// ends through the same exit as a commit.

#include "rewrite/journal/Journal.h"
#include "rewrite/journal/Judgement.h"
#include "rewrite/Layout.h"
#include "rewrite/RunContext.h"
#include "rewrite/TransformFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rewrite {

class Pass;
class RunJournal;
struct JournalPlace;

// The journal of a cut-off run on this file, and what it says of the file now.
struct PendingRun {
    std::unique_ptr<journal::Journal> journal;
    journal::Header header;
    journal::Record record;
    journal::Evidence evidence;   // with the password
    journal::Verdict verdict;     // on the journal, against the file (Pending)
};

// What finishing the cut-off run takes.
struct RecoveryPlan {
    journal::Direction direction = journal::Direction::Forward;   // the forward pass, or the put-back
    ByteRange window;                          // the journal's window
    std::vector<ByteRange> pieces;             // its pieces
    std::vector<journal::ChunkState> states;   // the state of each
    std::vector<ByteRange> lost;               // torn by this crash or an earlier one
    int percent = 0;   // transformed (going forward) or still to put back (going back)
    bool wholeDone = false;   // going forward, every piece is transformed already: the cut-off run
                              // had rewritten every byte, and only its end was not recorded
};

class Recovery {
public:
    // `run`'s layout is fixed once a pending run is found, before complete().
    explicit Recovery(const RunContext& run);

    // Steps 1 and 2. The journal of a cut-off run on this file that this password finishes, or
    // nothing when there is none; a journal of a run that ended, or that was cut off before it
    // changed a byte, is removed. Throws FileTransformError when a journal names this file but
    // cannot be used.
    std::optional<PendingRun> findPending(const JournalPlace& place);

    // Steps 3 and 4, then the rest of the cut-off run, through `pass`, in the run's windows (the
    // journal's). Ends as Pass::end does; `key` leaves advanced to the end of the file.
    void complete(PendingRun pending, RunJournal& journal, Pass& pass, std::string& key);

private:
    struct Found {
        std::unique_ptr<journal::Journal> journal;
        journal::Header header;
        journal::Record record;
        std::optional<std::string> readOnly;   // it can be read but not written now: why
    };
    std::optional<Found> journalOfIdentity(const JournalPlace& place);
    std::optional<Found> journalOfPath(const JournalPlace& place);
    std::optional<PendingRun> actOn(Found found, const JournalPlace& place);
    void checkPassword(const PendingRun& pending, const journal::Verdict& verdict) const;
    RecoveryPlan plan(const PendingRun& pending) const;
    void repair(const RecoveryPlan& plan, RunJournal& journal);

    // Throws the refusal with `facts`: nothing was changed.
    [[noreturn]] void refuse(FileTransformError::Facts facts) const;

    const RunContext& run_;
    std::vector<char> buffer_;   // one batch, while the window is repaired
};

} // namespace rewrite
