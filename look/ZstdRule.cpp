// A Zstandard file: frames, each a header (magic, a descriptor whose reserved bit is clear, the
// window, a dictionary's number, the content's size), then blocks, each a three-byte header (last
// or not, raw, repeated or compressed, and its size, at most 128 KiB and the window) and its
// content, then an optional checksum; skippable frames between. The blocks are walked from the
// start as far as the head goes, and inside each compressed one that was read whole the sections
// must fill it: the literals' header and their Huffman tree, the four streams' jump table, the
// sequences' header and the FSE tables it describes (whose counts must add up to exactly their
// size), and bit streams each ending in its end mark.

#include "look/Sighting.h"

#include <algorithm>
#include <optional>

namespace look {

namespace {

constexpr std::uint32_t kMagic = 0xFD2FB528;
constexpr std::uint64_t kLargestBlock = 128 * 1024;

// Bits from the least significant of each byte on, as FSE table descriptions are written.
class Bits {
public:
    explicit Bits(std::string_view bytes) : bytes_(bytes) {}
    std::uint32_t peek(unsigned count) const
    {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i) {
            const std::uint64_t bit = at_ + i;
            const unsigned b = bit / 8 < bytes_.size() ? byteAt(bytes_, bit / 8) : 0;
            value |= ((b >> (bit % 8)) & 1u) << i;
        }
        return value;
    }
    std::uint32_t take(unsigned count)
    {
        const std::uint32_t value = peek(count);
        at_ += count;
        return value;
    }
    std::uint64_t bytesTaken() const { return (at_ + 7) / 8; }

private:
    std::string_view bytes_;
    std::uint64_t at_ = 0;
};

// An FSE table description at the start of `b`: its counts must add up to exactly 1 << its
// accuracy. Its length is handed back.
std::optional<std::size_t> fseTableLength(std::string_view b, unsigned largestAccuracy, int largestSymbol)
{
    Bits bits(b);
    const unsigned accuracy = bits.take(4) + 5;
    if (accuracy > largestAccuracy) {
        return std::nullopt;
    }
    int remaining = (1 << accuracy) + 1;
    int threshold = 1 << accuracy;
    unsigned width = accuracy + 1;
    int symbol = 0;
    bool zeroBefore = false;
    while (remaining > 1 && symbol <= largestSymbol) {
        if (zeroBefore) {
            std::uint32_t repeat = 3;
            while (repeat == 3) {
                repeat = bits.take(2);
                symbol += static_cast<int>(repeat);
            }
            if (symbol > largestSymbol) {
                return std::nullopt;
            }
        }
        const int most = 2 * threshold - 1 - remaining;
        int count = 0;
        if (static_cast<int>(bits.peek(width - 1)) < most) {
            count = static_cast<int>(bits.take(width - 1));
        } else {
            count = static_cast<int>(bits.take(width));
            if (count >= threshold) {
                count -= most;
            }
        }
        --count;   // -1: a probability below one
        remaining -= count < 0 ? -count : count;
        ++symbol;
        zeroBefore = count == 0;
        while (remaining < threshold && threshold > 1) {
            --width;
            threshold >>= 1;
        }
    }
    if (remaining != 1 || bits.bytesTaken() > b.size()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(bits.bytesTaken());
}

// The Huffman tree of the literals at the start of `b`; its length is handed back.
std::optional<std::size_t> treeLength(std::string_view b)
{
    if (b.empty()) {
        return std::nullopt;
    }
    const unsigned header = byteAt(b, 0);
    if (header < 128) {   // weights compressed with FSE, in `header` bytes
        const auto table = fseTableLength(b.substr(1, header), 6, 255);
        if (header >= b.size() || !table || *table >= header || byteAt(b, header) == 0) {
            return std::nullopt;
        }
        return 1 + header;
    }
    // Weights of four bits each: the sum of 2^(w-1) must fall short of a power of two by one
    // such term, which is the last weight's.
    const std::size_t count = header - 127;
    const std::size_t length = 1 + (count + 1) / 2;
    if (length > b.size()) {
        return std::nullopt;
    }
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned w = (byteAt(b, 1 + i / 2) >> (i % 2 == 0 ? 4 : 0)) & 0x0F;
        if (w > 11) {
            return std::nullopt;
        }
        sum += w == 0 ? 0 : 1u << (w - 1);
    }
    std::uint32_t total = 1;
    while (total <= sum) {
        total <<= 1;
    }
    const std::uint32_t last = total - sum;
    return sum > 0 && (last & (last - 1)) == 0 && total <= 2048 ? std::optional(length) : std::nullopt;
}

// The literals section at the start of block content `b`; its length is handed back.
std::optional<std::size_t> literalsLength(std::string_view b)
{
    const unsigned type = byteAt(b, 0) & 3;
    const unsigned format = (byteAt(b, 0) >> 2) & 3;
    if (type <= 1) {   // raw or repeated: a size of 5, 12 or 20 bits
        const std::size_t header = format == 1 ? 2 : format == 3 ? 3 : 1;
        if (header > b.size()) {
            return std::nullopt;
        }
        std::uint32_t size = byteAt(b, 0) >> (header == 1 ? 3 : 4);
        for (std::size_t i = 1; i < header; ++i) {
            size |= byteAt(b, i) << (8 * i - 4);
        }
        return header + (type == 0 ? size : 1);
    }
    const std::size_t header = format <= 1 ? 3 : format == 2 ? 4 : 5;
    const unsigned bits = format <= 1 ? 10 : format == 2 ? 14 : 18;
    if (header > b.size()) {
        return std::nullopt;
    }
    std::uint64_t fields = 0;
    for (std::size_t i = 0; i < header; ++i) {
        fields |= static_cast<std::uint64_t>(byteAt(b, i)) << (8 * i);
    }
    const std::uint64_t regenerated = (fields >> 4) & ((1u << bits) - 1);
    const std::uint64_t compressed = (fields >> (4 + bits)) & ((1u << bits) - 1);
    const bool fourStreams = format != 0;
    if (regenerated == 0 || regenerated > kLargestBlock || header + compressed > b.size() ||
        (fourStreams && regenerated < 6)) {
        return std::nullopt;
    }
    std::string_view streams = b.substr(header, static_cast<std::size_t>(compressed));
    if (type == 2) {
        const auto tree = treeLength(streams);
        if (!tree || *tree >= streams.size()) {
            return std::nullopt;
        }
        streams = streams.substr(*tree);
    }
    if (!fourStreams) {
        return streams.empty() || streams.back() == '\0' ? std::nullopt : std::optional(header + compressed);
    }
    if (streams.size() < 10) {
        return std::nullopt;
    }
    std::size_t at = 6;
    const std::size_t sizes[3] = {le16(streams, 0), le16(streams, 2), le16(streams, 4)};
    for (const std::size_t size : sizes) {
        if (size == 0 || at + size >= streams.size() || streams[at + size - 1] == '\0') {
            return std::nullopt;
        }
        at += size;
    }
    return streams.back() == '\0' ? std::nullopt : std::optional(header + compressed);
}

// The sequences section filling `b`, the rest of a compressed block.
Fault sequencesFault(std::string_view b)
{
    if (b.empty()) {
        return "a compressed block has no sequences section";
    }
    std::size_t at = 1;
    std::uint32_t count = byteAt(b, 0);
    if (count >= 128) {
        count = count == 255 ? (b.size() < 3 ? 0 : le16(b, 1) + 0x7F00) : ((count - 128) << 8) + (b.size() < 2 ? 0 : byteAt(b, 1));
        at = byteAt(b, 0) == 255 ? 3 : 2;
    }
    if (count == 0) {
        return at == b.size() ? Fault() : "a block with no sequences has more after them";
    }
    if (at >= b.size()) {
        return "a block's sequences section ends early";
    }
    const unsigned modes = byteAt(b, at++);
    if ((modes & 3) != 0) {
        return "a block's sequence modes have reserved bits set";
    }
    // Literal lengths, offsets, match lengths: FSE tables described in place where their mode is 2,
    // one byte where it is 1 (a single symbol).
    const struct { unsigned shift; unsigned accuracy; int symbols; } codes[3] = {{6, 9, 35}, {4, 8, 31}, {2, 9, 52}};
    for (const auto& code : codes) {
        const unsigned mode = (modes >> code.shift) & 3;
        if (mode == 1) {
            ++at;
        } else if (mode == 2) {
            const auto length = fseTableLength(b.substr(std::min(at, b.size())), code.accuracy, code.symbols);
            if (!length) {
                return "a block's FSE table does not add up";
            }
            at += *length;
        }
    }
    if (at >= b.size() || b.back() == '\0') {
        return "a block's sequences do not end in their end mark";
    }
    return {};
}

Fault compressedBlockFault(std::string_view content)
{
    const auto literals = literalsLength(content);
    if (!literals || *literals > content.size()) {
        return "a compressed block's literals do not fit it";
    }
    return sequencesFault(content.substr(*literals));
}

// A frame's header at `at`, moved past it; the window's size is handed back.
Fault frameHeaderFault(std::string_view h, std::size_t& at, std::uint64_t& window, bool& checksum)
{
    const unsigned descriptor = byteAt(h, at + 4);
    if (descriptor & 0x08) {
        return "a frame header's reserved bit is set";
    }
    const bool single = (descriptor & 0x20) != 0;
    checksum = (descriptor & 0x04) != 0;
    static constexpr std::size_t dictionaryBytes[4] = {0, 1, 2, 4};
    const unsigned sizeFlag = descriptor >> 6;
    const std::size_t contentBytes = sizeFlag == 0 ? (single ? 1 : 0) : std::size_t{1} << sizeFlag;
    at += 5;
    if (!single) {
        const unsigned w = byteAt(h, at++);
        const unsigned exponent = w >> 3;
        if (exponent > 31 - 10) {
            return "a frame's window is out of range";
        }
        const std::uint64_t base = std::uint64_t{1} << (10 + exponent);
        window = base + base / 8 * (w & 7);
    }
    at += dictionaryBytes[descriptor & 3];
    std::uint64_t content = 0;
    for (std::size_t i = 0; i < contentBytes && at + i < h.size(); ++i) {
        content |= static_cast<std::uint64_t>(byteAt(h, at + i)) << (8 * i);
    }
    if (contentBytes == 2) {
        content += 256;
    }
    if (single) {
        window = content;
    }
    at += contentBytes;
    return {};
}

} // namespace

