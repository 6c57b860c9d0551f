#include "cli/InterruptedRunsCommands.h"

#include "cli/ExitStatus.h"
#include "cli/TerminalWords.h"
#include "messages/RunMessages.h"
#include "messages/Words.h"
#include "platform/FileAccess.h"
#include "platform/StateFolder.h"
#include "rewrite/journal/InterruptedRuns.h"
#include "rewrite/journal/Journal.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace cli {

namespace {

namespace fs = std::filesystem;
using rewrite::journal::InterruptedRun;
using rewrite::journal::Staleness;
using rewrite::journal::Verdict;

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

// A run on the file finds the journal pending: under its own name or under the one it was moved to.
bool pending(const InterruptedRun& run)
{
    return !run.fileGone && run.verdict && run.verdict->kind == Verdict::Kind::Pending;
}

// How far the run got tells nothing: it ended, it changed nothing, or a run holds its journal now.
bool progressUntold(const InterruptedRun& run)
{
    return run.verdict && (run.verdict->kind == Verdict::Kind::Ended || run.verdict->kind == Verdict::Kind::InProgress ||
                           run.verdict->kind == Verdict::Kind::ChangedNothing);
}

bool staleBecause(const InterruptedRun& run, Staleness why)
{
    return !run.fileGone && run.verdict && run.verdict->kind == Verdict::Kind::Stale && run.verdict->staleness == why;
}

// The path names another file now, which a run takes for the journal's only if told it is.
bool anotherFileOnThePath(const InterruptedRun& run)
{
    return !run.fileGone && run.verdict &&
           (run.verdict->kind == Verdict::Kind::OnPathOnly || staleBecause(run, Staleness::BornSince));
}

std::string describeRun(const InterruptedRun& run)
{
    if (!run.header) {
        return "journal " + run.name + ": " + messages::listingText(run, terminalAdvice());
    }
    std::string text = run.header->path + " (" + std::to_string(run.header->length) + " bytes): ";
    if (!run.movedTo.empty()) {
        text += "now " + messages::quoted(run.movedTo) + ", ";
    }
    if (run.record && !progressUntold(run)) {
        text += describeProgress(run) + "; ";
    }
    return text + messages::listingText(run, terminalAdvice());
}

// What forgetting the journal leaves behind, when there is something to say.
void sayWhatStays(const InterruptedRun& run, const std::string& path)
{
    if (pending(run) || staleBecause(run, Staleness::LengthChanged)) {
        complain((pending(run) && !run.movedTo.empty() ? messages::quoted(run.movedTo) : quotedRecorded(path)) +
                 " stays partly transformed: no run can finish it now");
    } else if (run.fileGone) {
        complain("if " + quotedRecorded(run.header->path) +
                 " was moved or renamed rather than deleted, a run on it under its new name with the same password "
                 "would have finished the cut-off run; it now stays partly transformed");
    } else if (anotherFileOnThePath(run)) {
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
    if (run.verdict && run.verdict->kind == Verdict::Kind::InProgress) {
        complain("the journal " + run.name + " of " + quotedRecorded(run.header ? run.header->path : path) +
                 " is kept: a run on it is in progress");
        return false;
    }
    if (pending(run) && !run.movedTo.empty() && !(identity && run.header->identity == *identity)) {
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
