#pragma once
// The window for many files: files named together (on the command line, by a file manager, dropped
// or chosen together in a dialog), and folders standing for the files below them, rewritten in
// one go with one password. A row per file says what it is now, what it would become with the
// password, whether it is ticked, and once a run has dealt with it, what became of it.
//
// The look at the files is redone a moment after the password stops changing, and the run goes
// file by file; both off the window thread. A stop (EXIT, Escape, the close box, the session
// ending) puts the file in hand back and touches no further file. The window stays open after a
// run with every row's outcome and a summary line.

#include "dialogs/DialogMode.h"
#include "dialogs/FileTableModel.h"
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
class Windows1252Validator;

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

    void setUpTable();
    void fitStateColumn();
    void listRows(const QStringList& named);
    void placeOnScreen();

    void txtpwd_Change();
    void encode_Click();
    void decode_Click();
    void QUIT_Click();

    void startLook();
    void stopLook();
    void lookCame(std::uint64_t generation, std::size_t row, bool judged, look::FileKind now,
                  std::optional<look::FileKind> after);
    void lookEnded(std::uint64_t generation);
    void leanTheWayMostFit();

    void runTicked(DialogMode direction);
    void finishLook();
    std::optional<QString> resultsRefusal(const QString& folder) const;
    bool askBeforeRun(DialogMode direction, int ticked, int unticked, const QString& folder);
    std::vector<rewrite::batch::BatchFile> filesOfTheRun(DialogMode direction, const QString& folder);
    void startRun(DialogMode direction, std::string password, int unticked, const QString& folder);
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
    QLineEdit* txtpwd = nullptr;
    QPushButton* encode = nullptr;
    QPushButton* decode = nullptr;
    QPushButton* QUIT = nullptr;
    QTableView* fileTable = nullptr;
    int stateColumnLeast_ = 0;   // the State column's least width, in pixels
    QProgressBar* progress = nullptr;
    StatusLabel* sl = nullptr;
    Windows1252Validator* validator_ = nullptr;

    bool directionChosen_ = false;   // given, or chosen by a button: the look no longer leans it
    QTimer* lookTimer_ = nullptr;
    std::shared_ptr<LookJob> look_;
    std::unique_ptr<QThread> lookThread_;
    std::uint64_t lookGeneration_ = 0;

    rewrite::batch::BatchOptions batchOptions_;
    std::shared_ptr<RunJob> run_;
    std::unique_ptr<QThread> runThread_;
    QTimer* progressTimer_ = nullptr;
    std::vector<std::size_t> runRows_;   // the rows of the run, in the run's order
    DialogMode runDirection_ = DialogMode::Decode;
    rewrite::batch::Tally tally_;
    int notTicked_ = 0;
    bool ending_ = false;

    // Each result into a folder: the choice, the folder, and what was named.
    QRadioButton* inPlace = nullptr;
    QRadioButton* intoFolder = nullptr;
    QLineEdit* resultsFolder = nullptr;
    QPushButton* chooseFolder = nullptr;
    QStringList named_;
    QString runFolder_;   // the folder of the run under way or last run; empty: in place
};

} // namespace dialogs
