/*
 * Computes the fingerprints a journal record holds for one window of the user's file. anchorOf
 * pairs a chunk's fingerprint with the fingerprint of its transformed bytes. RecordBuilder takes
 * spans in file order and collects one fingerprint per layout piece, plus anchors at fixed
 * intervals. readRecord reads the window through the caller's scratch buffer, feeds each span to a
 * builder, and take() returns the record.
 */
#include "rewrite/Fingerprints.h"

#include "rewrite/FileReads.h"

#include <algorithm>
#include <array>

namespace rewrite {

journal::Anchor anchorOf(const cipher::FileKeyStream& keys, std::uint64_t index, std::span<const char> old)
{
    // The copy leaves `old` as it is for its own fingerprint, so `old` can be no longer than
    // kLongestChunk, the size of the buffer.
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
    for (const ByteRange& piece : layout_.pieces({at, at + old.size()})) {
        record_.before.push_back(journal::fingerprint(old.subspan(piece.begin - at, piece.size())));
    }
    // Both fingerprints of every kCheckEvery-th chunk of the window and of its last.
    const std::uint64_t firstChunk = window_.begin / layout_.chunk();
    // Indexes come from begin / chunk, so `at` must start a chunk. For example, if kCheckEvery
    // were 4 and the window started at chunk 8, then chunks 8, 12, 16 and so on are anchored, and
    // so is the chunk that ends the window.
    for (std::uint64_t begin = at; begin < at + old.size(); begin += layout_.chunk()) {
        const std::uint64_t index = begin / layout_.chunk();
        const ByteRange chunk = layout_.chunkRange(index);
        if ((index - firstChunk) % journal::kCheckEvery == 0 || chunk.end == window_.end) {
            record_.checks.push_back(anchorOf(keys_, index, old.subspan(begin - at, chunk.size())));
        }
    }
}

journal::Record readRecord(platform::RandomAccessFile& file, const Layout& layout,
                           const cipher::FileKeyStream& keys, std::uint64_t window,
                           journal::Direction direction, std::span<char> scratch)
{
    RecordBuilder builder(layout, keys, window, direction);
    const ByteRange range = layout.windowRange(window);
    for (std::uint64_t at = range.begin; at < range.end;) {
        const std::span<char> bytes = scratch.first(std::min<std::uint64_t>(scratch.size(), range.end - at));
        readWhole(file, at, bytes);
        if (direction == journal::Direction::Back) {
            // The transform starts from the chunk that holds `at`. This lines up only when each
            // read begins on a chunk boundary, which a scratch size that is a multiple of the
            // chunk ensures.
            keys.transformFromChunk(at / layout.chunk(), bytes);
        }
        builder.add(at, bytes);
        at += bytes.size();
    }
    return builder.take();
}

} // namespace rewrite
