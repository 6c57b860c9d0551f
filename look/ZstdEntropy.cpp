/*
 * Checks zstd entropy-coded parts by decoding them without producing output: FSE table
 * descriptions are read forward into counts, counts become decoding tables, and Huffman trees come
 * from four-bit weights or FSE-compressed ones. Huffman streams and sequence sections are then run
 * backward through BackwardBits, which checks that each read stays inside its stream and that the
 * stream ends exactly at its first bit. sequencesDecode keeps its FSE tables and repeated offsets
 * in the caller's SequenceState between calls, so a table in mode 3 is whatever an earlier call
 * left there, and calls must come in block order.
 */
#include "look/ZstdEntropy.h"

#include "look/Sighting.h"

#include <bit>

namespace look::zstd {

namespace {

// Bits from the least significant of each byte on, as FSE table descriptions are written.
class ForwardBits {
public:
    explicit ForwardBits(std::string_view bytes) : bytes_(bytes) {}
    // Bit at_ + i becomes bit i of the value: for the byte 0b00000110, peek(3) reads bits 0, 1, 2
    // as 0, 1, 1 and gives 6. Bits past the end read as zero, so a caller has to compare
    // bytesTaken with the size afterwards, as readFseCounts does.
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
    // A partly read byte counts whole: 13 bits taken are 2 bytes.
    std::uint64_t bytesTaken() const { return (at_ + 7) / 8; }

private:
    std::string_view bytes_;
    std::uint64_t at_ = 0;
};

// A bit stream read backwards from its end mark (the highest set bit of its last byte), as
// Huffman and FSE streams are: each read takes the highest bits not yet read. Reading past the
// first bit gives zeros and marks it overrun.
class BackwardBits {
public:
    explicit BackwardBits(std::string_view bytes) : bytes_(bytes)
    {
        const unsigned last = bytes.empty() ? 0 : byteAt(bytes, bytes.size() - 1);
        // at_ is the position of the end mark, and data lies below it. For two bytes ending in
        // 0x05, bit_width is 3 and at_ is 8 + 3 - 1 = 10. A zero last byte has no mark, so at_ is
        // -1 and the stream is not valid.
        at_ = last == 0 ? -1 : static_cast<std::int64_t>(bytes.size() - 1) * 8 + std::bit_width(last) - 1;
    }
    bool valid() const { return at_ >= 0; }
    // Reads the count bits just below at_, leaving out the mark, with the highest as the value's
    // top bit: at at_ = 10, peek(3) reads bits 7, 8 and 9 into positions 0, 1 and 2. Bits below
    // zero read as zero.
    std::uint32_t peek(unsigned count) const
    {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i) {
            const std::int64_t bit = at_ - static_cast<std::int64_t>(count) + static_cast<std::int64_t>(i);
            const unsigned b = bit >= 0 ? byteAt(bytes_, static_cast<std::size_t>(bit / 8)) : 0;
            value |= ((b >> (bit >= 0 ? bit % 8 : 0)) & (bit >= 0 ? 1u : 0u)) << i;
        }
        return value;
    }
    std::uint32_t take(unsigned count)
    {
        const std::uint32_t value = peek(count);
        at_ -= count;
        return value;
    }
    bool overrun() const { return at_ < 0; }
    // Zero means every bit below the mark has been taken and none more, which is how callers
    // demand that a stream ends exactly.
    bool exhausted() const { return at_ == 0; }

private:
    std::string_view bytes_;
    std::int64_t at_;
};

} // namespace

