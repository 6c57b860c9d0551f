/*
 * Keeps sorted lists of byte ranges and cuts a file into chunks, batches of whole chunks, windows
 * of whole batches, and pieces that end at chunk and page boundaries. A Layout is a value:
 * withWindowChunks copies it with another window size, as a journal's header rebuilds it.
 */
#include "rewrite/Layout.h"

#include <algorithm>

namespace rewrite {

// Keeps the list sorted by begin and merges touching ranges too: with [0,10) and [20,30), adding
// [10,20) leaves [0,30).
void addRange(std::vector<ByteRange>& ranges, ByteRange range)
{
    auto at = std::lower_bound(ranges.begin(), ranges.end(), range,
                               [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
    at = ranges.insert(at, range);
    if (at != ranges.begin() && std::prev(at)->end >= at->begin) {
        std::prev(at)->end = std::max(std::prev(at)->end, at->end);
        at = std::prev(ranges.erase(at));
    }
    while (std::next(at) != ranges.end() && std::next(at)->begin <= at->end) {
        at->end = std::max(at->end, std::next(at)->end);
        ranges.erase(std::next(at));
    }
}

bool overlapsAny(const std::vector<ByteRange>& ranges, ByteRange range)
{
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const ByteRange& r) { return r.begin < range.end && range.begin < r.end; });
}

Layout::Layout(std::uint64_t fileLength, std::uint64_t chunk, std::size_t batchBytes, std::size_t windowBytes)
    : fileLength_(fileLength), chunk_(chunk)
{
    // Whole chunks per batch, so that every batch starts at a chunk boundary; whole batches per
    // window, so that no batch reaches into two windows.
    const std::uint64_t batch = batchBytes == 0 ? kDefaultBatchBytes : batchBytes;
    // Rounds down to whole chunks, at least one: a 3.5 MiB batch with 1 MiB chunks gives 3 MiB.
    batchBytes_ = std::max<std::uint64_t>(1, batch / chunk_) * chunk_;
    const std::uint64_t window = windowBytes == 0 ? kDefaultWindowBytes : windowBytes;
    // The cap by chunks() stays at least one, so an empty file still gets a one-chunk window.
    const std::uint64_t windowChunks = std::max<std::uint64_t>(1, window / batchBytes_) * batchBytes_ / chunk_;
    *this = withWindowChunks(std::min({windowChunks, kMaxWindowChunks, std::max<std::uint64_t>(1, chunks())}));
}

Layout Layout::withWindowChunks(std::uint64_t windowChunks) const
{
    Layout other = *this;
    other.windowBytes_ = windowChunks * chunk_;
    // A batch never exceeds its window, so a batch cannot span two windows.
    other.batchBytes_ = std::min(batchBytes_, other.windowBytes_);
    return other;
}

std::uint64_t Layout::bufferBytes() const noexcept
{
    return std::min(batchBytes_, std::max<std::uint64_t>(fileLength_, 1));
}

ByteRange Layout::chunkRange(std::uint64_t index) const noexcept
{
    const std::uint64_t begin = index * chunk_;
    return {begin, std::min(fileLength_, begin + chunk_)};
}

ByteRange Layout::windowRange(std::uint64_t window) const noexcept
{
    // Windows past the last one give an empty range at the file's end.
    if (window >= windows()) {
        return {fileLength_, fileLength_};
    }
    const std::uint64_t begin = window * windowBytes_;   // within the file: no overflow
    return {begin, std::min(fileLength_, begin + windowBytes_)};
}

ByteRange Layout::batchAt(std::uint64_t offset) const noexcept
{
    // The batch also stops at its window's end, since a window's size from a journal need not be a
    // whole number of batches.
    const std::uint64_t windowEnd = (offset / windowBytes_ + 1) * windowBytes_;
    return {offset, std::min({offset + bufferBytes(), fileLength_, windowEnd})};
}

ByteRange Layout::batchBefore(std::uint64_t end) const noexcept
{
    const std::uint64_t last = end - 1;
    // The later of the batch and window boundaries below the last byte: batch 4, window 10, end 12
    // gives [10,12).
    return {std::max(last / batchBytes_ * batchBytes_, last / windowBytes_ * windowBytes_), end};
}

std::vector<ByteRange> Layout::pieces(ByteRange range) const
{
    std::vector<ByteRange> found;
    for (std::uint64_t at = range.begin; at < range.end;) {
        // With 6000-byte chunks and 4 KiB pages, [0,12000) gives [0,4096), [4096,6000),
        // [6000,8192) and [8192,12000).
        const std::uint64_t stop =
            std::min({range.end, chunkRange(at / chunk_).end, (at / kPageBytes + 1) * kPageBytes});
        found.push_back({at, stop});
        at = stop;
    }
    return found;
}

bool Layout::isOnePiece(std::uint64_t index) const noexcept
{
    const ByteRange chunk = chunkRange(index);
    return chunk.begin / kPageBytes == (chunk.end - 1) / kPageBytes;
}

} // namespace rewrite
