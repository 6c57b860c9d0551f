#pragma once
// The fingerprints a journal holds, taken from the file's bytes: each piece of a window as it was
// before the run, and both fingerprints (before and after) of some of its chunks.

#include "cipher/FileKeyStream.h"
#include "platform/FileAccess.h"
#include "rewrite/journal/JournalFormat.h"
#include "rewrite/Layout.h"

#include <cstdint>
#include <span>

namespace rewrite::journal {

// The fingerprint of a run of bytes (XXH3, 64 bits).
std::uint64_t fingerprint(std::span<const char> bytes) noexcept;

} // namespace rewrite::journal

namespace rewrite {

// Both fingerprints of chunk `index`, whose bytes before the run are `old` (the whole chunk).
journal::Anchor anchorOf(const cipher::FileKeyStream& keys, std::uint64_t index, std::span<const char> old);

// Chunk `index` read from the file, taken as its bytes before the run. Throws platform::FileError
// or FileCutShort.
journal::Anchor readAnchor(platform::RandomAccessFile& file, const Layout& layout,
                           const cipher::FileKeyStream& keys, std::uint64_t index);

// Fingerprints window `window` of the user's file, read through `scratch` (whole chunks): the
// journal's record of it. Going forward the
// window holds its bytes from before the run; going back it is transformed and they are one
// transform away. Touches nothing but the file and `scratch`, so it may run on a second thread.
// Throws platform::FileError or FileCutShort.
journal::Record fingerprintWindow(platform::RandomAccessFile& file, const Layout& layout,
                                  const cipher::FileKeyStream& keys, std::uint64_t window,
                                  journal::Direction direction, std::span<char> scratch);

} // namespace rewrite
