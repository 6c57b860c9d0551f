// An Apple icon set (.icns): "icns" and the file's length, then elements, each a type of four
// printable characters and a length that counts its own header, one after another to the end. A
// table of contents ("TOC "), where there is one, repeats the type and length of each element after
// it; a type a byte or two off one of Apple's is a typo's mark; an element that holds a PNG is
// judged as the PNG it is (its chunks' CRCs). The older
// elements have sizes of their own: masks and one-bit icons a fixed length, and the 24-bit icons
// (is32, il32, ih32, it32) their three channels packed in runs that must fill each channel exactly
// and end with the element: a wrong byte among the runs' counts breaks that.

#include "look/Sighting.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace look {

namespace {

constexpr std::uint64_t kHeader = 8;

bool printableType(std::string_view type)
{
    return std::all_of(type.begin(), type.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

struct Element {
    std::string_view type;
    std::uint64_t at = 0;
    std::uint64_t length = 0;
};

// The types of element Apple's tools write.
constexpr std::string_view kTypes[] = {
    "ICON", "ICN#", "icm#", "icm4", "icm8", "ics#", "ics4", "ics8", "is32", "s8mk", "icl4", "icl8", "il32", "l8mk",
    "ich#", "ich4", "ich8", "ih32", "h8mk", "it32", "t8mk", "icp4", "icp5", "icp6", "ic04", "ic05", "ic07", "ic08",
    "ic09", "ic10", "ic11", "ic12", "ic13", "ic14", "icsb", "icsB", "sb24", "SB24", "TOC ", "icnV", "name", "info"};

// Whether a type is none of those but one of them with one or two bytes changed: what a nearly-right
// password leaves of a type (a type of the future would differ more, or be named as it is).
bool typeChanged(std::string_view type)
{
    if (std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes)) {
        return false;
    }
    return std::any_of(std::begin(kTypes), std::end(kTypes), [type](std::string_view known) {
        int differ = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            differ += known[i] != type[i];
        }
        return differ <= 2;
    });
}

// The side of the icon of a packed 24-bit element, or 0 for another type.
std::size_t packedSide(std::string_view type)
{
    return type == "is32" ? 16 : type == "il32" ? 32 : type == "ih32" ? 48 : type == "it32" ? 128 : 0;
}

// The fixed length of an element's data, or 0 where it has none.
std::uint64_t fixedLength(std::string_view type)
{
    constexpr std::pair<std::string_view, std::uint64_t> kFixed[] = {
        {"ics#", 64}, {"ICN#", 256}, {"ich#", 576}, {"s8mk", 256}, {"l8mk", 1024}, {"h8mk", 2304}, {"t8mk", 16384}};
    for (const auto& [name, length] : kFixed) {
        if (type == name) {
            return length;
        }
    }
    return 0;
}

// A packed 24-bit icon's data: each channel's runs (a count below 0x80 and that many bytes plus
// one, or a count from 0x80 and one byte repeated that many times less 125) fill it exactly.
bool packedFits(std::string_view data, std::size_t side)
{
    const std::size_t channel = side * side;
    std::size_t at = 0;
    for (int c = 0; c < 3; ++c) {
        std::size_t filled = 0;
        while (filled < channel) {
            if (at >= data.size()) {
                return false;
            }
            const unsigned count = byteAt(data, at);
            const std::size_t run = count < 0x80 ? count + 1 : count - 125;
            at += count < 0x80 ? run + 1 : 2;
            filled += run;
        }
        if (filled != channel || at > data.size()) {
            return false;
        }
    }
    return at == data.size();
}

} // namespace

Fault icnsFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (h.size() < kHeader) {
        return "shorter than an icon set's header";
    }
    const std::uint64_t end = be32(h, 4);
    if (end < kHeader || end > seen.length) {
        return "an icon set's length beyond the file's";
    }
    std::vector<Element> elements;
    std::uint64_t at = kHeader;
    while (at < end) {
        const auto header = seen.at(at, kHeader);
        if (!header) {
            break;   // past what was read
        }
        const Element element{.type = header->substr(0, 4), .at = at, .length = be32(*header, 4)};
        if (!printableType(element.type) || typeChanged(element.type) || element.length < kHeader ||
            at + element.length > end) {
            return "an icon set's element at " + std::to_string(at) + " that is not one";
        }
        elements.push_back(element);
        at += element.length;
    }
    if (!elements.empty() && elements.front().type == "TOC ") {
        const Element& toc = elements.front();
        for (std::size_t i = 1; i < elements.size() && kHeader * (i + 1) <= toc.length; ++i) {
            const auto entry = seen.at(toc.at + kHeader * i, kHeader);
            if (entry && (entry->substr(0, 4) != elements[i].type || be32(*entry, 4) != elements[i].length)) {
                return "an icon set's table of contents that does not match its element " + std::to_string(i);
            }
        }
    }
    for (const Element& element : elements) {
        const std::uint64_t fixed = fixedLength(element.type);
        if (fixed != 0 && element.length != kHeader + fixed) {
            return "an icon set's element at " + std::to_string(element.at) + " of the wrong length for its type";
        }
        if (const std::size_t side = packedSide(element.type); side != 0) {
            // it32's data starts with four zeros
            const std::uint64_t skip = element.type == "it32" ? 4 : 0;
            const auto data = seen.at(element.at + kHeader + skip, static_cast<std::size_t>(element.length - kHeader - std::min(skip, element.length - kHeader)));
            if (data && !packedFits(*data, side)) {
                return "an icon set's packed icon at " + std::to_string(element.at) + " does not fill its channels";
            }
        }
        const auto start = seen.at(element.at + kHeader, 8);
        if (start && *start == "\x89PNG\r\n\x1A\n") {
            const PartJudged png = judgedAsItIs(seen, element.at + kHeader, element.length - kHeader);
            if (!png.fault.empty()) {
                return "an icon set's PNG at " + std::to_string(element.at + kHeader) + ": " + png.fault;
            }
        }
    }
    return afterEnd(seen, end, {});
}

} // namespace look
