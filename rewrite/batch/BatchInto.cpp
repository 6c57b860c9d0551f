/*
 * Plans and runs a batch that writes each file's result into a new file and leaves the originals
 * as they are. resultNamesInto gives each file the name of its result below the folder, from its
 * place under the first named folder that holds it. It refuses the whole plan at the first
 * nameless result, the first two results on one name, or the first name whose existing file has
 * the identity of a file to do. runBatchInto then takes those names in list order, one file at a
 * time. For each file it checks the stamp, makes the folders it needs and calls transformInto.
 * Every outcome goes through one counting lambda. Once a stop is seen, every later file is
 * NotReached.
 */
#include "rewrite/batch/BatchInto.h"

#include "cipher/FileKeyStream.h"
#include "cipher/Password.h"
#include "platform/CaughtError.h"

#include <map>
#include <set>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <cwctype>
#endif

namespace rewrite::batch {

namespace {

namespace fs = std::filesystem;

// The key two results' names are compared by: on Windows names that differ in case only are one.
fs::path::string_type nameKey(const fs::path& name)
{
    // lexically_normal makes "d/./a" and "d/a" give one key, so such spellings clash in the map
    // below.
    fs::path::string_type key = name.lexically_normal().native();
#ifdef _WIN32
    for (auto& c : key) {
        // Folds case one wide code unit at a time, so "A.TXT" and "a.txt" share a key.
        c = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
    }
#endif
    return key;
}

// Where below the folder the result of `file` goes: its path relative to the first folder named
// that holds it (the walk found it there), or its own name when it was named itself.
fs::path placeOf(const fs::path& file, const std::vector<fs::path>& named)
{
    // The first folder in `named` that holds the file wins, so the order matters: with named
    // {"/d", "/d/sub"}, "/d/sub/x" goes to "sub/x".
    for (const fs::path& top : named) {
        if (file == top) {
            return file.filename();
        }
        const fs::path relative = file.lexically_relative(top);
        // lexically_relative gives empty when no relative path exists, and a leading ".." when the
        // file lies outside `top`: neither is a place under this folder.
        if (relative.empty() || relative == "." || *relative.begin() == "..") {
            continue;
        }
        return relative;
    }
    // A file under no named folder keeps only its own name.
    return file.filename();
}

// A refusal carries no names; `names` stays empty.
ResultNames refused(ResultNames::Refusal refusal, fs::path file, fs::path other = {}, fs::path name = {})
{
    ResultNames result;
    result.refusal = refusal;
    result.file = std::move(file);
    result.other = std::move(other);
    result.name = std::move(name);
    return result;
}

bool nameless(const fs::path& name)
{
    // has_filename is false for a path ending in a separator, such as "/" or "dir/", so those give
    // no name either.
    return name.empty() || name == "." || name == ".." || !name.has_filename();
}

// Makes the folders from `top` (which exists) down to `folder`, each new one its owner's alone.
void makeFolders(const fs::path& top, const fs::path& folder)
{
    const fs::path below = folder.lexically_relative(top);
    // A folder that is not below `top` is left alone: nothing is made.
    if (below.empty() || below == "." || *below.begin() == "..") {
        return;
    }
    fs::path at = top;
    for (const fs::path& part : below) {
        at /= part;
        // create_directory returns false for a folder that exists, so only folders made here get
        // owner-only permissions; existing ones keep theirs.
        if (fs::create_directory(at)) {   // throws filesystem_error
            fs::permissions(at, fs::perms::owner_all, fs::perm_options::replace);
        }
    }
}

} // namespace

ResultNames resultNamesInto(const std::vector<BatchFile>& files, const std::vector<fs::path>& named,
                            const fs::path& folder)
{
    ResultNames result;
    result.names.reserve(files.size());
    // Keyed by nameKey and holding the first file's index, so a second file on one key finds who
    // took it.
    std::map<fs::path::string_type, std::size_t> taken;   // a result's name, and the file it is of
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path place = placeOf(files[i].path, named);
        if (nameless(place)) {
            // The first nameless file ends the plan; later files are not looked at.
            return refused(ResultNames::Refusal::NoName, files[i].path);
        }
        const fs::path name = folder / place;
        const auto [at, added] = taken.emplace(nameKey(name), i);
        if (!added) {
            // Names the earlier file first: with files 0 and 3 both on "out/a", file is files[0],
            // other is files[3].
            return refused(ResultNames::Refusal::Clash, files[at->second].path, files[i].path, name);
        }
        result.names.push_back(name);
    }
    // A result's name that is taken already by one of the files to do: found by identity, so a
    // second name of the file (a link, another spelling) is found too.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> identities;
    // Runs only once every name is unique, and looks only at results whose name already leads to a
    // file.
    for (std::size_t i = 0; i < result.names.size(); ++i) {
        const std::optional<platform::FileIdentity> there = platform::identityOf(result.names[i]);
        if (!there) {
            continue;
        }
        // The identities of the files to do are gathered only when the first existing result is
        // met, so a plan with no existing results never looks them up.
        if (identities.empty()) {
            for (std::size_t j = 0; j < files.size(); ++j) {
                const std::optional<platform::FileIdentity> identity =
                    files[j].stamp ? files[j].stamp->identity : platform::identityOf(files[j].path);
                if (identity) {
                    identities.emplace(std::pair(identity->device, identity->index), j);
                }
            }
        }
        const auto same = identities.find(std::pair(there->device, there->index));
        if (same != identities.end()) {
            // `file` is the one whose result would land there and `other` is the file to do it
            // would replace.
            return refused(ResultNames::Refusal::IsAFileToDo, files[i].path, files[same->second].path,
                           result.names[i]);
        }
    }
    return result;
}

