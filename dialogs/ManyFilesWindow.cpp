#include "dialogs/ManyFilesWindow.h"

#include "ui_frmMany.h"

#include "cipher/Password.h"
#include "dialogs/PasswordConfirmation.h"
#include "dialogs/StatusLabel.h"
#include "dialogs/Windows1252Validator.h"
#include "platform/FileAccess.h"
#include "platform/FileExistence.h"
#include "toolkit/FileOpenDialog.h"
#include "toolkit/MessageBox.h"
#include "toolkit/SecretText.h"
#include "toolkit/WindowFonts.h"
#include "toolkit/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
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
#include <mutex>

// Resources of a static library are registered by hand; this must stand outside any namespace.
static void initManyFilesResources()
{
    Q_INIT_RESOURCE(dialogs);
}

namespace dialogs {

namespace {

// How often the status line and the progress bar follow a run.
constexpr int kProgressTickMs = 100;
// The look tells the window of this many files at a time.
constexpr std::size_t kLooksPerReport = 64;
// The size the window opens at, where the screen has room for it.
constexpr QSize kOpeningSize(940, 460);

std::vector<ManyFilesWindow*>& liveWindows()
{
    static std::vector<ManyFilesWindow*> windows;
    return windows;
}

QString pathText(const std::filesystem::path& path)
{
    return QDir::toNativeSeparators(QString::fromStdU16String(path.u16string()));
}

// What the first bytes of `file` make it, with no password yet: none when it is too short or
// cannot be read to be judged.
std::optional<look::FileKind> kindNow(const std::filesystem::path& file)
{
    try {
        const auto opened = platform::openExistingForReading(file);
        std::vector<char> bytes(look::kBytesJudged);
        const std::size_t read = opened->readAt(0, bytes);
        if (read < look::kShortestJudged) {
            return std::nullopt;
        }
        return look::kindOf(std::string_view(bytes.data(), read));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The password box's text as the password's bytes; none when they cannot be had.
std::optional<std::string> passwordBytes(const QString& typedText, cipher::PasswordProblem& problem)
{
    std::string typed = typedText.toStdString();
    std::optional<std::string> bytes = cipher::passwordKeyBytes(typed, problem);
    cipher::wipeSecret(typed);
    return bytes;
}

struct LookResult {
    std::size_t row = 0;
    bool judged = false;
    look::FileKind now;
    std::optional<look::FileKind> after;
};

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

// A look at the rows' files, on a thread of its own.
struct ManyFilesWindow::LookJob {
    std::vector<std::size_t> rows;
    std::vector<std::filesystem::path> files;
    std::string password;   // empty: what the files are now, alone
    DialogMode direction = DialogMode::Decode;
    std::shared_ptr<rewrite::journal::JournalStore> journalStore;
    std::atomic<bool> cancel{false};

    ~LookJob() { cipher::wipeSecret(password); }
};

// A run of the ticked files, on a thread of its own.
struct ManyFilesWindow::RunJob {
    std::atomic<rewrite::StopRequest> stop{rewrite::StopRequest::None};
    std::mutex mutex;
    rewrite::batch::BatchProgress latest;   // under mutex
    std::vector<std::string> passwords;

    ~RunJob()
    {
        for (std::string& password : passwords) {
            cipher::wipeSecret(password);
        }
    }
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
    inPlace = ui_->inPlace;
    intoFolder = ui_->intoFolder;
    resultsFolder = ui_->resultsFolder;
    chooseFolder = ui_->chooseFolder;
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    toolkit::useInstalledFaces(*this);

    validator_ = new Windows1252Validator(txtpwd);
    txtpwd->setValidator(validator_);
    txtpwd->setMaxLength(static_cast<int>(cipher::kLongestPassword));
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

    connect(txtpwd, &QLineEdit::textChanged, this, &ManyFilesWindow::txtpwd_Change);
    connect(txtpwd, &QLineEdit::inputRejected, this, [this] { showStatus({refusedCharacterStatus(), {}}); });
    connect(encode, &QPushButton::clicked, this, &ManyFilesWindow::encode_Click);
    connect(decode, &QPushButton::clicked, this, &ManyFilesWindow::decode_Click);
    connect(QUIT, &QPushButton::clicked, this, &ManyFilesWindow::QUIT_Click);
    connect(chooseFolder, &QPushButton::clicked, this, &ManyFilesWindow::chooseFolder_Click);
    connect(intoFolder, &QRadioButton::toggled, this, &ManyFilesWindow::intoFolder_Toggled);

    progress->setRange(0, 1000);
    progress->setValue(0);
    progress->setFormat(QString());
    placeOnScreen();
    updateButtons();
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
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    fileTable->setColumnWidth(FileTableModel::FileColumn, 24 * character);
    fileTable->setColumnWidth(FileTableModel::SizeColumn, 9 * character);
    fileTable->setColumnWidth(FileTableModel::NowColumn, 17 * character);
    fileTable->setColumnWidth(FileTableModel::AfterColumn, 17 * character);
    fileTable->setColumnWidth(FileTableModel::FolderColumn, 26 * character);
    header->setMinimumSectionSize(4 * character);
    fileTable->verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
    fileTable->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // The State column says what became of each file: it takes the room the other columns leave,
    // and never less than a usual outcome needs (on a narrow window, at a large scale, the table
    // scrolls sideways instead). A longer state keeps its start, the verdict, and ends in "...";
    // its tooltip has the whole, as the screen reader does.
    fileTable->setItemDelegateForColumn(FileTableModel::StateColumn, new StartKeepingDelegate(fileTable));
    const int cellMargins = 2 * (fileTable->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, fileTable) + 1);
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
// one for each entry that is left alone, saying why.
void ManyFilesWindow::listRows(const QStringList& named)
{
    std::vector<std::filesystem::path> paths;
    paths.reserve(static_cast<std::size_t>(named.size()));
    for (const QString& name : named) {
        paths.emplace_back(QDir::current().absoluteFilePath(name).toStdU16String());
    }
    named_ = named;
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
        } else {
            row.stage = FileRow::Stage::Refused;
            row.left = found;
            row.looked = true;
        }
        rows.push_back(std::move(row));
    }
    model_->setRows(std::move(rows));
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

void ManyFilesWindow::txtpwd_Change()
{
    showStatus({});
    if (static_cast<std::size_t>(txtpwd->text().size()) < cipher::kShortestPassword) {
        // What the files would become waits for a password: a look for the one before is dropped,
        // and only what the files are now is still to be had, where it is not yet.
        stopLook();
        ++lookGeneration_;
        lookTimer_->stop();
        bool allLooked = true;
        for (std::size_t i = 0; i < model_->rows().size(); ++i) {
            model_->row(i).after.reset();
            allLooked = allLooked && model_->row(i).looked;
        }
        model_->everyRowChanged();
        if (!allLooked) {
            lookTimer_->start();
        }
        showStatus({shortPasswordStatus(), {}});
    } else {
        lookTimer_->start();
    }
    updateButtons();
}

void ManyFilesWindow::startLook()
{
    stopLook();
    auto job = std::make_shared<LookJob>();
    cipher::PasswordProblem problem = cipher::PasswordProblem::None;
    if (std::optional<std::string> bytes = passwordBytes(txtpwd->text(), problem)) {
        job->password = std::move(*bytes);
        cipher::wipeSecret(*bytes);
    }
    job->direction = model_->direction();
    job->journalStore = batchOptions_.journalStore;
    for (std::size_t i = 0; i < model_->rows().size(); ++i) {
        const FileRow& row = model_->rows()[i];
        if (row.stage != FileRow::Stage::Refused) {
            job->rows.push_back(i);
            job->files.push_back(row.path);
        }
    }
    const std::uint64_t generation = ++lookGeneration_;
    look_ = job;
    lookThread_.reset(QThread::create([this, job, generation] {
        std::vector<LookResult> results;
        const auto tell = [&] {
            QMetaObject::invokeMethod(this, [this, generation, told = std::move(results)] {
                for (const LookResult& result : told) {
                    lookCame(generation, result.row, result.judged, result.now, result.after);
                }
            }, Qt::QueuedConnection);
            results.clear();
        };
        for (std::size_t i = 0; i < job->files.size() && !job->cancel; ++i) {
            LookResult result;
            result.row = job->rows[i];
            if (job->password.empty()) {
                if (const std::optional<look::FileKind> now = kindNow(job->files[i])) {
                    result.judged = true;
                    result.now = *now;
                }
            } else {
                const look::Look seen =
                    look::lookBeforeRewrite(job->files[i], job->password, job->direction, job->journalStore);
                // A look that could judge the bytes names a type, if only octet-stream.
                result.judged = !seen.now.mimeType.isEmpty();
                result.now = seen.now;
                result.after = seen.after;
            }
            results.push_back(std::move(result));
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

void ManyFilesWindow::lookCame(std::uint64_t generation, std::size_t row, bool judged, look::FileKind now,
                               std::optional<look::FileKind> after)
{
    if (generation != lookGeneration_ || row >= model_->rows().size()) {
        return;   // a look for an earlier password
    }
    FileRow& file = model_->row(row);
    file.looked = true;
    file.judged = judged;
    if (judged) {
        file.now = std::move(now);
    }
    file.after = std::move(after);
    model_->rowChanged(row);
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
    if (!directionChosen_) {
        leanTheWayMostFit();
    }
    updateButtons();
}

// Without a direction given: the ticks lean the way most of the files fit, as a single file opens
// the dialog that fits it.
void ManyFilesWindow::leanTheWayMostFit()
{
    int known = 0;
    int unknown = 0;
    for (const FileRow& row : model_->rows()) {
        if (row.stage != FileRow::Stage::Refused && row.looked && row.judged) {
            (row.now.known ? known : unknown) += 1;
        }
    }
    model_->setDirection(unknown > known ? DialogMode::Decode : DialogMode::Encode);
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
    cipher::PasswordProblem problem = cipher::PasswordProblem::None;
    std::optional<std::string> password = passwordBytes(txtpwd->text(), problem);
    if (!password) {
        showStatus({passwordRefusedStatus(QString::fromStdString(cipher::describe(problem))), {}});
        return;
    }
    struct Wipe {
        std::string& bytes;
        ~Wipe() { cipher::wipeSecret(bytes); }
    } const wipe{*password};
    directionChosen_ = true;
    model_->setDirection(direction);
    finishLook();
    int ticked = 0;
    int unticked = 0;
    for (std::size_t i = 0; i < model_->rows().size(); ++i) {
        if (model_->rows()[i].stage != FileRow::Stage::Refused) {
            (model_->isTicked(i) ? ticked : unticked) += 1;
        }
    }
    if (ticked == 0) {
        showStatus({nothingTickedStatus(), {}});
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
    if (!askBeforeRun(direction, ticked, unticked, folder)) {
        return;
    }
    startRun(direction, std::move(*password), unticked, folder);
}

// The ticks follow the look for the password typed: a look under way is finished first.
void ManyFilesWindow::finishLook()
{
    if (!lookInProgress()) {
        return;
    }
    showStatus({lookingBeforeRunStatus(), {}});
    lookTimer_->stop();
    if (!lookThread_) {
        startLook();
    }
    lookThread_->wait();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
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
    for (std::size_t i = 0; i < model_->rows().size(); ++i) {
        const FileRow& row = model_->rows()[i];
        if (row.stage != FileRow::Stage::Refused && model_->isTicked(i) && row.stamp) {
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

// The question before a run, and for an encode the password once more. False: not begun (the
// status line says why).
bool ManyFilesWindow::askBeforeRun(DialogMode direction, int ticked, int unticked, const QString& folder)
{
    const QPointer<ManyFilesWindow> alive(this);
    const toolkit::Answer answer = toolkit::MessageBox::ask(
        folder.isEmpty() ? manyFilesQuestion(direction, ticked, unticked)
                         : manyFilesIntoQuestion(direction, ticked, unticked, folder),
        toolkit::kYesNo + toolkit::kQuestion, waitTitle(direction), this);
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
    const Confirmation again = PasswordConfirmation::ask(txtpwd->text(), waitTitle(direction), this);
    if (!alive) {
        return false;
    }
    if (again == Confirmation::Cancelled || ending_) {
        showStatus({manyFilesNotBegunStatus(), {}});
        return false;
    }
    if (again == Confirmation::Different) {
        showStatus({manyFilesPasswordsDifferStatus(), {}});
        txtpwd->selectAll();
        txtpwd->setFocus();
        return false;
    }
    return true;
}

// The rows of the run, in the list's order, each with where its result goes; the others say that
// they were left alone.
std::vector<rewrite::batch::BatchFile> ManyFilesWindow::filesOfTheRun(DialogMode direction, const QString& folder)
{
    runRows_.clear();
    std::vector<rewrite::batch::BatchFile> files;
    for (std::size_t i = 0; i < model_->rows().size(); ++i) {
        FileRow& row = model_->row(i);
        if (row.stage == FileRow::Stage::Refused) {
            continue;
        }
        row.outcome.reset();
        row.ranAs = direction;
        if (!model_->isTicked(i)) {
            row.stage = FileRow::Stage::NotTicked;
            continue;
        }
        row.stage = FileRow::Stage::Listed;
        runRows_.push_back(i);
        files.push_back({
            .path = row.path,
            .stamp = row.stamp,
            .size = row.size,
            .output = folder.isEmpty() ? std::filesystem::path()
                                       : rewrite::batch::resultNameOf(folder.toStdU16String(), row.place),
        });
    }
    model_->everyRowChanged();
    return files;
}

void ManyFilesWindow::startRun(DialogMode direction, std::string password, int unticked, const QString& folder)
{
    std::vector<rewrite::batch::BatchFile> files = filesOfTheRun(direction, folder);
    tally_ = rewrite::batch::Tally{};
    notTicked_ = unticked;
    runDirection_ = direction;
    runFolder_ = folder;

    run_ = std::make_shared<RunJob>();
    run_->passwords.push_back(std::move(password));
    run_->latest.filesTotal = files.size();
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
    runThread_.reset(QThread::create([job = run_, files = std::move(files), options = std::move(options)] {
        try {
            rewrite::batch::runBatch(files, job->passwords, options);
        } catch (const std::exception&) {
            // Only a password the rewrite refuses, before any file is touched; the rows say so
            // as the run ends.
        }
    }));
    connect(runThread_.get(), &QThread::finished, this, &ManyFilesWindow::runEnded, Qt::QueuedConnection);

    model_->setLocked(true);
    txtpwd->setEnabled(false);
    QUIT->setText(QStringLiteral("STOP"));
    QUIT->setFocus();
    updateButtons();
    model_->row(runRows_.front()).stage = FileRow::Stage::InHand;
    model_->rowChanged(runRows_.front());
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
    case Kind::PassedOver:   // the window passes no file over: its rows are ticked or not
    case Kind::NotReached:
        row.stage = FileRow::Stage::NotReached;
        break;
    }
    model_->rowChanged(at);
    // Files are started in the list's order: the next is in hand now.
    const std::size_t index = outcome.index;
    if (index + 1 < runRows_.size() && run_ && run_->stop == rewrite::StopRequest::None) {
        const std::size_t next = runRows_[index + 1];
        if (model_->row(next).stage == FileRow::Stage::Listed) {
            model_->row(next).stage = FileRow::Stage::InHand;
            model_->rowChanged(next);
            fileTable->scrollTo(model_->index(static_cast<int>(next), 0));
        }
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
    if (run_->stop != rewrite::StopRequest::None) {
        return;   // the line says that the run is stopping
    }
    const std::size_t done = std::min(now.filesDone, runRows_.size() - 1);
    const StatusLine line = manyFilesProgressStatus(runDirection_, static_cast<int>(done),
                                                    static_cast<int>(runRows_.size()),
                                                    model_->rows()[runRows_[done]].name);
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
    // A run that ended without telling of a file (the password refused): those rows say so.
    for (const std::size_t at : runRows_) {
        FileRow& row = model_->row(at);
        if (row.stage == FileRow::Stage::Listed || row.stage == FileRow::Stage::InHand) {
            row.stage = FileRow::Stage::NotReached;
            ++tally_.notReached;
            model_->rowChanged(at);
        }
    }
    run_.reset();
    model_->setLocked(false);
    txtpwd->setEnabled(true);
    QUIT->setText(QStringLiteral("EXIT"));
    updateButtons();
    showSummary();
    if (ending_) {
        close();
    }
}

void ManyFilesWindow::showSummary()
{
    const QString inHand =
        tally_.inHand.empty() ? QString() : QString::fromStdU16String(tally_.inHand.front().filename().u16string());
    showStatus({manyFilesSummary(tally_, notTicked_, runDirection_, runFolder_), runFolder_.isEmpty() ? inHand : runFolder_});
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
    const bool longEnough = static_cast<std::size_t>(txtpwd->text().size()) >= cipher::kShortestPassword;
    const bool anyFile = std::any_of(model_->rows().begin(), model_->rows().end(),
                                     [](const FileRow& row) { return row.stage != FileRow::Stage::Refused; });
    encode->setEnabled(!runThread_ && longEnough && anyFile);
    decode->setEnabled(!runThread_ && longEnough && anyFile);
    inPlace->setEnabled(!runThread_);
    intoFolder->setEnabled(!runThread_);
    chooseFolder->setEnabled(!runThread_);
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
        // No button is a default button: Enter presses only a button that has the focus.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) {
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
