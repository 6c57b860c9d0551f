// An ELF file (programs, shared libraries, objects): its header (class, byte order, version,
// padding of zeros, the sizes of its tables' entries), the program headers (each segment inside
// the file, its alignment a power of two that its offset and address agree on), and the section
// headers, usually at the end (the first all zeros, each section inside the file with a known type
// and flags, each name inside the names' table); and every string table that was read holds
// names, not control characters.

#include "look/Sighting.h"

namespace look {

namespace {

struct Elf {
    bool wide = false;     // 64-bit
    bool little = true;
    std::uint64_t u(std::string_view b, std::size_t at, int size) const
    {
        if (size == 8) {
            return little ? le64(b, at) : be64(b, at);
        }
        return size == 4 ? (little ? le32(b, at) : be32(b, at)) : (little ? le16(b, at) : be16(b, at));
    }
    // A field that is 4 bytes in 32-bit files and 8 in 64-bit ones.
    std::uint64_t word(std::string_view b, std::size_t at) const { return u(b, at, wide ? 8 : 4); }
};

bool powerOfTwoOrZero(std::uint64_t n)
{
    return (n & (n - 1)) == 0;
}

Fault segmentsFault(const Sighting& seen, const Elf& e, std::uint64_t at, std::uint64_t count, std::uint64_t size)
{
    const auto table = seen.at(at, static_cast<std::size_t>(count * size));
    for (std::uint64_t i = 0; table && i < count; ++i) {
        const std::string_view p = table->substr(static_cast<std::size_t>(i * size));
        const std::size_t o = e.wide ? 8 : 4;   // the 64-bit layout puts the flags second
        const std::uint64_t offset = e.word(p, o);
        const std::uint64_t address = e.word(p, o + (e.wide ? 8 : 4));
        const std::uint64_t fileSize = e.word(p, e.wide ? 32 : 16);
        const std::uint64_t memorySize = e.word(p, e.wide ? 40 : 20);
        const std::uint64_t align = e.word(p, e.wide ? 48 : 28);
        if (offset + fileSize > seen.length || !powerOfTwoOrZero(align)) {
            return "a segment lies past the end, or its alignment is not a power of two";
        }
        if (e.u(p, 0, 4) == 1 && (fileSize > memorySize || (align > 1 && offset % align != address % align))) {
            return "a loadable segment's sizes or alignment disagree";
        }
    }
    return {};
}

// A string table's bytes, where they were read: names and their ends, no other control characters.
Fault stringsFault(const Sighting& seen, std::uint64_t at, std::uint64_t size)
{
    for (const Stretch& s : {seen.head, seen.tail}) {
        const std::uint64_t from = std::max(at, s.offset);
        const std::uint64_t to = std::min(at + size, s.end());
        for (std::uint64_t i = from; i < to; ++i) {
            const unsigned c = byteAt(s.bytes, static_cast<std::size_t>(i - s.offset));
            if ((c != 0 && c < 0x20) || c == 0x7F || (i == at && c != 0)) {
                return "a string table holds a control character at " + std::to_string(i);
            }
        }
    }
    return {};
}

bool typeKnown(std::uint64_t type)
{
    return type <= 19 || (type >= 0x60000000 && type <= 0xFFFFFFFF);
}

Fault sectionsFault(const Sighting& seen, const Elf& e, std::uint64_t at, std::uint64_t count, std::uint64_t names)
{
    const std::uint64_t size = e.wide ? 64 : 40;
    const auto table = seen.at(at, static_cast<std::size_t>(count * size));
    if (!table) {
        return {};
    }
    if (table->substr(0, static_cast<std::size_t>(size)).find_first_not_of('\0') != std::string_view::npos) {
        return "the first section header is not all zeros";
    }
    const std::string_view namesHeader = table->substr(static_cast<std::size_t>(names * size), static_cast<std::size_t>(size));
    const std::uint64_t namesSize = e.word(namesHeader, e.wide ? 32 : 20);
    const std::size_t w = e.wide ? 8 : 4;
    for (std::uint64_t i = 1; i < count; ++i) {
        const std::string_view s = table->substr(static_cast<std::size_t>(i * size), static_cast<std::size_t>(size));
        const std::uint64_t type = e.u(s, 4, 4);
        const std::uint64_t flags = e.word(s, 8);
        const std::uint64_t offset = e.word(s, 8 + 2 * w);
        const std::uint64_t length = e.word(s, 8 + 3 * w);
        const std::uint64_t link = e.u(s, 8 + 4 * w, 4);
        const std::uint64_t align = e.word(s, 16 + 4 * w);
        if (!typeKnown(type) || (flags & ~std::uint64_t{0xFFF00FFF}) != 0 || e.u(s, 0, 4) >= namesSize ||
            link >= count || !powerOfTwoOrZero(align)) {
            return "the section header " + std::to_string(i) + " is out of range";
        }
        if (type != 8 && offset + length > seen.length) {   // all but NOBITS lie in the file
            return "the section " + std::to_string(i) + " lies past the end";
        }
        if (type == 3) {   // a string table
            if (Fault fault = stringsFault(seen, offset, length); !fault.empty()) {
                return fault;
            }
        }
    }
    return {};
}

} // namespace

Fault elfFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (!h.starts_with("\x7F" "ELF")) {
        return {};   // an executable of another format
    }
    if (h.size() < 52) {
        return "shorter than its header";
    }
    const unsigned elfClass = byteAt(h, 4);
    const unsigned order = byteAt(h, 5);
    if (elfClass < 1 || elfClass > 2 || order < 1 || order > 2 || byteAt(h, 6) != 1 ||
        h.substr(9, 7).find_first_not_of('\0') != std::string_view::npos) {
        return "the header's class, byte order, version or padding is out of range";
    }
    const Elf e{.wide = elfClass == 2, .little = order == 1};
    const std::size_t w = e.wide ? 8 : 4;
    if (h.size() < (e.wide ? 64u : 52u) || e.u(h, 16, 2) > 4 || e.u(h, 20, 4) != 1) {
        return "the header's type or version is out of range";
    }
    const std::uint64_t segmentsAt = e.word(h, 24 + w);
    const std::uint64_t sectionsAt = e.word(h, 24 + 2 * w);
    const std::size_t f = 28 + 3 * w;   // after the flags
    const std::uint64_t headerSize = e.u(h, f, 2);
    const std::uint64_t segmentSize = e.u(h, f + 2, 2);
    const std::uint64_t segments = e.u(h, f + 4, 2);
    const std::uint64_t sectionSize = e.u(h, f + 6, 2);
    const std::uint64_t sections = e.u(h, f + 8, 2);
    const std::uint64_t names = e.u(h, f + 10, 2);
    if (headerSize != (e.wide ? 64u : 52u) || (segments > 0 && segmentSize != (e.wide ? 56u : 32u)) ||
        (sections > 0 && (sectionSize != (e.wide ? 64u : 40u) || names >= sections))) {
        return "the header's sizes are not those of its class";
    }
    if (segmentsAt + segments * segmentSize > seen.length || sectionsAt + sections * sectionSize > seen.length) {
        return "the header's tables lie past the end";
    }
    if (Fault fault = segmentsFault(seen, e, segmentsAt, segments, segmentSize); !fault.empty()) {
        return fault;
    }
    return sections > 0 ? sectionsFault(seen, e, sectionsAt, sections, names) : Fault();
}

} // namespace look
