#pragma once
// The crash journal's bytes: its header and records, where they lie in the journal file, and the
// bounds a reader checks on the way in. What a journal promises, and the rules that keep it, are
// in rewrite/journal/Journal.h.
//
// Layout (little-endian):
//   header  checksum, magic "BMXJRNL2", its size, the path's size, the file's identity, length,
//           chunk length and window size in chunks, two anchors (the first and last chunk's
//           fingerprints before and after), the run's kind, the file's birth mark, the path
//   record  checksum, "BMXR", its size, sequence, direction, window, the fingerprint before of
//           each of its pieces, both fingerprints of every 16th chunk and of the last, the byte
//           ranges lost so far
//   two record slots, from the first 64-byte boundary after the header, each sized for the
//           largest record of the file's windows (rule J4).

#include "platform/FileAccess.h"
#include "rewrite/Layout.h"
#include "rewrite/RunKind.h"
#include "rewrite/journal/Verdict.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rewrite::journal {

// The fingerprints of one chunk before and after the transform; they let a run tell the chunk's
// state without the password, and check the password by transforming it.
struct Anchor {
    std::uint64_t chunk = 0;
    std::uint64_t before = 0;
    std::uint64_t after = 0;
};

struct Header {
    platform::FileIdentity identity;
    std::uint64_t length = 0;
    std::uint64_t chunk = 0;           // C
    std::uint64_t windowChunks = 0;    // chunks per window
    Anchor first;                      // chunk 0
    Anchor last;                       // the last chunk
    RunKind kind = RunKind::Transform; // what the person asked the run to do
    // When the file was made (birthMark), where its file system keeps that; 0 where it keeps none,
    // and in journals written before the mark was kept (its field was reserved, always 0).
    std::uint32_t birth = 0;
    std::string path;                  // UTF-8, absolute: for messages, and to find the journal of
                                       // a file whose identity changed

    // The file's chunks and windows as the run that wrote the journal took them.
    Layout layout() const { return Layout(length, chunk).withWindowChunks(windowChunks); }
};

// A file's birth time (platform::RandomAccessFile::birthTime) as a journal keeps it: folded into
// 32 bits, never 0; 0 when there is none. Two files with one identity, made one after the other,
// have other marks but once in four billion times.
std::uint32_t birthMark(std::optional<std::uint64_t> birthTime);
// The birth mark of `file`; 0 also when the system cannot tell its birth time.
std::uint32_t birthMarkOf(platform::RandomAccessFile& file) noexcept;

// What a file's birth mark says of it against a journal's: the same file, another one made in its
// place since, or nothing (one of them has no mark).
enum class Birth { Same, Other, Unknown };
Birth compareBirth(std::uint32_t recorded, std::uint32_t now);

// Whether the journal's bounds hold for `header`: a length, a chunk length and windows that its
// writer can have made (the writer checks its own header with it too: rule J9).
bool fits(const Header& header);

// The longest path a header holds, in bytes.
inline constexpr std::uint64_t kMaxPath = 64 * 1024;

inline constexpr std::uint64_t kCheckEvery = 16;

enum class Direction : std::uint32_t {
    Forward = 1,   // transforming
    Back = 2,      // putting back
    Done = 3,      // ended in a known state; the journal is being removed
};

struct Record {
    std::uint64_t sequence = 0;
    Direction direction = Direction::Forward;
    std::uint64_t window = 0;
    // Each piece of the window as it was before the run: its chunks cut at the file's 4 KiB page
    // boundaries (where a write that is cut off part way stops).
    std::vector<std::uint64_t> before;
    // Both fingerprints of every kCheckEvery-th chunk of the window and of its last chunk.
    std::vector<Anchor> checks;
    std::vector<ByteRange> lost;         // torn by an earlier crash, ascending
};

// A chunk as its fingerprints tell it.
enum class ChunkState : unsigned char {
    Before,   // its bytes from before the run
    After,    // transformed
    Torn,     // neither: the crash tore it
    Lost,     // torn by an earlier crash, on the journal's list already
};

// What the journal promises of chunk `chunk` without the password (rule J3): every window before
// the record's is wholly transformed (After) and every one after it wholly untouched (Before).
// Inside the record's window it promises nothing. (A chunk on the record's list of lost ranges
// holds neither, wherever it lies.)
std::optional<ChunkState> promisedState(const Header& header, const Record& record, std::uint64_t chunk);

// Where the record slots of a journal lie.
struct Slots {
    std::uint64_t offset = 0;     // of the first; the second follows it
    std::uint64_t capacity = 0;   // of each
};

// The slots after a header of `headerBytes` bytes, for windows of `windowChunks` chunks.
Slots slotsFor(std::uint64_t headerBytes, std::uint64_t windowChunks);

// The largest number of lost ranges a record of windows of `windowChunks` chunks can carry.
std::uint64_t lostCapacityFor(std::uint64_t windowChunks);

// The header and a record as the journal holds them, each sealed with its checksum.
std::vector<char> encodeHeader(const Header& header);
std::vector<char> encodeRecord(const Record& record);

// What a journal file holds: its header and latest whole record, or what is wrong with it.
struct Contents {
    // Both set for a journal that can be read; neither for a damaged one, and then `damage` says
    // what is wrong with it.
    std::optional<Header> header;
    std::optional<Record> record;
    std::optional<Damage> damage;
    Slots recordSlots;   // where its header says they are (set once the header can be read)
};

// Reads the journal in `file`. Nothing is allocated for a size before it is checked against the
// format's bounds and the journal's own size (rule J9). Throws platform::FileError.
Contents readContents(platform::RandomAccessFile& file);

} // namespace rewrite::journal
