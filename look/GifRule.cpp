// A GIF: the signature and the screen descriptor with its colour table, then blocks (extensions,
// images, each with a chain of sub-blocks that a zero length ends) up to the trailer, which is the
// file's last byte.

#include "look/Sighting.h"

namespace look {

namespace {

// Skips a chain of data sub-blocks from `at`; false where it runs past `bytes`.
bool skipSubBlocks(std::string_view bytes, std::size_t& at)
{
    while (at < bytes.size()) {
        const unsigned size = byteAt(bytes, at);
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

} // namespace

Fault gifFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (h.size() < 13) {
        return seen.length < 13 ? "shorter than its header" : Fault();
    }
    std::size_t at = 13 + colourTable(byteAt(h, 10));
    while (at < h.size()) {
        const unsigned introducer = byteAt(h, at);
        if (introducer == 0x3B) {   // the trailer
            return at + 1 == seen.length ? Fault() : "bytes after the trailer";
        }
        if (introducer == 0x21) {
            if (at + 2 >= h.size()) {
                break;
            }
            const unsigned label = byteAt(h, at + 1);
            const unsigned size = byteAt(h, at + 2);
            if ((label == 0xF9 && size != 4) || (label == 0xFF && size != 11) || (label == 0x01 && size != 12)) {
                return "an extension's block has the wrong size at " + std::to_string(at);
            }
            if (label == 0xF9 && at + 7 < h.size() && byteAt(h, at + 7) != 0) {
                return "a graphic control extension is not ended at " + std::to_string(at);
            }
            at += 2;
            if (!skipSubBlocks(h, at)) {
                break;
            }
        } else if (introducer == 0x2C) {
            if (at + 10 >= h.size()) {
                break;
            }
            at += 10 + colourTable(byteAt(h, at + 9));
            if (at >= h.size()) {
                break;
            }
            const unsigned codeSize = byteAt(h, at);
            if (codeSize < 1 || codeSize > 11) {
                return "an image's code size is out of range at " + std::to_string(at);
            }
            ++at;
            if (!skipSubBlocks(h, at)) {
                break;
            }
        } else {
            return "no block starts at " + std::to_string(at);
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
