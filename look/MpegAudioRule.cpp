// MPEG audio (MP3 and its kin) and AAC in ADTS frames: after an ID3v2 tag, if any, frames one
// after another, each header giving the length that leads to the next. Judged through the head:
// random bytes that happen to start like a frame header give no second one where the first says.

#include "look/Sighting.h"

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
    if (version == 1 || layer == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return 0;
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

Fault framesFault(const Sighting& seen, long (*frameLength)(std::string_view, std::size_t), const char* what)
{
    const std::string_view h = seen.head.bytes;
    std::size_t at = 0;
    if (h.starts_with("ID3") && h.size() >= 10) {
        const std::size_t size = (byteAt(h, 6) & 0x7F) << 21 | (byteAt(h, 7) & 0x7F) << 14 | (byteAt(h, 8) & 0x7F) << 7 |
                                 (byteAt(h, 9) & 0x7F);
        at = 10 + size + ((byteAt(h, 5) & 0x10) ? 10 : 0);
        // Some writers pad the tag beyond its size with zeros.
        while (at < h.size() && h[at] == '\0') {
            ++at;
        }
    }
    int frames = 0;
    while (at < h.size()) {
        const long length = frameLength(h, at);
        if (length < 0) {
            return {};   // free format: no length to follow
        }
        if (length == 0) {
            if (frames > 0 && seen.whole() && (h.substr(at).starts_with("TAG") || h.substr(at).starts_with("APETAGEX") ||
                                               h.size() - at < 4)) {
                return {};   // the tags after the last frame
            }
            return std::string("no ") + what + " frame where the one before ends, at " + std::to_string(at);
        }
        ++frames;
        at += static_cast<std::size_t>(length);
    }
    return at == h.size() || !seen.whole() ? Fault() : std::string("the last ") + what + " frame runs past the end";
}

} // namespace

Fault mpegAudioFault(const Sighting& seen)
{
    return framesFault(seen, mpegFrameLength, "MPEG audio");
}

Fault adtsFault(const Sighting& seen)
{
    return framesFault(seen, adtsFrameLength, "AAC");
}

} // namespace look