// The decoding table of FSE counts: symbols spread over the states, each state's bits and base.
std::optional<FseTable> fseTable(const FseCounts& c)
{
    // Symbols whose count is -1 each take one state from the top down, lowering `high`, and begin
    // their `next` at 1. Other symbols begin `next` at their count.
    const std::uint32_t size = 1u << c.accuracy;
    FseTable t{.accuracy = c.accuracy, .symbol = std::vector<std::uint8_t>(size), .bits = std::vector<std::uint8_t>(size),
               .base = std::vector<std::uint16_t>(size)};
    std::vector<std::uint32_t> next(c.counts.size());
    std::uint32_t high = size - 1;
    for (std::size_t s = 0; s < c.counts.size(); ++s) {
        if (c.counts[s] == -1) {
            t.symbol[high--] = static_cast<std::uint8_t>(s);
            next[s] = 1;
        } else {
            next[s] = static_cast<std::uint32_t>(c.counts[s]);
        }
    }
    std::uint32_t position = 0;
    // For a table of 64 the step is 32 + 8 + 3 = 43. Positions above `high` belong to the -1
    // symbols and are stepped over.
    const std::uint32_t step = (size >> 1) + (size >> 3) + 3;
    for (std::size_t s = 0; s < c.counts.size(); ++s) {
        for (int i = 0; i < c.counts[s]; ++i) {
            t.symbol[position] = static_cast<std::uint8_t>(s);
            do {
                position = (position + step) & (size - 1);
            } while (position > high);
        }
    }
    // A walk that does not end back at position 0 means the counts did not fill the table, and
    // they are rejected.
    if (position != 0) {
        return std::nullopt;
    }
    // A symbol with count c hands its states n = c ... 2c-1 in table order, and each state reads
    // `bits` bits above `base`. With accuracy 5 and c = 3: n = 3 gives 4 bits from base 16, n = 4
    // gives 3 bits from base 0, and n = 5 gives 3 bits from base 8. Together they cover states 0
    // to 31 once.
    for (std::uint32_t u = 0; u < size; ++u) {
        const std::uint32_t n = next[t.symbol[u]]++;
        const unsigned bits = c.accuracy - (std::bit_width(n) - 1);
        t.bits[u] = static_cast<std::uint8_t>(bits);
        t.base[u] = static_cast<std::uint16_t>((n << bits) - size);
    }
    return t;
}

namespace {

// Huffman weights compressed with FSE: two states in turn over one backward stream.
std::optional<std::vector<unsigned>> fseWeights(std::string_view b)
{
    // Weights use at most accuracy 6 and symbols up to 255, and the counts must leave at least one
    // byte for the stream behind them.
    const auto counts = readFseCounts(b, 6, 255);
    if (!counts || counts->length >= b.size()) {
        return std::nullopt;
    }
    const auto table = fseTable(*counts);
    BackwardBits bits(b.substr(counts->length));
    if (!table || !bits.valid()) {
        return std::nullopt;
    }
    // Both states are read before any weight, the first from the highest bits.
    std::uint32_t states[2] = {bits.take(counts->accuracy), bits.take(counts->accuracy)};
    std::vector<unsigned> weights;
    // The states take turns. When an update runs past the first bit, the other state's symbol is
    // the last weight. More than 255 weights reject the tree.
    for (int turn = 0;; turn ^= 1) {
        if (weights.size() > 255) {
            return std::nullopt;
        }
        std::uint32_t& state = states[turn];
        weights.push_back(table->symbol[state]);
        state = table->base[state] + bits.take(table->bits[state]);
        if (bits.overrun()) {
            weights.push_back(table->symbol[states[turn ^ 1]]);
            return weights;
        }
    }
}

} // namespace

std::optional<FseCounts> readFseCounts(std::string_view b, unsigned largestAccuracy, int largestSymbol)
{
    ForwardBits bits(b);
    FseCounts out;
    // The low four bits hold the accuracy less 5.
    out.accuracy = bits.take(4) + 5;
    if (out.accuracy > largestAccuracy) {
        return std::nullopt;
    }
    // Each count takes its size from `remaining`, which must fall to exactly 1, so that the counts
    // sum to 2^accuracy, with a -1 counting as 1.
    int remaining = (1 << out.accuracy) + 1;
    int threshold = 1 << out.accuracy;
    unsigned width = out.accuracy + 1;
    bool zeroBefore = false;
    while (remaining > 1 && static_cast<int>(out.counts.size()) <= largestSymbol) {
        if (zeroBefore) {
            // After a count of zero, two-bit fields each add that many more zeros, and a 3 means
            // another field follows.
            for (std::uint32_t repeat = 3; repeat == 3;) {
                repeat = bits.take(2);
                out.counts.insert(out.counts.end(), repeat, 0);
            }
            if (static_cast<int>(out.counts.size()) > largestSymbol) {
                return std::nullopt;
            }
        }
        // Values below `most` fit in width-1 bits; others take width bits, and those at or above
        // threshold lose `most`. At accuracy 5, threshold is 32, remaining 33, width 6 and most
        // 30: five-bit values 0 to 29 stand, six-bit values 30 and 31 stand, and 62 and 63 become
        // 32 and 33.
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
        // Each stored value is its count plus one, so a stored 0 gives -1.
        --count;   // -1: a probability below one
        remaining -= count < 0 ? -count : count;
        out.counts.push_back(count);
        zeroBefore = count == 0;
        // Once fewer states remain than the threshold, each later count is read one bit narrower.
        while (remaining < threshold && threshold > 1) {
            --width;
            threshold >>= 1;
        }
    }
    // Bits read past the end of b came back as zeros and would have been guessed, so such counts
    // are rejected.
    if (remaining != 1 || bits.bytesTaken() > b.size()) {
        return std::nullopt;
    }
    out.length = static_cast<std::size_t>(bits.bytesTaken());
    return out;
}

