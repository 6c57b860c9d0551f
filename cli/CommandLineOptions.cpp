/*
 * Turns the program's arguments into an Options value and a command, or into a usage error, and
 * builds the usage text for each system family. parseCommandLine walks the arguments once. A
 * value-taking option makes the next argument its value; names become files, with a Windows
 * wildcard expanded into its matches; --help and --version end the walk at once; everything else
 * goes through takeOption and then takeOutputOption. After the walk the checks run in a fixed
 * order: an option still waiting for its value, then settleListLeft, then settleOutput (which may
 * set Command::Output), then settle for every other command, and the first error found is the one
 * reported. usageText fills the system's marks into kUsage only once per system and hands out the
 * cached text.
 */
#include "cli/CommandLineOptions.h"

#include <array>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace cli {

namespace {

namespace fs = std::filesystem;

// The usage text, the same on every system but for the {marks}, which SystemWords fill in.
const char* const kUsage =
    "Usage: brindlemox-cli [--password-stdin] [--quiet] [-r] FILE...\n"
    "  or:  brindlemox-cli --decode|--encode [--all] [--dry-run] [-r] [--list-left LIST [-0]] FILE...\n"
    "  or:  brindlemox-cli --resume-from-journal [--password-stdin] FILE...\n"
    "  or:  brindlemox-cli --list-interrupted\n"
    "  or:  brindlemox-cli --forget-interrupted FILE...\n"
    "  or:  brindlemox-cli --peek[=N] [--password-stdin] FILE\n"
    "  or:  brindlemox-cli --output NEW [--force] [--decode|--encode [--all] [--dry-run]] FILE\n"
    "  or:  brindlemox-cli --into FOLDER [--force] [--copy-rest] [--decode|--encode ...] [-r] FILE...\n"
    "\n"
    "Encodes or decodes each FILE in place with a password, or with --output or --into writes\n"
    "the result into a new file and leaves FILE as it is. Encoding and decoding are the same\n"
    "operation: running it again with the same password restores the file.\n"
    "\n"
    "Each form that takes a password takes --password-stdin, and each --quiet; --into takes\n"
    "what --decode and --encode take.\n"
    "\n"
    "The password (3 to 24 characters, each one of the Windows-1252 character set) is asked\n"
    "for on the {terminal}, without echo: twice to encode or transform, once to decode. It is\n"
    "never taken from the command line. To decode, every password you remember may be given:\n"
    "each file is decoded with the one under which it looks right, and with none where it\n"
    "looks right under none, or under more than one. After the look, the {terminal} says how\n"
    "many files look encoded but fit none of the passwords so far, and asks for another (an\n"
    "empty entry goes on with those). Messages name a password by its number alone.\n"
    "{piping}"
    "\n"
    "Options:\n"
    "  --decode, --encode\n"
    "                    say which way the run goes: every file is looked at first, and one\n"
    "                    whose rewrite looks wrong is skipped and named with the reason (to\n"
    "                    decode: a file of a known kind, which does not look encoded; one that\n"
    "                    fits none of the passwords, or more than one; to encode: one of no\n"
    "                    known kind, which may be encoded already; either way a file too short\n"
    "                    to judge). When most of the files that look encoded fit none of the\n"
    "                    passwords (to encode: most files look encoded), nothing is touched\n"
    "                    (exit status 2): the password or the direction is probably wrong.\n"
    "                    Without either, every file is transformed without a look\n"
    "  --all             with --decode or --encode and one password: transform the files\n"
    "                    that look wrong, and those too short to judge, too\n"
    "  --dry-run         with --decode or --encode: only say, for each file, what a run with\n"
    "                    these passwords would do (transform it, copy it, skip it and why, or\n"
    "                    fail: a result that exists, a file or folder that cannot be written),\n"
    "                    and the summary; nothing is changed, and the exit status is the one\n"
    "                    the run would have\n"
    "  -r, --recursive   a FOLDER named stands for every regular file below it; symbolic links\n"
    "                    are neither followed nor transformed (they are named as skipped), and\n"
    "                    the folder of the journals is never walked into. Without -r a folder\n"
    "                    is skipped\n"
    "  --password-stdin  read the password from standard input, to its end: one line, or\n"
    "                    with --decode one password a line (a line that breaks the password\n"
    "                    rule is named, and nothing is touched); from a {terminal}, the first\n"
    "                    line alone\n"
    "  --quiet           print nothing but errors and warnings (no progress, no summary)\n"
    "  --resume-from-journal\n"
    "                    finish the cut-off run whose journal names FILE's path although FILE\n"
    "                    is another file to the system now (moved to another disk and back,\n"
    "                    restored from a backup, its disk mounted again): for when you know it\n"
    "                    is the same file; refused unless FILE's length and every part of it\n"
    "                    that the journal can check match the journal\n"
    "  --list-interrupted\n"
    "                    list the runs that were cut off (by a kill, a crash or a power cut)\n"
    "                    and can be finished, and the stale ones\n"
    "  --forget-interrupted FILE...\n"
    "                    clear the record of a cut-off run on each FILE (a file since deleted,\n"
    "                    replaced or restored from a backup, or whose journal is damaged); no\n"
    "                    password is asked\n"
    "  --peek[=N]        write to standard output the first N bytes (4096 without =N; the\n"
    "                    whole file when N is larger) of what FILE would become with the\n"
    "                    password, and change nothing; the password is asked for once.\n"
    "                    Standard output must be a pipe or a file, not a {terminal}. Refused\n"
    "                    while a run holds FILE, and where a cut-off run left it partly\n"
    "                    transformed or its journal would make a run refuse. To try a\n"
    "{trying}"
    "  -o, --output NEW  write what FILE would become with the password into the new file\n"
    "                    NEW, and change nothing of FILE; NEW must not exist. NEW appears\n"
    "                    whole or not at all: a stopped run leaves nothing under its name.\n"
    "                    With - the result goes to standard output (a pipe or a file, not a\n"
    "                    {terminal})\n"
    "  --into FOLDER     the same for each FILE, into FOLDER under the FILE's own name, and\n"
    "                    with -r for each file below a FOLDER named under its path there\n"
    "                    (subfolders made as needed); two results on one name are refused\n"
    "                    before anything is written, and FOLDER is never walked into. With\n"
    "                    --decode or --encode a file that looks wrong gets no result. To\n"
    "                    decode a file from a CD into another folder:\n"
    "                      {into example}\n"
    "  --force           with --output or --into, replace a file already there\n"
    "  --copy-rest       with --into: copy the files that are not transformed (not encoded,\n"
    "                    fitting none of the passwords, too short to judge) into FOLDER as\n"
    "                    they are, so that it holds a whole copy; the summary counts them\n"
    "  --list-left LIST  write into the new file LIST each file left untransformed, one a\n"
    "                    line: why (a few words), a tab, and its name; with -0 each ends in\n"
    "                    a NUL byte instead, for xargs -0\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "A file named twice (or through two names or links, or inside a folder named too) is\n"
    "transformed once. Several files are rewritten at once; each has its own lock, journal\n"
    "and flush, and is reported done only once it is on the disk. On a {terminal} a progress\n"
    "line shows the files and bytes done; with --decode, --encode or -r a summary at the end\n"
    "tells how many files were transformed (with each password), copied, skipped and why,\n"
    "failed and finished from a cut-off run.\n"
    "\n"
    "A run that is cut off by a kill, a crash or a power cut is finished by the next run on\n"
    "the same file with the same password, which does nothing more (exit status 3): run\n"
    "again to transform the file once more. With another password that run refuses and\n"
    "changes nothing, as it does when the journal is damaged or no longer matches the file.\n"
    "The record this needs (a small journal, no password and no bytes of the file) is kept\n"
    "{journal folder}"
    "\n"
    "{stopping}"
    "\n"
    "Exit status:\n"
    "  0      every file was transformed\n"
    "  1      a file was not (missing, not a regular file, in use, a read or write error,\n"
    "         a journal that cannot be used), or a peek was refused\n"
    "  2      a usage or password error; no file was touched\n"
    "  2      also: with --decode or --encode, more files looked wrong than right; no file\n"
    "         was touched\n"
    "  3      no file failed, but a run only finished an earlier, cut-off run on a file\n"
    "  4      no file failed nor only finished a cut-off run, but files were skipped (their\n"
    "         rewrite looked wrong, they are too short to judge, or symbolic links), or\n"
    "         copied as they are though they look encoded\n"
    "{stopped}"
    "\n"
    "Security note:\n"
    "  This is an obfuscation keyed by a password, not strong encryption. It keeps a file\n"
    "  from a casual look, but anyone who knows or guesses part of a file can recover much\n"
    "  of the key stream and decode the rest. Nothing detects tampering or a wrong password,\n"
    "  and the original bytes may remain on the disk. For real confidentiality use a vetted\n"
    "  tool such as GnuPG or age.\n";

// What the usage text says in the words of one system.
struct SystemWords {
    // The family this entry's wording is for; usageFor uses only the entries whose family matches
    // the one asked for.
    platform::SystemFamily system;
    // Each placeholder as it appears in kUsage, paired with its text for this system. An empty
    // text, such as the POSIX {piping}, removes the mark entirely.
    std::array<std::pair<std::string_view, std::string_view>, 7> marks;   // each mark, and what it says
};

// One entry per system family. A family with no entry here gets kUsage with its {marks} left in
// the text as they are.
constexpr SystemWords kSystemWords[] = {
    {platform::SystemFamily::Posix,
     {{
         {"{terminal}", "terminal"},
         {"{trying}", "                    password: brindlemox-cli --peek report.pdf | file -\n"},
         {"{piping}", ""},
         {"{journal folder}",
          "in $XDG_STATE_HOME/brindlemox (~/.local/state/brindlemox by default) and removed\n"
          "when the run ends.\n"},
         {"{stopping}",
          "Stopping: Ctrl-C, SIGTERM or SIGHUP during a run puts the files in hand back as they\n"
          "were and touches no further file; files already done stay done, and the last line\n"
          "says how many were done, which were put back and how many were not reached. A\n"
          "second one stops the put-back at once; the message then says up to which byte the\n"
          "file is transformed, and the next run with the same password puts the rest back\n"
          "(exit status 3).\n"},
         {"{stopped}", "  128+N  stopped by signal N (130 for Ctrl-C)\n"},
         {"{into example}", "brindlemox-cli --decode --into ~/Documents /media/cdrom/report.pdf"},
     }}},
    {platform::SystemFamily::Windows,
     {{
         {"{terminal}", "console"},
         {"{trying}",
          "                    password, peek into a file with the original's extension and\n"
          "                    open that: brindlemox-cli --peek report.pdf > peek.pdf\n"},
         {"{piping}",
          "\n"
          "With --password-stdin the first line of standard input is taken as UTF-8 when it is\n"
          "valid UTF-8, and otherwise in the console's code page (chcp shows it). A character\n"
          "that the sending program cannot send, it sends as a ?, and the file would be encoded\n"
          "under that other password. From cmd, after chcp 65001 (UTF-8: code pages 850 and 437\n"
          "hold no euro sign), with no space before the | (cmd would send it too):\n"
          "  echo PASSWORD| brindlemox-cli --password-stdin FILE\n"
          "PowerShell 7 sends UTF-8:\n"
          "  'PASSWORD' | brindlemox-cli --password-stdin FILE\n"
          "Windows PowerShell 5.1 sends a ? for every character outside ASCII: first run\n"
          "  $OutputEncoding = [Text.Encoding]::UTF8\n"},
         {"{journal folder}", "in %LOCALAPPDATA%\\Brindlemox and removed when the run ends.\n"},
         {"{stopping}",
          "Stopping: Ctrl-C or Ctrl-Break during a run, or closing the console, puts the files\n"
          "in hand back as they were and touches no further file; so does logging off or\n"
          "shutting down. Files already done stay done, and the last line says how many were\n"
          "done, which were put back and how many were not reached. A second Ctrl-C or\n"
          "Ctrl-Break stops the put-back at once; the message then says up to which byte the\n"
          "file is transformed, and the next run with the same password puts the rest back\n"
          "(exit status 3).\n"},
         {"{stopped}",
          "  130    stopped by Ctrl-C\n"
          "  149    stopped by Ctrl-Break\n"
          "  129    stopped by the console closing, a log-off or a shutdown\n"},
         {"{into example}", "brindlemox-cli --decode --into %USERPROFILE%\\Documents D:\\report.pdf"},
     }}},
};

// Builds the usage text for `system` by replacing every occurrence of each of that entry's seven
// marks in a copy of kUsage.
std::string usageFor(platform::SystemFamily system)
{
    std::string text = kUsage;
    // The loop goes through the entire table, so if two entries shared a family, both sets of
    // marks would be applied, in table order.
    for (const SystemWords& words : kSystemWords) {
        if (words.system != system) {
            continue;
        }
        for (const auto& [mark, said] : words.marks) {
            // The next search starts just past the inserted text, so text that was already
            // replaced is never searched again. For example, "{terminal}" found at position p
            // becomes "terminal" (8 characters), and the search resumes at p + 8, which finds the
            // next of its several occurrences.
            for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + said.size())) {
                // Replaces only the mark's own characters, so the text around it, including the
                // line breaks in kUsage, stays where it is.
                text.replace(at, mark.size(), said);
            }
        }
    }
    return text;
}

