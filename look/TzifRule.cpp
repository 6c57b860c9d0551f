// Time-zone information (TZif, as zic writes it under /usr/share/zoneinfo): a header of six
// counts, the data they size (transition times, their types, the types, the abbreviations, leap
// seconds, two sets of flags); from version 2 on the same again with 64-bit times, then a footer
// of one line between two line ends. The counts give the file's length exactly, and each
// transition's type must be one of the types.

#include "look/OwnKinds.h"

#include <algorithm>

namespace look {

namespace {

struct Counts {
    std::uint64_t utc, standard, leaps, times, types, chars;
};

Counts countsAt(std::string_view h, std::size_t at)
{
    return {.utc = be32(h, at + 20), .standard = be32(h, at + 24), .leaps = be32(h, at + 28),
            .times = be32(h, at + 32), .types = be32(h, at + 36), .chars = be32(h, at + 40)};
}

std::uint64_t dataLength(const Counts& c, std::uint64_t timeSize)
{
    return c.times * (timeSize + 1) + c.types * 6 + c.chars + c.leaps * (timeSize + 4) + c.standard + c.utc;
}

// A block's counts, and its transitions' types where the head holds them.
Fault blockFault(std::string_view h, std::size_t at, std::uint64_t timeSize)
{
    const Counts c = countsAt(h, at);
    if (c.types == 0 || c.types > 256 || c.chars == 0 || c.chars > 1024 || (c.utc != 0 && c.utc != c.types) ||
        (c.standard != 0 && c.standard != c.types)) {
        return "the header's counts are out of range";
    }
    const std::size_t typesAt = at + 44 + static_cast<std::size_t>(c.times * timeSize);
    for (std::size_t i = 0; i < c.times && typesAt + i < h.size(); ++i) {
        if (byteAt(h, typesAt + i) >= c.types) {
            return "a transition's type is not one of the types";
        }
    }
    const std::size_t typeAt = typesAt + static_cast<std::size_t>(c.times);
    for (std::size_t i = 0; i < c.types && typeAt + 6 * i + 6 <= h.size(); ++i) {
        if (byteAt(h, typeAt + 6 * i + 4) > 1 || byteAt(h, typeAt + 6 * i + 5) >= c.chars) {
            return "a local time type is out of range";
        }
    }
    return {};
}

} // namespace

Fault tzifFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (Fault fault = blockFault(h, 0, 4); !fault.empty()) {
        return fault;
    }
    std::uint64_t end = 44 + dataLength(countsAt(h, 0), 4);
    if (h[4] == '\0') {
        return end == seen.length ? Fault() : "the counts do not give the file's length";
    }
    if (end + 44 > h.size() || h.substr(static_cast<std::size_t>(end), 5) != h.substr(0, 5)) {
        return end + 44 > seen.length ? "the counts give more than the file" : "no second header where the counts say";
    }
    const std::size_t second = static_cast<std::size_t>(end);
    if (Fault fault = blockFault(h, second, 8); !fault.empty()) {
        return fault;
    }
    end += 44 + dataLength(countsAt(h, second), 8);
    // The footer: a line end, a rule of text, a line end, and nothing after it.
    const std::optional<std::string_view> footer = end < seen.length ? seen.at(end, static_cast<std::size_t>(seen.length - end))
                                                                      : std::nullopt;
    if (!footer || footer->size() < 2 || footer->front() != '\n' || footer->back() != '\n' ||
        std::any_of(footer->begin() + 1, footer->end() - 1, [](char c) { return c < 0x20 || c > 0x7E; })) {
        return "no footer line at the end where the counts say";
    }
    return {};
}

} // namespace look
