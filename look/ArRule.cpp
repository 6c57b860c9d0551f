// An ar archive (static libraries, .deb packages): "!<arch>", then members, each a header of 60
// bytes (name, date, owner and group in decimal digits, mode in octal ones, each padded with spaces
// or all spaces, its size in decimal digits, and "`" and a line end) and its data, padded to an even
// length, one after the other to the end. A static library's symbol table (the member named "/")
// holds a count and that many offsets of members' headers, in their order.

#include "look/Sighting.h"

#include <algorithm>

namespace look {

namespace {

// A field of decimal digits padded with spaces.
bool digitsFit(std::string_view field, std::uint64_t& value)
{
    value = 0;
    std::size_t i = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + static_cast<unsigned>(field[i] - '0');
    }
    const bool digits = i > 0;
    for (; i < field.size(); ++i) {
        if (field[i] != ' ') {
            return false;
        }
    }
    return digits;
}

// A field of octal digits padded with spaces.
bool octalFits(std::string_view field)
{
    const std::size_t digits = field.find_first_not_of("01234567");
    return digits != 0 && (digits == std::string_view::npos || field.find_first_not_of(' ', digits) == std::string_view::npos);
}

// The fields of a header but its name and size: date, owner and group, mode.
bool fieldsFit(std::string_view header)
{
    const auto blank = [](std::string_view f) { return f.find_first_not_of(' ') == std::string_view::npos; };
    std::uint64_t unused = 0;
    for (const std::string_view f : {header.substr(16, 12), header.substr(28, 6), header.substr(34, 6)}) {
        if (!blank(f) && !digitsFit(f, unused)) {
            return false;
        }
    }
    return blank(header.substr(40, 8)) || octalFits(header.substr(40, 8));
}

// The symbol table of a static library (GNU's, the member "/" of `size` bytes at `at`): a count,
// then that many big-endian offsets, rising, each of a member's header.
Fault symbolTableFault(const Sighting& seen, std::uint64_t at, std::uint64_t size)
{
    const auto count = seen.at(at, 4);
    if (!count) {
        return {};
    }
    const std::uint64_t n = be32(*count, 0);
    if (4 + 4 * n > size) {
        return "the symbol table's count runs past it";
    }
    const auto offsets = seen.at(at + 4, static_cast<std::size_t>(std::min<std::uint64_t>(4 * n, 4096)));
    if (!offsets) {
        return {};
    }
    std::uint64_t previous = at + size;
    for (std::size_t i = 0; i + 4 <= offsets->size(); i += 4) {
        const std::uint64_t offset = be32(*offsets, i);
        if (offset < previous || offset + 60 > seen.length) {
            return "the symbol table's offsets do not rise through the members";
        }
        if (const auto end = seen.at(offset + 58, 2); end && *end != "`\n") {
            return "an offset of the symbol table is of no member's header";
        }
        previous = offset;
    }
    return {};
}

} // namespace

Fault arFault(const Sighting& seen)
{
    std::uint64_t at = 8;
    while (at < seen.length) {
        const auto header = seen.at(at, 60);
        if (!header) {
            return at + 60 > seen.length ? "a member's header runs past the end" : Fault();
        }
        std::uint64_t size = 0;
        if (header->substr(58, 2) != "`\n" || !digitsFit(header->substr(48, 10), size) || !fieldsFit(*header)) {
            return "the header of the member at " + std::to_string(at) + " is not one";
        }
        for (const char c : header->substr(0, 16)) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
                return "the name of the member at " + std::to_string(at) + " is not text";
            }
        }
        if (at == 8 && header->substr(0, 16) == "/               ") {
            if (Fault fault = symbolTableFault(seen, at + 60, size); !fault.empty()) {
                return fault;
            }
        }
        at += 60 + size + (size % 2);
    }
    return at == seen.length ? Fault() : "the last member runs past the end";
}

} // namespace look
