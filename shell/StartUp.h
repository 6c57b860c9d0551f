#pragma once
// The program's first window: the start-up screen; for a file named on the command line (as a
// file manager names it), the Encode or Decode dialog for that file alone; for several files, or a
// folder, the window for many files.

#include "dialogs/StatusText.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <vector>

class frmAbout;
class TransformDialog;
namespace dialogs {
class ManyFilesWindow;
}

namespace shell {

// Creates the start-up screen and shows it, modeless; it is deleted when it closes. The one
// place in the program that shows it.
frmAbout* showStartUpScreen();

// What the window program's arguments ask for:
//   brindlemox                  the start-up screen, then the main window
//   brindlemox FILE             the dialog that fits FILE (dialogs::fittingMode), for FILE alone
//   brindlemox --encode FILE    the Encode dialog for FILE alone
//   brindlemox --decode FILE    the Decode dialog for FILE alone
//   brindlemox --encode         the Encode dialog with an empty name box (--decode likewise)
//   brindlemox FILE FILE...     the window for many files (a folder stands for the files below
//   brindlemox FOLDER           it), leaning to --encode or --decode when given
// "--" ends the options; --help and --version are told in a box.
struct StartRequest {
    enum class Kind {
        StartUpScreen,
        Dialog,    // `file` in the dialog of `mode`, or, without one, in the one that fits it;
                   // no `file`: the dialog of `mode` with an empty name box
        ManyFiles, // `files` in the window for many files, leaning to `mode` when given
        Told,      // `text` in a box, and nothing else (--help, --version)
        Refused,   // `text` in a box says what is wrong with the arguments
    };
    Kind kind = Kind::StartUpScreen;
    std::optional<dialogs::DialogMode> mode;
    QString file;                 // as shown: the name's characters
    std::filesystem::path path;   // as given, byte for byte
    QStringList files;            // ManyFiles: as given
    QString text;
};

// What `arguments` (the program's name left out, Qt's own options taken out) ask for, as the
// system gave them: a file's name is kept as its path, which need not be valid text.
StartRequest readArguments(const std::vector<std::filesystem::path>& arguments);
// The same for arguments given as text.
StartRequest readArguments(const QStringList& arguments);

// Shows the dialog of `mode` for `file` alone, with the file's full name in its name box and the
// focus in its password box (an empty `file`: the name box empty, the focus in it); it is deleted when it closes, and the program ends with it (the
// start-up screen and the main window are never shown).
TransformDialog* showDialogAlone(dialogs::DialogMode mode, const std::filesystem::path& file);
TransformDialog* showDialogAlone(dialogs::DialogMode mode, const QString& file);

// Shows the window for many files for `named` (files and folders), leaning to `mode` when given;
// it is deleted when it closes, and the program ends with it.
dialogs::ManyFilesWindow* showManyFiles(std::optional<dialogs::DialogMode> mode, const QStringList& named);

// Starts the program as `arguments` ask: shows its first window and returns nothing, for the event
// loop to run until the last window closes; or, where no window is asked for (--help) or the
// arguments cannot be taken, says so in a box and returns the program's exit status.
std::optional<int> start(const std::vector<std::filesystem::path>& arguments);
std::optional<int> start(const QStringList& arguments);

} // namespace shell
