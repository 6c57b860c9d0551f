#pragma once
// What every part of one run works on: the file by its name and open, the key stream drawn from the
// password, where the run's chunks, batches and windows lie, and what the caller asked for.

#include "cipher/FileKeyStream.h"
#include "platform/FileAccess.h"
#include "rewrite/Layout.h"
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
};

} // namespace rewrite
