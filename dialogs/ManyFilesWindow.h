#pragma once
// The window for many files: files named together (on the command line, by a file manager, dropped
// or chosen together in a dialog), and folders standing for the files below them, rewritten in
// one go with the passwords the person remembers. A row per file says what it is now, which
// password it fits and what it would become, whether it is ticked, and once a run has dealt with
// it, what became of it.
//
// Each row carries the verdict of the look the dialogs and brindlemox-cli use (look::fitOf), and
// the ticks follow it as the command line decides; a tick by hand against it asks the dialogs'
// question. Files that cannot be rewritten in place are said so before a run, which then asks for
// a folder for the results; results already in that folder are replaced only when the person says
// so.
//
// The look at the files is redone a moment after the passwords stop changing, and after each run;
// the run goes file by file, one in hand at a time; both off the window thread. A stop (EXIT,
// Escape, the close box, the session ending) puts the file in hand back and touches no further
// file. The window stays open after a run with every row's outcome and a summary line.

#include "dialogs/DialogMode.h"
#include "dialogs/FileTableModel.h"
#include "dialogs/PasswordBoxes.h"
#include "dialogs/StatusText.h"
#include "rewrite/batch/Batch.h"
#include "rewrite/batch/Tally.h"
#include "rewrite/TransformFile.h"

#include <QDialog>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QPushButton;
class QTableView;
class QThread;
class QTimer;

namespace Ui {
class frmMany;
} // namespace Ui

namespace dialogs {

class StatusLabel;

class ManyFilesWindow : public QDialog {
    Q_OBJECT

public:
    // The files and folders `named` (as given; relative names are taken from the working folder),
    // walked into rows. `direction`: which way the ticks lean first; none for the way most of the
    // files fit (Decode where most are of no known kind).
    explicit ManyFilesWindow(const QStringList& named, std::optional<DialogMode> direction = std::nullopt,
                             QWidget* parent = nullptr);
    ~ManyFilesWindow() override;

    FileTableModel& model() { return *model_; }
    bool runInProgress() const { return runThread_ != nullptr; }
    // Whether a look is under way (or waiting for the password to stop changing).
    bool lookInProgress() const;

    // Test seam: how each file's run reaches the file, and where the journals are.
    void setBatchOptions(rewrite::batch::BatchOptions options);

    // The program is ending: every such window's run stops and puts its file back, and this
    // returns only once they have; then every one closes.
    static void endEveryRun();

    // The look waits this long after the last change of the password.
    static constexpr int kLookAfterMs = 400;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct LookJob;
    struct RunJob;
    struct PlannedRun;
    struct LookResult;

    void setUpTable();
    void fitStateColumn();
    void listRows(const QStringList& named);
    void placeOnScreen();

    void passwordsChanged();
    void encode_Click();
    void decode_Click();
    void QUIT_Click();

    void startLook();
    void stopLook();
    void lookCame(std::uint64_t generation, const std::vector<LookResult>& results);
    void lookEnded(std::uint64_t generation);
    bool leanTheWayMostFit();
    void sayWhatCannotBeRewrittenInPlace();
    void askAboutTick(std::size_t row);
    void showTickedCount();

    void runTicked(DialogMode direction);
    bool passwordsFitTheRun(DialogMode direction, const PasswordBoxes::Taken& taken);
    void finishLook();
    bool writesIntoFolderWhereNeeded(DialogMode direction);
    std::optional<QString> resultsRefusal(const QString& folder) const;
    bool askBeforeRun(DialogMode direction, const QString& folder);
    PlannedRun planRun(const QString& folder) const;
    bool settleExistingResults(DialogMode direction, const QString& folder, PlannedRun& plan);
    void startRun(DialogMode direction, PasswordBoxes::Taken passwords, PlannedRun plan, const QString& folder);
    rewrite::batch::BatchOptions runOptions(DialogMode direction, const QString& folder);
    void fileEnded(const rewrite::batch::FileOutcome& outcome);
    void showRunProgress();
    void runEnded();
    void stopRun();
    void showSummary();
    void updateButtons();
    void showStatus(const StatusLine& line);

    // Each result into a folder, the files unchanged.
    void chooseFolder_Click();
    void intoFolder_Toggled(bool on);
    void resultsChoiceChanged();
    bool writesIntoFolder() const;

    std::unique_ptr<Ui::frmMany> ui_;
    FileTableModel* model_ = nullptr;
    PasswordBoxes* passwords_ = nullptr;
    QLineEdit* txtpwd = nullptr;
    QPushButton* encode = nullptr;
    QPushButton* decode = nullptr;
    QPushButton* QUIT = nullptr;
    QTableView* fileTable = nullptr;
    int stateColumnLeast_ = 0;   // the State column's least width, in pixels
    QProgressBar* progress = nullptr;
    StatusLabel* sl = nullptr;
    QLabel* tickedCount = nullptr;
    bool tickedCountDue_ = false;

    bool directionChosen_ = false;   // given, or chosen by a button: the look no longer leans it
    QTimer* lookTimer_ = nullptr;
    std::shared_ptr<LookJob> look_;
    std::unique_ptr<QThread> lookThread_;
    std::uint64_t lookGeneration_ = 0;
    // The look's end says which files cannot be rewritten in place (once the files are listed, and
    // again after the passwords change, which clears the line).
    bool sayUnwritable_ = false;

    rewrite::batch::BatchOptions batchOptions_;
    std::shared_ptr<RunJob> run_;
    std::unique_ptr<QThread> runThread_;
    QTimer* progressTimer_ = nullptr;
    std::vector<std::size_t> runRows_;   // the rows of the run, in the run's order
    std::size_t inHand_ = 0;             // of runRows_: the file in hand (one at a time)
    DialogMode runDirection_ = DialogMode::Decode;
    PasswordNumbers runNumbers_;
    rewrite::batch::Tally tally_;
    bool ending_ = false;

    // Each result into a folder: the choice, the folder, and what was named.
    QRadioButton* inPlace = nullptr;
    QRadioButton* intoFolder = nullptr;
    QLineEdit* resultsFolder = nullptr;
    QPushButton* chooseFolder = nullptr;
    QCheckBox* copyRest = nullptr;
    QStringList named_;
    QString runFolder_;   // the folder of the run under way or last run; empty: in place
};

} // namespace dialogs
