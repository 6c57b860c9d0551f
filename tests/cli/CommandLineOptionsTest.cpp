// brindlemox-cli's command line, taken apart without running anything: what each set of arguments
// asks for, and the usage error for each that cannot be taken.

#include "cli/CommandLineOptions.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <string>
#include <vector>

namespace {

using cli::Command;
using platform::SystemFamily;

// Builds the parser's input from plain strings: each Argument gets the text itself and the same
// text as a path, and the brace initialisation leaves every other member (matches among them) at
// its default. Tests that need wildcard matches set them by hand after this call.
std::vector<cli::Argument> arguments(const std::vector<std::string>& texts)
{
    std::vector<cli::Argument> args;
    for (const std::string& text : texts) {
        // The braces fill Argument's members in declaration order, so this relies on the text
        // coming first and the path second.
        args.push_back({text, std::filesystem::path(text)});
    }
    return args;
}

// Each row pairs an argument list with the command, flags and files it must yield, and a row that
// yields any usage error fails. For example {"--password-stdin", "-q", "a"} must give Transform
// with passwordFromStdin and quiet set and files {"a"}.
TEST(CommandLine, WhatTheArgumentsAskFor)
{
    // One expected outcome; flags not named in an argument list are expected to stay false.
    struct Case {
        std::vector<std::string> args;
        Command command;
        bool passwordFromStdin;
        bool quiet;
        bool resume;
        std::vector<std::string> files;
    };
    // Options may come before or after files: in {"-", "--password-stdin"} the "-" is kept as a
    // file and the option after it still sets passwordFromStdin. In the --help row, "a" before
    // --help is still kept in files while "--frobnicate" after it raises no error.
    const std::vector<Case> cases = {
        {{"a.bin", "b b.txt"}, Command::Transform, false, false, false, {"a.bin", "b b.txt"}},
        {{"--password-stdin", "-q", "a"}, Command::Transform, true, true, false, {"a"}},
        {{"--quiet", "--resume-from-journal", "a"}, Command::Transform, false, true, true, {"a"}},
        // After "--" every argument is a file, and "-" is one anywhere.
        {{"--", "--help", "-"}, Command::Transform, false, false, false, {"--help", "-"}},
        {{"-", "--password-stdin"}, Command::Transform, true, false, false, {"-"}},
        {{"--list-interrupted"}, Command::ListInterrupted, false, false, false, {}},
        {{"--forget-interrupted", "a", "b"}, Command::ForgetInterrupted, false, false, false, {"a", "b"}},
        // --help and --version are taken as they come, whatever follows.
        {{"a", "--help", "--frobnicate"}, Command::Help, false, false, false, {"a"}},
        {{"-h"}, Command::Help, false, false, false, {}},
        {{"--version", "--password=secret"}, Command::Version, false, false, false, {}},
    };
    for (const Case& c : cases) {
        // Puts the argument list into every failure message, so a failing row can be told apart
        // from the others checked in this same loop.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const cli::ParsedCommandLine parsed = cli::parseCommandLine(arguments(c.args));
        // An empty usageError is how a clean parse shows.
        EXPECT_EQ(parsed.usageError, "");
        EXPECT_EQ(parsed.options.command, c.command);
        EXPECT_EQ(parsed.options.passwordFromStdin, c.passwordFromStdin);
        EXPECT_EQ(parsed.options.quiet, c.quiet);
        EXPECT_EQ(parsed.options.resumeFromJournal, c.resume);
        // Files are compared as strings, so "b b.txt" must come through as one path with its
        // space, not split in two.
        std::vector<std::string> files;
        for (const auto& file : parsed.options.files) {
            files.push_back(file.string());
        }
        EXPECT_EQ(files, c.files);
    }
}

TEST(CommandLine, UsageErrors)
{
    // Each row pairs arguments with the whole usage message, compared exactly, so rewording a
    // message in the parser means rewording it here. An empty list and {"--password-stdin"} both
    // give "no file named", since a flag alone names no file. The four --peek=N rows show that 0,
    // an empty value, a suffix and a sign are all refused, with the argument quoted back.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no file named"},
        {{"--password-stdin"}, "no file named"},
        {{"--frobnicate", "a"}, "unknown option '--frobnicate'"},
        {{"--password=secret", "a"}, "the password is never taken from the command line; use --password-stdin"},
        {{"--password", "secret", "a"}, "the password is never taken from the command line; use --password-stdin"},
        {{"--list-interrupted", "--forget-interrupted", "a"},
         "--list-interrupted and --forget-interrupted go one at a time"},
        {{"--list-interrupted", "a"}, "--list-interrupted takes no file"},
        {{"--resume-from-journal", "--list-interrupted"},
         "--resume-from-journal goes with the FILE to finish, not with --list-interrupted"},
        {{"--forget-interrupted", "--resume-from-journal", "a"},
         "--resume-from-journal goes with the FILE to finish, not with --forget-interrupted"},
        {{"--forget-interrupted"}, "--forget-interrupted needs the FILE whose interrupted run to forget"},
        {{"--peek"}, "--peek needs the FILE to look at"},
        {{"--peek", "a", "b"}, "--peek looks at one FILE at a time"},
        {{"--peek", "--list-interrupted"}, "--peek goes with one FILE alone, not with --list-interrupted"},
        {{"--forget-interrupted", "--peek=10", "a"}, "--peek goes with one FILE alone, not with --forget-interrupted"},
        {{"--peek", "--resume-from-journal", "a"}, "--peek goes with one FILE alone, not with --resume-from-journal"},
        {{"--peek=0", "a"}, "--peek=N takes a number of bytes, 1 or more: '--peek=0'"},
        {{"--peek=", "a"}, "--peek=N takes a number of bytes, 1 or more: '--peek='"},
        {{"--peek=4k", "a"}, "--peek=N takes a number of bytes, 1 or more: '--peek=4k'"},
        {{"--peek=-1", "a"}, "--peek=N takes a number of bytes, 1 or more: '--peek=-1'"},
    };
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        // Only the message is checked; what options a failed parse leaves behind is not looked at.
        EXPECT_EQ(cli::parseCommandLine(arguments(args)).usageError, error);
    }
}

