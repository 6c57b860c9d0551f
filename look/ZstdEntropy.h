#pragma once
// The entropy coding of Zstandard's literals, decoded as far as need be to judge them: the Huffman
// tree (its weights given directly or compressed with FSE) and the Huffman-coded streams, each of
// which must decode to exactly its share of the literals and end exactly at its first bit. Part of
// the zstd rule (ZstdRule.cpp).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace look::zstd {

// A Huffman decoding table: for each value of `bits` bits read, the symbol and its code's length.
struct Huffman {
    unsigned bits = 0;
    std::vector<std::uint8_t> symbol;
    std::vector<std::uint8_t> length;
};

// An FSE table description at the start of `b` (its counts must add up to exactly 1 << its
// accuracy): its length, and the counts.
struct FseCounts {
    std::size_t length = 0;
    unsigned accuracy = 0;
    std::vector<int> counts;
};
std::optional<FseCounts> readFseCounts(std::string_view b, unsigned largestAccuracy, int largestSymbol);

// The Huffman tree at the start of `b`: its length, and the table it describes; nothing where the
// description is not one.
std::optional<std::pair<std::size_t, Huffman>> readHuffmanTree(std::string_view b);

// Whether `stream` is a Huffman-coded stream of exactly `count` symbols under `table`.
bool streamDecodes(std::string_view stream, std::uint64_t count, const Huffman& table);

// An FSE decoding table: for each state, its symbol, the bits to read and the base of the next.
struct FseTable {
    unsigned accuracy = 0;
    std::vector<std::uint8_t> symbol;
    std::vector<std::uint8_t> bits;
    std::vector<std::uint16_t> base;
};
std::optional<FseTable> fseTable(const FseCounts& counts);

// What a frame's sequences carry from block to block: the three tables (for blocks that repeat
// them), the three repeated offsets, and how many bytes the frame has decompressed to so far.
struct SequenceState {
    std::optional<FseTable> tables[3];   // literal lengths, offsets, match lengths
    std::uint64_t repeats[3] = {1, 4, 8};
    std::uint64_t decoded = 0;
};

// The sequences section `b` (the rest of a compressed block whose literals come to `literals`
// bytes) decoded: every sequence's literals within the block's, every offset within what the
// frame has decompressed and the window, the bit stream used up exactly. The block's decompressed
// size is handed back; nothing where the section is not one.
std::optional<std::uint64_t> sequencesDecode(std::string_view b, std::uint64_t literals, std::uint64_t window,
                                             SequenceState& state);

} // namespace look::zstd
