#include "dialogs/ManyFilesWindow.h"

#include "ui_frmMany.h"

#include "cipher/Password.h"
#include "dialogs/PasswordConfirmation.h"
#include "dialogs/StatusLabel.h"
#include "platform/FileAccess.h"
#include "platform/FileExistence.h"
#include "rewrite/Peek.h"
#include "rewrite/batch/ResultNames.h"
#include "toolkit/FileOpenDialog.h"
#include "toolkit/MessageBox.h"
#include "toolkit/SecretText.h"
#include "toolkit/WindowFonts.h"
#include "toolkit/WindowPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <map>
#include <mutex>
#include <span>
#include <system_error>

// Resources of a static library are registered by hand; this must stand outside any namespace.
static void initManyFilesResources()
{
    Q_INIT_RESOURCE(dialogs);
}

namespace dialogs {

namespace {

namespace fs = std::filesystem;
using FitKind = look::Fit::Kind;

// How often the status line and the progress bar follow a run.
constexpr int kProgressTickMs = 100;
// The look tells the window of this many files at a time.
constexpr std::size_t kLooksPerReport = 64;
// The size the window opens at, where the screen has room for it.
constexpr QSize kOpeningSize(940, 460);
// A row is this many lines high: a state that does not fit one line goes on to the next.
constexpr int kLinesARow = 2;

std::vector<ManyFilesWindow*>& liveWindows()
{
    static std::vector<ManyFilesWindow*> windows;
    return windows;
}

QString pathText(const fs::path& path)
{
    return QDir::toNativeSeparators(QString::fromStdU16String(path.u16string()));
}

// Ends a read as it stands once the bytes that tell the kind are in.
struct EnoughRead {};

// What a look at `file` alone finds, before any password: what it is as it stands, as a verdict
// for a rewrite in `direction` (Fits where that says nothing against it), or why that cannot be
// told. A file whose earlier run was cut off is read as a look reads (its journal refuses it).
look::Fit fitAsItStands(const fs::path& file, std::uint64_t size, DialogMode direction,
                        const std::shared_ptr<rewrite::journal::JournalStore>& journalStore)
{
    if (size < look::kShortestJudged) {
        return {.kind = FitKind::TooShort};
    }
    std::string first;
    try {
        rewrite::readAsItIs(file, [&first](std::span<const char> bytes) {
            first.append(bytes.data(), std::min(bytes.size(), look::kBytesJudged - first.size()));
            if (first.size() >= look::kBytesJudged) {
                throw EnoughRead{};
            }
        }, {.journalStore = journalStore});
    } catch (const EnoughRead&) {
    } catch (const rewrite::PeekError& e) {
        const bool cutOff = e.cause() == rewrite::PeekError::Cause::Journal && e.verdict() &&
                            e.verdict()->kind == rewrite::journal::Verdict::Kind::Pending;
        return {.kind = cutOff ? FitKind::CutOff : FitKind::NotJudged};
    } catch (const std::exception&) {
        return {.kind = FitKind::NotJudged};
    }
    if (first.size() < look::kShortestJudged) {
        return {.kind = FitKind::TooShort};
    }
    look::Fit fit{.kind = FitKind::Fits, .now = look::kindOf(first)};
    if (direction == DialogMode::Decode && fit.now.known) {
        fit.kind = FitKind::NotEncoded;
    } else if (direction == DialogMode::Encode && !fit.now.known) {
        fit.kind = FitKind::EncodedAlready;
    }
    return fit;
}

// Draws a cell's text cut at its end where it does not fit, whatever the table's own way: a
// state's words say the verdict first.
class StartKeepingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideRight;
    }
};

} // namespace

// What the look found of one row's file.
struct ManyFilesWindow::LookResult {
    std::size_t row = 0;
    std::optional<rewrite::batch::FileStamp> stamp{};   // taken before it was read
    std::optional<std::string> unwritable{};
    look::Fit fit{};
    std::size_t passwords = 0;
};

// A look at the rows' files, on a thread of its own.
struct ManyFilesWindow::LookJob {
    std::vector<std::size_t> rows;
    std::vector<fs::path> files;
    std::vector<std::uint64_t> sizes;
    std::vector<std::string> passwords;   // empty: what the files are as they stand
    DialogMode direction = DialogMode::Decode;
    std::shared_ptr<rewrite::journal::JournalStore> journalStore;
    std::atomic<bool> cancel{false};

    LookResult lookAt(std::size_t i) const
    {
        LookResult result{.row = rows[i], .stamp = rewrite::batch::stampOf(files[i]),
                          .unwritable = platform::whyNotWritable(files[i]), .passwords = passwords.size()};
        const look::Direction way = direction == DialogMode::Encode ? look::Direction::Encode : look::Direction::Decode;
        result.fit = passwords.empty() ? fitAsItStands(files[i], result.stamp ? result.stamp->size : sizes[i], direction,
                                                       journalStore)
                                       : look::fitOf(files[i], passwords, way, journalStore);
        return result;
    }

    ~LookJob()
    {
        for (std::string& password : passwords) {
            cipher::wipeSecret(password);
        }
    }
};

// A run of the ticked files, on a thread of its own.
struct ManyFilesWindow::RunJob {
    std::atomic<rewrite::StopRequest> stop{rewrite::StopRequest::None};
    std::mutex mutex;
    rewrite::batch::BatchProgress latest;   // under mutex
    PasswordBoxes::Taken passwords;
};