// --peek looks at one file, 4096 bytes unless =N says otherwise; a count beyond any file's length
// is the whole file.
TEST(CommandLine, PeekTakesOneFileAndHowManyBytes)
{
    // The 23-digit count is larger than UINT64_MAX, and the row expects UINT64_MAX, so an
    // overlarge count is taken at the limit rather than refused. In the last row "--" makes
    // "--peek=5" a file name, so the default 4096 stays.
    const std::vector<std::pair<std::vector<std::string>, std::uint64_t>> cases = {
        {{"--peek", "a"}, 4096},
        {{"a", "--peek=1", "--password-stdin"}, 1},
        {{"--quiet", "--peek=1048576", "a"}, 1048576},
        {{"--peek=99999999999999999999999", "a"}, UINT64_MAX},
        {{"--peek", "--", "--peek=5"}, 4096},
    };
    for (const auto& [args, count] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const cli::ParsedCommandLine parsed = cli::parseCommandLine(arguments(args));
        EXPECT_EQ(parsed.usageError, "");
        EXPECT_EQ(parsed.options.command, Command::Peek);
        EXPECT_EQ(parsed.options.peekBytes, count);
        ASSERT_EQ(parsed.options.files.size(), 1u);
        // The expected file is the last argument, except in the row ending with --password-stdin,
        // where the file "a" comes first; in the "--" row the file is "--peek=5" itself.
        EXPECT_EQ(parsed.options.files[0].string(), args.back() == "--password-stdin" ? "a" : args.back());
    }
}

