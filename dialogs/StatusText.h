#pragma once
// The one place of the texts of the dialogs and of the window for many files: what the status
// line and a row say about a run, as functions of what happened and the mode; their fixed texts
// (the status line's own lines, the box before a run, the file dialogs' titles). Only the names
// of the window's columns live with its table (FileTableModel), as a window's captions live in
// its definition. The status label fits a line itself (StatusLabel).

#include "dialogs/DialogMode.h"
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

#include <exception>
#include <optional>
#include <string>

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
StatusLine saveFailureStatus(const rewrite::TransformIntoError& error, DialogMode mode);
QString waitTitle(DialogMode mode);

// ---- The window for many files ---------------------------------------------------------------

// Why a file's row is not ticked, for a rewrite in `mode` that looks wrong for `doubt`; the file is
// of the kind `kindNow` (when known).
QString rowDoubtStatus(Doubt doubt, DialogMode mode, const QString& kindNow);
// A row whose file is being looked at.
QString rowBeingLookedAtStatus();
// A row ticked by hand against the look's `doubt` (its words), or unticked by hand.
QString rowTickedByHandStatus(const QString& doubt);
QString rowUntickedByHandStatus();
// A kind as a row shows it: its name, or that it is of no known kind.
QString rowKindText(const look::FileKind& kind);
// A row as a screen reader reads it: the file, whether it is ticked, and its state.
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
// A row that was looked at and looks right for `mode`.
QString rowLooksRightStatus(DialogMode mode);
// A row whose file is too short, or cannot be read, to be judged: it is ticked all the same.
QString rowNotJudgedStatus();
// A hidden or system file, not ticked unless by hand.
QString rowHiddenStatus();
// A row's file in hand.
QString rowInHandStatus(DialogMode mode);
// What became of a row's file in a run of `mode`: rewritten, its result written, failed, stopped,
// changed since the look, not reached.
QString rowOutcomeStatus(const rewrite::batch::FileOutcome& outcome, DialogMode mode);
// A row that was not ticked when the run began: its file was not touched.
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

// What a whole run came to, in one line, from its tally: the files done, those that only had an
// earlier run finished, changed since the look, failed, `notTicked` left alone, and after a stop
// the file that was in hand and those not reached. `folder`: where the results went; empty in place.
QString manyFilesSummary(const rewrite::batch::Tally& tally, int notTicked, DialogMode mode, const QString& folder);
// The question before a run over `ticked` files in `mode`, `unticked` of them left alone.
QString manyFilesQuestion(DialogMode mode, int ticked, int unticked);
// The line while a run goes: `done` of `total` files, the file in hand.
StatusLine manyFilesProgressStatus(DialogMode mode, int done, int total, const QString& inHand);
// Nothing is ticked: the buttons have nothing to do.
QString nothingTickedStatus();
// The password typed again for an encode differs: nothing was done.
QString manyFilesPasswordsDifferStatus();
// The run was not begun: the question was answered No.
QString manyFilesNotBegunStatus();

// ---- The window for many files, each result into a folder ------------------------------------

// Where the results of a run will go: in place (no folder), or into `folder`.
QString resultsChoiceStatus(const QString& folder);
// Into a folder was chosen, but no folder yet.
QString noResultsFolderStatus();
// The folder chosen cannot take the results (`why`: missing, not a folder, not writable).
QString resultsFolderRefusal(const QString& folder, const QString& why);
// The results cannot all be written there (two on one name, one on a file to rewrite).
QString resultNamesRefusal(const rewrite::batch::ResultsRefusal& refusal, const QString& folder);
// The question before a run into `folder`.
QString manyFilesIntoQuestion(DialogMode mode, int ticked, int unticked, const QString& folder);

// ---- Fitting a line into the label -----------------------------------------------------------

// Shows `line` in the one-line label `label` (see fitLine): the shortenable part is shortened
// first. A dialog's status line, a StatusLabel, takes it whole with StatusLabel::setLine.
void showStatus(QLabel& label, const StatusLine& line);

} // namespace dialogs
