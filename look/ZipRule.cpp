// A zip file, and the documents built on one (docx, xlsx, pptx, odt, ods, odp, epub, jar): local
// headers in a chain from the start, each with its name and data whose CRC it gives (stored data
// is judged by it, deflated data inflated first);
// at the end the end-of-central-directory record, which says where the central directory is, and
// the directory's entries, one for each file, ending exactly where that record starts.

#include "look/Inflate.h"
#include "look/OwnKinds.h"
#include "look/Sighting.h"

namespace look {

namespace {

const std::string_view kLocal("PK\x03\x04", 4);
const std::string_view kCentral("PK\x01\x02", 4);
const std::string_view kEnd("PK\x05\x06", 4);
const std::string_view kZip64Locator("PK\x06\x07", 4);

// Whether a stored name is one: no control characters, not empty.
bool nameFits(std::string_view name)
{
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    return true;
}

bool methodKnown(unsigned method)
{
    switch (method) {
    case 0: case 1: case 6: case 8: case 9: case 12: case 14: case 19: case 93: case 95: case 96: case 97: case 98:
    case 99:
        return true;
    default:
        return false;
    }
}

// What an entry's data at `dataAt` holds against the CRC-32 and size its header gives: stored data
// by its CRC, deflated data inflated and its CRC and size compared (as unzip -t does). Where the
// sizes follow the data (flag 8), deflated data tells its own end, and the descriptor after it is
// read: `next` is handed back where the chain goes on, or 0 where it cannot be followed.
struct Entry {
    unsigned flags = 0;
    unsigned method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressed = 0;
    std::uint32_t size = 0;
};

Fault entryDataFault(std::string_view h, std::size_t at, std::size_t dataAt, const Entry& e, std::size_t& next)
{
    next = 0;
    if (dataAt > h.size()) {
        return {};   // the data starts past what was read
    }
    const bool encrypted = (e.flags & 0x01) != 0;
    const bool sizesAfter = (e.flags & 0x08) != 0;
    if (encrypted || e.compressed == 0xFFFFFFFFu || (sizesAfter && e.method != 8)) {
        return {};   // nothing to judge the data by, nor a way past it
    }
    if (e.method == 0 && e.compressed != e.size) {
        return "a stored entry's sizes differ at " + std::to_string(at);
    }
    if (!sizesAfter && dataAt + e.compressed > h.size()) {
        return {};
    }
    if (e.method == 0) {
        if (crc32(h.substr(dataAt, e.compressed)) != e.crc) {
            return "a stored entry's CRC does not match at " + std::to_string(at);
        }
        next = dataAt + e.compressed;
        return {};
    }
    if (e.method != 8) {
        next = dataAt + e.compressed;
        return {};
    }
    const std::string_view data = sizesAfter ? h.substr(dataAt) : h.substr(dataAt, e.compressed);
    const Inflated inflated = inflateRaw(data, 0);
    if (inflated.end == Inflated::End::Broken) {
        return "an entry's data does not inflate (" + inflated.error + ") at " + std::to_string(at);
    }
    if (inflated.end == Inflated::End::Cut) {
        return sizesAfter ? Fault() : "an entry's deflated data ends early at " + std::to_string(at);
    }
    std::uint32_t crc = e.crc;
    std::uint64_t size = e.size;
    std::size_t end = dataAt + inflated.consumed;
    if (sizesAfter) {
        // The descriptor: its optional signature, the CRC, and the two sizes.
        const std::size_t d = h.substr(end, 4) == std::string_view("PK\x07\x08", 4) ? end + 4 : end;
        if (d + 12 > h.size()) {
            return {};
        }
        crc = le32(h, d);
        size = le32(h, d + 8);
        if (le32(h, d + 4) != inflated.consumed) {
            return "an entry's descriptor gives another size than its data's at " + std::to_string(at);
        }
        end = d + 12;
    } else if (inflated.consumed != e.compressed) {
        return "an entry's deflated data ends before its size at " + std::to_string(at);
    }
    if (inflated.crc != crc || inflated.size != size) {
        return "an entry's data inflates to another CRC or size at " + std::to_string(at);
    }
    next = end;
    return {};
}

// The sizes of a zip64 entry, from its extra field (tag 1: the size, then the compressed size),
// where they are small enough to judge its data by.
void zip64Sizes(std::string_view extra, Entry& e)
{
    for (std::size_t at = 0; at + 4 <= extra.size(); at += 4 + le16(extra, at + 2)) {
        if (le16(extra, at) == 1 && le16(extra, at + 2) >= 16 && at + 20 <= extra.size()) {
            const std::uint64_t size = le64(extra, at + 4);
            const std::uint64_t compressed = le64(extra, at + 12);
            if (size < 0xFFFFFFFFu && compressed < 0xFFFFFFFFu) {
                e.size = static_cast<std::uint32_t>(size);
                e.compressed = static_cast<std::uint32_t>(compressed);
            }
            return;
        }
    }
}

// The chain of local headers in the head; the name of the first is handed back.
Fault localHeadersFault(std::string_view h, std::string& firstName)
{
    std::size_t at = 0;
    while (at + 30 <= h.size()) {
        const std::string_view signature = h.substr(at, 4);
        if (signature == kCentral || signature == kEnd || signature == std::string_view("PK\x06\x06", 4)) {
            return {};   // the directory
        }
        if (signature != kLocal) {
            return "no local header where one should start, at " + std::to_string(at);
        }
        Entry entry{.flags = le16(h, at + 6),
                          .method = le16(h, at + 8),
                          .crc = le32(h, at + 14),
                          .compressed = le32(h, at + 18),
                          .size = le32(h, at + 22)};
        const unsigned date = le16(h, at + 12);
        if (!methodKnown(entry.method)) {
            return "a local header's method is unknown at " + std::to_string(at);
        }
        if (date != 0 && (((date >> 5) & 0x0F) < 1 || ((date >> 5) & 0x0F) > 12 || (date & 0x1F) == 0)) {
            return "a local header's date is out of range at " + std::to_string(at);
        }
        const std::size_t nameLength = le16(h, at + 26);
        const std::size_t extraLength = le16(h, at + 28);
        if (at + 30 + nameLength > h.size()) {
            return {};
        }
        const std::string_view name = h.substr(at + 30, nameLength);
        if (!nameFits(name)) {
            return "a local header's name is not a name at " + std::to_string(at);
        }
        if (at == 0) {
            firstName = name;
        }
        if (entry.compressed == 0xFFFFFFFFu && at + 30 + nameLength + extraLength <= h.size()) {
            zip64Sizes(h.substr(at + 30 + nameLength, extraLength), entry);
        }
        std::size_t next = 0;
        if (Fault fault = entryDataFault(h, at, at + 30 + nameLength + extraLength, entry, next); !fault.empty()) {
            return fault;
        }
        if (next == 0) {
            return {};
        }
        at = next;
    }
    return {};
}

} // namespace

Fault zipFault(const Sighting& seen)
{
    std::string firstName;
    if (Fault fault = localHeadersFault(seen.head.bytes, firstName); !fault.empty()) {
        return fault;
    }
    // The end record: the last one whose comment reaches exactly to the file's end.
    const std::string_view tail = seen.tail.bytes;
    std::size_t end = std::string_view::npos;
    for (std::size_t i = tail.size() >= 22 ? tail.size() - 22 + 1 : 0; i-- > 0;) {
        if (tail.substr(i, 4) == kEnd && i + 22 + le16(tail, i + 20) == tail.size()) {
            end = i;
            break;
        }
    }
    if (end == std::string_view::npos) {
        return "no end-of-central-directory record at the end";
    }
    const std::uint64_t endAt = seen.tail.offset + end;
    const std::string_view record = tail.substr(end, 22);
    const std::uint32_t entries = le16(record, 10);
    std::uint64_t directorySize = le32(record, 12);
    std::uint64_t directoryAt = le32(record, 16);
    if (le16(record, 4) == 0xFFFF || directoryAt == 0xFFFFFFFFu || entries == 0xFFFF) {
        // A zip64 file: its records ahead of this one say where the directory is.
        return end >= 20 && tail.substr(end - 20, 4) == kZip64Locator ? Fault() : "a zip64 end without its locator";
    }
    if (le16(record, 4) != 0 || le16(record, 6) != 0 || le16(record, 8) != entries) {
        return "the end record names another disk";
    }
    // Where a zip64 end record (and its locator) lie between the directory and this record, the
    // directory ends where the zip64 record starts, which the locator gives.
    const bool zip64 = end >= 20 && tail.substr(end - 20, 4) == kZip64Locator;
    const std::uint64_t directoryEnd = zip64 ? le64(tail, end - 20 + 8) : endAt;
    if (directoryAt + directorySize != directoryEnd) {
        return "the central directory does not end where the end record starts";
    }
    const std::optional<std::string_view> directory = seen.at(directoryAt, static_cast<std::size_t>(directorySize));
    if (!directory) {
        return {};   // too large to have been read
    }
    std::size_t at = 0;
    for (std::uint32_t n = 0; n < entries; ++n) {
        if (at + 46 > directory->size() || directory->substr(at, 4) != kCentral) {
            return "the central directory's entry " + std::to_string(n) + " is not one";
        }
        const std::string_view entry = directory->substr(at);
        const std::size_t nameLength = le16(entry, 28);
        const std::size_t extraLength = le16(entry, 30);
        const std::size_t commentLength = le16(entry, 32);
        const std::uint32_t localAt = le32(entry, 42);
        if (46 + nameLength > entry.size() || !nameFits(entry.substr(46, nameLength)) ||
            !methodKnown(le16(entry, 10))) {
            return "the central directory's entry " + std::to_string(n) + " is not one";
        }
        if (localAt != 0xFFFFFFFFu && localAt >= directoryAt) {
            return "an entry's local header lies past the directory";
        }
        if (localAt == 0 && !firstName.empty() && entry.substr(46, nameLength) != firstName) {
            return "the first entry's name differs from its local header's";
        }
        at += 46 + nameLength + extraLength + commentLength;
    }
    if (at != directory->size()) {
        return "the central directory's entries do not fill it";
    }
    return {};
}

} // namespace look

namespace look {

// A Java module holds a zip after four bytes of its own ("JM", a version), the zip's offsets
// counted from its own start: judged as the zip it holds.
Fault javaModuleFault(const Sighting& seen)
{
    constexpr std::uint64_t kHeader = 4;
    if (seen.length <= kHeader) {
        return "shorter than a Java module's header";
    }
    const PartJudged zip = judgedAsItIs(seen, kHeader, seen.length - kHeader);
    return zip.known ? zip.fault : Fault();
}

} // namespace look
