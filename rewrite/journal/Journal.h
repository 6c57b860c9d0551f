#pragma once
// The crash journal of the in-place rewrite: what the next run needs to finish a run that was cut
// off by a kill, a crash or a power cut.
//
// The file is rewritten in windows of whole chunks (about 32 MiB, or the whole file when it is
// smaller). The journal holds no password, no key and no byte of the file: the file's identity,
// path, length and chunk length, what the person asked for (encode, decode or transform),
// fingerprints (xxHash XXH3, 64 bits) of pieces of the file, and which way the run goes. One
// journal per file being rewritten, named after the file's identity, in the per-user state folder
// (rewrite/journal/JournalFolder.h); its bytes are laid out in rewrite/journal/JournalFormat.h.
//
// The rules. Every commit point of the rewrite cites the rule it keeps, and the crash tests cite
// the rules they check.
//
//   J1. A journal under its name is whole. It is written as a draft (its name with ".new", or in
//       a batch a spare file that stands for it): its header, both record slots at their full
//       size (every byte written, zeros where nothing else goes) and its first record, flushed;
//       only then is it renamed and the folder flushed, and only then is the file written. So one under its
//       name that cannot be read is damaged, never a run cut off before it began, and a draft is
//       the journal of a run that wrote nothing. Its run holds it locked from the draft on, the
//       rename included: no look at it, nor its forgetting, comes between the two.
//   J2. Nothing of a window is written to the file before the journal's record of that window is
//       on the disk: the record holds the fingerprint of every piece of the window as it was
//       before the run (a piece being a chunk, or its part on either side of a 4 KiB page
//       boundary of the file, where a write cut off part way stops).
//   J3. A record of a window is written only once the windows the run has left behind are on the
//       disk: every window before the journal's is then wholly transformed and every one after it
//       wholly untouched (promisedState), going forward and going back alike.
//   J4. Records go into two slots in turn, with a rising sequence number and a checksum each: a
//       record torn while it was written leaves the one before it whole, and that one stands (a
//       record is written before anything of its window, so the other one still tells the truth).
//       A record whose write or flush failed may be on the disk all the same, whole or torn: the
//       next record goes into its slot, not over the one before it, and until a record is written
//       again the file is written only where the record before it and every one that failed since
//       describe each piece alike (RunJournal::mayWriteWithin).
//   J5. Within the journal's window a piece holds its old bytes, its new bytes, or neither: then,
//       in the file the journal was made for, it was torn by a crash and is lost (in a file that
//       is not shown to be that one, it says the file is another: rewrite/journal/Judgement.h). The
//       ranges a crash tore are carried in every later record of the run, and told when it ends.
//   J6. A run that ends in a known state (done, or put back) records so once the file is on the
//       disk, removes its journal and flushes the folder (also when that record cannot be
//       written). The record is not flushed on its own: until the removal is on the disk, a crash
//       leaves the journal with it or with the record before it, which describes the file as the
//       run left it (every window done, or the first one put back), and a later run finishes or
//       removes the journal from either. But for a run that has ranges a crash tore to tell: its
//       record is flushed before the removal, so that a crash before the run could tell them
//       leaves them for the next one; that record then says all the removal would, and the
//       removal is left to reach the disk with the folder's next flush. A run whose end the disk cannot confirm keeps
//       its journal, and so does one whose put-back ended part way at an exact offset (a second
//       request to stop, or a read, a write or a record that failed), once the file is on the
//       disk: its latest record says the window goes back where that can still be written, and the
//       next run finishes the put-back (or, where it could not be written, the forward pass). A
//       put-back that cannot record the window it is to enter stops at that window's end, under
//       the record that still describes the file: a journal whose latest record describes a file
//       that no whole run does is never removed by its run (but for a file another program made
//       shorter or longer meanwhile, which no journal of its old length fits). No run goes on
//       without the journal it has: a record the forward pass cannot write stops the run before
//       the first write into that record's window, and the put-back that follows goes only as far
//       as the journal as it stands describes, so that the journal is either retired with the file
//       put back, or kept with the file at an exact offset it describes; a cut-off run's journal
//       that cannot be made durable is not carried on (J7), and nothing is written. (A journal that
//       cannot be made at all, J1, leaves nothing behind, and the run goes on without one, saying
//       so: then no journal is there for a later run to take for pending.)
//   J7. A run that carries on an earlier run's journal first makes that journal and the file
//       durable as they stand (the earlier run may have been killed with both in the system's
//       cache) before a record of its own counts on them; where the journal cannot be made durable,
//       the run refuses and writes nothing, leaving the journal for a run that can.
//   J8. A journal is used only where no one but the user could have written it (JournalStore);
//       what cannot be trusted is never opened, only removed by its name.
//   J9. Every size a journal holds is checked against the format's bounds, the file's length it
//       records and the journal's own size before anything is allocated for it; the writer keeps
//       the same bounds (fits).
//
// A journal's life, as its latest record says it, with the function that takes each step (a
// debug build checks the run's state at each commit point: RunJournal::checkCommitPoint):
//
//        create (J1)           write (J2, J3)                      retire (J6)
//   none ----------> Forward w --------------> Forward w+1 ... --------------> Done --> none
//                        |  stop or failure                                    ^
//                        v  (J3)                                               |
//                     Back w --------------> Back w-1 ... -------------------+
//                              write (J2, J3)                retire (J6)
//
//   none -> Forward 0        Journal::create, from RunJournal::start
//   Forward w -> Forward w+1 RunJournal::writeOrKeep, from Pass::enterWindow (or the run stops)
//   Forward w -> Back w      RunJournal::writeOrKeep, from Pass::enterWindowBack, or
//                            RunJournal::keepForNextRun at a put-back's end part way
//   Back w -> Back w-1       RunJournal::writeOrKeep, from Pass::enterWindowBack
//   any -> Done -> none      Journal::retire, from RunJournal::close (Pass::end)
//   cut-off run's -> adopted Journal::makeDurable, from RunJournal::adopt (Recovery::complete)
//
// A run cut off anywhere leaves a journal in one of those states; the next run on the file judges
// it against the file (rewrite/journal/Judgement.h) and, when it is pending, carries it on from there
// (J7) through the same passes and the same end as a run that was never cut off.

