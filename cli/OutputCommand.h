#pragma once
// brindlemox-cli --output NEW FILE and --into FOLDER FILE...: what each FILE would become with the
// password, written into a new file; nothing of FILE is changed. The run itself is that of
// transformFiles() (the walk, the look, the summary); here are what is checked before it and the
// words of its outcomes.

#include "cli/CommandLineOptions.h"
#include "rewrite/batch/BatchInto.h"
#include "rewrite/TransformInto.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// --output -: the whole result to standard output, as a peek. Returns the exit status.
int transformIntoStandardOutput(const Options& options);

// Why the FOLDER of --into cannot take the results (missing, not a folder, not writable), as the
// terminal says it; nothing when it can, or with --output.
std::optional<std::string> intoFolderRefusal(const Options& options);

// The result's name of each of `files` (--output: NEW; --into: below FOLDER), or the line that
// refuses them all before anything is written (two results on one name, a result on a file to do).
std::optional<std::vector<std::filesystem::path>> resultNames(const Options& options,
                                                              const std::vector<rewrite::batch::BatchFile>& files,
                                                              std::string& refusal);

// Why a result was not made, as the terminal says it: "no result of "F" in "NEW": ...; "F" is
// unchanged".
std::string intoFailureLine(const rewrite::TransformIntoError& error);

} // namespace cli
