// A PNG: the signature, then chunks (length, type, data, CRC over type and data), the first one
// IHDR, the last one IEND. Every chunk that the head holds whole is checked by its CRC, which a
// single wrong byte breaks; the file ends with the IEND chunk, or what follows it is judged as what
// it is.

#include "look/Sighting.h"

#include <algorithm>
#include <vector>

namespace look {

namespace {

bool isLetter(unsigned c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

const std::string_view kEnd("\0\0\0\0IEND\xAE\x42\x60\x82", 12);

// A file larger than the head: the end chunk in the tail (or a sample), the file's end or followed
// by what is judged as what it is.
Fault beyondHeadFault(const Sighting& seen)
{
    if (seen.tail.bytes.ends_with(kEnd)) {
        return {};
    }
    std::vector<Stretch> after = seen.samples;
    std::sort(after.begin(), after.end(), [](const Stretch& a, const Stretch& b) { return a.offset < b.offset; });
    after.push_back(seen.tail);
    for (const Stretch& s : after) {
        if (const std::size_t end = s.bytes.find(kEnd); end != std::string_view::npos) {
            return afterEnd(seen, s.offset + end + kEnd.size(), kEnd);
        }
    }
    return "the file does not end with the end chunk";
}

} // namespace

Fault pngFault(const Sighting& seen)
{
    const std::string_view head = seen.head.bytes;
    std::size_t at = 8;   // after the signature
    bool first = true;
    while (at + 8 <= head.size()) {
        const std::uint32_t length = be32(head, at);
        const std::string_view type = head.substr(at + 4, 4);
        if (length > 0x7FFFFFFFu) {
            return "a chunk's length out of range at " + std::to_string(at);
        }
        for (const char c : type) {
            if (!isLetter(static_cast<unsigned char>(c))) {
                return "a chunk's type is not four letters at " + std::to_string(at);
            }
        }
        if (first && (type != "IHDR" || length != 13)) {
            return "the first chunk is not a header";
        }
        if (at + 12 + length > head.size()) {
            break;   // the chunk goes on past what was read
        }
        const std::string_view data = head.substr(at + 8, length);
        if (crc32(head.substr(at + 4, 4 + length)) != be32(head, at + 8 + length)) {
            return "the CRC of the chunk " + std::string(type) + " at " + std::to_string(at) + " does not match";
        }
        if (first) {
            const unsigned depth = byteAt(data, 8);
            const unsigned colour = byteAt(data, 9);
            const bool depthFits = (colour == 0 && (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
                                   (colour == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
                                   ((colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16));
            if (be32(data, 0) == 0 || be32(data, 4) == 0 || !depthFits || byteAt(data, 10) != 0 ||
                byteAt(data, 11) != 0 || byteAt(data, 12) > 1) {
                return "the header's fields are out of range";
            }
        }
        first = false;
        if (type == "IEND") {
            return afterEnd(seen, at + 12, kEnd);
        }
        at += 12 + length;
    }
    if (seen.whole()) {
        return "the file ends before its end chunk";
    }
    return beyondHeadFault(seen);
}

} // namespace look
