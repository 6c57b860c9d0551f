#pragma once
// What every part of one run works on: the file by its name and open, the key stream drawn from the
// password, where the run's chunks, batches and windows lie, and what the caller asked for.

#include "cipher/FileKeyStream.h"
#include "platform/FileAccess.h"
#include "rewrite/Layout.h"
#include "rewrite/Notice.h"
#include "rewrite/TransformFile.h"

#include <filesystem>

namespace rewrite {

struct RunContext {
    const std::filesystem::path& fileName;
    platform::RandomAccessFile& file;
    const cipher::FileKeyStream& keys;
    const TransformOptions& options;
    // The run's chunks, batches and windows: those of the cut-off run when this run finishes one,
    // fixed before the run writes anything.
    Layout layout;

    // Tell a notice about this run's file through options.notice, if there is one: of what the
    // journal cannot do, of an earlier run of `earlier` (at `percent`, or with what a crash tore).
    void tell(Notice::Kind kind, journal::JournalFailure failure) const
    {
        Notice notice = about(kind);
        notice.failure = std::move(failure);
        tell(notice);
    }
    void tell(Notice::Kind kind, RunKind earlier, int percent = 0) const
    {
        Notice notice = about(kind);
        notice.earlierRun = earlier;
        notice.percent = percent;
        tell(notice);
    }
    void tell(const Notice& notice) const
    {
        if (options.notice) {
            options.notice(notice);
        }
    }

private:
    Notice about(Notice::Kind kind) const
    {
        Notice notice;
        notice.kind = kind;
        notice.fileName = fileName;
        return notice;
    }
};

} // namespace rewrite
