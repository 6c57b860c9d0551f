// brindlemox-cli: encodes or decodes files in place with a password, from a terminal or a script.
// Encoding and decoding are one and the same transformation, so there is a single command.

#include "PasswordInput.h"
#include "StopSignals.h"
#include "cli/TerminalWords.h"

#include "cipher/Password.h"
#include "platform/CaughtError.h"
#include "platform/FileAccess.h"
#include "platform/StandardStreams.h"
#include "platform/StateFolder.h"
#include "rewrite/InterruptedRuns.h"
#include "rewrite/Journal.h"
#include "messages/RunMessages.h"
#include "messages/Words.h"
#include "rewrite/TransformFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// A run only finished an earlier, cut-off run on a file and did not transform it once more.
constexpr int kExitFinishedEarlierRun = 3;
// Files below this size finish before a progress line would be worth drawing.
constexpr std::uint64_t kProgressThreshold = 16u << 20;

const char* const kUsage =
    "Usage: brindlemox-cli [--password-stdin] [--quiet] FILE...\n"
    "  or:  brindlemox-cli --resume-from-journal [--password-stdin] FILE...\n"
    "  or:  brindlemox-cli --list-interrupted\n"
    "  or:  brindlemox-cli --forget-interrupted FILE...\n"
    "\n"
    "Encodes or decodes each FILE in place with a password. Encoding and decoding are the\n"
    "same operation: running it again with the same password restores the file.\n"
    "\n"
    "The password (3 to 24 characters, each one of the Windows-1252 character set) is asked\n"
    "for twice on the terminal, without echo. It is never taken from the command line.\n"
    "\n"
    "Options:\n"
    "  --password-stdin  read the password from the first line of standard input\n"
    "  --quiet           print nothing but errors and warnings\n"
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
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "A file named twice (or through two names or links) is transformed once.\n"
    "\n"
    "A run that is cut off by a kill, a crash or a power cut is finished by the next run on\n"
    "the same file with the same password, which does nothing more (exit status 3): run\n"
    "again to transform the file once more. With another password that run refuses and\n"
    "changes nothing, as it does when the journal is damaged or no longer matches the file.\n"
    "The record this needs (a small journal, no password and no bytes of the file) is kept\n"
    "in $XDG_STATE_HOME/brindlemox (~/.local/state/brindlemox by default;\n"
    "%LOCALAPPDATA%\\Brindlemox on Windows) and removed when the run ends.\n"
    "\n"
    "Stopping: Ctrl-C, SIGTERM or SIGHUP during a run finishes the batch in hand, puts the\n"
    "file back as it was and touches no further file. A second one stops the put-back at\n"
    "once; the message then says up to which byte the file is transformed.\n"
    "\n"
    "Exit status:\n"
    "  0      every file was transformed\n"
    "  1      a file was not (missing, not a regular file, in use, a read or write error,\n"
    "         a journal that cannot be used)\n"
    "  2      a usage or password error; no file was touched\n"
    "  3      no file failed, but a run only finished an earlier, cut-off run on a file\n"
    "  128+N  stopped by signal N (130 for Ctrl-C)\n"
    "\n"
    "Security note:\n"
    "  This is an obfuscation keyed by a password, not strong encryption. It keeps a file\n"
    "  from a casual look, but anyone who knows or guesses part of a file can recover much\n"
    "  of the key stream and decode the rest. Nothing detects tampering or a wrong password,\n"
    "  and the original bytes may remain on the disk. For real confidentiality use a vetted\n"
    "  tool such as GnuPG or age.\n";

struct Options {
    bool passwordFromStdin = false;
    bool quiet = false;
    bool resumeFromJournal = false;
    bool listInterrupted = false;
    bool forgetInterrupted = false;
    std::vector<fs::path> files;
};

std::string displayName(const fs::path& path)
{
    return messages::pathText(path);
}

using cli::complain;

