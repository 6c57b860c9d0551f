#include "rewrite/journal/JournalFormat.h"

#include "cipher/FileKeyStream.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cstring>

namespace rewrite::journal {

namespace {

constexpr char kMagic[8] = {'B', 'M', 'X', 'J', 'R', 'N', 'L', '2'};
constexpr std::uint32_t kRecordMagic = 0x52584D42;   // "BMXR"
constexpr std::uint64_t kHeaderFixed = 120;
constexpr std::uint64_t kRecordFixed = 72;
// The record slots start at, and are sized in, multiples of 64 bytes: the format places them so,
// and every reader computes their offsets the same way. Nothing else depends on it: a torn write
// of a slot changes only that slot's bytes, since whatever else shares its disk sector is written
// with the bytes it already holds.
constexpr std::uint64_t kAlign = 64;
// Lost ranges a record of a small window can carry beyond one per piece.
constexpr std::uint64_t kSpareLost = 16;

// Little-endian fields in a byte buffer.
class Writer {
public:
    explicit Writer(std::vector<char>& bytes) : bytes_(bytes) {}
    void u32(std::uint32_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    void raw(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const char*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
    }

private:
    void put(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i) {
            bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    }
    std::vector<char>& bytes_;
};

std::uint64_t getLE(const char* p, int n)
{
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    }
    return v;
}

void setLE(char* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

std::uint64_t roundUp(std::uint64_t n, std::uint64_t to)
{
    return (n + to - 1) / to * to;
}

// A window's chunks cut at page boundaries: at most two pieces a chunk.
std::uint64_t piecesFor(std::uint64_t windowChunks)
{
    return 2 * windowChunks;
}

std::uint64_t checksFor(std::uint64_t windowChunks)
{
    return windowChunks / kCheckEvery + 2;
}

std::uint64_t chunksOf(const Header& header)
{
    return (header.length + header.chunk - 1) / header.chunk;
}

// The checksum covers everything after itself.
void seal(std::vector<char>& bytes)
{
    setLE(bytes.data(), XXH3_64bits(bytes.data() + 8, bytes.size() - 8));
}

bool sealed(const std::vector<char>& bytes)
{
    return bytes.size() >= 8 && getLE(bytes.data(), 8) == XXH3_64bits(bytes.data() + 8, bytes.size() - 8);
}

// Whether `bytes` start with a header of this format.
bool hasMagic(const std::vector<char>& bytes)
{
    return bytes.size() >= 16 && std::memcmp(bytes.data() + 8, kMagic, 8) == 0;
}

// The header in `bytes` (all of it), or what is wrong with it.
std::optional<Header> decodeHeader(const std::vector<char>& bytes, std::optional<Damage>& damage)
{
    damage = Damage::HeaderDamaged;
    if (!hasMagic(bytes) || bytes.size() < kHeaderFixed || !sealed(bytes)) {
        return std::nullopt;
    }
    const char* p = bytes.data();
    if (getLE(p + 16, 4) != bytes.size() || getLE(p + 20, 4) != bytes.size() - kHeaderFixed) {
        return std::nullopt;
    }
    Header header;
    header.identity = {getLE(p + 24, 8), getLE(p + 32, 8)};
    header.length = getLE(p + 40, 8);
    header.chunk = getLE(p + 48, 8);
    header.windowChunks = getLE(p + 56, 8);
    header.first = {getLE(p + 64, 8), getLE(p + 72, 8), getLE(p + 80, 8)};
    header.last = {getLE(p + 88, 8), getLE(p + 96, 8), getLE(p + 104, 8)};
    const std::uint64_t kind = getLE(p + 112, 4);
    if (kind > static_cast<std::uint32_t>(RunKind::Decode)) {
        return std::nullopt;
    }
    header.kind = static_cast<RunKind>(kind);
    header.birth = static_cast<std::uint32_t>(getLE(p + 116, 4));
    header.path.assign(p + kHeaderFixed, bytes.size() - kHeaderFixed);
    if (!fits(header)) {
        damage = Damage::ImpossibleSizes;
        return std::nullopt;
    }
    return header;
}

// The record in `bytes`, when it is whole and within the bounds of the journal with `header`.
std::optional<Record> decodeRecord(const std::vector<char>& bytes, const Header& header)
{
    const std::uint64_t windowChunks = header.windowChunks;
    if (bytes.size() < kRecordFixed || !sealed(bytes) || getLE(bytes.data() + 8, 4) != kRecordMagic) {
        return std::nullopt;
    }
    const char* p = bytes.data();
    Record record;
    record.sequence = getLE(p + 16, 8);
    const auto direction = getLE(p + 24, 4);
    if (direction < 1 || direction > 3) {
        return std::nullopt;
    }
    record.direction = static_cast<Direction>(direction);
    record.window = getLE(p + 32, 8);
    if (record.window >= header.layout().windows()) {
        return std::nullopt;
    }
    const std::uint64_t pieces = getLE(p + 40, 8);
    const std::uint64_t checks = getLE(p + 48, 8);
    const std::uint64_t lost = getLE(p + 56, 8);
    if (pieces > piecesFor(windowChunks) || checks > checksFor(windowChunks) || lost > lostCapacityFor(windowChunks) ||
        bytes.size() != kRecordFixed + pieces * 8 + checks * 24 + lost * 16) {
        return std::nullopt;
    }
    record.before.resize(pieces);
    for (std::uint64_t i = 0; i < pieces; ++i) {
        record.before[i] = getLE(p + kRecordFixed + i * 8, 8);
    }
    const char* c = p + kRecordFixed + pieces * 8;
    for (std::uint64_t i = 0; i < checks; ++i) {
        record.checks.push_back({getLE(c + i * 24, 8), getLE(c + i * 24 + 8, 8), getLE(c + i * 24 + 16, 8)});
    }
    for (const Anchor& check : record.checks) {
        if (check.chunk >= chunksOf(header)) {
            return std::nullopt;
        }
    }
    const char* q = c + checks * 24;
    for (std::uint64_t i = 0; i < lost; ++i) {
        const ByteRange range{getLE(q + i * 16, 8), getLE(q + i * 16 + 8, 8)};
        // Within the file, ascending and apart, as the writer keeps them.
        if (range.begin >= range.end || range.end > header.length ||
            (!record.lost.empty() && range.begin <= record.lost.back().end)) {
            return std::nullopt;
        }
        record.lost.push_back(range);
    }
    return record;
}

// Reads exactly bytes.size() bytes, or fewer at the end of the file (the vector shrinks).
void readExactly(platform::RandomAccessFile& file, std::uint64_t offset, std::vector<char>& bytes)
{
    bytes.resize(file.readAt(offset, bytes));
}

// The header of the journal in `file` of `size` bytes, or what is wrong with it.
std::optional<Header> readHeader(platform::RandomAccessFile& file, std::uint64_t size, Contents& contents)
{
    std::vector<char> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeaderFixed)));
    readExactly(file, 0, head);
    if (!hasMagic(head)) {
        contents.damage = Damage::NotAJournal;
        return std::nullopt;
    }
    const std::uint64_t headSize = head.size() >= 20 ? getLE(head.data() + 16, 4) : 0;
    if (headSize < kHeaderFixed || headSize > kHeaderFixed + kMaxPath || headSize > size) {
        contents.damage = Damage::HeaderCutShort;
        return std::nullopt;
    }
    head.resize(static_cast<std::size_t>(headSize));
    readExactly(file, 0, head);
    std::optional<Header> header = decodeHeader(head, contents.damage);
    if (header) {
        contents.recordSlots = slotsFor(head.size(), header->windowChunks);
    }
    return header;
}

