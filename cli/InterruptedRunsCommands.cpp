#include "cli/InterruptedRunsCommands.h"

#include "cli/ExitStatus.h"
#include "cli/TerminalWords.h"
#include "messages/RunMessages.h"
#include "messages/Words.h"
#include "platform/FileAccess.h"
#include "platform/StateFolder.h"
#include "rewrite/InterruptedRuns.h"
#include "rewrite/Journal.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace cli {

namespace {

namespace fs = std::filesystem;
using rewrite::journal::InterruptedRun;
using Status = InterruptedRun::Status;

std::shared_ptr<rewrite::journal::JournalStore> journalStore()
{
    return rewrite::journal::folderStore(platform::stateFolder());
}

// A path as a journal records it, quoted.
std::string quotedRecorded(const std::string& recorded)
{
    return messages::quoted(messages::pathFromUtf8(recorded));
}

// "an encode cut off between 12% and 25%", "a run cut off part way while putting the file back".
std::string describeProgress(const InterruptedRun& run)
{
    const std::string what = messages::runName(run.header->kind, messages::RunForm::A);
    const auto [from, to] = run.progress();
    const bool back = run.record->direction == rewrite::journal::Direction::Back;
    if (from == 0 && to == 100) {
        return what + " cut off part way" + (back ? " while putting the file back" : "");
    }
    const std::string range = "between " + std::to_string(from) + "% and " + std::to_string(to) + "%";
    return back ? what + " cut off while putting the file back, " + range + " still transformed"
                : what + " cut off " + range;
}

// The status as a few words: "pending", "stale: the file is gone", ...: what a run on the file does.
std::string describe(Status status)
{
    switch (status) {
    case Status::Pending:
        return "pending: a run with the same password finishes it";
    case Status::Moved:
        return "pending under the file's new name: a run on it with the same password finishes it";
    case Status::ChangedNothing:
        return "nothing to finish (the run was cut off before it changed a byte): a run with any password "
               "removes its journal and runs afresh";
    case Status::InProgress:
        return "a run on it is in progress";
    case Status::FileGone:
        return "not at its path: moved or deleted (if it was moved, a run on it where it is now with the same "
               "password finishes it; only if it was deleted, brindlemox-cli --forget-interrupted clears the "
               "journal)";
    case Status::OtherFile:
        return "stale: the path names another file now (replaced, restored from a backup, or its disk mounted "
               "again: if it is the same file, brindlemox-cli --resume-from-journal finishes the run)";
    case Status::LengthDiffers:
        return "stale: the file's length has changed (it is partly transformed: restoring its length, from a backup "
               "or by putting back what was cut, lets a run with the same password finish it; only if that cannot "
               "be done, brindlemox-cli --forget-interrupted clears the journal, and the file stays partly "
               "transformed)";
    case Status::ContentsDiffer:
        return "stale: the file's contents no longer match it (changed, or restored from a backup?)";
    case Status::NotShownSame:
        return "stale: parts of it hold neither the bytes the run found nor those it was writing, and nothing "
               "shows it is the same file (if it is, brindlemox-cli --resume-from-journal on it finishes the run)";
    case Status::NothingToFinish:
        return "nothing to finish (the run ended; only its journal was left)";
    case Status::Unreadable:
        return "unreadable: a run on its file is refused until it is cleared";
    case Status::Untrusted:
        return "not trusted, so not opened: a run on its file is refused until it is cleared";
    }
    return "unknown";
}

std::string describeRun(const InterruptedRun& run)
{
    if (!run.header) {
        const std::string reason = !run.verdict          ? std::string()
                                   : run.verdict->damage ? messages::damageText(*run.verdict->damage)
                                                         : run.verdict->systemReason;
        const std::string status = run.verdict && run.verdict->folderUntrusted
                                       ? "not trusted, so not opened: a run on its file is refused until the state "
                                         "folder is yours and writable by you alone"
                                       : describe(run.status);
        return "journal " + run.name + ": " + status + (reason.empty() ? "" : " (" + reason + ")");
    }
    std::string text = run.header->path + " (" + std::to_string(run.header->length) + " bytes): ";
    if (!run.movedTo.empty()) {
        text += "now " + messages::quoted(run.movedTo) + ", ";
    }
    if (run.record && run.status != Status::NothingToFinish && run.status != Status::InProgress &&
        run.status != Status::ChangedNothing) {
        text += describeProgress(run) + "; ";
    }
    text += describe(run.status);
    const bool carriedOnOrRemoved =
        run.status == Status::Pending || run.status == Status::Moved || run.status == Status::ChangedNothing;
    if (carriedOnOrRemoved && run.verdict && run.verdict->readOnly) {
        text += ", once its journal can be written again (it cannot now: " + *run.verdict->readOnly +
                "; until then a run on its file changes nothing)";
    }
    return text;
}

// What forgetting the journal leaves behind, when there is something to say.
void sayWhatStays(const InterruptedRun& run, const std::string& path)
{
    if (run.status == Status::Pending || run.status == Status::Moved || run.status == Status::LengthDiffers) {
        complain((run.status == Status::Moved ? messages::quoted(run.movedTo) : quotedRecorded(path)) +
                 " stays partly transformed: no run can finish it now");
    } else if (run.status == Status::FileGone) {
        complain("if " + quotedRecorded(run.header->path) +
                 " was moved or renamed rather than deleted, a run on it under its new name with the same password "
                 "would have finished the cut-off run; it now stays partly transformed");
    } else if (run.status == Status::OtherFile) {
        complain("if " + quotedRecorded(run.header->path) +
                 " is the same file as before (restored from a backup, its disk mounted again), "
                 "--resume-from-journal would have finished the cut-off run; it now stays partly transformed");
    }
}

// Forgets the journal of `run`, found for a file whose path as a journal records it is `path` and
// whose identity is `identity`: unless a run holds it, or it belongs to the file under another
// name. Returns whether it is gone.
bool forgetRun(rewrite::journal::JournalStore& store, const InterruptedRun& run, const std::string& path,
               const std::optional<platform::FileIdentity>& identity)
{
    if (run.status == Status::InProgress) {
        complain("the journal " + run.name + " of " + quotedRecorded(run.header ? run.header->path : path) +
                 " is kept: a run on it is in progress");
        return false;
    }
    if (run.status == Status::Moved && !(identity && run.header->identity == *identity)) {
        complain("the journal " + run.name + " is kept: " + quotedRecorded(run.header->path) + " is now " +
                 messages::quoted(run.movedTo) +
                 ", and a run on it with the same password finishes the cut-off run (brindlemox-cli "
                 "--forget-interrupted " +
                 messages::quoted(run.movedTo) + " clears it)");
        return false;
    }
    try {
        rewrite::journal::forgetJournal(store, run.name);
    } catch (const rewrite::journal::JournalError& e) {
        const std::string why = messages::journalFailureText(e.failure());
        complain("the journal " + run.name + " is kept: " +
                 (e.inUse()    ? std::string("a run on it is in progress")
                  : e.unsafe() ? why + "; nothing is removed from a folder that is not yours alone: make it yours and "
                                       "writable by you alone, or remove it yourself"
                               : why));
        return false;
    }
    std::cout << "forgot " << describeRun(run) << '\n';
    sayWhatStays(run, path);
    return true;
}

// The journals in `store`, or nothing when its folder cannot be looked into (said, with `then`:
// what cannot be done without them).
std::optional<std::vector<InterruptedRun>> journalsIn(rewrite::journal::JournalStore& store, const std::string& then)
{
    try {
        return rewrite::journal::listInterruptedRuns(store);
    } catch (const rewrite::journal::FolderUnreadable& e) {
        complain("the state folder " + messages::quoted(store.folder()) + " cannot be read (" + e.what() + "), so " +
                 then);
        return std::nullopt;
    }
}

} // namespace

