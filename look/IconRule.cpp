// A Windows icon or cursor (.ico, .cur): a directory of its images (size, colours, the bytes of
// each and where they start), the images after it, each a PNG or a device-independent bitmap
// whose header is 40 bytes long.

#include "look/Sighting.h"

namespace look {

Fault iconFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    const std::size_t count = h.size() >= 6 ? le16(h, 4) : 0;
    if (count == 0 || 6 + 16 * count > h.size()) {
        return "the icon's directory is empty, or longer than the file";
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view entry = h.substr(6 + 16 * i, 16);
        const std::uint64_t size = le32(entry, 8);
        const std::uint64_t at = le32(entry, 12);
        if (size < 40 || at < 6 + 16 * count || at + size > seen.length) {
            return "an image of the icon lies outside the file";
        }
        if (const auto start = seen.at(at, 8)) {
            if (*start != std::string_view("\x89PNG\r\n\x1A\n", 8) && le32(*start, 0) != 40) {
                return "an image of the icon is neither a PNG nor a bitmap";
            }
        }
    }
    return {};
}

} // namespace look
