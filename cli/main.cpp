// brindlemox-cli: encodes or decodes files in place with a password, from a terminal or a script.
// Encoding and decoding are one and the same transformation, so there is a single command.

#include "PasswordInput.h"
#include "StopSignals.h"

#include "cipher/Password.h"
#include "cipher/TransformFile.h"
#include "platform/FileAccess.h"

#include <algorithm>
#include <cstdio>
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
// Files below this size finish before a progress line would be worth drawing.
constexpr std::uint64_t kProgressThreshold = 16u << 20;

const char* const kUsage =
    "Usage: brindlemox-cli [--password-stdin] [--quiet] FILE...\n"
    "\n"
    "Encodes or decodes each FILE in place with a password. Encoding and decoding are the\n"
    "same operation: running it again with the same password restores the file.\n"
    "\n"
    "The password (3 to 24 characters, each one of the Windows-1252 character set) is asked\n"
    "for twice on the terminal, without echo. It is never taken from the command line.\n"
    "\n"
    "Options:\n"
    "  --password-stdin  read the password from the first line of standard input\n"
    "  --quiet           print nothing but errors\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "A file named twice (or through two names or links) is transformed once.\n"
    "\n"
    "Stopping: Ctrl-C, SIGTERM or SIGHUP during a run finishes the batch in hand, puts the\n"
    "file back as it was and touches no further file. A second one stops the put-back at\n"
    "once; the message then says up to which byte the file is transformed.\n"
    "\n"
    "Exit status: 0 when every file was transformed, 1 when any was not, 2 for a usage or\n"
    "password error (no file is touched then), 128 + N when stopped by signal N.\n"
    "\n"
    "This is a password-keyed obfuscation, not strong encryption: see the README.\n";

struct Options {
    bool passwordFromStdin = false;
    bool quiet = false;
    std::vector<fs::path> files;
};

std::string displayName(const fs::path& path)
{
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

void complain(const std::string& message)
{
    std::cerr << "brindlemox-cli: " << message << '\n';
}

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

enum class Outcome { Transformed, Failed, Interrupted };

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
    cipher::TransformOptions transformOptions;
    transformOptions.progress = [&](std::uint64_t done, std::uint64_t total) { progress.update(done, total); };
    transformOptions.stop = &cli::StopSignals::request;

    std::string working = key;   // the transform scrambles its password in place
    try {
        cipher::TransformFile(file, working, transformOptions);
    } catch (const cipher::FileTransformError& e) {
        cipher::wipeSecret(working);
        progress.clear();
        if (e.cause() != cipher::FileTransformError::Cause::Stopped) {
            complain(e.what());
            return Outcome::Failed;
        }
        using State = cipher::FileTransformError::FileState;
        if (e.fileState() == State::Unchanged) {
            complain("interrupted; " + inQuotes(name) + " is unchanged");
        } else {
            complain("interrupted; " + inQuotes(name) + " is partly transformed, up to byte offset " +
                     std::to_string(e.transformedUpTo()));
        }
        return Outcome::Interrupted;
    } catch (const std::exception& e) {
        cipher::wipeSecret(working);
        progress.clear();
        complain(inQuotes(name) + ": " + e.what());
        return Outcome::Failed;
    }
    cipher::wipeSecret(working);
    progress.clear();
    if (!options.quiet) {
        std::cout << name << ": transformed" << std::endl;
    }
    return Outcome::Transformed;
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

} // namespace

int main(int argc, char** argv)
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
        } else if (arg.rfind("--password", 0) == 0) {
            return usageError("the password is never taken from the command line; use --password-stdin");
        } else {
            return usageError("unknown option '" + arg + "'");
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
    bool interrupted = false;
    std::vector<std::pair<platform::FileIdentity, std::string>> seen;
    for (std::size_t i = 0; i < options.files.size() && !interrupted; ++i) {
        const fs::path& file = options.files[i];
        if (cli::StopSignals::request() != cipher::StopRequest::None) {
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
        case Outcome::Failed:
            allDone = false;
            break;
        case Outcome::Interrupted:
            interrupted = true;
            break;
        }
    }
    cipher::wipeSecret(*key);
    if (interrupted || cli::StopSignals::request() != cipher::StopRequest::None) {
        // Files finished before the request stay transformed; each said so as it finished.
        complain(interrupted ? "interrupted; no further file was touched"
                             : "interrupted after the last file was done");
        return cli::StopSignals::exitStatus();
    }
    return allDone ? kExitOk : kExitFailed;
}
