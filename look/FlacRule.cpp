// FLAC: "fLaC", metadata blocks (the stream's information first) chained by their lengths to the
// last, then frames. Each frame header agrees with the stream's information and carries a CRC-8
// of its own; each frame ends with a CRC-16 of all its bytes, which any wrong byte in it breaks.
// Frames have no length: a frame ends where the next one's header starts, which the frame's
// number, counted on, tells from a chance look-alike. The metadata is judged as far as the head
// holds it, a picture in it as what it is; the frames from the head (or, where the metadata fills
// it, read further), and in the tail and every sample from the first two frames found there.

#include "look/Sighting.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

namespace look {

namespace {

struct StreamInfo {
    std::uint32_t rate = 0;
    unsigned channels = 0;
    unsigned bits = 0;
};

struct FrameHeader {
    std::size_t length = 0;     // of the header, its CRC-8 included
    std::uint64_t number = 0;   // the frame's number, or with variable blocks its first sample's
    bool variable = false;
    std::uint32_t blockSize = 0;
};

std::uint8_t crc8(std::string_view b)
{
    std::uint8_t crc = 0;
    for (const char c : b) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int k = 0; k < 8; ++k) {
            crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
        }
    }
    return crc;
}

// CRC-16 (0x8005, from zero, not reflected) carried on by one byte.
std::uint16_t crc16(std::uint16_t crc, unsigned byte)
{
    static const std::array<std::uint16_t, 256> table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned n = 0; n < 256; ++n) {
            unsigned c = n << 8;
            for (int k = 0; k < 8; ++k) {
                c = (c & 0x8000) ? (c << 1) ^ 0x8005 : c << 1;
            }
            t[n] = static_cast<std::uint16_t>(c);
        }
        return t;
    }();
    return static_cast<std::uint16_t>((crc << 8) ^ table[((crc >> 8) ^ byte) & 0xFF]);
}

