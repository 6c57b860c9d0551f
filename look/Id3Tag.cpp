// An ID3v2 tag: a header (version, flags, a size in seven-bit bytes), then frames, each with an id
// of capitals and digits, a size and flags, chained up to the tag's end or to its padding of zeros.

#include "look/Id3Tag.h"

#include <algorithm>

namespace look {

namespace {

// A size in seven-bit bytes ("syncsafe"); -1 where a byte has its top bit.
long long syncsafe(std::string_view b, std::size_t at, std::size_t count)
{
    long long size = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (byteAt(b, at + i) & 0x80) {
            return -1;
        }
        size = size << 7 | byteAt(b, at + i);
    }
    return size;
}

struct FrameHeader {
    std::string_view id;
    std::uint64_t size = 0;
    bool plain = true;   // its data neither compressed, encrypted nor unsynchronised
};

// The frame header at `at` of a tag of `major` version; why it is not one, in `fault`.
FrameHeader frameHeaderAt(std::string_view h, std::size_t at, unsigned major, Fault& fault)
{
    FrameHeader frame;
    const std::size_t idLength = major == 2 ? 3 : 4;
    frame.id = h.substr(at, idLength);
    if (!std::all_of(frame.id.begin(), frame.id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); })) {
        fault = "an ID3 frame's id is not one at " + std::to_string(at);
        return frame;
    }
    if (major == 2) {
        frame.size = byteAt(h, at + 3) << 16 | be16(h, at + 4);
        return frame;
    }
    const long long safe = syncsafe(h, at + 4, 4);
    frame.size = major == 4 && safe >= 0 ? static_cast<std::uint64_t>(safe) : be32(h, at + 4);
    const unsigned status = byteAt(h, at + 8);
    const unsigned format = byteAt(h, at + 9);
    if ((major == 3 && ((status & 0x1F) != 0 || (format & 0x1F) != 0)) ||
        (major == 4 && ((status & 0x8F) != 0 || (format & 0xB0) != 0))) {
        fault = "an ID3 frame's flags are not ones at " + std::to_string(at);
    }
    frame.plain = major == 3 ? (format & 0xC0) == 0 : (format & 0x0F) == 0;
    return frame;
}

// Text in an ID3 frame, of `encoding`: no control characters in Latin-1 or UTF-8 but line ends and
// the zeros between values; UTF-16 with its byte-order mark (encoding 1).
bool textFits(std::string_view text, unsigned encoding)
{
    if (encoding == 1 && !text.empty()) {
        return text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF");
    }
    if (encoding == 0 || encoding == 3) {
        return std::none_of(text.begin(), text.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u != 0 && u < 0x20 && u != '\n' && u != '\r' && u != '\t';
        });
    }
    return true;
}

// The content of a whole frame, from `at` in the file: text frames' encodings and text; a picture's
// fields, and the picture judged as what it is.
Fault contentFault(const Sighting& seen, std::size_t at, const FrameHeader& frame, unsigned major)
{
    const std::string_view data = seen.head.bytes.substr(at, static_cast<std::size_t>(frame.size));
    if (data.empty() || !frame.plain) {
        return {};
    }
    const unsigned encoding = byteAt(data, 0);
    const bool text = frame.id[0] == 'T';
    const bool picture = frame.id == "APIC" || frame.id == "PIC";
    if (!text && !picture && frame.id != "COMM" && frame.id != "USLT" && frame.id != "COM" && frame.id != "ULT") {
        return {};
    }
    if (encoding > 3) {
        return "an ID3 frame's text encoding is none at " + std::to_string(at);
    }
    if (text) {
        return textFits(data.substr(1), encoding) ? Fault() : "an ID3 text frame's text is not text at " + std::to_string(at);
    }
    if (!picture) {
        return {};
    }
    // Picture: a MIME type (major 2: a three-letter format), its type, a description, the picture.
    std::size_t i = 1;
    if (major == 2) {
        i += 3;
    } else {
        const std::size_t zero = data.find('\0', 1);
        if (zero == std::string_view::npos || !textFits(data.substr(1, zero - 1), 0)) {
            return "an ID3 picture's MIME type is not one at " + std::to_string(at);
        }
        i = zero + 1;
    }
    if (i >= data.size() || byteAt(data, i) > 20) {
        return "an ID3 picture's type is none at " + std::to_string(at);
    }
    ++i;
    const bool wide = encoding == 1 || encoding == 2;
    for (; i < data.size(); i += wide ? 2 : 1) {
        if (data[i] == '\0' && (!wide || (i + 1 < data.size() && data[i + 1] == '\0'))) {
            i += wide ? 2 : 1;
            const PartJudged judged = judgedAsItIs(seen, at + i, data.size() - i);
            return judged.fault.empty() ? Fault() : "the picture in the ID3 tag: " + judged.fault;
        }
    }
    return "an ID3 picture's description is not ended at " + std::to_string(at);
}

} // namespace

Fault id3TagFault(const Sighting& seen, std::uint64_t& end)
{
    end = 0;
    const std::string_view h = seen.head.bytes;
    if (!h.starts_with("ID3") || h.size() < 10) {
        return {};
    }
    const unsigned major = byteAt(h, 3);
    const unsigned flags = byteAt(h, 5);
    const long long size = syncsafe(h, 6, 4);
    if (major < 2 || major > 4 || byteAt(h, 4) == 0xFF) {
        return "an ID3 tag of no known version";
    }
    if (size < 0 || (flags & (major == 2 ? 0x3F : major == 3 ? 0x1F : 0x0F)) != 0) {
        return "an ID3 tag's size or flags are not ones";
    }
    end = 10 + static_cast<std::uint64_t>(size) + (major == 4 && (flags & 0x10) ? 10 : 0);
    if (end > seen.length) {
        return "an ID3 tag longer than the file";
    }
    if ((major < 4 && (flags & 0x80)) || (flags & 0x40)) {
        return {};   // unsynchronised throughout, or with an extended header: its frames are not walked
    }
    const std::size_t header = major == 2 ? 6 : 10;
    const auto tagEnd = static_cast<std::size_t>(std::min<std::uint64_t>(10 + static_cast<std::uint64_t>(size), h.size()));
    std::size_t at = 10;
    while (at + header <= tagEnd) {
        if (h[at] == '\0') {   // padding, to the tag's end
            return h.substr(at, tagEnd - at).find_first_not_of('\0') == std::string_view::npos
                       ? Fault()
                       : "an ID3 tag's padding is not zeros at " + std::to_string(at);
        }
        Fault fault;
        const FrameHeader frame = frameHeaderAt(h, at, major, fault);
        if (!fault.empty()) {
            return fault;
        }
        if (at + header + frame.size > 10 + static_cast<std::uint64_t>(size)) {
            return "an ID3 frame runs past its tag at " + std::to_string(at);
        }
        if (at + header + frame.size <= h.size()) {
            if (Fault content = contentFault(seen, at + header, frame, major); !content.empty()) {
                return content;
            }
        }
        at += header + static_cast<std::size_t>(frame.size);
    }
    return {};
}

} // namespace look
