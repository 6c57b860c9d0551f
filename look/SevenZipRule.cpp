// A 7z archive: its signature header (the signature, the format's version, and a CRC-32 over the
// next 20 bytes: where the archive's own header lies after it, its length and its CRC-32), then
// the packed streams, then that header, which ends the archive. The first 32 bytes are all
// signature or under a CRC: more than a password has positions.

#include "look/Sighting.h"

namespace look {

Fault sevenZipFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (h.size() < 32) {
        return "shorter than its signature header";
    }
    if (byteAt(h, 6) != 0) {
        return "the format's major version is not 0";
    }
    if (crc32(h.substr(12, 20)) != le32(h, 8)) {
        return "the CRC of the signature header does not match";
    }
    const std::uint64_t nextAt = le64(h, 12);
    const std::uint64_t nextSize = le64(h, 20);
    const std::uint32_t nextCrc = le32(h, 28);
    if (nextSize == 0) {
        return nextAt == 0 ? Fault() : "an empty header that is said to lie elsewhere";
    }
    // Data after the archive's end is no concern of its own.
    if (nextAt > seen.length || nextSize > seen.length - 32 - std::min<std::uint64_t>(nextAt, seen.length - 32)) {
        return "the archive's header lies past the end of the file";
    }
    const std::optional<std::string_view> header = seen.at(32 + nextAt, static_cast<std::size_t>(nextSize));
    if (!header) {
        return {};   // not among the bytes read
    }
    if (crc32(*header) != nextCrc) {
        return "the CRC of the archive's header does not match";
    }
    if (byteAt(*header, 0) != 0x01 && byteAt(*header, 0) != 0x17) {
        return "the archive's header is neither plain nor packed";
    }
    return {};
}

} // namespace look
