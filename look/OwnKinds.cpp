#include "look/OwnKinds.h"

#include <algorithm>
#include <array>

namespace look {

namespace {

bool startsWith(std::string_view b, std::string_view signature)
{
    return b.substr(0, signature.size()) == signature;
}

// Python bytecode: a version's magic number ending in CR LF, then (from 3.7 on) flags of 0, 1 or
// 3, and the code object's marshal type.
bool pyc(std::string_view b)
{
    if (b.size() < 17 || b.substr(2, 2) != "\r\n") {
        return false;
    }
    const std::uint32_t magic = le16(b, 0);
    const auto codeAt = [&b](std::size_t at) { return (byteAt(b, at) & 0x7F) == 'c'; };
    if (magic >= 3390 && magic < 4000) {
        return le32(b, 4) <= 3 && le32(b, 4) != 2 && codeAt(16);
    }
    if (magic >= 3000 && magic < 3390) {
        return codeAt(magic >= 3230 ? 12 : 8);
    }
    return magic == 62211 && codeAt(8);   // Python 2.7
}

bool tzif(std::string_view b)
{
    return b.size() >= 44 && startsWith(b, "TZif") && (b[4] == '\0' || (b[4] >= '2' && b[4] <= '4')) &&
           std::all_of(b.begin() + 5, b.begin() + 20, [](char c) { return c == '\0'; });
}

bool qm(std::string_view b)
{
    return startsWith(b, std::string_view("\x3C\xB8\x64\x18\xCA\xEF\x9C\x95\xCD\x21\x1C\xBF\x60\xA1\xBD\xDD", 16));
}

// A public or secret key packet, in the old packet format or the new, of version 3, 4 or 5.
bool openPgp(std::string_view b)
{
    if (b.size() < 8) {
        return false;
    }
    const unsigned first = byteAt(b, 0);
    const auto version = [](unsigned v) { return v >= 3 && v <= 5; };
    switch (first) {
    case 0x98: case 0x94: return version(byteAt(b, 2));   // one byte of length
    case 0x99: case 0x95: return version(byteAt(b, 3));   // two bytes of length
    case 0xC6: case 0xC5: return byteAt(b, 1) < 224 && version(byteAt(b, byteAt(b, 1) < 192 ? 2 : 3));
    default: return false;
    }
}

// gdbm: its magic number in the byte order of the machine that wrote it.
bool gdbm(std::string_view b)
{
    if (b.size() < 4) {
        return false;
    }
    for (const std::uint32_t magic : {0x13579ACEu, 0x13579ACDu, 0x13579ACFu}) {
        if (le32(b, 0) == magic || be32(b, 0) == magic) {
            return true;
        }
    }
    return false;
}

// Berkeley DB: the magic number of a hash, B-tree or queue database at 12, either byte order.
bool berkeleyDb(std::string_view b)
{
    if (b.size() < 24) {
        return false;
    }
    for (const std::uint32_t magic : {0x061561u, 0x053162u, 0x042253u}) {
        if (le32(b, 12) == magic || be32(b, 12) == magic) {
            return true;
        }
    }
    return false;
}

// A compiled terminfo entry: its magic (16- or 32-bit numbers), then the names' size and the
// counts, and the names, which are text.
bool terminfo(std::string_view b)
{
    if (b.size() < 14 || (le16(b, 0) != 0x011A && le16(b, 0) != 0x021E)) {
        return false;
    }
    const std::uint32_t names = le16(b, 2);
    return names > 1 && names < 4096 && le16(b, 4) < 512 && le16(b, 6) < 512 && le16(b, 8) < 4096 &&
           byteAt(b, 12) >= 0x20 && byteAt(b, 12) < 0x7F;
}

// A glibc locale file: the magic of its category, then a small count of strings.
bool glibcLocale(std::string_view b)
{
    if (b.size() < 8 || le32(b, 4) == 0 || le32(b, 4) > 4096) {
        return false;
    }
    const std::uint32_t magic = le32(b, 0);
    if (magic == 0x20090720u || magic == 0x20051017u) {   // LC_CTYPE, LC_COLLATE
        return true;
    }
    const std::uint32_t category = magic ^ 0x20031115u;
    return category <= 12 && category != 0 && category != 3 && category != 6;
}

bool llvmBitcode(std::string_view b)
{
    return startsWith(b, "BC\xC0\xDE") || startsWith(b, "\xDE\xC0\x17\x0B");
}

bool gvariantDatabase(std::string_view b)
{
    return startsWith(b, std::string_view("GVariant\0\0\0\0", 12));
}

bool gobjectTypelib(std::string_view b)
{
    return startsWith(b, "GOBJ\nMETADATA\r\n\x1A");
}

bool pascalUnit(std::string_view b)
{
    return b.size() >= 6 && startsWith(b, "PPU") &&
           std::all_of(b.begin() + 3, b.begin() + 6, [](char c) { return c >= '0' && c <= '9'; });
}

bool javaImage(std::string_view b)
{
    return startsWith(b, "\xDA\xDA\xFE\xCA");
}

bool javaModule(std::string_view b)
{
    return startsWith(b, std::string_view("JM\x01\x00PK\x03\x04", 8));
}

bool magicDatabase(std::string_view b)
{
    return startsWith(b, "\x1C\x04\x1E\xF1") || startsWith(b, "\xF1\x1E\x04\x1C");
}

bool publicSuffixDafsa(std::string_view b)
{
    return startsWith(b, ".DAFSA@PSL_");
}

// A Mach-O program or library (macOS), 32- or 64-bit, either byte order.
bool machO(std::string_view b)
{
    return startsWith(b, "\xCE\xFA\xED\xFE") || startsWith(b, "\xCF\xFA\xED\xFE") || startsWith(b, "\xFE\xED\xFA\xCE") ||
           startsWith(b, "\xFE\xED\xFA\xCF");
}

// A Type 1 font in its binary form: the first segment's marker and length, then PostScript.
bool type1Binary(std::string_view b)
{
    return b.size() >= 8 && startsWith(b, "\x80\x01") && b.substr(6, 2) == "%!";
}

bool desktopServicesStore(std::string_view b)
{
    return startsWith(b, std::string_view("\0\0\0\x01" "Bud1", 8));
}

const std::array kOwnKinds = {
    OwnKind{.mimeType = "application/x-python-bytecode", .name = "Python bytecode", .matches = pyc, .rule = pycFault},
    OwnKind{.mimeType = "application/x-tzif", .name = "time-zone information", .matches = tzif, .rule = tzifFault},
    OwnKind{.mimeType = "application/x-qt-qm", .name = "Qt translation", .matches = qm, .rule = qmFault},
    OwnKind{.mimeType = "application/pgp-keys", .name = "OpenPGP keys", .matches = openPgp, .rule = openPgpFault},
    OwnKind{.mimeType = "application/x-gdbm", .name = "GNU dbm database", .matches = gdbm, .rule = gdbmFault},
    OwnKind{.mimeType = "application/x-berkeley-db", .name = "Berkeley DB database", .matches = berkeleyDb,
            .rule = berkeleyDbFault},
    OwnKind{.mimeType = "application/x-terminfo", .name = "compiled terminfo entry", .matches = terminfo, .rule = terminfoFault},
    OwnKind{.mimeType = "application/x-glibc-locale", .name = "glibc locale data", .matches = glibcLocale, .rule = glibcLocaleFault},
    OwnKind{.mimeType = "application/x-llvm-bitcode", .name = "LLVM bitcode", .matches = llvmBitcode, .rule = nullptr},
    OwnKind{.mimeType = "application/x-gvdb", .name = "GVariant database", .matches = gvariantDatabase, .rule = nullptr},
    OwnKind{.mimeType = "application/x-gobject-typelib", .name = "GObject introspection typelib",
            .matches = gobjectTypelib, .rule = nullptr},
    OwnKind{.mimeType = "application/x-pascal-unit", .name = "Free Pascal unit", .matches = pascalUnit, .rule = nullptr},
    OwnKind{.mimeType = "application/x-java-image", .name = "Java module image", .matches = javaImage, .rule = nullptr},
    OwnKind{.mimeType = "application/x-java-jmod", .name = "Java module", .matches = javaModule, .rule = javaModuleFault},
    OwnKind{.mimeType = "application/x-file-magic", .name = "file(1) magic database", .matches = magicDatabase,
            .rule = nullptr},
    OwnKind{.mimeType = "application/x-public-suffix-dafsa", .name = "public suffix list", .matches = publicSuffixDafsa,
            .rule = nullptr},
    OwnKind{.mimeType = "application/x-mach-binary", .name = "Mach-O program or library", .matches = machO,
            .rule = machOFault},
    OwnKind{.mimeType = "application/x-font-type1-binary", .name = "Type 1 font (binary)", .matches = type1Binary,
            .rule = postScriptFault},
    OwnKind{.mimeType = "application/x-apple-ds-store", .name = "Finder folder settings", .matches = desktopServicesStore,
            .rule = nullptr},
};

} // namespace

const OwnKind* ownKindOf(std::string_view firstBytes)
{
    for (const OwnKind& kind : kOwnKinds) {
        if (kind.matches(firstBytes)) {
            return &kind;
        }
    }
    return nullptr;
}

const OwnKind* ownKindNamed(std::string_view mimeType)
{
    for (const OwnKind& kind : kOwnKinds) {
        if (kind.mimeType == mimeType) {
            return &kind;
        }
    }
    return nullptr;
}

} // namespace look
