// The words both front ends show: every line that says why a run stopped and what became of its
// file, every notice, and the advice a front end puts into them, word for word.

#include "messages/RunMessages.h"
#include "messages/Words.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

using rewrite::FileTransformError;
using rewrite::RunKind;
using Cause = FileTransformError::Cause;
using Detail = FileTransformError::Detail;
using State = FileTransformError::FileState;
using Facts = FileTransformError::Facts;
using rewrite::journal::Damage;
using rewrite::journal::JournalFailure;
using rewrite::journal::Staleness;
using rewrite::journal::Verdict;

// Advice that shows where each piece of it lands.
const messages::JournalAdvice kAdvice{"<clears that journal>", "<clear the journal>", "<resume finishes that run>",
                                      "<clears it>", "<list shows it>"};

// Builds the facts of one failed run with only the cause, the file's state and the system's reason
// set, and every other field left at its default. With the default state the expected line ends
// "the file is unchanged"; an empty reason leaves the line without the ": reason" part, as in
// "ended early", where the detail supplies the words instead.
Facts facts(Cause cause, State state = State::Unchanged, std::string system = {})
{
    Facts f;
    f.cause = cause;
    f.state = state;
    f.systemReason = std::move(system);
    return f;
}

// Builds a verdict on a journal that recorded "/home/a/letter.doc" at 10000 bytes while the file
// now holds 9999. Those two numbers are what the "length changed" line shows as "from 10000 to
// 9999 bytes". The earlier run defaults to Encode, which is why the stale lines read "an earlier
// encode".
Verdict verdict(Verdict::Kind kind, RunKind earlier = RunKind::Encode)
{
    Verdict v;
    v.kind = kind;
    v.earlierRun = earlier;
    v.recordedPath = "/home/a/letter.doc";
    v.recordedLength = 10000;
    v.fileLength = 9999;
    return v;
}

// Builds the facts of a refusal caused by a journal. The earlier run's kind is copied from the
// verdict before the verdict is moved in, so the line's wording (encode, decode or run) and the
// verdict it quotes always agree.
Facts refusal(Cause cause, Verdict v)
{
    Facts f = facts(cause);
    f.earlierRun = v.earlierRun;
    f.verdict = std::move(v);
    return f;
}

// Builds a refusal over a Stale verdict with one staleness reason set. Every case built this way
// shares verdict()'s path and lengths, so the expected lines can be built from journalOf and kept.
Facts stale(Staleness why)
{
    Verdict v = verdict(Verdict::Kind::Stale);
    v.staleness = why;
    return refusal(Cause::JournalRefused, v);
}

// One row of the failure table. The name labels the row in failure output, make builds its facts
// when the row is checked, and expected is the line after the quoted file name.
struct Line {
    const char* name;
    std::function<Facts()> make;
    std::string expected;
};

