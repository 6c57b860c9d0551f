// A bzip2 file: "BZh" and the block size, then blocks, each a 48-bit magic, the CRC of its
// bytes, the pointer of its sorting, the symbols it uses, the Huffman tables and their selectors,
// and the coded symbols up to an end-of-block; at the end a 48-bit end mark with the CRC of all
// blocks. Blocks are not aligned on bytes. From the start the blocks are walked as far as the head
// goes, as bzip2 -t does short of undoing the sort: every table must be a whole Huffman code
// (bzip2 makes no other), every symbol must decode within the block's size, and after each
// end-of-block must come another block or the end mark, whose CRC must combine those of the
// blocks. The tail must end with that mark.

#include "look/Sighting.h"

#include <array>
#include <vector>

namespace look {

namespace {

constexpr std::uint64_t kBlockMagic = 0x314159265359;
constexpr std::uint64_t kEndMagic = 0x177245385090;
constexpr int kLongestCode = 20;

// Bits from the most significant of each byte on.
class Bits {
public:
    explicit Bits(std::string_view bytes, std::uint64_t at = 0) : bytes_(bytes), at_(at) {}
    bool has(unsigned count) const { return at_ + count <= bytes_.size() * 8; }
    std::uint64_t take(unsigned count)
    {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < count; ++i, ++at_) {
            value = value << 1 | ((byteAt(bytes_, at_ / 8) >> (7 - at_ % 8)) & 1);
        }
        return value;
    }
    std::uint64_t at() const { return at_; }

private:
    std::string_view bytes_;
    std::uint64_t at_;
};

// Thrown where the head ends inside a block: nothing more to judge.
struct HeadEnds {};

std::uint64_t need(Bits& bits, unsigned count)
{
    if (!bits.has(count)) {
        throw HeadEnds{};
    }
    return bits.take(count);
}

// A Huffman table of a block: how many codes of each length, and the symbols in code order.
struct Table {
    std::array<int, kLongestCode + 1> count{};
    std::vector<int> symbols;
};

Fault lengthsFault(Bits& bits, int alphabet, Table& table)
{
    std::vector<int> lengths(static_cast<std::size_t>(alphabet));
    int length = static_cast<int>(need(bits, 5));
    std::uint64_t kraft = 0;
    for (int& l : lengths) {
        for (;;) {
            if (length < 1 || length > kLongestCode) {
                return "a Huffman code's length is out of range";
            }
            if (need(bits, 1) == 0) {
                break;
            }
            length += need(bits, 1) == 0 ? 1 : -1;
        }
        l = length;
        ++table.count[static_cast<std::size_t>(length)];
        kraft += std::uint64_t{1} << (kLongestCode - length);
    }
    if (kraft != std::uint64_t{1} << kLongestCode) {
        return "a Huffman table is not a whole code";
    }
    for (int l = 1; l <= kLongestCode; ++l) {
        for (int s = 0; s < alphabet; ++s) {
            if (lengths[static_cast<std::size_t>(s)] == l) {
                table.symbols.push_back(s);
            }
        }
    }
    return {};
}

int decode(Bits& bits, const Table& table)
{
    int code = 0;
    int first = 0;
    int index = 0;
    for (int l = 1; l <= kLongestCode; ++l) {
        code |= static_cast<int>(need(bits, 1));
        const int count = table.count[static_cast<std::size_t>(l)];
        if (code - first < count) {
            return table.symbols[static_cast<std::size_t>(index + code - first)];
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return -1;   // a whole code always decodes
}

struct Block {
    std::uint32_t crc = 0;
    std::uint64_t origin = 0;
    int alphabet = 0;
    std::vector<int> selectors;
    std::vector<Table> tables;
};

// A block's header after its magic, up to its coded symbols.
Fault blockHeaderFault(Bits& bits, Block& block)
{
    block.crc = static_cast<std::uint32_t>(need(bits, 32));
    if (need(bits, 1) != 0) {
        return "a block is marked randomised";
    }
    block.origin = need(bits, 24);
    const std::uint64_t ranges = need(bits, 16);
    int used = 0;
    for (int i = 0; i < 16; ++i) {
        if (ranges & (0x8000u >> i)) {
            const std::uint64_t inRange = need(bits, 16);
            for (int k = 0; k < 16; ++k) {
                used += (inRange >> k) & 1;
            }
        }
    }
    if (used == 0) {
        return "a block uses no byte values";
    }
    block.alphabet = used + 2;
    const int groups = static_cast<int>(need(bits, 3));
    const int selectors = static_cast<int>(need(bits, 15));
    if (groups < 2 || groups > 6 || selectors < 1 || selectors > 18002) {
        return "a block's count of tables or selectors is out of range";
    }
    std::vector<int> order(static_cast<std::size_t>(groups));
    for (int g = 0; g < groups; ++g) {
        order[static_cast<std::size_t>(g)] = g;
    }
    for (int s = 0; s < selectors; ++s) {
        int j = 0;
        while (need(bits, 1) == 1) {
            if (++j >= groups) {
                return "a selector names no table";
            }
        }
        const int chosen = order[static_cast<std::size_t>(j)];
        order.erase(order.begin() + j);
        order.insert(order.begin(), chosen);
        block.selectors.push_back(chosen);
    }
    block.tables.resize(static_cast<std::size_t>(groups));
    for (Table& table : block.tables) {
        if (Fault fault = lengthsFault(bits, block.alphabet, table); !fault.empty()) {
            return fault;
        }
    }
    return {};
}

// A block's coded symbols, up to its end-of-block: runs and symbols within the block's size.
Fault symbolsFault(Bits& bits, const Block& block, std::uint64_t blockSize)
{
    std::uint64_t bytes = 0;
    std::uint64_t run = 0;
    std::uint64_t weight = 1;
    for (std::size_t n = 0;; ++n) {
        if (n / 50 >= block.selectors.size()) {
            return "a block's symbols outrun its selectors";
        }
        const int symbol = decode(bits, block.tables[static_cast<std::size_t>(block.selectors[n / 50])]);
        if (symbol <= 1) {   // RUNA, RUNB: a run of the front symbol, its length in bijective base 2
            run += weight << symbol;
            weight <<= 1;
            if (run > blockSize) {
                return "a run reaches past the block's size";
            }
            continue;
        }
        bytes += run + (symbol == block.alphabet - 1 ? 0 : 1);
        run = 0;
        weight = 1;
        if (bytes > blockSize) {
            return "a block decodes to more than its size";
        }
        if (symbol == block.alphabet - 1) {
            return block.origin < bytes ? Fault() : "a block's sorting pointer lies past its end";
        }
    }
}

// The blocks from the start through the head; the end mark's CRC against theirs where it comes
// (`ended` then: what follows is no concern of the stream's).
Fault blocksFault(std::string_view h, bool& ended)
{
    const std::uint64_t blockSize = static_cast<std::uint64_t>(h[3] - '0') * 100000;
    Bits bits(h, 32);
    std::uint32_t combined = 0;
    for (;;) {
        const std::uint64_t magic = need(bits, 48);
        if (magic == kEndMagic) {
            ended = true;
            return need(bits, 32) == combined ? Fault() : "the end mark's CRC does not combine the blocks'";
        }
        if (magic != kBlockMagic) {
            return "no block where one should start, at bit " + std::to_string(bits.at() - 48);
        }
        Block block;
        if (Fault fault = blockHeaderFault(bits, block); !fault.empty()) {
            return fault;
        }
        if (Fault fault = symbolsFault(bits, block, blockSize); !fault.empty()) {
            return fault;
        }
        combined = (combined << 1 | combined >> 31) ^ block.crc;
    }
}

// The end mark, its CRC, and fewer than eight zero bits of padding, at the very end.
bool endsWithMark(std::string_view tail)
{
    if (tail.size() < 11) {
        return false;
    }
    const std::string_view last = tail.substr(tail.size() - 11);
    for (unsigned pad = 0; pad < 8; ++pad) {
        Bits bits(last, 8 - pad);
        if (bits.take(48) == kEndMagic) {
            bits.take(32);
            if (bits.take(pad) == 0) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

Fault bzip2Fault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (h.size() < 14 || h[3] < '1' || h[3] > '9') {
        return "no block size after the magic";
    }
    bool ended = false;
    try {
        if (Fault fault = blocksFault(h, ended); !fault.empty() || ended) {
            return fault;
        }
    } catch (const HeadEnds&) {
        if (seen.whole()) {
            return "the file ends inside a block";
        }
    }
    if (!endsWithMark(seen.tail.bytes)) {
        return "the file does not end with the end mark";
    }
    return {};
}

} // namespace look
