#include "dialogs/FileTableModel.h"

#include "dialogs/StatusText.h"

#include <QLocale>

namespace dialogs {

FileTableModel::FileTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void FileTableModel::setRows(std::vector<FileRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void FileTableModel::rowChanged(std::size_t index)
{
    const int at = static_cast<int>(index);
    emit dataChanged(this->index(at, 0), this->index(at, ColumnCount - 1));
}

void FileTableModel::everyRowChanged()
{
    if (!rows_.empty()) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    }
}

void FileTableModel::setDirection(DialogMode direction)
{
    if (direction == direction_) {
        return;
    }
    direction_ = direction;
    for (FileRow& row : rows_) {
        row.tickedByHand.reset();
    }
    everyRowChanged();
}

look::Doubt FileTableModel::doubt(std::size_t index) const
{
    const FileRow& row = rows_[index];
    if (!row.looked || !row.judged || !row.after) {
        // The decode of a file of a known kind is doubtful before any password is typed.
        if (row.looked && row.judged && direction_ == DialogMode::Decode && row.now.known) {
            return look::Doubt::NotEncoded;
        }
        if (row.looked && row.judged && direction_ == DialogMode::Encode && !row.now.known) {
            return look::Doubt::MayBeEncodedAlready;
        }
        return look::Doubt::None;
    }
    return look::doubtAbout(direction_, row.now, *row.after);
}

bool FileTableModel::isTicked(std::size_t index) const
{
    const FileRow& row = rows_[index];
    if (row.stage == FileRow::Stage::Refused) {
        return false;
    }
    if (row.tickedByHand) {
        return *row.tickedByHand;
    }
    return !row.hiddenOrSystem && doubt(index) == look::Doubt::None;
}

int FileTableModel::tickedCount() const
{
    int count = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        count += isTicked(i) ? 1 : 0;
    }
    return count;
}

QString FileTableModel::stateText(std::size_t index) const
{
    const FileRow& row = rows_[index];
    switch (row.stage) {
    case FileRow::Stage::Refused:
        return row.left ? rowLeftStatus(*row.left) : QString();
    case FileRow::Stage::InHand:
        return rowInHandStatus(row.ranAs);
    case FileRow::Stage::Done:
    case FileRow::Stage::Failed:
        return row.outcome ? rowOutcomeStatus(*row.outcome, row.ranAs) : QString();
    case FileRow::Stage::NotTicked:
        return rowNotTickedStatus();
    case FileRow::Stage::NotReached:
        return rowNotReachedStatus();
    case FileRow::Stage::Listed:
        break;
    }
    if (row.hiddenOrSystem && !row.tickedByHand.value_or(false)) {
        return rowHiddenStatus();
    }
    if (!row.looked) {
        return rowBeingLookedAtStatus();
    }
    if (!row.judged) {
        return rowNotJudgedStatus();
    }
    const look::Doubt seen = doubt(index);
    if (seen != look::Doubt::None) {
        const QString why = rowDoubtStatus(seen, direction_, row.now.name);
        return row.tickedByHand.value_or(false) ? rowTickedByHandStatus(why) : why;
    }
    if (!row.after) {
        return rowWaitsForPasswordStatus();
    }
    if (row.tickedByHand && !*row.tickedByHand) {
        return rowUntickedByHandStatus();
    }
    return rowLooksRightStatus(direction_);
}

int FileTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FileTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const auto at = static_cast<std::size_t>(index.row());
    const FileRow& row = rows_[at];
    if (role == Qt::CheckStateRole && index.column() == FileColumn) {
        return isTicked(at) ? Qt::Checked : Qt::Unchecked;
    }
    if (role == Qt::ToolTipRole) {
        if (index.column() == StateColumn || index.column() == FileColumn) {
            return stateText(at);
        }
        if (index.column() == FolderColumn) {
            return row.folder;
        }
        return {};
    }
    if (role == Qt::AccessibleTextRole && index.column() == FileColumn) {
        // A screen reader reads the row as the file and its state.
        return rowSpokenText(row.name, isTicked(at), stateText(at));
    }
    if (role == Qt::TextAlignmentRole && index.column() == SizeColumn) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
    case FileColumn:
        return row.name;
    case StateColumn:
        return stateText(at);
    case SizeColumn:
        return row.stage == FileRow::Stage::Refused && row.size == 0
                   ? QString()
                   : QLocale().formattedDataSize(static_cast<qint64>(row.size), 1, QLocale::DataSizeIecFormat);
    case NowColumn:
        return row.looked && row.judged ? rowKindText(row.now) : QString();
    case AfterColumn:
        return row.looked && row.judged && row.after ? rowKindText(*row.after) : QString();
    case FolderColumn:
        return row.folder;
    default:
        return {};
    }
}

bool FileTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != FileColumn || role != Qt::CheckStateRole || locked_) {
        return false;
    }
    const auto at = static_cast<std::size_t>(index.row());
    FileRow& row = rows_[at];
    if (row.stage == FileRow::Stage::Refused) {
        return false;
    }
    row.tickedByHand = value.value<Qt::CheckState>() == Qt::Checked;
    rowChanged(at);
    return true;
}

Qt::ItemFlags FileTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == FileColumn && !locked_ &&
        rows_[static_cast<std::size_t>(index.row())].stage != FileRow::Stage::Refused) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case FileColumn:
        return tr("File");
    case StateColumn:
        return tr("State");
    case SizeColumn:
        return tr("Size");
    case NowColumn:
        return tr("Now");
    case AfterColumn:
        return tr("With this password");
    case FolderColumn:
        return tr("Folder");
    default:
        return {};
    }
}

} // namespace dialogs
