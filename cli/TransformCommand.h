#pragma once
// brindlemox-cli FILE...: what was named walked into files (folders with -r), the password asked
// for (to decode, every password the person remembers), with --decode or --encode a look at every
// file before any is touched, the files transformed (each with the password it fits; several at
// once, each with its own lock, journal and flush), in place or into new files, a progress line,
// what became of each, a summary, the files left, and the exit status.

#include "cli/CommandLineOptions.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace cli {

// What a look at one file with every password given found (the look of look/, in the terminal's
// words): the one its rewrite fits, or why none is taken.
struct FileFit {
    enum class Kind {
        Fits,             // its rewrite looks right under `password` alone
        FitsNone,         // decode: it looks encoded, but right under none of the passwords
        FitsSeveral,      // decode: right under more than one: never guessed
        NotEncoded,       // decode: a file of a known kind as it stands
        EncodedAlready,   // encode: of no known kind as it stands
        TooShort,         // too short for the look to judge
        CutOff,           // an earlier run on it was cut off: the run finishes it
        NotJudged,        // the look cannot be had: the run says what is the matter
    };
    Kind kind = Kind::NotJudged;
    std::size_t password = 0;
    // Why it is not taken, for a line that names the file first ("does not look encoded: ...").
    std::string reason;
};

// The look of --decode and --encode at one file with `passwords` (their bytes; an encode has one);
// called on the calling thread only.
using FileLook = std::function<FileFit(const std::filesystem::path& file, const std::vector<std::string>& passwords, Way way)>;

// Transforms every file of `options`, looking at each first with `look` when a way is said.
// Returns the exit status.
int transformFiles(const Options& options, const FileLook& look);

} // namespace cli
