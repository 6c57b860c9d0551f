#pragma once
// What of one run is on the disk: its crash journal (made before the first write, a record for
// each window before the window is written, retired when the run ends in a known state), the
// fingerprints its records hold (the next window's taken ahead on a second thread), and the
// flushes of the user's file that each record relies on. See rewrite/journal/Journal.h for what a journal
// promises and the rules (J1 to J9) it keeps.

#include "platform/FileAccess.h"
#include "rewrite/journal/Journal.h"
#include "rewrite/Layout.h"
#include "rewrite/RunContext.h"
#include "rewrite/TransformFile.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rewrite {

// Where the journal of this file is kept: the store, and the journal's name (from the file's
// identity). No store when none can be had (no state folder, no identity).
struct JournalPlace {
    std::shared_ptr<journal::JournalStore> store;
    std::string name;
    platform::FileIdentity identity;
};

// The place for `file`'s journal: options.journalStore, or the per-user state folder. When there
// is none, a run that would keep a journal says so (options.notice).
JournalPlace journalPlaceOf(const RunContext& run);

// Where a run stands at any moment, as far as a crash is concerned.
struct RunState {
    bool journalKept = false;   // a journal of this run is on the disk (false: none was made, or
                                // it was given up)
    journal::Direction direction = journal::Direction::Forward;   // of the journal's latest record
    std::uint64_t window = 0;   // the window the journal's latest record is about
    bool unflushed = false;     // the file holds writes that were not flushed since
};

class RunJournal {
public:
    RunJournal(const RunContext& run, JournalPlace place);
    // Waits for the fingerprints being taken on the second thread, if any.
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    const RunState& state() const noexcept { return state_; }
    // The ranges a crash of an earlier run tore: carried in every record and told at the end.
    const std::vector<ByteRange>& lost() const noexcept { return lost_; }
    // Whether the latest record is about `window`, going `direction`.
    bool records(std::uint64_t window, journal::Direction direction) const noexcept;

    // Before the first write of a new run: the journal with its header and the first window's
    // record, flushed; read through `scratch` (whole chunks). With journals off, no place or an
    // empty file there is none; when it cannot be made the run goes on without one and says so.
    // Throws platform::FileError or FileCutShort when the file cannot be read, and
    // FileTransformError (nothing written) when a journal that failed stays behind.
    void start(std::span<char> scratch);
    // Carries on the journal of an earlier, cut-off run, with its latest record and every range
    // its crashes tore. That run may have been killed with its journal and its last writes still
    // in the system's cache: the journal is made durable now, and the file is flushed before the
    // next record (rule J7). When the journal cannot be made durable, it is not carried on: it is
    // closed as it is, for a later run, and the failure returned; nothing may then be written.
    std::optional<journal::JournalFailure> adopt(std::unique_ptr<journal::Journal> journal, journal::Record latest,
                                                 std::vector<ByteRange> lost);

    // The record of `window` going `direction`: taken ahead on the second thread, or now through
    // `scratch`. Throws platform::FileError or FileCutShort.
    journal::Record fingerprints(std::uint64_t window, journal::Direction direction, std::span<char> scratch);
    // The latest record, turned to go back: the fingerprints of its window stand.
    journal::Record latestTurnedBack() const;
    // Writes `record`, with the lost ranges, as the latest, and returns whether it was written.
    // When it cannot be, the journal stays as it stands (failure() says why): its latest record
    // still describes the file, but the record that failed may be on the disk in its place, so the
    // caller writes nothing outside what both of them describe (mayWriteWithin). A run never goes
    // on without the journal it started with (rule J6).
    bool writeOrKeep(journal::Record record);
    // Why the latest record that could not be written was not.
    const journal::JournalFailure& failure() const noexcept { return failure_; }
    // Whether the put-back may write within `window` under the journal as it stands: whichever of
    // its records is found after a crash describes each piece of that window (the latest one
    // written, and any that failed since, are about that window).
    bool mayWriteWithin(std::uint64_t window) const noexcept;
    // Starts taking the fingerprints of `window` on a second thread, where the file can be read
    // from two; otherwise only asks the disk to read it ahead. Nothing writes that window before
    // its record is on the disk.
    void readAhead(std::uint64_t window);
    // Waits for the second thread to end its reading ahead, before the file is written where it
    // reads; what it found is of no more use.
    void waitForReadAhead() noexcept;

    // Marks the file as written to since its last flush.
    void fileWritten() noexcept { state_.unflushed = true; }
    // Flushes the file if it holds unflushed writes. Throws platform::FileError.
    void flushFile();

    // A commit point's own check, in a debug build (nothing in a release build): the file is on
    // the disk before a record of another window is written (J3) and before the journal is
    // retired (J6), and the journal is kept exactly while it is open.
    void checkCommitPoint() const noexcept;

    // The run ended in a known state, on the disk: the journal is retired (rule J6). A failure is
    // told, not thrown.
    void close();
    // The run ended part way through its put-back, at an exact offset that is on the disk: the
    // journal stays, its latest record saying that its window goes back where that record can be
    // written, for the next run to finish the put-back; where it cannot, the latest record stands
    // and the next run finishes the forward pass. Returns the direction the journal's latest record
    // goes, or nothing when the run keeps no journal.
    std::optional<journal::Direction> keepForNextRun();

private:
    // Writes `record` as the latest. Throws JournalError.
    void put(journal::Record record);

    const RunContext& run_;
    JournalPlace place_;

    RunState state_;
    std::unique_ptr<journal::Journal> journal_;
    journal::Record latest_;
    std::vector<ByteRange> lost_;
    // A record that could not be written may be on the disk all the same, until one after it is:
    // the window it is about, and why it failed.
    std::optional<std::uint64_t> doubtfulWindow_;
    journal::JournalFailure failure_;

    // The fingerprints of the next window, being taken on the second thread. The task works on
    // copies of what it needs but the file, which outlives this journal; the destructor waits for
    // it before anything here goes.
    std::uint64_t aheadWindow_ = 0;
    std::future<journal::Record> ahead_;
};

} // namespace rewrite
