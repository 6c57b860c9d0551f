// Matroska and WebM: EBML elements, each an id and a length (both coded in a variable number of
// bytes), a master element's children filling it exactly. Every id is one the format defines, every
// value fits its type (numbers of at most eight bytes, floats of four or eight, text), the header
// names a known document type, a CRC-32 element fits the data of its parent, and every block names
// a track the tracks define. Judged from the start through the head: a nearly-right password
// breaks an id, a length, a value or a checksum all through it.

#include "look/Sighting.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <optional>
#include <set>

namespace look {

namespace {

// An element's kind of content: master (children), unsigned, signed, float, ASCII text, UTF-8
// text, binary, date.
enum class Type : char { Master, Uint, Int, Float, Ascii, Utf8, Binary, Date };

// Pairs an element id, kept with its length marker bits as `vintAt` reads it under `Marker::Keep`,
// with the kind of content `valueFault` checks it against.
struct Known {
    std::uint32_t id;
    Type type;
};

// The element ids of Matroska and WebM files (with their length marker bits).
constexpr Known kIds[] = {
    {0x1A45DFA3, Type::Master}, {0x4286, Type::Uint}, {0x42F7, Type::Uint}, {0x42F2, Type::Uint}, {0x42F3, Type::Uint},
    {0x4282, Type::Ascii}, {0x4287, Type::Uint}, {0x4285, Type::Uint}, {0xEC, Type::Binary}, {0xBF, Type::Binary},
    {0x18538067, Type::Master}, {0x114D9B74, Type::Master}, {0x4DBB, Type::Master}, {0x53AB, Type::Binary},
    {0x53AC, Type::Uint}, {0x1549A966, Type::Master}, {0x73A4, Type::Binary}, {0x7384, Type::Utf8},
    {0x3CB923, Type::Binary}, {0x3C83AB, Type::Utf8}, {0x3EB923, Type::Binary}, {0x3E83BB, Type::Utf8},
    {0x4444, Type::Binary}, {0x6924, Type::Master}, {0x69FC, Type::Uint}, {0x69BF, Type::Uint}, {0x69A5, Type::Binary},
    {0x2AD7B1, Type::Uint}, {0x4489, Type::Float}, {0x4461, Type::Date}, {0x7BA9, Type::Utf8}, {0x4D80, Type::Utf8},
    {0x5741, Type::Utf8}, {0x1654AE6B, Type::Master}, {0xAE, Type::Master}, {0xD7, Type::Uint}, {0x73C5, Type::Uint},
    {0x83, Type::Uint}, {0xB9, Type::Uint}, {0x88, Type::Uint}, {0x55AA, Type::Uint}, {0x55AB, Type::Uint},
    {0x55AC, Type::Uint}, {0x55AD, Type::Uint}, {0x55AE, Type::Uint}, {0x55AF, Type::Uint}, {0x9C, Type::Uint},
    {0x6DE7, Type::Uint}, {0x6DF8, Type::Uint}, {0x23E383, Type::Uint}, {0x234E7A, Type::Uint}, {0x23314F, Type::Float},
    {0x55EE, Type::Uint}, {0x536E, Type::Utf8}, {0x22B59C, Type::Ascii}, {0x22B59D, Type::Ascii}, {0x86, Type::Ascii},
    {0x63A2, Type::Binary}, {0x258688, Type::Utf8}, {0x7446, Type::Uint}, {0xAA, Type::Uint}, {0x6FAB, Type::Uint},
    {0x56AA, Type::Uint}, {0x56BB, Type::Uint}, {0x6624, Type::Master}, {0x66FC, Type::Uint}, {0x66BF, Type::Uint},
    {0x66A5, Type::Binary}, {0xE0, Type::Master}, {0x9A, Type::Uint}, {0x9D, Type::Uint}, {0x53B8, Type::Uint},
    {0x53C0, Type::Uint}, {0xB0, Type::Uint}, {0xBA, Type::Uint}, {0x54AA, Type::Uint}, {0x54BB, Type::Uint},
    {0x54CC, Type::Uint}, {0x54DD, Type::Uint}, {0x54B0, Type::Uint}, {0x54BA, Type::Uint}, {0x54B2, Type::Uint},
    {0x54B3, Type::Uint}, {0x2EB524, Type::Binary}, {0x2FB523, Type::Float}, {0x55B0, Type::Master},
    {0x55B1, Type::Uint}, {0x55B2, Type::Uint}, {0x55B3, Type::Uint}, {0x55B4, Type::Uint}, {0x55B5, Type::Uint},
    {0x55B6, Type::Uint}, {0x55B7, Type::Uint}, {0x55B8, Type::Uint}, {0x55B9, Type::Uint}, {0x55BA, Type::Uint},
    {0x55BB, Type::Uint}, {0x55BC, Type::Uint}, {0x55BD, Type::Uint}, {0x55D0, Type::Master}, {0x55D1, Type::Float},
    {0x55D2, Type::Float}, {0x55D3, Type::Float}, {0x55D4, Type::Float}, {0x55D5, Type::Float}, {0x55D6, Type::Float},
    {0x55D7, Type::Float}, {0x55D8, Type::Float}, {0x55D9, Type::Float}, {0x55DA, Type::Float}, {0x7670, Type::Master},
    {0x7671, Type::Uint}, {0x7672, Type::Binary}, {0x7673, Type::Float}, {0x7674, Type::Float}, {0x7675, Type::Float},
    {0xE1, Type::Master}, {0xB5, Type::Float}, {0x78B5, Type::Float}, {0x9F, Type::Uint}, {0x7D7B, Type::Binary},
    {0x6264, Type::Uint}, {0xE2, Type::Master}, {0x6D80, Type::Master}, {0x6240, Type::Master}, {0x5031, Type::Uint},
    {0x5032, Type::Uint}, {0x5033, Type::Uint}, {0x5034, Type::Master}, {0x4254, Type::Uint}, {0x4255, Type::Binary},
    {0x5035, Type::Master}, {0x47E1, Type::Uint}, {0x47E2, Type::Binary}, {0x47E7, Type::Master},
    {0x47E8, Type::Uint}, {0x41E4, Type::Master}, {0x41F0, Type::Uint}, {0x41A4, Type::Utf8}, {0x41E7, Type::Uint},
    {0x41ED, Type::Binary}, {0x1F43B675, Type::Master}, {0xE7, Type::Uint}, {0xA7, Type::Uint}, {0xAB, Type::Uint},
    {0xA3, Type::Binary}, {0xA0, Type::Master}, {0xA1, Type::Binary}, {0x75A1, Type::Master}, {0xA6, Type::Master},
    {0xEE, Type::Uint}, {0xA5, Type::Binary}, {0x9B, Type::Uint}, {0xFB, Type::Int}, {0x75A2, Type::Int},
    {0x1C53BB6B, Type::Master}, {0xBB, Type::Master}, {0xB3, Type::Uint}, {0xB7, Type::Master}, {0xF7, Type::Uint},
    {0xF1, Type::Uint}, {0xF0, Type::Uint}, {0xB2, Type::Uint}, {0x5378, Type::Uint}, {0xEA, Type::Uint},
    {0x1254C367, Type::Master}, {0x7373, Type::Master}, {0x63C0, Type::Master}, {0x68CA, Type::Uint},
    {0x63CA, Type::Ascii}, {0x63C5, Type::Uint}, {0x63C9, Type::Uint}, {0x63C4, Type::Uint}, {0x63C6, Type::Uint},
    {0x67C8, Type::Master}, {0x45A3, Type::Utf8}, {0x447A, Type::Ascii}, {0x447B, Type::Ascii}, {0x4484, Type::Uint},
    {0x4487, Type::Utf8}, {0x4485, Type::Binary}, {0x1941A469, Type::Master}, {0x1043A770, Type::Master},
};

// Searches `kIds` linearly. An id not in the table yields nullopt, which `elementsFault` reports
// as an element Matroska does not know.
std::optional<Type> typeOf(std::uint32_t id)
{
    const auto found = std::find_if(std::begin(kIds), std::end(kIds), [id](const Known& k) { return k.id == id; });
    return found == std::end(kIds) ? std::nullopt : std::optional<Type>(found->type);
}

// A variable-length number at `at`: its length in bytes (0 where none is there); an id keeps its
// length's marker bit, a length drops it.
enum class Marker { Keep, Drop };
// The count of leading zero bits in the first byte gives the length. For example, a first byte of
// 0x1A has three leading zeros, so the number is four bytes long. Returns 0, leaving `value`
// untouched, when the bytes end before the number does.
std::size_t vintAt(std::string_view b, std::size_t at, Marker marker, std::uint64_t& value)
{
    // A zero first byte has eight leading zeros, which would mean a nine-byte number, so it is
    // taken as no number at all.
    if (at >= b.size() || byteAt(b, at) == 0) {
        return 0;
    }
    const auto length = static_cast<std::size_t>(std::countl_zero(static_cast<std::uint8_t>(b[at]))) + 1;
    if (at + length > b.size()) {
        return 0;
    }
    // With `Drop`, the marker bit and the zeros before it are masked off. For example, a one-byte
    // size of 0x81 is masked with 0x7F and gives 1.
    value = marker == Marker::Keep ? byteAt(b, at) : byteAt(b, at) & (0xFFu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        value = value << 8 | byteAt(b, at + i);
    }
    return length;
}

// State shared by the whole recursive walk. `tracks` fills in the order elements appear, so only
// blocks read after the track numbers are checked against them.
struct Walk {
    std::string_view b;
    std::set<std::uint64_t> tracks;   // the track numbers the tracks define
    // Raised on each entry to `elementsFault` and lowered on a normal return. Nesting deeper than
    // `kDeepest` is not judged.
    unsigned depth = 0;
};

Fault valueFault(Walk& w, std::uint32_t id, Type type, std::string_view v);

// The elements that fill [from, to) of w.b (to: where the parent ends, or where the bytes read do,
// before it: Reach::Cut).
enum class Reach { Whole, Cut };
// Reads each element's id and size, looks up its type, then recurses into masters or checks
// values. It moves to the next element at the end of this one, so children must tile the range
// exactly.
Fault elementsFault(Walk& w, std::size_t from, std::size_t to, Reach reach)
{
    constexpr unsigned kDeepest = 16;
    if (++w.depth > kDeepest) {
        return {};
    }
    std::size_t at = from;
    while (at < to) {
        std::uint64_t id = 0;
        std::uint64_t size = 0;
        const std::size_t idLength = vintAt(w.b, at, Marker::Keep, id);
        // Ids longer than four bytes are rejected without reading a size, because `sizeLength`
        // becomes 0.
        const std::size_t sizeLength = idLength == 0 || idLength > 4 ? 0 : vintAt(w.b, at + idLength, Marker::Drop, size);
        if (sizeLength == 0) {
            // When the range is cut short, a failure within 12 bytes of its end may just be a
            // header split by the cut: up to 4 id bytes plus up to 8 size bytes.
            return reach == Reach::Cut && at + 12 > to ? Fault() : "no EBML element at " + std::to_string(at);
        }
        const std::optional<Type> type = typeOf(static_cast<std::uint32_t>(id));
        // A size whose data bits are all ones means the size is unknown. A one-byte size gives
        // 0x7F, and an eight-byte size gives 2^56-1.
        const std::uint64_t unknown = (std::uint64_t{1} << (7 * sizeLength)) - 1;
        // Only these two master ids may leave their size unknown. Such an element runs to the end
        // of its parent.
        const bool open = size == unknown && (id == 0x18538067 || id == 0x1F43B675);
        if (!type || (size == unknown && !open)) {
            return "no EBML element Matroska knows at " + std::to_string(at);
        }
        const std::size_t start = at + idLength + sizeLength;
        // `min(start, to)` keeps the subtraction from wrapping when the header itself ends past
        // `to`. That case always counts as cut.
        const bool cut = open || size > to - std::min(start, to);
        if (cut && reach == Reach::Whole && !open) {
            return "an EBML element runs past its parent at " + std::to_string(at);
        }
        // A cut element is clamped to the parent's end, so the walk never reads past `to`.
        const std::size_t end = cut ? to : static_cast<std::size_t>(start + size);
        // A cut master is still walked, as `Reach::Cut`. A cut non-master value is skipped,
        // because only part of it was read.
        if (Fault fault = *type == Type::Master ? elementsFault(w, start, end, cut ? Reach::Cut : Reach::Whole)
                          : cut                  ? Fault()
                                                 : valueFault(w, static_cast<std::uint32_t>(id), *type, w.b.substr(start, end - start));
            !fault.empty()) {
            return fault;
        }
        // The CRC element is checked only as the first child of a parent read whole, and only when
        // it is not cut. Its first four bytes, little-endian, must equal `crc32` over the rest of
        // the parent, from `end` to `to`.
        if (id == 0xBF && !cut && at == from && reach == Reach::Whole &&
            le32(w.b, start) != crc32(w.b.substr(end, to - end))) {
            return "a CRC-32 element does not fit its parent at " + std::to_string(at);
        }
        at = end;
    }
    --w.depth;
    return {};
}

Fault valueFault(Walk& w, std::uint32_t id, Type type, std::string_view v)
{
    // Text passes when every byte before the first NUL lies in 0x20..`low` and only NULs follow
    // it. With `low` at 0xFF, as for UTF-8, any byte of at least 0x20 passes.
    const auto text = [&v](unsigned low) {
        const std::size_t end = std::min(v.find('\0'), v.size());
        return v.substr(end).find_first_not_of('\0') == std::string_view::npos &&
               std::all_of(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(end),
                           [low](char c) { return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= low; });
    };
    std::uint64_t number = 0;
    // Builds a big-endian number from at most the first eight bytes. An empty value gives 0.
    for (const char c : v.substr(0, 8)) {
        number = number << 8 | static_cast<unsigned char>(c);
    }
    // Integers may be at most 8 bytes long. Floats must be 0, 4 or 8 bytes, dates 0 or 8, and
    // binary values may be any length.
    const bool fits = type == Type::Uint || type == Type::Int ? v.size() <= 8
                      : type == Type::Float                   ? v.empty() || v.size() == 4 || v.size() == 8
                      : type == Type::Date                    ? v.empty() || v.size() == 8
                      : type == Type::Ascii                   ? text(0x7E)
                      : type == Type::Utf8                    ? text(0xFF)
                                                              : true;
    // Besides the size rules, a few ids must hold a fixed value or range. For example, 0x42F3 must
    // be between 1 and 8, and a track number (0xD7) may not be 0.
    if (!fits || (id == 0x4282 && v != "matroska" && v != "webm") || ((id == 0x4286 || id == 0x42F7) && number != 1) ||
        (id == 0x42F2 && number != 4) || (id == 0x42F3 && (number == 0 || number > 8)) || (id == 0xD7 && number == 0)) {
        return "an EBML value does not fit its element";
    }
    if (id == 0xD7) {
        // Track numbers are recorded as they are met. A block seen while the set is still empty is
        // not checked against it.
        w.tracks.insert(number);
    }
    if (id == 0xA3 || id == 0xA1) {   // a block: its track, its time, its flags
        std::uint64_t track = 0;
        // A block starts with its track number as a size-style number, then two bytes of time,
        // then a flags byte at `length + 2`. Each block id has its own mask of reserved flag bits.
        const std::size_t length = vintAt(v, 0, Marker::Drop, track);
        const unsigned reserved = id == 0xA3 ? 0x70 : 0xF1;
        // `length + 3 > v.size()` makes sure the flags byte exists before it is read.
        if (length == 0 || length + 3 > v.size() || (!w.tracks.empty() && !w.tracks.contains(track)) ||
            (byteAt(v, length + 2) & reserved) != 0) {
            return "a block of no track the file has, or with reserved flags";
        }
    }
    return {};
}

} // namespace

// Walks the head from offset 0 with fresh state. The range counts as `Whole` only when the whole
// file was read, so sizes that run past the head are tolerated otherwise.
Fault matroskaFault(const Sighting& seen)
{
    Walk walk{.b = seen.head.bytes, .tracks = {}, .depth = 0};
    return elementsFault(walk, 0, seen.head.bytes.size(), seen.whole() ? Reach::Whole : Reach::Cut);
}

} // namespace look
