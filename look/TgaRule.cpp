// A Truevision TGA picture: an 18-byte header (the colour map's presence, the image's type, the
// colour map's entries and their size, the picture's size and depth, the descriptor's reserved
// bits), then the picture, at least as long as an uncompressed one would be where it is not
// run-length coded. Its signature is weak (the first bytes of many other kinds make one), so a
// near-miss of another kind may start as a TGA.

#include "look/Sighting.h"

namespace look {

Fault tgaFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (h.size() < 18) {
        return "shorter than its header";
    }
    const unsigned mapType = byteAt(h, 1);
    const unsigned type = byteAt(h, 2);
    const std::uint64_t mapLength = le16(h, 5);
    const unsigned mapDepth = byteAt(h, 7);
    const std::uint64_t width = le16(h, 12);
    const std::uint64_t height = le16(h, 14);
    const unsigned depth = byteAt(h, 16);
    const auto depthFits = [](unsigned d) { return d == 8 || d == 15 || d == 16 || d == 24 || d == 32; };
    if (mapType > 1 || (type & ~8u) == 0 || (type & ~8u) > 3 || (mapType == 1 && !depthFits(mapDepth)) ||
        width == 0 || height == 0 || !depthFits(depth) || (byteAt(h, 17) & 0xC0) != 0) {
        return "the header's fields are out of range";
    }
    const std::uint64_t start = 18 + byteAt(h, 0) + (mapType == 1 ? mapLength * ((mapDepth + 7) / 8) : 0);
    if ((type & 8) == 0 && start + width * height * ((depth + 7) / 8) > seen.length) {
        return "the picture is shorter than its size";
    }
    return {};
}

} // namespace look
