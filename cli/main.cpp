// brindlemox-cli: encodes or decodes files in place with a password, from a terminal or a script.
// Encoding and decoding are one and the same transformation, so there is a single command.

#include "PasswordInput.h"

#include "cipher/TransformFile.h"
#include "cipher/Windows1252.h"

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

constexpr std::size_t kShortestPassword = 3;
constexpr std::size_t kLongestPassword = 24;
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
    "Exit status: 0 when every file was transformed, 1 when any was not, 2 for a usage or\n"
    "password error (no file is touched then).\n"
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

// The password as key bytes, or an explanation of why it cannot be one.
std::optional<std::string> keyBytes(const std::string& typed, std::string& why)
{
    auto bytes = cipher::utf8ToWindows1252(typed);
    if (!bytes) {
        why = "the password holds a character outside the Windows-1252 character set";
        return std::nullopt;
    }
    if (bytes->size() < kShortestPassword || bytes->size() > kLongestPassword) {
        why = "the password must have 3 to 24 characters";
        cli::wipe(*bytes);
        return std::nullopt;
    }
    return bytes;
}

class ProgressLine {
public:
    ProgressLine(bool enabled, std::string name) : enabled_(enabled), name_(std::move(name)) {}
    ~ProgressLine()
    {
        if (drawn_) {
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

bool transformOne(const fs::path& file, const std::string& key, const Options& options)
{
    const std::string name = displayName(file);
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (!fs::is_regular_file(status)) {
        complain("\"" + name + "\": " +
                 (fs::exists(status) ? "not a regular file" : "no such file") + "; skipped");
        return false;
    }
    const std::uint64_t size = fs::file_size(file, ec);
    ProgressLine progress(!options.quiet && !ec && size >= kProgressThreshold && isatty(fileno(stderr)),
                          name);
    cipher::TransformOptions transformOptions;
    transformOptions.progress = [&](std::uint64_t done, std::uint64_t total) { progress.update(done, total); };

    std::string working = key;   // the transform scrambles its password in place
    try {
        cipher::TransformFile(file, working, transformOptions);
    } catch (const std::exception& e) {
        cli::wipe(working);
        complain(e.what());
        return false;
    }
    cli::wipe(working);
    if (!options.quiet) {
        std::cout << name << ": transformed\n";
    }
    return true;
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
            cli::wipe(again);
            if (!same) {
                cli::wipe(typed);
                complain("the two passwords differ; no file was touched");
                return kExitUsage;
            }
        }
    } catch (const cli::PasswordInputError& e) {
        complain(e.what());
        return kExitUsage;
    }

    std::string why;
    auto key = keyBytes(typed, why);
    cli::wipe(typed);
    if (!key) {
        complain(why + "; no file was touched");
        return kExitUsage;
    }

    bool allDone = true;
    for (const auto& file : options.files) {
        allDone = transformOne(file, *key, options) && allDone;
    }
    cli::wipe(*key);
    return allDone ? kExitOk : kExitFailed;
}