std::optional<std::pair<std::size_t, Huffman>> readHuffmanTree(std::string_view b)
{
    if (b.empty()) {
        return std::nullopt;
    }
    const unsigned header = byteAt(b, 0);
    std::vector<unsigned> weights;
    std::size_t length = 0;
    // A header below 128 gives the byte length of FSE-compressed weights. Otherwise header - 127
    // weights follow, high nibble first, so 5 weights take 1 + 3 bytes.
    if (header < 128) {   // weights compressed with FSE, in `header` bytes
        if (header == 0 || header >= b.size()) {
            return std::nullopt;
        }
        const auto decoded = fseWeights(b.substr(1, header));
        if (!decoded) {
            return std::nullopt;
        }
        weights = *decoded;
        length = 1 + header;
    } else {   // four bits each
        const std::size_t count = header - 127;
        length = 1 + (count + 1) / 2;
        if (length > b.size()) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < count; ++i) {
            weights.push_back((byteAt(b, 1 + i / 2) >> (i % 2 == 0 ? 4 : 0)) & 0x0F);
        }
    }
    // The last weight is implied: what brings the sum of 2^(w-1) up to a power of two.
    std::uint32_t sum = 0;
    for (const unsigned w : weights) {
        if (w > 11) {
            return std::nullopt;
        }
        sum += w == 0 ? 0 : 1u << (w - 1);
    }
    if (sum == 0) {
        return std::nullopt;
    }
    // For weights 2, 1, 1 the sum is 2 + 1 + 1 = 4, bit_width gives 3 bits, rest is 8 - 4 = 4, and
    // the last weight is bit_width(4) = 3. A sum of 5 leaves 3, which is not a power of two, and
    // the tree is rejected.
    const unsigned bits = static_cast<unsigned>(std::bit_width(sum));
    const std::uint32_t rest = (1u << bits) - sum;
    if (bits > 11 || (rest & (rest - 1)) != 0) {
        return std::nullopt;
    }
    weights.push_back(static_cast<unsigned>(std::bit_width(rest)));
    // Codes by rising weight, and by symbol within a weight: a symbol of weight w fills 2^(w-1)
    // entries of the table.
    Huffman table{.bits = bits, .symbol = std::vector<std::uint8_t>(1u << bits), .length = std::vector<std::uint8_t>(1u << bits)};
    // start[w] is the first entry of weight w, lower weights first. With bits 3 and weights 2, 1,
    // 1, 3: symbols 1 and 2 take entries 0 and 1 with length 3, symbol 0 takes 2 and 3 with length
    // 2, and symbol 3 takes 4 to 7 with length 1.
    std::vector<std::uint32_t> start(bits + 2, 0);
    for (unsigned w = 1, next = 0; w <= bits; ++w) {
        start[w] = next;
        for (const unsigned x : weights) {
            next += x == w ? 1u << (w - 1) : 0;
        }
    }
    for (std::size_t s = 0; s < weights.size(); ++s) {
        const unsigned w = weights[s];
        for (std::uint32_t k = 0; w > 0 && k < (1u << (w - 1)); ++k) {
            table.symbol[start[w]] = static_cast<std::uint8_t>(s);
            table.length[start[w]++] = static_cast<std::uint8_t>(bits + 1 - w);
        }
    }
    return std::pair{length, std::move(table)};
}

// Each symbol peeks the table's full width but takes only its code's length. The stream fails if a
// read passes its first bit or if bits are left over after count symbols.
bool streamDecodes(std::string_view stream, std::uint64_t count, const Huffman& table)
{
    BackwardBits bits(stream);
    if (!bits.valid()) {
        return false;
    }
    for (std::uint64_t n = 0; n < count; ++n) {
        const std::uint32_t value = bits.peek(table.bits);
        bits.take(table.length[value]);
        if (bits.overrun()) {
            return false;
        }
    }
    return bits.exhausted();
}

