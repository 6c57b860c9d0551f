// MPEG audio (MP3 and its kin) and AAC in ADTS frames: after an ID3v2 tag, if any, frames one
// after another, each header giving the length that leads to the next, and all of a stream's
// headers agreeing on what does not change within it (version, layer, sample rate, channels), with
// a layer III frame's CRC where it has one. The tag's own frames chain up to its padding, and a
// picture in it is judged as what it is. Judged through the head (or, where the tag fills it, the
// first frames after the tag, read further), and in the tail and every sample, from the first
// frames found there: a nearly-right password leaves wrong bytes in every few frames' headers.

#include "look/Id3Tag.h"
#include "look/Sighting.h"

#include <algorithm>

#include <array>

namespace look {

namespace {

// The length of the MPEG audio frame whose header is at `at`; 0 where no valid header is there,
// -1 for a free-format frame, whose length no header gives.
long mpegFrameLength(std::string_view b, std::size_t at)
{
    if (at + 4 > b.size() || byteAt(b, at) != 0xFF || (byteAt(b, at + 1) & 0xE0) != 0xE0) {
        return 0;
    }
    const unsigned version = (byteAt(b, at + 1) >> 3) & 3;   // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const unsigned layer = (byteAt(b, at + 1) >> 1) & 3;     // 1: III, 2: II, 3: I
    const unsigned bitrateIndex = byteAt(b, at + 2) >> 4;
    const unsigned rateIndex = (byteAt(b, at + 2) >> 2) & 3;
    const unsigned padding = (byteAt(b, at + 2) >> 1) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 15 || rateIndex == 3 || (byteAt(b, at + 3) & 3) == 2) {
        return 0;   // reserved values (the last: the emphasis)
    }
    if (bitrateIndex == 0) {
        return -1;
    }
    static constexpr std::array<std::array<unsigned, 15>, 5> kbps{{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},   // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},      // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},       // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},      // MPEG-2/2.5 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2/2.5 layers II, III
    }};
    static constexpr std::array<unsigned, 3> kRates{44100, 48000, 32000};
    const bool one = version == 3;
    const unsigned rate = kRates[rateIndex] >> (one ? 0 : version == 2 ? 1 : 2);
    const unsigned table = one ? 3 - layer : (layer == 3 ? 3 : 4);
    const unsigned long bitrate = kbps[table][bitrateIndex] * 1000ul;
    if (layer == 3) {
        return static_cast<long>((12 * bitrate / rate + padding) * 4);
    }
    const unsigned long perSample = (layer == 1 && !one) ? 72 : 144;
    return static_cast<long>(perSample * bitrate / rate + padding);
}

// What every MPEG audio frame of a stream shares: version, layer, CRC or none, sample rate, mono
// or two channels (stereo and joint stereo may alternate), emphasis. The encoder's first frame (a
// Xing or Info header) may differ in the copyright and original bits, so those are left out.
std::uint32_t mpegShared(std::string_view b, std::size_t at)
{
    return byteAt(b, at + 1) << 16 | (byteAt(b, at + 2) & 0x0C) << 8 | (byteAt(b, at + 3) & 0x83);
}

// Where a layer III frame carries a CRC (its protection bit clear), whether it fits: CRC-16 (0x8005,
// from all ones) over the header's last two bytes and the side information.
bool mpegCrcFits(std::string_view b, std::size_t at)
{
    const unsigned layer = (byteAt(b, at + 1) >> 1) & 3;
    if ((byteAt(b, at + 1) & 1) != 0 || layer != 1) {
        return true;   // none, or one over fields of layers I and II this rule does not read
    }
    const bool one = ((byteAt(b, at + 1) >> 3) & 3) == 3;
    const bool mono = (byteAt(b, at + 3) >> 6) == 3;
    const std::size_t side = one ? (mono ? 17 : 32) : (mono ? 9 : 17);
    if (at + 6 + side > b.size()) {
        return true;   // not read
    }
    std::uint32_t crc = 0xFFFF;
    const auto feed = [&crc](unsigned byte) {
        for (int k = 7; k >= 0; --k) {
            const bool top = ((crc >> 15) ^ (byte >> k)) & 1;
            crc = (crc << 1) & 0xFFFF;
            if (top) {
                crc ^= 0x8005;
            }
        }
    };
    feed(byteAt(b, at + 2));
    feed(byteAt(b, at + 3));
    for (std::size_t i = 0; i < side; ++i) {
        feed(byteAt(b, at + 6 + i));
    }
    return crc == be16(b, at + 4);
}

// The length of the ADTS frame whose header is at `at`; 0 where no valid header is there.
long adtsFrameLength(std::string_view b, std::size_t at)
{
    if (at + 7 > b.size() || byteAt(b, at) != 0xFF || (byteAt(b, at + 1) & 0xF6) != 0xF0 ||
        ((byteAt(b, at + 2) >> 2) & 0x0F) > 12) {
        return 0;
    }
    const long length = static_cast<long>((byteAt(b, at + 3) & 3) << 11 | byteAt(b, at + 4) << 3 | byteAt(b, at + 5) >> 5);
    const long header = (byteAt(b, at + 1) & 1) ? 7 : 9;
    return length >= header ? length : 0;
}

// What every ADTS frame of a stream shares: version, CRC or none, profile, sample rate, channels.
std::uint32_t adtsShared(std::string_view b, std::size_t at)
{
    return byteAt(b, at + 1) << 16 | byteAt(b, at + 2) << 8 | (byteAt(b, at + 3) & 0xF0);
}

bool noCrcRead(std::string_view, std::size_t)
{
    return true;
}

struct Framing {
    long (*length)(std::string_view, std::size_t);
    std::uint32_t (*shared)(std::string_view, std::size_t);
    bool (*crcFits)(std::string_view, std::size_t);
    const char* what;
};

