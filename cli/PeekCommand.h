#pragma once
// brindlemox-cli --peek[=N] FILE: the first bytes of what FILE would become with the password,
// written to standard output, with nothing changed; the password asked for once.

#include "cli/CommandLineOptions.h"
#include "rewrite/Peek.h"

#include <string>

namespace cli {

// Writes the peek of the one file of `options` (or, for --output -, the whole result). Returns the
// exit status.
int peekFile(const Options& options);

// Why a peek was refused, as the terminal says it: "no peek at "F": ..." (`refused` in place of
// "no peek at").
std::string peekRefusalLine(const rewrite::PeekError& error, const std::string& refused = "no peek at");

} // namespace cli
