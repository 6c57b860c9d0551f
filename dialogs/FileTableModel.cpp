/*
 * Keeps one FileRow per listed entry and derives each row's tick, state text and cell texts from
 * the look's verdict (`fit.kind`) and the model's direction, password numbers and result place. A
 * row's tick is its `tickedByHand` where set, otherwise `tickedByLook`, and both are gated by
 * `canBeTicked`. The setters for direction, passwords and result place drop hand ticks or past
 * stages as needed, then call `everyRowChanged`, which repaints every row, refreshes the After
 * header and emits `ticksChanged`. `setData` stores a tick only when no question is due; otherwise
 * it emits `tickQuestioned`, and the window later calls `tickByHand`.
 */
#include "dialogs/FileTableModel.h"

#include "dialogs/StatusText.h"

#include <QLocale>

namespace dialogs {

namespace {

using FitKind = look::Fit::Kind;

// Whether a look could tell what the file is as it stands.
bool judged(const look::Fit& fit)
{
    // Only the Now column uses this: TooShort, CutOff and NotJudged carry no meaningful `now`
    // kind, so that cell stays empty for them.
    return fit.kind != FitKind::TooShort && fit.kind != FitKind::CutOff && fit.kind != FitKind::NotJudged;
}

} // namespace

FileTableModel::FileTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void FileTableModel::setRows(std::vector<FileRow> rows)
{
    // The reset brackets the swap so that views drop every index into the old vector before it is
    // replaced.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    // Tick counts depend on the rows, so listeners recount after every reset.
    emit ticksChanged();
}

void FileTableModel::rowChanged(std::size_t index)
{
    const int at = static_cast<int>(index);
    // Covers the row's cells from the first column to the last, so the tick and every text are
    // repainted together.
    emit dataChanged(this->index(at, 0), this->index(at, ColumnCount - 1));
    emit ticksChanged();
}

void FileTableModel::everyRowChanged()
{
    // An empty model has no valid index for row -1, so the data signal is skipped there, but the
    // header and tick signals still go out.
    if (!rows_.empty()) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    }
    // The After column's title depends on how many passwords there are, so it is refreshed along
    // with the rows.
    emit headerDataChanged(Qt::Horizontal, AfterColumn, AfterColumn);
    emit ticksChanged();
}

void FileTableModel::setDirection(DialogMode direction)
{
    // Setting the same direction again keeps the hand ticks, which are dropped only when the
    // direction really changes.
    if (direction == direction_) {
        return;
    }
    direction_ = direction;
    for (FileRow& row : rows_) {
        row.tickedByHand.reset();
    }
    everyRowChanged();
}

void FileTableModel::setPasswordNumbers(PasswordNumbers numbers)
{
    numbers_ = std::move(numbers);
    for (FileRow& row : rows_) {
        // An untick by hand stands: the person does not want that file done, whatever the look.
        if (row.tickedByHand.value_or(false)) {
            // For example, a row with `tickedByHand` true loses it, a row with false keeps it, and
            // an empty one stays empty.
            row.tickedByHand.reset();
        }
        // What a run did is said until the passwords change; what a run would do is said after.
        if (row.stage != FileRow::Stage::Refused && row.stage != FileRow::Stage::InHand) {
            // Done, Failed, NotTicked and NotReached rows go back to Listed, so `stateText` shows
            // the verdict text again instead of the last outcome.
            row.stage = FileRow::Stage::Listed;
            row.leftAs.reset();
        }
    }
    everyRowChanged();
}

void FileTableModel::setResultsGo(ResultsGo where)
{
    where_ = where;
    everyRowChanged();
}

bool FileTableModel::canBeTicked(std::size_t index) const
{
    const FileRow& row = rows_[index];
    // Refused entries, rows whose look has not come back, and looks taken without a password all
    // leave a run with no password to use.
    if (row.stage == FileRow::Stage::Refused || !row.looked || row.passwordsLooked == 0) {
        return false;
    }
    switch (row.fit.kind) {
    case FitKind::Fits:
        return true;
    case FitKind::CutOff:
        // Its bytes are not whole: only the cut-off run, in place, makes them so.
        return where_ == ResultsGo::InPlace;
    case FitKind::FitsNone:
    case FitKind::FitsSeveral:
    case FitKind::NotEncoded:
    case FitKind::EncodedAlready:
    case FitKind::TooShort:
    case FitKind::NotJudged:
        // With one password, the file is run with it, as the dialogs do after their question; of
        // several, none is guessed.
        return row.passwordsLooked == 1;
    }
    // Reached only for a kind outside the enumerators listed above.
    return false;
}

