#pragma once
// The list of the window for many files: a row per file, with its name and folder, its size, what
// it is now and what it would become with the password, a tick, and what became of it.

#include "dialogs/DialogMode.h"
#include "look/FileLook.h"
#include "rewrite/batch/Batch.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace dialogs {

// One row: one file, or an entry that stands in the list only to say why it is left alone (a link,
// a folder that cannot be read).
struct FileRow {
    enum class Stage {
        Listed,       // not run yet
        Refused,      // never rewritten: `left` says why; it cannot be ticked
        InHand,       // being rewritten now
        Done,         // rewritten as asked, on the disk, or its result written (`outcome`)
        Failed,       // the run of this file did not complete: `outcome` says what became of it
        NotTicked,    // left alone by a run because it was not ticked
        NotReached,   // left alone because the run was stopped before it
    };

    std::filesystem::path path;
    // Where it stands below what was named (rewrite::batch::Found::place): a run into a folder
    // writes its result there.
    std::filesystem::path place;
    QString name;     // the file's own name
    QString folder;   // the folder it is in, as the system writes it
    std::uint64_t size = 0;
    // What the file was when it was listed: at its turn a file that is no longer that is not touched.
    std::optional<rewrite::batch::FileStamp> stamp;
    Stage stage = Stage::Listed;
    std::optional<rewrite::batch::Found> left;           // Stage::Refused: the walk's entry
    std::optional<rewrite::batch::FileOutcome> outcome;  // Done, Failed: what became of the file
    DialogMode ranAs = DialogMode::Decode;               // the way of the run that dealt with it

    // The look: `looked` once a look with the current password has come back.
    bool looked = false;
    bool judged = false;     // false: too short or unreadable to judge by its bytes
    look::FileKind now;
    std::optional<look::FileKind> after;   // none while the password is too short
    std::optional<bool> tickedByHand;      // the person's tick, which wins over the look's
    // A hidden or a system file (as the dialogs' existence test tells them): not ticked unless by
    // hand, as the dialogs change only ordinary, visible files.
    bool hiddenOrSystem = false;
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

    // The direction the ticks and the rows' states are for: a rewrite that looks wrong for it is
    // not ticked. Ticks set by hand are dropped when it changes: they were for the other one.
    void setDirection(DialogMode direction);
    DialogMode direction() const { return direction_; }

    // Whether row `index` would be rewritten by a run now: its own tick, or the look's.
    bool isTicked(std::size_t index) const;
    int tickedCount() const;
    // The doubt the look has about row `index` for the current direction.
    look::Doubt doubt(std::size_t index) const;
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

private:
    std::vector<FileRow> rows_;
    DialogMode direction_ = DialogMode::Decode;
    bool locked_ = false;
};

} // namespace dialogs
