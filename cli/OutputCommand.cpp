/*
 * Words, for the terminal, what stands in the way of writing each result into a new file, and
 * works out which file each result goes to. The program calls intoFolderRefusal and resultNames
 * before any file is transformed. It calls intoFailureLine for each TransformIntoError raised
 * during the run, and takenLine words the case where the new file's name is already used. --output
 * - goes straight to peekFile, which writes the whole result rather than a peek.
 */
#include "cli/OutputCommand.h"

#include "cli/PeekCommand.h"
#include "cli/TerminalWords.h"
#include "messages/Words.h"
#include "platform/FileAccess.h"
#include "platform/FileExistence.h"
#include "rewrite/Unreachable.h"

#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace cli {

namespace {

namespace fs = std::filesystem;
using Cause = rewrite::TransformIntoError::Cause;
using Taken = rewrite::TransformIntoError::Taken;

// The new file's name `output` is taken by `taken`: only a regular file is ever replaced (with
// --force); anything else is not, and --force is no way out for it.
std::string takenLine(Taken taken, const std::string& output)
{
    // Every kind that is not a regular file shares this ending, so the terminal gives the same
    // advice for all of them; only a folder gets the extra pointer to --into.
    const std::string never = ", not a regular file, and is never replaced, even with --force; name a new file";
    switch (taken) {
    case Taken::RegularFile: return output + " exists already; use --force to replace it, or name a new file";
    case Taken::Folder: return output + " is a folder" + never + " (--into FOLDER writes into a folder)";
    case Taken::Link: return output + " is a symbolic link" + never;
    case Taken::Device: return output + " is a device" + never;
    case Taken::Fifo: return output + " is a FIFO (a named pipe)" + never;
    // Other falls through to the general line after the switch, as does a value outside the enum.
    case Taken::Other: break;
    }
    return output + " exists already" + never;
}

} // namespace

std::string intoFailureLine(const rewrite::TransformIntoError& error)
{
    const std::string file = messages::quoted(error.fileName());
    const std::string output = messages::quoted(error.outputName());
    // The system's reason is added after a colon only when there is one, so a cause without it
    // never ends in a bare ": ".
    const std::string system = error.systemReason().empty() ? std::string() : ": " + error.systemReason();
    const std::string unchanged = "; " + file + " is unchanged";
    const std::string noResult = "no result of " + file + " in " + output;
    switch (error.cause()) {
    // A failure to read the source is worded by the peek's own refusals, with "no result of" in
    // place of "no peek at", so both commands describe the source in the same words.
    case Cause::Source:
        return peekRefusalLine(*error.source(), "no result of");
    case Cause::OutputExists:
        return takenLine(error.taken(), output) + unchanged;
    case Cause::OutputIsSource:
        return output + " is " + file + " itself; name a new file" + unchanged;
    case Cause::OutputInUse:
        return noResult + ": another run is writing it now" + unchanged;
    case Cause::Create:
        return noResult + ": it cannot be made" + system + unchanged;
    case Cause::Write:
        // Write, Flush and Rename fail before the result takes its name, so nothing is left under
        // that name.
        return noResult + ": a write failed" + system + "; nothing was left under its name" + unchanged;
    case Cause::Flush:
        return noResult + ": it could not be confirmed on the disk" + system + "; nothing was left under its name" +
               unchanged;
    case Cause::Rename:
        return noResult + ": it could not be given its name" + system + "; nothing was left under its name" +
               unchanged;
    case Cause::FolderFlush:
        // Only here does the new file exist under its name, but whether the name survives a power
        // cut is not confirmed.
        return output + " is written and flushed, but its folder could not be flushed" + system +
               ": a power cut now could lose its name" + unchanged;
    case Cause::Stopped:
        return "interrupted; nothing was left under " + output + unchanged;
    }
    // Reached only for a cause outside the enum.
    return noResult + unchanged;
}

int transformIntoStandardOutput(const Options& options)
{
    // peekFile tells --output from --peek by options.command, and writes the whole result with no
    // byte limit.
    return peekFile(options);
}

std::optional<std::string> intoFolderRefusal(const Options& options)
{
    const fs::path& folder = options.intoFolder;
    if (folder.empty()) {
        return std::nullopt;
    }
    // Passing ec keeps fs::status from throwing. A path whose status cannot be read comes back as
    // not existing and is worded as missing.
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (!fs::exists(status)) {
        return messages::quoted(folder) + " (--into) does not exist; no file was touched";
    }
    if (!fs::is_directory(status)) {
        return messages::quoted(folder) + " (--into) is not a folder; no file was touched";
    }
    // Writability is checked last, and only for a folder that exists.
    if (const std::optional<std::string> why = platform::whyNotWritable(folder)) {
        return messages::quoted(folder) + " (--into) cannot be written (" + *why + "); no file was touched";
    }
    return std::nullopt;
}

// Without --into, every file gets options.outputFile, with one entry per file: 3 files give 3
// copies. With --into, `refusal` is set only when nothing is returned.
std::optional<std::vector<fs::path>> resultNames(const Options& options,
                                                 const std::vector<rewrite::batch::BatchFile>& files,
                                                 std::string& refusal)
{
    if (options.intoFolder.empty()) {
        return std::vector<fs::path>(files.size(), options.outputFile);
    }
    const fs::path& folder = options.intoFolder;
    rewrite::batch::ResultNames names = rewrite::batch::resultNamesInto(files, options.files, folder);
    using Refusal = rewrite::batch::ResultNames::Refusal;
    switch (names.refusal) {
    case Refusal::None:
        return std::move(names.names);
    case Refusal::NoName:
        refusal = messages::quoted(names.file) + " names no file to write into " + messages::quoted(folder) +
                  "; no file was touched";
        return std::nullopt;
    case Refusal::Clash:
        refusal = messages::quoted(names.other) + " and " + messages::quoted(names.file) + " would both go to " +
                  messages::quoted(names.name) + "; no file was touched";
        return std::nullopt;
    case Refusal::IsAFileToDo:
        refusal = "the result of " + messages::quoted(names.file) + " would go to " + messages::quoted(names.name) +
                  ", which is " + messages::quoted(names.other) + ", a file to transform; no file was touched";
        return std::nullopt;
    }
    // Each Refusal value returns above, so only a value outside the enum gets here.
    rewrite::unreachable("every refusal is worded above");
}

} // namespace cli
