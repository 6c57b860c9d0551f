#include "cli/OutputCommand.h"

#include "PasswordInput.h"
#include "StopSignals.h"
#include "cipher/Password.h"
#include "cli/ExitStatus.h"
#include "cli/PeekCommand.h"
#include "cli/TerminalWords.h"
#include "messages/Words.h"
#include "platform/FileAccess.h"
#include "platform/FileExistence.h"

#include <iostream>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

namespace cli {

namespace {

namespace fs = std::filesystem;
using Cause = rewrite::TransformIntoError::Cause;

// The new file of each FILE, or the usage error that stops them all before anything is written:
// a FOLDER that is not one or cannot be written, two results on one name.
std::optional<std::vector<fs::path>> outputNames(const Options& options, std::string& refusal)
{
    if (!options.outputFile.empty()) {
        return std::vector<fs::path>{options.outputFile};
    }
    const fs::path& folder = options.intoFolder;
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (!fs::exists(status)) {
        refusal = messages::quoted(folder) + " (--into) does not exist; no file was touched";
        return std::nullopt;
    }
    if (!fs::is_directory(status)) {
        refusal = messages::quoted(folder) + " (--into) is not a folder; no file was touched";
        return std::nullopt;
    }
    if (const std::optional<std::string> why = platform::whyNotWritable(folder)) {
        refusal = messages::quoted(folder) + " (--into) cannot be written (" + *why + "); no file was touched";
        return std::nullopt;
    }
    std::vector<fs::path> names;
    std::map<fs::path, fs::path> taken;   // a result's name, and the FILE it is of
    for (const fs::path& file : options.files) {
        const fs::path name = file.filename();
        if (name.empty() || name == "." || name == "..") {
            refusal = messages::quoted(file) + " names no file to write into " + messages::quoted(folder) +
                      "; no file was touched";
            return std::nullopt;
        }
        const auto [at, added] = taken.emplace(name, file);
        if (!added) {
            refusal = messages::quoted(file) + " and " + messages::quoted(at->second) + " would both go to " +
                      messages::quoted(folder / name) + "; no file was touched";
            return std::nullopt;
        }
        names.push_back(folder / name);
    }
    return names;
}

bool transformOneInto(const fs::path& file, const fs::path& output, const std::string& key, const Options& options)
{
    rewrite::TransformIntoOptions intoOptions;
    intoOptions.replace = options.force;
    intoOptions.stop = [] { return StopSignals::request() != rewrite::StopRequest::None; };
    std::string working = key;   // scrambled in place
    try {
        rewrite::transformInto(file, output, working, intoOptions);
    } catch (const rewrite::TransformIntoError& e) {
        cipher::wipeSecret(working);
        complain(intoFailureLine(e));
        return false;
    }
    cipher::wipeSecret(working);
    if (!options.quiet) {
        std::cout << messages::pathText(file) << ": transformed into " << messages::pathText(output) << std::endl;
    }
    return true;
}

} // namespace

std::string intoFailureLine(const rewrite::TransformIntoError& error)
{
    const std::string file = messages::quoted(error.fileName());
    const std::string output = messages::quoted(error.outputName());
    const std::string system = error.systemReason().empty() ? std::string() : ": " + error.systemReason();
    const std::string unchanged = "; " + file + " is unchanged";
    const std::string noResult = "no result of " + file + " in " + output;
    switch (error.cause()) {
    case Cause::Source:
        return peekRefusalLine(*error.source(), "no result of");
    case Cause::OutputExists:
        return output + " exists already; use --force to replace it, or name a new file" + unchanged;
    case Cause::OutputIsSource:
        return output + " is " + file + " itself; name a new file" + unchanged;
    case Cause::OutputInUse:
        return noResult + ": another run is writing it now" + unchanged;
    case Cause::Create:
        return noResult + ": it cannot be made" + system + unchanged;
    case Cause::Write:
        return noResult + ": a write failed" + system + "; nothing was left under its name" + unchanged;
    case Cause::Flush:
        return noResult + ": it could not be confirmed on the disk" + system + "; nothing was left under its name" +
               unchanged;
    case Cause::Rename:
        return noResult + ": it could not be given its name" + system + "; nothing was left under its name" +
               unchanged;
    case Cause::FolderFlush:
        return output + " is written and flushed, but its folder could not be flushed" + system +
               ": a power cut now could lose its name" + unchanged;
    case Cause::Stopped:
        return "interrupted; nothing was left under " + output + unchanged;
    }
    return noResult + unchanged;
}

int transformIntoFiles(const Options& options)
{
    if (options.outputFile == "-") {
        return peekFile(options);
    }
    std::string refusal;
    const std::optional<std::vector<fs::path>> outputs = outputNames(options, refusal);
    if (!outputs) {
        complain(refusal);
        return kExitFailed;
    }
    std::optional<std::string> key = readKey({options.passwordFromStdin, true, "; no file was touched"});
    if (!key) {
        return kExitUsage;
    }
    const StopSignals stopSignals;
    bool allDone = true;
    for (std::size_t i = 0; i < options.files.size(); ++i) {
        if (StopSignals::request() != rewrite::StopRequest::None) {
            break;
        }
        allDone = transformOneInto(options.files[i], (*outputs)[i], *key, options) && allDone;
    }
    cipher::wipeSecret(*key);
    if (StopSignals::request() != rewrite::StopRequest::None) {
        complain("interrupted; no further file was touched, and every original is unchanged");
        return StopSignals::exitStatus();
    }
    return allDone ? kExitOk : kExitFailed;
}

} // namespace cli
