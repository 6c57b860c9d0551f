// An X pixmap (XPM): C source, an array of strings. The first holds the width, the height, the
// number of colours and the characters a pixel takes; then a string for each colour (its key, then
// its value: "#c0c0c0", "None", a name); then a string for each row of pixels, each exactly as
// long as the width in keys, each key one of the colours'. A typo's wrong bytes in the rows turn
// keys into characters no colour has, or quotes and commas into others. The text rule judges it as
// text and hands it here: also where a typo changed its first line, so that the MIME database no
// longer names it.

#include "look/StructuredText.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace look {

namespace {

// A string of the array: its characters (escapes undone) and where it starts in the file.
struct Literal {
    std::string text;
    std::uint64_t at = 0;
};

// The strings of the array that the head holds whole, in order, after its opening brace; comments
// and the separators between strings skipped. Nothing where something else stands between them
// (the next string's opening quote is a byte a typo changed): the index of the first such place.
std::vector<Literal> literalsOf(std::string_view h, std::size_t from, std::optional<std::size_t>& stray)
{
    std::vector<Literal> literals;
    std::size_t i = from;
    while (i < h.size()) {
        const char c = h[i];
        if (c == '"') {
            Literal literal{.text = {}, .at = i + 1};
            for (++i; i < h.size() && h[i] != '"'; ++i) {
                if (h[i] == '\\' && i + 1 < h.size()) {
                    ++i;
                }
                literal.text.push_back(h[i]);
            }
            if (i >= h.size()) {
                break;   // cut by the head's end
            }
            literals.push_back(std::move(literal));
            ++i;
        } else if (h.substr(i).starts_with("/*")) {
            const std::size_t end = h.find("*/", i + 2);
            i = end == std::string_view::npos ? h.size() : end + 2;
        } else if (c == '}') {
            break;
        } else if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else {
            stray = i;
            break;
        }
    }
    return literals;
}

// The values of the first string: width, height, colours, characters a pixel.
bool valuesOf(const std::string& first, std::uint64_t (&values)[4])
{
    std::size_t i = 0;
    for (std::uint64_t& v : values) {
        while (i < first.size() && first[i] == ' ') {
            ++i;
        }
        const std::size_t start = i;
        v = 0;
        while (i < first.size() && std::isdigit(static_cast<unsigned char>(first[i])) && i - start < 9) {
            v = v * 10 + static_cast<std::uint64_t>(first[i++] - '0');
        }
        if (i == start || v == 0) {
            return false;
        }
    }
    return i == first.size() || first[i] == ' ' || first[i] == '\t';
}

// Whether a string is nearly an X pixmap's values, as a typo leaves them ("32#32 31 1"): short,
// and all but a byte or two digits and spaces.
bool nearlyValues(std::string_view first)
{
    const auto others = std::count_if(first.begin(), first.end(), [](char c) {
        return !std::isdigit(static_cast<unsigned char>(c)) && c != ' ';
    });
    return first.size() >= 7 && first.size() <= 40 && others <= 2;
}

// A colour's string after its key: white space, then a context ('c', 'm', 'g', 'g4', 's') and its
// value, one pair or more; a value of '#' and hex digits or a name of letters, digits and spaces.
bool colourFits(std::string_view rest)
{
    if (rest.empty() || (rest[0] != ' ' && rest[0] != '\t')) {
        return false;
    }
    return std::all_of(rest.begin(), rest.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == ' ' || c == '\t' || c == '#' || c == '_' || c == '-' || c == '.' || c == '%';
    });
}

} // namespace

bool looksLikeXpm(std::string_view start)
{
    return start.find("XPM") != std::string_view::npos || start.find("xpm[]") != std::string_view::npos ||
           start.find("chars-per-pixel") != std::string_view::npos;
}

Fault xpmFault(const Sighting& seen)
{
    // What the MIME database names an X pixmap starts so; other text that may be one (its first line
    // changed by a typo, or text that names XPM) is judged where its first string holds the values.
    const std::string_view h = seen.head.bytes;
    const bool named = h.starts_with("/* XPM */");
    const std::size_t brace = h.substr(0, 1024).find('{');
    if (brace == std::string_view::npos) {
        return {};   // another form of XPM: judged as text
    }
    std::optional<std::size_t> stray;
    const std::vector<Literal> literals = literalsOf(h, brace + 1, stray);
    // The array holds strings alone: a byte between them is a quote or a comma a typo changed. In
    // text not named XPM, where it stands before the first string, that one must read as the values.
    const auto valuesAfter = [h](std::size_t at) {
        const std::size_t end = h.find('"', at + 1);
        return end != std::string_view::npos && nearlyValues(h.substr(at + 1, end - at - 1));
    };
    if (stray && (named || (literals.empty() && valuesAfter(*stray)))) {
        return "an X pixmap's strings broken at " + std::to_string(*stray);
    }
    std::uint64_t values[4] = {};
    if (literals.empty() || !valuesOf(literals[0].text, values) || values[3] > 4) {
        return literals.empty() || !(named || nearlyValues(literals[0].text))
                   ? Fault()
                   : "an X pixmap's values (width, height, colours) are not numbers";
    }
    const auto [width, height, colours, perPixel] = values;
    std::set<std::string> keys;
    for (std::size_t c = 1; c <= colours && c < literals.size(); ++c) {
        const std::string& colour = literals[c].text;
        if (colour.size() < perPixel || !colourFits(std::string_view(colour).substr(perPixel)) ||
            !keys.insert(colour.substr(0, perPixel)).second) {
            return "an X pixmap's colour at " + std::to_string(literals[c].at) + " is not one";
        }
    }
    for (std::size_t r = colours + 1; r < literals.size() && r <= colours + height; ++r) {
        const std::string& row = literals[r].text;
        if (row.size() != width * perPixel) {
            return "an X pixmap's row at " + std::to_string(literals[r].at) + " is not its width";
        }
        for (std::size_t k = 0; k < row.size(); k += perPixel) {
            if (keys.find(row.substr(k, perPixel)) == keys.end()) {
                return "an X pixmap's pixel at " + std::to_string(literals[r].at + k) + " of no colour";
            }
        }
    }
    if (stray && literals.size() <= colours + height) {
        return "an X pixmap's strings broken at " + std::to_string(*stray);
    }
    return {};
}

} // namespace look
