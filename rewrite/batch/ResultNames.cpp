#include "rewrite/batch/ResultNames.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace rewrite::batch {

namespace {

namespace fs = std::filesystem;

bool nameless(const fs::path& name)
{
    return name.empty() || name == "." || name == ".." || !name.has_filename();
}

// FNV-1a over the name as the system compares names: two names the system takes for one have one
// key; two that differ share one only by chance, which the check then tells apart.
std::uint64_t keyOf(const fs::path& name)
{
    std::uint64_t key = 0xcbf29ce484222325ull;
    for (const auto c : platform::sameNameKey(name)) {
        key = (key ^ static_cast<std::uint64_t>(c)) * 0x100000001b3ull;
    }
    return key;
}

bool before(const platform::FileIdentity& a, const platform::FileIdentity& b)
{
    return std::tie(a.device, a.index) < std::tie(b.device, b.index);
}

} // namespace

fs::path resultNameOf(const fs::path& folder, const fs::path& place)
{
    return folder / place;
}

void ResultNameCheck::add(const fs::path& path, const fs::path& place, const platform::FileIdentity& identity)
{
    const std::uint32_t index = added_++;
    if (nameless(place)) {
        if (!nameless_) {
            nameless_ = path;
        }
        return;
    }
    const fs::path name = resultNameOf(folder_, place);
    names_.push_back({.key = keyOf(name), .index = index});
    files_.push_back({.identity = identity, .index = index});
    if (const std::optional<platform::FileIdentity> there = platform::identityOf(name)) {
        existing_.push_back({.identity = *there, .index = index});
    }
}

std::optional<ResultsRefusal> ResultNameCheck::refusal(const FilesAgain& again) const
{
    if (nameless_) {
        return ResultsRefusal{.kind = ResultsRefusal::Kind::NoName, .file = *nameless_};
    }
    if (std::optional<ResultsRefusal> refused = clash(again)) {
        return refused;
    }
    return resultIsAFileToDo(again);
}

// Two results on one name: the pair whose later file comes first in the run.
std::optional<ResultsRefusal> ResultNameCheck::clash(const FilesAgain& again) const
{
    std::vector<Taken> sorted = names_;
    std::sort(sorted.begin(), sorted.end(),
              [](const Taken& a, const Taken& b) { return std::tie(a.key, a.index) < std::tie(b.key, b.index); });
    std::set<std::uint32_t> suspects;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i].key == sorted[i - 1].key) {
            suspects.insert(sorted[i - 1].index);
            suspects.insert(sorted[i].index);
        }
    }
    if (suspects.empty()) {
        return std::nullopt;
    }
    // The names themselves, of the files that may clash: the first file for each name, and the
    // first later one that goes there too.
    std::map<fs::path::string_type, fs::path> first;
    std::optional<ResultsRefusal> found;
    std::uint32_t index = 0;
    again([&](const fs::path& path, const fs::path& place) {
        const std::uint32_t at = index++;
        if (found || !suspects.contains(at)) {
            return;
        }
        const fs::path name = resultNameOf(folder_, place);
        const auto [taken, isNew] = first.try_emplace(platform::sameNameKey(name), path);
        if (!isNew) {
            found = ResultsRefusal{.kind = ResultsRefusal::Kind::Clash, .file = taken->second, .other = path, .name = name};
        }
    });
    return found;
}

// A result's name that is already one of the files to do: found by identity, so that a second
// name of the file (a link, another spelling) is found too.
std::optional<ResultsRefusal> ResultNameCheck::resultIsAFileToDo(const FilesAgain& again) const
{
    if (existing_.empty()) {
        return std::nullopt;
    }
    std::vector<Known> files = files_;
    std::sort(files.begin(), files.end(), [](const Known& a, const Known& b) { return before(a.identity, b.identity); });
    for (const Known& result : existing_) {
        const auto at = std::lower_bound(files.begin(), files.end(), result.identity,
                                         [](const Known& a, const platform::FileIdentity& b) { return before(a.identity, b); });
        if (at == files.end() || !(at->identity == result.identity)) {
            continue;
        }
        ResultsRefusal refused{.kind = ResultsRefusal::Kind::IsAFileToDo};
        std::uint32_t index = 0;
        again([&](const fs::path& path, const fs::path& place) {
            const std::uint32_t i = index++;
            if (i == result.index) {
                refused.file = path;
                refused.name = resultNameOf(folder_, place);
            }
            if (i == at->index) {
                refused.other = path;
            }
        });
        return refused;
    }
    return std::nullopt;
}

} // namespace rewrite::batch
