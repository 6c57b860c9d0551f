#pragma once
// A look at a file before it is rewritten: what kind of file its first bytes make it now, and
// what they would make it with the password, judged by the bytes alone (an encoded file keeps its
// name, so report.pdf may hold encoded bytes). Where the pair looks wrong for what was asked, the
// dialogs ask before they go on; and a file named when the window program starts opens the dialog
// that fits it.
//
// Kinds come from the MIME database Qt offers (the system's shared one on Linux, Qt's own copy on
// Windows), and for kinds it does not name from a table of our own (look/OwnKinds.h); text counts
// as a kind, and text that merely starts with a kind's signature of letters ("MZ", "PACK") is text.
// A kind with a rule of its own then has the rest of what was read judged by its structure
// (look/Sighting.h): the head throughout, the tail, and samples across a large file. The rules
// cover pictures (JPEG, PNG, GIF, BMP, TIFF, WebP, icons, Apple icon sets, X cursors, TGA, XPM,
// XBM, FITS), documents (PDF, PostScript, zip and the documents built on it, compound files,
// SQLite), text (UTF-8 and the 8-bit encodings, UTF-16 with a byte-order mark, UTF-32 with or
// without one), JSON and XML (SVG among its kinds), sound and video (MP3, AAC, Ogg, FLAC, WAV,
// AIFF, MP4/M4A/MOV, Matroska/WebM), archives and compressed files (gzip, xz, bzip2, zstd, 7z,
// tar, ar, ARC, Quake's), fonts (TrueType, OpenType, WOFF, Type 1), programs (ELF, Windows and
// MS-DOS, Mach-O, Java modules), 3D Studio models, and the system's own data (Python bytecode,
// gdbm and Berkeley DB databases, terminfo entries, locales, time zones, message catalogues, Qt
// translations, OpenPGP key rings). Each is anchored where it can be on the kind's own checksums
// or on decoding what was read; what follows a kind's end is judged as what it is. A nearly-right
// password gives a start of the right kind and a rest that is not.
//
// What the look cannot tell: a kind without a rule is judged by its first bytes alone, so a
// nearly-right password passes there; a short text (under some 20 bytes at each position of the
// password) often reads as text with a typo's few changed letters too, and so does one in UTF-16 or
// UTF-32 whose letters (Cyrillic, say) a typo moves to others of theirs; a rule judges only the
// stretches read, so damage wholly between them passes; and where a rule judges headers but not the
// coded data between them (a WebP's pixels, a bitmap's, raw sound samples), a typo whose every
// wrong byte falls in coded data passes too. Only those few stretches are read, so the look takes
// about as long on a file of a gibibyte as on one of a few kilobytes.

#include "look/Direction.h"
#include "rewrite/journal/JournalFolder.h"

#include <QString>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace look {

// How many of a file's first bytes tell its kind: what the MIME database reads of a file.
inline constexpr std::size_t kBytesJudged = 16 * 1024;
// How much of a file's start, and of its end, a kind's rule judges; and for a file longer than
// kSampledFrom, how many samples of kSampleBytes each, spread evenly between them.
inline constexpr std::size_t kHeadJudged = 64 * 1024;
inline constexpr std::size_t kTailJudged = 64 * 1024 + 22;   // a zip's end record with its longest comment
inline constexpr std::uint64_t kSampledFrom = 4 * 1024 * 1024;
inline constexpr std::size_t kSamples = 6;
inline constexpr std::size_t kSampleBytes = 4096;
// A file shorter than this is too short to judge: its bytes match a kind, or fail to, by chance.
inline constexpr std::uint64_t kShortestJudged = 16;

// What bytes say a file is.
struct FileKind {
    bool known = false;
    QString name;       // as the database describes it ("PDF document"); empty when not known
    QString mimeType;   // "application/pdf", "application/octet-stream"
};

// The kind that `firstBytes`, the first bytes of a file, make it. Bytes of no kind the database
// knows, and no bytes at all, are of no known kind. A kind of text whose bytes are not text (a
// match of its first character alone) is not taken as known.
FileKind kindOf(std::string_view firstBytes);

