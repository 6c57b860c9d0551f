// A GIF: the signature and the screen descriptor with its colour table, then blocks (extensions,
// images, each with a chain of sub-blocks that a zero length ends) up to the trailer. Each image's
// data is decoded: a stream of LZW codes that must each name a string the decoder knows and end,
// with the end-of-information code, after exactly the image's pixels. A wrong byte anywhere in it
// breaks that (the codes after it name other strings, of other lengths). What follows the trailer
// is judged as what it is.

#include "look/Sighting.h"

#include <algorithm>
#include <array>

namespace look {

namespace {

// Skips a chain of data sub-blocks from `at`, gathering their bytes into `data` where it is given;
// false where it runs past `bytes`.
bool skipSubBlocks(std::string_view bytes, std::size_t& at, std::string* data = nullptr)
{
    while (at < bytes.size()) {
        const unsigned size = byteAt(bytes, at);
        if (data != nullptr && size > 0) {
            data->append(bytes.substr(at + 1, std::min<std::size_t>(size, bytes.size() - at - 1)));
        }
        at += 1 + size;
        if (size == 0) {
            return true;
        }
    }
    return false;
}

std::size_t colourTable(unsigned flags)
{
    return (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0;
}

// An image's LZW code stream, as its sub-blocks hold it.
struct CodeStream {
    std::string_view data;
    unsigned codeSize = 0;     // the minimum code size the image gives
    std::uint64_t pixels = 0;  // width x height
    unsigned colours = 256;    // in the colour table that applies
    bool whole = false;        // all of its sub-blocks read
};

// Why the code stream does not decode to the image's pixels; empty where it does, or where it is
// cut before its end and right as far as it goes. Strings are kept by their length, first and
// highest pixel value: enough to count the pixels and check them against the colour table.
Fault lzwFault(const CodeStream& s)
{
    const unsigned clear = 1u << s.codeSize;
    const unsigned endCode = clear + 1;
    std::array<std::uint16_t, 4096> length{};
    std::array<std::uint8_t, 4096> first{};
    std::array<std::uint8_t, 4096> highest{};
    for (unsigned c = 0; c < clear; ++c) {
        length[c] = 1;
        first[c] = highest[c] = static_cast<std::uint8_t>(c);
    }
    unsigned width = s.codeSize + 1;
    unsigned next = clear + 2;
    int previous = -1;
    std::uint64_t pixels = 0;
    std::uint64_t bit = 0;
    const std::uint64_t bits = static_cast<std::uint64_t>(s.data.size()) * 8;
    while (bit + width <= bits) {
        unsigned code = 0;
        for (unsigned k = 0; k < width; ++k, ++bit) {
            code |= ((byteAt(s.data, static_cast<std::size_t>(bit >> 3)) >> (bit & 7)) & 1u) << k;
        }
        if (code == clear) {
            width = s.codeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == endCode) {
            return pixels == s.pixels ? Fault()
                                      : "an image decodes to " + std::to_string(pixels) + " pixels of " +
                                            std::to_string(s.pixels);
        }
        if (code > next || (code == next && previous < 0) || (code < clear && code >= s.colours)) {
            return "an image's code stream holds a code it cannot (" + std::to_string(code) + ") after " +
                   std::to_string(pixels) + " pixels";
        }
        if (previous >= 0 && next < 4096) {
            const auto p = static_cast<unsigned>(previous);
            const unsigned added = next++;
            length[added] = static_cast<std::uint16_t>(length[p] + 1);
            first[added] = first[p];
            highest[added] = std::max(highest[p], code == added ? first[p] : first[code]);
            if (next == (1u << width) && width < 12) {
                ++width;
            }
        }
        if (highest[code] >= s.colours) {
            return "an image's pixels name colours its table does not hold";
        }
        pixels += length[code];
        if (pixels > s.pixels) {
            return "an image's code stream holds more than its " + std::to_string(s.pixels) + " pixels";
        }
        previous = static_cast<int>(code);
    }
    if (s.whole && pixels != s.pixels) {
        return "an image's code stream ends after " + std::to_string(pixels) + " of its " + std::to_string(s.pixels) +
               " pixels";
    }
    return {};
}

// The image whose descriptor is at `at`: its descriptor, its code stream decoded as far as the
// head holds it. Leaves `at` after its sub-blocks; false where the head ends before them.
bool imageAt(std::string_view h, std::size_t& at, unsigned globalColours, Fault& fault)
{
    if (at + 10 >= h.size()) {
        return false;
    }
    const std::uint64_t width = le16(h, at + 5);
    const std::uint64_t height = le16(h, at + 7);
    const unsigned flags = byteAt(h, at + 9);
    if (width == 0 || height == 0) {
        fault = "an image of no pixels at " + std::to_string(at);
        return true;
    }
    const std::size_t local = colourTable(flags);
    at += 10 + local;
    if (at >= h.size()) {
        return false;
    }
    const unsigned codeSize = byteAt(h, at);
    if (codeSize < 1 || codeSize > 8) {
        fault = "an image's code size is out of range at " + std::to_string(at);
        return true;
    }
    ++at;
    std::string data;
    const bool whole = skipSubBlocks(h, at, &data);
    const unsigned colours = local > 0 ? static_cast<unsigned>(local / 3) : globalColours;
    fault = lzwFault({.data = data, .codeSize = codeSize, .pixels = width * height,
                      .colours = colours > 0 ? colours : 256, .whole = whole});
    return whole;
}

// An extension at `at`: its label's fixed block sizes. Leaves `at` after its sub-blocks; false
// where the head ends before them.
bool extensionAt(std::string_view h, std::size_t& at, Fault& fault)
{
    if (at + 2 >= h.size()) {
        return false;
    }
    const unsigned label = byteAt(h, at + 1);
    const unsigned size = byteAt(h, at + 2);
    if ((label == 0xF9 && size != 4) || (label == 0xFF && size != 11) || (label == 0x01 && size != 12)) {
        fault = "an extension's block has the wrong size at " + std::to_string(at);
        return true;
    }
    if (label == 0xF9 && at + 7 < h.size() && byteAt(h, at + 7) != 0) {
        fault = "a graphic control extension is not ended at " + std::to_string(at);
        return true;
    }
    at += 2;
    return skipSubBlocks(h, at);
}

} // namespace

Fault gifFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (h.size() < 13) {
        return seen.length < 13 ? "shorter than its header" : Fault();
    }
    if (le16(h, 6) == 0 || le16(h, 8) == 0) {
        return "a screen of no pixels";
    }
    const std::size_t global = colourTable(byteAt(h, 10));
    std::size_t at = 13 + global;
    int images = 0;
    while (at < h.size()) {
        const unsigned introducer = byteAt(h, at);
        Fault fault;
        if (introducer == 0x3B) {   // the trailer
            return images == 0 ? "a trailer before any image" : afterEnd(seen, at + 1, "\x3B");
        }
        if (introducer == 0x21) {
            if (!extensionAt(h, at, fault)) {
                break;
            }
        } else if (introducer == 0x2C) {
            ++images;
            if (!imageAt(h, at, static_cast<unsigned>(global / 3), fault) && fault.empty()) {
                break;
            }
        } else {
            return "no block starts at " + std::to_string(at);
        }
        if (!fault.empty()) {
            return fault;
        }
    }
    if (seen.whole()) {
        return "the file ends before its trailer";
    }
    const std::string_view tail = seen.tail.bytes;
    if (tail.empty() || byteAt(tail, tail.size() - 1) != 0x3B) {
        return "the file does not end with the trailer";
    }
    return {};
}

} // namespace look
