#pragma once
// Why a crash journal could not be made, written, read or removed, as facts: the front ends word
// them.

#include <string>

namespace rewrite::journal {

struct JournalFailure {
    enum class Problem {
        System,              // the system refused (systemReason): a full disk, a folder that cannot
                             // be trusted, a journal another run holds, ...
        PathTooLong,         // the file's path is longer than a journal records
        OutOfBounds,         // the file's length and chunks are beyond the journal's bounds
        GoneOnceMade,        // the journal was gone as soon as it was made
        TooManyTornRanges,   // more torn ranges than a record can carry
        RecordTooLarge,      // a record larger than its slot
    };
    Problem problem = Problem::System;
    std::string systemReason;   // System: the system's own reason, as it gave it
    // The journal failed to be made and could not be removed either, for `removalReason` (the
    // system's): it stays under its name.
    bool leftBehind = false;
    std::string removalReason;

    static JournalFailure of(Problem problem)
    {
        JournalFailure failure;
        failure.problem = problem;
        return failure;
    }
    static JournalFailure system(std::string reason)
    {
        JournalFailure failure;
        failure.systemReason = std::move(reason);
        return failure;
    }
};

} // namespace rewrite::journal
