// A gettext message catalogue (.mo): a header (magic in either byte order, revision, the count of
// strings, where the tables of original and translated strings and the hash table lie), two tables
// of (length, offset) pairs, and the strings, each ending in NUL where its length says. The
// original strings are sorted, so that a program can search them by halves.

#include "look/Sighting.h"

namespace look {

Fault gettextFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (h.size() < 28) {
        return "shorter than its header";
    }
    const bool little = le32(h, 0) == 0x950412DEu;
    const auto u32 = [little](std::string_view b, std::size_t at) { return little ? le32(b, at) : be32(b, at); };
    const std::uint64_t count = u32(h, 8);
    const std::uint64_t originals = u32(h, 12);
    const std::uint64_t translations = u32(h, 16);
    if ((u32(h, 4) >> 16) > 1 || originals + 8 * count > seen.length || translations + 8 * count > seen.length ||
        u32(h, 24) + 4 * std::uint64_t{u32(h, 20)} > seen.length) {
        return "the header's revision or tables are out of range";
    }
    std::string_view previous;
    for (std::uint64_t i = 0; i < count; ++i) {
        for (const std::uint64_t table : {originals, translations}) {
            const auto entry = seen.at(table + 8 * i, 8);
            if (!entry) {
                return {};   // past what was read
            }
            const std::uint64_t length = u32(*entry, 0);
            const std::uint64_t at = u32(*entry, 4);
            if (at + length >= seen.length) {
                return "a string lies past the end";
            }
            const auto text = seen.at(at, static_cast<std::size_t>(length + 1));
            if (text && text->back() != '\0') {
                return "a string does not end where its length says";
            }
            if (text && table == originals) {
                if (i > 0 && !previous.empty() && text->substr(0, length) < previous) {
                    return "the original strings are not in order";
                }
                previous = text->substr(0, length);
            } else if (table == originals) {
                previous = {};
            }
        }
    }
    return {};
}

} // namespace look
