// AIFF and AIFF-C (and any other IFF form, by its chunks alone): "FORM", the length of what follows, "AIFF" or "AIFC", then chunks (an id of four
// printable characters, a big-endian length, the data, a byte to make it even) that chain to the
// end the FORM length gives, which is the file's end (or what follows is judged as what it is).
// An AIFF or AIFF-C form has one common chunk, and a sound chunk where it has frames; the common
// chunk's rate is a whole number of hertz in an 80-bit float, and uncompressed sound fills the
// sound chunk exactly: frames x channels x bytes per sample.

#include "look/Sighting.h"

#include <algorithm>
#include <array>

namespace look {

namespace {

bool printableId(std::string_view id)
{
    return id.size() == 4 && std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

enum class Form { Aiff, Aifc, Other };

struct Common {
    unsigned channels = 0;
    std::uint32_t frames = 0;
    unsigned bits = 0;
    bool compressed = false;
};

// The common chunk: channels, frames, sample size, and the rate as an 80-bit float (a 15-bit
// exponent biased by 16383, a 64-bit mantissa with its top bit set), which must be a whole number
// of hertz from 1 to 1 000 000; AIFF-C adds the compression's id.
Fault commonFault(std::string_view c, Form form, Common& common)
{
    if (c.size() < (form == Form::Aifc ? 22u : 18u)) {
        return "a common chunk too short";
    }
    common.channels = be16(c, 0);
    common.frames = be32(c, 2);
    common.bits = be16(c, 6);
    const unsigned exponent = be16(c, 8);
    const std::uint64_t mantissa = std::uint64_t{be32(c, 10)} << 32 | be32(c, 14);
    const int shift = static_cast<int>(exponent) - 16383;
    if (common.channels == 0 || common.bits == 0 || common.bits > 32 || shift < 0 || shift > 19 ||
        (mantissa >> 63) == 0 || (mantissa << (shift + 1)) != 0) {
        return "the common chunk's fields are out of range";
    }
    if (form == Form::Aifc) {
        const std::string_view compression = c.substr(18, 4);
        common.compressed = compression != "NONE" && compression != "twos" && compression != "sowt" &&
                            compression != "raw " && compression != "fl32" && compression != "fl64" &&
                            compression != "in24" && compression != "in32";
        if (!printableId(compression)) {
            return "the compression's id is not one";
        }
    }
    return {};
}

} // namespace

Fault aiffFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (h.size() < 12) {
        return {};
    }
    if (!h.starts_with("FORM")) {
        return "no FORM";
    }
    const std::string_view type = h.substr(8, 4);
    const Form form = type == "AIFC" ? Form::Aifc : type == "AIFF" ? Form::Aiff : Form::Other;
    // The IFF forms in use: sound, pictures, animations, music, text.
    static constexpr std::array<std::string_view, 12> kForms{"AIFF", "AIFC", "8SVX", "16SV", "MAUD", "ILBM", "PBM ",
                                                             "ACBM", "ANIM", "SMUS", "FTXT", "DJVU"};
    if (std::find(kForms.begin(), kForms.end(), type) == kForms.end()) {
        return "a FORM of no known type";
    }
    const std::uint64_t end = 8 + std::uint64_t{be32(h, 4)};
    if (end > seen.length) {
        return "the file is shorter than its FORM length";
    }
    Common common;
    bool commonSeen = false;   // and judged
    bool commonFound = false;
    bool soundFound = false;
    std::uint64_t at = 12;
    while (at + 8 <= end) {
        const std::optional<std::string_view> header = seen.further(at, 8);
        if (!header) {
            return {};   // not read
        }
        const std::string_view id = header->substr(0, 4);
        const std::uint32_t size = be32(*header, 4);
        if (!printableId(id) || at + 8 + size > end) {
            return "no chunk that fits at " + std::to_string(at);
        }
        commonFound = commonFound || id == "COMM";
        soundFound = soundFound || id == "SSND";
        if (id == "COMM" && form != Form::Other && at + 8 + size <= h.size()) {
            if (Fault fault = commonFault(h.substr(static_cast<std::size_t>(at + 8), size), form, common); !fault.empty()) {
                return fault;
            }
            commonSeen = true;
        }
        // The sound chunk's block size: 0 but for sound aligned to blocks, which no program writes.
        if (id == "SSND" && at + 16 <= h.size() && be32(h, static_cast<std::size_t>(at + 12)) != 0) {
            return "the sound chunk's block size is not 0";
        }
        if (id == "SSND" && commonSeen && !common.compressed && at + 16 <= h.size() &&
            size != 8 + std::uint64_t{be32(h, static_cast<std::size_t>(at + 8))} +
                        std::uint64_t{common.frames} * common.channels * ((common.bits + 7) / 8)) {
            return "the sound chunk does not hold the common chunk's frames";
        }
        at += 8 + size + (size & 1);
    }
    if (at != end && at != end + 1) {
        return "the chunks do not end where the FORM length does";
    }
    if (form != Form::Other && (!commonFound || (commonSeen && common.frames > 0 && !soundFound))) {
        return "no common chunk, or no sound chunk for its frames";
    }
    return afterEnd(seen, std::min(at, end), {});
}

} // namespace look
