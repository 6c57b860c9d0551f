// A Windows program or library (PE), and lightly an MS-DOS one: the MS-DOS header (where the PE
// header lies); the COFF header (machine, count of sections, symbol table inside the file, optional
// header of the size its magic needs, reserved flag clear); the optional header (alignments powers
// of two, the file's within the sections', the image base on 64 KiB, sizes that are multiples of
// them, reserved fields zero, data directories inside the image); and the section table (names of
// text, addresses rising on the section alignment with no gap, raw data on the file alignment and
// inside the file). Where an unstripped program's symbol table was read, its string table's length
// reaches exactly to the end and holds names.

#include "look/Sighting.h"

namespace look {

namespace {

bool powerOfTwo(std::uint64_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

std::uint64_t alignUp(std::uint64_t n, std::uint64_t to)
{
    return (n + to - 1) / to * to;
}

bool machineKnown(unsigned machine)
{
    switch (machine) {
    case 0x0: case 0x14C: case 0x8664: case 0x1C0: case 0x1C2: case 0x1C4: case 0xAA64: case 0x200: case 0xEBC:
    case 0x5064: case 0x6232: case 0x6264:
        return true;
    default:
        return false;
    }
}

struct Optional {
    std::uint64_t sectionAlign = 0;
    std::uint64_t fileAlign = 0;
    std::uint64_t imageSize = 0;
    std::uint64_t headersSize = 0;
};

// The optional header `o` (its magic says 32 or 64 bits).
Fault optionalFault(std::string_view o, std::uint64_t length, Optional& out)
{
    const bool wide = le16(o, 0) == 0x20B;
    if (!wide && le16(o, 0) != 0x10B) {
        return "the optional header's magic is neither PE32 nor PE32+";
    }
    const std::uint64_t base = wide ? le64(o, 24) : le32(o, 28);
    out = {.sectionAlign = le32(o, 32), .fileAlign = le32(o, 36), .imageSize = le32(o, 56), .headersSize = le32(o, 60)};
    if (!powerOfTwo(out.sectionAlign) || !powerOfTwo(out.fileAlign) || out.fileAlign > out.sectionAlign ||
        out.fileAlign > 65536 || (out.fileAlign < 512 && out.fileAlign != out.sectionAlign)) {
        return "the alignments are not powers of two, the file's within the sections'";
    }
    if (base % 65536 != 0 || out.imageSize % out.sectionAlign != 0 || out.headersSize % out.fileAlign != 0 ||
        out.headersSize > length || le32(o, 52) != 0) {
        return "the image base, the sizes, or the reserved version is out of range";
    }
    const std::size_t directories = wide ? 108 : 92;
    const std::uint32_t count = le32(o, directories);
    if (count > 16 || o.size() != directories + 4 + 8 * static_cast<std::size_t>(count)) {
        return "the count of data directories does not fit the optional header";
    }
    if (le32(o, directories - 4) != 0) {
        return "the loader flags are not zero";
    }
    for (std::uint32_t d = 0; d < count; ++d) {
        const std::uint64_t at = le32(o, directories + 4 + 8 * d);
        const std::uint64_t size = le32(o, directories + 8 + 8 * d);
        // The certificates' directory holds a place in the file; the others places in the image.
        const std::uint64_t within = d == 4 ? length : out.imageSize;
        if (at + size > within || (d == 15 && (at | size) != 0)) {
            return "a data directory lies outside the image";
        }
    }
    return {};
}

Fault sectionsFault(std::string_view table, const Optional& o, std::uint64_t length)
{
    std::uint64_t next = 0;
    for (std::size_t i = 0; i + 40 <= table.size(); i += 40) {
        const std::string_view s = table.substr(i, 40);
        for (std::size_t k = 0, ended = 0; k < 8; ++k) {
            const unsigned c = byteAt(s, k);
            ended = ended || c == 0;
            if ((ended && c != 0) || (!ended && (c < 0x20 || c > 0x7E)) || (k == 0 && c == 0)) {
                return "a section's name is not one";
            }
        }
        const std::uint64_t virtualSize = le32(s, 8);
        const std::uint64_t address = le32(s, 12);
        const std::uint64_t rawSize = le32(s, 16);
        const std::uint64_t rawAt = le32(s, 20);
        if (address % o.sectionAlign != 0 || (next != 0 && address != next) || address < o.headersSize) {
            return "a section's address is not where the one before it ends";
        }
        next = address + alignUp(virtualSize != 0 ? virtualSize : rawSize, o.sectionAlign);
        if ((rawSize != 0 && (rawAt % o.fileAlign != 0 || rawAt + rawSize > length)) || le32(s, 24) != 0 ||
            le16(s, 32) != 0) {
            return "a section's data lies outside the file, or off its alignment";
        }
    }
    return next == o.imageSize ? Fault() : "the sections do not fill the image's size";
}

// The COFF symbol table of an unstripped program, and its string table after it.
Fault symbolsFault(const Sighting& seen, std::uint64_t at, std::uint64_t count)
{
    const std::uint64_t strings = at + 18 * count;
    const auto size = seen.at(strings, 4);
    if (!size) {
        return {};
    }
    if (strings + le32(*size, 0) != seen.length) {
        return "the symbols' string table does not reach the end";
    }
    for (std::uint64_t i = std::max(strings + 4, seen.tail.offset); i < seen.length; ++i) {
        const unsigned c = byteAt(seen.tail.bytes, static_cast<std::size_t>(i - seen.tail.offset));
        if (c != 0 && (c < 0x20 || c == 0x7F)) {
            return "the symbols' string table holds a control character";
        }
    }
    return {};
}

// The MS-DOS header of a file with no PE header: the program's size in pages, the header's size
// in paragraphs and its relocations within it; where the relocations start at 0x40 (a new-style
// program) the new header must be one of Windows' older ones.
Fault dosFault(std::string_view h, std::uint64_t length)
{
    const std::uint64_t lastPage = le16(h, 2);
    const std::uint64_t pages = le16(h, 4);
    const std::uint64_t relocations = le16(h, 6);
    const std::uint64_t header = le16(h, 8) * 16;
    const std::uint64_t relocationsAt = le16(h, 24);
    const std::uint64_t size = pages * 512 - (lastPage != 0 ? 512 - lastPage : 0);
    if (lastPage >= 512 || pages == 0 || size > length || header > size || relocationsAt < 28 ||
        relocationsAt + 4 * relocations > std::max<std::uint64_t>(header, 64)) {
        return "the MS-DOS header's sizes are out of range";
    }
    const std::uint64_t newAt = le32(h, 60);
    if (relocationsAt >= 0x40 && (newAt + 2 > h.size() || newAt < 64)) {
        return newAt + 2 > length || newAt < 64 ? "the new header lies outside the file" : Fault();
    }
    const std::string_view sig = relocationsAt >= 0x40 ? h.substr(static_cast<std::size_t>(newAt), 2) : "NE";
    return sig == "NE" || sig == "LE" || sig == "LX" ? Fault() : "no new header where the MS-DOS header says";
}

} // namespace

Fault peFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (h.size() < 64) {
        return {};
    }
    const std::uint64_t peAt = le32(h, 60);
    if (peAt + 24 > h.size() || h.substr(static_cast<std::size_t>(peAt), 4) != std::string_view("PE\0\0", 4)) {
        return dosFault(h, seen.length);   // MS-DOS only, or Windows' older formats
    }
    const std::string_view coff = h.substr(static_cast<std::size_t>(peAt) + 4, 20);
    const std::uint64_t sections = le16(coff, 2);
    const std::uint64_t symbolsAt = le32(coff, 8);
    const std::uint64_t symbols = le32(coff, 12);
    const std::size_t optionalSize = le16(coff, 16);
    if (!machineKnown(le16(coff, 0)) || sections == 0 || sections > 96 || (le16(coff, 18) & 0x0040) != 0 ||
        (symbolsAt != 0 && symbolsAt + 18 * symbols > seen.length)) {
        return "the COFF header is out of range";
    }
    const std::size_t optionalAt = static_cast<std::size_t>(peAt) + 24;
    const std::size_t tableAt = optionalAt + optionalSize;
    if (optionalSize < 96 || tableAt + 40 * sections > h.size()) {
        return tableAt + 40 * sections > seen.length ? "the section table lies past the end" : Fault();
    }
    Optional o;
    if (Fault fault = optionalFault(h.substr(optionalAt, optionalSize), seen.length, o); !fault.empty()) {
        return fault;
    }
    if (Fault fault = sectionsFault(h.substr(tableAt, static_cast<std::size_t>(40 * sections)), o, seen.length); !fault.empty()) {
        return fault;
    }
    return symbolsAt != 0 && symbols != 0 ? symbolsFault(seen, symbolsAt, symbols) : Fault();
}

} // namespace look
