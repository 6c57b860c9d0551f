// A PDF: after its header, numbered objects ("12 0 obj ... endobj") whose bodies are made of the
// format's tokens (numbers, names, strings, dictionaries and arrays that close, the few keywords),
// each stream as long as its dictionary says where it says so directly; cross-reference tables of
// fixed-width entries; and at the end "startxref", the offset of the last cross-reference section
// (which must be one), and "%%EOF".

#include "look/Sighting.h"

#include <cctype>

namespace look {

namespace {

bool isSpace(unsigned c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool isDelimiter(unsigned c)
{
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}

bool isRegular(unsigned c)
{
    return !isSpace(c) && !isDelimiter(c);
}

bool isNumber(std::string_view t)
{
    std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(t[i]))) {
            digits = true;
        } else if (t[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

bool isDigits(std::string_view t)
{
    if (t.empty()) {
        return false;
    }
    for (const char c : t) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// Reads the PDF's top-level structure from `at` in `b`, which starts at `offset` in the file.
class Reader {
public:
    Reader(std::string_view bytes, std::uint64_t offset) : b_(bytes), offset_(offset) {}

    // The bytes from `at` on, up to the end of what was read; empty where they agree.
    Fault fromHere(std::size_t at)
    {
        at_ = at;
        while (true) {
            skipSpace();
            if (at_ >= b_.size()) {
                return {};
            }
            const std::string_view token = word();
            if (at_ >= b_.size()) {
                return {};
            }
            if (token == "xref") {
                if (Fault fault = xrefTable(); !fault.empty() || at_ >= b_.size()) {
                    return fault;
                }
            } else if (token == "trailer") {
                if (Fault fault = body(Until::DictionaryClosed); !fault.empty() || at_ >= b_.size()) {
                    return fault;
                }
            } else if (token == "startxref") {
                skipSpace();
                const std::string_view number = word();
                while (at_ < b_.size() && isSpace(byteAt(b_, at_))) {
                    ++at_;
                }
                if (at_ >= b_.size()) {
                    return {};
                }
                if (!isDigits(number) || b_.substr(at_, 5) != "%%EOF") {
                    return where("no offset and %%EOF after startxref");
                }
                at_ += 5;
            } else if (isDigits(token)) {
                skipSpace();
                const std::string_view generation = word();
                skipSpace();
                const std::string_view obj = word();
                if (at_ >= b_.size()) {
                    return {};
                }
                if (!isDigits(generation) || obj != "obj") {
                    return where("no object header");
                }
                if (Fault fault = body(Until::EndObj); !fault.empty() || at_ >= b_.size()) {
                    return fault;
                }
            } else {
                return where("neither an object nor a cross-reference section");
            }
        }
    }

    // A cross-reference section after "xref": subsections of entries of 20 bytes each.
    Fault xrefTable()
    {
        while (true) {
            skipSpace();
            const std::size_t start = at_;
            const std::string_view first = word();
            if (at_ >= b_.size()) {
                return {};
            }
            if (first == "trailer") {
                at_ = start;
                return {};
            }
            skipSpace();
            const std::string_view count = word();
            if (!isDigits(first) || !isDigits(count)) {
                return where("a cross-reference subsection without its numbers");
            }
            // The line's end, then the entries.
            while (at_ < b_.size() && (b_[at_] == ' ' || b_[at_] == '\r' || b_[at_] == '\n') &&
                   !std::isdigit(static_cast<unsigned char>(b_[at_]))) {
                ++at_;
            }
            const std::uint64_t entries = std::stoull(std::string(count.substr(0, 9)));
            for (std::uint64_t n = 0; n < entries; ++n) {
                if (at_ + 20 > b_.size()) {
                    at_ = b_.size();
                    return {};
                }
                if (Fault fault = entry(b_.substr(at_, 20)); !fault.empty()) {
                    return where(fault);
                }
                at_ += 20;
            }
        }
    }

    static Fault entry(std::string_view e)
    {
        const bool fits = isDigits(e.substr(0, 10)) && e[10] == ' ' && isDigits(e.substr(11, 5)) && e[16] == ' ' &&
                          (e[17] == 'n' || e[17] == 'f') && isSpace(static_cast<unsigned char>(e[18])) &&
                          isSpace(static_cast<unsigned char>(e[19]));
        return fits ? Fault() : "a cross-reference entry out of form";
    }

private:
    Fault where(const std::string& what) const { return what + " at " + std::to_string(offset_ + at_); }

    void skipSpace()
    {
        while (at_ < b_.size()) {
            const unsigned c = byteAt(b_, at_);
            if (isSpace(c)) {
                ++at_;
            } else if (c == '%') {
                while (at_ < b_.size() && b_[at_] != '\n' && b_[at_] != '\r') {
                    ++at_;
                }
            } else {
                return;
            }
        }
    }

    std::string_view word()
    {
        const std::size_t start = at_;
        while (at_ < b_.size() && isRegular(byteAt(b_, at_))) {
            ++at_;
        }
        return b_.substr(start, at_ - start);
    }

    // Where a body ends: an object's at "endobj", a trailer's where its dictionary closes.
    enum class Until { EndObj, DictionaryClosed };

    // What a body's tokens so far tell: how deep in dictionaries, the last three tokens (for
    // "/Length 123" before a stream), and the length they gave.
    struct Tokens {
        int depth = 0;
        std::string_view last[3];
        std::optional<std::uint64_t> length;

        void push(std::string_view t)
        {
            last[0] = last[1];
            last[1] = last[2];
            last[2] = t;
        }
    };

    // A body up to where `until` says it ends.
    Fault body(Until until)
    {
        Tokens tokens;
        while (true) {
            skipSpace();
            if (at_ >= b_.size()) {
                return {};
            }
            const unsigned c = byteAt(b_, at_);
            const bool delimiter = c == '(' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
                                   c == '/' || c == ')';
            if (std::optional<Fault> ended = delimiter ? delimited(c, tokens, until) : keyword(tokens, until)) {
                return *ended;
            }
        }
    }

    // A token that starts with a delimiter: a string, a dictionary's bounds, an array's, a name.
    // Nothing where the body goes on; else how it ended (no fault: well, or where the bytes did).
    std::optional<Fault> delimited(unsigned c, Tokens& tokens, Until until)
    {
        if (c == '(') {
            int nesting = 0;
            for (; at_ < b_.size(); ++at_) {
                if (b_[at_] == '\\') {
                    ++at_;
                } else if (b_[at_] == '(') {
                    ++nesting;
                } else if (b_[at_] == ')' && --nesting == 0) {
                    ++at_;
                    break;
                }
            }
            tokens.push("(");
        } else if (c == '<' && at_ + 1 < b_.size() && b_[at_ + 1] == '<') {
            at_ += 2;
            ++tokens.depth;
            tokens.push("<<");
        } else if (c == '>' && at_ + 1 < b_.size() && b_[at_ + 1] == '>') {
            at_ += 2;
            if (--tokens.depth < 0) {
                return where("a dictionary closed that was not open");
            }
            tokens.push(">>");
            if (until == Until::DictionaryClosed && tokens.depth == 0) {
                return Fault();
            }
        } else if (c == '<') {
            for (++at_; at_ < b_.size() && b_[at_] != '>'; ++at_) {
                if (!std::isxdigit(static_cast<unsigned char>(b_[at_])) && !isSpace(byteAt(b_, at_))) {
                    return where("a hexadecimal string out of form");
                }
            }
            ++at_;
            tokens.push("<");
        } else if (c == '/') {
            ++at_;
            const std::string_view name = word();
            tokens.push(b_.substr(at_ - name.size() - 1, name.size() + 1));
        } else if (c == ')' || c == '>') {
            return where("a string closed that was not open");
        } else {
            ++at_;
            tokens.push(b_.substr(at_ - 1, 1));
        }
        return std::nullopt;
    }

    // A token of regular characters: a number, a reference, a keyword; a stream's data after
    // "stream". As for delimited.
    std::optional<Fault> keyword(Tokens& tokens, Until until)
    {
        const std::size_t start = at_;
        const std::string_view token = word();
        if (at_ >= b_.size()) {
            return Fault();
        }
        if (token.empty() || (!isNumber(token) && token != "R" && token != "true" && token != "false" &&
                              token != "null" && token != "stream" && token != "endobj")) {
            at_ = start;
            return where("a token the format does not have");
        }
        if (token == "endobj") {
            return tokens.depth == 0 && until == Until::EndObj ? Fault() : where("endobj inside a dictionary");
        }
        if (token == "stream") {
            if (tokens.depth != 0 || until != Until::EndObj) {
                return where("a stream inside a dictionary");
            }
            if (Fault fault = stream(tokens.length); !fault.empty() || at_ >= b_.size()) {
                return fault;
            }
            return std::nullopt;
        }
        // "/Length 12 0 R" gives the length elsewhere; "/Length 12" gives it here.
        if (token == "R" && tokens.last[0] == "/Length") {
            tokens.length.reset();
        }
        tokens.push(token);
        if (tokens.last[1] == "/Length" && isDigits(token)) {
            tokens.length = std::stoull(std::string(token.substr(0, 12)));
        }
        return std::nullopt;
    }

    // A stream's data after "stream": one line end, the data (of `length` bytes, where its
    // dictionary gave it), a line end and "endstream".
    Fault stream(std::optional<std::uint64_t> length)
    {
        if (b_.substr(at_, 2) == "\r\n") {
            at_ += 2;
        } else if (at_ < b_.size() && (b_[at_] == '\n' || b_[at_] == '\r')) {
            ++at_;
        } else if (at_ < b_.size()) {
            return where("no line end after stream");
        }
        std::size_t end = 0;
        if (length) {
            if (at_ + *length > b_.size()) {
                at_ = b_.size();
                return {};
            }
            end = at_ + static_cast<std::size_t>(*length);
            std::size_t after = end;
            while (after < b_.size() && isSpace(byteAt(b_, after))) {
                ++after;
            }
            if (after + 9 <= b_.size() && b_.substr(after, 9) != "endstream") {
                at_ = end;
                return where("a stream is not as long as its dictionary says");
            }
            at_ = after + 9;
            return {};
        }
        end = b_.find("endstream", at_);
        at_ = end == std::string_view::npos ? b_.size() : end + 9;
        return {};
    }

    std::string_view b_;
    std::uint64_t offset_;
    std::size_t at_ = 0;
};

} // namespace

Fault pdfFault(const Sighting& seen)
{
    const std::string_view h = seen.head.bytes;
    // The header line: "%PDF-1.7". Where something else comes before it (a printer's job header),
    // the offsets count from the header and only the end is judged.
    const bool fromTheStart = h.starts_with("%PDF-");
    if (fromTheStart && h.size() >= 8 &&
        !(std::isdigit(static_cast<unsigned char>(h[5])) && h[6] == '.' && std::isdigit(static_cast<unsigned char>(h[7])))) {
        return "the header's version is not one";
    }
    // The end: "startxref", an offset, "%%EOF", and nothing after but white space.
    const std::string_view tail = seen.tail.bytes;
    const std::size_t eof = tail.rfind("%%EOF");
    if (eof == std::string_view::npos) {
        return "no %%EOF at the end";
    }
    for (std::size_t i = eof + 5; i < tail.size(); ++i) {
        if (!isSpace(byteAt(tail, i))) {
            return "bytes after %%EOF";
        }
    }
    const std::size_t start = tail.rfind("startxref", eof);
    if (start == std::string_view::npos) {
        return "no startxref before %%EOF";
    }
    std::size_t at = start + 9;
    while (at < eof && isSpace(byteAt(tail, at))) {
        ++at;
    }
    std::size_t digits = at;
    while (digits < eof && std::isdigit(static_cast<unsigned char>(tail[digits]))) {
        ++digits;
    }
    if (digits == at || digits - at > 15) {
        return "no offset after startxref";
    }
    for (std::size_t i = digits; i < eof; ++i) {
        if (!isSpace(byteAt(tail, i))) {
            return "bytes between the offset and %%EOF";
        }
    }
    const std::uint64_t xref = std::stoull(std::string(tail.substr(at, digits - at)));
    if (xref >= seen.length) {
        return "startxref points past the end";
    }
    if (!fromTheStart) {
        return {};
    }
    if (Fault fault = Reader(h, 0).fromHere(0); !fault.empty()) {
        return fault;
    }
    // The last cross-reference section: a table, or an object (a cross-reference stream).
    for (std::size_t count : {std::size_t{200}, std::size_t{40}, std::size_t{8}}) {
        const std::optional<std::string_view> there =
            seen.at(xref, static_cast<std::size_t>(std::min<std::uint64_t>(count, seen.length - xref)));
        if (!there) {
            continue;
        }
        if (there->starts_with("xref")) {
            Reader table(*there, xref);
            return table.fromHere(0);
        }
        std::size_t i = 0;
        while (i < there->size() && std::isdigit(static_cast<unsigned char>((*there)[i]))) {
            ++i;
        }
        return i > 0 && i < there->size() && isSpace(byteAt(*there, i)) ? Fault()
                                                                        : "startxref does not point to a cross-reference section";
    }
    return {};
}

} // namespace look
