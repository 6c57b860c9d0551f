#pragma once
// Where crash journals are kept: a folder of files, one journal per file being rewritten, named
// after the file's identity; and the file's path as a journal records it.

#include "platform/FileAccess.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace rewrite::journal {

// The store's folder cannot be looked into: whether a journal is there cannot be told. what() is
// the system's reason (with, where that is why, that the folder is not the user's).
class FolderUnreadable : public platform::FileError {
public:
    using platform::FileError::FileError;
};

// Where journals are kept: a folder of files. Every member throws platform::FileError.
//
// A journal steers writes to the user's file, so only one that the user alone could have written
// is used (rule J8): like ssh with its own folder, the store trusts a folder that belongs to the
// user and that no one else may write to (nor could replace), and in it a journal that is a
// regular file of the user's, writable by no one else, with one name, opened without following a
// link (a FIFO or a device is never opened). Anything else is unsafe, and the store says so the
// one way:
//   - open() and remove() throw a FileError with unsafe() (the reason names the path and why)
//     when there is something by that name but the folder or the entry cannot be trusted. The
//     recovery refuses the run on the file then (nothing is changed): its journal might be
//     pending, and starting over would leave the file neither as it was nor transformed.
//   - open() returns nothing when there is nothing by that name, whatever the folder; create()
//     throws the unsafe error for a folder that cannot be trusted, and the run goes on without a
//     journal, saying so (a file with no pending journal cannot be lost by that).
//   - remove() removes the name without opening it, so that what cannot be opened (a planted
//     FIFO, another user's file) can still be cleared from the user's own folder; in a folder that
//     cannot be trusted it removes nothing.
// A folder that is not there holds no journal. One that cannot be looked into (the user may not
// read or search it: another user's folder of mode 0700, say) is told as FolderUnreadable by
// every member that looks into it: whether a journal is there cannot be told.
class JournalStore {
public:
    virtual ~JournalStore() = default;
    // For messages.
    virtual std::filesystem::path folder() const = 0;
    // A new journal file, readable by its owner alone and locked for this run; the folder is
    // created when missing.
    virtual std::unique_ptr<platform::RandomAccessFile> create(const std::string& name) = 0;
    // The existing journal file `name`, locked for this run (FileError::inUse() when another run
    // holds it), or nothing when there is none.
    virtual std::unique_ptr<platform::RandomAccessFile> open(const std::string& name) = 0;
    // The existing journal file `name` for reading only and without a lock, so that it stands in
    // no run's way (a run may be writing its records meanwhile), or nothing when there is none or
    // what is there is not a regular file (which is then not opened at all).
    virtual std::unique_ptr<platform::RandomAccessFile> openForReading(const std::string& name) = 0;
    // Gives the journal file `from` the name `to`, where there is none, in one step that a crash
    // leaves either done or undone (once sync() has made it durable, done). The file may be open,
    // made by create(): it stays open and locked under its new name.
    virtual void rename(const std::string& from, const std::string& to) = 0;
    // Removes the name `name`, without opening what it names; nothing to do when there is none.
    virtual void remove(const std::string& name) = 0;
    // Makes creations and removals durable.
    virtual void sync() = 0;
    // Every journal's name; none when the folder is not there.
    virtual std::vector<std::string> names() = 0;
};

// The journals in `folder` on the real file system.
std::shared_ptr<JournalStore> folderStore(std::filesystem::path folder);

// The journal name of the file with `identity`.
std::string journalName(const platform::FileIdentity& identity);
// The name a journal called `name` has while it is being made (rule J1).
std::string draftName(const std::string& name);
// Whether `name` is a draft's.
bool isDraftName(const std::string& name);

// A file's path as a journal records it: absolute, in UTF-8.
std::string recordedPath(const std::filesystem::path& path);
// Whether `recorded` (a journal's path) names the same place as `path`: the same absolute path, or
// the same once links are followed.
bool samePath(const std::string& recorded, const std::filesystem::path& path);

} // namespace rewrite::journal
