#include "platform/ShellOpen.h"

#include "platform/posix/SpawnPosix.h"

#include <cctype>
#include <filesystem>
#include <memory>
#include <system_error>

namespace platform {

namespace {

// ShellExecute's answers.
constexpr std::intptr_t kFailed = 0;
constexpr std::intptr_t kFileNotFound = 2;     // ERROR_FILE_NOT_FOUND
constexpr std::intptr_t kPathNotFound = 3;     // ERROR_PATH_NOT_FOUND
constexpr std::intptr_t kStarted = 42;         // any value above 32 means success

// "http://...", "mailto:..." and the like: a scheme of two or more letters, digits, "+", "-" or
// "." starting with a letter, then a colon. One letter and a colon would be a drive.
bool hasScheme(const std::string& link)
{
    const auto colon = link.find(':');
    if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(link[0]))) {
        return false;
    }
    for (std::size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(link[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

} // namespace

ShellOpening shellOpenWatched(const std::string& file, const std::string& /*parameters*/,
                              const std::string& directory, int /*showCommand*/)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!directory.empty() && !fs::is_directory(directory, error)) {
        return {kPathNotFound, {}};
    }
    if (file.empty()) {
        return {kFileNotFound, {}};
    }
    std::string argument = file;
    if (!hasScheme(file)) {
        // A local document or program: it must be there. A relative name is taken from the
        // working folder the item is opened in.
        fs::path local(file);
        if (local.is_relative() && !directory.empty()) {
            local = fs::path(directory) / local;
        }
        if (!fs::exists(local, error)) {
            return {kFileNotFound, {}};
        }
        // A name starting with "-" would read as one of xdg-open's options.
        if (file.front() == '-') {
            argument = "./" + file;
        }
    }
    // xdg-open hands the link to the program the desktop chose for it. The link is its one
    // argument; no shell ever sees it.
    // Its exit status says whether that program was found and started.
    auto ended = std::make_shared<std::promise<int>>();
    std::shared_future<int> openerExit = ended->get_future().share();
    const int notStarted = posix::spawnDetached(
        {"xdg-open", {argument}, true, directory, [ended](int status) { ended->set_value(status); }});
    if (notStarted != 0) {
        return {kFailed, {}};
    }
    return {kStarted, std::move(openerExit)};
}

std::intptr_t shellOpen(const std::string& file, const std::string& parameters,
                        const std::string& directory, int showCommand)
{
    return shellOpenWatched(file, parameters, directory, showCommand).result;
}

} // namespace platform