// What a run will do: the files handed to it, each one's row, and the rows left out with why.
struct ManyFilesWindow::PlannedRun {
    std::vector<rewrite::batch::BatchFile> files;
    std::vector<std::size_t> rows;
    std::vector<bool> replacing;
    std::vector<std::pair<std::size_t, LeftReason>> left;
};

ManyFilesWindow::ManyFilesWindow(const QStringList& named, std::optional<DialogMode> direction, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::frmMany>())
{
    initManyFilesResources();
    ui_->setupUi(this);
    txtpwd = ui_->txtpwd;
    encode = ui_->encode;
    decode = ui_->decode;
    QUIT = ui_->QUIT;
    fileTable = ui_->fileTable;
    progress = ui_->progress;
    sl = ui_->sl;
    tickedCount = ui_->tickedCount;
    inPlace = ui_->inPlace;
    intoFolder = ui_->intoFolder;
    resultsFolder = ui_->resultsFolder;
    chooseFolder = ui_->chooseFolder;
    copyRest = ui_->copyRest;
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    toolkit::useInstalledFaces(*this);

    passwords_ = new PasswordBoxes(txtpwd, ui_->passwordNumber1, ui_->passwordBoxes, ui_->anotherPassword);
    toolkit::keepPasswordsFromAssistiveTechnology();

    model_ = new FileTableModel(this);
    if (direction) {
        model_->setDirection(*direction);
        directionChosen_ = true;
    }
    setUpTable();
    listRows(named);

    lookTimer_ = new QTimer(this);
    lookTimer_->setSingleShot(true);
    lookTimer_->setInterval(kLookAfterMs);
    connect(lookTimer_, &QTimer::timeout, this, &ManyFilesWindow::startLook);
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(kProgressTickMs);
    connect(progressTimer_, &QTimer::timeout, this, &ManyFilesWindow::showRunProgress);

    connect(passwords_, &PasswordBoxes::changed, this, &ManyFilesWindow::passwordsChanged);
    connect(passwords_, &PasswordBoxes::refused, this, [this] { showStatus({refusedCharacterStatus(), {}}); });
    connect(encode, &QPushButton::clicked, this, &ManyFilesWindow::encode_Click);
    connect(decode, &QPushButton::clicked, this, &ManyFilesWindow::decode_Click);
    connect(QUIT, &QPushButton::clicked, this, &ManyFilesWindow::QUIT_Click);
    connect(chooseFolder, &QPushButton::clicked, this, &ManyFilesWindow::chooseFolder_Click);
    connect(intoFolder, &QRadioButton::toggled, this, &ManyFilesWindow::intoFolder_Toggled);
    // Out of the list's own handling of the click or the key: the question is a box of its own.
    connect(model_, &FileTableModel::tickQuestioned, this, &ManyFilesWindow::askAboutTick, Qt::QueuedConnection);
    connect(model_, &FileTableModel::ticksChanged, this, [this] {
        if (!tickedCountDue_) {
            tickedCountDue_ = true;
            QTimer::singleShot(0, this, &ManyFilesWindow::showTickedCount);
        }
    });

    progress->setRange(0, 1000);
    progress->setValue(0);
    progress->setFormat(QString());
    placeOnScreen();
    updateButtons();
    showTickedCount();
    txtpwd->setFocus();
    liveWindows().push_back(this);
    startLook();   // what the files are now, before any password
}

ManyFilesWindow::~ManyFilesWindow()
{
    std::erase(liveWindows(), this);
    stopLook();
    if (runThread_) {
        run_->stop = rewrite::StopRequest::PutBack;
        runThread_->wait();
    }
}

void ManyFilesWindow::setUpTable()
{
    fileTable->setModel(model_);
    QHeaderView* header = fileTable->horizontalHeader();
    const QFontMetrics metrics(fileTable->font());
    const int character = metrics.averageCharWidth();
    const int cellMargins = 2 * (fileTable->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, fileTable) + 1);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    fileTable->setColumnWidth(FileTableModel::FileColumn, 24 * character);
    // Every size whole, whatever its digits and its unit.
    fileTable->setColumnWidth(FileTableModel::SizeColumn,
                              std::max(metrics.horizontalAdvance(widestRowSizeText()),
                                       metrics.horizontalAdvance(model_->headerData(FileTableModel::SizeColumn,
                                                                                    Qt::Horizontal, Qt::DisplayRole)
                                                                     .toString())) +
                                  cellMargins + character);
    fileTable->setColumnWidth(FileTableModel::NowColumn, 17 * character);
    fileTable->setColumnWidth(FileTableModel::AfterColumn, 19 * character);
    fileTable->setColumnWidth(FileTableModel::FolderColumn, 26 * character);
    header->setMinimumSectionSize(4 * character);
    // A state that does not fit its line goes on to the next, so that its reason is read in its row.
    fileTable->setWordWrap(true);
    fileTable->verticalHeader()->setDefaultSectionSize(kLinesARow * metrics.lineSpacing() + 6);
    fileTable->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // The State column says what became of each file: it takes the room the other columns leave,
    // and never less than a usual outcome needs (on a narrow window, at a large scale, the table
    // scrolls sideways instead). A state longer than its two lines keeps its start, the verdict,
    // and ends in "..."; its tooltip has the whole, as the screen reader does.
    fileTable->setItemDelegateForColumn(FileTableModel::StateColumn, new StartKeepingDelegate(fileTable));
    stateColumnLeast_ = metrics.horizontalAdvance(rowNotTickedStatus()) + cellMargins + character;
    fileTable->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this](int column) {
        if (column != FileTableModel::StateColumn) {
            fitStateColumn();
        }
    });
    fitStateColumn();
}

