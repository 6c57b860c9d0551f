// A Windows icon or cursor (.ico, .cur): a directory of its pictures (size, colours, planes and
// depth, or a cursor's hot spot, the bytes of each and where they start), the pictures after it,
// one after another, each a PNG or a bitmap without its file header. A PNG is judged as what it is
// (its chunks' CRCs); a bitmap by its information header, whose height counts the picture's mask too,
// and by the length its pixels and mask take.

#include "look/Bitmap.h"

#include <algorithm>
#include <vector>

namespace look {

namespace {

struct Entry {
    std::uint64_t at = 0;
    std::uint64_t size = 0;
    unsigned width = 0;    // as the directory says: 0 for 256 or more
    unsigned height = 0;
};

// A picture that is a bitmap: its header, and the pixels and mask the entry's size leaves room for.
Fault bitmapFault(const Sighting& seen, const Entry& entry)
{
    const std::optional<std::string_view> start = seen.at(entry.at, 12);
    if (!start) {
        return {};   // not read
    }
    const std::uint64_t headerSize = le32(*start, 0);
    const std::optional<std::string_view> header =
        seen.at(entry.at, static_cast<std::size_t>(std::min<std::uint64_t>(entry.size, 40 + 4 * 256)));
    BitmapInfo info;
    if (headerSize != 40 || !header) {
        return headerSize == 40 ? Fault() : "a picture of the icon is neither a PNG nor a bitmap";
    }
    if (Fault fault = bitmapInfoFault(*header, info); !fault.empty()) {
        return "a picture of the icon: " + fault;
    }
    const std::uint64_t rows = info.height / 2;   // the picture's, then its mask's
    const std::uint64_t pixels = info.rowBytes * rows;
    const std::uint64_t mask = (info.width + 31) / 32 * 4 * rows;
    if (info.compressed() || info.height % 2 != 0 || info.width % 256 != entry.width || rows % 256 != entry.height) {
        return "a picture of the icon is not the size its directory says";
    }
    // Some writers leave out the mask, or part of it, of a picture with an alpha channel.
    const std::uint64_t least = info.tableBytes + pixels;
    if (entry.size < least || entry.size > least + mask || (info.depth != 32 && entry.size != least + mask)) {
        return "a picture of the icon is not as long as its size and depth make it";
    }
    return {};
}

Fault entryFault(const Sighting& seen, const Entry& entry)
{
    const std::optional<std::string_view> start = seen.at(entry.at, 8);
    if (start && *start == std::string_view("\x89PNG\r\n\x1A\n", 8)) {
        const PartJudged judged = judgedAsItIs(seen, entry.at, entry.size);
        return judged.fault.empty() ? Fault() : "a picture of the icon: " + judged.fault;
    }
    return bitmapFault(seen, entry);
}

} // namespace

Fault iconFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    const std::size_t count = h.size() >= 6 ? le16(h, 4) : 0;
    if (count == 0 || 6 + 16 * count > h.size()) {
        return "the icon's directory is empty, or longer than the file";
    }
    const bool cursor = le16(h, 2) == 2;
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view e = h.substr(6 + 16 * i, 16);
        const unsigned planes = le16(e, 4);
        const unsigned depth = le16(e, 6);
        const bool depthFits = depth == 0 || depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
        if (byteAt(e, 3) != 0 || (!cursor && (planes > 1 || !depthFits))) {
            return "an entry of the icon's directory is out of range";
        }
        entries.push_back({.at = le32(e, 12), .size = le32(e, 8), .width = byteAt(e, 0), .height = byteAt(e, 1)});
    }
    // The pictures follow the directory, none inside another.
    std::vector<Entry> sorted = entries;
    std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.at < b.at; });
    std::uint64_t end = 6 + 16 * count;
    for (const Entry& entry : sorted) {
        if (entry.size < 40 || entry.at < end || entry.at + entry.size > seen.length) {
            return "an image of the icon lies outside the file, or inside another";
        }
        end = entry.at + entry.size;
    }
    for (const Entry& entry : entries) {
        if (Fault fault = entryFault(seen, entry); !fault.empty()) {
            return fault;
        }
    }
    return afterEnd(seen, end, {});
}

} // namespace look