// --output and --into take the next argument (or what follows "=") as their name, whatever it
// looks like; an empty or missing name, or one that goes with another command, is a usage error,
// never a run in place.
TEST(CommandLine, OutputAndIntoTakeTheirNames)
{
    // One expected Output run: outputFile and intoFolder compare as strings, and an empty string
    // means that one was not given.
    struct Case {
        std::vector<std::string> args;
        std::string output;
        std::string into;
        bool force;
        std::vector<std::string> files;
    };
    // "-o --help --force a" shows --help taken as the output name, not as a request for help, with
    // --force still read after it. "--output=x=y" splits at the first "=" only, so the name is
    // "x=y", and the "--" after it makes "-o" a file.
    const std::vector<Case> cases = {
        {{"--output", "new.bin", "a"}, "new.bin", "", false, {"a"}},
        {{"a", "-o", "-"}, "-", "", false, {"a"}},
        {{"-o", "--help", "--force", "a"}, "--help", "", true, {"a"}},
        {{"--output=x=y", "--", "-o"}, "x=y", "", false, {"-o"}},
        {{"--into", "out", "a", "b"}, "", "out", false, {"a", "b"}},
        {{"--force", "--into=out dir", "--quiet", "a"}, "", "out dir", true, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const cli::ParsedCommandLine parsed = cli::parseCommandLine(arguments(c.args));
        EXPECT_EQ(parsed.usageError, "");
        // Giving --output or --into makes the command Output even for a single file.
        EXPECT_EQ(parsed.options.command, Command::Output);
        EXPECT_EQ(parsed.options.outputFile.string(), c.output);
        EXPECT_EQ(parsed.options.intoFolder.string(), c.into);
        EXPECT_EQ(parsed.options.force, c.force);
        std::vector<std::string> files;
        for (const auto& file : parsed.options.files) {
            files.push_back(file.string());
        }
        EXPECT_EQ(files, c.files);
    }

    // A missing value ("a", "--output") and an empty one ("--output=" or an empty next argument)
    // get different messages. Only the "-" output refuses --force and --decode.
    const std::vector<std::pair<std::vector<std::string>, std::string>> errors = {
        {{"a", "--output"}, "--output needs the NEW file's name"},
        {{"a", "--into"}, "--into needs the FOLDER's name"},
        {{"--output=", "a"}, "--output and --into need a name"},
        {{"--output", "", "a"}, "--output and --into need a name"},
        {{"--force", "a"}, "--force goes with --output or --into"},
        {{"-o", "n", "a", "b"}, "--output takes one FILE; use --into FOLDER for more"},
        {{"-o", "n"}, "--output needs the FILE to transform"},
        {{"-o", "n", "--into", "f", "a"}, "--output and --into go one at a time"},
        {{"-o", "n", "--peek", "a"}, "--output does not go with --peek"},
        {{"--into", "f", "--resume-from-journal", "a"}, "--into does not go with --resume-from-journal"},
        {{"--into", "f", "--forget-interrupted", "a"}, "--into does not go with --forget-interrupted"},
        {{"-o", "-", "--force", "a"}, "--force does not go with --output -"},
        {{"--into", "f", "--dry-run", "a"}, "--dry-run goes with --decode or --encode"},
        {{"-o", "n", "--all", "a"}, "--all goes with --decode or --encode"},
        {{"-o", "n", "-r", "a"}, "--output writes one file; use --into FOLDER with -r"},
        {{"-o", "-", "--decode", "a"}, "--output - goes with none of --decode, --encode, --all and --dry-run"},
    };
    for (const auto& [args, error] : errors) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(cli::parseCommandLine(arguments(args)).usageError, error);
    }

    // The options of a run in place go with them, and are kept.
    const cli::ParsedCommandLine batch =
        cli::parseCommandLine(arguments({"--into", "out", "-r", "--decode", "--all", "--dry-run", "a"}));
    // --into with -r, --decode, --all and --dry-run is accepted and all of them are kept on the
    // Output run.
    EXPECT_EQ(batch.usageError, "");
    EXPECT_EQ(batch.options.command, Command::Output);
    EXPECT_EQ(batch.options.way, cli::Way::Decode);
    // The three flags are joined with &&, so a failure here does not say which of them was false.
    EXPECT_TRUE(batch.options.recursive && batch.options.all && batch.options.dryRun);
    // A named output file keeps --encode; set against the "-o -" error above, only output to "-"
    // refuses a way.
    const cli::ParsedCommandLine one = cli::parseCommandLine(arguments({"-o", "new", "--encode", "a"}));
    EXPECT_EQ(one.usageError, "");
    EXPECT_EQ(one.options.command, Command::Output);
    EXPECT_EQ(one.options.way, cli::Way::Encode);
}

// The usage text names every option the command line takes, in the words of either system.
TEST(CommandLine, TheUsageTextNamesEveryOption)
{
    // Both families are checked whatever the host is, so each system's text is tested on every
    // build.
    for (const auto system : {SystemFamily::Posix, SystemFamily::Windows}) {
        const std::string usage = cli::usageText(system);
        // Options are looked for as substrings together with their placeholders, such as
        // "--peek[=N]" and "-r, --recursive", so the shape of each usage line is pinned as well as
        // the option's name.
        for (const char* option : {"--password-stdin", "--quiet", "--resume-from-journal", "--list-interrupted",
                                   "--forget-interrupted", "--help", "--version", "--peek[=N]", "--output NEW",
                                   "--into FOLDER", "--force", "--decode", "--encode", "--all", "--dry-run",
                                   "-r, --recursive"}) {
            EXPECT_NE(usage.find(option), std::string::npos) << option;
        }
    }
    // The call without an argument must give exactly the text for the host's family as
    // platform::systemFamily() reports it.
    EXPECT_EQ(cli::usageText(), cli::usageText(platform::systemFamily()));
}

