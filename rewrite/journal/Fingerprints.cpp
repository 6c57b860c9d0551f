/*
 * Takes the journal's fingerprints from a file's bytes. fingerprint() hashes any run of bytes, and
 * anchorOf() pairs a chunk's fingerprint before its transform with the one after it.
 * fingerprintWindow() reads a window through scratch and feeds each batch, in file order, to a
 * RecordBuilder. The builder fingerprints each layout piece and anchors chosen chunks, so a record
 * relies on the window being read from its begin to its end without gaps.
 */
#include "rewrite/journal/Fingerprints.h"

#include "cipher/Avx2.h"
#include "rewrite/FileReads.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <array>

#if BRINDLEMOX_FINGERPRINT_AVX2
namespace rewrite::journal::detail {
// Defined in a file of its own built for AVX2, and declared here only when that build is on.
unsigned long long fingerprintAvx2(const void* data, size_t size) noexcept;
} // namespace rewrite::journal::detail
#endif

namespace rewrite::journal {

std::uint64_t fingerprint(std::span<const char> bytes) noexcept
{
#if BRINDLEMOX_FINGERPRINT_AVX2
    // Checked at each call, so a build holding AVX2 code still runs on a processor without it;
    // both paths give the same value.
    if (cipher::runsAvx2()) {
        return detail::fingerprintAvx2(bytes.data(), bytes.size());
    }
#endif
    return XXH3_64bits(bytes.data(), bytes.size());
}

} // namespace rewrite::journal

namespace rewrite {

namespace {

// The record of one window, taken from the window's bytes before the run, given batch by batch
// in order (whole chunks).
class RecordBuilder {
public:
    // Holds references to the layout and the keys, so both must outlive the builder.
    RecordBuilder(const Layout& layout, const cipher::FileKeyStream& keys, std::uint64_t window,
                  journal::Direction direction);

    // The bytes at `at`, as they were before the run.
    void add(std::uint64_t at, std::span<const char> old);
    // Moves the record out, so a second take() gives nothing of it.
    journal::Record take() { return std::move(record_); }

private:
    const Layout& layout_;
    const cipher::FileKeyStream& keys_;
    ByteRange window_;
    journal::Record record_;
};

} // namespace

journal::Anchor anchorOf(const cipher::FileKeyStream& keys, std::uint64_t index, std::span<const char> old)
{
    // A copy, because transformFromChunk works in place and old must stay as given; old must be no
    // longer than kLongestChunk.
    std::array<char, cipher::kLongestChunk> copy;
    std::copy(old.begin(), old.end(), copy.begin());
    const std::span<char> transformed(copy.data(), old.size());
    keys.transformFromChunk(index, transformed);
    return {index, journal::fingerprint(old), journal::fingerprint(transformed)};
}

journal::Anchor readAnchor(platform::RandomAccessFile& file, const Layout& layout,
                           const cipher::FileKeyStream& keys, std::uint64_t index)
{
    const ByteRange chunk = layout.chunkRange(index);
    std::array<char, cipher::kLongestChunk> bytes;
    const std::span<char> old(bytes.data(), chunk.size());
    readWhole(file, chunk.begin, old);
    return anchorOf(keys, index, old);
}

RecordBuilder::RecordBuilder(const Layout& layout, const cipher::FileKeyStream& keys, std::uint64_t window,
                             journal::Direction direction)
    : layout_(layout), keys_(keys), window_(layout.windowRange(window))
{
    record_.direction = direction;
    record_.window = window;
}

void RecordBuilder::add(std::uint64_t at, std::span<const char> old)
{
    // Each layout piece inside [at, at + size) gets one before-fingerprint in turn, so batches
    // must come in file order.
    for (const ByteRange& piece : layout_.pieces({at, at + old.size()})) {
        record_.before.push_back(journal::fingerprint(old.subspan(piece.begin - at, piece.size())));
    }
    // Both fingerprints of every kCheckEvery-th chunk of the window and of its last.
    const std::uint64_t firstChunk = window_.begin / layout_.chunk();
    // Steps chunk by chunk from at, which must lie on a chunk boundary. The window's first chunk
    // is anchored, then every kCheckEvery-th after it, and its last: with firstChunk 10, that is
    // chunk 10, then 10 + kCheckEvery, and so on.
    for (std::uint64_t begin = at; begin < at + old.size(); begin += layout_.chunk()) {
        const std::uint64_t index = begin / layout_.chunk();
        const ByteRange chunk = layout_.chunkRange(index);
        if ((index - firstChunk) % journal::kCheckEvery == 0 || chunk.end == window_.end) {
            record_.checks.push_back(anchorOf(keys_, index, old.subspan(begin - at, chunk.size())));
        }
    }
}

journal::Record fingerprintWindow(platform::RandomAccessFile& file, const Layout& layout,
                                  const cipher::FileKeyStream& keys, std::uint64_t window,
                                  journal::Direction direction, std::span<char> scratch)
{
    RecordBuilder builder(layout, keys, window, direction);
    const ByteRange range = layout.windowRange(window);
    for (std::uint64_t at = range.begin; at < range.end;) {
        // For example, window [8192, 40960) with 16384 bytes of scratch is read as [8192, 24576),
        // then [24576, 40960).
        const std::span<char> bytes = scratch.first(std::min<std::uint64_t>(scratch.size(), range.end - at));
        readWhole(file, at, bytes);
        // Going back, the file holds transformed bytes; transforming them from their chunk gives
        // the bytes from before the run, which is what the record describes.
        if (direction == journal::Direction::Back) {
            keys.transformFromChunk(at / layout.chunk(), bytes);
        }
        builder.add(at, bytes);
        at += bytes.size();
    }
    return builder.take();
}

} // namespace rewrite
