#pragma once
// The key stream of a whole file. The password is scrambled once with the built-in MixingKey; the
// file is then cut into chunks of C bytes, and inside every chunk the key position starts again at
// the password's first byte while the codes it holds keep advancing from chunk to chunk. So the
// key at the start of any chunk follows from the chunk's index alone, and any run of chunks can be
// transformed on its own and still give the bytes of one pass from the start of the file.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cipher {

// The longest chunk, and so the longest password a file can be transformed with.
inline constexpr std::uint64_t kLongestChunk = 4096;

// The built-in key that scrambles the password before the file pass. Built afresh on every call,
// so every use starts from the same six codes. Changing any of them changes every encoded file.
std::string MixingKey();

// Throws std::invalid_argument, naming `caller`, for a password no file can be transformed with:
// an empty one, or one longer than kLongestChunk bytes. The one check of every entry point that
// takes a password's bytes.
void checkFileKey(const std::string& password, std::string_view caller);

// Scrambles `password` in place with a fresh MixingKey: the key of the file pass.
void scramblePassword(std::string& password);

// C = 4096 - (L mod P) for a file of `fileLength` bytes and a password of `passwordLength` bytes
// (1 to 4096). A file shorter than that is one chunk of its own length (an empty one, of one).
std::uint64_t chunkLength(std::uint64_t fileLength, std::size_t passwordLength);

// Where the byte at `offset` of a file cut into chunks of `chunk` bytes takes its key code: the
// password position (0-based), and how many times that position was used before it.
struct KeyUse {
    std::size_t position = 0;
    std::uint64_t uses = 0;
};
KeyUse keyUseAt(std::uint64_t offset, std::uint64_t chunk, std::size_t passwordLength);

class FileKeyStream {
public:
    // The stream of a file of `fileLength` bytes under the scrambled password `scrambled` (not
    // empty, at most kLongestChunk bytes).
    FileKeyStream(std::string scrambled, std::uint64_t fileLength);

    std::uint64_t fileLength() const noexcept { return fileLength_; }
    std::uint64_t chunk() const noexcept { return chunk_; }

    // The password as the file pass leaves it after `index` whole chunks.
    std::string keyAtChunk(std::uint64_t index) const;
    // The password as the file pass leaves it at `offset`: a chunk boundary, or the end of the
    // file (which may end inside its last chunk).
    std::string keyAt(std::uint64_t offset) const;

    // Combines `bytes`, which start at a chunk boundary, with the stream, chunk by chunk: `key` is
    // the key at their first chunk and is left advanced past them.
    void transform(std::span<char> bytes, std::string& key) const;
    // Combines `bytes`, which start at chunk `firstChunk` and may span several chunks, with the
    // stream (the key drawn afresh for that chunk).
    void transformFromChunk(std::uint64_t firstChunk, std::span<char> bytes) const;

private:
    std::string scrambled_;
    std::uint64_t fileLength_;
    std::uint64_t chunk_;
};

} // namespace cipher