Fault zstdFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    std::size_t at = 0;
    while (at + 8 <= h.size()) {
        if ((le32(h, at) & 0xFFFFFFF0u) == 0x184D2A50u) {   // a skippable frame
            at += 8 + static_cast<std::size_t>(le32(h, at + 4));
            continue;
        }
        if (le32(h, at) != kMagic) {
            return at == 0 ? "no frame at the start" : Fault();   // data after the frames
        }
        std::uint64_t window = 0;
        bool checksum = false;
        if (Fault fault = frameHeaderFault(h, at, window, checksum); !fault.empty()) {
            return fault;
        }
        const std::uint64_t largest = std::min(window, kLargestBlock);
        for (bool last = false; !last;) {
            if (at + 3 > h.size()) {
                return seen.whole() ? "the file ends inside a frame" : Fault();
            }
            const std::uint32_t header = le16(h, at) | byteAt(h, at + 2) << 16;
            last = (header & 1) != 0;
            const unsigned type = (header >> 1) & 3;
            const std::uint32_t size = header >> 3;
            if (type == 3 || size > largest) {
                return "a block header at " + std::to_string(at) + " is out of range";
            }
            const std::size_t stored = type == 1 ? 1 : size;
            at += 3;
            if (at + stored > h.size()) {
                return seen.whole() ? "the file ends inside a block" : Fault();
            }
            if (type == 2) {
                if (Fault fault = compressedBlockFault(h.substr(at, stored)); !fault.empty()) {
                    return fault + " (the block at " + std::to_string(at - 3) + ")";
                }
            }
            at += stored;
        }
        at += checksum ? 4 : 0;
    }
    return at > h.size() && seen.whole() ? "the file ends inside a frame" : Fault();
}

} // namespace look
