// A JPEG: marker segments, each with its length, whose tables are checked by their own counts
// (quantisation and Huffman tables, frame and scan headers); the entropy-coded data after a scan
// header, where a 0xFF byte is followed only by a stuffed zero, a restart marker in turn, or the
// next marker; then the end-of-image marker. Samples across a large file and its tail are
// entropy-coded data, where 0xFF is never followed by a byte that is no marker, up to that end.
// What follows the end (a motion photo's video, another picture, a line end) is judged as what it
// is.

#include "look/Sighting.h"

#include <algorithm>
#include <vector>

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

// Entropy-coded data after a scan header, from `at` in the head to the next marker (or the head's
// end): a 0xFF is followed by a stuffed zero, fill, a restart marker in turn, or that marker.
Fault scanDataFault(std::string_view h, std::size_t& at)
{
    unsigned restart = 0;   // the restart marker expected next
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
    return {};
}

// What the head holds: marker segments, each fitting its marker, and the coded data of each scan,
// from `at` on up to the end-of-image marker (`ended`: found, at `at`) or the head's end.
Fault headFault(std::string_view h, std::size_t& at, bool& ended)
{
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
            return {};
        }
        if (marker < 0xC0 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0xFF) {
            return "a marker that cannot stand here, at " + std::to_string(at);
        }
        if (at + 4 > h.size()) {
            return {};
        }
        const std::uint32_t length = be16(h, at + 2);
        if (length < 2) {
            return "a segment's length out of range at " + std::to_string(at);
        }
        if (at + 2 + length > h.size()) {
            return {};   // the segment goes on past what was read
        }
        if (Fault fault = segmentFault(marker, h.substr(at + 4, length - 2)); !fault.empty()) {
            return fault + " at " + std::to_string(at);
        }
        at += 2 + length;
        if (marker == 0xDA) {
            if (Fault fault = scanDataFault(h, at); !fault.empty()) {
                return fault;
            }
        }
    }
    return {};
}

const std::string_view kEndOfImage("\xFF\xD9", 2);

// A file larger than the head: the coded data the samples and the tail hold, in the file's order, up
// to the first end-of-image marker in them; what follows that end is judged as what it is.
Fault beyondHeadFault(const Sighting& seen)
{
    std::vector<Stretch> after = seen.samples;
    std::sort(after.begin(), after.end(), [](const Stretch& a, const Stretch& b) { return a.offset < b.offset; });
    after.push_back(seen.tail);
    for (const Stretch& s : after) {
        const std::string_view b = s.bytes;
        // Bytes of the head the tail or a sample may share were judged with it.
        const std::size_t from = s.offset < seen.head.end() ? static_cast<std::size_t>(seen.head.end() - s.offset) : 0;
        for (std::size_t i = from; i + 1 < b.size(); ++i) {
            if (byteAt(b, i) != 0xFF) {
                continue;
            }
            if (byteAt(b, i + 1) == 0xD9) {
                return afterEnd(seen, s.offset + i + 2, kEndOfImage);
            }
            if (!mayFollowFF(byteAt(b, i + 1))) {
                return "a byte that is no marker follows 0xFF at " + std::to_string(s.offset + i);
            }
        }
    }
    return "the file does not end with the end-of-image marker";
}

} // namespace

Fault jpegFault(const Sighting& seen)
{
    std::size_t at = 2;   // after the start-of-image marker
    bool ended = false;
    if (Fault fault = headFault(seen.head.bytes, at, ended); !fault.empty()) {
        return fault;
    }
    if (ended) {
        return afterEnd(seen, at + 2, kEndOfImage);
    }
    if (seen.whole()) {
        return "the file ends before its end-of-image marker";
    }
    return beyondHeadFault(seen);
}

} // namespace look
