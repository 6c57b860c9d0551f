#pragma once
// brindlemox-cli FILE...: the password asked for once, each file transformed with it in turn, a
// progress line for a long one, what became of each, and the exit status.

#include "cli/CommandLine.h"

#include <string>

namespace cli {

// Transforms every file of `options`. Returns the exit status.
int transformFiles(const Options& options);

// The name of the file whose run is under way, or whose outcome is not told yet: what an error
// that leaves transformFiles() may have left partly transformed. Empty when there is none.
const std::string& fileInHand();

} // namespace cli