// Each cause, detail and state combination that a run can end with is turned into a line by
// failureLine. The whole line is compared, so any change to the wording fails here and names the
// row.
TEST(RunMessages, EveryFailureLineWordForWord)
{
    // The path holds no character that needs escaping, so it stands in double quotes followed by
    // one space. Every expected line in the table is appended to this prefix.
    const std::string file = "\"/home/a/letter.doc\" ";
    // The shared start of every refusal over an Encode verdict. It names the run kind from
    // verdict()'s default and the path the journal recorded.
    const std::string journalOf = "has the journal of an earlier encode that was cut off (on \"/home/a/letter.doc\")";
    // The shared tail of most refusals. It brackets the advice for clearing the journal, so the
    // test also shows which piece of kAdvice lands at the end.
    const std::string kept = "; nothing was changed (<clears that journal>)";
    // Rows run from plain causes (open, read, write) through journal refusals to runs that
    // finished or put back an earlier run. Several rows differ from a neighbour in one field only,
    // which pins down what that field adds to the line.
    const std::vector<Line> lines = {
        {"not opened", [] { return facts(Cause::Open, State::Unchanged, "Permission denied"); },
         "cannot be opened: Permission denied; the file is unchanged"},
        {"file in use", [] { return facts(Cause::InUse, State::Unchanged, "in use by another transform or program"); },
         "is in use by another transform or program; the file is unchanged"},
        {"journal in use",
         [] {
             Facts f = facts(Cause::InUse);
             // An InProgress verdict makes the in-use line say "another transform", without the
             // "or program" that the plain file-in-use row carries in its system reason.
             f.verdict = verdict(Verdict::Kind::InProgress);
             return f;
         },
         "is in use by another transform; the file is unchanged"},
        {"read", [] { return facts(Cause::Read, State::Unchanged, "Input/output error"); },
         "cannot be read: Input/output error; the file is unchanged"},
        {"ended early",
         [] {
             Facts f = facts(Cause::Read);
             // EndedEarly supplies the reason "it ended early" in place of a system reason, which
             // this row leaves empty.
             f.detail = Detail::EndedEarly;
             return f;
         },
         "cannot be read: it ended early; the file is unchanged"},
        {"read while judging",
         [] {
             Facts f = facts(Cause::Read, State::Unchanged, "Input/output error");
             // WhileJudging, together with an earlier run, adds "nothing was changed" and says the
             // file is as it was before that earlier encode. The plain read row has neither
             // clause.
             f.detail = Detail::WhileJudging;
             f.earlierRun = RunKind::Encode;
             return f;
         },
         "cannot be read: Input/output error; nothing was changed; the file is as it was before the earlier encode "
         "that was cut off"},
        {"written part way",
         [] {
             Facts f = facts(Cause::Write, State::PartlyTransformed, "No space left on device");
             // The offset and the Decode kind both reach the line: "partly decoded, up to byte
             // offset 8192". Without the kind, the line says "transformed", as the Stopped rows
             // show.
             f.transformedUpTo = 8192;
             f.kind = RunKind::Decode;
             return f;
         },
         "cannot be written: No space left on device; the file is partly decoded, up to byte offset 8192"},
        {"written while repairing",
         [] {
             Facts f = facts(Cause::Write, State::Unknown, "Input/output error");
             // State Unknown together with an earlier Decode makes the file's state read "may be
             // partly decoded". WhileRepairing names the failed write as part of finishing an
             // earlier run.
             f.detail = Detail::WhileRepairing;
             f.earlierRun = RunKind::Decode;
             return f;
         },
         "cannot be written while finishing an earlier run: Input/output error; its journal is kept, so that a later "
         "run with the same password can finish it; the file may be partly decoded"},
        {"journal left behind",
         [] {
             Facts f = facts(Cause::Write);
             f.detail = Detail::JournalLeftBehind;
             // GoneOnceMade supplies the first reason in the parentheses. leftBehind and
             // removalReason then add "nor can it be removed: Permission denied", and the clearing
             // advice follows.
             f.journalFailure = JournalFailure::of(JournalFailure::Problem::GoneOnceMade);
             f.journalFailure.leftBehind = true;
             f.journalFailure.removalReason = "Permission denied";
             return f;
         },
         "cannot be rewritten: its crash journal could not be made, nor removed (it was gone as soon as it was made; "
         "nor can it be removed: Permission denied); <clears it>; the file is unchanged"},
        {"cut by another program",
         [] {
             Facts f = facts(Cause::Resized);
             // The length fell from 300000 to 100000, so the line says the file "was cut". Compare
             // the next row, where a larger length gives "made longer".
             f.lengthBefore = 300000;
             f.lengthNow = 100000;
             return f;
         },
         "was cut by another program during the run (from 300000 to 100000 bytes); what remains of the file is "
         "unchanged"},
        {"made longer by another program",
         [] {
             Facts f = facts(Cause::Resized, State::PartlyTransformed);
             f.transformedUpTo = 65536;
             // The length grew from 300000 to 300100, so the line says "made longer".
             // PartlyTransformed adds the offset after "what remains of the file".
             f.lengthBefore = 300000;
             f.lengthNow = 300100;
             return f;
         },
         "was made longer by another program during the run (from 300000 to 300100 bytes); what remains of the file "
         "is partly transformed, up to byte offset 65536"},
        {"not confirmed", [] { return facts(Cause::Flush, State::Unknown, "Input/output error"); },
         "could not be confirmed on the disk: Input/output error; the file may be partly transformed"},
        {"stopped, torn before",
         [] {
             Facts f = facts(Cause::Stopped, State::PartlyTransformed);
             f.transformedUpTo = 4096;
             // Lost ranges are half-open: {10, 20} is shown as "bytes 10 to 19" and {4096, 4100}
             // as "4096 to 4099". The ranges are listed in the order given, after the offset.
             f.lost = {{10, 20}, {4096, 4100}};
             return f;
         },
         "was interrupted; the file is partly transformed, up to byte offset 4096; bytes 10 to 19, 4096 to 4099, "
         "which a crash tore and which are lost"},
        {"stopped twice, journal kept",
         [] {
             Facts f = facts(Cause::Stopped, State::PartlyTransformed);
             f.transformedUpTo = 123731968;
             // JournalKeptForPutBack appends that a run with the same password puts the rest back,
             // with the listing advice in brackets.
             f.detail = Detail::JournalKeptForPutBack;
             return f;
         },
         "was interrupted; the file is partly transformed, up to byte offset 123731968; its crash journal is kept, "
         "so that a run with the same password puts the rest back (<list shows it>)"},
        // A failing disk ended the put-back: the journal stays, going back where that could be
        // recorded, and as it was (going forward) where not.
        {"put-back failed, journal kept",
         [] {
             // A write failure and a Stopped run give the same journal-kept sentence; only the
             // cause's clause at the start differs.
             Facts f = facts(Cause::Write, State::PartlyTransformed, "Input/output error");
             f.transformedUpTo = 2095616;
             f.detail = Detail::JournalKeptForPutBack;
             return f;
         },
         "cannot be written: Input/output error; the file is partly transformed, up to byte offset 2095616; its crash "
         "journal is kept, so that a run with the same password puts the rest back (<list shows it>)"},
        {"put-back failed, journal kept going forward",
         [] {
             Facts f = facts(Cause::Write, State::PartlyTransformed, "Input/output error");
             f.kind = RunKind::Encode;
             f.transformedUpTo = 2095616;
             // JournalKeptToFinish with kind Encode says a later run "leaves it wholly encoded".
             // The word comes from the run's kind, not from a fixed string.
             f.detail = Detail::JournalKeptToFinish;
             return f;
         },
         "cannot be written: Input/output error; the file is partly encoded, up to byte offset 2095616; its crash "
         "journal is kept, so that a run with the same password finishes the run and leaves it wholly encoded (<list "
         "shows it>)"},
        {"stopped while finishing",
         [] {
             Facts f = facts(Cause::Stopped);
             // With no offset and no lost bytes, an earlier Transform run is named "the earlier
             // run" in the sentence about the file's state.
             f.earlierRun = RunKind::Transform;
             return f;
         },
         "was interrupted; the file is as it was before the earlier run that was cut off"},
        {"other password", [] { return refusal(Cause::EarlierRunOtherPassword, verdict(Verdict::Kind::Pending)); },
         "is partly encoded by an earlier run that was cut off; only that run's password can finish it, and this "
         "password is not it; nothing was changed"},
        {"nothing confirms the password",
         [] {
             // NothingConfirms appends the parenthesis saying that nothing left of the file can
             // confirm the password. The earlier run is a Transform here, so the line reads
             // "partly transformed".
             Facts f = refusal(Cause::EarlierRunOtherPassword, verdict(Verdict::Kind::Pending, RunKind::Transform));
             f.detail = Detail::NothingConfirms;
             return f;
         },
         "is partly transformed by an earlier run that was cut off; only that run's password can finish it, and this "
         "password is not it; nothing was changed (or nothing left of the file can confirm it)"},
        {"another file's journal", [] { return stale(Staleness::AnotherFile); },
         "has a crash journal under its name that was made for another file (on \"/home/a/letter.doc\")" + kept},
        {"length changed", [] { return stale(Staleness::LengthChanged); },
         // What finishes the file comes first; clearing the journal, which leaves it partly encoded
         // for good, last.
         journalOf +
             ", but its length has changed since (from 10000 to 9999 bytes); nothing was changed: the file is partly "
             "encoded, and restoring its length of 10000 bytes (from a backup, or by putting back what was cut) lets a "
             "run with that run's password finish it; if that cannot be done, <clears that journal>, and the file "
             "stays partly encoded"},
        {"does not fit", [] { return stale(Staleness::DoesNotFit); }, journalOf + ", which does not fit the file" + kept},
        {"changed since", [] { return stale(Staleness::ContentsChanged); },
         journalOf + ", but the file has changed since (restored from a backup?)" + kept},
        {"shorter now", [] { return stale(Staleness::CutShort); }, journalOf + ", but it is shorter now" + kept},
        {"nothing matches", [] { return stale(Staleness::NothingMatches); },
         journalOf +
             ", but nothing in the file matches it: the file was changed since (or a crash tore every part of it that "
             "the journal can check)" +
             kept},
        {"born since", [] { return stale(Staleness::BornSince); },
         journalOf +
             ", but the file was made since (its creation time is another): a new file, given the place on the disk of "
             "one that was deleted; nothing was changed (if it is the same file, <resume finishes that run>; if not, "
             "<clears that journal>)"},
        {"not shown the same", [] { return stale(Staleness::NotShownSame); },
         journalOf +
             ", but parts of it hold neither the bytes that run found nor those it was writing, and it is not on that "
             "path: nothing shows they were torn by a crash rather than that it is another file; nothing was changed "
             "(if it is the same file, <resume finishes that run>; if not, <clears that journal>)"},
        {"changed nothing, not removed",
         [] {
             // A ChangedNothing verdict whose journal could not be removed quotes the removal's
             // system reason in brackets, then the usual kept tail.
             Facts f = refusal(Cause::JournalRefused, verdict(Verdict::Kind::ChangedNothing));
             f.detail = Detail::JournalNotRemoved;
             f.journalFailure = JournalFailure::system("Permission denied");
             return f;
         },
         journalOf + ", which changed nothing, but that journal cannot be removed (Permission denied)" + kept},
        {"changed nothing, on a read-only disk",
         [] {
             // The same verdict on a read-only disk replaces the kept tail. The line instead says
             // the journal goes once the disk can be written again, and that any password does.
             Verdict v = verdict(Verdict::Kind::ChangedNothing);
             v.readOnly = "Read-only file system";
             Facts f = refusal(Cause::JournalRefused, v);
             f.detail = Detail::JournalNotRemoved;
             f.journalFailure = JournalFailure::system("Read-only file system");
             return f;
         },
         journalOf + ", which changed nothing, but that journal cannot be removed now (Read-only file system); nothing "
                     "was changed (once it can be written again, a run with any password removes it and does what it "
                     "is asked)"},
        {"pending, on a read-only disk",
         [] {
             // A Pending verdict on a read-only disk promises finishing once writable, but only
             // with that run's password, unlike the ChangedNothing row.
             Verdict v = verdict(Verdict::Kind::Pending);
             v.readOnly = "Read-only file system";
             return refusal(Cause::JournalRefused, v);
         },
         journalOf + ", which cannot be written now (Read-only file system); nothing was changed (once it can be "
                     "written again, a run with that run's password finishes it)"},
        {"not trusted",
         [] {
             // Built without verdict(), so no path or earlier run is set. The line speaks of "a
             // run that was cut off" in general and quotes the system reason as given, nested
             // brackets and all.
             Verdict v;
             v.kind = Verdict::Kind::Untrusted;
             v.systemReason = "\"/s\" can be written by other users (mode 0777)";
             return refusal(Cause::JournalRefused, v);
         },
         "may have the crash journal of a run that was cut off, where it cannot be trusted (\"/s\" can be written by "
         "other users (mode 0777)); nothing was changed: make the state folder and its journals yours and writable by "
         "you alone, or <clear the journal>"},
        {"state folder not trusted",
         [] {
             Verdict v;
             v.kind = Verdict::Kind::Untrusted;
             v.systemReason = "\"/s\" can be written by other users (mode 0777)";
             // folderUntrusted swaps the closing "or <clear the journal>" for "then run again".
             // Clearing a journal is not offered while the folder itself is not trusted.
             v.folderUntrusted = true;
             return refusal(Cause::JournalRefused, v);
         },
         "may have the crash journal of a run that was cut off, where it cannot be trusted (\"/s\" can be written by "
         "other users (mode 0777)); nothing was changed: make the state folder and its journals yours and writable by "
         "you alone, then run again"},
        {"damaged",
         [] {
             // An unreadable journal with a recorded damage names the damage (here "it is empty")
             // and says how far the file may be transformed cannot be told.
             Verdict v;
             v.kind = Verdict::Kind::Unreadable;
             v.damage = Damage::Empty;
             return refusal(Cause::JournalRefused, v);
         },
         "has a crash journal that is damaged (it is empty), so nobody can tell whether an earlier run that was cut off "
         "left the file partly transformed, nor how far" +
             kept},
        {"unreadable",
         [] {
             // The same verdict kind with a system reason and no damage gives the shorter "cannot
             // be read" wording with the reason in brackets.
             Verdict v;
             v.kind = Verdict::Kind::Unreadable;
             v.systemReason = "Input/output error";
             return refusal(Cause::JournalRefused, v);
         },
         "has a crash journal that cannot be read (Input/output error), which may be an earlier run's that was cut off" +
             kept},
        {"unreadable on its path",
         [] {
             // foundByPath makes the line say the journal is "on its path". It uses the system
             // reason even though the verdict kind is Untrusted.
             Verdict v = verdict(Verdict::Kind::Untrusted);
             v.systemReason = "Input/output error";
             v.foundByPath = true;
             return refusal(Cause::JournalRefused, v);
         },
         "has a crash journal on its path that cannot be read (Input/output error)" + kept},
        {"journal on its path", [] { return refusal(Cause::JournalRefused, verdict(Verdict::Kind::OnPathOnly)); },
         "has no crash journal of its own, but an earlier encode on its path (\"/home/a/letter.doc\") was cut off while "
         "the path named another file, or this one before it was moved, restored from a backup or its disk mounted "
         "again; nothing was changed (if it is the same file, <resume finishes that run>; if not, <clears that "
         "journal>)"},
        {"nothing to resume", [] { return facts(Cause::NothingToResume); },
         "has no journal of a cut-off run, under its identity or its path, to finish; nothing was changed"},
        {"state folder unreadable",
         [] {
             // The state folder's name and the reason both appear, and the advice is to run again
             // once the folder can be read.
             Verdict v;
             v.kind = Verdict::Kind::FolderUnreadable;
             v.systemReason = "Permission denied";
             v.stateFolder = "/home/a/.local/state/brindlemox";
             return refusal(Cause::JournalRefused, v);
         },
         "cannot be checked for the crash journal of a run that was cut off: the state folder "
         "\"/home/a/.local/state/brindlemox\" cannot be read (Permission denied); nothing was changed (once that folder "
         "can be read, run again)"},
        {"finished, torn",
         [] {
             // TransformedExceptLost with an earlier Encode gives "the file is encoded, except"
             // followed by the half-open range shown inclusively.
             Facts f = facts(Cause::LostInCrash, State::TransformedExceptLost);
             f.earlierRun = RunKind::Encode;
             f.lost = {{45056, 49152}};
             return f;
         },
         "was finished for an earlier run that was cut off; the file is encoded, except bytes 45056 to 49151, which a "
         "crash tore and which are lost"},
        // The name led to another file than the one expected (a walk's or a look's).
        {"replaced", [] { return facts(Cause::Replaced); },
         "is no longer the file that was found under that name: another file, or a link, was put in its place "
         "since; nothing was changed"},
        // A record of the journal failed: the run stopped there, put back as far as the journal could
        // describe, and says it was the journal.
        {"journal not written, put back",
         [] {
             // journalNotWritten puts "was stopped" and the journal's failure first. The state at
             // the end is the default Unchanged.
             Facts f = facts(Cause::Write);
             f.journalNotWritten = true;
             f.journalFailure = JournalFailure::system("Input/output error");
             return f;
         },
         "was stopped: its crash journal could not be written (Input/output error), and without it a crash or a "
         "power cut could leave the file beyond recovery; the file is unchanged"},
        {"journal not written, kept to finish",
         [] {
             // The same stop with a partly transformed file adds the offset and the journal-kept
             // sentence for finishing, after the warning.
             Facts f = facts(Cause::Write, State::PartlyTransformed);
             f.transformedUpTo = 33554432;
             f.detail = Detail::JournalKeptToFinish;
             f.journalNotWritten = true;
             f.journalFailure = JournalFailure::system("Input/output error");
             return f;
         },
         "was stopped: its crash journal could not be written (Input/output error), and without it a crash or a "
         "power cut could leave the file beyond recovery; the file is partly transformed, up to byte offset 33554432; "
         "its crash journal is kept, so that a run with the same password finishes the run and leaves it wholly "
         "transformed (<list shows it>)"},
        {"put back",
         [] {
             // EarlierPutBackFinished with an earlier Decode says the put-back was finished and
             // nothing more was done.
             Facts f = facts(Cause::EarlierPutBackFinished);
             f.earlierRun = RunKind::Decode;
             return f;
         },
         "was being put back by an earlier decode when that run was cut off; this run finished the put-back and did "
         "nothing more; the file is as it was before the earlier decode that was cut off"},
        {"put back, torn",
         [] {
             // UnchangedExceptLost appends the torn range, {0, 4096} shown as "bytes 0 to 4095",
             // to the state of the file before the earlier run.
             Facts f = facts(Cause::EarlierPutBackFinished, State::UnchangedExceptLost);
             f.earlierRun = RunKind::Transform;
             f.lost = {{0, 4096}};
             return f;
         },
         "was being put back by an earlier run when that run was cut off; this run finished the put-back and did "
         "nothing more; the file is as it was before the earlier run that was cut off, except bytes 0 to 4095, which a "
         "crash tore and which are lost"},
    };
    // Each row is labelled with SCOPED_TRACE, so a failing comparison names the row rather than
    // only the loop.
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name);
        // The error carries the same path that verdict() records, so a row's line and its journal
        // text name one file.
        const FileTransformError error("/home/a/letter.doc", line.make());
        EXPECT_EQ(messages::failureLine(error, kAdvice), file + line.expected);
    }
}