bool FileTableModel::tickedByLook(std::size_t index) const
{
    const FileRow& row = rows_[index];
    // A hidden or system row never takes the look's tick, so only a hand tick can include it in a
    // run.
    if (!canBeTicked(index) || row.hiddenOrSystem) {
        return false;
    }
    switch (row.fit.kind) {
    case FitKind::Fits:
    case FitKind::CutOff:
        return true;
    case FitKind::NotJudged:
        // The run says what is the matter with it, as the dialogs' run does.
        return row.passwordsLooked == 1;
    case FitKind::FitsNone:
    case FitKind::FitsSeveral:
    case FitKind::NotEncoded:
    case FitKind::EncodedAlready:
    case FitKind::TooShort:
        break;
    }
    return false;
}

bool FileTableModel::isTicked(std::size_t index) const
{
    const FileRow& row = rows_[index];
    if (row.tickedByHand) {
        // The hand tick is still gated. For example, if it was set and the passwords were then
        // emptied (`passwordsLooked` 0), the row counts as unticked.
        return *row.tickedByHand && canBeTicked(index);
    }
    return tickedByLook(index);
}

int FileTableModel::tickedCount() const
{
    int count = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Each call walks every row through `isTicked`, so the count is recomputed in full each
        // time.
        count += isTicked(i) ? 1 : 0;
    }
    return count;
}

std::uint64_t FileTableModel::tickedBytes() const
{
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        bytes += isTicked(i) ? rows_[i].size : 0;
    }
    return bytes;
}

std::optional<look::Doubt> FileTableModel::doubt(std::size_t index) const
{
    const FileRow& row = rows_[index];
    if (!row.looked || row.passwordsLooked == 0) {
        return std::nullopt;
    }
    switch (row.fit.kind) {
    case FitKind::NotEncoded:
        return look::Doubt::NotEncoded;
    case FitKind::EncodedAlready:
        return look::Doubt::MayBeEncodedAlready;
    case FitKind::FitsNone:
        // Only a single look gives one doubt to ask about; with several passwords there is none to
        // choose, so no question is asked.
        if (row.fit.looks.size() == 1) {
            return row.fit.looks.front().doubt;
        }
        break;
    case FitKind::Fits:
    case FitKind::FitsSeveral:
    case FitKind::TooShort:
    case FitKind::CutOff:
    case FitKind::NotJudged:
        // The dialogs ask nothing where the bytes cannot tell, and go on where they look right.
        break;
    }
    return std::nullopt;
}

QString FileTableModel::doubtKind(std::size_t index) const
{
    const FileRow& row = rows_[index];
    if (doubt(index) == look::Doubt::RestDoesNotDecode) {
        // `doubt` returns RestDoesNotDecode only for a FitsNone row with exactly one look, so
        // `front` here is that look, and the question names what the file's start would become.
        return row.fit.looks.front().after.name;
    }
    return row.fit.now.name;
}

RunPassword FileTableModel::runPassword(std::size_t index) const
{
    const look::Fit& fit = rows_[index].fit;
    switch (fit.kind) {
    case FitKind::Fits:
        return {.index = fit.password};
    case FitKind::CutOff:
        return {.index = std::nullopt};
    case FitKind::FitsNone:
    case FitKind::FitsSeveral:
    case FitKind::NotEncoded:
    case FitKind::EncodedAlready:
    case FitKind::TooShort:
    case FitKind::NotJudged:
        break;
    }
    // The other kinds reach this point only with exactly one password (`canBeTicked`), so index 0
    // is that password.
    return {.index = 0};
}

LeftReason FileTableModel::leftReason(std::size_t index) const
{
    const FileRow& row = rows_[index];
    // A hand untick is reported ahead of any verdict; a Fits row falls through to the same reason
    // at the end.
    if (row.tickedByHand == false) {
        return LeftReason::UntickedByHand;
    }
    if (row.hiddenOrSystem) {
        return LeftReason::Hidden;
    }
    switch (row.fit.kind) {
    case FitKind::NotEncoded: return LeftReason::NotEncoded;
    case FitKind::EncodedAlready: return LeftReason::EncodedAlready;
    case FitKind::FitsNone: return LeftReason::FitsNone;
    case FitKind::FitsSeveral: return LeftReason::FitsSeveral;
    case FitKind::TooShort: return LeftReason::TooShort;
    case FitKind::NotJudged: return LeftReason::NotJudged;
    case FitKind::CutOff: return LeftReason::CutOff;
    case FitKind::Fits: break;
    }
    return LeftReason::UntickedByHand;
}

void FileTableModel::tickByHand(std::size_t index, bool ticked)
{
    // This skips the question on purpose; it is rejected during a run or on a row that cannot be
    // ticked.
    if (locked_ || !canBeTicked(index)) {
        return;
    }
    rows_[index].tickedByHand = ticked;
    rowChanged(index);
}

