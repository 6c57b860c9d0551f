#pragma once
// The list of the window for many files: a row per file, with its name and folder, its size, what
// it is now and what the passwords would make of it, a tick, and what became of it.
//
// A row carries the look's verdict itself (look::Fit, the one the dialogs and brindlemox-cli's
// --decode and --encode have), never a judgement of its own: the ticks follow it as the command
// line decides which files to transform, and a tick by hand against it asks the question the
// dialogs ask.

#include "dialogs/DialogMode.h"
#include "dialogs/ManyFilesFacts.h"
#include "look/FileLook.h"
#include "rewrite/batch/Batch.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dialogs {

// One row: one file, or an entry that stands in the list only to say why it is left alone (a link,
// a folder that cannot be read).
struct FileRow {
    enum class Stage {
        Listed,       // not dealt with by a run since the passwords or the files last changed
        Refused,      // never rewritten: `left` says why; it cannot be ticked
        InHand,       // being rewritten now
        Done,         // rewritten as asked, its result written, or copied as it is (`outcome`)
        Failed,       // the run of this file did not complete: `outcome` says what became of it
        NotTicked,    // left alone by the last run: it was not ticked (`leftAs` says why)
        NotReached,   // left alone because the run was stopped before it
    };

    std::filesystem::path path;
    // Where it stands below what was named (rewrite::batch::Found::place): a run into a folder
    // writes its result there.
    std::filesystem::path place;
    QString name;     // the file's own name
    QString folder;   // the folder it is in, as the system writes it
    std::uint64_t size = 0;
    // What the file was when it was last looked at: at its turn a file that is no longer that is
    // not touched.
    std::optional<rewrite::batch::FileStamp> stamp;
    Stage stage = Stage::Listed;
    std::optional<rewrite::batch::Found> left;           // Stage::Refused: the walk's entry
    std::optional<rewrite::batch::FileOutcome> outcome;  // Done, Failed: what became of the file
    DialogMode ranAs = DialogMode::Decode;               // the way of the run that dealt with it
    std::optional<LeftReason> leftAs;                    // NotTicked: why
    bool replacing = false;   // its run into a folder was to replace a result that was there

    // The look: `looked` once a look with the current passwords has come back. `fit` is its
    // verdict; with `passwordsLooked` 0 it was a look at the file alone, which tells only what it
    // is as it stands (or why that cannot be told).
    bool looked = false;
    look::Fit fit;
    std::size_t passwordsLooked = 0;
    // Why the file cannot be rewritten in place (platform::whyNotWritable), as the look found it.
    std::optional<std::string> unwritable;

    std::optional<bool> tickedByHand;   // the person's tick, which wins over the look's
    // A hidden or a system file (as the dialogs' existence test tells them): not ticked unless by
    // hand, as the dialogs change only ordinary, visible files.
    bool hiddenOrSystem = false;
};

// The password a ticked row's file is run with: an index into the look's passwords, or none for
// a file whose earlier run was cut off (that run's own password finishes it, each tried in turn).
struct RunPassword {
    std::optional<std::size_t> index;
};

class FileTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { FileColumn, StateColumn, SizeColumn, NowColumn, AfterColumn, FolderColumn, ColumnCount };

    explicit FileTableModel(QObject* parent = nullptr);

    void setRows(std::vector<FileRow> rows);
    const std::vector<FileRow>& rows() const { return rows_; }
    FileRow& row(std::size_t index) { return rows_[index]; }
    // Tells the views that row `index` changed.
    void rowChanged(std::size_t index);
    void everyRowChanged();

    // The direction the ticks and the rows' states are for. Ticks set by hand are dropped when it
    // changes: they were for the other one.
    void setDirection(DialogMode direction);
    DialogMode direction() const { return direction_; }
    // The numbers of the passwords the looks are made with, in their order (a password is named by
    // the number of its box). Ticks set by hand against a doubt are dropped when they change: the
    // question was about a look with the others.
    void setPasswordNumbers(PasswordNumbers numbers);
    const PasswordNumbers& passwordNumbers() const { return numbers_; }
    // Where a run's results go: into a folder, a file whose earlier run was cut off cannot be done.
    void setResultsGo(ResultsGo where);
    ResultsGo resultsGo() const { return where_; }

    // Whether row `index` would be done by a run now: its own tick, or the look's.
    bool isTicked(std::size_t index) const;
    int tickedCount() const;
    std::uint64_t tickedBytes() const;
    // Whether row `index` can be ticked: a run would have a password for it.
    bool canBeTicked(std::size_t index) const;
    // The doubt the dialogs would ask about before rewriting row `index`'s file, where its verdict
    // is one they ask about; a tick by hand asks it first.
    std::optional<look::Doubt> doubt(std::size_t index) const;
    // The kind the question about `doubt(index)` names: what the file is, or what its start would
    // become (a nearly-right password).
    QString doubtKind(std::size_t index) const;
    // The password a run would take for row `index` (which can be ticked).
    RunPassword runPassword(std::size_t index) const;
    // Why row `index` is not ticked.
    LeftReason leftReason(std::size_t index) const;

    // Ticks or unticks row `index` by hand, without the question (the window has asked it).
    void tickByHand(std::size_t index, bool ticked);
    // While a run goes the ticks stay as they are.
    void setLocked(bool locked) { locked_ = locked; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The state column's text for row `index`: what became of it, or what a run would do.
    QString stateText(std::size_t index) const;

signals:
    // A tick by hand of row `row` waits for the question the dialogs ask about its doubt.
    void tickQuestioned(std::size_t row);
    // The ticks may have changed (a row's tick, the look, the direction).
    void ticksChanged();

private:
    QString verdictText(std::size_t index) const;
    bool tickedByLook(std::size_t index) const;

    std::vector<FileRow> rows_;
    DialogMode direction_ = DialogMode::Decode;
    PasswordNumbers numbers_;
    ResultsGo where_ = ResultsGo::InPlace;
    bool locked_ = false;
};

} // namespace dialogs
