#include "look/FileLook.h"

#include "look/OwnKinds.h"
#include "look/Sighting.h"
#include "look/WideText.h"

#include "cipher/FileKeyStream.h"
#include "cipher/Password.h"
#include "platform/FileAccess.h"
#include "rewrite/Peek.h"

#include <QByteArray>
#include <QMimeDatabase>
#include <QMimeType>

#include <algorithm>
#include <exception>
#include <vector>

namespace look {

namespace {

// Whether `bytes` read as text: a byte-order mark, or no control character but tab, line feed,
// form feed and carriage return among the first ones (bytes from 128 up may be any encoding's).
bool readsAsText(std::string_view bytes)
{
    for (const std::string_view mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        if (bytes.starts_with(mark)) {
            return true;
        }
    }
    const std::string_view first = bytes.substr(0, 512);
    return std::none_of(first.begin(), first.end(), [](char c) {
        const auto code = static_cast<unsigned char>(c);
        return code < 32 && code != '\t' && code != '\n' && code != '\f' && code != '\r';
    });
}

// Whether there is a PE header where an MS-DOS header (the file's first 64 bytes) says it starts.
bool hasPeHeader(std::string_view bytes)
{
    if (bytes.size() < 64) {
        return false;
    }
    const std::uint64_t at = le32(bytes, 60);
    return at + 4 <= bytes.size() && bytes.substr(static_cast<std::size_t>(at), 4) == std::string_view("PE\0\0", 4);
}

// Kinds the database tells by a few letters alone, which text may start with too: "MZ" an MS-DOS
// program ("MZ Forms: notes"), "PACK" a Quake archive ("PACKAGES_FOUND"), "StartFont" a NeWS font
// (which Adobe's font metrics, text, start with too). Their headers go on in sizes and offsets of
// 16 and 32 bits, with zeros among them: bytes that read as text are text, unless they hold the
// kind's header further on (a Windows program's, where its MS-DOS header points).
struct LettersOnly {
    const char* mimeType;
    bool (*hasOwnHeader)(std::string_view bytes) = nullptr;
};
const LettersOnly kLettersOnly[] = {
    {.mimeType = "application/x-ms-dos-executable", .hasOwnHeader = hasPeHeader},
    {.mimeType = "application/x-pak"},
    {.mimeType = "application/x-font-sunos-news"},
};

bool startsWithLettersOnly(const QMimeType& type, std::string_view firstBytes)
{
    for (const LettersOnly& kind : kLettersOnly) {
        if (type.inherits(QLatin1String(kind.mimeType))) {
            return !(kind.hasOwnHeader && kind.hasOwnHeader(firstBytes)) && readsAsText(firstBytes);
        }
    }
    return false;
}

// Kinds of text the database tells by a binary signature: an EPS with a preview starts with a
// header of offsets.
bool startsBinary(const QMimeType& type)
{
    return type.name() == QLatin1String("image/x-eps");
}

} // namespace

FileKind kindOf(std::string_view firstBytes)
{
    const QMimeDatabase database;
    // UTF-32 text, by its byte-order mark: the database knows none (and takes the little-endian
    // mark for UTF-16's).
    if (firstBytes.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ||
        firstBytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
        const QMimeType text = database.mimeTypeForName(QStringLiteral("text/plain"));
        return {.known = true, .name = text.comment(), .mimeType = text.name()};
    }
    QMimeType type =
        database.mimeTypeForData(QByteArray::fromRawData(firstBytes.data(), static_cast<qsizetype>(firstBytes.size())));
    if (startsWithLettersOnly(type, firstBytes)) {
        type = database.mimeTypeForName(QStringLiteral("text/plain"));
    }
    FileKind kind;
    kind.mimeType = type.name();
    // The database calls bytes it knows nothing of octet-stream, and no bytes zerosize. Some kinds
    // of text are told by their first character alone ('%' for a MATLAB script): bytes that do
    // not read as text are none of those.
    kind.known = type.isValid() && !type.isDefault() && type.name() != QLatin1String("application/x-zerosize") &&
                 (!type.inherits(QStringLiteral("text/plain")) || readsAsText(firstBytes) || startsBinary(type));
    if (kind.known) {
        kind.name = type.comment();
    }
    // Kinds the database does not name (or names as text, as it does OpenPGP keys, when the bytes
    // are not text), by signatures of our own.
    if (const OwnKind* own = kind.known ? nullptr : ownKindOf(firstBytes)) {
        kind = {.known = true,
                .name = QString::fromUtf8(own->name.data(), static_cast<qsizetype>(own->name.size())),
                .mimeType = QString::fromUtf8(own->mimeType.data(), static_cast<qsizetype>(own->mimeType.size()))};
    }
    // UTF-32 without a byte-order mark, which the database does not know: by its code units.
    if (!kind.known && unmarkedUtf32Of(firstBytes)) {
        const QMimeType text = database.mimeTypeForName(QStringLiteral("text/plain"));
        kind = {.known = true, .name = text.comment(), .mimeType = text.name()};
    }
    return kind;
}

namespace {

// The rule of a kind, by its MIME type, or none for a kind without one.
using Rule = Fault (*)(const Sighting&);

// A rule, by the MIME type it judges, or one it inherits from (`exact`: that type alone).
struct KindRule {
    const char* mimeType;
    Rule rule;
    bool exact = false;
};

// The rules of pictures, documents, sound and video: what people keep most.
const KindRule kMediaRules[] = {
    {.mimeType = "image/jpeg", .rule = jpegFault},
    {.mimeType = "image/png", .rule = pngFault},
    {.mimeType = "image/gif", .rule = gifFault},
    {.mimeType = "image/bmp", .rule = bmpFault},
    // The raw photographs of cameras are TIFF underneath, with makers' ways of their own: judged by
    // their start alone.
    {.mimeType = "image/tiff", .rule = tiffFault, .exact = true},
    {.mimeType = "image/webp", .rule = webpFault},
    {.mimeType = "application/pdf", .rule = pdfFault},
    {.mimeType = "application/zip", .rule = zipFault},
    {.mimeType = "application/vnd.sqlite3", .rule = sqliteFault},
    {.mimeType = "audio/mpeg", .rule = mpegAudioFault},
    {.mimeType = "audio/aac", .rule = adtsFault},
    {.mimeType = "application/ogg", .rule = oggFault},
    {.mimeType = "audio/flac", .rule = flacFault},
    {.mimeType = "audio/x-wav", .rule = waveFault},
    {.mimeType = "application/x-riff", .rule = riffFault, .exact = true},
    {.mimeType = "application/x-iff", .rule = aiffFault},
    {.mimeType = "audio/x-aiff", .rule = aiffFault},
    {.mimeType = "audio/x-aifc", .rule = aiffFault},
    {.mimeType = "video/mp4", .rule = isoMediaFault},
    {.mimeType = "audio/mp4", .rule = isoMediaFault},
    {.mimeType = "video/quicktime", .rule = isoMediaFault},
    {.mimeType = "video/3gpp", .rule = isoMediaFault},
    {.mimeType = "video/3gpp2", .rule = isoMediaFault},
    {.mimeType = "application/mp4", .rule = isoMediaFault},
    {.mimeType = "video/x-m4v", .rule = isoMediaFault},
    {.mimeType = "application/x-matroska", .rule = matroskaFault},
    {.mimeType = "video/webm", .rule = matroskaFault},
    // pictures written as C source
    {.mimeType = "image/x-xpixmap", .rule = textFault},
    {.mimeType = "image/x-xbitmap", .rule = textFault},
};

// The rules of archives, compressed files, fonts and executables.
const KindRule kBinaryRules[] = {
    {.mimeType = "application/gzip", .rule = gzipFault},
    {.mimeType = "application/x-xz", .rule = xzFault},
    {.mimeType = "application/x-bzip", .rule = bzip2Fault},
    {.mimeType = "application/x-bzip2", .rule = bzip2Fault},
    {.mimeType = "application/zstd", .rule = zstdFault},
    {.mimeType = "application/x-7z-compressed", .rule = sevenZipFault},
    {.mimeType = "application/x-tar", .rule = tarFault},
    {.mimeType = "application/x-archive", .rule = arFault},
    {.mimeType = "application/vnd.debian.binary-package", .rule = arFault},
    {.mimeType = "application/x-gettext-translation", .rule = gettextFault},
    {.mimeType = "font/ttf", .rule = fontFault},
    {.mimeType = "font/otf", .rule = fontFault},
    {.mimeType = "font/collection", .rule = fontFault},
    {.mimeType = "font/woff", .rule = fontFault},
    {.mimeType = "font/woff2", .rule = fontFault},
    {.mimeType = "application/x-executable", .rule = elfFault},
    {.mimeType = "application/x-sharedlib", .rule = elfFault},
    {.mimeType = "application/x-object", .rule = elfFault},
    {.mimeType = "application/x-core", .rule = elfFault},
    {.mimeType = "application/x-pie-executable", .rule = elfFault},
    {.mimeType = "application/x-ms-dos-executable", .rule = peFault},
    {.mimeType = "application/x-msdownload", .rule = peFault},
    {.mimeType = "application/vnd.microsoft.portable-executable", .rule = peFault},
    // weak signatures (a few bytes, most of them zeros) that other kinds' near-misses may make
    {.mimeType = "image/x-tga", .rule = tgaFault},
    {.mimeType = "application/x-arc", .rule = arcFault},
    {.mimeType = "image/x-3ds", .rule = threeDsFault},
    // "CAFEBABE": a Java class, or a universal Mach-O
    {.mimeType = "application/x-java", .rule = javaOrUniversalFault},
    // signatures of letters alone, which text may start with too
    {.mimeType = "application/x-pak", .rule = pakFault},
    {.mimeType = "application/x-font-sunos-news", .rule = newsFontFault},
    {.mimeType = "image/vnd.microsoft.icon", .rule = iconFault},
    {.mimeType = "image/x-win-bitmap", .rule = iconFault},
    {.mimeType = "image/x-xcursor", .rule = xcursorFault},
    {.mimeType = "image/x-icns", .rule = icnsFault},
    {.mimeType = "application/fits", .rule = fitsFault},
    // compound files: Office documents before 2007, installers
    {.mimeType = "application/x-ole-storage", .rule = compoundFileFault},
    {.mimeType = "application/vnd.ms-excel", .rule = compoundFileFault},
    {.mimeType = "application/vnd.ms-powerpoint", .rule = compoundFileFault},
    // PostScript, and the Type 1 fonts written in it (text with binary parts)
    {.mimeType = "application/postscript", .rule = postScriptFault},
    {.mimeType = "application/x-font-type1", .rule = postScriptFault},
};

// The first rule of `rules` that judges `type`.
template <std::size_t N>
Rule ruleIn(const KindRule (&rules)[N], const QMimeType& type)
{
    for (const KindRule& r : rules) {
        const QString wanted = QLatin1String(r.mimeType);
        if (type.name() == wanted || (!r.exact && type.inherits(wanted))) {
            return r.rule;
        }
    }
    return nullptr;
}

Rule ruleFor(const QString& mimeType)
{
    if (const OwnKind* own = ownKindNamed(mimeType.toStdString())) {   // kinds of our own table
        return own->rule;
    }
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mimeType);
    if (!type.isValid()) {
        return nullptr;
    }
    if (const Rule rule = ruleIn(kMediaRules, type)) {
        return rule;
    }
    // XHTML is told by a document type that HTML, which is no XML, shares: judged as text.
    if (type.inherits(QStringLiteral("application/xml")) && !type.inherits(QStringLiteral("application/xhtml+xml"))) {
        return xmlFault;
    }
    // Before the binary kinds: the MIME database makes scripts (shell, Perl, Python, JavaScript)
    // executables as well as text, and the executables' rule has nothing to say of text.
    // PostScript, and the Type 1 fonts written in it, may carry binary data after a start of text.
    if (type.inherits(QStringLiteral("text/plain")) && !type.inherits(QStringLiteral("application/postscript")) &&
        !type.inherits(QStringLiteral("application/x-font-type1"))) {
        return textFault;
    }
    return ruleIn(kBinaryRules, type);
}

// What is read of a file of `length` bytes: its head and tail (the whole file, where they meet),
// and samples across a long one.
std::vector<rewrite::PeekRange> planFor(std::uint64_t length)
{
    if (length <= kHeadJudged + kTailJudged) {
        return {{.offset = 0, .count = length}};
    }
    std::vector<rewrite::PeekRange> plan{{.offset = 0, .count = kHeadJudged},
                                         {.offset = length - kTailJudged, .count = kTailJudged}};
    if (length > kSampledFrom) {
        for (std::size_t i = 1; i <= kSamples; ++i) {
            plan.push_back({.offset = length / (kSamples + 1) * i, .count = kSampleBytes});
        }
    }
    return plan;
}

// A part of a file judged as what it is: by the rule of the kind its first bytes make it.
PartJudged judgedByKind(const Sighting& part)
{
    const FileKind kind = kindOf(part.head.bytes.substr(0, kBytesJudged));
    if (!kind.known) {
        return {};
    }
    const Rule rule = ruleFor(kind.mimeType);
    return {.known = true, .fault = rule ? rule(part) : Fault()};
}

Sighting sightingOf(const rewrite::PeekedRanges& peeked, std::size_t passwordLength)
{
    Sighting seen;
    seen.length = peeked.fileLength;
    seen.passwordLength = passwordLength;
    seen.chunkLength = cipher::chunkLength(peeked.fileLength, passwordLength);
    seen.head = {.offset = 0, .bytes = peeked.ranges[0].after};
    seen.headAsStored = peeked.ranges[0].now;
    if (peeked.ranges.size() == 1) {
        seen.tail = seen.head;
        return seen;
    }
    seen.tail = {.offset = peeked.ranges[1].offset, .bytes = peeked.ranges[1].after};
    for (std::size_t i = 2; i < peeked.ranges.size(); ++i) {
        seen.samples.push_back({.offset = peeked.ranges[i].offset, .bytes = peeked.ranges[i].after});
    }
    return seen;
}

// What a look offers its rules beyond what it read first: each further read is a look of its own
// at one stretch (the file may have changed in between: then a read of another length is none).
std::shared_ptr<Beyond> beyondOf(const std::filesystem::path& file, const std::string& password, std::uint64_t length,
                                 const rewrite::PeekOptions& options)
{
    auto beyond = std::make_shared<Beyond>();
    beyond->judgeByKind = judgedByKind;
    beyond->read = [&file, &password, length, &options](std::uint64_t offset,
                                                        std::size_t count) -> std::optional<std::string> {
        std::string working = password;
        try {
            rewrite::PeekedRanges peeked = rewrite::peekRanges(
                file, working,
                [offset, count](std::uint64_t) { return std::vector<rewrite::PeekRange>{{.offset = offset, .count = count}}; },
                options);
            cipher::wipeSecret(working);
            if (peeked.fileLength != length) {
                return std::nullopt;
            }
            return std::move(peeked.ranges[0].after);
        } catch (const std::exception&) {
            cipher::wipeSecret(working);
            return std::nullopt;
        }
    };
    return beyond;
}

} // namespace