// The listing of interrupted runs words each journal from the verdict a run on its file reaches,
// with the same advice: what it says a run does is what a run does, and the reason a run gives
// for a refusal (the system's, the damage, the disk that became read-only) is the one it gives.
TEST(RunMessages, TheListingWordsTheVerdictARunReaches)
{
    using rewrite::journal::InterruptedRun;
    // Wraps a verdict in a listed journal named "j.journal". A header is made by default; rows
    // that pass false list a journal with no header, which is the case for the unreadable and
    // untrusted ones.
    const auto listedWith = [](Verdict v, bool header = true) {
        InterruptedRun run;
        run.name = "j.journal";
        run.verdict = std::move(v);
        // emplace gives a default-built header, so only its presence matters to the listing, not
        // any value in it.
        if (header) {
            run.header.emplace();
        }
        return run;
    };
    // Builds a Stale verdict with one reason, like stale() but without turning it into a refusal's
    // facts.
    const auto withStaleness = [](Staleness why) {
        Verdict v = verdict(Verdict::Kind::Stale);
        v.staleness = why;
        return v;
    };
    // Takes the verdict by value, marks its disk read-only and returns it, so it wraps any verdict
    // inline.
    const auto readOnly = [](Verdict v) {
        v.readOnly = "Read-only file system";
        return v;
    };
    // A damaged journal. Its reason "it is cut short" should also show in the refusal, which the
    // row checks through alsoRefused.
    const auto damaged = [] {
        Verdict v = verdict(Verdict::Kind::Unreadable);
        v.damage = Damage::CutShort;
        return v;
    };
    // A verdict carrying "Permission denied" as its system reason, optionally with an untrusted
    // folder, used by the unreadable and untrusted rows.
    const auto withReason = [](Verdict::Kind kind, bool folderUntrusted = false) {
        Verdict v = verdict(kind);
        v.systemReason = "Permission denied";
        v.folderUntrusted = folderUntrusted;
        return v;
    };
    // A listing row. The listing must match exactly; alsoRefused is a piece that refusalText of
    // the same verdict must contain, and it is left empty where a run goes on instead of refusing.
    struct Case {
        const char* name;
        InterruptedRun run;
        std::string listing;
        // What the run's refusal of the same verdict says too; none where a run goes on.
        std::string alsoRefused;
    };
    // A pending journal whose file moved. movedTo changes the listing to "pending under the file's
    // new name".
    InterruptedRun moved = listedWith(verdict(Verdict::Kind::Pending));
    moved.movedTo = "/home/a/renamed.doc";
    // A journal with a header but no verdict, its file gone. The listing needs no verdict here,
    // and the row has no refusal to check.
    InterruptedRun gone;
    gone.header.emplace();
    gone.fileGone = true;
    // Even with a BornSince verdict, a gone file is listed with the same text as the file with no
    // verdict. fileGone outranks the staleness.
    InterruptedRun goneBornSince = listedWith(withStaleness(Staleness::BornSince));
    goneBornSince.fileGone = true;
    // Appended to the listing of a read-only Pending or ChangedNothing journal. Its reason is also
    // what the refusal must contain.
    const std::string onceWritable =
        ", once its journal can be written again (it cannot now: Read-only file system; until then a run on its file "
        "changes nothing)";
    // The listing for a gone file: finishing is offered where it was moved, and clearing only if
    // it was deleted.
    const std::string goneText = "not at its path: moved or deleted (if it was moved, a run on it where it is now "
                                 "with the same password finishes it; only if it was deleted, <clears that journal>)";
    // BornSince and OnPathOnly share this listing, since in both cases the path now names another
    // file.
    const std::string otherFile = "stale: the path names another file now (replaced, restored from a backup, or its "
                                  "disk mounted again: if it is the same file, <resume finishes that run>)";
    // The five content staleness reasons share one listing, while each has a refusal text of its
    // own in the failure table.
    const std::string contents = "stale: the file's contents no longer match it (changed, or restored from a backup?)";
    // A row with an empty alsoRefused, such as pending or moved, is one where a run on the file
    // goes on, so it has no refusal text to compare.
    const std::vector<Case> cases = {
        {"pending", listedWith(verdict(Verdict::Kind::Pending)), "pending: a run with the same password finishes it",
         ""},
        {"pending, read-only", listedWith(readOnly(verdict(Verdict::Kind::Pending))),
         "pending: a run with the same password finishes it" + onceWritable, "Read-only file system"},
        {"moved", moved, "pending under the file's new name: a run on it with the same password finishes it", ""},
        {"changed nothing", listedWith(verdict(Verdict::Kind::ChangedNothing)),
         "nothing to finish (the run was cut off before it changed a byte): a run with any password removes its "
         "journal and runs afresh",
         ""},
        {"changed nothing, read-only", listedWith(readOnly(verdict(Verdict::Kind::ChangedNothing))),
         "nothing to finish (the run was cut off before it changed a byte): a run with any password removes its "
         "journal and runs afresh" +
             onceWritable,
         "Read-only file system"},
        {"ended", listedWith(verdict(Verdict::Kind::Ended)),
         "nothing to finish (the run ended; only its journal was left)", ""},
        {"gone", gone, goneText, ""},
        {"gone: a new file has its identity", goneBornSince, goneText, ""},
        {"length changed", listedWith(withStaleness(Staleness::LengthChanged)),
         "stale: the file's length has changed (it is partly transformed: restoring its length, from a backup or by "
         "putting back what was cut, lets a run with the same password finish it; only if that cannot be done, "
         "<clears that journal>, and the file stays partly transformed)",
         "<clears that journal>"},
        {"born since, on its path", listedWith(withStaleness(Staleness::BornSince)), otherFile,
         "<resume finishes that run>"},
        {"on its path only", listedWith(verdict(Verdict::Kind::OnPathOnly)), otherFile, "<resume finishes that run>"},
        {"not shown the same", listedWith(withStaleness(Staleness::NotShownSame)),
         "stale: parts of it hold neither the bytes the run found nor those it was writing, and nothing shows it is "
         "the same file (if it is, <resume finishes that run>)",
         "<resume finishes that run>"},
        {"another file's journal", listedWith(withStaleness(Staleness::AnotherFile)), contents, "<clears that journal>"},
        {"does not fit", listedWith(withStaleness(Staleness::DoesNotFit)), contents, "<clears that journal>"},
        {"contents changed", listedWith(withStaleness(Staleness::ContentsChanged)), contents, "<clears that journal>"},
        {"cut short", listedWith(withStaleness(Staleness::CutShort)), contents, "<clears that journal>"},
        {"nothing matches", listedWith(withStaleness(Staleness::NothingMatches)), contents, "<clears that journal>"},
        {"damaged", listedWith(damaged(), false),
         "unreadable: a run on its file is refused until it is cleared (it is cut short)", "(it is cut short)"},
        {"not read", listedWith(withReason(Verdict::Kind::Unreadable), false),
         "unreadable: a run on its file is refused until it is cleared (Permission denied)", "(Permission denied)"},
        {"not trusted", listedWith(withReason(Verdict::Kind::Untrusted), false),
         "not trusted, so not opened: a run on its file is refused until it is cleared (Permission denied)",
         "(Permission denied)"},
        {"folder not trusted", listedWith(withReason(Verdict::Kind::Untrusted, true), false),
         "not trusted, so not opened: a run on its file is refused until the state folder is yours and writable by "
         "you alone (Permission denied)",
         "make the state folder and its journals yours and writable by you alone"},
        {"in progress", listedWith(verdict(Verdict::Kind::InProgress)), "a run on it is in progress",
         "is in use by another transform"},
    };
    // Each row is checked twice: the listing is compared word for word, then, where a refusal is
    // expected, as a substring of refusalText.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messages::listingText(c.run, kAdvice), c.listing);
        // The ASSERT keeps the dereference below from running on a journal with no verdict. It
        // fails the row instead of going on.
        if (!c.alsoRefused.empty()) {
            ASSERT_TRUE(c.run.verdict);
            const std::string refused = messages::refusalText(*c.run.verdict, kAdvice);
            // Only a piece is searched for, so the refusal's own wording can differ from the
            // listing while giving the same reason and advice. The full text is printed on
            // failure.
            EXPECT_NE(refused.find(c.alsoRefused), std::string::npos) << refused;
        }
    }
}