const Framing kMpeg{.length = mpegFrameLength, .shared = mpegShared, .crcFits = mpegCrcFits, .what = "MPEG audio"};
const Framing kAdts{.length = adtsFrameLength, .shared = adtsShared, .crcFits = noCrcRead, .what = "AAC"};

// Whether `rest` starts a tag that may follow (or, in a file put together of several, come
// between) the frames.
bool tagStarts(std::string_view rest)
{
    return rest.starts_with("TAG") || rest.starts_with("APETAGEX") || rest.starts_with("LYRICSBEGIN") ||
           rest.starts_with("ID3");
}

// Whether the stretch read ends where the file does, or is cut off where more follows.
enum class StretchEnds { Cut, AtFileEnd };

struct Chain {
    const Framing& framing;
    std::uint32_t shared = 0;   // the shared fields of the stream's frames; 0 until one is seen
    int frames = 0;
};

// Follows the frames of `s` from `at` to its end: each header valid, agreeing with the stream's, its
// CRC fitting; at the file's end, nothing but a tag or a few bytes after the last frame.
Fault chainFault(const Stretch& s, std::size_t at, Chain& chain, StretchEnds ends)
{
    const std::string_view b = s.bytes;
    while (at < b.size()) {
        const long length = chain.framing.length(b, at);
        if (length < 0) {
            return {};   // free format: no length to follow
        }
        const std::string_view rest = b.substr(at);
        if (length == 0) {
            const bool cutHeader = rest.size() < 7 && ends == StretchEnds::Cut;
            if (cutHeader || (chain.frames > 0 && (tagStarts(rest) || (ends == StretchEnds::AtFileEnd && rest.size() < 4)))) {
                return {};
            }
            return std::string("no ") + chain.framing.what + " frame where the one before ends, at " +
                   std::to_string(s.offset + at);
        }
        // The first frame may be the encoder's own header; the stream's fields are the second's.
        if (chain.frames == 1 && chain.shared == 0) {
            chain.shared = chain.framing.shared(b, at);
        } else if (chain.frames >= 1 && chain.framing.shared(b, at) != chain.shared) {
            return std::string("an ") + chain.framing.what + " frame's header does not agree with the stream's, at " +
                   std::to_string(s.offset + at);
        }
        if (!chain.framing.crcFits(b, at)) {
            return std::string("the CRC of an ") + chain.framing.what + " frame does not match, at " +
                   std::to_string(s.offset + at);
        }
        ++chain.frames;
        at += static_cast<std::size_t>(length);
    }
    if (at > b.size() && ends == StretchEnds::AtFileEnd) {
        return std::string("the last ") + chain.framing.what + " frame runs past the end";
    }
    return {};
}

// In a stretch from the middle or the end of the frames: the first two frames in a row that agree
// with the stream's, and all frames from there.
Fault framesInStretchFault(const Stretch& s, Chain stream, StretchEnds ends)
{
    const std::string_view b = s.bytes;
    for (std::size_t i = 0; i + 4 <= b.size() && i < 8192; ++i) {
        const long length = stream.framing.length(b, i);
        if (length <= 0 || stream.framing.shared(b, i) != stream.shared) {
            continue;
        }
        const auto next = i + static_cast<std::size_t>(length);
        if (next + 4 <= b.size() &&
            (stream.framing.length(b, next) <= 0 || stream.framing.shared(b, next) != stream.shared)) {
            continue;
        }
        stream.frames = 2;
        return chainFault(s, i, stream, ends);
    }
    if (tagStarts(b) || b.find_first_not_of('\0') == std::string_view::npos) {
        return {};
    }
    return std::string("no ") + stream.framing.what + " frames in the " + std::to_string(b.size()) + " bytes read at " +
           std::to_string(s.offset);
}

Fault framesFault(const Sighting& seen, const Framing& framing)
{
    std::uint64_t start = 0;
    if (Fault fault = id3TagFault(seen, start); !fault.empty()) {
        return fault;
    }
    // Some writers pad the tag beyond its size with zeros.
    while (start < seen.head.bytes.size() && seen.head.bytes[static_cast<std::size_t>(start)] == '\0') {
        ++start;
    }
    Stretch first = seen.head;
    StretchEnds ends = seen.whole() ? StretchEnds::AtFileEnd : StretchEnds::Cut;
    if (start >= seen.head.bytes.size() && start < seen.length) {
        // The tag fills the head: the first frames after it, read further.
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(16 * 1024, seen.length - start));
        const std::optional<std::string_view> after = seen.further(start, count);
        if (!after) {
            return {};
        }
        first = {.offset = start, .bytes = *after};
        ends = start + count == seen.length ? StretchEnds::AtFileEnd : StretchEnds::Cut;
    }
    Chain chain{.framing = framing};
    if (Fault fault = chainFault(first, static_cast<std::size_t>(start - first.offset), chain, ends); !fault.empty()) {
        return fault;
    }
    if (chain.frames < 2 || seen.whole()) {
        return {};
    }
    if (seen.tail.offset >= start) {
        if (Fault fault = framesInStretchFault(seen.tail, chain, StretchEnds::AtFileEnd); !fault.empty()) {
            return fault;
        }
    }
    for (const Stretch& sample : seen.samples) {
        if (sample.offset >= start) {
            if (Fault fault = framesInStretchFault(sample, chain, StretchEnds::Cut); !fault.empty()) {
                return fault;
            }
        }
    }
    return {};
}

} // namespace

Fault mpegAudioFault(const Sighting& seen)
{
    return framesFault(seen, kMpeg);
}

Fault adtsFault(const Sighting& seen)
{
    return framesFault(seen, kAdts);
}

} // namespace look