// The frame header at `at` where one is there whose CRC-8 fits and whose rate, channels and sample
// size agree with the stream's.
std::optional<FrameHeader> frameHeaderAt(std::string_view b, std::size_t at, const StreamInfo& info)
{
    if (at + 6 > b.size() || byteAt(b, at) != 0xFF || (byteAt(b, at + 1) & 0xFE) != 0xF8) {
        return std::nullopt;
    }
    FrameHeader frame{.variable = (byteAt(b, at + 1) & 1) != 0};
    const unsigned sizeCode = byteAt(b, at + 2) >> 4;
    const unsigned rateCode = byteAt(b, at + 2) & 0x0F;
    const unsigned channelCode = byteAt(b, at + 3) >> 4;
    const unsigned bitsCode = (byteAt(b, at + 3) >> 1) & 7;
    static constexpr std::array<std::uint32_t, 12> kRates{0, 88200, 176400, 192000, 8000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};
    static constexpr std::array<unsigned, 8> kBits{0, 8, 12, 0, 16, 20, 24, 32};
    if (sizeCode == 0 || rateCode == 15 || channelCode > 10 || bitsCode == 3 || (byteAt(b, at + 3) & 1) != 0 ||
        (channelCode < 8 ? channelCode + 1 : 2) != info.channels || (bitsCode != 0 && kBits[bitsCode] != info.bits) ||
        (rateCode != 0 && rateCode < 12 && kRates[rateCode] != info.rate)) {
        return std::nullopt;
    }
    // The number, coded as UTF-8 codes its characters (up to seven bytes).
    std::size_t i = at + 4;
    const unsigned lead = byteAt(b, i++);
    int more = lead < 0x80 ? 0 : lead >= 0xC0 && lead < 0xFF ? std::countl_one(static_cast<std::uint8_t>(lead)) - 1 : -1;
    if (more < 0 || i + static_cast<std::size_t>(more) + 4 > b.size()) {
        return std::nullopt;
    }
    frame.number = lead & (0x7Fu >> more);
    for (; more > 0; --more, ++i) {
        if ((byteAt(b, i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        frame.number = frame.number << 6 | (byteAt(b, i) & 0x3F);
    }
    frame.blockSize = sizeCode == 1 ? 192 : sizeCode <= 5 ? 576u << (sizeCode - 2) : sizeCode >= 8 ? 256u << (sizeCode - 8) : 0;
    if (sizeCode == 6 || sizeCode == 7) {
        frame.blockSize = (sizeCode == 6 ? byteAt(b, i) : be16(b, i)) + 1;
        i += sizeCode - 5;
    }
    if (rateCode >= 12) {
        const std::uint32_t rate = rateCode == 12 ? byteAt(b, i) * 1000 : rateCode == 13 ? be16(b, i) : be16(b, i) * 10;
        if (rate != info.rate) {
            return std::nullopt;
        }
        i += rateCode == 12 ? 1 : 2;
    }
    if (i >= b.size() || crc8(b.substr(at, i - at)) != byteAt(b, i)) {
        return std::nullopt;
    }
    frame.length = i + 1 - at;
    return frame;
}

// A picture: its type, MIME type, description, size, then its data, filling the block exactly; the
// picture judged as what it is.
Fault pictureFault(const Sighting& seen, std::string_view c, std::uint64_t at)
{
    const auto fault = [at] { return "a picture block that does not fit at " + std::to_string(at); };
    if (c.size() < 32 || be32(c, 0) > 20) {
        return fault();
    }
    std::size_t i = 4;
    const std::uint32_t mimeLength = be32(c, i);
    if (mimeLength > c.size() - i - 4) {
        return fault();
    }
    const std::string_view mime = c.substr(i + 4, mimeLength);
    if (std::any_of(mime.begin(), mime.end(), [](char k) { return k < 0x20 || k > 0x7E; })) {
        return fault();
    }
    i += 4 + mimeLength;
    if (i + 4 > c.size() || be32(c, i) > c.size() - i - 4) {
        return fault();
    }
    i += 4 + be32(c, i) + 16;
    if (i + 4 > c.size() || be32(c, i) != c.size() - i - 4) {
        return fault();
    }
    const PartJudged judged = judgedAsItIs(seen, at + i + 4, be32(c, i));
    return judged.fault.empty() ? Fault() : "the picture in a metadata block: " + judged.fault;
}

// The metadata block of `type` whose content `c` the head holds whole.
Fault blockFault(const Sighting& seen, unsigned type, std::string_view c, std::uint64_t at, StreamInfo& info)
{
    const auto where = [at] { return " at " + std::to_string(at); };
    switch (type) {
    case 0: {   // the stream's information
        info.rate = be32(c, 10) >> 12;
        info.channels = ((byteAt(c, 12) >> 1) & 7) + 1;
        info.bits = ((byteAt(c, 12) & 1) << 4 | byteAt(c, 13) >> 4) + 1;
        const std::uint32_t minFrame = be32(c, 4) >> 8;
        const std::uint32_t maxFrame = be32(c, 6) & 0xFFFFFF;
        if (be16(c, 0) < 16 || be16(c, 2) < be16(c, 0) || info.rate == 0 || info.rate > 655350 || info.bits < 4 ||
            (minFrame != 0 && maxFrame != 0 && maxFrame < minFrame)) {
            return "the stream's information is out of range";
        }
        return {};
    }
    case 1:   // padding
        return c.find_first_not_of('\0') == std::string_view::npos ? Fault() : "padding that is not zeros" + where();
    case 3:   // the seek table: points in order, placeholders last
        for (std::size_t i = 18; i + 18 <= c.size(); i += 18) {
            const std::uint64_t before = std::uint64_t{be32(c, i - 18)} << 32 | be32(c, i - 14);
            const std::uint64_t here = std::uint64_t{be32(c, i)} << 32 | be32(c, i + 4);
            if (here != ~std::uint64_t{0} && (before == ~std::uint64_t{0} || here <= before)) {
                return "the seek points are out of order" + where();
            }
        }
        return c.size() % 18 == 0 ? Fault() : "a seek table of part of a point" + where();
    case 4: {   // Vorbis comments: a vendor, then NAME=value, each with its length
        std::size_t i = 4 + static_cast<std::size_t>(c.size() >= 4 ? le32(c, 0) : 0);
        if (i + 4 > c.size()) {
            return "the comments do not fill their block" + where();
        }
        const std::uint32_t count = le32(c, i);
        i += 4;
        for (std::uint32_t n = 0; n < count && i + 4 <= c.size(); ++n) {
            const std::string_view comment = c.substr(i + 4, le32(c, i));
            const std::size_t equals = comment.find('=');
            if (equals == std::string_view::npos ||
                std::any_of(comment.begin(), comment.begin() + static_cast<std::ptrdiff_t>(equals),
                            [](char k) { return k < 0x20 || k > 0x7D; })) {
                return "a comment that is not NAME=value" + where();
            }
            i += 4 + comment.size();
        }
        return i == c.size() ? Fault() : "the comments do not fill their block" + where();
    }
    case 6:
        return pictureFault(seen, c, at);
    default:
        return type <= 5 ? Fault() : "a metadata block of no known type" + where();
    }
}

// The metadata blocks from the signature: the stream's information first, each block's type
// known, every block the head holds whole judged; where the frames start in `framesStart` (0 where
// that was not read).
Fault metadataFault(const Sighting& seen, std::uint64_t& framesStart, StreamInfo& info)
{
    const std::string_view h = seen.head.bytes;
    std::uint64_t at = 4;
    for (int block = 0;; ++block) {
        const std::optional<std::string_view> header =
            at + 4 <= h.size() ? seen.at(at, 4) : seen.further(at, static_cast<std::size_t>(std::min<std::uint64_t>(kFurtherBytes, seen.length - at)));
        if (!header || header->size() < 4) {
            return at + 4 > seen.length ? "the metadata runs past the end" : Fault();
        }
        const unsigned type = byteAt(*header, 0) & 0x7F;
        const std::uint32_t size = be32(*header, 0) & 0xFFFFFF;
        if ((block == 0) != (type == 0) || (type == 0 && size != 34)) {
            return "the stream's information is not the first metadata block, alone";
        }
        if (at + 4 + size <= h.size()) {
            if (Fault fault = blockFault(seen, type, h.substr(static_cast<std::size_t>(at + 4), size), at, info); !fault.empty()) {
                return fault;
            }
        } else if (type >= 7) {
            return "a metadata block of no known type at " + std::to_string(at);
        }
        at += 4 + size;
        if (byteAt(*header, 0) & 0x80) {
            framesStart = at;
            return at > seen.length ? "the metadata runs past the end" : Fault();
        }
    }
}

enum class Ends { Cut, AtFileEnd };

// The frames of `s` from the one at `at`, each ending where its CRC-16 comes to zero and the next
// frame's header, with the next number, starts.
Fault framesFault(const Stretch& s, std::size_t at, const StreamInfo& info, Ends ends)
{
    const std::string_view b = s.bytes;
    std::optional<FrameHeader> frame = frameHeaderAt(b, at, info);
    if (!frame) {
        return "no FLAC frame header at " + std::to_string(s.offset + at);
    }
    std::uint16_t crc = 0;
    for (std::size_t p = at; p < b.size(); ++p) {
        crc = crc16(crc, byteAt(b, p));
        const std::size_t next = p + 1;
        if (next < at + frame->length + 2 || next >= b.size() || byteAt(b, next) != 0xFF) {
            continue;
        }
        const std::optional<FrameHeader> following = frameHeaderAt(b, next, info);
        const std::uint64_t step = frame->variable ? frame->blockSize : 1;
        if (!following || following->variable != frame->variable || following->number < frame->number + step ||
            following->number > frame->number + 8 * step) {
            continue;   // no header, or a chance look-alike in the frame's data
        }
        if (crc != 0 || following->number != frame->number + step) {
            return "the CRC of the FLAC frame at " + std::to_string(s.offset + at) + " does not match";
        }
        at = next;
        frame = following;
        crc = 0;
        p = next + frame->length - 1;
        for (std::size_t k = next; k <= p && k < b.size(); ++k) {
            crc = crc16(crc, byteAt(b, k));
        }
    }
    const std::string_view last = b.substr(at);
    if (ends == Ends::AtFileEnd && crc != 0 && last.find("TAG") == std::string_view::npos &&
        last.find("ID3") == std::string_view::npos) {
        return "the CRC of the last FLAC frame does not match";
    }
    return {};
}

// A stretch from the middle or the end: from the first frame header that the next frame's header,
// with the next number, follows.
Fault stretchFault(const Stretch& s, const StreamInfo& info, Ends ends)
{
    const std::string_view b = s.bytes;
    for (std::size_t at = b.find('\xFF'); at != std::string_view::npos; at = b.find('\xFF', at + 1)) {
        const std::optional<FrameHeader> first = frameHeaderAt(b, at, info);
        if (!first) {
            continue;
        }
        const std::uint64_t step = first->variable ? first->blockSize : 1;
        for (std::size_t next = b.find('\xFF', at + first->length); next != std::string_view::npos;
             next = b.find('\xFF', next + 1)) {
            const std::optional<FrameHeader> second = frameHeaderAt(b, next, info);
            if (second && second->variable == first->variable && second->number == first->number + step) {
                return framesFault(s, at, info, ends);
            }
        }
    }
    return {};
}

} // namespace

Fault flacFault(const Sighting& seen)
{
    std::uint64_t start = 0;
    StreamInfo info;
    if (Fault fault = metadataFault(seen, start, info); !fault.empty()) {
        return fault;
    }
    if (start == 0 || start >= seen.length) {
        return {};   // the metadata goes on past what was read, or no frames follow it
    }
    std::optional<Stretch> first;
    if (start < seen.head.bytes.size()) {
        first = seen.head;
    } else if (const auto bytes = seen.further(start, static_cast<std::size_t>(std::min<std::uint64_t>(kFurtherBytes, seen.length - start)))) {
        first = Stretch{.offset = start, .bytes = *bytes};
    }
    if (first) {
        const Ends ends = first->end() == seen.length ? Ends::AtFileEnd : Ends::Cut;
        if (Fault fault = framesFault(*first, static_cast<std::size_t>(start - first->offset), info, ends); !fault.empty()) {
            return fault;
        }
    }
    if (seen.whole()) {
        return {};
    }
    if (seen.tail.offset >= start) {
        if (Fault fault = stretchFault(seen.tail, info, Ends::AtFileEnd); !fault.empty()) {
            return fault;
        }
    }
    for (const Stretch& sample : seen.samples) {
        if (sample.offset >= start) {
            if (Fault fault = stretchFault(sample, info, Ends::Cut); !fault.empty()) {
                return fault;
            }
        }
    }
    return {};
}

} // namespace look