void ManyFilesWindow::fitStateColumn()
{
    QHeaderView* header = fileTable->horizontalHeader();
    int others = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (column != FileTableModel::StateColumn) {
            others += header->sectionSize(column);
        }
    }
    const int width = std::max(stateColumnLeast_, fileTable->viewport()->width() - others);
    if (header->sectionSize(FileTableModel::StateColumn) != width) {
        header->resizeSection(FileTableModel::StateColumn, width);
    }
}

bool ManyFilesWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == fileTable->viewport() && event->type() == QEvent::Resize) {
        fitStateColumn();
    }
    return QDialog::eventFilter(watched, event);
}

// What was named, walked into rows: a row per file (a folder stands for the files below it), and
// one for each entry that is left alone, saying why. The person's ticks stay with their files.
void ManyFilesWindow::listRows(const QStringList& named)
{
    std::vector<fs::path> paths;
    paths.reserve(static_cast<std::size_t>(named.size()));
    for (const QString& name : named) {
        paths.emplace_back(QDir::current().absoluteFilePath(name).toStdU16String());
    }
    named_ = named;
    std::map<fs::path, bool> byHand;
    for (const FileRow& row : model_->rows()) {
        if (row.tickedByHand) {
            byHand.emplace(row.path, *row.tickedByHand);
        }
    }
    rewrite::batch::WalkOptions options;
    options.recursive = true;
    if (writesIntoFolder()) {
        options.resultsFolder = resultsFolder->text().toStdU16String();
    }
    const rewrite::batch::Walk walk = rewrite::batch::walkNamed(paths, options);
    std::vector<FileRow> rows;
    rows.reserve(walk.found.size());
    for (const rewrite::batch::Found& found : walk.found) {
        FileRow row;
        row.path = found.path;
        const QFileInfo info(pathText(found.path));
        row.name = info.fileName().isEmpty() ? pathText(found.path) : info.fileName();
        row.folder = QDir::toNativeSeparators(info.absolutePath());
        if (found.kind == rewrite::batch::Found::Kind::File) {
            row.size = found.stamp.size;
            row.stamp = found.stamp;
            row.place = found.place;
            const platform::EntryKind kind = platform::entryKind(found.path);
            row.hiddenOrSystem = kind == platform::EntryKind::Hidden || kind == platform::EntryKind::System;
            if (const auto hand = byHand.find(found.path); hand != byHand.end()) {
                row.tickedByHand = hand->second;
            }
        } else {
            row.stage = FileRow::Stage::Refused;
            row.left = found;
            row.looked = true;
        }
        rows.push_back(std::move(row));
    }
    model_->setRows(std::move(rows));
    sayUnwritable_ = true;
    if (walk.files == 0) {
        showStatus({nothingToDoStatus(), {}});
    }
}

void ManyFilesWindow::placeOnScreen()
{
    const QRect room = toolkit::freeScreenArea(*this);
    const QMargins frame = toolkit::frameMargins(*this);
    resize(std::min(kOpeningSize.width(), room.width() - frame.left() - frame.right()),
           std::min(kOpeningSize.height(), room.height() - frame.top() - frame.bottom()));
    toolkit::centreOnScreen(*this);
}

void ManyFilesWindow::setBatchOptions(rewrite::batch::BatchOptions options)
{
    batchOptions_ = std::move(options);
}

bool ManyFilesWindow::lookInProgress() const
{
    return lookTimer_->isActive() || lookThread_ != nullptr;
}

// ---- the look ---------------------------------------------------------------------------------

// A password typed, changed, emptied, or a box added: what a run did is no longer said, the rows
// wait for a look with the passwords as they are now, and the line says what is the matter with a
// box, if anything.
void ManyFilesWindow::passwordsChanged()
{
    showStatus({});
    const PasswordBoxes::Taken taken = passwords_->take();
    stopLook();
    ++lookGeneration_;
    for (std::size_t i = 0; i < model_->rows().size(); ++i) {
        FileRow& row = model_->row(i);
        if (row.stage != FileRow::Stage::Refused) {
            row.looked = false;
        }
    }
    model_->setPasswordNumbers(taken.numbers);
    if (taken.tooShort) {
        showStatus({shortPasswordInBoxStatus(*taken.tooShort), {}});
    } else if (taken.repeated) {
        showStatus({samePasswordStatus(taken.repeated->first, taken.repeated->second), {}});
    } else {
        sayUnwritable_ = true;   // the line was cleared: the look's end says it again
    }
    lookTimer_->start();
    updateButtons();
}

void ManyFilesWindow::startLook()
{
    stopLook();
    lookTimer_->stop();
    auto job = std::make_shared<LookJob>();
    PasswordBoxes::Taken taken = passwords_->take();
    job->passwords = std::move(taken.passwords);
    if (taken.numbers != model_->passwordNumbers()) {
        model_->setPasswordNumbers(taken.numbers);
    }
    job->direction = model_->direction();
    job->journalStore = batchOptions_.journalStore;
    for (std::size_t i = 0; i < model_->rows().size(); ++i) {
        const FileRow& row = model_->rows()[i];
        if (row.stage != FileRow::Stage::Refused) {
            job->rows.push_back(i);
            job->files.push_back(row.path);
            job->sizes.push_back(row.size);
        }
    }
    const std::uint64_t generation = ++lookGeneration_;
    look_ = job;
    lookThread_.reset(QThread::create([this, job, generation] {
        std::vector<LookResult> results;
        const auto tell = [&] {
            QMetaObject::invokeMethod(this, [this, generation, told = std::move(results)] { lookCame(generation, told); },
                                      Qt::QueuedConnection);
            results.clear();
        };
        for (std::size_t i = 0; i < job->files.size() && !job->cancel; ++i) {
            results.push_back(job->lookAt(i));
            if (results.size() == kLooksPerReport) {
                tell();
            }
        }
        if (!results.empty()) {
            tell();
        }
    }));
    connect(lookThread_.get(), &QThread::finished, this, [this, generation] { lookEnded(generation); },
            Qt::QueuedConnection);
    lookThread_->start();
}

