#pragma once
// brindlemox-cli's command line: the arguments as the system gives them, what they ask for, and
// the checks that need nothing run; and the usage text that describes it.

#include "platform/ProgramArguments.h"
#include "platform/System.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cli {

// One argument: its text, and the file it names as the system gives it (wide on Windows, so that
// every name can be reached).
using Argument = platform::ProgramArgument;

enum class Command {
    Transform,           // transform each file with one password
    ListInterrupted,     // list the journals of cut-off runs
    ForgetInterrupted,   // clear the journals of cut-off runs on each file
    Peek,                // write the first bytes of what the one file would become, changing nothing
    Output,              // write what each file would become into a new file, changing nothing of it
    Help,
    Version,
};

// What --peek without =N writes: the first 4096 bytes.
inline constexpr std::uint64_t kDefaultPeekBytes = 4096;

// Which way a transform goes, as asked: --encode or --decode look at every file first and skip
// those whose rewrite looks wrong; without either the files are transformed without a look.
enum class Way {
    Unsaid,
    Encode,
    Decode,
};

struct Options {
    Command command = Command::Transform;
    Way way = Way::Unsaid;
    // With --encode or --decode: transform the files whose rewrite looks wrong too (--all), or
    // only say what a run would do (--dry-run).
    bool all = false;
    bool dryRun = false;
    // A folder named stands for every regular file below it (-r, --recursive).
    bool recursive = false;
    bool passwordFromStdin = false;
    bool quiet = false;
    bool resumeFromJournal = false;
    std::vector<std::filesystem::path> files;
    // Peek: how many of the first bytes (the whole file when it is shorter).
    std::uint64_t peekBytes = kDefaultPeekBytes;

    // Output: the new file (--output; "-" for standard output) or the folder (--into) that takes
    // the results, and whether a file there is replaced (--force).
    std::filesystem::path outputFile;
    std::filesystem::path intoFolder;
    bool force = false;
    // With --into: the files not transformed are copied as they are (--copy-rest), so that the
    // folder holds a whole copy of what was named.
    bool copyRest = false;

    // The file that takes the names of the files left, with why (--list-left), one a line or
    // NUL-separated (-0).
    std::filesystem::path listLeft;
    bool nulSeparated = false;
};

// What the arguments ask for, or, when they cannot be taken, why (`usageError`, without the
// program's name); nothing is run. --help and --version are taken as soon as they come, and on
// Windows /? as well.
struct ParsedCommandLine {
    Options options;
    std::string usageError;
};
ParsedCommandLine parseCommandLine(const std::vector<Argument>& args,
                                   platform::SystemFamily system = platform::systemFamily());

// The text --help shows, in the words of `system`: its console, how a password is piped there,
// where the journals are kept, how a run is stopped.
const std::string& usageText(platform::SystemFamily system = platform::systemFamily());

} // namespace cli
