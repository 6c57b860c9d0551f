#pragma once
// brindlemox-cli FILE...: what was named walked into files (folders with -r), the password asked
// for once, with --decode or --encode a look at every file before any is touched, the files
// transformed with it (several at once, each with its own lock, journal and flush), a progress
// line, what became of each, a summary, and the exit status.

#include "cli/CommandLine.h"

#include <string>

namespace cli {

// Transforms every file of `options`. Returns the exit status.
int transformFiles(const Options& options);

} // namespace cli