int usageError(const std::string& message)
{
    complain(message);
    std::cerr << "Try 'brindlemox-cli --help' for more information.\n";
    return kExitUsage;
}

std::string inQuotes(const std::string& name)
{
    return "\"" + name + "\"";
}

class ProgressLine {
public:
    ProgressLine(bool enabled, std::string name) : enabled_(enabled), name_(std::move(name)) {}
    ~ProgressLine() { clear(); }
    void clear()
    {
        if (drawn_) {
            drawn_ = false;
            std::fprintf(stderr, "\r%*s\r", static_cast<int>(name_.size() + 8), "");
            std::fflush(stderr);
        }
    }
    void update(std::uint64_t done, std::uint64_t total)
    {
        if (!enabled_ || total == 0) {
            return;
        }
        const int percent = static_cast<int>(done * 100 / total);
        if (percent != lastPercent_) {
            lastPercent_ = percent;
            drawn_ = true;
            std::fprintf(stderr, "\r%s: %3d%%", name_.c_str(), percent);
            std::fflush(stderr);
        }
    }

private:
    bool enabled_;
    std::string name_;
    int lastPercent_ = -1;
    bool drawn_ = false;
};

enum class Outcome { Transformed, FinishedEarlierRun, Failed, Interrupted };

// The name of the file whose run is under way, or whose outcome is not told yet: what an error
// that reaches main says may be partly transformed. Outside run(), whose objects are gone by then.
std::string gFileInHand;

class FileInHand {
public:
    explicit FileInHand(const std::string& name) { gFileInHand = name; }
    // Kept when an error leaves with the outcome untold.
    ~FileInHand()
    {
        if (std::uncaught_exceptions() == 0) {
            gFileInHand.clear();
        }
    }
    FileInHand(const FileInHand&) = delete;
    FileInHand& operator=(const FileInHand&) = delete;
};

Outcome transformOne(const fs::path& file, const std::string& key, const Options& options)
{
    const std::string name = displayName(file);
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (!fs::is_regular_file(status)) {
        complain(inQuotes(name) + ": " + (fs::exists(status) ? "not a regular file" : "no such file") +
                 "; skipped");
        return Outcome::Failed;
    }
    const std::uint64_t size = fs::file_size(file, ec);
    ProgressLine progress(!options.quiet && !ec && size >= kProgressThreshold && isatty(fileno(stderr)),
                          name);
    rewrite::TransformOptions transformOptions;
    transformOptions.progress = [&](std::uint64_t done, std::uint64_t total) { progress.update(done, total); };
    transformOptions.stop = &cli::StopSignals::request;
    transformOptions.resumeFromJournal = options.resumeFromJournal;
    // Said even with --quiet: they change what the run does or what a crash would cost.
    transformOptions.notice = [&](const rewrite::Notice& notice) {
        progress.clear();
        complain(cli::noticeLine(notice));
    };
    // For measuring what the crash journal costs (scripts/run-bench); not for everyday use.
    if (const char* off = std::getenv("BRINDLEMOX_NO_JOURNAL"); off && std::string(off) == "1") {
        transformOptions.journal = false;
    }

    const FileInHand inHand(name);
    std::string working = key;   // the transform scrambles its password in place
    rewrite::TransformResult result;
    try {
        result = rewrite::TransformFile(file, working, transformOptions);
    } catch (const rewrite::FileTransformError& e) {
        cipher::wipeSecret(working);
        progress.clear();
        if (e.cause() != rewrite::FileTransformError::Cause::Stopped) {
            complain(cli::failureLine(e));
            return Outcome::Failed;
        }
        using State = rewrite::FileTransformError::FileState;
        if (e.fileState() == State::Unchanged && e.earlierRun()) {
            complain("interrupted; " + inQuotes(name) + " is as it was before " +
                     messages::runName(*e.earlierRun(), messages::RunForm::TheEarlier) +
                     " that was cut off: what that run had changed was put back too");
        } else if (e.fileState() == State::Unchanged) {
            complain("interrupted; " + inQuotes(name) + " is unchanged");
        } else if (e.fileState() == State::PartlyTransformed) {
            complain("interrupted; " + inQuotes(name) + " is partly transformed, up to byte offset " +
                     std::to_string(e.transformedUpTo()));
        } else {
            complain(cli::failureLine(e));   // what the put-back could not confirm, or what a crash tore
        }
        return Outcome::Interrupted;
    } catch (...) {
        // Not an outcome the transform knows: its file may be partly transformed. Said with
        // fixed texts, which need no memory.
        cipher::wipeSecret(working);
        progress.clear();
        std::fprintf(stderr, "brindlemox-cli: \"%s\": stopped by an error (%s); the file may be partly transformed\n",
                     name.c_str(), platform::caughtErrorText());
        return Outcome::Failed;
    }
    cipher::wipeSecret(working);
    progress.clear();
    if (result.finishedEarlierRun) {
        // Said even with --quiet: what was asked for was not done.
        const rewrite::RunKind earlier = *result.finishedEarlierRun;
        complain(inQuotes(name) + ": finished " + messages::runName(earlier, messages::RunForm::TheEarlier) +
                 " that was cut off; the file is now " + messages::runName(earlier, messages::RunForm::Done) +
                 " as that run would have left it; run again to transform it once more");
        return Outcome::FinishedEarlierRun;
    }
    if (!options.quiet) {
        std::cout << name << ": transformed" << std::endl;
    }
    return Outcome::Transformed;
}