Doubt doubtAbout(Direction direction, const FileKind& now, const FileKind& after)
{
    if (direction == Direction::Encode) {
        return now.known ? Doubt::None : Doubt::MayBeEncodedAlready;
    }
    if (now.known) {
        return Doubt::NotEncoded;
    }
    return after.known ? Doubt::None : Doubt::PasswordMayBeWrong;
}

namespace {

// What a look in `direction` reads of a file of `length` bytes: for a decode its head, tail and
// samples; an encode is judged by the start alone.
std::vector<rewrite::PeekRange> planOf(Direction direction, std::uint64_t length)
{
    return direction == Direction::Decode ? planFor(length)
                                          : std::vector<rewrite::PeekRange>{{.offset = 0, .count = kBytesJudged}};
}

// The look under `password` at what was read of `file` (at least kShortestJudged bytes).
Look lookAs(const rewrite::PeekedBytes& read, const std::filesystem::path& file, const std::string& password,
            Direction direction, const rewrite::PeekOptions& options)
{
    std::string working = password;
    const rewrite::PeekedRanges peeked = read.as(working);
    cipher::wipeSecret(working);
    const rewrite::PeekedRange& head = peeked.ranges[0];
    Look look;
    look.now = kindOf(std::string_view(head.now).substr(0, kBytesJudged));
    look.after = kindOf(std::string_view(head.after).substr(0, kBytesJudged));
    look.doubt = doubtAbout(direction, look.now, look.after);
    // A decode that looks right by the start: the rest must agree with the kind it starts as.
    if (direction == Direction::Decode && look.doubt == Doubt::None) {
        if (const Rule rule = ruleFor(look.after.mimeType)) {
            Sighting seen = sightingOf(peeked, password.size());
            seen.beyond = beyondOf(file, password, peeked.fileLength, options);
            look.fault = rule(seen);
            if (!look.fault.empty()) {
                look.doubt = Doubt::RestDoesNotDecode;
            }
        }
    }
    return look;
}

// Which of the looks under each password the file fits.
Fit fitAmong(std::vector<Look> looks, Direction direction)
{
    Fit fit{.now = looks.front().now};
    std::size_t right = 0;
    for (std::size_t i = 0; i < looks.size(); ++i) {
        if (looks[i].doubt == Doubt::None) {
            fit.password = right++ == 0 ? i : fit.password;
        }
    }
    if (direction == Direction::Encode) {
        fit.kind = right > 0 ? Fit::Kind::Fits : Fit::Kind::EncodedAlready;
    } else if (fit.now.known) {
        fit.kind = Fit::Kind::NotEncoded;
    } else {
        fit.kind = right == 1 ? Fit::Kind::Fits : right == 0 ? Fit::Kind::FitsNone : Fit::Kind::FitsSeveral;
    }
    fit.looks = std::move(looks);
    return fit;
}

} // namespace

