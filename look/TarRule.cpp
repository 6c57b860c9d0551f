// A tar archive: a header of 512 bytes for each member, its checksum the sum of all its bytes (the
// checksum's own eight counted as spaces), then the member's data rounded up to 512; at the end two
// blocks of zeros, padded with zeros to the end of a record. A single wrong byte of a header
// changes its sum; the first header alone holds more bytes than a password has positions.

#include "look/Sighting.h"

#include <algorithm>
#include <optional>

namespace look {

namespace {

constexpr std::size_t kBlock = 512;

// A number written in octal digits, after optional spaces, ending in a space or NUL (or filling
// the field); GNU tar's base-256 form (first byte 0x80) for large sizes.
std::optional<std::uint64_t> numberIn(std::string_view field)
{
    if (!field.empty() && static_cast<unsigned char>(field[0]) == 0x80) {
        std::uint64_t value = 0;
        for (std::size_t i = 1; i < field.size(); ++i) {
            value = value << 8 | byteAt(field, i);
        }
        return value;
    }
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') {
        ++i;
    }
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i, ++digits) {
        value = value << 3 | static_cast<unsigned>(field[i] - '0');
    }
    for (; i < field.size(); ++i) {
        if (field[i] != ' ' && field[i] != '\0') {
            return std::nullopt;
        }
    }
    return digits > 0 ? std::optional(value) : std::nullopt;
}

bool sumFits(std::string_view header)
{
    const std::optional<std::uint64_t> written = numberIn(header.substr(148, 8));
    if (!written) {
        return false;
    }
    std::uint64_t unsignedSum = 0;
    std::int64_t signedSum = 0;   // what some old tars wrote
    for (std::size_t i = 0; i < kBlock; ++i) {
        const char c = i >= 148 && i < 156 ? ' ' : header[i];
        unsignedSum += static_cast<unsigned char>(c);
        signedSum += static_cast<signed char>(c);
    }
    return *written == unsignedSum || static_cast<std::int64_t>(*written) == signedSum;
}

bool typeKnown(char type)
{
    return type == '\0' || (type >= '0' && type <= '7') ||
           std::string_view("gxLKSVMDNAEIX").find(type) != std::string_view::npos;
}

} // namespace

Fault tarHeadersFault(std::string_view bytes, bool& ended)
{
    ended = false;
    std::uint64_t at = 0;
    while (at + kBlock <= bytes.size()) {
        const std::string_view header = bytes.substr(static_cast<std::size_t>(at), kBlock);
        if (std::all_of(header.begin(), header.end(), [](char c) { return c == '\0'; })) {
            // The end: a second block of zeros follows (data after it is no concern of the archive's).
            const std::string_view next = bytes.substr(static_cast<std::size_t>(at) + kBlock, kBlock);
            if (!std::all_of(next.begin(), next.end(), [](char c) { return c == '\0'; })) {
                return "a block of zeros at " + std::to_string(at) + " is not followed by another";
            }
            ended = next.size() == kBlock;
            return {};
        }
        if (!sumFits(header)) {
            return "the checksum of the header at " + std::to_string(at) + " does not match";
        }
        if (!typeKnown(header[156])) {
            return "the header at " + std::to_string(at) + " is of no known type";
        }
        const std::optional<std::uint64_t> size = numberIn(header.substr(124, 12));
        if (!size) {
            return "the header at " + std::to_string(at) + " gives no size";
        }
        // Links, folders and devices hold no data, whatever their size field says.
        const bool holdsData = std::string_view("123456").find(header[156]) == std::string_view::npos;
        at += kBlock + (holdsData ? (*size + kBlock - 1) / kBlock * kBlock : 0);
    }
    return {};
}

Fault tarFault(const Sighting& seen)
{
    bool ended = false;
    if (Fault fault = tarHeadersFault(seen.head.bytes, ended); !fault.empty()) {
        return fault;
    }
    if (ended || seen.whole()) {
        return {};
    }
    // A large archive ends with its two blocks of zeros, and zeros to the end of its record.
    const std::string_view tail = seen.tail.bytes;
    const std::string_view end = tail.substr(tail.size() - std::min<std::size_t>(tail.size(), 2 * kBlock));
    if (!std::all_of(end.begin(), end.end(), [](char c) { return c == '\0'; })) {
        return "the archive does not end with two blocks of zeros";
    }
    return {};
}

} // namespace look
