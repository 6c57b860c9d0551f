#pragma once
// What the look read of a file, as a run would leave it, for the rules of the kinds to judge: the
// head from the first byte, the tail up to the last, and for a large file a few samples across it.
// Plain C++: the rules need nothing of Qt.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace look {

// A stretch of the bytes read: where it starts in the file, and its bytes.
struct Stretch {
    std::uint64_t offset = 0;
    std::string_view bytes;

    std::uint64_t end() const { return offset + bytes.size(); }
};

struct Sighting;

// Why the bytes are not what their kind's start promises; empty where they agree, or where the rule
// cannot tell from the bytes it has.
using Fault = std::string;

// What the look offers a rule beyond the stretches it read: a few reads further into the file, at
// places only the kind's structure tells (the box after a video's media data, the first audio
// frame after a tag that fills the head), and the judgement of part of the file by the kind its
// own first bytes make it (what follows a picture's end, a picture inside a tag). One for a look;
// the sightings of parts of the file share it.
struct Beyond {
    // The `count` bytes from `offset` as the run would leave them (cut at the file's end); nothing
    // where they cannot be had.
    std::function<std::optional<std::string>(std::uint64_t offset, std::size_t count)> read;
    // How `part` is judged by the kind its first bytes make it (PartJudged, below).
    std::function<struct PartJudged(const Sighting& part)> judgeByKind;
    // Reads left, and the bytes of those made (a deque: the views handed out stay valid).
    std::size_t readsLeft = 4;
    std::deque<std::string> kept;
    std::vector<Stretch> stretches;
};

// The most bytes one further read takes.
inline constexpr std::size_t kFurtherBytes = 64 * 1024;

struct Sighting {
    std::uint64_t length = 0;   // the file's whole length
    Stretch head;               // from offset 0; the whole file when it is short
    Stretch tail;               // up to `length`; part of the head when the head is the whole file
    std::vector<Stretch> samples;
    // The key stream's shape: a password of this length, restarting at every chunk. A password
    // one character off turns the bytes of one or two of its positions, in every chunk, wrong.
    std::size_t passwordLength = 0;
    std::uint64_t chunkLength = 0;
    // The head as the file holds it, before the key stream was applied: with it a rule can try the
    // other key codes at one password position. Empty for a part of a file.
    std::string_view headAsStored;

    // Whether the head is the whole file.
    bool whole() const { return head.bytes.size() == length; }
    // The `count` bytes from `offset`, where one stretch holds them all; nothing otherwise.
    std::optional<std::string_view> at(std::uint64_t offset, std::size_t count) const;

    // Where offset 0 of this sighting is in the file: 0 but for a part of it (judgedAsItIs), whose
    // offsets are its own. The key stream's positions count from the file's start.
    std::uint64_t origin = 0;
    // How many kinds this sighting is a part of (a picture in an MP3's tag in ...): bounded.
    unsigned nesting = 0;
    std::shared_ptr<Beyond> beyond;
    // The `count` bytes from `offset` where one stretch read holds them, else read further (a few
    // times a look, kFurtherBytes at most); nothing where neither can be.
    std::optional<std::string_view> further(std::uint64_t offset, std::size_t count) const;
};

// How the `length` bytes from `from` are judged as a file of their own, by the kind their first
// bytes make them (at most a few parts deep).
struct PartJudged {
    bool known = false;   // of a known kind; judged by its rule where it has one
    Fault fault;
};
PartJudged judgedAsItIs(const Sighting& seen, std::uint64_t from, std::uint64_t length);

// What follows a kind's end at `end` (a GIF's trailer, a JPEG's end marker) is no fault by itself:
// judged as what it is. Zeros are padding; bytes of no known kind are no fault either, but where
// the file itself ends as the kind ends (`kindsEnd`): then the end found first was a byte the
// password made look like one.
Fault afterEnd(const Sighting& seen, std::uint64_t end, std::string_view kindsEnd);

// How `bytes`, at `at` in this sighting's offsets, stand to `pattern`: they are it; they are what a
// nearly-right password leaves of it (one to four bytes wrong, all at one or two positions of the
// password); or neither. In `pattern`, 'Q' stands for either quote, 'B' for a 0 or a 1, 'W' for
// white space (one character or more), 'w' for white space or none.
enum class Likeness { Same, Typo, Other };
Likeness likenessTo(const Sighting& seen, std::uint64_t at, std::string_view bytes, std::string_view pattern);