IntoCounts runBatchInto(const std::vector<BatchFile>& files, const std::vector<fs::path>& outputs,
                        const std::string& password, const BatchIntoOptions& options)
{
    // These checks all come before any write, so a bad call changes nothing.
    if (password.empty()) {
        throw std::invalid_argument("runBatchInto: the password is empty");
    }
    if (password.size() > cipher::kLongestChunk) {
        throw std::invalid_argument("runBatchInto: the password is longer than 4096 bytes");
    }
    if (files.size() != outputs.size()) {
        throw std::invalid_argument("runBatchInto: a result's name for each file");
    }
    IntoCounts counts;
    BatchProgress progress;
    progress.filesTotal = files.size();
    for (const BatchFile& file : files) {
        progress.bytesTotal += file.size;
    }
    // A batch with no stop callback never stops.
    const auto stopAsked = [&] { return options.stop && options.stop(); };
    // Every path through the loop below calls this exactly once per file, so the five counts add
    // up to files.size() and fileDone hears each file in order.
    const auto told = [&](IntoOutcome outcome) {
        switch (outcome.kind) {
        case IntoOutcome::Kind::Written: ++counts.written; break;
        case IntoOutcome::Kind::Failed: ++counts.failed; break;
        case IntoOutcome::Kind::Stopped: ++counts.stopped; break;
        case IntoOutcome::Kind::ChangedSinceLook: ++counts.changedSinceLook; break;
        case IntoOutcome::Kind::NotReached: ++counts.notReached; break;
        }
        ++progress.filesDone;
        if (options.fileDone) {
            options.fileDone(outcome);
        }
        if (options.progress) {
            options.progress(progress);
        }
    };

    for (std::size_t i = 0; i < files.size(); ++i) {
        const BatchFile& file = files[i];
        IntoOutcome outcome;
        outcome.index = i;
        outcome.path = file.path;
        outcome.output = outputs[i];
        outcome.size = file.size;
        // The bytes done before this file, so in-file progress of done bytes reports before +
        // done.
        const std::uint64_t before = progress.bytesDone;
        // stopRequested is sticky: once set, later files are not polled and all become NotReached.
        if (counts.stopRequested || stopAsked()) {
            counts.stopRequested = true;
            outcome.kind = IntoOutcome::Kind::NotReached;
            // A skipped file still adds its size, so bytesDone ends at bytesTotal.
            progress.bytesDone += file.size;
            told(std::move(outcome));
            continue;
        }
        if (file.stamp) {
            outcome.now = stampOf(file.path);
            // `now` is kept only when the file changed; it is cleared otherwise, so a written
            // outcome carries none.
            if (outcome.now != file.stamp) {
                outcome.kind = IntoOutcome::Kind::ChangedSinceLook;
                progress.bytesDone += file.size;
                told(std::move(outcome));
                continue;
            }
            outcome.now.reset();
        }
        TransformIntoOptions into;
        into.replace = options.replace;
        into.create = options.create;
        into.peek = options.peek;
        // The same stop poll reaches inside the write, so a stop can cut one file short.
        into.stop = stopAsked;
        // Captures by reference, which holds for the transformInto call it is passed to.
        into.progress = [&](std::uint64_t done, std::uint64_t) {
            progress.bytesDone = before + done;
            if (options.progress) {
                options.progress(progress);
            }
        };
        // A fresh copy for each file, since each call scrambles what it is given.
        std::string working = password;   // transformInto scrambles its password in place
        try {
            if (!options.folder.empty()) {
                try {
                    makeFolders(options.folder, outputs[i].parent_path());
                } catch (const fs::filesystem_error& e) {
                    // Folder failures become a Create error, so they are reported like any failed
                    // write.
                    throw TransformIntoError(file.path, outputs[i], TransformIntoError::Cause::Create,
                                             e.code().message());
                }
            }
            transformInto(file.path, outputs[i], working, into);
            outcome.kind = IntoOutcome::Kind::Written;
        } catch (const TransformIntoError& e) {
            outcome.kind = e.cause() == TransformIntoError::Cause::Stopped ? IntoOutcome::Kind::Stopped
                                                                           : IntoOutcome::Kind::Failed;
            outcome.error = e;
            if (outcome.kind == IntoOutcome::Kind::Stopped) {
                // A stop seen mid-write makes every later file NotReached.
                counts.stopRequested = true;
            }
        } catch (...) {
            outcome.kind = IntoOutcome::Kind::Failed;
            try {
                // Getting the text may itself throw; the outcome then keeps an empty `unexpected`.
                outcome.unexpected = platform::caughtErrorText();
            } catch (...) {
            }
        }
        // Reached on every path, since the catches above take everything.
        cipher::wipeSecret(working);
        // Sets the whole file as done however far the write got, so progress stays in step with
        // filesTotal.
        progress.bytesDone = before + file.size;
        told(std::move(outcome));
    }
    return counts;
}

} // namespace rewrite::batch
