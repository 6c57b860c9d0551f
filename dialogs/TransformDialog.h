#pragma once
// The Encode and Decode dialogs: one class, two window definitions (frmencode.ui, frmDecode.ui).
// The user names a file and a password; the action button rewrites the file in place.

#include "dialogs/ControlEvents.h"
#include "dialogs/EngineRun.h"
#include "dialogs/StatusLabel.h"
#include "dialogs/StatusText.h"
#include "toolkit/PasswordBox.h"
#include "rewrite/TransformFile.h"
#include "toolkit/FileOpenDialog.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace dialogs {
class Windows1252Validator;
} // namespace dialogs

namespace Ui {
class frmencode;
class frmDecode;
} // namespace Ui

class TransformDialog : public QDialog {
    Q_OBJECT

public:
    using Mode = dialogs::DialogMode;

    // Builds the window afresh from its definition: both text boxes and the status label empty,
    // the action button disabled, the focus in the file-name box. exec() shows it modally and
    // returns when it has closed.
    explicit TransformDialog(Mode mode, QWidget* parent = nullptr);
    ~TransformDialog() override;

    Mode mode() const { return mode_; }

    // Fills in the file's name, as the program does for a file named on its command line, and
    // moves the focus to the password box, which is what is left to fill in.
    void setFileName(const QString& name);
    // The same for a file named by the system (a command line): the dialog acts on this very path,
    // as long as the name box holds it, also where the box can only show its name approximately (a
    // Linux name that is not valid UTF-8). A screen reader hears which file the dialog is for.
    void setFile(const std::filesystem::path& file);

    // Test seam: how the transformation reaches the file (a fault-injecting opener, say).
    void setTransformOptions(rewrite::TransformOptions options);
    const rewrite::TransformOptions& transformOptions() const { return transformOptions_; }

    // True from the start of the transformation to its end (not while the box before it is up).
    bool runInProgress() const;

    // The program is ending: every dialog's run in progress stops and puts its file back, and
    // this returns only once they have (the window thread waits). Every dialog then closes as
    // soon as its handler has told what became of the file; one whose box before the run is
    // still up closes without touching the file.
    static void endEveryRun();

    // Runs shorter than this show no progress.
    static constexpr int kProgressAfterMs = 500;
    // With a screen reader running, the window stays after a completed run as long as its line
    // takes to speak slowly (dialogs::timeToSpeakMs), with what is said before it (the window's
    // name, the frame's title, "notification"), at most this long; any key closes it at once.
    static constexpr int kLongestToldBeforeClosingMs = 10000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Event handlers, one per control event, named after the control and the event.
    void Browse_Click();
    void ok_Click();
    void QUIT_Click();
    void etxtpwd_Change();
    void txtpwd_Change();
    void etxtpwd_KeyPress(std::int16_t& KeyAscii);
    void txtpwd_KeyPress(std::int16_t& KeyAscii);
    void etxtpwd_LostFocus();
    void txtpwd_LostFocus();
    void filenamebox_DragDrop(QWidget* Source, float X, float Y);
    void filenamebox_DragOver(QWidget* Source, float X, float Y, std::int16_t State);
    void openManyFiles(const QStringList& files);

    // What the two modes' password-box handlers share.
    void passwordChange();
    void passwordKeyPress(std::int16_t& KeyAscii);
    void passwordLostFocus();

    // Routes the password box's events to the handlers of this mode.
    void raisePasswordChange();
    void raisePasswordKeyPress(std::int16_t& KeyAscii);
    void raisePasswordLostFocus();

    // Building the window.
    template <typename Form, typename Controls>
    void bindControls(Form& form, toolkit::PasswordBox* Controls::*password);
    void setUpPasswordBox();
    void routeEvents();
    void placeOnScreen();

    // The action button's steps before the run.
    bool fileNamePassesExistenceTest();
    bool choosesWhereToWrite();
    bool takePassword();
    bool goesOnDespiteDoubts();
    bool passwordConfirmed();

    bool filterPasswordBox(QEvent* event);
    // Runs the transformation off the window thread. Returns the line to show with the dialog left
    // open (a failure, or a run that only finished an earlier one), or none when the file was
    // rewritten as asked.
    std::optional<dialogs::StatusLine> transform();
    void showProgress();
    void stopRun();
    // Shows `line` in the status label; a screen reader speaks it once the handler is done.
    void showStatus(const dialogs::StatusLine& line);
    void passwordRefused();
    // The file the name box names: the path the system gave, while the box holds its name as it
    // was put there, and otherwise the box's text as a path (it throws for a text no path can hold).
    std::filesystem::path namedFile() const;
    // Puts a name given by the system (a drop) into the name box, and keeps its path.
    void takeFile(const std::filesystem::path& file);
    // What a screen reader calls the window: the file it was opened on, while the box names it.
    void nameWindowForFile();
    // The last step of a completed run, once its line has been told.
    void closeAfterTelling();

    const Mode mode_;
    std::unique_ptr<Ui::frmencode> encodeUi_;
    std::unique_ptr<Ui::frmDecode> decodeUi_;

    // The controls, by their names in the window definitions.
    QLineEdit* filenamebox = nullptr;
    QLineEdit* passwordBox = nullptr;   // etxtpwd or txtpwd
    QPushButton* ok = nullptr;
    QPushButton* QUIT = nullptr;
    QPushButton* Browse = nullptr;
    dialogs::StatusLabel* sl = nullptr;
    toolkit::FileOpenDialog cmdlg;

    // Working texts of one run, copied from the boxes when the action button is pressed.
    QString fname;
    std::filesystem::path fpath_;   // the file fname names
    std::string pwd;   // Windows-1252 bytes; TransformFile scrambles it in place
    // Where the result goes instead, for a file that cannot be rewritten in place: the new file
    // chosen in the Save As dialog, its name as chosen, and whether it replaces one there (the
    // dialog asked first).
    std::optional<std::filesystem::path> saveAs_;
    QString saveAsName_;
    bool replaceSaveAs_ = false;
    bool busy = false;

    dialogs::Windows1252Validator* validator_ = nullptr;
    int refusalsShown_ = 0;
    std::unique_ptr<dialogs::TextBoxDragging> fileNameDragging_;
    rewrite::TransformOptions transformOptions_;
    dialogs::EngineRun* run_ = nullptr;  // the run in progress, if any
    // What the engine said before or during the run (an earlier, cut-off run being finished); it
    // stands in front of the progress.
    dialogs::StatusLine notice_;
    bool ending_ = false;               // endEveryRun: close once the handler is done
    bool closing_ = false;              // done, and closing once the line has been told
    // A file's path as the system gave it, and its name as the name box shows it.
    std::filesystem::path givenFile_;
    QString givenName_;
    QPointer<QWidget> swallowPressOn_;  // see filterPasswordBox
};
