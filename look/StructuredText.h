#pragma once
// JSON, which the MIME database takes for text: told by its start, and parsed by the text rule.

#include "look/Sighting.h"

namespace look {

// Whether text that starts with `start` is meant as JSON: an object, or an array of values.
bool looksLikeJson(std::string_view start);

// Why the JSON the head starts does not parse; empty where it does, as far as the head goes.
Fault jsonFault(const Sighting& seen);

} // namespace look