// Every notice kind is checked against one notice carrying every field. Each kind's text uses only
// the fields it needs.
TEST(RunMessages, EveryNoticeWordForWord)
{
    using Kind = rewrite::Notice::Kind;
    // The earlier run kind decides "an earlier encode of" against "an earlier run on", as the two
    // Finishing rows show.
    struct Case {
        Kind kind;
        RunKind earlier;
        std::string expected;
    };
    // A field a kind does not use must not leak into its text; for example, Finishing shows the
    // percent but not the lost ranges.
    const std::vector<Case> cases = {
        {Kind::NoJournal, RunKind::Transform,
         "no crash journal can be kept for \"/a b\" (No space left on device): if this run is cut off by a crash or a "
         "power cut, the file cannot be recovered"},
        {Kind::JournalNotRemoved, RunKind::Transform,
         "the crash journal of \"/a b\" could not be removed (No space left on device); <list shows it>"},
        {Kind::Finishing, RunKind::Encode, "an earlier encode of \"/a b\" stopped at 41%; finishing it"},
        {Kind::Finishing, RunKind::Transform, "an earlier run on \"/a b\" stopped at 41%; finishing it"},
        {Kind::FinishingWholeDone, RunKind::Decode,
         "an earlier decode of \"/a b\" was cut off after it had rewritten every byte, before its end was recorded; "
         "finishing it"},
        {Kind::FinishingPutBack, RunKind::Transform,
         "an earlier run on \"/a b\" was putting the file back when it stopped (41% still to put back); finishing the "
         "put-back"},
        {Kind::EarlierRunChangedNothing, RunKind::Encode,
         "an earlier encode of \"/a b\" was cut off, but the file is as it was before that run; its journal is removed"},
        {Kind::EarlierRunEnded, RunKind::Transform,
         "an earlier run on \"/a b\" had already ended, but a crash had torn bytes 10 to 19, 4096 to 4099, which are "
         "lost; only its journal was left behind, and it is cleared now: there is nothing to finish, and this run "
         "does what it was asked"},
    };
    // The same fields are set for every kind: percent 41, two lost ranges and a failure reason.
    for (const Case& c : cases) {
        rewrite::Notice notice;
        notice.kind = c.kind;
        notice.fileName = "/a b";
        notice.earlierRun = c.earlier;
        notice.percent = 41;
        notice.lost = {{10, 20}, {4096, 4100}};
        notice.failure = JournalFailure::system("No space left on device");
        EXPECT_EQ(messages::noticeText(notice, kAdvice), c.expected);
    }
    // A run that had ended with nothing torn is told of all the same: it is not finished again.
    rewrite::Notice ended;
    // No lost ranges, so the torn-bytes clause drops out of the EarlierRunEnded text. The journal
    // defaults to being reported as cleared.
    ended.kind = Kind::EarlierRunEnded;
    ended.fileName = "/a b";
    ended.earlierRun = RunKind::Encode;
    EXPECT_EQ(messages::noticeText(ended, kAdvice),
              "an earlier encode of \"/a b\" had already ended; only its journal was left behind, and it is cleared "
              "now: there is nothing to finish, and this run does what it was asked");
    // Where it could not be removed (a read-only state folder), it is not said to be cleared.
    ended.journalRemoved = false;
    ended.failure = JournalFailure::system("Read-only file system");
    EXPECT_EQ(messages::noticeText(ended, kAdvice),
              "an earlier encode of \"/a b\" had already ended; only its journal was left behind, and it cannot be "
              "cleared now (Read-only file system): there is nothing to finish, and this run does what it was asked");
}