void ManyFilesWindow::stopLook()
{
    if (look_) {
        look_->cancel = true;
    }
    if (lookThread_) {
        lookThread_->wait();
        lookThread_.reset();
    }
    look_.reset();
}

void ManyFilesWindow::lookCame(std::uint64_t generation, const std::vector<LookResult>& results)
{
    if (generation != lookGeneration_) {
        return;   // a look for earlier passwords, or earlier rows
    }
    for (const LookResult& result : results) {
        if (result.row >= model_->rows().size()) {
            continue;
        }
        FileRow& row = model_->row(result.row);
        row.looked = true;
        row.fit = result.fit;
        row.passwordsLooked = result.passwords;
        row.unwritable = result.unwritable;
        if (result.stamp) {
            // A run checks the file against what was looked at.
            row.stamp = result.stamp;
            row.size = result.stamp->size;
        }
        model_->rowChanged(result.row);
    }
}

void ManyFilesWindow::lookEnded(std::uint64_t generation)
{
    if (generation != lookGeneration_) {
        return;
    }
    if (lookThread_) {
        lookThread_->wait();
        lookThread_.reset();
    }
    look_.reset();
    if (!directionChosen_ && leanTheWayMostFit()) {
        startLook();   // the verdicts are for a direction
        return;
    }
    if (sayUnwritable_) {
        sayUnwritable_ = false;
        sayWhatCannotBeRewrittenInPlace();
    }
    updateButtons();
}

// Without a direction given: the ticks lean the way most of the files fit, as a single file opens
// the dialog that fits it. True when the direction changed.
bool ManyFilesWindow::leanTheWayMostFit()
{
    int known = 0;
    int unknown = 0;
    for (const FileRow& row : model_->rows()) {
        const bool judged = row.fit.kind != FitKind::TooShort && row.fit.kind != FitKind::CutOff &&
                            row.fit.kind != FitKind::NotJudged;
        if (row.stage != FileRow::Stage::Refused && row.looked && judged) {
            (row.fit.now.known ? known : unknown) += 1;
        }
    }
    const DialogMode lean = unknown > known ? DialogMode::Decode : DialogMode::Encode;
    if (lean == model_->direction()) {
        return false;
    }
    model_->setDirection(lean);
    return true;
}

// Before any run, where files cannot be rewritten in place and that is where their results would
// go: the line says so (the question comes with the run).
void ManyFilesWindow::sayWhatCannotBeRewrittenInPlace()
{
    if (writesIntoFolder()) {
        return;
    }
    int cannot = 0;
    const std::string* why = nullptr;
    for (const FileRow& row : model_->rows()) {
        if (row.stage != FileRow::Stage::Refused && row.unwritable) {
            why = why ? why : &*row.unwritable;
            ++cannot;
        }
    }
    if (cannot > 0) {
        showStatus({cannotRewriteInPlaceStatus(cannot, *why), {}});
    }
}

// A tick by hand against the look: the question the dialogs ask before such a rewrite, No the
// default; only Yes ticks it.
void ManyFilesWindow::askAboutTick(std::size_t row)
{
    if (runThread_ || row >= model_->rows().size()) {
        return;
    }
    const std::optional<look::Doubt> doubt = model_->doubt(row);
    if (!doubt) {
        return;
    }
    const std::uint64_t generation = lookGeneration_;
    const QPointer<ManyFilesWindow> alive(this);
    const toolkit::Answer answer = toolkit::MessageBox::ask(
        doubtQuestion(*doubt, model_->direction(), model_->rows()[row].name, model_->doubtKind(row)),
        toolkit::kYesNo + toolkit::kQuestion + toolkit::kDefaultButton2, waitTitle(model_->direction()), this);
    // The answer was about this look: not about one that came while the box was up.
    if (!alive || answer != toolkit::Answer::Yes || ending_ || generation != lookGeneration_ || runThread_) {
        return;
    }
    model_->tickByHand(row, true);
}

void ManyFilesWindow::showTickedCount()
{
    tickedCountDue_ = false;
    tickedCount->setText(tickedCountText(model_->tickedCount(), model_->tickedBytes()));
}

// ---- the run ----------------------------------------------------------------------------------

void ManyFilesWindow::encode_Click()
{
    runTicked(DialogMode::Encode);
}

void ManyFilesWindow::decode_Click()
{
    runTicked(DialogMode::Decode);
}

void ManyFilesWindow::runTicked(DialogMode direction)
{
    if (runThread_) {
        return;
    }
    PasswordBoxes::Taken taken = passwords_->take();
    if (!passwordsFitTheRun(direction, taken)) {
        return;
    }
    directionChosen_ = true;
    if (direction != model_->direction()) {
        model_->setDirection(direction);
        startLook();
    }
    finishLook();
    if (model_->tickedCount() == 0) {
        showStatus({nothingTickedStatus(), {}});
        return;
    }
    if (!writesIntoFolderWhereNeeded(direction)) {
        return;
    }
    // Into a folder: where each result goes, all checked before the question.
    const QString folder = writesIntoFolder() ? resultsFolder->text() : QString();
    if (writesIntoFolder()) {
        if (const std::optional<QString> refusal = resultsRefusal(folder)) {
            showStatus({*refusal, {}});
            return;
        }
    }
    if (!askBeforeRun(direction, folder)) {
        return;
    }
    PlannedRun plan = planRun(folder);
    if (!folder.isEmpty() && !settleExistingResults(direction, folder, plan)) {
        return;
    }
    startRun(direction, std::move(taken), std::move(plan), folder);
}

