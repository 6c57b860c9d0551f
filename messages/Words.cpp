/*
 * Fills the named placeholders of message sentences, and writes paths, run names and byte ranges
 * the way messages show them. A path is tested one character at a time with shownAsIs. If every
 * character passes, the name is shown as it is, with quoted() adding double quotes. If any
 * character fails, shellEscaped writes the whole name as single-quoted pieces next to $'...'
 * pieces. runName takes its words from the run's kind, then picks the form. byteRanges shows each
 * range with its last byte included.
 */
#include "messages/Words.h"

#include <algorithm>
#include <cassert>

namespace messages {

// Scans for each "{name}" in turn. Example: "{file} cannot be written: {reason}" with file "a" and
// reason "b" becomes "a cannot be written: b". If two values share a name, the first one wins.
std::string fill(std::string_view sentence, const std::vector<Value>& values)
{
    std::string text;
    text.reserve(sentence.size());
    while (!sentence.empty()) {
        const std::size_t open = sentence.find('{');
        const std::size_t close = open == std::string_view::npos ? open : sentence.find('}', open);
        if (close == std::string_view::npos) {
            break;
        }
        const std::string_view name = sentence.substr(open + 1, close - open - 1);
        const auto value =
            std::find_if(values.begin(), values.end(), [&](const Value& v) { return v.name == name; });
        assert(value != values.end() && "a placeholder with no value");
        text.append(sentence.substr(0, open));
        // Without asserts, a placeholder with no value stays in the text as "{name}".
        text.append(value != values.end() ? value->text : std::string(sentence.substr(open, close - open + 1)));
        sentence.remove_prefix(close + 1);
    }
    text.append(sentence);
    return text;
}

namespace {

// The length of the character that starts `text` (UTF-8) when it is one a name may show as it is,
// or 0: a control character (C0, DEL, C1), a line or paragraph separator, a mark that overrides or
// isolates the direction of the text, or bytes that are not UTF-8.
std::size_t shownAsIs(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    }
    // Lead bytes 0x80 to 0xC1 give 0: they are continuation bytes, or would start an overlong
    // two-byte form.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    // A lead above 0xF4 would encode a value past U+10FFFF; text shorter than `length` is a
    // cut-off character.
    if (length == 0 || lead > 0xF4 || text.size() < length) {
        return 0;
    }
    // The mask keeps the lead byte's value bits. For "é" (C3 A9) it keeps 0x03, and the loop then
    // gives (0x03 << 6) | 0x29 = 0xE9.
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (byte(i) & 0x3F);
    }
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    // Only C1 can match here: a two-byte form whose lead is at least 0xC2 already encodes at least
    // 0x80.
    const bool control = c <= 0x9F;   // C1
    const bool separator = c == 0x2028 || c == 0x2029;
    const bool direction = c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
                           (c >= 0x2066 && c <= 0x2069);
    if (overlong || surrogate || c > 0x10FFFF || control || separator || direction) {
        return 0;
    }
    return length;
}

bool allShownAsIs(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t n = shownAsIs(text);
        if (n == 0) {
            return false;
        }
        text.remove_prefix(n);
    }
    return true;
}

// One byte in a shell's $'...': the usual letter escapes, otherwise three octal digits.
void appendEscaped(std::string& out, unsigned char byte)
{
    switch (byte) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\v': out += "\\v"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: break;
    }
    out += '\\';
    // The byte is written as three octal digits, so 0xE9 becomes \351.
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

// `text` as a POSIX shell reads it back: what can be shown in single quotes (a single quote
// itself as '\''), the rest in $'...', each part next to the other: 'a'$'\n''b'.
std::string shellEscaped(std::string_view text)
{
    std::string out;
    while (!text.empty()) {
        std::size_t shown = 0;
        // `shown` grows to the longest run of characters that shownAsIs accepts; it always ends on
        // a whole character.
        while (shown < text.size()) {
            const std::size_t n = shownAsIs(text.substr(shown));
            if (n == 0) {
                break;
            }
            shown += n;
        }
        if (shown > 0) {
            out += '\'';
            for (const char c : text.substr(0, shown)) {
                // A single quote cannot appear inside single quotes, so the quote is closed, an
                // escaped quote is added, and the quote is reopened.
                out += c == '\'' ? std::string("'\\''") : std::string(1, c);
            }
            out += '\'';
            text.remove_prefix(shown);
            continue;
        }
        out += "$'";
        // Bytes are escaped one at a time until a character that can be shown. Each byte of a
        // broken sequence fails shownAsIs on its own, so each is escaped. Example: "a\nb" becomes
        // 'a'$'\n''b'.
        while (!text.empty() && shownAsIs(text) == 0) {
            appendEscaped(out, static_cast<unsigned char>(text.front()));
            text.remove_prefix(1);
        }
        out += '\'';
    }
    return out;
}

std::string utf8Of(const std::filesystem::path& path)
{
    // u8string yields char8_t units, which are copied byte for byte into a plain string.
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

} // namespace

std::string pathText(const std::filesystem::path& path)
{
    std::string name = utf8Of(path);
    return allShownAsIs(name) ? name : shellEscaped(name);
}

std::string quoted(const std::filesystem::path& path)
{
    std::string name = utf8Of(path);
    // An escaped name gets no double quotes: its single quotes already mark where it begins and
    // ends.
    return allShownAsIs(name) ? '"' + name + '"' : shellEscaped(name);
}

std::filesystem::path pathFromUtf8(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string runName(rewrite::RunKind kind, RunForm form)
{
    const char* done = "transformed";
    const char* noun = "run";
    const char* a = "a run";
    switch (kind) {
    case rewrite::RunKind::Encode:
        done = "encoded";
        noun = "encode";
        a = "an encode";
        break;
    case rewrite::RunKind::Decode:
        done = "decoded";
        noun = "decode";
        a = "a decode";
        break;
    case rewrite::RunKind::Transform:
        break;
    }
    switch (form) {
    case RunForm::Done: return done;
    case RunForm::A: return a;
    case RunForm::AnEarlier: return std::string("an earlier ") + noun;
    // TheEarlier leaves the switch and reaches the last return, so every form returns a value.
    case RunForm::TheEarlier: break;
    }
    return std::string("the earlier ") + noun;
}

std::string byteRanges(const std::vector<rewrite::ByteRange>& ranges)
{
    std::string text;
    for (const rewrite::ByteRange& range : ranges) {
        text += text.empty() ? "bytes " : ", ";
        // `end` is one past the range, so {10, 20} reads "bytes 10 to 19". An empty list gives an
        // empty string.
        text += std::to_string(range.begin) + " to " + std::to_string(range.end - 1);
    }
    return text;
}

} // namespace messages
