#pragma once
// JSON, which the MIME database takes for text, XML whose declaration a typo changed and X pixmaps
// (C source): told by their start, and judged by the text rule.

#include "look/Sighting.h"

namespace look {

// Whether text that starts with `start` is meant as JSON: an object, or an array of values.
bool looksLikeJson(std::string_view start);

// Why the JSON the head starts does not parse; empty where it does, as far as the head goes.
Fault jsonFault(const Sighting& seen);

// Whether the head starts with what a nearly-right password leaves of an XML declaration
// ("<?yml version="2.0""), which the MIME database then takes for text.
Fault xmlDeclarationFault(const Sighting& seen);

// Whether text that starts with `start` is an X pixmap (C source); why its strings are not those
// of one (rows as long as its width, of its colours' keys), empty where they are.
bool looksLikeXpm(std::string_view start);
Fault xpmFault(const Sighting& seen);

} // namespace look
