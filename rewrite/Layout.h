#pragma once
// Where the pieces of one run lie in the file: its chunks, the batches it reads and writes in one
// go, the windows the crash journal takes the file in, and the pieces a journal fingerprints.
// Arithmetic only: nothing here reads or writes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rewrite {

// Bytes [begin, end) of a file.
struct ByteRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::uint64_t size() const noexcept { return end - begin; }
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// Adds `range` to `ranges` (ascending and apart), merged with every range it overlaps or touches.
void addRange(std::vector<ByteRange>& ranges, ByteRange range);

// Whether any byte of `range` lies in one of `ranges`.
bool overlapsAny(const std::vector<ByteRange>& ranges, ByteRange range);

// A write cut off part way (by a kill or a power cut) stops at a boundary of the file's pages.
inline constexpr std::uint64_t kPageBytes = 4096;
// Many chunks go through one read and one write; the key stream is still drawn chunk by chunk, so
// the bytes are those of a chunk-at-a-time rewrite.
inline constexpr std::uint64_t kDefaultBatchBytes = 1024 * 1024;
// The crash journal takes the file a window at a time: fewer windows mean fewer flushes, smaller
// ones a smaller journal and less to redo after a crash.
inline constexpr std::uint64_t kDefaultWindowBytes = 32 * 1024 * 1024;
// The most chunks a window holds, whatever the chunk length: a journal record has room for every
// piece of its window, so this bounds the journal's size (and what a reader of one allocates).
// 32 MiB of the shortest chunks of the dialogs' passwords (4073 bytes) fit.
inline constexpr std::uint64_t kMaxWindowChunks = 16384;

class Layout {
public:
    // A file of `fileLength` bytes in chunks of `chunk` bytes (at least 1). `batchBytes` is
    // rounded down to whole chunks and `windowBytes` to whole batches, each to at least one; 0
    // asks for the default. A window then holds no more chunks than the file (so a small file
    // gets a small journal) nor than kMaxWindowChunks, and a batch no more than a window.
    Layout(std::uint64_t fileLength, std::uint64_t chunk, std::size_t batchBytes = 0, std::size_t windowBytes = 0);

    // The same file in windows of `windowChunks` chunks (at least 1), as a journal records them.
    Layout withWindowChunks(std::uint64_t windowChunks) const;

    std::uint64_t fileLength() const noexcept { return fileLength_; }
    std::uint64_t chunk() const noexcept { return chunk_; }
    std::uint64_t windowBytes() const noexcept { return windowBytes_; }
    std::uint64_t windowChunks() const noexcept { return windowBytes_ / chunk_; }
    // Bytes a buffer needs for any batch: a batch, or the whole file when it is smaller.
    std::uint64_t bufferBytes() const noexcept;

    std::uint64_t chunks() const noexcept { return (fileLength_ + chunk_ - 1) / chunk_; }
    ByteRange chunkRange(std::uint64_t index) const noexcept;

    std::uint64_t windowOf(std::uint64_t offset) const noexcept { return offset / windowBytes_; }
    // The number of windows: those that hold a byte of the file.
    std::uint64_t windows() const noexcept { return (fileLength_ + windowBytes_ - 1) / windowBytes_; }
    // Window `window`'s bytes within the file (empty past its end, however large `window` is).
    ByteRange windowRange(std::uint64_t window) const noexcept;

    // The batch the forward pass takes at `offset`: up to a batch, but never past the end of the
    // window or of the file.
    ByteRange batchAt(std::uint64_t offset) const noexcept;
    // The batch the put-back takes that ends at `end` (> 0): back to the batch boundary below it,
    // but never past the start of its window.
    ByteRange batchBefore(std::uint64_t end) const noexcept;

    // The chunks of `range` (which starts at a chunk boundary) cut at the file's page boundaries,
    // in order: at most two pieces a chunk.
    std::vector<ByteRange> pieces(ByteRange range) const;
    // Whether chunk `index` lies within one page, so that a write cut off in it cannot leave it
    // half old and half new.
    bool isOnePiece(std::uint64_t index) const noexcept;

private:
    std::uint64_t fileLength_ = 0;
    std::uint64_t chunk_ = 1;
    std::uint64_t batchBytes_ = 1;
    std::uint64_t windowBytes_ = 1;
};

} // namespace rewrite
