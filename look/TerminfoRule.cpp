// A compiled terminfo entry: a header of six counts (its magic, the names' size, the counts of
// booleans, numbers and strings, the string table's size), the names (text, ending in NUL), the
// booleans (0 or 1), the numbers (16 or 32 bits), the strings' offsets (into the table, or -1 and
// -2 for absent and cancelled) and the table; the counts give the length of all that, which the
// file's must equal, or exceed by an extended section that starts where they end.

#include "look/OwnKinds.h"

namespace look {

Fault terminfoFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    const bool wide = le16(h, 0) == 0x021E;
    const std::uint64_t names = le16(h, 2);
    const std::uint64_t booleans = le16(h, 4);
    const std::uint64_t numbers = le16(h, 6);
    const std::uint64_t strings = le16(h, 8);
    const std::uint64_t table = le16(h, 10);
    std::uint64_t end = 12 + names + booleans;
    end += end % 2;   // the numbers start on an even byte
    const std::uint64_t offsetsAt = end + numbers * (wide ? 4 : 2);
    end = offsetsAt + strings * 2 + table;
    if (end > seen.length || (end < seen.length && end + end % 2 + 10 > seen.length)) {
        return "the counts do not give the file's length";
    }
    if (12 + names > h.size() || h[12 + names - 1] != '\0') {
        return names > h.size() ? Fault() : "the names do not end where their size says";
    }
    for (std::uint64_t i = 12 + names; i < 12 + names + booleans && i < h.size(); ++i) {
        if (byteAt(h, static_cast<std::size_t>(i)) > 1 && byteAt(h, static_cast<std::size_t>(i)) != 0xFE) {
            return "a boolean is neither set nor clear";
        }
    }
    for (std::uint64_t i = 0; i < strings && offsetsAt + 2 * i + 2 <= h.size(); ++i) {
        const std::uint32_t offset = le16(h, static_cast<std::size_t>(offsetsAt + 2 * i));
        if (offset >= table && offset < 0xFFFE) {
            return "a string's offset lies outside the string table";
        }
    }
    return {};
}

} // namespace look