// The N of --peek=N: a whole number of bytes, 1 or more; nothing when it is not one.
std::optional<std::uint64_t> peekCount(const std::string& text)
{
    // Accepting only ASCII digits rules out forms that std::stoull would otherwise accept, such as
    // " 5", "+5" and "-1" (the last would wrap around to a huge count). An empty N, as in
    // "--peek=", is refused as well.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    try {
        const std::uint64_t count = std::stoull(text);
        // A count of zero is refused, so "--peek=0" is a usage error and not an empty peek.
        return count > 0 ? std::optional<std::uint64_t>(count) : std::nullopt;
    } catch (const std::out_of_range&) {
        // A digit string too large for 64 bits, such as twenty nines, is caught here and becomes
        // the largest count, which reads the whole file and is not an error.
        return std::numeric_limits<std::uint64_t>::max();   // more than any file holds: the whole file
    }
}

// Takes option `arg`; false when it is none of the program's.
bool takeOption(const std::string& arg, Options& options, bool& list, bool& forget)
{
    // Each flag can be given more than once with the same effect, because each branch only sets a
    // value.
    if (arg == "--password-stdin") {
        options.passwordFromStdin = true;
    } else if (arg == "--quiet" || arg == "-q") {
        options.quiet = true;
    } else if (arg == "--resume-from-journal") {
        options.resumeFromJournal = true;
    } else if (arg == "--list-interrupted") {
        list = true;
    } else if (arg == "--forget-interrupted") {
        forget = true;
    } else if (arg == "--peek") {
        // Plain --peek sets only the command and leaves peekBytes at whatever Options starts it
        // with. --peek=N is handled in parseCommandLine instead.
        options.command = Command::Peek;
    } else if (arg == "--decode" || arg == "--encode") {
        const Way way = arg == "--decode" ? Way::Decode : Way::Encode;
        // Repeating the same direction is accepted, but the opposite direction is refused.
        // takeOutputOption also refuses "--decode" and "--encode", so parseCommandLine reaches its
        // own "--decode" branch and reports the conflict there.
        if (options.way != Way::Unsaid && options.way != way) {
            return false;   // told by the caller
        }
        options.way = way;
    } else if (arg == "--all") {
        options.all = true;
    } else if (arg == "--dry-run") {
        options.dryRun = true;
    } else if (arg == "-r" || arg == "--recursive") {
        options.recursive = true;
    } else {
        return false;
    }
    return true;
}

