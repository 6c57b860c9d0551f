#pragma once
// brindlemox-cli --output NEW FILE and --into FOLDER FILE...: what each FILE would become with the
// password, written into a new file; nothing of FILE is changed. The run itself is that of
// transformFiles() (the walk, the look, the summary); here is what is checked before it.

#include "cli/CommandLineOptions.h"

#include <filesystem>
#include <optional>
#include <string>

namespace cli {

// --output -: the whole result to standard output, as a peek. Returns the exit status.
int transformIntoStandardOutput(const Options& options);

// Why the FOLDER of --into cannot take the results (missing, not a folder, not writable), as the
// terminal says it; nothing when it can, or with --output.
std::optional<std::string> intoFolderRefusal(const Options& options);

} // namespace cli
