// An xz file: a stream header (magic, flags, a CRC-32 of the flags), blocks (each with a header
// under its own CRC-32, compressed data, padding and a check), an index of the blocks' sizes under
// a CRC-32, and a stream footer (a CRC-32 of the index's size and the flags, then "YZ"). The
// header and the first block's header fill the first 24 bytes, all under CRCs; the index and the
// footer at the end tell, block by block, how long the stream is, which must be the file's length.
// Streams may follow each other, with zeros between them in fours.

#include "look/Sighting.h"

#include <optional>
#include <vector>

namespace look {

namespace {

const std::string_view kMagic("\xFD" "7zXZ\0", 6);

// The size of a block's check, by its type (the stream flags' low four bits).
std::size_t checkSize(unsigned type)
{
    static constexpr std::size_t sizes[16] = {0, 4, 4, 4, 8, 8, 8, 16, 16, 16, 32, 32, 32, 64, 64, 64};
    return sizes[type & 0x0F];
}

// A variable-length integer at `at`, moved past it: seven bits a byte, the high bit set on all
// but the last, at most nine bytes, and no needless zero byte at its end.
std::optional<std::uint64_t> vli(std::string_view b, std::size_t& at)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 9 && at < b.size(); ++i) {
        const unsigned c = byteAt(b, at++);
        value |= static_cast<std::uint64_t>(c & 0x7F) << (7 * i);
        if ((c & 0x80) == 0) {
            return i > 0 && c == 0 ? std::nullopt : std::optional(value);
        }
    }
    return std::nullopt;
}

Fault streamFlagsFault(std::string_view flags)
{
    if (byteAt(flags, 0) != 0 || (byteAt(flags, 1) & 0xF0) != 0) {
        return "the stream flags' reserved bits are set";
    }
    return {};
}

// A block header at the start of `b`: its size, its CRC, its flags' reserved bits; and, where it
// gives them, its sizes against the index's.
Fault blockHeaderFault(std::string_view b, std::uint64_t unpadded, std::uint64_t uncompressed, unsigned checkType)
{
    const std::size_t size = (byteAt(b, 0) + 1) * 4;
    if (byteAt(b, 0) == 0 || size > b.size()) {
        return size > b.size() ? Fault() : "a block header of no size";
    }
    if (crc32(b.substr(0, size - 4)) != le32(b, size - 4)) {
        return "the CRC of a block header does not match";
    }
    const unsigned flags = byteAt(b, 1);
    if ((flags & 0x3C) != 0) {
        return "a block header's reserved bits are set";
    }
    std::size_t at = 2;
    if (flags & 0x40) {
        const auto compressed = vli(b, at);
        if (!compressed || (unpadded != 0 && *compressed + size + checkSize(checkType) != unpadded)) {
            return "a block header's compressed size differs from the index's";
        }
    }
    if (flags & 0x80) {
        const auto plain = vli(b, at);
        if (!plain || (unpadded != 0 && *plain != uncompressed)) {
            return "a block header's uncompressed size differs from the index's";
        }
    }
    return {};
}

struct Record {
    std::uint64_t unpadded = 0;
    std::uint64_t uncompressed = 0;
};

// The index ending at the footer, its records handed back.
Fault indexFault(std::string_view index, std::vector<Record>& records)
{
    if (index.size() < 8 || byteAt(index, 0) != 0) {
        return "no index where the footer says";
    }
    if (crc32(index.substr(0, index.size() - 4)) != le32(index, index.size() - 4)) {
        return "the CRC of the index does not match";
    }
    std::size_t at = 1;
    const auto count = vli(index, at);
    if (!count || *count > index.size()) {
        return "the index's count of records is out of range";
    }
    for (std::uint64_t n = 0; n < *count; ++n) {
        const auto unpadded = vli(index, at);
        const auto uncompressed = vli(index, at);
        if (!unpadded || !uncompressed || *unpadded < 5) {
            return "an index record is out of range";
        }
        records.push_back({.unpadded = *unpadded, .uncompressed = *uncompressed});
    }
    return (at + 3) / 4 * 4 + 4 == index.size() ? Fault() : "the index's records do not fill it";
}

// The last stream of the file, judged from its footer back; the footer ends at `end`.
Fault lastStreamFault(const Sighting& seen, std::uint64_t end)
{
    const std::optional<std::string_view> footer = end >= 24 ? seen.at(end - 12, 12) : std::nullopt;
    if (!footer || footer->substr(10) != "YZ") {
        return "no stream footer at the end";
    }
    if (crc32(footer->substr(4, 6)) != le32(*footer, 0)) {
        return "the CRC of the stream footer does not match";
    }
    if (Fault fault = streamFlagsFault(footer->substr(8, 2)); !fault.empty()) {
        return fault;
    }
    const std::uint64_t indexSize = (static_cast<std::uint64_t>(le32(*footer, 4)) + 1) * 4;
    if (indexSize > end - 12) {
        return "the index is larger than the file";
    }
    const std::optional<std::string_view> index = seen.at(end - 12 - indexSize, static_cast<std::size_t>(indexSize));
    if (!index) {
        return {};   // too large to have been read
    }
    std::vector<Record> records;
    if (Fault fault = indexFault(*index, records); !fault.empty()) {
        return fault;
    }
    std::uint64_t blocks = 0;
    for (const Record& r : records) {
        blocks += (r.unpadded + 3) / 4 * 4;
    }
    if (blocks + indexSize + 24 > end) {
        return "the index's blocks are longer than the file";
    }
    const std::uint64_t start = end - 12 - indexSize - blocks - 12;
    const unsigned checkType = byteAt(*footer, 9);
    std::uint64_t at = start + 12;
    for (const Record& r : records) {
        if (const auto header = seen.at(at, 1)) {
            const std::size_t size = (byteAt(*header, 0) + 1) * 4;
            if (const auto whole = seen.at(at, size)) {
                if (Fault fault = blockHeaderFault(*whole, r.unpadded, r.uncompressed, checkType); !fault.empty()) {
                    return fault;
                }
            }
        }
        at += (r.unpadded + 3) / 4 * 4;
    }
    // The stream's own header, where it starts (the file's start for the only stream).
    const std::optional<std::string_view> header = seen.at(start, 12);
    if (start != 0 && header && header->substr(0, 6) != kMagic) {
        return "the last stream does not start where its index says";
    }
    if (header && header->substr(6, 2) != footer->substr(8, 2)) {
        return "the stream footer's flags differ from its header's";
    }
    return {};
}

} // namespace

Fault xzFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (h.size() < 32) {
        return "shorter than a stream's header and footer";
    }
    if (Fault fault = streamFlagsFault(h.substr(6, 2)); !fault.empty()) {
        return fault;
    }
    if (crc32(h.substr(6, 2)) != le32(h, 8)) {
        return "the CRC of the stream header does not match";
    }
    // The first block's header (or the index, in a stream of no blocks).
    if (byteAt(h, 12) != 0) {
        if (Fault fault = blockHeaderFault(h.substr(12), 0, 0, byteAt(h, 7)); !fault.empty()) {
            return fault;
        }
    }
    // Stream padding: zeros in fours after the last stream.
    std::uint64_t end = seen.length;
    const std::string_view tail = seen.tail.bytes;
    std::size_t zeros = 0;
    while (zeros < tail.size() && tail[tail.size() - 1 - zeros] == '\0') {
        ++zeros;
    }
    if (zeros % 4 != 0) {
        return "the stream padding at the end is not in fours";
    }
    end -= zeros;
    return lastStreamFault(seen, end);
}

} // namespace look