// Takes the options that write the result into a new file: `wanted` is set where the next
// argument is their value. False when `arg` is none of them.
bool takeOutputOption(const std::string& arg, const fs::path& path, Options& options, fs::path*& wanted, bool& asked)
{
    // Cuts the value out of the path's native string, not out of arg, so the value keeps the form
    // the path holds. The prefix lengths (9, 7, 12) match the lengths of "--output=", "--into="
    // and "--list-left=".
    const auto valueAfter = [&](std::size_t prefix) { return fs::path(path.native().substr(prefix)); };
    if (arg == "--output" || arg == "-o") {
        // Only records where the next argument should go; parseCommandLine stores that argument
        // there however it looks, even when it starts with '-'.
        wanted = &options.outputFile;
    } else if (arg == "--into") {
        wanted = &options.intoFolder;
    } else if (arg.rfind("--output=", 0) == 0) {
        // The "=" form takes its value from this same argument. With nothing after the "=", the
        // name stays empty, and settleOutput then refuses it because `asked` is set below.
        options.outputFile = valueAfter(9);
    } else if (arg.rfind("--into=", 0) == 0) {
        options.intoFolder = valueAfter(7);
    } else if (arg == "--force") {
        options.force = true;
        return true;
    } else if (arg == "--copy-rest") {
        options.copyRest = true;
        return true;
    } else if (arg == "--list-left") {
        wanted = &options.listLeft;
        return true;
    } else if (arg.rfind("--list-left=", 0) == 0) {
        options.listLeft = valueAfter(12);
        return true;
    } else if (arg == "-0" || arg == "--null") {
        options.nulSeparated = true;
        return true;
    } else {
        return false;
    }
    // Reached only by the four --output and --into forms. The flag makes an empty name a usage
    // error and not a quiet fallback to a run in place.
    asked = true;
    return true;
}