// The record in slot `slot`, when it is whole.
std::optional<Record> readRecord(platform::RandomAccessFile& file, std::uint64_t size, const Header& header,
                                 const Slots& slots, std::uint64_t slot)
{
    const std::uint64_t at = slots.offset + slot * slots.capacity;
    if (at >= size || size - at < kRecordFixed) {
        return std::nullopt;
    }
    std::vector<char> bytes(kRecordFixed);
    readExactly(file, at, bytes);
    const std::uint64_t used = bytes.size() == kRecordFixed ? getLE(bytes.data() + 12, 4) : 0;
    if (used < kRecordFixed || used > slots.capacity) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(used));
    readExactly(file, at, bytes);
    return decodeRecord(bytes, header);
}

} // namespace

std::uint32_t birthMark(std::optional<std::uint64_t> birthTime)
{
    if (!birthTime) {
        return 0;
    }
    char bytes[8];
    setLE(bytes, *birthTime);
    const std::uint64_t hash = XXH3_64bits(bytes, sizeof bytes);
    const auto mark = static_cast<std::uint32_t>(hash ^ (hash >> 32));
    return mark == 0 ? 1 : mark;
}

std::uint32_t birthMarkOf(platform::RandomAccessFile& file) noexcept
{
    try {
        return birthMark(file.birthTime());
    } catch (const platform::FileError&) {
        return 0;
    }
}

Birth compareBirth(std::uint32_t recorded, std::uint32_t now)
{
    if (recorded == 0 || now == 0) {
        return Birth::Unknown;
    }
    return recorded == now ? Birth::Same : Birth::Other;
}

