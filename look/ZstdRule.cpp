// A Zstandard file: frames, each a header (magic, a descriptor whose reserved bit is clear, the
// window, a dictionary's number, the content's size), then blocks, each a three-byte header (last
// or not, raw, repeated or compressed, and its size, at most 128 KiB and the window) and its
// content, then an optional checksum; skippable frames between. The blocks are walked from the
// start as far as the head goes, and inside each compressed one that was read whole the sections
// must fill it: the literals' header, their Huffman tree and their streams, each of which must
// decode to exactly its share of the literals and end at its first bit (ZstdEntropy.h); the
// sequences' header and the FSE tables it describes (whose counts must add up to exactly their
// size), and their bit stream ending in its end mark.

#include "look/Sighting.h"
#include "look/ZstdEntropy.h"

#include <algorithm>
#include <optional>

namespace look {

namespace {

constexpr std::uint32_t kMagic = 0xFD2FB528;
constexpr std::uint64_t kLargestBlock = 128 * 1024;

// The Huffman streams of literals, `regenerated` of them in all: one stream, or four after a jump
// table of their sizes, each decoding to exactly its share.
bool streamsDecode(std::string_view streams, std::uint64_t regenerated, bool four, const zstd::Huffman& table)
{
    if (!four) {
        return zstd::streamDecodes(streams, regenerated, table);
    }
    if (streams.size() < 10) {
        return false;
    }
    const std::uint64_t share = (regenerated + 3) / 4;
    std::size_t at = 6;
    for (int i = 0; i < 4; ++i) {
        const std::size_t size = i < 3 ? le16(streams, 2 * static_cast<std::size_t>(i)) : streams.size() - std::min(at, streams.size());
        if (size == 0 || at + size > streams.size() ||
            !zstd::streamDecodes(streams.substr(at, size), i < 3 ? share : regenerated - 3 * share, table)) {
            return false;
        }
        at += size;
    }
    return true;
}

// The literals section at the start of block content `b` (of `blockSize` bytes, of which `b` may
// hold only the first); its length is handed back, unjudged where `b` does not hold it whole. A
// compressed one's Huffman tree is kept in `tree` for the blocks after it that reuse it.
struct Literals {
    std::size_t length = 0;          // of the section
    std::uint64_t regenerated = 0;   // the literals it gives
};

std::optional<Literals> literalsOf(std::string_view b, std::size_t blockSize, std::optional<zstd::Huffman>& tree)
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
        return Literals{.length = header + (type == 0 ? size : 1), .regenerated = size};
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
    if (regenerated == 0 || regenerated > kLargestBlock || header + compressed > blockSize ||
        (fourStreams && regenerated < 6)) {
        return std::nullopt;
    }
    if (header + compressed > b.size()) {
        tree.reset();   // its tree is not known: blocks after it are not judged by it
        return Literals{.length = header + compressed, .regenerated = regenerated};
    }
    std::string_view streams = b.substr(header, static_cast<std::size_t>(compressed));
    if (type == 2) {
        auto read = zstd::readHuffmanTree(streams);
        if (!read || read->first >= streams.size()) {
            return std::nullopt;
        }
        streams = streams.substr(read->first);
        tree = std::move(read->second);
    }
    // Literals without a tree of their own reuse the frame's last one: there must be one.
    if (!tree || !streamsDecode(streams, regenerated, fourStreams, *tree)) {
        return std::nullopt;
    }
    return Literals{.length = header + compressed, .regenerated = regenerated};
}

// What a frame carries from block to block: the Huffman tree of its last literals, and the
// sequences' tables, repeated offsets and bytes decompressed so far.
struct FrameState {
    std::optional<zstd::Huffman> tree;
    zstd::SequenceState sequences;
    bool whole = true;   // every block so far decoded: `sequences.decoded` is the frame's size so far
    bool decodedBlock = false;   // a compressed block decoded whole
};

// A compressed block of `blockSize` bytes, of which `content` holds the first (all, or as many as
// were read): its literals, and where it was read whole its sequences.
Fault compressedBlockFault(std::string_view content, std::size_t blockSize, std::uint64_t window, FrameState& frame)
{
    const auto literals = literalsOf(content, blockSize, frame.tree);
    if (!literals || literals->length > blockSize) {
        return "a compressed block's literals do not fit it, or do not decode";
    }
    if (content.size() < blockSize) {
        frame.whole = false;
        return {};
    }
    const auto size = zstd::sequencesDecode(content.substr(literals->length), literals->regenerated, window, frame.sequences);
    if (!size) {
        return "a compressed block's sequences do not decode";
    }
    frame.sequences.decoded += *size;
    frame.decodedBlock = true;
    return {};
}

struct Frame {
    std::uint64_t window = 0;
    bool checksum = false;
    std::optional<std::uint64_t> contentSize;
};

// A frame's header at `at`, moved past it.
Fault frameHeaderFault(std::string_view h, std::size_t& at, Frame& frame)
{
    const unsigned descriptor = byteAt(h, at + 4);
    if (descriptor & 0x08) {
        return "a frame header's reserved bit is set";
    }
    const bool single = (descriptor & 0x20) != 0;
    frame.checksum = (descriptor & 0x04) != 0;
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
        frame.window = base + base / 8 * (w & 7);
    }
    at += dictionaryBytes[descriptor & 3];
    std::uint64_t content = 0;
    for (std::size_t i = 0; i < contentBytes && at + i < h.size(); ++i) {
        content |= static_cast<std::uint64_t>(byteAt(h, at + i)) << (8 * i);
    }
    if (contentBytes == 2) {
        content += 256;
    }
    if (contentBytes > 0) {
        frame.contentSize = content;
    }
    if (single) {
        frame.window = content;
    }
    at += contentBytes;
    return {};
}

} // namespace

Fault zstdFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    std::size_t at = 0;
    bool vouched = true;
    while (at + 8 <= h.size()) {
        if ((le32(h, at) & 0xFFFFFFF0u) == 0x184D2A50u) {   // a skippable frame
            at += 8 + static_cast<std::size_t>(le32(h, at + 4));
            continue;
        }
        if (le32(h, at) != kMagic) {
            // Data after the frames is no concern of theirs, where something vouches for the last
            // one: a compressed block decoded, or the content size its header gives.
            return at == 0 ? "no frame at the start" : vouched ? Fault() : "data after a frame that nothing vouches for";
        }
        Frame frame;
        if (Fault fault = frameHeaderFault(h, at, frame); !fault.empty()) {
            return fault;
        }
        const std::uint64_t largest = std::min(frame.window, kLargestBlock);
        FrameState state;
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
            state.sequences.decoded += type == 2 ? 0 : size;
            at += 3;
            if (at + stored > h.size() && seen.whole()) {
                return "the file ends inside a block";
            }
            if (type == 2) {
                const std::string_view content = h.substr(at, std::min<std::size_t>(stored, h.size() - at));
                if (Fault fault = compressedBlockFault(content, stored, frame.window, state); !fault.empty()) {
                    return fault + " (the block at " + std::to_string(at - 3) + ")";
                }
            }
            // Once the last block is known, so is the frame's size (unless a block was not decoded).
            if (last && frame.contentSize && state.whole && *frame.contentSize != state.sequences.decoded) {
                return "the frame's blocks do not make the content size its header gives";
            }
            if (at + stored > h.size()) {
                return {};   // the rest lies past what was read
            }
            at += stored;
        }
        vouched = state.decodedBlock || (frame.contentSize && state.whole);
        at += frame.checksum ? 4 : 0;
    }
    return at > h.size() && seen.whole() ? "the file ends inside a frame" : Fault();
}

} // namespace look