// Each system's help speaks of its own console, folders and ways to stop a run, and of no other's.
TEST(CommandLine, TheUsageTextSpeaksOfItsOwnSystem)
{
    // says holds text that must appear in that system's usage, never holds text that must not
    // appear anywhere in it; the Posix text, for instance, may not use the word "console" at all.
    const struct {
        SystemFamily system;
        std::vector<std::string> says;
        std::vector<std::string> never;
    } cases[] = {
        {SystemFamily::Posix,
         {"for on the terminal, without echo: twice to encode", "$XDG_STATE_HOME/brindlemox (~/.local/state/brindlemox by default)",
          "Ctrl-C, SIGTERM or SIGHUP", "128+N  stopped by signal N",
          "password: brindlemox-cli --peek report.pdf | file -\n"},
         {"console", "LOCALAPPDATA", "Ctrl-Break", "chcp", "PowerShell", "> peek.pdf"}},
        {SystemFamily::Windows,
         {"for on the console, without echo: twice to encode", "%LOCALAPPDATA%\\Brindlemox", "Ctrl-C or Ctrl-Break", "closing the console",
          "in the console's code page (chcp shows it)", "  echo PASSWORD| brindlemox-cli --password-stdin FILE\n",
          "  'PASSWORD' | brindlemox-cli --password-stdin FILE\n", "  $OutputEncoding = [Text.Encoding]::UTF8\n",
          "  130    stopped by Ctrl-C\n", "  149    stopped by Ctrl-Break\n",
          "peek into a file with the original's extension and\n",
          "open that: brindlemox-cli --peek report.pdf > peek.pdf\n"},
         // Windows has no file command.
         {"terminal", "XDG", "~/", "SIGTERM", "SIGHUP", "signal", "file -"}},
    };
    // The whole usage text goes into the trace, so a failure shows what was actually produced.
    for (const auto& c : cases) {
        const std::string usage = cli::usageText(c.system);
        SCOPED_TRACE(usage);
        for (const std::string& text : c.says) {
            EXPECT_NE(usage.find(text), std::string::npos) << "missing: " << text;
        }
        for (const std::string& text : c.never) {
            EXPECT_EQ(usage.find(text), std::string::npos) << "not of this system: " << text;
        }
        // This refuses any '{' in the text, including one that is meant to be there.
        EXPECT_EQ(usage.find('{'), std::string::npos) << "a mark left unfilled";
    }
}

