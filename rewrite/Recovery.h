#pragma once
// Finishing a run that was cut off (by a kill, a crash or a power cut), from its journal, in
// steps that each do one thing:
//   1. find: the journal of a cut-off run on this file (under the file's identity, or, when the
//      person says it is the same file, under the path), checked against the file, or the reason
//      why it cannot be used (then nothing is changed);
//   2. weigh: what the anchors (chunks with both fingerprints) and the pieces of the journal's
//      window say of the file and the password;
//   3. plan: the state of each piece of the journal's window, the ranges a crash tore, and how far
//      the cut-off run had got;
//   4. repair: the journal's window brought to where the cut-off run was taking it (the only step
//      that writes), once the journal and the file are durable as they stand (rule J7).
// The run then goes on through the pass's normal path (the rest of the forward pass, or the rest
// of the put-back) and ends as the cut-off run would have, the way a database's journal playback
// ends through the same exit as a commit.

#include "rewrite/Journal.h"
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

// What the anchors say.
struct AnchorEvidence {
    int confirmed = 0;    // transformed once more, they gave their other fingerprint: this password
    int denied = 0;       // transformed once more, they gave neither: another password
    int matched = 0;      // held a state the journal knows (the promised one outside its window)
    bool changed = false; // outside the journal's window, not what the journal promises
    std::vector<std::uint64_t> surelyTorn;   // chunks of one piece that match neither fingerprint
};

// The state of each piece of the journal's window as the file holds it now.
struct WindowStates {
    std::vector<journal::ChunkState> states;   // Before, After (which confirms the password), Torn, Lost
    std::uint64_t transformedBytes = 0;        // in After pieces
    int confirmed = 0;                         // After pieces
    int untouched = 0;                         // Before pieces
};

// The journal of a cut-off run on this file, and what it says of the file now.
struct PendingRun {
    std::unique_ptr<journal::Journal> journal;
    journal::Header header;
    journal::Record record;
    AnchorEvidence evidence;
    WindowStates window;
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

    // Steps 1 and 2. The journal of a cut-off run on this file with what it says of the file, or
    // nothing when there is none; a journal of a run that ended, or that was cut off before it
    // changed a byte, is removed. Throws FileTransformError when a journal names this file but
    // cannot be used.
    std::optional<PendingRun> findPending(const JournalPlace& place);

    // Steps 3 and 4, then the rest of the cut-off run, through `pass`, in the run's windows (the
    // journal's). Ends as Pass::end does; `key` leaves advanced to the end of the file.
    void complete(PendingRun pending, RunJournal& journal, Pass& pass, std::string& key);

private:
    std::optional<PendingRun> journalOnPath(const JournalPlace& place);
    void checkFits(const PendingRun& pending, const JournalPlace& place) const;
    void weigh(PendingRun& pending);
    AnchorEvidence weighAnchors(const PendingRun& pending, const Layout& layout);
    WindowStates readWindow(const PendingRun& pending, const Layout& layout, const std::vector<ByteRange>& pieces);
    void judge(const PendingRun& pending) const;
    bool untouched(const PendingRun& pending) const;
    RecoveryPlan plan(const PendingRun& pending, const Layout& layout) const;
    void repair(const RecoveryPlan& plan, const Layout& layout, RunJournal& journal);

    [[noreturn]] void refuse(FileTransformError::Cause cause, const std::string& reason,
                             std::optional<RunKind> earlier = std::nullopt) const;
    [[noreturn]] void refuseStale(const PendingRun& pending, const std::string& why) const;
    std::string pendingJournal(const PendingRun& pending) const;

    const RunContext& run_;
    std::vector<char> buffer_;   // one batch, while the window is read and repaired
};

} // namespace rewrite
