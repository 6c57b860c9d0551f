// An SQLite database: its 100-byte header (page size, fixed fractions, twenty reserved zero bytes)
// and the database's length in pages against the file's length.

#include "look/Sighting.h"

namespace look {

Fault sqliteFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (h.size() < 100) {
        return seen.length < 100 ? "shorter than its header" : Fault();
    }
    std::uint64_t page = be16(h, 16);
    if (page == 1) {
        page = 65536;
    }
    if (page < 512 || page > 65536 || (page & (page - 1)) != 0) {
        return "the page size is not a power of two from 512 to 65536";
    }
    if (byteAt(h, 18) < 1 || byteAt(h, 18) > 2 || byteAt(h, 19) < 1 || byteAt(h, 19) > 2) {
        return "the file format versions are out of range";
    }
    if (byteAt(h, 21) != 64 || byteAt(h, 22) != 32 || byteAt(h, 23) != 32) {
        return "the payload fractions are not 64, 32 and 32";
    }
    if (be32(h, 44) > 4 || be32(h, 56) > 3) {
        return "the schema format or the text encoding is out of range";
    }
    for (std::size_t i = 72; i < 92; ++i) {
        if (byteAt(h, i) != 0) {
            return "the reserved bytes are not zero";
        }
    }
    const std::uint32_t version = be32(h, 96);
    if (version < 3000000 || version > 3999999) {
        return "the SQLite version that wrote it is not 3";
    }
    if (seen.length % page != 0) {
        return "the file is not a whole number of pages";
    }
    // The size in the header is valid while the change counter and the version-valid-for number agree.
    const std::uint64_t pages = be32(h, 28);
    if (pages != 0 && be32(h, 24) == be32(h, 92) && pages * page != seen.length) {
        return "the header's size in pages does not match the file's length";
    }
    if (h.size() > 100 && byteAt(h, 100) != 0x0D && byteAt(h, 100) != 0x05) {
        return "the first page is not a table's page";
    }
    return {};
}

} // namespace look