// The usage error of the options that write the result into a new file, if any; sets the command.
std::string settleOutput(Options& options, bool list, bool forget, bool asked)
{
    // An empty path stands for an option that was not given, which is why `asked` is needed to
    // tell an option that was not given apart from one given an empty name.
    const bool output = !options.outputFile.empty();
    const bool into = !options.intoFolder.empty();
    if (asked && !output && !into) {
        return "--output and --into need a name";   // an empty one: never a run in place instead
    }
    if (options.copyRest && !into) {
        return "--copy-rest goes with --into";
    }
    if (!output && !into) {
        // With neither output form there is nothing to settle here apart from a stray --force. The
        // empty result lets parseCommandLine go on to settle.
        return options.force ? "--force goes with --output or --into" : std::string();
    }
    // Error messages below name whichever of the two options was given; the case of both is
    // refused on the next line.
    const std::string name = output ? "--output" : "--into";
    if (output && into) {
        return "--output and --into go one at a time";
    }
    // Peek, the journal commands and --resume-from-journal are refused together with an output
    // form. Peek is named first when several of them are present.
    if (options.command == Command::Peek || list || forget || options.resumeFromJournal) {
        return name + " does not go with " +
               std::string(options.command == Command::Peek ? "--peek"
                           : list                         ? "--list-interrupted"
                           : forget                       ? "--forget-interrupted"
                                                          : "--resume-from-journal");
    }
    // The same rule as in settle, checked here as well because settle never runs once the command
    // is Output.
    if ((options.all || options.dryRun) && options.way == Way::Unsaid) {
        return std::string(options.all ? "--all" : "--dry-run") + " goes with --decode or --encode";
    }
    if (output && options.recursive) {
        return "--output writes one file; use --into FOLDER with -r";
    }
    // "-" means standard output. A plain transform may go there, but a run that first looks at the
    // files may not.
    if (output && options.outputFile == "-" && options.way != Way::Unsaid) {
        return "--output - goes with none of --decode, --encode, --all and --dry-run";
    }
    // Checked only after the option conflicts, so with several mistakes the conflict is reported
    // before the missing FILE.
    if (options.files.empty()) {
        return name + " needs the FILE to transform";
    }
    if (output && options.files.size() != 1) {
        return "--output takes one FILE; use --into FOLDER for more";
    }
    // --force with "-" is refused only after the FILE checks above, so a missing FILE is reported
    // first.
    if (output && options.outputFile == "-" && options.force) {
        return "--force does not go with --output -";
    }
    // Setting Output here makes parseCommandLine skip settle, so the checks in settle do not apply
    // to output runs.
    options.command = Command::Output;
    return {};
}