namespace {

// The three codes of a sequence: their predefined distributions, largest symbols and accuracies.
struct Code {
    unsigned shift;       // of its mode in the modes byte
    unsigned accuracy;    // the largest a described table may have
    int symbols;          // the largest symbol
    unsigned predefinedAccuracy;
    std::vector<int> predefined;
};

// In the order literal lengths, offsets, match lengths, which sequencesDecode uses as tables 0, 1
// and 2. A -1 in a predefined list is a probability below one.
const Code kCodes[3] = {
    {.shift = 6, .accuracy = 9, .symbols = 35, .predefinedAccuracy = 6,
     .predefined = {4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 2, 1, 1, 1, 1, 1,
                    -1, -1, -1, -1}},
    {.shift = 4, .accuracy = 8, .symbols = 31, .predefinedAccuracy = 5,
     .predefined = {1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1}},
    {.shift = 2, .accuracy = 9, .symbols = 52, .predefinedAccuracy = 6,
     .predefined = {1, 4, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1}},
};

// A literal length's and a match length's baseline and extra bits, by code.
std::pair<std::uint32_t, unsigned> literalLength(unsigned code)
{
    static constexpr std::uint32_t base[36] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   9,   10,   11,
                                               12, 13, 14, 15, 16, 18, 20,  22,  24,  28,  32,   40,
                                               48, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};
    static constexpr unsigned bits[36] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                          1, 1, 2, 2, 3, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Code 17 gives lengths from 18 with 1 extra bit, that is 18 or 19. Codes above 35 are kept
    // out by the 35-symbol limit that readTable and the predefined table hold.
    return {base[code], bits[code]};
}

std::pair<std::uint32_t, unsigned> matchLength(unsigned code)
{
    // Codes below 32 stand for lengths 3 to 34 with no extra bits, and code 32 begins at 35 with
    // one bit.
    if (code < 32) {
        return {code + 3, 0};
    }
    static constexpr std::uint32_t base[21] = {35,  37,  39,   41,   43,   47,   51,    59,    67,    83,   99,
                                               131, 259, 515, 1027, 2051, 4099, 8195, 16387, 32771, 65539};
    static constexpr unsigned bits[21] = {1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    return {base[code - 32], bits[code - 32]};
}

// The table of one code, by its mode: predefined, one symbol, described here, or the last one's.
bool readTable(std::string_view b, std::size_t& at, unsigned mode, const Code& code, std::optional<FseTable>& table)
{
    // Mode 3 leaves `table` untouched, so it succeeds only if an earlier call left a table. Mode
    // 1's accuracy of 0 makes every state and update read no bits.
    if (mode == 0) {
        table = fseTable({.accuracy = code.predefinedAccuracy, .counts = code.predefined});
    } else if (mode == 1) {
        if (at >= b.size() || static_cast<int>(byteAt(b, at)) > code.symbols) {
            return false;
        }
        table = FseTable{.accuracy = 0, .symbol = {static_cast<std::uint8_t>(byteAt(b, at++))}, .bits = {0}, .base = {0}};
    } else if (mode == 2) {
        // std::min keeps substr from throwing when `at` is already past the end.
        const auto counts = readFseCounts(b.substr(std::min(at, b.size())), code.accuracy, code.symbols);
        if (!counts) {
            return false;
        }
        at += counts->length;
        table = fseTable(*counts);
    }
    return table.has_value();
}

// The offset a sequence's offset value names, the repeated offsets updated.
std::uint64_t offsetOf(std::uint64_t value, std::uint64_t literals, std::uint64_t (&repeats)[3])
{
    // A value above 3 is a new offset, value - 3, pushed in front of the repeats. Values 1 to 3
    // name repeats, shifted up by one when the sequence has no literals. With literals 0, value 1
    // gives repeats[1] and swaps the first two, while value 3 gives repeats[0] - 1 and shifts all
    // three.
    if (value > 3) {
        repeats[2] = repeats[1];
        repeats[1] = repeats[0];
        repeats[0] = value - 3;
        return repeats[0];
    }
    const std::uint64_t index = value - 1 + (literals == 0 ? 1 : 0);
    // Repeating the most recent offset leaves the repeats as they are.
    if (index == 0) {
        return repeats[0];
    }
    const std::uint64_t offset = index == 3 ? repeats[0] - 1 : repeats[index];
    if (index != 1) {
        repeats[2] = repeats[1];
    }
    repeats[1] = repeats[0];
    repeats[0] = offset;
    return offset;
}

} // namespace