// A journal's own troubles, and a path in UTF-8 whatever the system's encoding of it.
TEST(RunMessages, JournalTroublesAndNames)
{
    // Every JournalFailure problem that has no system reason has its own fixed text.
    const std::vector<std::pair<JournalFailure::Problem, std::string>> problems = {
        {JournalFailure::Problem::PathTooLong, "the file's path is too long to record"},
        {JournalFailure::Problem::OutOfBounds, "the journal's bounds do not hold for this file"},
        {JournalFailure::Problem::GoneOnceMade, "it was gone as soon as it was made"},
        {JournalFailure::Problem::TooManyTornRanges, "too many torn ranges to record"},
        {JournalFailure::Problem::RecordTooLarge, "a record is larger than its slot"},
    };
    // JournalFailure::of builds the failure from a problem alone, as the "journal left behind" row
    // does before adding its removal reason.
    for (const auto& [problem, text] : problems) {
        EXPECT_EQ(messages::journalFailureText(JournalFailure::of(problem)), text);
    }
    // Each damage has a fixed clause. These are the words refusals and listings put in brackets,
    // as "it is empty" and "it is cut short" show above.
    const std::vector<std::pair<Damage, std::string>> damages = {
        {Damage::Empty, "it is empty"},
        {Damage::NotAJournal, "it is not a journal of this program, or its header is damaged"},
        {Damage::HeaderCutShort, "its header is damaged or cut short"},
        {Damage::HeaderDamaged, "its header is damaged"},
        {Damage::ImpossibleSizes, "its header holds sizes no run can have made"},
        {Damage::CutShort, "it is cut short"},
        {Damage::NoWholeRecord, "neither of its records can be read"},
    };
    for (const auto& [damage, text] : damages) {
        EXPECT_EQ(messages::damageText(damage), text);
    }
    // The path built from UTF-8 bytes equals the one built from a u8 literal of the same
    // characters, whatever narrow encoding the system uses.
    EXPECT_EQ(messages::pathFromUtf8("/tmp/K\xC3\xB6ln"), std::filesystem::path(u8"/tmp/K\u00f6ln"));
    // Ranges are half-open, and each is shown as first to last byte inclusive: {0, 1} is "0 to 0"
    // and {7, 4096} is "7 to 4095". They are joined by commas.
    EXPECT_EQ(messages::byteRanges({{0, 1}, {7, 4096}}), "bytes 0 to 0, 7 to 4095");
}

