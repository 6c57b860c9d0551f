#pragma once
// What the person asked a run to do. Encoding and decoding are the same rewrite of the bytes; the
// kind only names the run in messages: its own, and those of a later run that finds it cut off.

#include <cstdint>
#include <string>

namespace rewrite {

enum class RunKind : std::uint32_t {
    Transform = 0,   // brindlemox-cli: one command for both ways
    Encode = 1,      // the Encode dialog
    Decode = 2,      // the Decode dialog
};

// The state a run of `kind` leaves a file in: "transformed", "encoded" or "decoded".
std::string doneWord(RunKind kind);

// An earlier, cut-off run of `kind`, as a message names it: "an earlier run", "an earlier encode"
// or "an earlier decode" ("the earlier run", ... when `definite`).
std::string earlierRunName(RunKind kind, bool definite = false);

} // namespace rewrite