std::shared_ptr<rewrite::journal::JournalStore> journalStore()
{
    return rewrite::journal::folderStore(platform::stateFolder());
}

// "an encode cut off between 12% and 25%", "a run cut off part way while putting the file back".
std::string describeProgress(const rewrite::journal::InterruptedRun& run)
{
    const std::string what = messages::runName(run.header->kind, messages::RunForm::A);
    const auto [from, to] = run.progress();
    const bool back = run.record->direction == rewrite::journal::Direction::Back;
    if (from == 0 && to == 100) {
        return what + " cut off part way" + (back ? " while putting the file back" : "");
    }
    const std::string range = "between " + std::to_string(from) + "% and " + std::to_string(to) + "%";
    return back ? what + " cut off while putting the file back, " + range + " still transformed"
                : what + " cut off " + range;
}

// The status as a few words: "pending", "stale: the file is gone", ...
std::string describe(rewrite::journal::InterruptedRun::Status status)
{
    using Status = rewrite::journal::InterruptedRun::Status;
    switch (status) {
    case Status::Pending:
        return "pending: a run with the same password finishes it";
    case Status::Moved:
        return "pending under the file's new name: a run on it with the same password finishes it";
    case Status::ChangedNothing:
        return "nothing to finish (the run was cut off before it changed a byte): a run with any password "
               "removes its journal and runs afresh";
    case Status::InProgress:
        return "a run on it is in progress";
    case Status::FileGone:
        return "stale: the file is gone";
    case Status::OtherFile:
        return "stale: the path names another file now (replaced, restored from a backup, or its disk mounted "
               "again: if it is the same file, brindlemox-cli --resume-from-journal finishes the run)";
    case Status::LengthDiffers:
        return "stale: the file's length has changed";
    case Status::ContentsDiffer:
        return "stale: the file's contents no longer match it (changed, or restored from a backup?)";
    case Status::NothingToFinish:
        return "nothing to finish (the run ended; only its journal was left)";
    case Status::Unreadable:
        return "unreadable: a run on its file is refused until it is cleared";
    case Status::Untrusted:
        return "not trusted, so not opened: a run on its file is refused until it is cleared";
    }
    return "unknown";
}

