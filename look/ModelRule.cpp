// A 3D Studio model (.3ds): chunks, each an id of two bytes and a length of four that counts its
// header, the first ("MM") holding the rest of the file as chunks of its own. Its signature is two
// bytes, which near-misses of other kinds make (a Java module's "JM", one bit off).

#include "look/Sighting.h"

namespace look {

Fault threeDsFault(const Sighting& seen)
{
    constexpr std::uint64_t kHeader = 6;
    const std::string_view h = seen.head.bytes;
    const std::uint64_t end = h.size() >= kHeader ? le32(h, 2) : 0;
    if (end < kHeader || end > seen.length) {
        return "a 3D Studio model's main chunk shorter than its header or longer than the file";
    }
    std::uint64_t at = kHeader;
    while (at < end) {
        const auto chunk = seen.at(at, kHeader);
        if (!chunk) {
            return {};   // past what was read
        }
        const std::uint64_t length = le32(*chunk, 2);
        if (length < kHeader || at + length > end) {
            return "a 3D Studio model's chunk at " + std::to_string(at) + " that runs past its main chunk";
        }
        at += length;
    }
    return afterEnd(seen, end, {});
}

} // namespace look