// Whether the passwords can be run with in `direction`; the line says why not.
bool ManyFilesWindow::passwordsFitTheRun(DialogMode direction, const PasswordBoxes::Taken& taken)
{
    if (taken.tooShort) {
        showStatus({shortPasswordInBoxStatus(*taken.tooShort), {}});
        passwords_->box(*taken.tooShort)->setFocus();
        return false;
    }
    if (taken.passwords.empty()) {
        showStatus({passwordRefusedStatus(QString::fromStdString(cipher::describe(cipher::PasswordProblem::TooShort))), {}});
        return false;
    }
    if (direction == DialogMode::Encode && passwords_->filled() > 1) {
        // Which of them would be the file's new password is not guessed.
        showStatus({encodeTakesOnePasswordStatus(passwords_->filled()), {}});
        return false;
    }
    return true;
}

// The ticks follow the look for the passwords typed: a look under way is finished first (and one
// that its end starts, where it leans the ticks the other way).
void ManyFilesWindow::finishLook()
{
    if (!lookInProgress()) {
        return;
    }
    showStatus({lookingBeforeRunStatus(), {}});
    while (lookInProgress()) {
        lookTimer_->stop();
        if (!lookThread_) {
            startLook();
        }
        lookThread_->wait();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (lookThread_ && lookThread_->isFinished()) {
            lookEnded(lookGeneration_);   // told already, or not to be: the look is over all the same
        }
    }
}

// In place, where ticked files cannot be rewritten there (a read-only medium, no permission, a
// file marked read-only): the question whether to write the results into a folder instead, and
// the folder. False: not begun (the line says why).
bool ManyFilesWindow::writesIntoFolderWhereNeeded(DialogMode direction)
{
    if (writesIntoFolder()) {
        return true;
    }
    int cannot = 0;
    std::string why;
    for (std::size_t i = 0; i < model_->rows().size(); ++i) {
        if (model_->isTicked(i) && model_->rows()[i].unwritable) {
            why = cannot++ == 0 ? *model_->rows()[i].unwritable : why;
        }
    }
    if (cannot == 0) {
        return true;
    }
    const QPointer<ManyFilesWindow> alive(this);
    const toolkit::Answer answer =
        toolkit::MessageBox::ask(cannotRewriteManyQuestion(direction, cannot, model_->tickedCount(), why),
                                 toolkit::kYesNo + toolkit::kQuestion, waitTitle(direction), this);
    if (!alive || ending_) {
        return false;
    }
    if (answer != toolkit::Answer::Yes) {
        showStatus({manyFilesNotBegunStatus(), {}});
        return false;
    }
    chooseFolder_Click();
    if (!alive || ending_ || !writesIntoFolder()) {
        if (alive) {
            showStatus({noResultsFolderStatus(), {}});
        }
        return false;
    }
    finishLook();
    return model_->tickedCount() > 0;
}

// Why the results of the ticked rows cannot all go into `folder`, or nothing when they can.
std::optional<QString> ManyFilesWindow::resultsRefusal(const QString& folder) const
{
    if (folder.isEmpty()) {
        return noResultsFolderStatus();
    }
    if (const QFileInfo info(folder); !info.isDir()) {
        return resultsFolderRefusal(folder, info.exists() ? notAFolderReason() : noSuchFolderReason());
    }
    if (const auto why = platform::whyNotWritable(folder.toStdU16String())) {
        return resultsFolderRefusal(folder, QString::fromStdString(*why));
    }
    std::vector<std::size_t> ticks;
    rewrite::batch::ResultNameCheck names(folder.toStdU16String());
    const bool rest = copyRest->isChecked();
    for (std::size_t i = 0; i < model_->rows().size(); ++i) {
        const FileRow& row = model_->rows()[i];
        if (row.stage != FileRow::Stage::Refused && (rest || model_->isTicked(i)) && row.stamp) {
            ticks.push_back(i);
            names.add(row.path, row.place, row.stamp->identity);
        }
    }
    const std::optional<rewrite::batch::ResultsRefusal> refused = names.refusal([&](const auto& each) {
        for (const std::size_t i : ticks) {
            each(model_->rows()[i].path, model_->rows()[i].place);
        }
    });
    if (refused) {
        return resultNamesRefusal(*refused, folder);
    }
    return std::nullopt;
}

