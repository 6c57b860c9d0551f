#pragma once
// Reading a piece of the user's file whole, during a run.

#include "platform/FileAccess.h"

#include <cstdint>
#include <span>

namespace rewrite {

// Thrown when a read meets the end of the file early: another program cut it.
struct FileCutShort {};

// Fills `bytes` from `offset`. Throws FileCutShort when the file ends before, and
// platform::FileError when the read fails.
inline void readWhole(platform::RandomAccessFile& file, std::uint64_t offset, std::span<char> bytes)
{
    if (file.readAt(offset, bytes) != bytes.size()) {
        throw FileCutShort{};
    }
}

} // namespace rewrite