// The rules, one per kind, each in a unit of its own. Each judges the whole of what was read.
Fault jpegFault(const Sighting& seen);
Fault pngFault(const Sighting& seen);
Fault gifFault(const Sighting& seen);
Fault pdfFault(const Sighting& seen);
Fault zipFault(const Sighting& seen);     // zip, and the documents built on it (docx, odt, epub, ...)
Fault textFault(const Sighting& seen);
Fault armorFault(const Sighting& seen);      // OpenPGP's armor (a key or signature as text), by its checksum
Fault sqliteFault(const Sighting& seen);
Fault mpegAudioFault(const Sighting& seen);   // MP3 and the other MPEG audio layers
Fault adtsFault(const Sighting& seen);        // AAC in ADTS frames
// Sound, video, more pictures, and structured text.
Fault oggFault(const Sighting& seen);         // Ogg pages (Vorbis, Opus, FLAC, Theora, ...)
Fault flacFault(const Sighting& seen);
Fault waveFault(const Sighting& seen);        // WAV
Fault riffFault(const Sighting& seen);        // any other RIFF form, by its chunks
Fault aiffFault(const Sighting& seen);        // AIFF, AIFF-C, and any other IFF form by its chunks
Fault xmlFault(const Sighting& seen);         // XML and the kinds built on it (SVG, XHTML, ...)
Fault isoMediaFault(const Sighting& seen);    // MP4, M4A, MOV and their kin
Fault matroskaFault(const Sighting& seen);    // Matroska and WebM
Fault bmpFault(const Sighting& seen);         // Windows bitmaps
Fault tiffFault(const Sighting& seen);
Fault webpFault(const Sighting& seen);

// The rules of archives, compressed files, fonts and executables, each anchored where it can be on
// the kind's own checksums, or on decompressing what was read.
Fault gzipFault(const Sighting& seen);       // gzip, and the tar archive it may hold (.tar.gz)
Fault xzFault(const Sighting& seen);         // xz (and so .tar.xz)
Fault bzip2Fault(const Sighting& seen);
Fault zstdFault(const Sighting& seen);
Fault sevenZipFault(const Sighting& seen);
Fault tarFault(const Sighting& seen);
Fault iconFault(const Sighting& seen);       // Windows icons and cursors
Fault xcursorFault(const Sighting& seen);    // X cursors (the cursors of Linux desktops' themes)
Fault icnsFault(const Sighting& seen);       // Apple icon sets, by their elements (a PNG's judged as one)
Fault fitsFault(const Sighting& seen);       // FITS (astronomy's pictures and tables), by their headers
Fault fontFault(const Sighting& seen);       // TrueType, OpenType, their collections, WOFF
Fault elfFault(const Sighting& seen);        // programs, shared libraries and objects of Linux and others
Fault peFault(const Sighting& seen);         // Windows programs and libraries (MS-DOS ones lightly)
Fault tgaFault(const Sighting& seen);        // TGA pictures, whose weak signature other kinds' near-misses make
Fault gettextFault(const Sighting& seen);    // gettext message catalogues (.mo)
Fault arFault(const Sighting& seen);         // ar archives: static libraries, Debian packages
Fault arcFault(const Sighting& seen);        // ARC archives, whose weak signature other kinds' near-misses make
Fault threeDsFault(const Sighting& seen);    // 3D Studio models, whose weak signature other kinds' near-misses make
Fault pakFault(const Sighting& seen);        // Quake archives, whose signature ("PACK") text may start with
Fault newsFontFault(const Sighting& seen);   // NeWS fonts, whose signature Adobe's font metrics (text) share
Fault postScriptFault(const Sighting& seen); // PostScript programs, and Type 1 fonts by their encrypted part
Fault compoundFileFault(const Sighting& seen);   // OLE storage: Office documents before 2007, installers
// A tar archive's headers from the start of `bytes`, which may end anywhere: each one's checksum,
// type and size, the next one where its data ends. `ended`: whether the archive's end (two blocks
// of zeros) came within them.
Fault tarHeadersFault(std::string_view bytes, bool& ended);

// Bytes of a file format, by their order.
inline unsigned byteAt(std::string_view b, std::size_t i)
{
    return static_cast<unsigned char>(b[i]);
}
inline std::uint32_t be16(std::string_view b, std::size_t i)
{
    return byteAt(b, i) << 8 | byteAt(b, i + 1);
}
inline std::uint32_t be32(std::string_view b, std::size_t i)
{
    return be16(b, i) << 16 | be16(b, i + 2);
}
inline std::uint32_t le16(std::string_view b, std::size_t i)
{
    return byteAt(b, i) | byteAt(b, i + 1) << 8;
}
inline std::uint32_t le32(std::string_view b, std::size_t i)
{
    return le16(b, i) | le16(b, i + 2) << 16;
}
inline std::uint64_t le64(std::string_view b, std::size_t i)
{
    return le32(b, i) | static_cast<std::uint64_t>(le32(b, i + 4)) << 32;
}
inline std::uint64_t be64(std::string_view b, std::size_t i)
{
    return static_cast<std::uint64_t>(be32(b, i)) << 32 | be32(b, i + 4);
}

// The CRC-32 of zip and PNG (the reflected polynomial 0xEDB88320).
std::uint32_t crc32(std::string_view bytes);

} // namespace look