bool fits(const Header& header)
{
    // A chunk is C = 4096 - (L mod P), or the whole file when that is shorter.
    if (header.length == 0 || header.chunk == 0 || header.chunk > cipher::kLongestChunk ||
        header.chunk > header.length || header.windowChunks == 0) {
        return false;
    }
    const std::uint64_t chunks = chunksOf(header);
    return header.windowChunks <= std::min(kMaxWindowChunks, chunks) && header.first.chunk == 0 &&
           header.last.chunk == chunks - 1;
}

std::optional<ChunkState> promisedState(const Header& header, const Record& record, std::uint64_t chunk)
{
    const std::uint64_t window = chunk / header.windowChunks;
    if (window == record.window) {
        return std::nullopt;
    }
    return window < record.window ? ChunkState::After : ChunkState::Before;
}

// Lost ranges are merged and rare (a power cut tears a few sectors); more than a record can carry
// makes the journal unwritable, and the run goes on without it, saying so.
std::uint64_t lostCapacityFor(std::uint64_t windowChunks)
{
    return std::min<std::uint64_t>(1024, piecesFor(windowChunks) + kSpareLost);
}

Slots slotsFor(std::uint64_t headerBytes, std::uint64_t windowChunks)
{
    return {roundUp(headerBytes, kAlign),
            roundUp(kRecordFixed + piecesFor(windowChunks) * 8 + checksFor(windowChunks) * 24 +
                        lostCapacityFor(windowChunks) * 16,
                    kAlign)};
}

std::vector<char> encodeHeader(const Header& header)
{
    std::vector<char> bytes;
    Writer out(bytes);
    out.u64(0);   // checksum
    out.raw(kMagic, sizeof kMagic);
    out.u32(static_cast<std::uint32_t>(kHeaderFixed + header.path.size()));
    out.u32(static_cast<std::uint32_t>(header.path.size()));
    out.u64(header.identity.device);
    out.u64(header.identity.index);
    out.u64(header.length);
    out.u64(header.chunk);
    out.u64(header.windowChunks);
    out.u64(header.first.chunk);
    out.u64(header.first.before);
    out.u64(header.first.after);
    out.u64(header.last.chunk);
    out.u64(header.last.before);
    out.u64(header.last.after);
    out.u32(static_cast<std::uint32_t>(header.kind));
    out.u32(header.birth);   // reserved, and always 0, before the mark was kept
    out.raw(header.path.data(), header.path.size());
    seal(bytes);
    return bytes;
}

std::vector<char> encodeRecord(const Record& record)
{
    std::vector<char> bytes;
    const std::uint64_t size = kRecordFixed + record.before.size() * 8 + record.checks.size() * 24 + record.lost.size() * 16;
    bytes.reserve(size);
    Writer out(bytes);
    out.u64(0);   // checksum
    out.u32(kRecordMagic);
    out.u32(static_cast<std::uint32_t>(size));
    out.u64(record.sequence);
    out.u32(static_cast<std::uint32_t>(record.direction));
    out.u32(0);
    out.u64(record.window);
    out.u64(record.before.size());
    out.u64(record.checks.size());
    out.u64(record.lost.size());
    out.u64(0);   // reserved
    for (const std::uint64_t f : record.before) {
        out.u64(f);
    }
    for (const Anchor& a : record.checks) {
        out.u64(a.chunk);
        out.u64(a.before);
        out.u64(a.after);
    }
    for (const ByteRange& range : record.lost) {
        out.u64(range.begin);
        out.u64(range.end);
    }
    seal(bytes);
    return bytes;
}

Contents readContents(platform::RandomAccessFile& file)
{
    Contents contents;
    const std::uint64_t size = file.size();
    if (size == 0) {
        contents.damage = Damage::Empty;
        return contents;
    }
    std::optional<Header> header = readHeader(file, size, contents);
    if (!header) {
        return contents;
    }
    // Both slots are there at their full size from the start (rule J1): one that is not was cut.
    if (size < contents.recordSlots.offset + 2 * contents.recordSlots.capacity) {
        contents.damage = Damage::CutShort;
        return contents;
    }
    for (std::uint64_t slot = 0; slot < 2; ++slot) {
        auto record = readRecord(file, size, *header, contents.recordSlots, slot);
        if (record && (!contents.record || record->sequence > contents.record->sequence)) {
            contents.record = std::move(record);
        }
    }
    if (!contents.record) {
        contents.damage = Damage::NoWholeRecord;
        return contents;
    }
    contents.header = std::move(header);
    contents.damage.reset();
    return contents;
}

} // namespace rewrite::journal