// The question before a run (No the default where a ticked file is in doubt, as the dialogs ask
// about one), and for an encode the password once more. False: not begun (the line says why).
bool ManyFilesWindow::askBeforeRun(DialogMode direction, const QString& folder)
{
    RunAsked asked{.mode = direction, .copyRest = !folder.isEmpty() && copyRest->isChecked(), .folder = folder};
    std::map<int, int> byPassword;
    bool doubtful = false;
    for (std::size_t i = 0; i < model_->rows().size(); ++i) {
        if (model_->rows()[i].stage == FileRow::Stage::Refused) {
            continue;
        }
        if (!model_->isTicked(i)) {
            ++asked.left;
            continue;
        }
        ++asked.ticked;
        doubtful = doubtful || model_->doubt(i).has_value();
        if (const std::optional<std::size_t> index = model_->runPassword(i).index) {
            ++byPassword[model_->passwordNumbers().at(*index)];
        }
    }
    if (model_->passwordNumbers().size() > 1) {
        asked.byPassword.assign(byPassword.begin(), byPassword.end());
    }
    const QPointer<ManyFilesWindow> alive(this);
    const toolkit::Answer answer =
        toolkit::MessageBox::ask(manyFilesQuestion(asked),
                                 toolkit::kYesNo + toolkit::kQuestion + (doubtful ? toolkit::kDefaultButton2 : 0),
                                 waitTitle(direction), this);
    if (!alive) {
        return false;
    }
    if (answer != toolkit::Answer::Yes || ending_) {
        showStatus({manyFilesNotBegunStatus(), {}});
        return false;
    }
    if (direction != DialogMode::Encode) {
        return true;
    }
    // A slip in the one box would leave every file under a password nobody knows.
    QLineEdit* box = passwords_->onlyFilled();
    const Confirmation again = PasswordConfirmation::ask(box->text(), waitTitle(direction), this);
    if (!alive) {
        return false;
    }
    if (again == Confirmation::Cancelled || ending_) {
        showStatus({manyFilesNotBegunStatus(), {}});
        return false;
    }
    if (again == Confirmation::Different) {
        showStatus({manyFilesPasswordsDifferStatus(), {}});
        box->selectAll();
        box->setFocus();
        return false;
    }
    return true;
}

// The files of the run, in the list's order, each with where its result goes and its password;
// into a folder with "copy the rest", the others copied as they are; the rest left, with why.
ManyFilesWindow::PlannedRun ManyFilesWindow::planRun(const QString& folder) const
{
    PlannedRun plan;
    const bool rest = !folder.isEmpty() && copyRest->isChecked();
    for (std::size_t i = 0; i < model_->rows().size(); ++i) {
        const FileRow& row = model_->rows()[i];
        if (row.stage == FileRow::Stage::Refused) {
            continue;
        }
        rewrite::batch::BatchFile file{
            .path = row.path,
            .stamp = row.stamp,
            .size = row.size,
            .output = folder.isEmpty() ? fs::path() : rewrite::batch::resultNameOf(folder.toStdU16String(), row.place),
        };
        if (model_->isTicked(i)) {
            file.password = model_->runPassword(i).index;
        } else if (const LeftReason why = model_->leftReason(i); rest && why != LeftReason::CutOff) {
            // A file left partly rewritten by a cut-off run cannot be read whole, so not copied either.
            file.step = rewrite::batch::Step::Copy;
            file.reason = static_cast<int>(why);
        } else {
            plan.left.emplace_back(i, why);
            continue;
        }
        plan.files.push_back(std::move(file));
        plan.rows.push_back(i);
        plan.replacing.push_back(false);
    }
    return plan;
}

// Into a folder that holds some of the results already: whether to replace them, No the default.
// Yes replaces those (and no result that appears there meanwhile); No leaves their files out.
// False: the window went meanwhile.
bool ManyFilesWindow::settleExistingResults(DialogMode direction, const QString& folder, PlannedRun& plan)
{
    std::vector<std::size_t> existing;
    for (std::size_t k = 0; k < plan.files.size(); ++k) {
        std::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(plan.files[k].output, ec))) {
            existing.push_back(k);
        }
    }
    if (existing.empty()) {
        return true;
    }
    const QPointer<ManyFilesWindow> alive(this);
    const toolkit::Answer answer = toolkit::MessageBox::ask(
        resultsExistQuestion(direction, static_cast<int>(existing.size()), folder),
        toolkit::kYesNo + toolkit::kQuestion + toolkit::kDefaultButton2, waitTitle(direction), this);
    if (!alive || ending_) {
        return false;
    }
    if (answer == toolkit::Answer::Yes) {
        for (const std::size_t k : existing) {
            plan.files[k].existing = rewrite::batch::ExistingResult::Replace;
            plan.replacing[k] = true;
        }
        return true;
    }
    for (auto k = existing.rbegin(); k != existing.rend(); ++k) {
        plan.left.emplace_back(plan.rows[*k], LeftReason::ResultKept);
        plan.files.erase(plan.files.begin() + static_cast<std::ptrdiff_t>(*k));
        plan.rows.erase(plan.rows.begin() + static_cast<std::ptrdiff_t>(*k));
        plan.replacing.erase(plan.replacing.begin() + static_cast<std::ptrdiff_t>(*k));
    }
    return true;
}

rewrite::batch::BatchOptions ManyFilesWindow::runOptions(DialogMode direction, const QString& folder)
{
    rewrite::batch::BatchOptions options = batchOptions_;
    options.kind = direction == DialogMode::Encode ? rewrite::RunKind::Encode : rewrite::RunKind::Decode;
    // One file at a time: the file in hand is the one a stop puts back.
    options.inFlight = 1;
    options.resultsFolder = folder.toStdU16String();
    options.stop = [job = run_, also = batchOptions_.stop] {
        const rewrite::StopRequest request = job->stop;
        return request == rewrite::StopRequest::None && also ? also() : request;
    };
    options.fileDone = [this, also = batchOptions_.fileDone](const rewrite::batch::FileOutcome& outcome) {
        QMetaObject::invokeMethod(this, [this, outcome] { fileEnded(outcome); }, Qt::QueuedConnection);
        if (also) {
            also(outcome);
        }
    };
    options.progress = [job = run_](const rewrite::batch::BatchProgress& now) {
        const std::scoped_lock lock(job->mutex);
        job->latest = now;
    };
    return options;
}

