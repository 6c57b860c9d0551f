#pragma once
// Where the results of a run into a folder go, and whether they all can, checked before anything
// is written: a file named goes to the folder under its own name, a file found below a folder
// named goes there under its path below that folder (Found::place). Two results on one name (on
// Windows, names that differ in case only), and a result whose name is already that of a file to
// do (writing it would replace that file before its turn), refuse the whole run.
//
// The check keeps a few bytes a file, not the names: it is fed the files as a walk finds them, and
// only where two results may share a name does it ask for the files again to tell which.

#include "platform/FileAccess.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace rewrite::batch {

// Why the results of a run into a folder cannot all go where their files say.
struct ResultsRefusal {
    enum class Kind {
        NoName,        // `file` has no name of its own to give its result ("..", "/")
        Clash,         // `file` and `other` would both go to `name`
        IsAFileToDo,   // `name`, the result of `file`, is `other`, a file to do (or another name of it)
    };
    Kind kind = Kind::NoName;
    std::filesystem::path file{};
    std::filesystem::path other{};
    std::filesystem::path name{};
};

// The name of the result of a file found at `place` (Found::place) below `folder`.
std::filesystem::path resultNameOf(const std::filesystem::path& folder, const std::filesystem::path& place);

// The files of the run once more, in the order they were added: each one's path and place.
using FilesAgain =
    std::function<void(const std::function<void(const std::filesystem::path& path, const std::filesystem::path& place)>&)>;

class ResultNameCheck {
public:
    explicit ResultNameCheck(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The next file of the run: where it was found and what it is. Looks whether its result's
    // name is taken (by whatever file) and remembers what the check needs.
    void add(const std::filesystem::path& path, const std::filesystem::path& place,
             const platform::FileIdentity& identity);

    // Once every file is added: why the results cannot all go where they should, or nothing.
    // `again` is called only where a refusal must name its files.
    std::optional<ResultsRefusal> refusal(const FilesAgain& again) const;

private:
    struct Taken {
        std::uint64_t key = 0;   // a digest of the result's name, as the system compares names
        std::uint32_t index = 0;
    };
    struct Known {
        platform::FileIdentity identity;
        std::uint32_t index = 0;
    };

    std::optional<ResultsRefusal> clash(const FilesAgain& again) const;
    std::optional<ResultsRefusal> resultIsAFileToDo(const FilesAgain& again) const;

    std::filesystem::path folder_;
    std::uint32_t added_ = 0;
    std::optional<std::filesystem::path> nameless_;
    std::vector<Taken> names_;
    std::vector<Known> files_;
    std::vector<Known> existing_;   // the results' names that are taken already, by what
};

} // namespace rewrite::batch
