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
    // Each page read starts with its number (a page never written is all zeros).
    for (const Stretch& s : {seen.head, seen.tail}) {
        for (std::uint64_t at = (s.offset + page - 1) / page * page; at + 12 <= s.end(); at += page) {
            const std::string_view p = s.bytes.substr(static_cast<std::size_t>(at - s.offset), 12);
            if (u32(p, 8) != at / page && p.find_first_not_of('\0') != std::string_view::npos) {
                return "the page at " + std::to_string(at) + " gives another number";
            }
        }
    }
    return {};
}

} // namespace look