// The usage error of --list-left and -0, if any.
std::string settleListLeft(const Options& options)
{
    // These checks run before settleOutput and settle, so a --list-left mistake is reported ahead
    // of theirs.
    if (options.nulSeparated && options.listLeft.empty()) {
        return "-0 goes with --list-left";
    }
    if (!options.listLeft.empty() && options.way == Way::Unsaid) {
        return "--list-left goes with --decode or --encode";
    }
    // Compares the path with "-", the name that --output uses for standard output; here it is
    // refused.
    if (!options.listLeft.empty() && options.listLeft == "-") {
        return "--list-left writes into a new file, not to standard output";
    }
    return {};
}

// What the options taken together ask for, or the usage error.
std::string settle(Options& options, bool list, bool forget)
{
    // These options mean a run that looks at or walks the files. Peek and the two journal commands
    // take none of them.
    const bool batchOption = options.way != Way::Unsaid || options.all || options.dryRun || options.recursive;
    // When peek is combined with a journal command, the message names peek first and then
    // --list-interrupted.
    if (batchOption && (options.command == Command::Peek || list || forget)) {
        return std::string(options.command == Command::Peek ? "--peek" : list ? "--list-interrupted" : "--forget-interrupted") +
               " goes with none of --decode, --encode, --all, --dry-run and -r";
    }
    // Repeats the check in settleOutput for runs without --output or --into.
    if ((options.all || options.dryRun) && options.way == Way::Unsaid) {
        return std::string(options.all ? "--all" : "--dry-run") + " goes with --decode or --encode";
    }
    if (options.command == Command::Peek) {
        // Here `list` and `forget` are still unchecked against each other, so the message names
        // the first of them that is set.
        if (list || forget || options.resumeFromJournal) {
            return "--peek goes with one FILE alone, not with " +
                   std::string(list ? "--list-interrupted" : forget ? "--forget-interrupted" : "--resume-from-journal");
        }
        // Wildcard matches count as separate files here, so a pattern matching two files is
        // refused as well.
        if (options.files.size() != 1) {
            return options.files.empty() ? "--peek needs the FILE to look at" : "--peek looks at one FILE at a time";
        }
        return {};
    }
    if (list || forget) {
        if (list && forget) {
            return "--list-interrupted and --forget-interrupted go one at a time";
        }
        // --forget-interrupted, unlike --list-interrupted, needs files; that is checked below.
        if (list && !options.files.empty()) {
            return "--list-interrupted takes no file";
        }
        if (options.resumeFromJournal) {
            return "--resume-from-journal goes with the FILE to finish, not with " +
                   std::string(list ? "--list-interrupted" : "--forget-interrupted");
        }
        if (forget && options.files.empty()) {
            return "--forget-interrupted needs the FILE whose interrupted run to forget";
        }
        // The two commands are chosen only after every conflict has been ruled out, so a refused
        // combination leaves Options without either command.
        options.command = list ? Command::ListInterrupted : Command::ForgetInterrupted;
        return {};
    }
    // The default command. It needs at least one file, counting "-" and wildcard matches.
    if (options.files.empty()) {
        return "no file named";
    }
    options.command = Command::Transform;
    return {};
}

} // namespace

