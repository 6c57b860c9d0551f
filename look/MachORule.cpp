// A Mach-O program, library or object (macOS, iOS): a header (the CPU, the file's type, how many
// load commands follow and how many bytes they take), then the load commands, each its type and its
// length, which together take exactly those bytes. A segment command names its segment (a name
// with zeros after it), where its bytes lie in the file, and its sections, each named after its
// segment with its own bytes within the file; the symbol table command where its symbols and
// strings lie, and the symbols name strings and sections there are, the strings printable names.
// Bytes a typo turned wrong in the commands or the symbols break those sums and bounds.

#include "look/OwnKinds.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace look {

namespace {

constexpr std::uint32_t kSegment = 0x1;
constexpr std::uint32_t kSymbolTable = 0x2;
constexpr std::uint32_t kSegment64 = 0x19;
constexpr std::uint32_t kZeroFill = 0x1;   // a section's type: no bytes in the file
constexpr std::uint32_t kLastSectionType = 0x16;
constexpr std::uint32_t kMostAlignment = 15;   // a power of two: 32 KiB
// The CPUs Mach-O files are for: x86, x86-64, ARM, ARM64, ARM64 for 32-bit pointers, PowerPC and
// PowerPC 64.
constexpr std::uint32_t kCpus[] = {7, 0x01000007, 12, 0x0100000C, 0x0200000C, 18, 0x01000012};

struct Reader {
    std::string_view b;
    bool bigEndian = false;

    std::uint32_t u32(std::size_t at) const { return bigEndian ? be32(b, at) : le32(b, at); }
    std::uint64_t u64(std::size_t at) const
    {
        return bigEndian ? be64(b, at) : le64(b, at);
    }
};

// A name of 16 bytes: printable characters, then zeros to its end.
bool nameFits(std::string_view name)
{
    const std::size_t end = std::min(name.find('\0'), name.size());
    return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(end),
                       [](char c) { return c > 0x20 && c < 0x7F; }) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(end), name.end(), [](char c) { return c == 0; });
}

// A segment command (`wide`: the 64-bit one) and its sections.
Fault segmentFault(const Reader& r, std::size_t at, std::uint32_t size, bool wide, std::uint64_t length)
{
    const std::size_t header = wide ? 72 : 56;
    const std::size_t section = wide ? 80 : 68;
    if (size < header) {
        return "a segment command shorter than one";
    }
    const std::uint64_t fileOffset = wide ? r.u64(at + 40) : r.u32(at + 32);
    const std::uint64_t fileSize = wide ? r.u64(at + 48) : r.u32(at + 36);
    const std::uint32_t sections = r.u32(at + (wide ? 64 : 48));
    const std::uint32_t maxProtection = r.u32(at + (wide ? 56 : 40));
    const std::uint32_t protection = r.u32(at + (wide ? 60 : 44));
    if (!nameFits(r.b.substr(at + 8, 16)) || fileOffset + fileSize > length || fileOffset + fileSize < fileOffset ||
        header + std::uint64_t{sections} * section != size || maxProtection > 7 || protection > 7) {
        return "a segment command whose name, bytes, protection or sections are out of range";
    }
    for (std::uint32_t s = 0; s < sections; ++s) {
        const std::size_t sec = at + header + s * section;
        const std::uint64_t bytes = wide ? r.u64(sec + 40) : r.u32(sec + 36);
        const std::uint32_t offset = r.u32(sec + (wide ? 48 : 40));
        const std::uint32_t align = r.u32(sec + (wide ? 52 : 44));
        const std::uint64_t relocations = r.u32(sec + (wide ? 56 : 48));
        const std::uint64_t relocationCount = r.u32(sec + (wide ? 60 : 52));
        const std::uint32_t flags = r.u32(sec + (wide ? 64 : 56));
        const bool inFile = (flags & 0xFF) != kZeroFill && offset != 0;
        if (!nameFits(r.b.substr(sec, 16)) || !nameFits(r.b.substr(sec + 16, 16)) ||
            (inFile && offset + bytes > length) || align > kMostAlignment || (flags & 0xFF) > kLastSectionType ||
            relocations + relocationCount * 8 > length) {
            return "a section " + std::to_string(s) + " whose names, bytes or relocations are out of range";
        }
    }
    return {};
}

// Where the symbol table command says the symbols and their names lie.
struct SymbolTable {
    std::uint64_t symbols = 0;
    std::uint64_t count = 0;
    std::uint64_t strings = 0;
    std::uint64_t stringBytes = 0;
};