// "/?" asks for help on Windows, as it does of every console program there; on POSIX it is a file
// name like any other, and after "--" it is one everywhere.
TEST(CommandLine, SlashQuestionMarkAsksForHelpOnWindows)
{
    // Each row gives the system to parse for explicitly, so a Windows row runs the same way on
    // every host.
    const struct {
        SystemFamily system;
        std::vector<std::string> args;
        Command command;
        std::vector<std::string> files;
    } cases[] = {
        {SystemFamily::Windows, {"/?"}, Command::Help, {}},
        {SystemFamily::Windows, {"--password-stdin", "a", "/?"}, Command::Help, {"a"}},
        {SystemFamily::Windows, {"--", "/?"}, Command::Transform, {"/?"}},
        {SystemFamily::Posix, {"/?"}, Command::Transform, {"/?"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Unlike most tests here, this passes the system family to parseCommandLine.
        const cli::ParsedCommandLine parsed = cli::parseCommandLine(arguments(c.args), c.system);
        EXPECT_EQ(parsed.usageError, "");
        EXPECT_EQ(parsed.options.command, c.command);
        std::vector<std::string> files;
        for (const auto& file : parsed.options.files) {
            // generic_string gives the name with '/' separators, so the expected "/?" matches
            // however the path holds its separator.
            files.push_back(file.generic_string());
        }
        EXPECT_EQ(files, c.files);
    }
}

} // namespace

// --decode, --encode, --all, --dry-run and -r: what they ask for, and what they do not go with.
TEST(CommandLine, ManyFilesOptions)
{
    // One expected Transform run with the way and the three batch flags.
    struct Case {
        std::vector<std::string> args;
        cli::Way way;
        bool all;
        bool dryRun;
        bool recursive;
    };
    // A repeated --encode is accepted, -r alone with no way is accepted, and after "--" "-r" is
    // only a file name, so recursive stays false.
    const std::vector<Case> cases = {
        {{"a"}, cli::Way::Unsaid, false, false, false},
        {{"--decode", "a"}, cli::Way::Decode, false, false, false},
        {{"--encode", "--encode", "-r", "a"}, cli::Way::Encode, false, false, true},
        {{"--recursive", "--decode", "--all", "a"}, cli::Way::Decode, true, false, true},
        {{"--dry-run", "--encode", "a", "b"}, cli::Way::Encode, false, true, false},
        {{"-r", "folder"}, cli::Way::Unsaid, false, false, true},
        {{"--", "-r"}, cli::Way::Unsaid, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const cli::ParsedCommandLine parsed = cli::parseCommandLine(arguments(c.args));
        EXPECT_EQ(parsed.usageError, "");
        EXPECT_EQ(parsed.options.command, Command::Transform);
        EXPECT_EQ(parsed.options.way, c.way);
        EXPECT_EQ(parsed.options.all, c.all);
        EXPECT_EQ(parsed.options.dryRun, c.dryRun);
        EXPECT_EQ(parsed.options.recursive, c.recursive);
    }
    // "--decode" with no file gives the same "no file named" as an empty command line. --peek,
    // --list-interrupted and --forget-interrupted each refuse the whole group of way and batch
    // options with one shared message.
    const std::vector<std::pair<std::vector<std::string>, std::string>> errors = {
        {{"--decode", "--encode", "a"}, "--decode and --encode go one at a time"},
        {{"--all", "a"}, "--all goes with --decode or --encode"},
        {{"--dry-run", "-r", "a"}, "--dry-run goes with --decode or --encode"},
        {{"--decode"}, "no file named"},
        {{"-r", "--peek", "a"}, "--peek goes with none of --decode, --encode, --all, --dry-run and -r"},
        {{"--decode", "--list-interrupted"},
         "--list-interrupted goes with none of --decode, --encode, --all, --dry-run and -r"},
        {{"--forget-interrupted", "-r", "a"},
         "--forget-interrupted goes with none of --decode, --encode, --all, --dry-run and -r"},
    };
    for (const auto& [args, error] : errors) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(cli::parseCommandLine(arguments(args)).usageError, error);
    }
}

// Where the system leaves wildcards to the program (Windows), a FILE stands for the files its
// wildcards match (platform::ProgramArgument::matches); an option's value never does, and a FILE
// that matched nothing stands as given, for the run to say there is no such file.
TEST(CommandLine, AFileStandsForWhatItsWildcardsMatchAndAnOptionsValueForItself)
{
    // Positions below: 1 is --into's value "out*", 2 and 3 are FILEs before "--", 5 is the FILE
    // "x?.txt" after it.
    std::vector<cli::Argument> args = arguments({"--into", "out*", "old*.pdf", "none*.pdf", "--", "x?.txt"});
    // Given a match, yet as the value of --into it must stay "out*".
    args[1].matches = {"out1"};
    args[2].matches = {"old a.pdf", "old b.pdf"};
    // A FILE after "--" still stands for its matches; "--" ends options, not wildcard matching.
    args[5].matches = {"x1.txt", "x2.txt"};
    // Windows is the family where the parser uses these matches.
    cli::ParsedCommandLine parsed = cli::parseCommandLine(args, SystemFamily::Windows);
    ASSERT_EQ(parsed.usageError, "");
    EXPECT_EQ(parsed.options.intoFolder, std::filesystem::path("out*"));
    // Each FILE gives way to its matches in argument order, and "none*.pdf", with no matches,
    // stays as typed.
    EXPECT_EQ(parsed.options.files, (std::vector<std::filesystem::path>{"old a.pdf", "old b.pdf", "none*.pdf",
                                                                         "x1.txt", "x2.txt"}));
    // The second case is -o's value: a wildcard name that has a match still names the new file as
    // written.
    args = arguments({"-o", "new?.pdf", "old*.pdf"});
    args[1].matches = {"new1.pdf"};
    args[2].matches = {"old a.pdf"};
    parsed = cli::parseCommandLine(args, SystemFamily::Windows);
    ASSERT_EQ(parsed.usageError, "");
    EXPECT_EQ(parsed.options.outputFile, std::filesystem::path("new?.pdf")) << "an existing file is never taken for it";
    EXPECT_EQ(parsed.options.files, (std::vector<std::filesystem::path>{"old a.pdf"}));
}
