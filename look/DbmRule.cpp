// Key-value databases: gdbm (its header gives the block size, where the directory of buckets lies
// and its size in bits, and where the file's next free block starts, which is its end) and
// Berkeley DB (its first page gives the page size and the last page's number, so the file's
// length; every page that was read starts with its own number).

#include "look/OwnKinds.h"

namespace look {

namespace {

bool powerOfTwo(std::uint64_t n, std::uint64_t least, std::uint64_t most)
{
    return n >= least && n <= most && (n & (n - 1)) == 0;
}

// An entry of a page of data: its type, and for a B-tree's its length within the page.
bool itemFits(std::string_view p, unsigned pageType, std::uint64_t at, bool little)
{
    if (pageType == 13) {   // a hash page: the entry's type first
        const unsigned type = byteAt(p, static_cast<std::size_t>(at));
        return type >= 1 && type <= 4;
    }
    if (pageType != 3 && pageType != 5 && pageType != 6 && pageType != 12) {
        return true;
    }
    if (at + 3 > p.size()) {
        return false;
    }
    const unsigned type = byteAt(p, static_cast<std::size_t>(at) + 2) & 0x7F;
    const std::uint64_t length = little ? le16(p, static_cast<std::size_t>(at)) : be16(p, static_cast<std::size_t>(at));
    return type >= 1 && type <= 3 && (type != 1 || at + 3 + length <= p.size());
}

} // namespace

Fault gdbmFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (h.size() < 40) {
        return "shorter than its header";
    }
    const bool little = le32(h, 0) >> 8 == 0x13579A;
    const auto u32 = [&](std::size_t at) { return little ? le32(h, at) : be32(h, at); };
    const auto u64 = [&](std::size_t at) { return little ? le64(h, at) : be64(h, at); };
    // The newest magic has 64-bit offsets; the older ones 32-bit.
    const bool wide = (little ? le32(h, 0) : be32(h, 0)) == 0x13579ACFu;
    const std::size_t o = wide ? 4 : 0;
    const std::uint64_t block = u32(4);
    const std::uint64_t directory = wide ? u64(8) : u32(8);
    const std::uint64_t directorySize = u32(12 + o);
    const std::uint64_t bits = u32(16 + o);
    const std::uint64_t next = wide ? u64(32) : u32(28);
    if (!powerOfTwo(block, 512, 1u << 24)) {
        return "the block size is not a power of two";
    }
    if (bits > 31 || directorySize != (std::uint64_t{wide ? 8u : 4u} << bits)) {
        return "the directory's size does not match its bits";
    }
    if (next != seen.length || directory + directorySize > next) {
        return "the header's end of file, or its directory, does not match the file's length";
    }
    return {};
}

Fault berkeleyDbFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (h.size() < 72) {
        return "shorter than its first page's header";
    }
    const bool little = le32(h, 12) < 0x01000000;
    const auto u32 = [&](std::string_view b, std::size_t at) { return little ? le32(b, at) : be32(b, at); };
    const std::uint64_t page = u32(h, 20);
    if (!powerOfTwo(page, 512, 65536)) {
        return "the page size is not a power of two from 512 to 65536";
    }
    if (u32(h, 8) != 0 || byteAt(h, 24) > 1) {
        return "the first page's number or encryption is out of range";
    }
    if ((static_cast<std::uint64_t>(u32(h, 32)) + 1) * page != seen.length) {
        return "the last page's number does not give the file's length";
    }
    // Between the fields of every kind of first page and its checksum lie zeros; an encrypted
    // database's first page has the magic of its encryption after them.
    if (byteAt(h, 24) == 0 && h.substr(228, 460 - 228).find_first_not_of('\0') != std::string_view::npos) {
        return "the first page's unused fields are not zeros";
    }
    if (byteAt(h, 24) != 0 && u32(h, 460) != 0x043089 && u32(h, 464) != 0x043089) {
        return "an encrypted database without the magic of its encryption";
    }
    // Each page read starts with its number (a page never written is all zeros), and a page of
    // data with its neighbours' numbers, its count of entries and where its free space ends, the
    // entries' offsets between that end and the page's.
    const std::uint64_t pages = seen.length / page;
    for (const Stretch& s : {seen.head, seen.tail}) {
        for (std::uint64_t at = (s.offset + page - 1) / page * page; at + page <= s.end(); at += page) {
            const std::string_view p = s.bytes.substr(static_cast<std::size_t>(at - s.offset), static_cast<std::size_t>(page));
            if (p.find_first_not_of('\0') == std::string_view::npos) {
                continue;
            }
            if (u32(p, 8) != at / page) {
                return "the page at " + std::to_string(at) + " gives another number";
            }
            const unsigned type = byteAt(p, 25);
            if (at == 0 || type == 8 || type == 9 || type == 10 || type == 0) {
                continue;   // a page of metadata, or an unused one
            }
            const std::uint64_t entries = little ? le16(p, 20) : be16(p, 20);
            const std::uint64_t freeEnd = little ? le16(p, 22) : be16(p, 22);
            if (type > 15 || u32(p, 12) >= pages || u32(p, 16) >= pages || 26 + 2 * entries > freeEnd || freeEnd > page) {
                return "the header of the page at " + std::to_string(at) + " is out of range";
            }
            for (std::uint64_t e = 0; e < entries; ++e) {
                const std::uint64_t offset = little ? le16(p, 26 + 2 * e) : be16(p, 26 + 2 * e);
                if (offset < freeEnd || offset >= page || !itemFits(p, type, offset, little)) {
                    return "an entry of the page at " + std::to_string(at) + " is not one";
                }
            }
        }
    }
    return {};
}

} // namespace look
