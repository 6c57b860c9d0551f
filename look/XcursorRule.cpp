// An X cursor (the themes' cursors on Linux): "Xcur", the header's length, a version and a table of
// contents, each entry a chunk's type, subtype and position; each chunk starts with a header that
// repeats its type and subtype. An image chunk holds its size, hot spot and delay, then its pixels,
// 32-bit ARGB with the colour premultiplied by the alpha: no colour byte above its alpha byte, so
// the transparent pixels that most of a cursor is are zeros. A wrong byte in a pixel breaks that
// nearly always, and the table and the headers span the rest.

#include "look/Sighting.h"

#include <algorithm>

namespace look {

namespace {

constexpr std::uint32_t kImage = 0xFFFD0002;
constexpr std::uint32_t kComment = 0xFFFE0001;
constexpr std::size_t kImageHeader = 36;
constexpr std::size_t kCommentHeader = 20;
constexpr std::uint32_t kLargest = 0x7FFF;

// An image chunk's header at `at`, and its pixels where they were read.
Fault imageFault(const Sighting& seen, std::uint64_t at, std::uint32_t subtype)
{
    const auto h = seen.at(at, kImageHeader);
    if (!h) {
        return {};
    }
    const std::uint32_t width = le32(*h, 16);
    const std::uint32_t height = le32(*h, 20);
    if (le32(*h, 0) != kImageHeader || le32(*h, 4) != kImage || le32(*h, 8) != subtype || le32(*h, 12) != 1 ||
        width == 0 || height == 0 || width > kLargest || height > kLargest || le32(*h, 24) > width || le32(*h, 28) > height) {
        return "an X cursor's image header at " + std::to_string(at) + " is not one";
    }
    const std::uint64_t pixels = std::uint64_t{width} * height * 4;
    if (at + kImageHeader + pixels > seen.length) {
        return "an X cursor's image at " + std::to_string(at) + " runs past the end";
    }
    const auto data = seen.at(at + kImageHeader, static_cast<std::size_t>(pixels));
    if (!data) {
        return {};
    }
    for (std::size_t p = 0; p < data->size(); p += 4) {   // B, G, R, A
        const unsigned alpha = byteAt(*data, p + 3);
        if (byteAt(*data, p) > alpha || byteAt(*data, p + 1) > alpha || byteAt(*data, p + 2) > alpha) {
            return "an X cursor's pixel at " + std::to_string(at + kImageHeader + p) + " brighter than it is opaque";
        }
    }
    return {};
}

} // namespace

Fault xcursorFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    if (h.size() < 16 || le32(h, 4) != 16) {
        return "an X cursor's header of the wrong length";
    }
    const std::uint64_t entries = le32(h, 12);
    if (entries == 0 || 16 + 12 * entries > seen.length) {
        return "an X cursor's table of contents empty or longer than the file";
    }
    // The entries the head holds (a long table may run past it).
    const std::size_t read = static_cast<std::size_t>(std::min<std::uint64_t>(entries, (h.size() - 16) / 12));
    for (std::size_t i = 0; i < read; ++i) {
        const std::uint32_t type = le32(h, 16 + 12 * i);
        const std::uint32_t subtype = le32(h, 16 + 12 * i + 4);
        const std::uint64_t at = le32(h, 16 + 12 * i + 8);
        if ((type != kImage && type != kComment) || at < 16 + 12 * entries || at >= seen.length) {
            return "an X cursor's table entry " + std::to_string(i) + " is not one";
        }
        if (type == kComment) {
            const auto c = seen.at(at, kCommentHeader);
            if (c && (le32(*c, 0) != kCommentHeader || le32(*c, 4) != kComment || le32(*c, 8) != subtype ||
                      at + kCommentHeader + le32(*c, 16) > seen.length)) {
                return "an X cursor's comment header at " + std::to_string(at) + " is not one";
            }
        } else if (Fault fault = imageFault(seen, at, subtype); !fault.empty()) {
            return fault;
        }
    }
    return {};
}

} // namespace look
