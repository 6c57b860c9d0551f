// PostScript programs and the Type 1 fonts written in it. A program is text, judged as text. A
// Type 1 font is text up to "currentfile eexec", then its private part, encrypted with eexec (raw
// bytes, or hex digits in a .pfa); a .pfb wraps the two in segments with lengths. The encryption
// chains each byte's key to the bytes before it: a byte the password turned wrong turns every
// byte after it wrong when decrypted, and the private part opens with text ("dup /Private 14 dict
// dup begin"). So the first few dozen decrypted bytes tell any near-miss, since a password's every
// position falls among them. An EPS with a binary preview has a header of its own that points to
// the PostScript and the previews.

#include "look/Sighting.h"


#include <algorithm>
#include <cstring>
#include <optional>

namespace look {

namespace {

// The bytes decrypted after the four random ones that start the private part, checked to be text.
constexpr std::size_t kPrivateTextChecked = 32;
constexpr std::size_t kEncryptedChecked = 4 + kPrivateTextChecked;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hexValue(char c)
{
    return c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

bool isWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Whether `encrypted` decrypts (eexec, its key 55665) to a private part that starts as text.
bool decryptsToText(std::string_view encrypted)
{
    if (encrypted.size() < kEncryptedChecked) {
        return true;   // too little to tell
    }
    unsigned key = 55665;
    for (std::size_t i = 0; i < kEncryptedChecked; ++i) {
        const unsigned cipher = byteAt(encrypted, i);
        const unsigned plain = (cipher ^ (key >> 8)) & 0xFF;
        key = ((cipher + key) * 52845 + 22719) & 0xFFFF;
        if (i >= 4 && (plain >= 0x7F || (plain < 0x20 && !isWhite(static_cast<char>(plain))))) {
            return false;
        }
    }
    return true;
}

// The encrypted bytes of a private part written as hex digits (with white space between them), as
// far as they are needed; nothing where a byte that is neither comes first.
std::optional<std::string> fromHex(std::string_view digits)
{
    std::string bytes;
    unsigned high = 0;
    bool halfway = false;
    for (const char c : digits) {
        if (bytes.size() == kEncryptedChecked) {
            break;
        }
        if (isWhite(c)) {
            continue;
        }
        if (!isHexDigit(c)) {
            return std::nullopt;
        }
        if (halfway) {
            bytes.push_back(static_cast<char>(high << 4 | hexValue(c)));
        }
        high = hexValue(c);
        halfway = !halfway;
    }
    return bytes;
}

// The private part of a font from its first byte (after "eexec" and the white space that ends it):
// hex digits where its first four bytes are, else raw bytes.
Fault privatePartFault(std::string_view part)
{
    const bool hex = part.size() >= 4 && std::all_of(part.begin(), part.begin() + 4, isHexDigit);
    if (hex) {
        const std::optional<std::string> encrypted = fromHex(part);
        return encrypted && decryptsToText(*encrypted) ? Fault() : "a Type 1 font's private part that does not decrypt";
    }
    return decryptsToText(part) ? Fault() : "a Type 1 font's private part that does not decrypt";
}

// The bytes [from, to) of the head, as a file of their own (a sighting of part of the file).
Sighting partOfHead(const Sighting& seen, std::size_t from, std::size_t to)
{
    Sighting part = seen;
    part.origin = seen.origin + from;
    part.length = to - from;
    part.head = {.offset = 0, .bytes = seen.head.bytes.substr(from, to - from)};
    part.headAsStored = seen.headAsStored.substr(std::min(from, seen.headAsStored.size()), to - from);
    part.tail = part.head;
    part.samples.clear();
    return part;
}

constexpr std::string_view kEexec = "currentfile eexec";

// Where a Type 1 font's private part is announced: "currentfile eexec" after or before white space
// (not inside a string of a program that reads fonts, "(currentfile eexec)"), or what a
// nearly-right password leaves of it; nowhere in the head: npos. Returns where the mark ends.
std::size_t eexecAt(const Sighting& seen)
{
    const std::string_view head = seen.head.bytes;
    for (std::size_t at = head.find(kEexec); at != std::string_view::npos; at = head.find(kEexec, at + 1)) {
        const std::size_t end = at + kEexec.size();
        if ((at > 0 && isWhite(head[at - 1])) || (end < head.size() && isWhite(head[end]))) {
            return end;
        }
    }
    // What a nearly-right password leaves of the mark: it spans every position of a short password.
    // Other words do not differ from it so ("currentfile exch" differs in four bytes in a row). With
    // at most four bytes wrong, one of five pieces of the mark is whole: only where one is found is
    // the mark tried.
    constexpr std::size_t kPieces[][2] = {{0, 4}, {4, 4}, {8, 3}, {11, 3}, {14, 3}};
    std::size_t first = std::string_view::npos;
    for (const auto& [from, length] : kPieces) {
        const std::string_view piece = kEexec.substr(from, length);
        for (std::size_t found = head.find(piece, from); found != std::string_view::npos && found - from < first;
             found = head.find(piece, found + 1)) {
            const std::size_t at = found - from;
            if (at + kEexec.size() <= head.size() &&
                likenessTo(seen, at, head.substr(at), kEexec) == Likeness::Typo) {
                first = at;
                break;
            }
        }
    }
    return first == std::string_view::npos ? first : first + kEexec.size();
}

// PostScript as text: a program, a document, or a font (or a document that embeds fonts): its text
// is judged up to the first font's private part, and that part decrypted. Raw encrypted bytes follow "eexec" and one end of line; where that is "\r\n"
// and the first encrypted byte a line feed, either reading may be the right one.
Fault textPostScriptFault(const Sighting& seen)
{
    const std::string_view head = seen.head.bytes;
    const std::size_t clearEnd = eexecAt(seen);
    if (clearEnd == std::string_view::npos) {
        return textFault(seen);
    }
    if (Fault fault = textFault(partOfHead(seen, 0, clearEnd)); !fault.empty()) {
        return fault;
    }
    const std::string_view rest = head.substr(clearEnd);
    const std::size_t white = std::min<std::size_t>(rest.find_first_not_of(" \t\r\n"), rest.size());
    if (white > 0 && privatePartFault(rest.substr(white)).empty()) {
        return {};
    }
    const std::size_t oneEnd = rest.starts_with("\r\n") ? 2 : 1;
    return privatePartFault(rest.substr(std::min(oneEnd, rest.size())));
}

// A font in .pfb segments, each with a header (0x80, its type, its length): text, then the private
// part, then text again and an end. The first text is judged as text; the chain of headers is
// followed to the private part, which is decrypted.
Fault segmentedFontFault(const Sighting& seen)
{
    constexpr std::size_t kHeader = 6;
    constexpr int kMostBeforePrivate = 8;
    std::uint64_t at = 0;
    for (int segment = 0; segment < kMostBeforePrivate; ++segment) {
        if (at + 2 > seen.length) {
            return "a Type 1 font's segments that end before its private part";
        }
        const auto marker = seen.at(at, 2);   // the end is a marker without a length
        if (!marker) {
            return {};   // the font's text fills what was read
        }
        const unsigned type = byteAt(*marker, 1);
        if (byteAt(*marker, 0) != 0x80 || type < 1 || type > 3) {
            return "no Type 1 font segment where the one before ends";
        }
        if (type == 3) {
            return "a Type 1 font's segments that end before its private part";
        }
        const auto header = seen.at(at, kHeader);
        if (!header) {
            return at + kHeader > seen.length ? "a Type 1 font's segment header cut by the file's end" : Fault();
        }
        const std::uint64_t length = le32(*header, 2);
        if (at + kHeader + length > seen.length) {
            return "a Type 1 font's segment longer than the file";
        }
        if (type == 2) {
            const auto encrypted = seen.at(at + kHeader, static_cast<std::size_t>(std::min<std::uint64_t>(length, kEncryptedChecked)));
            return encrypted ? privatePartFault(*encrypted) : Fault();
        }
        if (segment == 0) {
            const std::size_t textEnd = static_cast<std::size_t>(std::min<std::uint64_t>(kHeader + length, seen.head.bytes.size()));
            if (Fault fault = textFault(partOfHead(seen, kHeader, textEnd)); !fault.empty()) {
                return fault;
            }
        }
        at += kHeader + length;
    }
    return {};
}

// An EPS with a binary preview: offsets and lengths of its PostScript and its previews, each
// within the file, and PostScript where its offset points.
Fault binaryEpsFault(const Sighting& seen)
{
    const auto header = seen.at(0, 30);
    if (!header) {
        return "shorter than an EPS header";
    }
    for (std::size_t field = 4; field < 28; field += 8) {
        const std::uint64_t offset = le32(*header, field);
        const std::uint64_t length = le32(*header, field + 4);
        if ((offset != 0 || length != 0) && (offset < 30 || offset + length > seen.length)) {
            return "an EPS header that points beyond the file";
        }
    }
    const auto start = seen.further(le32(*header, 4), 2);
    return !start || *start == "%!" ? Fault() : "no PostScript where an EPS header points";
}

} // namespace

Fault postScriptFault(const Sighting& seen)
{
    const std::string_view head = seen.head.bytes;
    if (head.starts_with("\xC5\xD0\xD3\xC6")) {
        return binaryEpsFault(seen);
    }
    if (head.starts_with("\x80\x01")) {
        return segmentedFontFault(seen);
    }
    return textPostScriptFault(seen);
}

} // namespace look
