#pragma once
// The one place of the texts of the dialogs and of the window for many files: what the status
// line and a row say about a run, as functions of what happened and the mode; their fixed texts
// (the status line's own lines, the box before a run, the file dialogs' titles). Only the names
// of the window's columns live with its table (FileTableModel), as a window's captions live in
// its definition. The status label fits a line itself (StatusLabel).

#include "dialogs/DialogMode.h"
#include "dialogs/ManyFilesFacts.h"
#include "look/FileLook.h"
#include "messages/RunMessages.h"
#include "platform/FileExistence.h"
#include "rewrite/batch/Batch.h"
#include "rewrite/Notice.h"
#include "rewrite/TransformFile.h"
#include "rewrite/batch/ResultNames.h"
#include "rewrite/batch/Tally.h"
#include "rewrite/TransformInto.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;

namespace dialogs {

using look::Doubt;

// One line of the status label. `shortenable` is a part of `text` (a file's name, a list of byte
// ranges) that may be shortened in the middle when the line is wider than the label; the words
// that say what became of the file never are.
struct StatusLine {
    QString text;
    QString shortenable;
    // What a screen reader says for the line, where it differs from `text` (a file named by its
    // name before its folder); empty: `text`.
    QString spoken = {};
};

// The line for a run that did not complete: what became of the file first, then why.
StatusLine failureStatus(const rewrite::FileTransformError& error, DialogMode mode);
// The same for whatever a run threw (a FileTransformError or anything else).
StatusLine failureStatus(const std::exception_ptr& failure, DialogMode mode);

// The refusal when a run that was cut off with another password holds the file. `earlierRun`
// names what that run was asked to do, when it is known; the line then says which way it went.
QString earlierRunRefusal(std::optional<rewrite::RunKind> earlierRun);

// The line for a run in dialog `mode` that only finished an earlier, cut-off run of kind `earlier`
// and did nothing of its own: the state the file is in now, and what to do for what was asked.
QString earlierRunFinished(rewrite::RunKind earlier, DialogMode mode);
// The line for a run in dialog `mode` that did what was asked after it found that an earlier run
// of kind `earlier` had already ended (only its journal was left): not what a person who pressed
// the button to let that run finish expects, so the dialog says it and stays open.
QString earlierRunHadEnded(rewrite::RunKind earlier, DialogMode mode);

// How a dialog tells its user to clear, list or resume a crash journal: what to run, from a
// terminal, and where the journals are kept.
messages::JournalAdvice windowAdvice();

// What the engine tells during a run (an earlier run being finished, no crash journal), as a line.
QString noticeText(const rewrite::Notice& notice);

// A line told by the engine during a run, in which the file's name `fileName` may be shortened.
StatusLine engineNotice(const QString& notice, const QString& fileName);

// ---- The dialogs' fixed texts ----------------------------------------------------------------

// The file dialog's title, the same in both modes: 41 characters, four blanks before the name.
QString browseTitle();

// The status line while the password is shorter than the password rule allows.
QString shortPasswordStatus();
// The password box lost the focus while the file-name box was empty.
QString fileNameRequiredStatus();
// The action button was pressed and no file of that name exists.
QString fileDoesNotExistStatus();
// The action button was pressed with a name that leads to `kind`, which the dialogs do not
// rewrite: what the entry is, and that nothing was done. "This file does not exist." only when
// nothing is there. Empty for an ordinary file, which passes.
QString entryRefusedStatus(platform::EntryKind kind);
// The action button was pressed with a name that cannot even be spelled as a path.
StatusLine unusableNameStatus();
// The password box refused what was typed or pasted, for a character that a password cannot hold.
QString refusedCharacterStatus();
// The file exists; shown before the box that asks the user to wait.
QString writingFileStatus();
// A long run's progress: `percent` done of `size` (a size as people read it, "1.5 MiB").
QString writingProgressStatus(int percent, const QString& size);
// The same behind a line told by the engine (an earlier run being finished).
StatusLine noticeProgressStatus(const StatusLine& notice, int percent, const QString& size);
// The file was rewritten as asked. Spoken, the line names the file by its name before its folder:
// the name is what tells two files apart, and a long folder would keep it from being heard.
StatusLine fileWrittenStatus(const QString& fileName);
// The password typed again, before encoding, was not the one in the password box.
QString passwordsDifferStatus();
// What a screen reader calls a dialog of the caption `caption` opened on the file `fileName`:
// the caption, and the file by its name before its folder.
QString windowNameForFile(const QString& caption, const QString& fileName);

// The question before a rewrite in `mode` that looks wrong for `doubt`, about the file called
// `fileName` (its name alone), with `kind` the kind the doubt names: what the file is now
// (NotEncoded), or what its start would become (RestDoesNotDecode). Why, and whether to go on. It
// is asked in a box with the title of the box before a run.
QString doubtQuestion(Doubt doubt, DialogMode mode, const QString& fileName, const QString& kind);
// The question was answered No: nothing was done.
QString notRewrittenStatus(DialogMode mode);

// The box before a run: its prompt and its title.
QString waitPrompt(DialogMode mode);

// A file that cannot be rewritten in place (`why`, as platform::whyNotWritable says it): the
// question whether to save the result elsewhere instead, the Save As dialog's title, and the line
// when no place was chosen.
QString cannotRewriteQuestion(DialogMode mode, const QString& fileName, const std::string& why);
QString saveResultTitle(DialogMode mode);
QString notSavedStatus(DialogMode mode);
// The line for a result that was not saved (the file itself is unchanged, whatever happened).
// `outputShown`: how the result's name is shown (a row names it below the results' folder); empty:
// its whole path.
StatusLine saveFailureStatus(const rewrite::TransformIntoError& error, DialogMode mode,
                             const QString& outputShown = {});
QString waitTitle(DialogMode mode);

// ---- The window for many files ---------------------------------------------------------------

// Why a file's row is not ticked, for a rewrite in `mode` that looks wrong for `doubt` (with one
// password); the file is of the kind `kind`: what it is now, or for RestDoesNotDecode what its
// start would become.
QString rowDoubtStatus(Doubt doubt, DialogMode mode, const QString& kind);
// What the look's verdict `fit` says of a row, for a run in `mode` with the passwords `numbers`
// (none: a look at the file as it stands) and its results going `where`: whether it looks right,
// with which password, or why it is not ticked.
QString rowFitStatus(const look::Fit& fit, DialogMode mode, const PasswordNumbers& numbers, ResultsGo where);
// What the passwords would make of the file, as a row's column shows it: the kind, and with several
// passwords the one that fits; or none, more than one.
QString rowAfterText(const look::Fit& fit, const PasswordNumbers& numbers);
// A ticked row's `verdict`, for a file that cannot be rewritten in place (`why`, as
// platform::whyNotWritable says it).
QString rowCannotRewriteInPlaceStatus(const QString& verdict, const std::string& why);
// A row whose file is being looked at.
QString rowBeingLookedAtStatus();
// A row ticked by hand against the look's `doubt` (its words), or unticked by hand.
QString rowTickedByHandStatus(const QString& doubt);
QString rowUntickedByHandStatus();
// A kind as a row shows it: its name, or that it is of no known kind.
QString rowKindText(const look::FileKind& kind);
// A size as a row shows it ("150.0 MiB"), and the widest such text, which the column must hold.
QString rowSizeText(std::uint64_t bytes);
QString widestRowSizeText();
// A row as a screen reader reads it: the file, whether it is ticked (where its state does not say
// so first), and its state.
QString rowSpokenText(const QString& name, bool ticked, const QString& state);
// A run not begun because the password cannot be used (`why`).
QString passwordRefusedStatus(const QString& why);
// A run waits for the look at the files to end.
QString lookingBeforeRunStatus();
// Why a folder cannot take results: it is not a folder, or it is not there.
QString notAFolderReason();
QString noSuchFolderReason();
// The title of the dialog that chooses the folder for the results.
QString resultsFolderTitle();
// A row's state while the password is still too short to say what the file would become.
QString rowWaitsForPasswordStatus();
// A hidden or system file, not ticked unless by hand.
QString rowHiddenStatus();
// A row's file in hand.
QString rowInHandStatus(DialogMode mode);

// What a row needs to word its outcome: the run's passwords, where its result went below the
// results' folder, and whether that result was to replace one there.
struct RowRun {
    PasswordNumbers numbers{};
    std::filesystem::path place{};
    bool replacing = false;
};
// What became of a row's file in a run of `mode`: rewritten, its result written (named below the
// results' folder, which the summary names), copied, failed, stopped, changed since the look.
QString rowOutcomeStatus(const rewrite::batch::FileOutcome& outcome, DialogMode mode, const RowRun& run);
// A row that was not ticked when the run began: its file was not touched. (The least width of
// the State column holds it.)
QString rowNotTickedStatus();
// A row the run did not reach: it was stopped before, so the file was not touched.
QString rowNotReachedStatus();
// An entry the walk found and left alone (a link, a folder that cannot be read, a second name of
// a file already listed): what it is, and that it was left alone.
QString rowLeftStatus(const rewrite::batch::Found& found);
// Nothing that was named is a file that can be rewritten.
QString nothingToDoStatus();
// A stop was asked for: the file in hand is being put back.
QString stoppingStatus();

// Why a file was left out of a run, in a few words for the summary ("not encoded"), with
// `passwords` the number of passwords the run had.
QString leftReasonShort(LeftReason reason, std::size_t passwords);
// What a whole run came to, in one line, from its tally: the files done (with several passwords,
// how many with each), copied as they are and why, left and why, those that only had an earlier
// run finished, changed since the look, failed, and after a stop the file that was in hand and
// those not reached. `folder`: where the results went; empty in place.
QString manyFilesSummary(const rewrite::batch::Tally& tally, DialogMode mode, const QString& folder,
                         const PasswordNumbers& numbers);

// What a run is about to do, as its question says it.
struct RunAsked {
    DialogMode mode = DialogMode::Decode;
    int ticked = 0;
    std::vector<std::pair<int, int>> byPassword{};   // (password number, ticked files), with several
    int left = 0;                                    // files not ticked
    bool copyRest = false;                           // those copied as they are into the folder
    QString folder{};                                // empty: in place
};
// The question before a run.
QString manyFilesQuestion(const RunAsked& run);
// The line while a run goes: file `number` of `total`, the file in hand.
StatusLine manyFilesProgressStatus(DialogMode mode, int number, int total, const QString& inHand);
// Nothing is ticked: the buttons have nothing to do.
QString nothingTickedStatus();
// The password typed again for an encode differs: nothing was done.
QString manyFilesPasswordsDifferStatus();
// The run was not begun: the question was answered No.
QString manyFilesNotBegunStatus();
// How many files are ticked, and their bytes, beside the buttons.
QString tickedCountText(int ticked, std::uint64_t bytes);

// ---- The window for many files, its passwords -------------------------------------------------

// What a screen reader calls password box `number`.
QString passwordBoxName(int number);
// Encoding takes one password: the others must be emptied first (`count` boxes hold one).
QString encodeTakesOnePasswordStatus(int count);
// Box `later` holds the same password as box `earlier`: it is left out.
QString samePasswordStatus(int earlier, int later);
// Box `number` holds a password shorter than the password rule allows.
QString shortPasswordInBoxStatus(int number);

// ---- The window for many files, each result into a folder ------------------------------------

// Where the results of a run will go: in place (no folder), or into `folder`.
QString resultsChoiceStatus(const QString& folder);
// Into a folder was chosen, but no folder yet.
QString noResultsFolderStatus();
// The folder chosen cannot take the results (`why`: missing, not a folder, not writable).
QString resultsFolderRefusal(const QString& folder, const QString& why);
// The results cannot all be written there (two on one name, one on a file to rewrite).
QString resultNamesRefusal(const rewrite::batch::ResultsRefusal& refusal, const QString& folder);
// `cannot` of the files listed cannot be rewritten in place (`why` of the first, as
// platform::whyNotWritable says it): the line the look leaves, and the question a run in place
// over `ticked` files asks: whether to write the results into a folder instead.
QString cannotRewriteInPlaceStatus(int cannot, const std::string& why);
QString cannotRewriteManyQuestion(DialogMode mode, int cannot, int ticked, const std::string& why);
// `existing` of the results have a file under their name in `folder` already: whether to replace
// them (No keeps them, and leaves their files out of the run).
QString resultsExistQuestion(DialogMode mode, int existing, const QString& folder);

// ---- Fitting a line into the label -----------------------------------------------------------

// Shows `line` in the one-line label `label` (see fitLine): the shortenable part is shortened
// first. A dialog's status line, a StatusLabel, takes it whole with StatusLabel::setLine.
void showStatus(QLabel& label, const StatusLine& line);

} // namespace dialogs