QString FileTableModel::stateText(std::size_t index) const
{
    const FileRow& row = rows_[index];
    switch (row.stage) {
    case FileRow::Stage::Refused:
        // A Refused row without its walk entry shows no text.
        return row.left ? rowLeftStatus(*row.left) : QString();
    case FileRow::Stage::InHand:
        return rowInHandStatus(row.ranAs);
    case FileRow::Stage::Done:
    case FileRow::Stage::Failed:
        return row.outcome ? rowOutcomeStatus(*row.outcome, row.ranAs,
                                              {.numbers = numbers_, .place = row.place, .replacing = row.replacing})
                           : QString();
    case FileRow::Stage::NotReached:
        return rowNotReachedStatus();
    case FileRow::Stage::NotTicked:
    case FileRow::Stage::Listed:
        break;
    }
    // Listed and NotTicked rows show what a run would do now, computed afresh from the look.
    return verdictText(index);
}

// What a run would do with the row's file, and why.
QString FileTableModel::verdictText(std::size_t index) const
{
    const FileRow& row = rows_[index];
    // The hidden check comes before the looked check, so a hidden row reads as hidden even while
    // its look is pending.
    if (row.hiddenOrSystem && !row.tickedByHand.value_or(false)) {
        return rowHiddenStatus();
    }
    if (!row.looked) {
        return rowBeingLookedAtStatus();
    }
    if (row.passwordsLooked == 0 && row.fit.kind == FitKind::Fits) {
        // A Fits verdict from a look without passwords means only that nothing speaks against the
        // file as it stands.
        return rowWaitsForPasswordStatus();   // what it is says nothing against the way asked
    }
    const QString verdict = rowFitStatus(row.fit, direction_, numbers_, where_);
    const bool byLook = tickedByLook(index);
    // A hand tick that overrides the look, and a hand untick where the look would tick, both take
    // precedence over the unwritable note below.
    if (row.tickedByHand == true && !byLook) {
        return rowTickedByHandStatus(verdict);
    }
    if (row.tickedByHand == false && byLook) {
        return rowUntickedByHandStatus();
    }
    // The unwritable note matters only for a ticked row whose result would overwrite the file in
    // place.
    if (isTicked(index) && row.unwritable && where_ == ResultsGo::InPlace) {
        return rowCannotRewriteInPlaceStatus(verdict, *row.unwritable);
    }
    return verdict;
}

int FileTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: under any valid parent there are no rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FileTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FileTableModel::data(const QModelIndex& index, int role) const
{
    // Indexes kept from before a `setRows` may point past the new vector; this check turns them
    // into an empty value.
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
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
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
        // A Refused entry with size 0, such as a link or a folder that cannot be read, shows no
        // size rather than a zero.
        return row.stage == FileRow::Stage::Refused && row.size == 0 ? QString() : rowSizeText(row.size);
    case NowColumn:
        // Row entries not yet looked at, or not judged, show no current kind.
        return row.looked && judged(row.fit) ? rowKindText(row.fit.now) : QString();
    case AfterColumn:
        // Only a look taken with passwords can say what the file would become.
        return row.looked && row.passwordsLooked > 0 ? rowAfterText(row.fit, numbers_) : QString();
    case FolderColumn:
        return row.folder;
    default:
        return {};
    }
}

bool FileTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the File column's check state is editable, and not while a run holds the ticks.
    if (!index.isValid() || index.column() != FileColumn || role != Qt::CheckStateRole || locked_) {
        return false;
    }
    const auto at = static_cast<std::size_t>(index.row());
    if (!canBeTicked(at)) {
        return false;
    }
    const bool ticked = value.value<Qt::CheckState>() == Qt::Checked;
    if (ticked && !tickedByLook(at) && doubt(at)) {
        // The dialogs ask before such a rewrite: so does a tick.
        emit tickQuestioned(at);
        // Returning false keeps the checkbox as it was; the tick appears only if the window's
        // question is answered Yes.
        return false;
    }
    // An untick, or a tick the look agrees with or has no doubt about, is stored straight away.
    rows_[at].tickedByHand = ticked;
    rowChanged(at);
    return true;
}

Qt::ItemFlags FileTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Without the checkable flag the tick is still drawn from `data`, but the user cannot toggle
    // it.
    if (index.column() == FileColumn && !locked_ && canBeTicked(static_cast<std::size_t>(index.row()))) {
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
        // With more than one password the column shows what each would do, so its title changes
        // with the number of passwords.
        return numbers_.size() > 1 ? tr("With the passwords") : tr("With this password");
    case FolderColumn:
        return tr("Folder");
    default:
        return {};
    }
}

} // namespace dialogs
