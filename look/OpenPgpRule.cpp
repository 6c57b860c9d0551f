// OpenPGP keys and key rings in their binary form (gpg --export, the keyrings under
// /usr/share/keyrings): packets, each a header of its tag and length and that many bytes, one after
// the other to the exact end; the tags those of keys, subkeys, user ids, signatures and trust.

#include "look/OwnKinds.h"

namespace look {

namespace {

bool tagOfKeyRing(unsigned tag)
{
    switch (tag) {
    case 2: case 5: case 6: case 7: case 12: case 13: case 14: case 17:
        return true;
    default:
        return false;
    }
}

} // namespace

Fault openPgpFault(const Sighting& seen)
{
    std::uint64_t at = 0;
    while (at < seen.length) {
        const std::optional<std::string_view> header =
            seen.at(at, static_cast<std::size_t>(std::min<std::uint64_t>(6, seen.length - at)));
        if (!header) {
            return {};   // past what was read
        }
        const unsigned first = byteAt(*header, 0);
        if ((first & 0x80) == 0) {
            return "no packet where one should start, at " + std::to_string(at);
        }
        const bool newFormat = (first & 0x40) != 0;
        const unsigned tag = newFormat ? first & 0x3F : (first >> 2) & 0x0F;
        if (!tagOfKeyRing(tag)) {
            return "a packet of a tag that key rings do not hold, at " + std::to_string(at);
        }
        std::uint64_t headerSize = 0;
        std::uint64_t length = 0;
        const std::size_t have = header->size();
        if (!newFormat) {
            const unsigned lengthType = first & 3;
            if (lengthType == 3) {
                return "a packet of no stated length in a key ring";
            }
            headerSize = 1 + (1u << lengthType);
            for (std::size_t i = 1; i < headerSize && i < have; ++i) {
                length = length << 8 | byteAt(*header, i);
            }
        } else {
            const unsigned l = have > 1 ? byteAt(*header, 1) : 0;
            if (l >= 224 && l != 255) {
                return "a key ring's packet in parts";
            }
            headerSize = l < 192 ? 2 : l < 224 ? 3 : 6;
            length = l < 192 ? l : l < 224 ? ((l - 192) << 8) + (have > 2 ? byteAt(*header, 2) : 0) + 192
                                             : (have >= 6 ? be32(*header, 2) : 0);
        }
        at += headerSize + length;
    }
    return at == seen.length ? Fault() : "the last packet reaches past the end";
}

} // namespace look
