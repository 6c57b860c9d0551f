// MP4, M4A, MOV and their kin (ISO base media and QuickTime): boxes, each a length and a type of
// four characters, that chain from the start to the file's end; the top ones of known types. The
// movie box is parsed through: each container's boxes fill it exactly, the tables of the sample
// tables are as long as their counts say, and the samples they describe, in the chunks their
// offsets give, lie inside the media data boxes without overlapping. A nearly-right password breaks a box's
// length or type, a table's count or an entry, all through the movie box; where that box is beyond
// the head and the tail, the top boxes' lengths lead to it, read further.

#include "look/Sighting.h"

#include <algorithm>
#include <array>
#include <vector>

namespace look {

namespace {

struct Box {
    std::uint64_t size = 0;     // the whole box's
    std::size_t header = 8;
    std::string_view type;
};

bool printableType(std::string_view t)
{
    return t.size() == 4 && std::all_of(t.begin(), t.end(), [](char c) {
               const auto u = static_cast<unsigned char>(c);
               return (u >= 0x20 && u <= 0x7E) || u == 0xA9;   // 0xA9: the (c) of iTunes' and QuickTime's tags
           });
}

// The box at `at` of `b`, in a parent that ends at `end` (both offsets into b): false where no box
// fits there.
bool boxAt(std::string_view b, std::size_t at, std::uint64_t end, Box& box)
{
    if (at + 8 > b.size()) {
        return false;
    }
    box.size = be32(b, at);
    box.type = b.substr(at + 4, 4);
    box.header = 8;
    if (box.size == 1) {
        if (at + 16 > b.size()) {
            return false;
        }
        box.size = std::uint64_t{be32(b, at + 8)} << 32 | be32(b, at + 12);
        box.header = 16;
    } else if (box.size == 0) {
        box.size = end - at;
    }
    return printableType(box.type) && box.size >= box.header && box.size <= end - at;
}

// A file type box's brands (the major one, then after the minor version the compatible ones): four
// printable characters each, or a compatible brand left zero by some writers.
bool brandsFit(std::string_view c)
{
    if (!printableType(c.substr(0, 4))) {
        return false;
    }
    for (std::size_t at = 8; at + 4 <= c.size(); at += 4) {
        const std::string_view brand = c.substr(at, 4);
        if (!printableType(brand) && brand != std::string_view("\0\0\0\0", 4)) {
            return false;
        }
    }
    return true;
}

bool isContainer(std::string_view t)
{
    static constexpr std::array<std::string_view, 16> kContainers{
        "moov", "trak", "mdia", "minf", "dinf", "stbl", "edts", "udta", "mvex", "moof", "traf", "mfra", "tref", "sinf", "schi", "gmhd"};
    return std::find(kContainers.begin(), kContainers.end(), t) != kContainers.end();
}

// The boxes a container must hold, each one of its alternatives (the movie's header; a track's
// header and media; the media's header, handler and information; the sample table in it; the
// sample table's description, times, chunks, sizes and offsets).
struct Required {
    std::string_view container;
    std::array<std::string_view, 5> boxes;   // "a|b": either; empty: no more
};
constexpr std::array<Required, 5> kRequired{{
    {.container = "moov", .boxes = {"mvhd"}},
    {.container = "trak", .boxes = {"tkhd", "mdia"}},
    {.container = "mdia", .boxes = {"mdhd", "hdlr", "minf"}},
    {.container = "minf", .boxes = {"stbl"}},
    {.container = "stbl", .boxes = {"stsd", "stts", "stsc", "stsz|stz2", "stco|co64"}},
}};

// Whether the boxes that fill [from, to) of `b` (a chain already judged) hold those the container
// `t` must.
Fault requiredFault(std::string_view t, std::string_view b, std::size_t from, std::size_t to)
{
    const auto r = std::find_if(kRequired.begin(), kRequired.end(), [t](const Required& q) { return q.container == t; });
    if (r == kRequired.end()) {
        return {};
    }
    std::vector<std::string_view> held;
    Box box;
    for (std::size_t at = from; at < to && boxAt(b, at, to, box); at += static_cast<std::size_t>(box.size)) {
        held.push_back(box.type);
    }
    for (const std::string_view wanted : r->boxes) {
        if (wanted.empty()) {
            break;
        }
        const bool found = std::any_of(held.begin(), held.end(), [wanted](std::string_view h) {
            return h == wanted.substr(0, 4) || (wanted.size() == 9 && h == wanted.substr(5, 4));
        });
        if (!found) {
            return "the " + std::string(t) + " box holds no " + std::string(wanted.substr(0, 4)) + " box";
        }
    }
    return {};
}

// What the sample tables of one track say.
struct Track {
    std::vector<std::uint64_t> chunkOffsets;
    std::vector<std::array<std::uint32_t, 2>> chunkRuns;   // first chunk, samples per chunk
    std::vector<std::uint32_t> sizes;                      // each sample's, or one for all
    std::uint32_t sampleCount = 0;
    bool complete = false;
};

struct Movie {
    std::vector<Track> tracks;
};

// A full box's table: its entries' count (after version and flags), and whether the box is exactly
// as long as `entry` bytes each (after `fixed` more bytes) make it.
bool tableFits(std::string_view c, std::size_t fixed, std::size_t entry)
{
    if (c.size() < 8 + fixed) {
        return false;
    }
    const std::uint64_t count = be32(c, 4 + fixed);
    return c.size() == 8 + fixed + count * entry;
}

Fault tableFault(std::string_view t, std::string_view c, Movie& movie)
{
    static constexpr std::array<std::string_view, 8> kTables{"stts", "ctts", "stss", "stco", "co64", "stsc", "elst", "stsz"};
    if (std::find(kTables.begin(), kTables.end(), t) == kTables.end()) {
        return {};
    }
    const unsigned version = c.empty() ? 0 : byteAt(c, 0);
    Track* track = movie.tracks.empty() ? nullptr : &movie.tracks.back();
    const bool fits = t == "stts" || t == "ctts" ? tableFits(c, 0, 8)
                      : t == "stss" || t == "stco" ? tableFits(c, 0, 4)
                      : t == "co64" ? tableFits(c, 0, 8)
                      : t == "stsc" ? tableFits(c, 0, 12)
                      : t == "elst" ? tableFits(c, 0, version == 1 ? 20 : 12)
                                    : c.size() >= 12 && c.size() == 12 + (be32(c, 4) == 0 ? 4ull * be32(c, 8) : 0);
    if (!fits || version > 1 || (t != "elst" && version != 0)) {
        return "the table " + std::string(t) + " is not as long as its count says";
    }
    if (track == nullptr) {
        return {};
    }
    if (t == "stco" || t == "co64") {
        for (std::size_t i = 8; i < c.size(); i += t == "stco" ? 4 : 8) {
            track->chunkOffsets.push_back(t == "stco" ? be32(c, i) : std::uint64_t{be32(c, i)} << 32 | be32(c, i + 4));
        }
    } else if (t == "stsc") {
        for (std::size_t i = 8; i < c.size(); i += 12) {
            const std::uint32_t first = be32(c, i);
            if (first == 0 || be32(c, i + 4) == 0 || be32(c, i + 8) == 0 ||
                (!track->chunkRuns.empty() && first <= track->chunkRuns.back()[0])) {
                return "the sample-to-chunk table's entries are out of order";
            }
            track->chunkRuns.push_back({first, be32(c, i + 4)});
        }
    } else if (t == "stsz") {
        track->sampleCount = be32(c, 8);
        track->sizes.push_back(be32(c, 4));
        for (std::size_t i = 12; i < c.size(); i += 4) {
            track->sizes.push_back(be32(c, i));
        }
        track->complete = true;
    }
    return {};
}

// The boxes that fill [from, to) of `b`, and those inside them, `depth` deep.
Fault boxesFault(std::string_view b, std::uint64_t offset, std::size_t from, std::size_t to, unsigned depth, Movie& movie);

// The content of the box `box` (its bytes after the header, in [from, to) of b).
Fault contentFault(std::string_view b, std::uint64_t offset, const Box& box, std::size_t from, std::size_t to,
                   unsigned depth, Movie& movie)
{
    const std::string_view c = b.substr(from, to - from);
    const std::string_view t = box.type;
    if (t == "trak") {
        movie.tracks.emplace_back();
    }
    if (isContainer(t)) {
        if (Fault fault = boxesFault(b, offset, from, to, depth + 1, movie); !fault.empty()) {
            return fault;
        }
        return requiredFault(t, b, from, to);
    }
    if (t == "meta") {   // a full box in ISO files, a plain container in QuickTime's
        const std::size_t skip = c.size() >= 4 && be32(c, 0) == 0 ? 4 : 0;
        return boxesFault(b, offset, from + skip, to, depth + 1, movie);
    }
    if (t == "stsd" || t == "dref") {   // a count, then that many entries, each a box
        if (c.size() < 8) {
            return "the table " + std::string(t) + " is too short";
        }
        std::size_t at = from + 8;
        for (std::uint32_t n = be32(c, 4); n > 0; --n) {
            Box entry;
            if (!boxAt(b, at, to, entry)) {
                return "an entry of " + std::string(t) + " is not a box at " + std::to_string(offset + at);
            }
            at += static_cast<std::size_t>(entry.size);
        }
        return at == to ? Fault() : "the entries of " + std::string(t) + " do not fill it";
    }
    if (t == "mvhd" || t == "tkhd") {
        // The matrix's last column is (0, 0, 1.0 in 2.30 fixed point).
        const std::size_t matrix = (t == "mvhd" ? 36 : 40) + (byteAt(c, 0) == 1 ? 12 : 0);
        if (c.size() < matrix + 36 || be32(c, matrix + 8) != 0 || be32(c, matrix + 20) != 0 ||
            be32(c, matrix + 32) != 0x40000000) {
            return "the " + std::string(t) + " box's matrix is not one";
        }
        return {};
    }
    if (t == "ftyp") {
        return c.size() >= 8 && c.size() % 4 == 0 && brandsFit(c) ? Fault() : "the file type box's brands are not whole";
    }
    return tableFault(t, c, movie);
}

Fault boxesFault(std::string_view b, std::uint64_t offset, std::size_t from, std::size_t to, unsigned depth, Movie& movie)
{
    constexpr unsigned kDeepest = 12;
    if (depth > kDeepest) {
        return {};
    }
    std::size_t at = from;
    while (at < to) {
        Box box;
        if (!boxAt(b, at, to, box)) {
            // QuickTime ends some lists with four zero bytes.
            if (to - at < 8 && b.substr(at, to - at).find_first_not_of('\0') == std::string_view::npos) {
                return {};
            }
            return "no box that fits at " + std::to_string(offset + at);
        }
        const auto end = static_cast<std::size_t>(at + box.size);
        if (Fault fault = contentFault(b, offset, box, at + box.header, end, depth, movie); !fault.empty()) {
            return fault;
        }
        at = end;
    }
    return {};
}

// Where the media data boxes' data lie: from and to.
using Extents = std::vector<std::array<std::uint64_t, 2>>;

// The samples of every track whose tables were read whole, in the chunks the offsets give: as
// many as the sizes, and no chunk over another, past the file's end, or (where the media data
// boxes are known) outside them.
Fault samplesFault(const Movie& movie, std::uint64_t length, const Extents& media)
{
    std::vector<std::array<std::uint64_t, 2>> extents;   // a chunk's offset and end
    for (const Track& track : movie.tracks) {
        if (!track.complete || track.chunkRuns.empty() || track.chunkOffsets.empty()) {
            continue;
        }
        std::uint64_t sample = 0;
        std::size_t run = 0;
        for (std::size_t chunk = 0; chunk < track.chunkOffsets.size(); ++chunk) {
            while (run + 1 < track.chunkRuns.size() && track.chunkRuns[run + 1][0] <= chunk + 1) {
                ++run;
            }
            const std::uint32_t perChunk = track.chunkRuns[run][0] <= chunk + 1 ? track.chunkRuns[run][1] : 0;
            std::uint64_t bytes = 0;
            for (std::uint32_t s = 0; s < perChunk; ++s, ++sample) {
                if (sample >= track.sampleCount) {
                    return "the chunks hold more samples than the sizes give";
                }
                bytes += track.sizes[0] != 0 ? track.sizes[0] : track.sizes[1 + sample];
            }
            extents.push_back({track.chunkOffsets[chunk], track.chunkOffsets[chunk] + bytes});
        }
        if (sample != track.sampleCount) {
            return "the chunks hold fewer samples than the sizes give";
        }
    }
    std::sort(extents.begin(), extents.end());
    for (std::size_t i = 0; i < extents.size(); ++i) {
        const auto inside = [&](const std::array<std::uint64_t, 2>& m) {
            return extents[i][0] >= m[0] && extents[i][1] <= m[1];
        };
        if (!media.empty() && extents[i][1] > extents[i][0] && std::none_of(media.begin(), media.end(), inside)) {
            return "a chunk of samples lies outside the media data, at " + std::to_string(extents[i][0]);
        }
        if (extents[i][1] > length || (i + 1 < extents.size() && extents[i][1] > extents[i + 1][0])) {
            return "a chunk of samples lies past the end or over another, at " + std::to_string(extents[i][0]);
        }
    }
    return {};
}

bool topType(std::string_view t)
{
    static constexpr std::array<std::string_view, 19> kTop{"ftyp", "moov", "mdat", "free", "skip", "wide", "uuid",
                                                           "pdin", "moof", "mfra", "meta", "styp", "sidx", "ssix",
                                                           "prft", "emsg", "pnot", "udta", "junk"};
    return std::find(kTop.begin(), kTop.end(), t) != kTop.end();
}

// The movie box at `at` (of `size` bytes), where it can be read whole, into `movie`.
Fault movieFault(const Sighting& seen, std::uint64_t at, std::uint64_t size, std::size_t header, Movie& movie)
{
    const std::optional<std::string_view> bytes =
        size <= kFurtherBytes ? seen.further(at, static_cast<std::size_t>(size)) : std::nullopt;
    if (!bytes) {
        return {};
    }
    return boxesFault(*bytes, at, header, bytes->size(), 1, movie);
}

// The samples of the movies read, inside the media data boxes where the walk reached the end.
Fault moviesSamplesFault(const std::vector<Movie>& movies, std::uint64_t length, const Extents& media)
{
    for (const Movie& movie : movies) {
        if (Fault fault = samplesFault(movie, length, media); !fault.empty()) {
            return fault;
        }
    }
    return {};
}

// Whether every byte read from `from` to the file's end is zero.
bool zerosToEnd(const Sighting& seen, std::uint64_t from)
{
    for (const Stretch& s : {seen.head, seen.tail}) {
        if (s.end() > from &&
            s.bytes.substr(static_cast<std::size_t>(from > s.offset ? from - s.offset : 0)).find_first_not_of('\0') !=
                std::string_view::npos) {
            return false;
        }
    }
    return true;
}

} // namespace

Fault isoMediaFault(const Sighting& seen)
{
    std::vector<Movie> movies;
    Extents media;
    std::uint64_t at = 0;
    for (int box = 0; at < seen.length; ++box) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(16, seen.length - at));
        const std::optional<std::string_view> header = seen.further(at, want);
        if (!header) {
            return moviesSamplesFault(movies, seen.length, {});   // not read: the media data not all known
        }
        Box top;
        if (!boxAt(*header, 0, seen.length - at, top) || !topType(top.type)) {
            if (box > 0 && zerosToEnd(seen, at)) {
                return moviesSamplesFault(movies, seen.length, media);   // zeros after the last box
            }
            return "no box of a known type at " + std::to_string(at);
        }
        if (top.type == "ftyp" && top.size <= seen.head.bytes.size() - at) {
            Movie none;
            if (Fault fault = contentFault(seen.head.bytes, 0, top, static_cast<std::size_t>(at) + top.header,
                                           static_cast<std::size_t>(at + top.size), 0, none);
                !fault.empty()) {
                return fault;
            }
        }
        if (top.type == "moov" || top.type == "moof") {
            movies.emplace_back();
            if (Fault fault = movieFault(seen, at, top.size, top.header, movies.back()); !fault.empty()) {
                return fault;
            }
        }
        if (top.type == "mdat") {
            media.push_back({at + top.header, at + top.size});
        }
        at += top.size;
    }
    return moviesSamplesFault(movies, seen.length, media);
}

} // namespace look
