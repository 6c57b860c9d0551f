/*
 * Turns the command line into a StartRequest and opens the first window it asks for. Text
 * arguments are first made paths, so both overloads of readArguments and start share one parser.
 * readArguments reads options and files in one pass and returns early on help, version or a bad
 * option. It then chooses the many-files window, a single dialog or the start-up screen from how
 * many files there are and whether a lone one is a folder. start acts on the request: a window
 * returns no status so the event loop runs, Told returns 0 and Refused 2 after a message box.
 */
#include "shell/StartUp.h"

#include "look/FileLook.h"
#include "dialogs/ManyFilesWindow.h"
#include "dialogs/TransformDialog.h"
#include "shell/frmAbout.h"
#include "toolkit/MessageBox.h"
#include "toolkit/PathText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace shell {

namespace {

QString tr(const char* text)
{
    // Translations are looked up under the "StartUp" context.
    return QCoreApplication::translate("StartUp", text);
}

// How the program is started, for the boxes that tell of a command line it cannot take.
QString usage()
{
    return tr("Brindlemox takes the files a file manager gives it:\n"
              "  brindlemox FILE: the dialog that fits the file, Encode for a file of a known kind, Decode "
              "for one that looks encoded\n"
              "  brindlemox --encode FILE: the Encode dialog for the file\n"
              "  brindlemox --decode FILE: the Decode dialog for the file\n"
              "  brindlemox --encode or --decode alone: that dialog, for a file still to be named\n"
              "  brindlemox FILE FILE... or FOLDER: one window for all of them, a folder standing for the "
              "files below it (with --encode or --decode, the ticks lean that way)\n"
              "  brindlemox: the start-up screen, as usual\n\n"
              "The file is rewritten only once you type a password and press ENCODE or DECODE.");
}

StartRequest refused(const QString& why)
{
    StartRequest request;
    request.kind = StartRequest::Kind::Refused;
    // The refusal reads: the reason, a blank line, then the whole usage text.
    request.text = why + QStringLiteral("\n\n") + usage();
    return request;
}

QString quoted(const QString& text)
{
    return QStringLiteral("\u201C%1\u201D").arg(text);
}

// `file` from the current folder, with the system's separators.
std::filesystem::path fullPath(const std::filesystem::path& file)
{
    std::error_code error;
    // absolute can fail, for instance when the current folder cannot be read; the path is then
    // kept as given.
    std::filesystem::path full = std::filesystem::absolute(file, error);
    if (error) {
        full = file;
    }
    return full.make_preferred();
}

} // namespace

frmAbout* showStartUpScreen()
{
    auto* about = new frmAbout;
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
    return about;
}

