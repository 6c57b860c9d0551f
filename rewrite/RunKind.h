#pragma once
// What the person asked a run to do. Encoding and decoding are the same rewrite of the bytes; the
// kind only names the run in messages: its own, and those of a later run that finds it cut off.

#include <cstdint>

namespace rewrite {

enum class RunKind : std::uint32_t {
    Transform = 0,   // one command for both ways (the command-line tool)
    Encode = 1,      // the Encode dialog
    Decode = 2,      // the Decode dialog
};

} // namespace rewrite
