// brindlemox-cli: encodes or decodes files in place with a password, from a terminal or a script.
// Encoding and decoding are one and the same transformation, so there is a single command.

#include "StopSignals.h"
#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/InterruptedRunsCommands.h"
#include "cli/PeekCommand.h"
#include "cli/TerminalWords.h"
#include "cli/TransformCommand.h"
#include "platform/CaughtError.h"
#include "platform/CommandLine.h"
#include "platform/FileAccess.h"
#include "platform/StandardStreams.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

int usageError(const std::string& message)
{
    cli::complain(message);
    std::cerr << "Try 'brindlemox-cli --help' for more information.\n";
    return cli::kExitUsage;
}

int run(int argc, char** argv)
{
    // A reader that goes away (a closed pipe) must not end the run between two files.
    platform::ignoreBrokenPipes();
    const cli::ParsedCommandLine parsed = cli::parseCommandLine(platform::commandLineArguments(argc, argv));
    if (!parsed.usageError.empty()) {
        return usageError(parsed.usageError);
    }
    const cli::Options& options = parsed.options;
    switch (options.command) {
    case cli::Command::Help:
        std::cout << cli::usageText();
        return cli::kExitOk;
    case cli::Command::Version:
        std::cout << "brindlemox-cli " BRINDLEMOX_VERSION_TEXT "\n";
        return cli::kExitOk;
    case cli::Command::ListInterrupted:
    case cli::Command::ForgetInterrupted:
        try {
            return options.command == cli::Command::ListInterrupted ? cli::listInterrupted()
                                                                    : cli::forgetInterrupted(options.files);
        } catch (const platform::FileError& e) {
            cli::complain(std::string("the interrupted runs cannot be looked at: ") + e.what());
            return cli::kExitFailed;
        }
    case cli::Command::Peek:
        return cli::peekFile(options);
    case cli::Command::Transform:
        break;
    }
    return cli::transformFiles(options);
}

} // namespace

int main(int argc, char** argv)
{
    // First of all, before anything is opened: a closed standard stream must not become the
    // user's file, or a journal, and receive what the tool says.
    if (!platform::fillMissingStandardStreams()) {
        return cli::kExitFailed;
    }
    // Nothing escapes. Each run says what became of its file as it ends, so only the file in hand,
    // if any, is in doubt. Said with fixed texts, which need no memory.
    try {
        return run(argc, argv);
    } catch (...) {
        if (cli::fileInHand().empty()) {
            std::fprintf(stderr, "brindlemox-cli: stopped by an error (%s); no further file was touched\n",
                         platform::caughtErrorText());
        } else {
            std::fprintf(stderr,
                         "brindlemox-cli: stopped by an error (%s); \"%s\" may be partly transformed, and no "
                         "further file was touched\n",
                         platform::caughtErrorText(), cli::fileInHand().c_str());
        }
    }
    return cli::kExitFailed;
}