Look lookBeforeRewrite(const std::filesystem::path& file, const std::string& password, Direction direction,
                       std::shared_ptr<rewrite::journal::JournalStore> journalStore)
{
    const rewrite::PeekOptions options{.journalStore = std::move(journalStore)};
    try {
        const rewrite::PeekedBytes read =
            rewrite::peekBytes(file, [direction](std::uint64_t length) { return planOf(direction, length); }, options);
        if (read.fileLength() < kShortestJudged) {
            return {};
        }
        return lookAs(read, file, password, direction, options);
    } catch (const std::exception&) {
        // No look to be had: the rewrite says why, or does what the file's journal asks.
        return {};
    }
}

Fit fitOf(const std::filesystem::path& file, const std::vector<std::string>& passwords, Direction direction,
          std::shared_ptr<rewrite::journal::JournalStore> journalStore)
{
    const rewrite::PeekOptions options{.journalStore = std::move(journalStore)};
    try {
        const rewrite::PeekedBytes read =
            rewrite::peekBytes(file, [direction](std::uint64_t length) { return planOf(direction, length); }, options);
        if (read.fileLength() < kShortestJudged) {
            return {.kind = Fit::Kind::TooShort};
        }
        std::vector<Look> looks;
        const std::size_t judged = direction == Direction::Encode ? 1 : passwords.size();
        for (std::size_t i = 0; i < judged; ++i) {
            looks.push_back(lookAs(read, file, passwords[i], direction, options));
        }
        return fitAmong(std::move(looks), direction);
    } catch (const rewrite::PeekError& e) {
        const bool cutOff = e.cause() == rewrite::PeekError::Cause::Journal && e.verdict() &&
                            e.verdict()->kind == rewrite::journal::Verdict::Kind::Pending;
        return {.kind = cutOff ? Fit::Kind::CutOff : Fit::Kind::NotJudged};
    } catch (const std::exception&) {
        return {.kind = Fit::Kind::NotJudged};
    }
}

bool hasRule(const QString& mimeType)
{
    return ruleFor(mimeType) != nullptr;
}

Direction fittingDirection(const std::filesystem::path& file)
{
    try {
        const auto opened = platform::openExistingForReading(file);
        std::vector<char> bytes(kBytesJudged);
        const std::size_t read = opened->readAt(0, bytes);
        if (read > 0 && !kindOf(std::string_view(bytes.data(), read)).known) {
            return Direction::Decode;
        }
    } catch (const platform::FileError&) {
        // A name that leads to no file it can read: the dialog's checks say what it is.
    }
    return Direction::Encode;
}

} // namespace look