std::optional<std::uint64_t> sequencesDecode(std::string_view b, std::uint64_t literals, std::uint64_t window,
                                             SequenceState& state)
{
    if (b.empty()) {
        return std::nullopt;
    }
    std::size_t at = 1;
    // A first byte below 128 is the count. From 128 to 254 it takes one more byte, so 0x81 0x02
    // gives (1 << 8) + 2 = 258. 255 reads two more bytes and adds 0x7F00.
    std::uint64_t count = byteAt(b, 0);
    if (count >= 128) {
        at = count == 255 ? 3 : 2;
        if (at > b.size()) {
            return std::nullopt;
        }
        count = count == 255 ? le16(b, 1) + 0x7F00u : ((count - 128) << 8) + byteAt(b, 1);
    }
    // With no sequences the section must end after the count, and every literal is output.
    if (count == 0) {
        return at == b.size() ? std::optional(literals) : std::nullopt;
    }
    // The modes byte's two low bits are reserved and must be zero.
    if (at >= b.size() || (byteAt(b, at) & 3) != 0) {
        return std::nullopt;
    }
    const unsigned modes = byteAt(b, at++);
    for (int c = 0; c < 3; ++c) {
        if (!readTable(b, at, (modes >> kCodes[c].shift) & 3, kCodes[c], state.tables[c])) {
            return std::nullopt;
        }
    }
    BackwardBits bits(b.substr(std::min(at, b.size())));
    if (at >= b.size() || !bits.valid()) {
        return std::nullopt;
    }
    const FseTable& ll = *state.tables[0];
    const FseTable& of = *state.tables[1];
    const FseTable& ml = *state.tables[2];
    // The initial states are read in the order literal length, offset, match length.
    std::uint32_t lls = bits.take(ll.accuracy);
    std::uint32_t ofs = bits.take(of.accuracy);
    std::uint32_t mls = bits.take(ml.accuracy);
    std::uint64_t literalsUsed = 0;
    std::uint64_t produced = 0;
    for (std::uint64_t n = 0; n < count; ++n) {
        const unsigned offsetCode = of.symbol[ofs];
        if (offsetCode > 31) {
            return std::nullopt;
        }
        // Extra bits are taken in the order offset, match, literal, and the offset value is 2^code
        // plus its extra bits.
        const std::uint64_t offsetValue = (std::uint64_t{1} << offsetCode) + bits.take(offsetCode);
        const auto [mlBase, mlBits] = matchLength(ml.symbol[mls]);
        const std::uint64_t match = mlBase + bits.take(mlBits);
        const auto [llBase, llBits] = literalLength(ll.symbol[lls]);
        const std::uint64_t literal = llBase + bits.take(llBits);
        const std::uint64_t offset = offsetOf(offsetValue, literal, state.repeats);
        literalsUsed += literal;
        produced += literal;
        // An offset may reach back only into what earlier calls decoded plus what this block has
        // produced, and no further than the window. Sequences may not use more literals than there
        // are.
        if (offset == 0 || offset > state.decoded + produced || offset > window || literalsUsed > literals) {
            return std::nullopt;
        }
        produced += match;
        // No state is updated after the last sequence, so that its extra bits are the stream's
        // last.
        if (n + 1 < count) {
            lls = ll.base[lls] + bits.take(ll.bits[lls]);
            mls = ml.base[mls] + bits.take(ml.bits[mls]);
            ofs = of.base[ofs] + bits.take(of.bits[ofs]);
        }
        // The block's output, counting the literals still to be copied, may not exceed 128 KiB.
        if (bits.overrun() || produced + literals - literalsUsed > 128 * 1024) {
            return std::nullopt;
        }
    }
    if (!bits.exhausted()) {
        return std::nullopt;
    }
    // The block's decoded size: all matches plus all literals, including those left after the last
    // sequence.
    return produced + literals - literalsUsed;
}

} // namespace look::zstd