std::string describeRun(const rewrite::journal::InterruptedRun& run)
{
    using Status = rewrite::journal::InterruptedRun::Status;
    if (!run.header) {
        const std::string reason = !run.verdict        ? std::string()
                                   : run.verdict->damage ? messages::damageText(*run.verdict->damage)
                                                         : run.verdict->systemReason;
        return "journal " + run.name + ": " + describe(run.status) + (reason.empty() ? "" : " (" + reason + ")");
    }
    std::string text = run.header->path + " (" + std::to_string(run.header->length) + " bytes): ";
    if (run.status == Status::Moved) {
        text += "now " + inQuotes(displayName(run.movedTo)) + ", ";
    }
    if (run.record && run.status != Status::NothingToFinish && run.status != Status::InProgress &&
        run.status != Status::ChangedNothing) {
        text += describeProgress(run) + "; ";
    }
    return text + describe(run.status);
}

int listInterrupted()
{
    const auto store = journalStore();
    const auto runs = rewrite::journal::listInterruptedRuns(*store);
    const std::string folder = displayName(store->folder());
    if (runs.empty()) {
        std::cout << "No interrupted runs (journals are kept in " << folder << ").\n";
        return kExitOk;
    }
    std::cout << "Interrupted runs (journals in " << folder << "):\n";
    for (const auto& run : runs) {
        std::cout << "  " << describeRun(run) << '\n';
    }
    return kExitOk;
}

// Removes the journal `name` from `store`: opened and locked, so that a run in progress keeps its
// own, or, where it cannot be trusted and so is not opened (a FIFO or another user's file in its
// place), by its name alone. Throws JournalError.
void forgetJournal(rewrite::journal::JournalStore& store, const std::string& name)
{
    try {
        if (auto journal = rewrite::journal::Journal::open(store, name)) {
            journal->journal->discard();
        }
    } catch (const rewrite::journal::JournalError& e) {
        if (!e.unsafe()) {
            throw;
        }
        try {
            store.remove(name);
            store.sync();
        } catch (const platform::FileError& removal) {
            throw rewrite::journal::JournalError::from(removal);
        }
    }
}

// Clears the journals of cut-off runs on each file: those that name it by its path, by its
// identity (device and inode, or volume and file index; also the name of a journal that cannot
// be opened) or by the journal's own name. A journal whose file now goes by another name is kept:
// a run on that name finishes it.
int forgetInterrupted(const std::vector<fs::path>& files)
{
    using Status = rewrite::journal::InterruptedRun::Status;
    const auto store = journalStore();
    const auto runs = rewrite::journal::listInterruptedRuns(*store);
    bool allFound = true;
    for (const fs::path& file : files) {
        const std::string path = rewrite::journal::recordedPath(file);
        const auto identity = platform::identityOf(file);
        const std::string ownJournal = identity ? rewrite::journal::journalName(*identity) : std::string();
        bool found = false;
        for (const auto& run : runs) {
            const bool named = run.name == displayName(file) || run.name == ownJournal ||
                               (run.header && (rewrite::journal::samePath(run.header->path, file) ||
                                               (identity && run.header->identity == *identity)));
            if (!named) {
                continue;
            }
            found = true;
            if (run.status == Status::InProgress) {
                allFound = false;
                complain("the journal " + run.name + " of " + inQuotes(run.header ? run.header->path : path) +
                         " is kept: a run on it is in progress");
                continue;
            }
            if (run.status == Status::Moved && !(identity && run.header->identity == *identity)) {
                allFound = false;
                complain("the journal " + run.name + " is kept: " + inQuotes(run.header->path) + " is now " +
                         inQuotes(displayName(run.movedTo)) +
                         ", and a run on it with the same password finishes the cut-off run "
                         "(brindlemox-cli --forget-interrupted " + inQuotes(displayName(run.movedTo)) +
                         " clears it)");
                continue;
            }
            try {
                forgetJournal(*store, run.name);
                std::cout << "forgot " << describeRun(run) << '\n';
                if (run.status == Status::Pending || run.status == Status::Moved) {
                    complain(inQuotes(run.status == Status::Moved ? displayName(run.movedTo) : path) +
                             " stays partly transformed: no run can finish it now");
                } else if (run.status == Status::FileGone) {
                    complain("if " + inQuotes(run.header->path) +
                             " was moved or renamed rather than deleted, a run on it under its new name with the "
                             "same password would have finished the cut-off run; it now stays partly transformed");
                } else if (run.status == Status::OtherFile) {
                    complain("if " + inQuotes(run.header->path) +
                             " is the same file as before (restored from a backup, its disk mounted again), "
                             "--resume-from-journal would have finished the cut-off run; it now stays partly "
                             "transformed");
                }
            } catch (const rewrite::journal::JournalError& e) {
                allFound = false;
                complain("the journal " + run.name + " is kept: " +
                         (e.inUse()    ? std::string("a run on it is in progress")
                          : e.unsafe() ? messages::journalFailureText(e.failure()) +
                                             "; nothing is removed from a folder that is not yours alone: make it "
                                             "yours and writable by you alone, or remove it yourself"
                                       : messages::journalFailureText(e.failure())));
            }
        }
        if (!found) {
            allFound = false;
            complain("no interrupted run on " + inQuotes(displayName(file)));
        }
    }
    return allFound ? kExitOk : kExitFailed;
}

