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
};

// The encoding the byte-order mark at the start of `head` names; nothing where there is none.
std::optional<WideText> wideTextOf(std::string_view head);

// Why text in `wide` is not what it seems: code units text does not hold, or the mark of a password
// one character off on one or two of the password's positions.
Fault wideTextFault(const Sighting& seen, WideText wide);

// Whether `c` is a control character that text does not hold (text holds tab, line and page ends,
// backspace, escape and the old end-of-file mark).
bool controlOutOfText(unsigned c);

} // namespace look
