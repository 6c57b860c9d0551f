// An ar archive (static libraries, .deb packages): "!<arch>", then members, each a header of 60
// bytes (name, date, owner, group and mode as text, its size in decimal digits, and "`" and a line
// end) and its data, padded to an even length, one after the other to the end.

#include "look/Sighting.h"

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
        std::uint64_t unused = 0;
        if (header->substr(58, 2) != "`\n" || !digitsFit(header->substr(48, 10), size) ||
            (header->substr(16, 12) != std::string(12, ' ') && !digitsFit(header->substr(16, 12), unused))) {
            return "the header of the member at " + std::to_string(at) + " is not one";
        }
        for (const char c : header->substr(0, 16)) {
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
                return "the name of the member at " + std::to_string(at) + " is not text";
            }
        }
        at += 60 + size + (size % 2);
    }
    return at == seen.length ? Fault() : "the last member runs past the end";
}

} // namespace look