// The command line: file names as the system gives them (wide on Windows, so that every name
// can be reached), options as plain text.
struct Argument {
    std::string text;
    fs::path path;
};

std::vector<Argument> commandLine(int argc, char** argv)
{
    std::vector<Argument> args;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide && i < count; ++i) {
        const fs::path path(wide[i]);
        const std::u8string utf8 = path.u8string();
        args.push_back({std::string(utf8.begin(), utf8.end()), path});
    }
    LocalFree(wide);
#else
    for (int i = 1; i < argc; ++i) {
        args.push_back({argv[i], fs::path(argv[i])});
    }
#endif
    return args;
}

int run(int argc, char** argv)
{
    // A reader that goes away (a closed pipe) must not end the run between two files.
    cli::ignoreBrokenPipes();
    Options options;
    bool onlyFiles = false;
    for (const auto& [arg, path] : commandLine(argc, argv)) {
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            options.files.push_back(path);
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return kExitOk;
        } else if (arg == "--version") {
            std::cout << "brindlemox-cli " BRINDLEMOX_VERSION_TEXT "\n";
            return kExitOk;
        } else if (arg == "--password-stdin") {
            options.passwordFromStdin = true;
        } else if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else if (arg == "--resume-from-journal") {
            options.resumeFromJournal = true;
        } else if (arg == "--list-interrupted") {
            options.listInterrupted = true;
        } else if (arg == "--forget-interrupted") {
            options.forgetInterrupted = true;
        } else if (arg.rfind("--password", 0) == 0) {
            return usageError("the password is never taken from the command line; use --password-stdin");
        } else {
            return usageError("unknown option '" + arg + "'");
        }
    }
    if (options.listInterrupted || options.forgetInterrupted) {
        if (options.listInterrupted && options.forgetInterrupted) {
            return usageError("--list-interrupted and --forget-interrupted go one at a time");
        }
        if (options.listInterrupted && !options.files.empty()) {
            return usageError("--list-interrupted takes no file");
        }
        if (options.resumeFromJournal) {
            return usageError("--resume-from-journal goes with the FILE to finish, not with " +
                              std::string(options.listInterrupted ? "--list-interrupted" : "--forget-interrupted"));
        }
        if (options.forgetInterrupted && options.files.empty()) {
            return usageError("--forget-interrupted needs the FILE whose interrupted run to forget");
        }
        try {
            return options.listInterrupted ? listInterrupted() : forgetInterrupted(options.files);
        } catch (const platform::FileError& e) {
            complain(std::string("the interrupted runs cannot be looked at: ") + e.what());
            return kExitFailed;
        }
    }
    if (options.files.empty()) {
        return usageError("no file named");
    }

    std::string typed;
    try {
        if (options.passwordFromStdin) {
            auto line = cli::readPasswordFromStdin();
            if (!line) {
                complain("no password on standard input");
                return kExitUsage;
            }
            typed = std::move(*line);
        } else {
            typed = cli::readPasswordFromTerminal("Password: ");
            std::string again = cli::readPasswordFromTerminal("Repeat password: ");
            const bool same = again == typed;
            cipher::wipeSecret(again);
            if (!same) {
                cipher::wipeSecret(typed);
                complain("the two passwords differ; no file was touched");
                return kExitUsage;
            }
        }
    } catch (const cli::PasswordInputError& e) {
        complain(e.what());
        return kExitUsage;
    }

    cipher::PasswordProblem problem = cipher::PasswordProblem::None;
    auto key = cipher::passwordKeyBytes(typed, problem);
    cipher::wipeSecret(typed);
    if (!key) {
        complain(cipher::describe(problem) + "; no file was touched");
        return kExitUsage;
    }

    // From here a stop request puts the file in hand back and ends the run.
    const cli::StopSignals stopSignals;
    bool allDone = true;
    bool onlyFinished = false;
    bool interrupted = false;
    std::vector<std::pair<platform::FileIdentity, std::string>> seen;
    for (std::size_t i = 0; i < options.files.size() && !interrupted; ++i) {
        const fs::path& file = options.files[i];
        if (cli::StopSignals::request() != rewrite::StopRequest::None) {
            interrupted = true;
            break;
        }
        // The same file again, through the same name or another: a second pass would undo the
        // first.
        if (const auto identity = platform::identityOf(file)) {
            const auto earlier = std::find_if(seen.begin(), seen.end(),
                                              [&](const auto& s) { return s.first == *identity; });
            if (earlier != seen.end()) {
                complain(inQuotes(displayName(file)) + " is the same file as " + inQuotes(earlier->second) +
                         ", already named; it was transformed once");
                continue;
            }
            seen.emplace_back(*identity, displayName(file));
        }
        switch (transformOne(file, *key, options)) {
        case Outcome::Transformed:
            break;
        case Outcome::FinishedEarlierRun:
            onlyFinished = true;
            break;
        case Outcome::Failed:
            allDone = false;
            break;
        case Outcome::Interrupted:
            interrupted = true;
            break;
        }
    }
    cipher::wipeSecret(*key);
    if (interrupted || cli::StopSignals::request() != rewrite::StopRequest::None) {
        // Files finished before the request stay transformed; each said so as it finished.
        complain(interrupted ? "interrupted; no further file was touched"
                             : "interrupted after the last file was done");
        return cli::StopSignals::exitStatus();
    }
    return !allDone ? kExitFailed : onlyFinished ? kExitFinishedEarlierRun : kExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    // First of all, before anything is opened: a closed standard stream must not become the
    // user's file, or a journal, and receive what the tool says.
    if (!platform::fillMissingStandardStreams()) {
        return kExitFailed;
    }
    // Nothing escapes. Each run says what became of its file as it ends, so only the file in hand,
    // if any, is in doubt. Said with fixed texts, which need no memory.
    try {
        return run(argc, argv);
    } catch (...) {
        if (gFileInHand.empty()) {
            std::fprintf(stderr, "brindlemox-cli: stopped by an error (%s); no further file was touched\n",
                         platform::caughtErrorText());
        } else {
            std::fprintf(stderr,
                         "brindlemox-cli: stopped by an error (%s); \"%s\" may be partly transformed, and no "
                         "further file was touched\n",
                         platform::caughtErrorText(), gFileInHand.c_str());
        }
    }
    return kExitFailed;
}