// The symbol table where it was read: each symbol's name within the strings and its section one
// of the file's; the strings names of printable characters, each ending in a zero.
Fault symbolsFault(const Sighting& seen, const Reader& header, const SymbolTable& t, bool wide, std::uint32_t sections)
{
    const auto& [symbols, count, strings, stringBytes] = t;
    const std::size_t entry = wide ? 16 : 12;
    const auto table = seen.at(symbols, static_cast<std::size_t>(count * entry));
    if (table) {
        const Reader r{.b = *table, .bigEndian = header.bigEndian};
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t name = r.u32(i * entry);
            const unsigned section = byteAt(*table, i * entry + 5);
            if (name >= std::max<std::uint64_t>(stringBytes, 1) || section > sections) {
                return "a Mach-O symbol " + std::to_string(i) + " whose name or section is out of range";
            }
        }
    }
    const auto text = seen.at(strings, static_cast<std::size_t>(stringBytes));
    if (text && std::any_of(text->begin(), text->end(), [](char c) { return c != 0 && (c < 0x20 || c > 0x7E); })) {
        return "a Mach-O string table with bytes no name holds";
    }
    return {};
}

} // namespace

Fault machOFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (h.size() < 28) {
        return "shorter than a Mach-O header";
    }
    const bool wide = h[0] == '\xCF' || h[3] == '\xCF';
    const Reader r{.b = h, .bigEndian = h[0] == '\xFE'};
    const std::size_t header = wide ? 32 : 28;
    const std::uint32_t type = r.u32(12);
    const std::uint32_t commands = r.u32(16);
    const std::uint32_t commandBytes = r.u32(20);
    const bool knownCpu = std::find(std::begin(kCpus), std::end(kCpus), r.u32(4)) != std::end(kCpus);
    if (!knownCpu || (r.u32(8) & 0x00FFFF00) != 0 || type == 0 || type > 12 ||
        header + std::uint64_t{commandBytes} > seen.length || commands > commandBytes / 8) {
        return "a Mach-O header whose CPU, file type or load commands are out of range";
    }
    if (header + commandBytes > h.size()) {
        return {};   // the commands run past what was read
    }
    std::size_t at = header;
    std::uint32_t sections = 0;
    std::optional<SymbolTable> symbolTable;
    for (std::uint32_t c = 0; c < commands; ++c) {
        const std::uint32_t cmd = r.u32(at);
        const std::uint32_t size = r.u32(at + 4);
        if (size < 8 || size % 4 != 0 || at + size > header + commandBytes) {
            return "a Mach-O load command " + std::to_string(c) + " of a length out of range";
        }
        if (cmd == kSegment || cmd == kSegment64) {
            if (Fault fault = segmentFault(r, at, size, cmd == kSegment64, seen.length); !fault.empty()) {
                return "Mach-O load command " + std::to_string(c) + ": " + fault;
            }
            sections += r.u32(at + (cmd == kSegment64 ? 64 : 48));
        } else if (cmd == kSymbolTable && size == 24) {
            const SymbolTable t{.symbols = r.u32(at + 8), .count = r.u32(at + 12), .strings = r.u32(at + 16),
                                .stringBytes = r.u32(at + 20)};
            if (t.symbols + t.count * (wide ? 16 : 12) > seen.length || t.strings + t.stringBytes > seen.length) {
                return "a Mach-O symbol table beyond the file";
            }
            symbolTable = t;
        }
        at += size;
    }
    if (at != header + commandBytes) {
        return "Mach-O load commands that do not take the bytes the header says";
    }
    return symbolTable ? symbolsFault(seen, r, *symbolTable, wide, sections) : Fault();
}

// "CAFEBABE" starts both a Java class and a universal Mach-O (several programs, one a CPU): the
// MIME database names both Java. A class goes on with its version (45 for Java 1.1, one more each
// release since); a universal file with how many programs it holds, a few, and for each its CPU,
// where it lies (aligned as it says) and how long it is: each judged as the Mach-O it is.
Fault javaOrUniversalFault(const Sighting& seen)
{
    constexpr std::uint32_t kMostPrograms = 32;
    constexpr unsigned kFirstJava = 45;
    constexpr unsigned kLastJava = 100;
    const std::string_view h = seen.head.bytes;
    if (h.size() < 8 || !h.starts_with("\xCA\xFE\xBA\xBE")) {
        return {};
    }
    const std::uint32_t programs = be32(h, 4);
    if (programs == 0 || programs > kMostPrograms) {
        const unsigned major = be16(h, 6);
        return major >= kFirstJava && major <= kLastJava ? Fault() : "a Java class of no Java's version";
    }
    for (std::uint32_t i = 0; i < programs; ++i) {
        const auto entry = seen.at(8 + 20 * std::uint64_t{i}, 20);
        if (!entry) {
            return {};
        }
        const std::uint64_t offset = be32(*entry, 8);
        const std::uint64_t size = be32(*entry, 12);
        const std::uint32_t align = be32(*entry, 16);
        if (std::find(std::begin(kCpus), std::end(kCpus), be32(*entry, 0)) == std::end(kCpus) || align > kMostAlignment ||
            offset % (std::uint64_t{1} << align) != 0 || offset < 8 + 20 * std::uint64_t{programs} ||
            offset + size > seen.length) {
            return "a universal Mach-O's program " + std::to_string(i) + " out of range";
        }
        const PartJudged program = judgedAsItIs(seen, offset, size);
        if (!program.fault.empty()) {
            return "a universal Mach-O's program " + std::to_string(i) + ": " + program.fault;
        }
    }
    return {};
}

} // namespace look