#include "platform/FileAccess.h"
#include "rewrite/journal/JournalFailure.h"
#include "rewrite/journal/JournalFolder.h"
#include "rewrite/journal/JournalFormat.h"
#include "rewrite/Layout.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace rewrite::journal {

// A failed journal operation (the state folder cannot be written, the disk is full, ...): its facts
// are failure(); what() is a technical summary, for logs.
class JournalError : public std::runtime_error {
public:
    explicit JournalError(JournalFailure failure, bool inUse = false, bool unsafe = false,
                          bool folderUnreadable = false);
    // One of the journal's own problems.
    static JournalError of(JournalFailure::Problem problem);
    // What the system said, as a journal error.
    static JournalError system(const std::string& reason);
    // The store's error, as a journal error.
    static JournalError from(const platform::FileError& error);
    // A journal that failed to be made for `failure` and could not be removed either, for the
    // system's `removalReason`.
    static JournalError leftBehind(JournalFailure failure, const std::string& removalReason);

    const JournalFailure& failure() const noexcept { return failure_; }
    // Another run holds the journal.
    bool inUse() const noexcept { return inUse_; }
    // The journal, or its folder, cannot be trusted (see JournalStore); the system's reason names
    // the path and says why.
    bool unsafe() const noexcept { return unsafe_; }
    // The journal's folder cannot be looked into (FolderUnreadable): whether a journal is there
    // cannot be told.
    bool folderUnreadable() const noexcept { return folderUnreadable_; }
    // A journal that failed to be made could not be removed either: it stays under its name, and
    // a run must not go on without it (a later run would trust what it says).
    bool leftBehind() const noexcept { return failure_.leftBehind; }

private:
    JournalFailure failure_;
    bool inUse_;
    bool unsafe_;
    bool folderUnreadable_;
};

class Journal {
public:
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Creates journal `name` with its header and first record (rule J1). Throws JournalError (what
    // was made is removed; when even that fails, JournalError::leftBehind()).
    static std::unique_ptr<Journal> create(JournalStore& store, const std::string& name,
                                           const Header& header, Record& first);

    struct Found {
        std::unique_ptr<Journal> journal;   // open and locked (by open(); not by inspect())
        // Both set for a journal that can be read; neither for a damaged one, and then `damage`
        // says what is wrong with it.
        std::optional<Header> header;
        std::optional<Record> record;   // the latest whole record
        std::optional<Damage> damage;
        // By open(): the journal can be read but not opened to be written, for this reason of the
        // system's (a read-only file system). `journal` is then open for reading only, and neither
        // locked nor able to take a record; its removal fails where its folder is read-only too.
        std::optional<std::string> readOnly;
        bool readable() const noexcept { return header && record; }
    };
    // Opens journal `name`, locked, or nothing when there is none; one that can be read but not
    // written is opened for reading (Found::readOnly). Throws JournalError: inUse() when another
    // run holds it, otherwise when it cannot be opened or read at all.
    static std::optional<Found> open(JournalStore& store, const std::string& name);
    // Reads journal `name` without opening it for a run (no lock, nothing written), or nothing
    // when there is none. Throws JournalError.
    static std::optional<Found> inspect(JournalStore& store, const std::string& name);

    // Writes `record` (its sequence number is set here) over the older slot and flushes it (rule
    // J4). Throws JournalError: the record may then be on the disk or not, whole or torn, and the
    // next one goes into the same slot, so that the last record known to be on the disk stays
    // whole in the other.
    void write(Record& record);
    // Records that the run ended in a known state (with the ranges a crash tore, so that they are
    // still told if the removal does not last), then removes the journal: also when that record
    // cannot be written (rule J6). Throws JournalError when the journal stays.
    void retire(const std::vector<ByteRange>& lost);
    // Removes the journal at once. Throws JournalError.
    void discard();
    // Makes the journal as it stands durable, its folder entry included: for a journal found on
    // the disk, which a run that was killed may have left partly in the system's cache (rule J7).
    // Throws JournalError.
    void makeDurable();

private:
    Journal(JournalStore& store, std::string name, std::unique_ptr<platform::RandomAccessFile> file, Slots recordSlots,
            std::uint64_t windowChunks);
    // Whether a removal waits for the folder's flush.
    enum class FolderFlush { Now, Later };
    void remove(FolderFlush flush);
    // write() without the flush.
    void put(Record& record);

    JournalStore& store_;
    std::string name_;
    std::unique_ptr<platform::RandomAccessFile> file_;
    Slots slots_;
    std::uint64_t windowChunks_;
    std::uint64_t sequence_ = 0;
};

} // namespace rewrite::journal