void ManyFilesWindow::startRun(DialogMode direction, PasswordBoxes::Taken passwords, PlannedRun plan,
                               const QString& folder)
{
    tally_ = rewrite::batch::Tally{};
    runDirection_ = direction;
    runFolder_ = folder;
    runNumbers_ = passwords.numbers;
    runRows_ = plan.rows;
    inHand_ = 0;
    for (const auto& [at, why] : plan.left) {
        FileRow& row = model_->row(at);
        row.stage = FileRow::Stage::NotTicked;
        row.leftAs = why;
        row.outcome.reset();
        tally_.passOver(static_cast<int>(why));
    }
    for (std::size_t k = 0; k < plan.rows.size(); ++k) {
        FileRow& row = model_->row(plan.rows[k]);
        row.stage = k == 0 ? FileRow::Stage::InHand : FileRow::Stage::Listed;
        row.outcome.reset();
        row.ranAs = direction;
        row.replacing = plan.replacing[k];
    }
    model_->everyRowChanged();

    run_ = std::make_shared<RunJob>();
    run_->passwords = std::move(passwords);
    run_->latest.filesTotal = plan.files.size();
    runThread_.reset(QThread::create([job = run_, files = std::move(plan.files), options = runOptions(direction, folder)] {
        try {
            rewrite::batch::runBatch(files, job->passwords.passwords, options);
        } catch (const std::exception&) {
            // Only a password the rewrite refuses, before any file is touched; the rows say so
            // as the run ends.
        }
    }));
    connect(runThread_.get(), &QThread::finished, this, &ManyFilesWindow::runEnded, Qt::QueuedConnection);

    model_->setLocked(true);
    passwords_->setEnabled(false);
    QUIT->setText(QStringLiteral("STOP"));
    QUIT->setFocus();
    updateButtons();
    progress->setValue(0);
    progress->setFormat(QStringLiteral("%p%"));
    progressTimer_->start();
    showRunProgress();
    runThread_->start();
}

void ManyFilesWindow::fileEnded(const rewrite::batch::FileOutcome& outcome)
{
    using Kind = rewrite::batch::FileOutcome::Kind;
    if (outcome.index >= runRows_.size()) {
        return;
    }
    tally_.add(outcome);
    const std::size_t at = runRows_[outcome.index];
    FileRow& row = model_->row(at);
    switch (outcome.kind) {
    case Kind::Transformed:
    case Kind::FinishedEarlierRun:
    case Kind::Copied:
        row.stage = FileRow::Stage::Done;
        row.outcome = outcome;
        break;
    case Kind::Failed:
    case Kind::Stopped:
    case Kind::ChangedSinceLook:
        row.stage = FileRow::Stage::Failed;
        row.outcome = outcome;
        break;
    case Kind::PassedOver:   // the window passes no file over: it leaves them out of the run
    case Kind::NotReached:
        row.stage = FileRow::Stage::NotReached;
        break;
    }
    model_->rowChanged(at);
    // One file at a time, in the list's order: the next is in hand now.
    inHand_ = outcome.index + 1;
    if (inHand_ < runRows_.size() && run_ && run_->stop == rewrite::StopRequest::None) {
        const std::size_t next = runRows_[inHand_];
        if (model_->row(next).stage == FileRow::Stage::Listed) {
            model_->row(next).stage = FileRow::Stage::InHand;
            model_->rowChanged(next);
            fileTable->scrollTo(model_->index(static_cast<int>(next), 0));
        }
        showRunProgress();
    }
}

void ManyFilesWindow::showRunProgress()
{
    if (!run_) {
        return;
    }
    rewrite::batch::BatchProgress now;
    {
        const std::scoped_lock lock(run_->mutex);
        now = run_->latest;
    }
    if (now.bytesTotal > 0) {
        progress->setValue(static_cast<int>(std::min<std::uint64_t>(now.bytesDone, now.bytesTotal) * 1000 / now.bytesTotal));
    } else if (now.filesTotal > 0) {
        progress->setValue(static_cast<int>(now.filesDone * 1000 / now.filesTotal));
    }
    if (run_->stop != rewrite::StopRequest::None || inHand_ >= runRows_.size()) {
        return;   // the line says that the run is stopping, or the run is ending
    }
    // The file in hand is the row that says so: the line and the list name the same file.
    const StatusLine line = manyFilesProgressStatus(runDirection_, static_cast<int>(inHand_) + 1,
                                                    static_cast<int>(runRows_.size()),
                                                    model_->rows()[runRows_[inHand_]].name);
    // Progress is shown, not spoken: a screen reader would be speaking it all the while.
    if (sl->line() != line.text) {
        sl->setLine(line.text, line.shortenable);
    }
}

void ManyFilesWindow::runEnded()
{
    if (!runThread_) {
        return;
    }
    runThread_->wait();
    // What the run told before it ended, and has not been shown yet.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    runThread_.reset();
    progressTimer_->stop();
    showRunProgress();
    for (const std::size_t at : runRows_) {
        FileRow& row = model_->row(at);
        // A run that ended without telling of a file (the password refused): those rows say so.
        if (row.stage == FileRow::Stage::Listed || row.stage == FileRow::Stage::InHand) {
            row.stage = FileRow::Stage::NotReached;
            ++tally_.notReached;
            model_->rowChanged(at);
        }
        // A tick by hand was the answer about the file as it was: once rewritten in place, it is
        // another file, which the look after the run ticks or not. (An untick by hand stands.)
        if (row.stage == FileRow::Stage::Done && row.outcome && row.outcome->output.empty() &&
            row.tickedByHand.value_or(false)) {
            row.tickedByHand.reset();
            model_->rowChanged(at);
        }
    }
    run_.reset();
    model_->setLocked(false);
    passwords_->setEnabled(true);
    QUIT->setText(QStringLiteral("EXIT"));
    updateButtons();
    showSummary();
    if (ending_) {
        close();
        return;
    }
    // The files as they are now: what each is, and what a run would do with it next.
    startLook();
}

