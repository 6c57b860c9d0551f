// TrueType and OpenType fonts, their collections, and WOFF: a table directory (its search fields
// derived from its count; each table's tag, checksum, offset and length), and the tables. Each
// table that was read whole must sum to its checksum (the 'head' table with its adjustment taken
// as zero), and a font read whole must sum, adjustment and all, to 0xB1B0AFBA. WOFF tables are
// compressed with zlib: each read whole is inflated and its checksum compared.

#include "look/Inflate.h"
#include "look/Sighting.h"

namespace look {

namespace {

std::uint32_t tableSum(std::string_view table)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < table.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            word = word << 8 | (i + k < table.size() ? byteAt(table, i + k) : 0);
        }
        sum += word;
    }
    return sum;
}

bool tagFits(std::string_view tag)
{
    for (const char c : tag) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            return false;
        }
    }
    return true;
}

// The sum of a table, the 'head' table's adjustment (at 8) taken as zero.
std::uint32_t checksumOf(std::string_view tag, std::string_view table)
{
    std::uint32_t sum = tableSum(table);
    if (tag == "head" && table.size() >= 12) {
        sum -= be32(table, 8);
    }
    return sum;
}

// The table directory of an sfnt at `at`.
Fault sfntFault(const Sighting& seen, std::uint64_t at)
{
    const std::optional<std::string_view> header = seen.at(at, 12);
    if (!header) {
        return {};
    }
    const std::uint32_t count = be16(*header, 4);
    std::uint32_t power = 1;
    std::uint32_t log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    if (count == 0 || be16(*header, 6) != power * 16 || be16(*header, 8) != log || be16(*header, 10) != count * 16 - power * 16) {
        return "the table directory's search fields do not match its count";
    }
    const std::optional<std::string_view> records = seen.at(at + 12, count * 16);
    if (!records) {
        return {};
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string_view r = records->substr(i * 16, 16);
        const std::string_view tag = r.substr(0, 4);
        const std::uint64_t offset = be32(r, 8);
        const std::uint64_t length = be32(r, 12);
        if (!tagFits(tag) || (i > 0 && tag <= records->substr((i - 1) * 16, 4))) {
            return "a table's tag is not one, or out of order";
        }
        if (offset + length > seen.length) {
            return "the table " + std::string(tag) + " lies past the end";
        }
        if (const auto table = seen.at(offset, static_cast<std::size_t>(length))) {
            if (checksumOf(tag, *table) != be32(r, 4)) {
                return "the checksum of the table " + std::string(tag) + " does not match";
            }
        }
    }
    return {};
}

Fault woffFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (h.size() < 44 || be32(h, 8) != seen.length) {
        return "the length the header gives is not the file's";
    }
    const std::uint32_t count = be16(h, 12);
    for (std::uint32_t i = 0; i < count && 44 + i * 20 + 20 <= h.size(); ++i) {
        const std::string_view r = h.substr(44 + i * 20, 20);
        const std::uint64_t offset = be32(r, 4);
        const std::uint64_t stored = be32(r, 8);
        const std::uint64_t length = be32(r, 12);
        if (!tagFits(r.substr(0, 4)) || offset + stored > seen.length || stored > length) {
            return "a table's entry is out of range";
        }
        const auto table = seen.at(offset, static_cast<std::size_t>(stored));
        if (!table) {
            continue;
        }
        std::string inflated(*table);
        if (stored < length) {
            const Inflated out = inflateRaw(table->substr(std::min<std::size_t>(2, table->size())), length + 1);
            if (out.end != Inflated::End::Complete || out.size != length) {
                return "the table " + std::string(r.substr(0, 4)) + " does not inflate to its length";
            }
            inflated = out.kept;
        }
        if (checksumOf(r.substr(0, 4), inflated) != be32(r, 16)) {
            return "the checksum of the table " + std::string(r.substr(0, 4)) + " does not match";
        }
    }
    return {};
}

} // namespace

Fault fontFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (h.size() < 12) {
        return "shorter than its table directory";
    }
    if (h.substr(0, 4) == "wOFF") {
        return woffFault(seen);
    }
    if (h.substr(0, 4) == "wOF2") {
        return be32(h, 8) == seen.length ? Fault() : "the length the header gives is not the file's";
    }
    if (h.substr(0, 4) == "ttcf") {   // a collection: a directory for each font
        const std::uint32_t fonts = be32(h, 8);
        if (fonts == 0 || 12 + 4 * fonts > h.size()) {
            return "a collection of no fonts, or more than it holds";
        }
        for (std::uint32_t i = 0; i < fonts; ++i) {
            if (Fault fault = sfntFault(seen, be32(h, 12 + 4 * i)); !fault.empty()) {
                return fault;
            }
        }
        return {};
    }
    if (Fault fault = sfntFault(seen, 0); !fault.empty()) {
        return fault;
    }
    if (seen.whole() && tableSum(h) != 0xB1B0AFBAu) {
        return "the font does not sum to its adjustment";
    }
    return {};
}

} // namespace look