int listInterrupted()
{
    const auto store = journalStore();
    const auto listed = journalsIn(*store, "whether any run was cut off cannot be told");
    if (!listed) {
        return kExitFailed;
    }
    const auto& runs = *listed;
    const std::string folder = messages::pathText(store->folder());
    if (runs.empty()) {
        std::cout << "No interrupted runs (journals are kept in " << folder << ").\n";
        return kExitOk;
    }
    std::cout << "Interrupted runs (journals in " << folder << "):\n";
    for (const auto& run : runs) {
        std::cout << "  " << describeRun(run) << '\n';
    }
    return kExitOk;
}

// Clears the journals of cut-off runs on each file: those that name it by its path, by its
// identity (device and inode, or volume and file index; also the name of a journal that cannot
// be opened) or by the journal's own name. A journal whose file now goes by another name is kept:
// a run on that name finishes it.
int forgetInterrupted(const std::vector<fs::path>& files)
{
    const auto store = journalStore();
    const auto listed = journalsIn(*store, "no journal can be found there to clear");
    if (!listed) {
        return kExitFailed;
    }
    const auto& runs = *listed;
    bool allFound = true;
    for (const fs::path& file : files) {
        const std::string path = rewrite::journal::recordedPath(file);
        const auto identity = platform::identityOf(file);
        const std::string ownJournal = identity ? rewrite::journal::journalName(*identity) : std::string();
        bool found = false;
        for (const auto& run : runs) {
            const bool named = run.name == messages::pathText(file) || run.name == ownJournal ||
                               (run.header && (rewrite::journal::samePath(run.header->path, file) ||
                                               (identity && run.header->identity == *identity)));
            if (named) {
                found = true;
                allFound = forgetRun(*store, run, path, identity) && allFound;
            }
        }
        if (!found) {
            allFound = false;
            complain("no interrupted run on " + messages::quoted(file));
        }
    }
    return allFound ? kExitOk : kExitFailed;
}

} // namespace cli
