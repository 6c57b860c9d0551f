#pragma once
// Text in UTF-16 or UTF-32, told by its byte-order mark, which the text rule hands to the rule of
// its own (WideTextRule.cpp).

#include "look/Sighting.h"

#include <optional>
#include <string_view>

namespace look {

struct WideText {
    unsigned width = 2;   // bytes a code unit: 2 or 4
    bool bigEndian = false;
    std::size_t markUnits = 1;   // the units of the byte-order mark: 0 for text without one
};

// The encoding the byte-order mark at the start of `head` names, or UTF-32 without one
// (unmarkedUtf32Of); nothing for other text.
std::optional<WideText> wideTextOf(std::string_view head);

// UTF-32 without a byte-order mark, told by its first code units (up to 1,024, at least 16): each a
// code point, none zero, nearly all of them characters text holds.
std::optional<WideText> unmarkedUtf32Of(std::string_view head);

// Why text in `wide` is not what it seems: code units text does not hold, or the mark of a password
// one character off on one or two of the password's positions.
Fault wideTextFault(const Sighting& seen, WideText wide);

// Whether `c` is a control character that text does not hold (text holds tab, line and page ends,
// backspace, escape and the old end-of-file mark).
bool controlOutOfText(unsigned c);

} // namespace look
