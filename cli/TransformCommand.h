#pragma once
// brindlemox-cli FILE...: what was named walked into files (folders with -r), the password asked
// for once, with --decode or --encode a look at every file before any is touched, the files
// transformed with it (several at once, each with its own lock, journal and flush), a progress
// line, what became of each, a summary, and the exit status.

#include "cli/CommandLineOptions.h"

#include <filesystem>
#include <functional>
#include <string>

namespace cli {

// What a look at one file before a rewrite found: its doubt (0: none), and why, for a line that
// names the file first ("does not look encoded: ...").
struct FileLookWords {
    int doubt = 0;
    std::string reason;
};
// The look of --decode and --encode at one file; may be called on the calling thread only.
using FileLook = std::function<FileLookWords(const std::filesystem::path& file, const std::string& password, Way way)>;

// Transforms every file of `options`, looking at each first with `look` when a way is said.
// Returns the exit status.
int transformFiles(const Options& options, const FileLook& look);

} // namespace cli
