#pragma once
// The ID3v2 tag that may start MPEG audio (and precede other audio): title, artist, a picture.

#include "look/Sighting.h"

namespace look {

// Where the ID3v2 tag at the file's start ends (0 where there is none), in `end`; and why it is not
// one, judged as far as the head holds it: its header, its frames chained up to its padding, text
// frames' encodings, a picture in it judged as what it is.
Fault id3TagFault(const Sighting& seen, std::uint64_t& end);

} // namespace look
