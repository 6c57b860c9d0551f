#include "cli/PeekCommand.h"

#include "PasswordInput.h"
#include "cipher/Password.h"
#include "cli/ExitStatus.h"
#include "cli/TerminalWords.h"
#include "messages/RunMessages.h"
#include "messages/Words.h"
#include "platform/StandardStreams.h"
#include "platform/System.h"
#include "platform/Terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

namespace cli {

namespace {

namespace fs = std::filesystem;
using Cause = rewrite::PeekError::Cause;
using rewrite::journal::Verdict;

// Standard output failed: `readerGone` when its reader closed the pipe (as `file -` or `head` do
// once they have read what they need), otherwise the system's reason.
struct OutputFailed {
    bool readerGone;
    std::string reason;
};

void writeOut(std::span<const char> bytes)
{
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        const int error = errno;
        throw OutputFailed{error == EPIPE, std::strerror(error)};
    }
}

} // namespace

std::string peekRefusalLine(const rewrite::PeekError& error, const std::string& refused)
{
    const std::string noPeek = refused + " " + messages::quoted(error.fileName());
    switch (error.cause()) {
    case Cause::Open:
        return noPeek + ": it cannot be opened: " + error.systemReason();
    case Cause::InUse:
        return noPeek + ": a run on it is in progress; wait until it ends, then look again";
    case Cause::Read:
        return noPeek + ": it cannot be read: " +
               (error.systemReason().empty() ? std::string("it ended early") : error.systemReason());
    case Cause::Resized:
        return noPeek + ": another program made it shorter or longer meanwhile; look again";
    case Cause::Replaced:
        return noPeek + ": it is no longer the file that was found under that name (another file, or a link, was "
                        "put in its place); nothing was read";
    case Cause::Journal:
        break;
    }
    const Verdict verdict = error.verdict().value_or(Verdict{});
    if (verdict.kind == Verdict::Kind::Pending && !verdict.readOnly) {
        const rewrite::RunKind earlier = verdict.earlierRun.value_or(rewrite::RunKind::Transform);
        return noPeek + ", which is partly " + messages::runName(earlier, messages::RunForm::Done) + " by " +
               messages::runName(earlier, messages::RunForm::AnEarlier) +
               " that was cut off, so its bytes are not one whole run's: finish that run first with its "
               "password (brindlemox-cli " +
               messages::quoted(error.fileName()) + "), then look again";
    }
    return noPeek + ", which " + messages::refusalText(verdict, terminalAdvice());
}

int peekFile(const Options& options)
{
    // --output -: the whole result, said as a result rather than a peek.
    const bool whole = options.command == Command::Output;
    const std::string what = whole ? "the result" : "the peek";
    const std::string refused = whole ? "no result of" : "no peek at";
    // Bytes of any kind would reach the terminal and could set it in a state of their choosing.
    if (platform::isTerminal(platform::StandardStream::Output)) {
        // Windows has no file command: there the peek is looked at as the kind of file it would be.
        const std::string advice =
            whole ? std::string("redirect it to a file, or give --output a file's name")
            : platform::systemFamily() == platform::SystemFamily::Windows
                ? std::string("redirect it into a file with the original's extension and open that (brindlemox-cli "
                              "--peek report.pdf > peek.pdf)")
                : std::string("pipe it to a program (brindlemox-cli --peek FILE | file -) or redirect it to a file");
        complain("standard output is a " + std::string(platform::terminalName()) + "; " + what + " is not text: " +
                 advice);
        return kExitUsage;
    }
    fs::path file = options.files.front();
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (!fs::is_regular_file(status)) {
        complain(messages::quoted(file) + ": " + (fs::exists(status) ? "not a regular file" : "no such file"));
        return kExitFailed;
    }
    // A link named here is followed, as the person named it: the look opens what it names, and
    // follows no link after that (the open refuses one put in its place).
    if (fs::is_symlink(fs::symlink_status(file, ec))) {
        if (fs::path real = fs::canonical(file, ec); !ec) {
            file = std::move(real);
        }
    }
    std::optional<std::string> key = readKey({options.passwordFromStdin, false, ""});
    if (!key) {
        return kExitUsage;
    }
    platform::makeStandardOutputBinary();
    try {
        rewrite::peekFile(file, *key, whole ? std::numeric_limits<std::uint64_t>::max() : options.peekBytes, writeOut);
        cipher::wipeSecret(*key);
        if (std::fflush(stdout) != 0) {
            const int error = errno;
            throw OutputFailed{error == EPIPE, std::strerror(error)};
        }
    } catch (const rewrite::PeekError& e) {
        cipher::wipeSecret(*key);
        complain(peekRefusalLine(e, refused));
        return kExitFailed;
    } catch (const OutputFailed& e) {
        cipher::wipeSecret(*key);
        if (e.readerGone && !whole) {
            return kExitOk;   // a peek's reader takes what it needs (file -, head) and goes
        }
        // The whole result is the command's work: a reader that went before it had all of it has
        // no result.
        complain(what + " could not be written to standard output: " +
                 (e.readerGone ? "its reader closed the pipe before it had all of it (" + e.reason + ")" : e.reason) +
                 "; " + messages::quoted(file) + " is unchanged");
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace cli
