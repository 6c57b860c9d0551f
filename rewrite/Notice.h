#pragma once
// What a run tells the person before or during it (TransformOptions::notice), as facts: that an
// earlier, cut-off run on the file is being finished, or what its crash journal cannot do. The
// front ends word it.

#include "rewrite/journal/JournalFailure.h"
#include "rewrite/Layout.h"
#include "rewrite/RunKind.h"

#include <filesystem>
#include <vector>

namespace rewrite {

struct Notice {
    enum class Kind {
        NoJournal,                  // no crash journal can be kept for this run (`failure`): a crash
                                    // or a power cut now would leave the file unrecoverable
        JournalNotRemoved,          // the journal of a run that ended could not be removed (`failure`)
        Finishing,                  // an earlier, cut-off run is being finished; it had transformed
                                    // `percent` of the file
        FinishingWholeDone,         // the same, when it had rewritten every byte and only its end
                                    // was not recorded
        FinishingPutBack,           // an earlier run was putting the file back when it was cut off;
                                    // `percent` was still to put back, and the put-back is finished
        EarlierRunChangedNothing,   // an earlier run was cut off before it changed a byte; its
                                    // journal is removed
        EarlierRunEnded,            // an earlier run had ended (a crash had torn `lost`, if any), and
                                    // only its journal was left: it is removed (unless
                                    // journalRemoved says otherwise, for `failure`), and this run
                                    // does what it was asked (it finishes nothing)
    };
    Kind kind = Kind::NoJournal;
    std::filesystem::path fileName;
    RunKind earlierRun = RunKind::Transform;   // the earlier run's kind (the Finishing kinds,
                                               // EarlierRunChangedNothing, EarlierRunEnded)
    int percent = 0;
    std::vector<ByteRange> lost;
    journal::JournalFailure failure;
    bool journalRemoved = true;   // EarlierRunEnded: false when that journal could not be removed
};

} // namespace rewrite
