#pragma once
// brindlemox-cli --output NEW FILE and --into FOLDER FILE...: what each FILE would become with the
// password, written into a new file; nothing of FILE is changed.

#include "cli/CommandLineOptions.h"
#include "rewrite/TransformInto.h"

#include <string>

namespace cli {

// Writes the result of each file of `options` into its new file. Returns the exit status.
int transformIntoFiles(const Options& options);

// Why a result was not made, as the terminal says it: "no result of "F" in "NEW": ...; "F" is
// unchanged".
std::string intoFailureLine(const rewrite::TransformIntoError& error);

} // namespace cli