StartRequest readArguments(const std::vector<std::filesystem::path>& arguments)
{
    StartRequest request;
    QStringList files;
    std::vector<std::filesystem::path> paths;
    // Set by "--": every later argument is a file, even one starting with "-".
    bool onlyFiles = false;
    for (const std::filesystem::path& given : arguments) {
        const QString argument = toolkit::displayName(given);
        // A lone "-" is a file name, not an option; after "--", "--encode" is a file too.
        if (onlyFiles || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            files << argument;
            paths.push_back(given);
        } else if (argument == QLatin1String("--")) {
            onlyFiles = true;
        } else if (argument == QLatin1String("--encode") || argument == QLatin1String("--decode")) {
            const auto mode =
                argument == QLatin1String("--encode") ? dialogs::DialogMode::Encode : dialogs::DialogMode::Decode;
            // Repeating the same option is allowed; only mixing --encode and --decode is refused.
            if (request.mode && *request.mode != mode) {
                return refused(tr("--encode and --decode cannot go together."));
            }
            request.mode = mode;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            // Returns at once, so later arguments go unchecked: "--help --bogus" shows the usage
            // with status 0, while "--bogus --help" is refused.
            request.kind = StartRequest::Kind::Told;
            request.text = usage();
            return request;
        } else if (argument == QLatin1String("--version")) {
            request.kind = StartRequest::Kind::Told;
            request.text = QStringLiteral("Brindlemox %1").arg(QCoreApplication::applicationVersion());
            return request;
        } else {
            return refused(tr("Brindlemox does not know the option %1.").arg(quoted(argument)));
        }
    }
    // Checked only after the whole pass, so a bad option earlier in the line is reported first.
    if (std::any_of(files.begin(), files.end(), [](const QString& file) { return file.isEmpty(); })) {
        return refused(tr("The file's name is empty."));
    }
    // Several files, or a folder: one window for all of them.
    std::error_code unknown;
    // On error is_directory returns false, so a single name that does not exist is not a folder
    // and goes to the dialog.
    if (files.size() > 1 || (files.size() == 1 && std::filesystem::is_directory(paths.front(), unknown))) {
        request.kind = StartRequest::Kind::ManyFiles;
        request.files = files;
        return request;
    }
    if (files.isEmpty()) {
        // A desktop's Encode or Decode action, chosen from the menu rather than on a file, names
        // no file: the dialog opens with an empty name box.
        if (request.mode) {
            // Without a mode the kind stays StartUpScreen.
            request.kind = StartRequest::Kind::Dialog;
        }
        return request;   // without a mode, the start-up screen
    }
    request.kind = StartRequest::Kind::Dialog;
    request.file = files.front();
    request.path = paths.front();
    return request;
}

StartRequest readArguments(const QStringList& arguments)
{
    std::vector<std::filesystem::path> paths;
    for (const QString& argument : arguments) {
        paths.push_back(toolkit::pathFromText(argument));
    }
    return readArguments(paths);
}

TransformDialog* showDialogAlone(dialogs::DialogMode mode, const std::filesystem::path& file)
{
    auto* dialog = new TransformDialog(mode);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // An empty path stands for no file: the name box stays empty.
    if (!file.empty()) {
        // The name as the system gave it, made full, byte for byte.
        dialog->setFile(fullPath(file));
    }
    dialog->show();
    dialog->activateWindow();
    return dialog;
}

TransformDialog* showDialogAlone(dialogs::DialogMode mode, const QString& file)
{
    // Empty text becomes an empty path, which showDialogAlone reads as no file.
    return showDialogAlone(mode, file.isEmpty() ? std::filesystem::path() : toolkit::pathFromText(file));
}

dialogs::ManyFilesWindow* showManyFiles(std::optional<dialogs::DialogMode> mode, const QStringList& named)
{
    auto* window = new dialogs::ManyFilesWindow(named, mode);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->activateWindow();
    return window;
}

std::optional<int> start(const QStringList& arguments)
{
    std::vector<std::filesystem::path> paths;
    for (const QString& argument : arguments) {
        paths.push_back(toolkit::pathFromText(argument));
    }
    return start(paths);
}

std::optional<int> start(const std::vector<std::filesystem::path>& arguments)
{
    const StartRequest request = readArguments(arguments);
    switch (request.kind) {
    case StartRequest::Kind::StartUpScreen:
        showStartUpScreen();
        return std::nullopt;
    case StartRequest::Kind::Dialog: {
        // With no mode given, the file's own full path picks the direction.
        const dialogs::DialogMode mode =
            request.mode ? *request.mode : look::fittingDirection(fullPath(request.path));
        showDialogAlone(mode, request.path);
        return std::nullopt;
    }
    case StartRequest::Kind::ManyFiles:
        showManyFiles(request.mode, request.files);
        return std::nullopt;
    case StartRequest::Kind::Told:
        toolkit::MessageBox::show(request.text, toolkit::kInformation);
        return 0;
    case StartRequest::Kind::Refused:
        break;
    }
    // Refused breaks out of the switch to here; status 2 tells the arguments could not be taken.
    toolkit::MessageBox::show(request.text, toolkit::kExclamation);
    return 2;
}

} // namespace shell
