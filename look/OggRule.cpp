// Ogg (Vorbis, Opus, FLAC, Theora, ... in Ogg pages): pages one after another, each "OggS", version
// 0, its segment table giving its length, and a CRC-32 over the whole page, which any wrong byte
// in it breaks. The head's pages are followed from the first, which begins a stream; in the tail
// and every sample, from the first page there whose CRC fits, to the end of what was read.

#include "look/Sighting.h"

#include <array>

namespace look {

namespace {

// Ogg's CRC-32: polynomial 0x04C11DB7, not reflected, from zero, over the page with its CRC field
// taken as zeros.
std::uint32_t oggCrc(std::string_view page)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n << 24;
            for (int k = 0; k < 8; ++k) {
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            }
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        const unsigned byte = (i >= 22 && i < 26) ? 0 : byteAt(page, i);
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

enum class Page { Fits, Cut, Wrong };

// Whether a stretch read ends where the file does, or is cut off where more follows.
enum class Ends { Cut, AtFileEnd };

// The page at `at`: its length in `length`; Cut where it runs past `b`.
Page pageAt(std::string_view b, std::size_t at, std::size_t& length)
{
    if (at + 27 > b.size()) {
        return b.substr(at).starts_with(std::string_view("OggS", std::min<std::size_t>(4, b.size() - at))) ? Page::Cut
                                                                                                           : Page::Wrong;
    }
    if (b.substr(at, 4) != "OggS" || byteAt(b, at + 4) != 0 || (byteAt(b, at + 5) & 0xF8) != 0) {
        return Page::Wrong;
    }
    const unsigned segments = byteAt(b, at + 26);
    if (at + 27 + segments > b.size()) {
        return Page::Cut;
    }
    length = 27 + segments;
    for (unsigned i = 0; i < segments; ++i) {
        length += byteAt(b, at + 27 + i);
    }
    if (at + length > b.size()) {
        return Page::Cut;
    }
    return oggCrc(b.substr(at, length)) == le32(b, at + 22) ? Page::Fits : Page::Wrong;
}

// The pages of `s` from `at` to its end, one after another.
Fault pagesFault(const Stretch& s, std::size_t at, Ends ends)
{
    std::size_t length = 0;
    while (at < s.bytes.size()) {
        const Page page = pageAt(s.bytes, at, length);
        if (page == Page::Cut && ends == Ends::Cut) {
            return {};
        }
        if (page != Page::Fits) {
            if (ends == Ends::AtFileEnd && s.bytes.substr(at).find_first_not_of('\0') == std::string_view::npos) {
                return {};   // zeros after the last page
            }
            return "no Ogg page whose CRC fits at " + std::to_string(s.offset + at);
        }
        at += length;
    }
    return {};
}

// A stretch from the middle or the end: from the first page whose CRC fits. Where none does, but
// a page's start and end were both read, the stretch is wrong.
Fault stretchFault(const Stretch& s, Ends ends)
{
    bool wholePageSeen = false;
    for (std::size_t at = s.bytes.find("OggS"); at != std::string_view::npos; at = s.bytes.find("OggS", at + 1)) {
        std::size_t length = 0;
        const Page page = pageAt(s.bytes, at, length);
        if (page == Page::Fits) {
            return pagesFault(s, at, ends);
        }
        wholePageSeen = wholePageSeen || page == Page::Wrong;
    }
    return wholePageSeen ? "no Ogg page whose CRC fits in the bytes read at " + std::to_string(s.offset) : Fault();
}

} // namespace

Fault oggFault(const Sighting& seen)
{
    if (seen.head.bytes.size() > 5 && (byteAt(seen.head.bytes, 5) & 0x02) == 0) {
        return "the first Ogg page does not begin a stream";
    }
    if (Fault fault = pagesFault(seen.head, 0, seen.whole() ? Ends::AtFileEnd : Ends::Cut); !fault.empty() || seen.whole()) {
        return fault;
    }
    if (Fault fault = stretchFault(seen.tail, Ends::AtFileEnd); !fault.empty()) {
        return fault;
    }
    for (const Stretch& sample : seen.samples) {
        if (Fault fault = stretchFault(sample, Ends::Cut); !fault.empty()) {
            return fault;
        }
    }
    return {};
}

} // namespace look