// Why a rewrite looks wrong, from what the file is now and would be afterwards.
enum class Doubt : int {
    None,                  // it looks right (known to unknown to encode, unknown to known to decode)
    NotEncoded,            // decode: the file is of a known kind now; decoding would scramble it
    PasswordMayBeWrong,    // decode: of no known kind now, and still of none with this password
    MayBeEncodedAlready,   // encode: of no known kind now; encoding again needs both passwords to undo
    // decode: of no known kind now; with this password its start would be of a known kind, but the
    // rest would not agree with that kind: what a nearly-right password (a typo) makes of a file
    RestDoesNotDecode,
};

// The doubt, if any, about a rewrite in `direction` of a file of `now` that would become `after`.
Doubt doubtAbout(Direction direction, const FileKind& now, const FileKind& after);

// What a look at a file before a rewrite found.
struct Look {
    Doubt doubt = Doubt::None;
    FileKind now;
    FileKind after;
    // What the rule of after's kind found not to agree with it (for RestDoesNotDecode), in a
    // developer's words; empty otherwise.
    std::string fault;
};

// Looks at `file` and at what `password` (its bytes) would make of it, as a rewrite in `direction`
// would: its first bytes for the kinds, and for a decode also its head, tail and samples, which the
// rule of the kind its start would become judges. Reads them only, in one look, changing nothing.
// No doubt where nothing can be judged: a file shorter than kShortestJudged, and a file the look
// cannot have (unreadable, in use, with the journal of a cut-off run), for which the rewrite itself
// says what is the matter. `journalStore`: where the journals are; empty for the per-user state
// folder.
Look lookBeforeRewrite(const std::filesystem::path& file, const std::string& password, Direction direction,
                       std::shared_ptr<rewrite::journal::JournalStore> journalStore = {});

// What a look at a file with each of the passwords a person remembers found: the one its rewrite
// fits, if any. A file is done with a password only where its rewrite looks right under that one
// alone; it is never guessed.
struct Fit {
    enum class Kind {
        Fits,             // its rewrite looks right under `password`, and under no other
        FitsNone,         // decode: of no known kind, and right under none of the passwords
                          // (`looks` says how each went: a nearly-right one among them, say)
        FitsSeveral,      // right under more than one password (a short file, a kind without a
                          // rule): which one is not guessed
        NotEncoded,       // decode: of a known kind as it stands (never encoded, or decoded already)
        EncodedAlready,   // encode: of no known kind as it stands: it may be encoded already
        TooShort,         // shorter than kShortestJudged: its bytes match a kind, or fail to, by chance
        CutOff,           // an earlier run on it was cut off: its journal says so, and the password
                          // that run had finishes it (no other changes anything)
        NotJudged,        // the look cannot be had (unreadable, in use, a journal in the way): the
                          // run says what is the matter
    };
    Kind kind = Kind::NotJudged;
    std::size_t password = 0;   // Fits
    FileKind now{};             // what the file is as it stands, where it could be judged
    std::vector<Look> looks{};  // the look under each password, in their order, where judged
};

// Looks at `file` with each of `passwords` (their bytes; at least one) as a rewrite in `direction`
// would, reading it once: what the file is now, and what each password would make of it. An
// encode is judged with the first password alone. Changes nothing. `journalStore`: as for
// lookBeforeRewrite.
Fit fitOf(const std::filesystem::path& file, const std::vector<std::string>& passwords, Direction direction,
          std::shared_ptr<rewrite::journal::JournalStore> journalStore = {});
// Whether the kind of that MIME type has a rule of its own that judges the rest of a file (and not
// its start alone): for the developers' near-miss tool (tools/nearmiss).
bool hasRule(const QString& mimeType);

// The direction that fits `file`, judged by its first bytes: Decode for a file of no known kind (it
// looks encoded), Encode for one of a known kind, and for an empty file or one that cannot be read.
Direction fittingDirection(const std::filesystem::path& file);

} // namespace look