// A name is one piece of one line: what could split the line or act on a terminal is shown as a
// shell's $'...' escape (as GNU ls shows it), and only then; an ordinary name keeps its double
// quotes and every character of it, spaces, accents and emoji included.
TEST(RunMessages, NamesAreQuotedSoThatNoneSplitsOrForgesALine)
{
    // quoted and text are compared separately. An ordinary name keeps its double quotes only in
    // quoted, while an escaped name reads the same in both.
    const struct {
        const char* name;
        std::string path;   // UTF-8 bytes, or not
        std::string quoted;
        std::string text;
    } cases[] = {
        {"ordinary", "/tmp/K\xC3\xB6ln \xE6\x97\xA5 \xF0\x9F\x98\x80.txt",
         "\"/tmp/K\xC3\xB6ln \xE6\x97\xA5 \xF0\x9F\x98\x80.txt\"", "/tmp/K\xC3\xB6ln \xE6\x97\xA5 \xF0\x9F\x98\x80.txt"},
        {"quotes of both kinds", "t/it's \"b\".pdf", "\"t/it's \"b\".pdf\"", "t/it's \"b\".pdf"},
        {"newline", "t/a\nb.pdf", "'t/a'$'\\n''b.pdf'", "'t/a'$'\\n''b.pdf'"},
        {"a forged line", "t/x.pdf: transformed\nt/y.pdf", "'t/x.pdf: transformed'$'\\n''t/y.pdf'",
         "'t/x.pdf: transformed'$'\\n''t/y.pdf'"},
        {"carriage return and tab at the ends", "\r\tb\r", "$'\\r\\t''b'$'\\r'", "$'\\r\\t''b'$'\\r'"},
        {"terminal escape", "a\x1b[2Jb", "'a'$'\\033''[2Jb'", "'a'$'\\033''[2Jb'"},
        {"DEL and a C1 control", "a\x7f\xC2\x9B", "'a'$'\\177\\302\\233'", "'a'$'\\177\\302\\233'"},
        {"a line separator", "a\xE2\x80\xA8" "b", "'a'$'\\342\\200\\250''b'", "'a'$'\\342\\200\\250''b'"},
        {"a right-to-left override", "evil\xE2\x80\xAE" "fdp.exe", "'evil'$'\\342\\200\\256''fdp.exe'",
         "'evil'$'\\342\\200\\256''fdp.exe'"},
        {"not UTF-8, with a quote", "it's \xFF", "'it'\\''s '$'\\377'", "'it'\\''s '$'\\377'"},
    };
    // Each case is labelled with its name, so a failure shows which kind of name broke the
    // quoting.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Where paths are stored as wide characters, a byte that is not UTF-8 cannot be held, so
        // the case whose name starts with "not" is skipped.
        if (std::is_same_v<std::filesystem::path::value_type, wchar_t> && std::string_view(c.name).starts_with("not")) {
            continue;   // a Windows name is UTF-16: every name is text there
        }
        // The path goes through pathFromUtf8 first, so the quoting is checked on the path the
        // program would hold, not on raw bytes.
        const std::filesystem::path path = messages::pathFromUtf8(c.path);
        EXPECT_EQ(messages::quoted(path), c.quoted);
        EXPECT_EQ(messages::pathText(path), c.text);
    }
    // Every line that names a file names it so.
    const FileTransformError open("t/a\nb.pdf", facts(Cause::Open, State::Unchanged, "Permission denied"));
    // A failure line uses the same quoting, so a newline in a name cannot start a line that looks
    // like another message.
    EXPECT_EQ(messages::failureLine(open, kAdvice),
              "'t/a'$'\\n''b.pdf' cannot be opened: Permission denied; the file is unchanged");
}