// Returns Options with the command set and an empty usageError, or with usageError set. Help and
// Version return at once without any later checks.
ParsedCommandLine parseCommandLine(const std::vector<Argument>& args, platform::SystemFamily system)
{
    ParsedCommandLine parsed;
    Options& options = parsed.options;
    // Set by "--": every argument after it is a FILE, even one that starts with '-'.
    bool onlyFiles = false;
    bool list = false;
    bool forget = false;
    // Non-null while an option waits for its value. It points into `options`, which is why later
    // error messages tell the options apart by the address it holds.
    fs::path* wanted = nullptr;   // the option whose value comes next
    bool outputAsked = false;     // --output or --into was given, even with an empty name
    for (const Argument& argument : args) {
        const std::string& arg = argument.text;
        const fs::path& path = argument.path;
        // Checked before everything else, so the argument after --output, --into or --list-left is
        // always its value, even "--" or "--help".
        if (wanted) {
            *wanted = path;
            wanted = nullptr;
            continue;
        }
        // Only on Windows and only before "--", so after "--" a file named "/?" is a FILE. Like
        // --help, it ends the parse even when earlier arguments would have been refused.
        if (!onlyFiles && system == platform::SystemFamily::Windows && arg == "/?") {
            options.command = Command::Help;   // how every Windows console program is asked
            return parsed;
        }
        // "-" alone is a name here (it is taken for standard output), and so is an empty argument,
        // which joins the files as an empty path.
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            // A FILE with wildcards, where the system leaves them to the program (Windows): the
            // files it matches; an option's value is taken as it is.
            if (argument.matches.empty()) {
                options.files.push_back(path);
            } else {
                // A pattern's matches take its place in `files`, in the order given, and the
                // pattern itself is not added.
                options.files.insert(options.files.end(), argument.matches.begin(), argument.matches.end());
            }
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "--help" || arg == "-h") {
            options.command = Command::Help;
            return parsed;
        } else if (arg == "--version") {
            options.command = Command::Version;
            return parsed;
        } else if (takeOption(arg, options, list, forget) || takeOutputOption(arg, path, options, wanted, outputAsked)) {
            continue;
        } else if (arg == "--decode" || arg == "--encode") {
            parsed.usageError = "--decode and --encode go one at a time";
            return parsed;
        } else if (arg.rfind("--peek=", 0) == 0) {
            const std::optional<std::uint64_t> count = peekCount(arg.substr(7));
            if (!count) {
                parsed.usageError = "--peek=N takes a number of bytes, 1 or more: '" + arg + "'";
                return parsed;
            }
            options.command = Command::Peek;
            options.peekBytes = *count;
        } else if (arg.rfind("--password", 0) == 0) {
            parsed.usageError = "the password is never taken from the command line; use --password-stdin";
            return parsed;
        } else {
            // Quotes the argument in the message, unlike the branch above.
            parsed.usageError = "unknown option '" + arg + "'";
            return parsed;
        }
    }
    // The last option given still wants its value. For example, "FILE --output" ends here with
    // "--output needs the NEW file's name".
    if (wanted) {
        parsed.usageError = wanted == &options.outputFile ? "--output needs the NEW file's name"
                            : wanted == &options.intoFolder ? "--into needs the FOLDER's name"
                                                            : "--list-left needs the LIST file's name";
        return parsed;
    }
    // Each check runs only while no error has been found, so only the first error is reported.
    parsed.usageError = settleListLeft(options);
    if (parsed.usageError.empty()) {
        parsed.usageError = settleOutput(options, list, forget, outputAsked);
    }
    // settleOutput sets Command::Output only on success. Otherwise, and when no output option was
    // given, settle picks among Peek, the journal commands and Transform.
    if (parsed.usageError.empty() && options.command != Command::Output) {
        parsed.usageError = settle(options, list, forget);
    }
    return parsed;
}

const std::string& usageText(platform::SystemFamily system)
{
    // Function-local statics are built on the first call, once and safely even with several
    // threads. Later calls return the same text without building it again.
    static const std::string posix = usageFor(platform::SystemFamily::Posix);
    static const std::string windows = usageFor(platform::SystemFamily::Windows);
    // Any family other than Windows gets the POSIX text.
    return system == platform::SystemFamily::Windows ? windows : posix;
}

} // namespace cli
