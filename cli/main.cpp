// brindlemox-cli: encodes or decodes files in place with a password, from a terminal or a script.
// Encoding and decoding are one and the same transformation, so there is a single command.

#include "StopSignals.h"
#include "cli/CommandLineOptions.h"
#include "cli/ExitStatus.h"
#include "cli/FileLooks.h"
#include "cli/InterruptedRunsCommands.h"
#include "cli/OutputCommand.h"
#include "cli/PeekCommand.h"
#include "cli/TerminalWords.h"
#include "cli/TransformCommand.h"
#include "platform/CaughtError.h"
#include "platform/FileAccess.h"
#include "platform/ProgramArguments.h"
#include "platform/StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

int usageError(const std::string& message)
{
    cli::complain(message);
    std::cerr << "Try 'brindlemox-cli --help' for more information.\n";
    return cli::kExitUsage;
}

// Everything said on the standard output has reached it: flushed and closed, so that a full disk
// or a reader gone away is not passed over. When it has not, returns the system's reason, where it
// is still known.
std::optional<std::string> outputLost()
{
    // A text longer than the stream's buffer was partly written while it was said: a write that
    // failed then has left its reason behind, and nothing since has asked the system anything.
    const int earlier = errno;
    errno = 0;
    std::cout.flush();   // through to the C stream, which it shares
    bool lost = std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout.good();
    int error = errno;
    if (lost && error == 0) {
        error = earlier;
    }
    // Nothing is said on it any more, and the stream's end-of-program flush has nothing to do.
    std::cout.rdbuf(nullptr);
    errno = 0;
    if (std::fclose(stdout) != 0 && !lost) {
        lost = true;
        error = errno;
    }
    if (!lost) {
        return std::nullopt;
    }
    // A write that failed before (a line flushed as it was said) has left its reason behind.
    return error != 0 ? std::string(std::strerror(error)) : std::string();
}

// The status once the output is checked. A command whose output is all it does (the help, the
// version, the listing) fails when it did not reach its reader; one that acts on files (a
// transform, a forgetting) keeps the status of what it did, which its output only reported, and
// says that the report is missing.
int checkedOutput(int status, bool outputIsTheResult)
{
    const std::optional<std::string> lost = outputLost();
    if (!lost) {
        return status;
    }
    cli::complain("the standard output cannot be written" + (lost->empty() ? std::string() : " (" + *lost + ")") +
                  (outputIsTheResult ? std::string() : "; the exit status still tells what was done"));
    return outputIsTheResult && status == cli::kExitOk ? cli::kExitFailed : status;
}

int run(int argc, char** argv)
{
    // A reader that goes away (a closed pipe) must not end the run between two files.
    platform::ignoreBrokenPipes();
    const cli::ParsedCommandLine parsed = cli::parseCommandLine(platform::programArguments(argc, argv));
    if (!parsed.usageError.empty()) {
        return usageError(parsed.usageError);
    }
    const cli::Options& options = parsed.options;
    switch (options.command) {
    case cli::Command::Help:
        std::cout << cli::usageText();
        return checkedOutput(cli::kExitOk, true);
    case cli::Command::Version:
        std::cout << "brindlemox-cli " BRINDLEMOX_VERSION_TEXT "\n";
        return checkedOutput(cli::kExitOk, true);
    case cli::Command::ListInterrupted:
    case cli::Command::ForgetInterrupted: {
        const bool listing = options.command == cli::Command::ListInterrupted;
        int status = cli::kExitFailed;
        try {
            status = listing ? cli::listInterrupted() : cli::forgetInterrupted(options.files);
        } catch (const platform::FileError& e) {
            cli::complain(std::string("the interrupted runs cannot be looked at: ") + e.what());
        }
        return checkedOutput(status, listing);
    }
    case cli::Command::Peek:
        return cli::peekFile(options);
    case cli::Command::Output:
        // To standard output the result is all that is said there, as for a peek.
        if (options.outputFile == "-") {
            return cli::transformIntoStandardOutput(options);
        }
        break;   // a run as in place, each result into its new file
    case cli::Command::Transform:
        break;
    }
    return checkedOutput(cli::transformFiles(options, cli::lookAtFile), false);
}

} // namespace

int main(int argc, char** argv)
{
    // First of all, before anything is opened: a closed standard stream must not become the
    // user's file, or a journal, and receive what the tool says.
    if (!platform::fillMissingStandardStreams()) {
        return cli::kExitFailed;
    }
    // Nothing escapes. Each file's outcome is said as its run ends, and an error of no known kind
    // within a file's run is said as that file's outcome; what reaches here halted the batch, whose
    // files in hand were put back first. Said with fixed texts, which need no memory.
    try {
        return run(argc, argv);
    } catch (...) {
        std::fprintf(stderr, "brindlemox-cli: stopped by an error (%s); no further file was touched\n",
                     platform::caughtErrorText());
    }
    return cli::kExitFailed;
}
