// A zip file, and the documents built on one (docx, xlsx, pptx, odt, ods, odp, epub, jar): local
// headers in a chain from the start, each with its name and (when stored) data whose CRC it gives;
// at the end the end-of-central-directory record, which says where the central directory is, and
// the directory's entries, one for each file, ending exactly where that record starts.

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

// The chain of local headers in the head; the name of the first is handed back.
Fault localHeadersFault(std::string_view h, std::string& firstName)
{
    std::size_t at = 0;
    while (at + 30 <= h.size()) {
        const std::string_view signature = h.substr(at, 4);
        if (signature == kCentral || signature == kEnd || signature == std::string_view("PK\x06\x06", 4) ||
            signature == std::string_view("PK\x07\x08", 4)) {
            return {};   // the directory, or a data descriptor the chain cannot see past
        }
        if (signature != kLocal) {
            return "no local header where one should start, at " + std::to_string(at);
        }
        const unsigned flags = le16(h, at + 6);
        const unsigned method = le16(h, at + 8);
        const unsigned date = le16(h, at + 12);
        if (!methodKnown(method)) {
            return "a local header's method is unknown at " + std::to_string(at);
        }
        if (date != 0 && (((date >> 5) & 0x0F) < 1 || ((date >> 5) & 0x0F) > 12 || (date & 0x1F) == 0)) {
            return "a local header's date is out of range at " + std::to_string(at);
        }
        const std::uint32_t crc = le32(h, at + 14);
        const std::uint32_t compressed = le32(h, at + 18);
        const std::uint32_t size = le32(h, at + 22);
        const std::size_t nameLength = le16(h, at + 26);
        const std::size_t extraLength = le16(h, at + 28);
        const std::size_t dataAt = at + 30 + nameLength + extraLength;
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
        if ((flags & 0x08) || compressed == 0xFFFFFFFFu) {
            return {};   // the length of the data is given after it, or in an extra field
        }
        if (method == 0 && !(flags & 0x01) && compressed != size) {
            return "a stored entry's sizes differ at " + std::to_string(at);
        }
        if (dataAt + compressed > h.size()) {
            return {};
        }
        if (method == 0 && !(flags & 0x01) && crc32(h.substr(dataAt, compressed)) != crc) {
            return "a stored entry's CRC does not match at " + std::to_string(at);
        }
        at = dataAt + compressed;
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
    if (directoryAt + directorySize != endAt) {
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
