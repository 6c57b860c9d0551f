// A glibc locale file (LC_CTYPE, LC_TIME, ... under /usr/lib/locale): its category's magic, the
// count of its items, and each item's offset, rising from just after that table to at most the
// file's end.

#include "look/OwnKinds.h"

namespace look {

Fault glibcLocaleFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    const std::uint64_t count = le32(h, 4);
    const auto offsets = seen.at(8, static_cast<std::size_t>(4 * count));
    if (!offsets) {
        return 8 + 4 * count > seen.length ? "the table of items is longer than the file" : Fault();
    }
    std::uint64_t previous = 8 + 4 * count;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t offset = le32(*offsets, static_cast<std::size_t>(4 * i));
        if (offset < previous || offset > seen.length || (i == 0 && offset > previous + 8)) {
            return "an item's offset is out of order, or past the end";
        }
        previous = offset;
    }
    return {};
}

} // namespace look
