#pragma once
// The walk of what was named: files, and with `recursive` the folders below them, in a fixed order,
// each file met once whatever names reach it, and everything else met told with why it is left.
// Changes nothing and opens no file.
//
// Two forms: walkNamed() gives the whole list, WalkStream gives it one entry at a time with memory
// flat in the number of files (it holds one folder's names at a time and remembers only what can be
// met twice: folders, files named, files with more than one name).

#include "platform/FileAccess.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rewrite::batch {

// What a file's entry was when it was found, to tell at its turn whether it is still that file
// (the look was of those bytes).
struct FileStamp {
    platform::FileIdentity identity;
    std::uint64_t size = 0;
    // The last write time in the system's own units (platform::FileFacts::modified).
    std::int64_t modified = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the regular file at `path` now (links followed), as the walk stamps what it finds;
// nothing when there is no regular file there.
std::optional<FileStamp> stampOf(const std::filesystem::path& path);

// How an entry was met: named itself, or found below a folder named.
enum class Met { Named, Below };

// One thing the walk found: a file to do, or something left alone, and why.
struct Found {
    enum class Kind {
        File,           // a regular file, to be done (`stamp` is set)
        Link,           // a symbolic link (named or below a folder): neither followed nor done
        Folder,         // a folder named without `recursive`: not walked into
        StateFolder,    // the per-user state folder where the journals are (or a folder inside
                        // it), named or met below a folder: never walked into
        NotRegular,     // not a regular file nor a folder (a FIFO, a device, a socket)
        Missing,        // named, but nothing is there (`systemReason`)
        Unreadable,     // a folder that cannot be looked into (`systemReason`): whatever is below
                        // it is not reached
        Unexamined,     // an entry that cannot be looked at (`systemReason`: a folder that may be
                        // listed but not entered, a path longer than the system takes)
        SameFile,       // a second name of a file already met (named twice, a file inside a
                        // folder named too, a hard link): `sameAs` names the first
        ResultsFolder,  // the folder that takes the results of a run into new files (or a folder
                        // inside it), named or met below a folder: never walked into
    };
    Kind kind = Kind::File;
    std::filesystem::path path{};
    Met met = Met::Named;
    // File: where it stands below what was named: its own name when it was named, otherwise its
    // path below the folder named that holds it. A run into a folder writes its result there.
    std::filesystem::path place{};
    // File: what it was when found.
    FileStamp stamp{};
    // SameFile: the name the file was first found under.
    std::filesystem::path sameAs{};
    // Missing, Unreadable, Unexamined: the system's reason, as it gave it.
    std::string systemReason{};
};

// Whether a symbolic link named (not one met below a folder) is the file it names.
enum class NamedLinks {
    Listed,     // told as Found::Kind::Link, as a link below a folder is
    Followed,   // followed to what it names, as the system would open it: the entry is that file
                // (its path the link's target), at the place of the link's name
};

struct WalkOptions {
    // A folder named stands for every regular file below it (links not followed).
    bool recursive = false;
    NamedLinks namedLinks = NamedLinks::Listed;
    // With a run into new files: the folder that takes the results, never walked into either (nor
    // anything below it), so that no result is taken for a file to do. Empty: none.
    std::filesystem::path resultsFolder{};
    // The folder never walked into; empty for the per-user state folder (platform::stateFolder()),
    // or none at all when there is no such folder.
    std::filesystem::path stateFolder;
};

// What the walk found, in order: the things named, in the order named; below a folder, its
// entries in the order of their names (byte order of the name, so a run's order is the same each
// time), a folder's files before the folders in it. Each file is listed as File once, at its first
// name; every other entry found is listed too with why it is left.
struct Walk {
    std::vector<Found> found;
    // How many of `found` are Kind::File, and their bytes.
    std::size_t files = 0;
    std::uint64_t bytes = 0;
};

// Walks `named`. Changes nothing, opens no file; never throws for what it finds (a name that is
// not there, a folder it may not read are entries of their own). Throws std::bad_alloc only.
Walk walkNamed(const std::vector<std::filesystem::path>& named, const WalkOptions& options = {});

// The same walk, one entry at a time, in the same order: what walkNamed() lists, without the
// list. Two walks of a tree that did not change in between yield the same entries.
class WalkStream {
public:
    WalkStream(std::vector<std::filesystem::path> named, WalkOptions options = {});
    ~WalkStream();
    WalkStream(WalkStream&&) noexcept;
    WalkStream& operator=(WalkStream&&) noexcept;
    // The next entry, or nothing once the walk is over.
    std::optional<Found> next();

private:
    class Walker;
    std::unique_ptr<Walker> walker_;
};

} // namespace rewrite::batch
