// Compound files (OLE storage): Word, Excel and PowerPoint documents before 2007, Windows
// installers, Outlook messages. The file is sectors of 512 bytes (4096 in version 4), the first the
// header: fixed fields, and the first 109 sectors of the allocation table (FAT), those beyond its
// count all "free" (0xFFFFFFFF). The FAT's sectors are marked as such in the FAT itself, and the
// directory holds entries of 128 bytes with names in UTF-16 and zeros after them. Free entries in
// the header, the FAT's own entries and the directory's names and zeros span every password
// position of a small file's first sectors.

#include "look/Sighting.h"

#include <algorithm>

namespace look {

namespace {

constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::size_t kHeaderFats = 109;
constexpr std::size_t kDirectoryEntry = 128;

struct Layout {
    std::uint64_t sectorSize = 0;
    std::uint64_t sectors = 0;   // the sectors after the header
    std::uint32_t fats = 0;      // the FAT's sectors
    std::uint32_t directory = 0; // the directory's first sector
};

std::uint64_t sectorOffset(const Layout& layout, std::uint32_t sector)
{
    return (static_cast<std::uint64_t>(sector) + 1) * layout.sectorSize;
}

// The header's fixed fields; its layout where they agree.
Fault headerFault(std::string_view h, std::uint64_t length, Layout& layout)
{
    const unsigned major = le16(h, 26);
    const unsigned shift = le16(h, 30);
    if (std::any_of(h.begin() + 8, h.begin() + 24, [](char c) { return c != 0; }) || le16(h, 28) != 0xFFFE) {
        return "a compound file's header whose fixed fields are not";
    }
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)) || le16(h, 32) != 6 || le32(h, 56) != 4096) {
        return "a compound file's version and sector sizes that do not agree";
    }
    if (le16(h, 34) != 0 || le32(h, 36) != 0 || (major == 3 && le32(h, 40) != 0)) {
        return "a compound file's reserved header fields not zero";
    }
    layout.sectorSize = std::uint64_t{1} << shift;
    layout.sectors = length / layout.sectorSize - 1 + (length % layout.sectorSize != 0 ? 1 : 0);
    layout.fats = le32(h, 44);
    layout.directory = le32(h, 48);
    const auto chain = [&layout](std::uint32_t sector) { return sector == kEndOfChain || sector < layout.sectors; };
    if (layout.directory >= layout.sectors || !chain(le32(h, 60)) || !chain(le32(h, 68))) {
        return "a compound file's header that points past its sectors";
    }
    for (std::size_t i = 0; i < kHeaderFats; ++i) {
        const std::uint32_t fat = le32(h, 76 + 4 * i);
        if (i < layout.fats ? fat >= layout.sectors : fat != kFree) {
            return "a compound file's header whose FAT sector " + std::to_string(i) + " is not one";
        }
    }
    return {};
}

// The FAT's first sector: every entry a sector of the file or a mark, and its own entry marked as
// the FAT's.
Fault firstFatFault(const Sighting& seen, const Layout& layout, std::uint32_t first)
{
    const auto fat = seen.further(sectorOffset(layout, first), static_cast<std::size_t>(layout.sectorSize));
    if (!fat) {
        return {};
    }
    for (std::size_t i = 0; i + 4 <= fat->size(); i += 4) {
        const std::uint32_t next = le32(*fat, i);
        if (next < kDifatSector && next >= layout.sectors) {
            return "a compound file's FAT entry " + std::to_string(i / 4) + " past its sectors";
        }
    }
    const std::uint64_t own = std::uint64_t{first} * 4;
    if (own + 4 <= fat->size() && le32(*fat, static_cast<std::size_t>(own)) != kFatSector) {
        return "a compound file's FAT that does not mark its own sector";
    }
    return {};
}

// The directory's first sector: the root first, each entry's name of an even length up to 64 bytes
// with zeros after it, a known type and colour.
Fault directoryFault(const Sighting& seen, const Layout& layout)
{
    const auto sector = seen.further(sectorOffset(layout, layout.directory), static_cast<std::size_t>(layout.sectorSize));
    if (!sector) {
        return {};
    }
    for (std::size_t at = 0; at + kDirectoryEntry <= sector->size(); at += kDirectoryEntry) {
        const std::string_view entry = sector->substr(at, kDirectoryEntry);
        const unsigned nameLength = le16(entry, 64);
        const unsigned type = byteAt(entry, 66);
        const bool unused = type == 0 && nameLength == 0;
        const bool named = nameLength >= 2 && nameLength <= 64 && nameLength % 2 == 0 && le16(entry, nameLength - 2) == 0;
        if (!unused && (!named || type > 5 || byteAt(entry, 67) > 1 ||
                        std::any_of(entry.begin() + nameLength, entry.begin() + 64, [](char c) { return c != 0; }))) {
            return "a compound file's directory entry " + std::to_string(at / kDirectoryEntry) + " that is not one";
        }
        if (at == 0 && type != 5) {
            return "a compound file's directory that does not start with its root";
        }
    }
    return {};
}

} // namespace

Fault compoundFileFault(const Sighting& seen)
{
    const std::string_view head = seen.head.bytes;
    if (!head.starts_with("\xD0\xCF\x11\xE0")) {
        return {};   // an older kind of the same name (Excel's own, before compound files)
    }
    if (head.size() < 512) {
        return "shorter than a compound file's header";
    }
    if (!head.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        return "a compound file's signature cut after its first four bytes";
    }
    Layout layout;
    if (Fault fault = headerFault(head.substr(0, 512), seen.length, layout); !fault.empty()) {
        return fault;
    }
    // Version 4's sectors are 4096 bytes: its header's is zeros after the first 512.
    const std::string_view rest = head.substr(512, static_cast<std::size_t>(layout.sectorSize) - 512);
    if (rest.find_first_not_of('\0') != std::string_view::npos) {
        return "a compound file's header sector not zero after the header";
    }
    if (layout.fats > 0) {
        if (Fault fault = firstFatFault(seen, layout, le32(head, 76)); !fault.empty()) {
            return fault;
        }
    }
    return directoryFault(seen, layout);
}

} // namespace look