// Each run kind has exactly one word for each form a sentence needs. A Transform is called "a run"
// rather than "a transform".
TEST(RunMessages, ARunsKindIsNamedOneWay)
{
    using messages::RunForm;
    // One row per kind, with a column per form in the order the loop checks them.
    const struct {
        RunKind kind;
        const char* done;
        const char* a;
        const char* anEarlier;
        const char* theEarlier;
    } kinds[] = {
        {RunKind::Encode, "encoded", "an encode", "an earlier encode", "the earlier encode"},
        {RunKind::Decode, "decoded", "a decode", "an earlier decode", "the earlier decode"},
        {RunKind::Transform, "transformed", "a run", "an earlier run", "the earlier run"},
    };
    // All four forms are checked for every kind, so no sentence can name one kind two ways.
    for (const auto& k : kinds) {
        EXPECT_EQ(messages::runName(k.kind, RunForm::Done), k.done);
        EXPECT_EQ(messages::runName(k.kind, RunForm::A), k.a);
        EXPECT_EQ(messages::runName(k.kind, RunForm::AnEarlier), k.anEarlier);
        EXPECT_EQ(messages::runName(k.kind, RunForm::TheEarlier), k.theEarlier);
    }
}

} // namespace

// What fills a sentence is never read as a sentence: a file or a system reason with braces in it
// stands as it is, whichever placeholder it happens to name.
TEST(RunMessages, BracesInANameOrAReasonStandAsTheyAre)
{
    // The path holds "{reason}" and the system reason holds "{file}". Both stand as written, so
    // neither is taken for a placeholder when the line is filled.
    const FileTransformError open("/tmp/{reason}.doc", facts(Cause::Open, State::Unchanged, "no {file} here"));
    EXPECT_EQ(messages::failureLine(open, kAdvice),
              "\"/tmp/{reason}.doc\" cannot be opened: no {file} here; the file is unchanged");

    // The system reason names a real placeholder of the advice, yet stays literal, while the kept
    // tail's own placeholder is still filled with the advice text.
    Verdict unreadable = verdict(Verdict::Kind::Unreadable);
    unreadable.systemReason = "{clearsThatJournal}";
    EXPECT_EQ(messages::refusalText(unreadable, kAdvice),
              "has a crash journal that cannot be read ({clearsThatJournal}), which may be an earlier run's that was "
              "cut off; nothing was changed (<clears that journal>)");

    // Substitution is one pass over the template: {a} becomes "{b}" and {b} becomes "{a}" without
    // being replaced again, and an unused key changes nothing.
    EXPECT_EQ(messages::fill("{a} and {b}", {{"b", "{a}"}, {"a", "{b}"}, {"unused", "x"}}), "{b} and {a}");
}
