#include "cli/OutputCommand.h"

#include "cli/PeekCommand.h"
#include "cli/TerminalWords.h"
#include "messages/Words.h"
#include "platform/FileAccess.h"
#include "platform/FileExistence.h"

#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace cli {

namespace {

namespace fs = std::filesystem;

} // namespace

int transformIntoStandardOutput(const Options& options)
{
    return peekFile(options);
}

std::optional<std::string> intoFolderRefusal(const Options& options)
{
    const fs::path& folder = options.intoFolder;
    if (folder.empty()) {
        return std::nullopt;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (!fs::exists(status)) {
        return messages::quoted(folder) + " (--into) does not exist; no file was touched";
    }
    if (!fs::is_directory(status)) {
        return messages::quoted(folder) + " (--into) is not a folder; no file was touched";
    }
    if (const std::optional<std::string> why = platform::whyNotWritable(folder)) {
        return messages::quoted(folder) + " (--into) cannot be written (" + *why + "); no file was touched";
    }
    return std::nullopt;
}

} // namespace cli
