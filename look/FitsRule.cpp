// A FITS file (astronomy's pictures and tables): units of a header and data, each header cards of
// 80 printable ASCII characters in blocks of 2880 bytes, a card a keyword (capitals, digits, '-' and
// '_', then spaces), to an END card and spaces to its block's end. The header gives the data's
// size (BITPIX, NAXIS, NAXISn, PCOUNT, GCOUNT), after which the next unit's header starts
// ("XTENSION"), or the file ends. A typo's wrong bytes in a header turn spaces and capitals into
// other characters, or the data's size into another.

#include "look/Sighting.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace look {

namespace {

constexpr std::size_t kCard = 80;
constexpr std::uint64_t kBlock = 2880;
constexpr int kMostUnits = 4;

bool keywordFits(std::string_view keyword)
{
    const std::size_t end = std::min(keyword.find(' '), keyword.size());
    return std::all_of(keyword.begin(), keyword.begin() + static_cast<std::ptrdiff_t>(end),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; }) &&
           std::all_of(keyword.begin() + static_cast<std::ptrdiff_t>(end), keyword.end(), [](char c) { return c == ' '; });
}

// An integer value of a card ("NAXIS1  =                   20 / ..."); 0 where there is none.
std::int64_t integerOf(std::string_view card)
{
    const std::string value(card.substr(10, 20));
    return std::strtoll(value.c_str(), nullptr, 10);
}

// The header of a unit at `at`: its cards to END, the spaces after it; where its data ends.
Fault headerFault(const Sighting& seen, std::uint64_t at, std::uint64_t& next)
{
    std::map<std::string, std::int64_t, std::less<>> values;
    for (std::uint64_t card = at;; card += kCard) {
        const auto c = seen.further(card, kCard);
        if (!c) {
            return {};   // past what can be read
        }
        if (!std::all_of(c->begin(), c->end(), [](char x) { return x >= 0x20 && x <= 0x7E; }) ||
            !keywordFits(c->substr(0, 8))) {
            return "a FITS header's card at " + std::to_string(card) + " is not one";
        }
        const std::string_view keyword = c->substr(0, c->substr(0, 8).find_last_not_of(' ') + 1);
        if (keyword == "END") {
            const std::uint64_t blockEnd = (card + kCard + kBlock - 1) / kBlock * kBlock;
            const auto rest = seen.at(card + kCard, static_cast<std::size_t>(std::min(blockEnd, seen.length) - card - kCard));
            if (rest && rest->find_first_not_of(' ') != std::string_view::npos) {
                return "a FITS header not blank after its END card";
            }
            std::uint64_t elements = values.count("NAXIS") != 0 && values["NAXIS"] > 0 ? 1 : 0;
            for (std::int64_t axis = 1; axis <= values["NAXIS"] && axis <= 999; ++axis) {
                elements *= static_cast<std::uint64_t>(std::max<std::int64_t>(values["NAXIS" + std::to_string(axis)], 0));
            }
            const std::int64_t groups = values.count("GCOUNT") != 0 ? values["GCOUNT"] : 1;
            const std::uint64_t bytes = static_cast<std::uint64_t>(std::llabs(values["BITPIX"])) / 8 *
                                        static_cast<std::uint64_t>(std::max<std::int64_t>(groups, 0)) *
                                        (static_cast<std::uint64_t>(std::max<std::int64_t>(values["PCOUNT"], 0)) + elements);
            if (blockEnd + bytes > seen.length) {
                return "a FITS unit whose data runs past the end";
            }
            next = blockEnd + (bytes + kBlock - 1) / kBlock * kBlock;
            return {};
        }
        if (c->substr(8, 2) == "= ") {
            values[std::string(keyword)] = integerOf(*c);
        }
    }
}

} // namespace

Fault fitsFault(const Sighting& seen)
{
    std::uint64_t at = 0;
    for (int unit = 0; unit < kMostUnits && at < seen.length; ++unit) {
        std::uint64_t next = 0;
        if (Fault fault = headerFault(seen, at, next); !fault.empty() || next == 0) {
            return fault;
        }
        if (next < seen.length) {
            const auto start = seen.further(next, 9);
            if (start && *start != "XTENSION=") {
                return "no FITS unit where the one before ends, at " + std::to_string(next);
            }
        }
        at = next;
    }
    return {};
}

} // namespace look
