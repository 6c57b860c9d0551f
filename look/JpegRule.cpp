// A JPEG: marker segments, each with its length, whose tables are checked by their own counts
// (quantisation and Huffman tables, frame and scan headers); the entropy-coded data after a scan
// header, where a 0xFF byte is followed only by a stuffed zero, a restart marker in turn, or the
// next marker; and the end-of-image marker as the file's end. Samples across a large file and its
// tail are entropy-coded data, where 0xFF is never followed by a byte that is no marker.

#include "look/Sighting.h"

namespace look {

namespace {

bool isFrame(unsigned m)
{
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Why a marker segment's content (`s`, after its length) does not fit its marker.
Fault segmentFault(unsigned marker, std::string_view s)
{
    if (marker == 0xDB) {   // quantisation tables
        std::size_t at = 0;
        while (at < s.size()) {
            const unsigned pq = byteAt(s, at) >> 4;
            if (pq > 1 || (byteAt(s, at) & 0x0F) > 3) {
                return "a quantisation table's header is out of range";
            }
            at += 1 + 64 * (pq + 1);
        }
        return at == s.size() ? Fault() : "the quantisation tables do not fill their segment";
    }
    if (marker == 0xC4) {   // Huffman tables
        std::size_t at = 0;
        while (at < s.size()) {
            if ((byteAt(s, at) >> 4) > 1 || (byteAt(s, at) & 0x0F) > 3 || at + 17 > s.size()) {
                return "a Huffman table's header is out of range";
            }
            std::size_t symbols = 0;
            for (std::size_t i = 1; i <= 16; ++i) {
                symbols += byteAt(s, at + i);
            }
            if (symbols > 256) {
                return "a Huffman table has more than 256 codes";
            }
            at += 17 + symbols;
        }
        return at == s.size() ? Fault() : "the Huffman tables do not fill their segment";
    }
    if (isFrame(marker)) {
        if (s.size() < 6) {
            return "a frame header too short";
        }
        const unsigned components = byteAt(s, 5);
        if (components < 1 || components > 4 || s.size() != 6 + 3 * components || be16(s, 3) == 0) {
            return "a frame header out of range";
        }
        for (unsigned c = 0; c < components; ++c) {
            const unsigned sampling = byteAt(s, 7 + 3 * c);
            if ((sampling >> 4) < 1 || (sampling >> 4) > 4 || (sampling & 0x0F) < 1 || (sampling & 0x0F) > 4 ||
                byteAt(s, 8 + 3 * c) > 3) {
                return "a frame component out of range";
            }
        }
        return {};
    }
    if (marker == 0xDA) {   // scan header
        const unsigned components = s.empty() ? 0 : byteAt(s, 0);
        if (components < 1 || components > 4 || s.size() != 4 + 2 * components) {
            return "a scan header out of range";
        }
        for (unsigned c = 0; c < components; ++c) {
            const unsigned tables = byteAt(s, 2 + 2 * c);
            if ((tables >> 4) > 3 || (tables & 0x0F) > 3) {
                return "a scan's table numbers out of range";
            }
        }
        if (byteAt(s, 1 + 2 * components) > 63 || byteAt(s, 2 + 2 * components) > 63) {
            return "a scan's spectral selection out of range";
        }
        return {};
    }
    if (marker == 0xDD || marker == 0xDC) {   // restart interval, number of lines
        return s.size() == 2 ? Fault() : "a restart interval or line count of the wrong length";
    }
    if (marker == 0xE0 && s.starts_with(std::string_view("JFIF\0", 5)) && s.size() >= 14) {
        return byteAt(s, 5) == 1 && byteAt(s, 7) <= 2 ? Fault() : "a JFIF header out of range";
    }
    return {};
}

// Whether `m` may follow 0xFF inside or after entropy-coded data: a stuffed zero, fill, a restart
// marker, or the markers that may come between scans or end the image.
bool mayFollowFF(unsigned m)
{
    return m == 0x00 || m == 0xFF || (m >= 0xC0 && m <= 0xFE);
}

// Entropy-coded data where it is not known where it starts: every 0xFF must be followed by what may
// follow it there.
Fault codedDataFault(std::string_view bytes, std::uint64_t offset)
{
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (byteAt(bytes, i) == 0xFF && !mayFollowFF(byteAt(bytes, i + 1))) {
            return "a byte that is no marker follows 0xFF at " + std::to_string(offset + i);
        }
    }
    return {};
}

// Where the end-of-image marker is in the tail: the file's end, but for padding (zeros, 0xFF,
// line ends) some writers add. npos where it is not there.
std::size_t endMarker(std::string_view tail)
{
    std::size_t end = tail.size();
    while (end > 0 && end + 256 > tail.size()) {
        const unsigned c = byteAt(tail, end - 1);
        if (c != 0x00 && c != 0xFF && c != '\n' && c != '\r' && c != ' ') {
            break;
        }
        --end;
    }
    return end >= 2 && byteAt(tail, end - 2) == 0xFF && byteAt(tail, end - 1) == 0xD9 ? end - 2 : std::string_view::npos;
}

} // namespace

Fault jpegFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    std::size_t at = 2;   // after the start-of-image marker
    unsigned restart = 0; // the restart marker expected next
    bool ended = false;
    while (at + 1 < h.size()) {
        if (byteAt(h, at) != 0xFF) {
            return "no marker where one should start, at " + std::to_string(at);
        }
        unsigned marker = byteAt(h, at + 1);
        while (marker == 0xFF && at + 2 < h.size()) {   // fill bytes before a marker
            ++at;
            marker = byteAt(h, at + 1);
        }
        if (marker == 0xD9) {
            ended = true;
            break;
        }
        if (marker < 0xC0 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0xFF) {
            return "a marker that cannot stand here, at " + std::to_string(at);
        }
        if (at + 4 > h.size()) {
            break;
        }
        const std::uint32_t length = be16(h, at + 2);
        if (length < 2) {
            return "a segment's length out of range at " + std::to_string(at);
        }
        if (at + 2 + length > h.size()) {
            break;   // the segment goes on past what was read
        }
        if (Fault fault = segmentFault(marker, h.substr(at + 4, length - 2)); !fault.empty()) {
            return fault + " at " + std::to_string(at);
        }
        at += 2 + length;
        if (marker != 0xDA) {
            continue;
        }
        // Entropy-coded data, up to the next marker.
        restart = 0;
        for (; at + 1 < h.size(); ++at) {
            if (byteAt(h, at) != 0xFF) {
                continue;
            }
            const unsigned next = byteAt(h, at + 1);
            if (next == 0x00) {
                ++at;
            } else if (next >= 0xD0 && next <= 0xD7) {
                if (next != 0xD0 + restart) {
                    return "a restart marker out of turn at " + std::to_string(at);
                }
                restart = (restart + 1) % 8;
                ++at;
            } else if (next != 0xFF) {
                break;   // the next marker
            }
        }
    }
    if (ended && seen.whole()) {
        return endMarker(seen.tail.bytes.substr(0, seen.length)) == at ? Fault() : "bytes after the end of the image";
    }
    if (seen.whole() && !ended) {
        return "the file ends before its end-of-image marker";
    }
    // The tail and the samples of a file larger than what the head holds.
    const std::size_t end = endMarker(seen.tail.bytes);
    if (end == std::string_view::npos) {
        return "the file does not end with the end-of-image marker";
    }
    if (!seen.whole()) {
        if (Fault fault = codedDataFault(seen.tail.bytes.substr(0, end), seen.tail.offset); !fault.empty()) {
            return fault;
        }
        for (const Stretch& sample : seen.samples) {
            if (Fault fault = codedDataFault(sample.bytes, sample.offset); !fault.empty()) {
                return fault;
            }
        }
    }
    return {};
}

} // namespace look