void ManyFilesWindow::showSummary()
{
    const QString inHand =
        tally_.inHand.empty() ? QString() : QString::fromStdU16String(tally_.inHand.front().filename().u16string());
    showStatus({manyFilesSummary(tally_, runDirection_, runFolder_, runNumbers_), runFolder_.isEmpty() ? inHand : runFolder_});
    progress->setFormat(QStringLiteral("%p%"));
}

void ManyFilesWindow::stopRun()
{
    if (!run_ || run_->stop != rewrite::StopRequest::None) {
        return;
    }
    run_->stop = rewrite::StopRequest::PutBack;
    showStatus({stoppingStatus(), {}});
}

void ManyFilesWindow::QUIT_Click()
{
    if (runThread_) {
        stopRun();
        return;
    }
    close();
}

void ManyFilesWindow::updateButtons()
{
    bool usable = false;
    bool tooShort = false;
    for (int number = 1; number <= passwords_->count(); ++number) {
        const auto length = static_cast<std::size_t>(passwords_->box(number)->text().size());
        usable = usable || length >= cipher::kShortestPassword;
        tooShort = tooShort || (length > 0 && length < cipher::kShortestPassword);
    }
    const bool anyFile = std::any_of(model_->rows().begin(), model_->rows().end(),
                                     [](const FileRow& row) { return row.stage != FileRow::Stage::Refused; });
    encode->setEnabled(!runThread_ && usable && !tooShort && anyFile);
    decode->setEnabled(!runThread_ && usable && !tooShort && anyFile);
    inPlace->setEnabled(!runThread_);
    intoFolder->setEnabled(!runThread_);
    chooseFolder->setEnabled(!runThread_);
    copyRest->setEnabled(!runThread_ && writesIntoFolder());
}

void ManyFilesWindow::showStatus(const StatusLine& line)
{
    sl->setLine(line.text, line.shortenable);
    sl->announceSoon();
}

void ManyFilesWindow::endEveryRun()
{
    const std::vector<ManyFilesWindow*> windows = liveWindows();
    for (ManyFilesWindow* w : windows) {
        w->ending_ = true;
        if (w->run_) {
            w->run_->stop = rewrite::StopRequest::PutBack;
        }
    }
    for (ManyFilesWindow* w : windows) {
        if (w->runThread_) {
            w->runThread_->wait();   // the file in hand is back (or its row says how far it is not)
            w->runEnded();           // which closes the window
        } else if (w->isVisible()) {
            w->close();
        }
    }
}

// ---- each result into a folder ----------------------------------------------------------------

bool ManyFilesWindow::writesIntoFolder() const
{
    return intoFolder->isChecked();
}

void ManyFilesWindow::chooseFolder_Click()
{
    toolkit::FolderDialog dialog(this);
    dialog.DialogTitle = resultsFolderTitle();
    dialog.setFolder(resultsFolder->text());
    dialog.ShowOpen();
    if (dialog.Folder().isEmpty()) {
        if (resultsFolder->text().isEmpty() && intoFolder->isChecked()) {
            inPlace->setChecked(true);   // no folder: back to in place
        }
        return;
    }
    resultsFolder->setText(QDir::toNativeSeparators(dialog.Folder()));
    if (intoFolder->isChecked()) {
        resultsChoiceChanged();
    } else {
        intoFolder->setChecked(true);   // tells resultsChoiceChanged
    }
}

void ManyFilesWindow::intoFolder_Toggled(bool on)
{
    if (on && resultsFolder->text().isEmpty()) {
        chooseFolder_Click();   // which settles the choice either way
        return;
    }
    resultsChoiceChanged();
}

// The rows again, with the results' folder left out of the walk (or no longer), and the look.
void ManyFilesWindow::resultsChoiceChanged()
{
    if (runThread_) {
        return;
    }
    stopLook();
    model_->setResultsGo(writesIntoFolder() ? ResultsGo::IntoFolder : ResultsGo::InPlace);
    listRows(named_);
    updateButtons();
    startLook();
    showStatus({resultsChoiceStatus(writesIntoFolder() ? resultsFolder->text() : QString()),
                writesIntoFolder() ? resultsFolder->text() : QString()});
}

// ---- keys and closing -------------------------------------------------------------------------

void ManyFilesWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (passwords_->holds(focusWidget())) {
            // As in the dialogs: Enter in a password box moves on, as Tab does.
            focusNextChild();
        } else if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) {
            // No button is a default button: Enter presses only a button that has the focus.
            button->click();
        }
        event->accept();
        return;
    case Qt::Key_Escape:
        // As in the dialogs, Escape stops a run in progress and does nothing else.
        stopRun();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void ManyFilesWindow::closeEvent(QCloseEvent* event)
{
    // The close box during a run stops it and puts the file in hand back; the window stays, to say so.
    if (runThread_) {
        stopRun();
        event->ignore();
        return;
    }
    stopLook();
    lookTimer_->stop();
    QDialog::closeEvent(event);
}

} // namespace dialogs
