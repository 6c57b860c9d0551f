// Renders the program's windows (and the images of its icons) to PNG files, so that a person can
// look at them without a desktop. Usage: brindlemox-screenshots OUTPUT-FOLDER
//
// To add a window, add one entry to windows() below: a file name and a function that builds the
// window in the state to be pictured. To add an icon, add its resource path to icons().

#include "look/FileLook.h"
#include "dialogs/ManyFilesWindow.h"
#include "dialogs/StatusText.h"
#include "dialogs/TransformDialog.h"
#include "shell/Brindlemox.h"
#include "shell/WindowLook.h"
#include "shell/frmAbout.h"
#include "rewrite/TransformFile.h"
#include "toolkit/MessageBox.h"
#include "toolkit/PlatformChoice.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <fstream>

#include <cstdio>
#include <functional>
#include <list>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A control of a window by its name; a picture without it would show the wrong thing.
template <typename T>
T* control(const QWidget& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        qFatal("no control %s of the kind asked for in %s", name, qPrintable(window.objectName()));
    }
    return found;
}

struct Window {
    QString file;                                    // written as OUTPUT-FOLDER/<file>.png
    std::function<std::unique_ptr<QWidget>()> make;  // the window, in the state to picture
};

// A transform dialog as the user leaves it just before pressing the action button: the name and
// the masked password typed, the action button available, the status line still empty.
std::unique_ptr<QWidget> filledIn(TransformDialog::Mode mode)
{
    auto dialog = std::make_unique<TransformDialog>(mode);
    const char* box = mode == TransformDialog::Mode::Encode ? "etxtpwd" : "txtpwd";
    control<QLineEdit>(*dialog, "filenamebox")->setText(QStringLiteral("/home/user/letter.doc"));
    control<QLineEdit>(*dialog, box)->setText(QStringLiteral("secret"));
    return dialog;
}

// A long run half a second in: sl follows the share done and the size of the file.
std::unique_ptr<QWidget> running(TransformDialog::Mode mode)
{
    auto dialog = filledIn(mode);
    control<QLabel>(*dialog, "sl")->setText(QStringLiteral("Writting file Please WAIT...... 37% of 1.0 GiB"));
    return dialog;
}

// An earlier, cut-off run being finished, on a file deep in a folder: sl shortens the name in the
// middle and keeps the state and the share done.
std::unique_ptr<QWidget> finishingAnEarlierRun(TransformDialog::Mode mode)
{
    auto dialog = filledIn(mode);
    const QString file =
        QStringLiteral("/home/user/Documents/Quarterly reports of the regional offices/Drafts/letter.doc");
    dialogs::showStatus(*control<QLabel>(*dialog, "sl"),
                        dialogs::engineNotice(QStringLiteral("an earlier encode of \"%1\" stopped at 49%; finishing it "
                                                             "(63% of 1.0 GiB)").arg(file),
                                              file));
    return dialog;
}

// The longest refusal.
std::unique_ptr<QWidget> refused(TransformDialog::Mode mode)
{
    auto dialog = filledIn(mode);
    dialogs::showStatus(*control<QLabel>(*dialog, "sl"),
                        {dialogs::earlierRunRefusal(rewrite::RunKind::Encode), {}});
    return dialog;
}

// The status texts with descenders, to see that nothing is cut.
std::unique_ptr<QWidget> shortPassword(TransformDialog::Mode mode)
{
    auto dialog = std::make_unique<TransformDialog>(mode);
    control<QLabel>(*dialog, "sl")->setText(QStringLiteral("You have a 3 Char password"));
    return dialog;
}

// The question a dialog asks before a rewrite that looks wrong, as the dialog puts it up (over the
// dialog, whose icon it carries).
std::unique_ptr<QWidget> question(TransformDialog::Mode mode, look::Doubt doubt, const QString& kind)
{
    std::unique_ptr<QMessageBox> box = toolkit::MessageBox::make(
        dialogs::doubtQuestion(doubt, mode, QStringLiteral("report.pdf"), kind),
        toolkit::kYesNo + toolkit::kQuestion + toolkit::kDefaultButton2, dialogs::waitTitle(mode));
    box->setWindowIcon(TransformDialog(mode).windowIcon());
    return box;
}

// Waits while `busy` says so, the window's events going on meanwhile (at most six seconds).
void settle(const std::function<bool()>& busy)
{
    for (int i = 0; i < 600 && busy(); ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    QApplication::processEvents();
}

// A folder "Letters" of a few files of the usual kinds, in a temporary folder that lasts as long as
// the program: each written as it is, or encoded with its password (none: left as it is).
QString lettersFolder(const std::vector<std::pair<const char*, const char*>>& files)
{
    static std::list<QTemporaryDir> temporaries;
    const QString folder = QDir(temporaries.emplace_back().path()).filePath(QStringLiteral("Letters"));
    QDir().mkpath(folder + QStringLiteral("/2019"));
    // Kinds the look judges whole by their text, so that a made-up file is what it says it is.
    std::string accounts = "Date,Payee,Amount\n";
    std::string diary;
    for (int day = 1; day <= 28; ++day) {
        for (int month = 1; month <= 12; ++month) {
            accounts += "2019-" + std::to_string(100 + month).substr(1) + "-" + std::to_string(100 + day).substr(1) +
                        ",Grocer,12.50\n";
        }
        diary += "<p>Day " + std::to_string(day) + ": sun, then rain; the beach in the afternoon.</p>\n";
    }
    const std::string page = "<!DOCTYPE html>\n<html><head><title>Holiday</title></head><body>\n" + diary +
                             "</body></html>\n";
    const std::string drawing = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" "
                                "height=\"40\"><circle cx=\"20\" cy=\"20\" r=\"15\" fill=\"green\"/></svg>\n";
    const std::string figures = "{\"year\": 2019, \"income\": 31250.00, \"tax\": 4120.50, \"paid\": true}\n";
    const std::string letter = "Dear Sir, the figures you asked for are below; yours faithfully, A. Clerk.\n";
    for (const auto& [name, password] : files) {
        const QString file = QString::fromUtf8(name);
        const std::string bytes = file.endsWith(QStringLiteral(".csv"))    ? accounts
                                  : file.endsWith(QStringLiteral(".html")) ? page
                                  : file.endsWith(QStringLiteral(".svg"))  ? drawing
                                  : file.endsWith(QStringLiteral(".json")) ? figures
                                                                           : letter;
        const std::filesystem::path path = (folder + QLatin1Char('/') + file).toStdU16String();
        std::ofstream(path, std::ios::binary) << bytes;
        if (password) {
            std::string secret = password;
            rewrite::TransformFile(path, secret);
        }
    }
    return folder;
}

// The window for many files after a decode of a folder: most files decoded, one that does not look
// encoded and one that the password does not fit left alone, with the summary line.
std::unique_ptr<QWidget> manyFilesDone()
{
    const QString folder = lettersFolder({{"Accounts 2019.csv", "secret"},
                                          {"To the bank.txt", "secret"},
                                          {"Holiday.html", "secret"},
                                          {"Notes.txt", nullptr},
                                          {"Old letter.txt", "forgotten"},
                                          {"2019/Garden.svg", "secret"},
                                          {"2019/Tax return.json", "secret"}});
    auto window = std::make_unique<dialogs::ManyFilesWindow>(QStringList{folder}, TransformDialog::Mode::Decode);
    window->show();
    control<QLineEdit>(*window, "txtpwd")->setText(QStringLiteral("secret"));
    settle([&window] { return window->lookInProgress(); });
    const toolkit::ScopedTestHook yes(toolkit::MessageBox::answerHook(),
                                      [](const toolkit::ShownMessage&) { return toolkit::Answer::Yes; });
    control<QPushButton>(*window, "decode")->click();
    settle([&window] { return window->runInProgress(); });
    return window;
}

// The window for many files with two passwords typed, before the run: each row says which of them
// its file fits, or that it fits neither, or is not encoded; the count of ticked files beside the
// buttons.
std::unique_ptr<QWidget> manyFilesTwoPasswords()
{
    const QString folder = lettersFolder({{"Accounts 2019.csv", "secret"},
                                          {"To the bank.txt", "Harbour-7"},
                                          {"Holiday.html", "secret"},
                                          {"Notes.txt", nullptr},
                                          {"Old letter.txt", "forgotten"},
                                          {"2019/Garden.svg", "Harbour-7"},
                                          {"2019/Tax return.json", "secret"}});
    auto window = std::make_unique<dialogs::ManyFilesWindow>(QStringList{folder}, TransformDialog::Mode::Decode);
    window->show();
    control<QLineEdit>(*window, "txtpwd")->setText(QStringLiteral("secret"));
    control<QPushButton>(*window, "anotherPassword")->click();
    control<QLineEdit>(*window, "txtpwd2")->setText(QStringLiteral("Harbour-7"));
    settle([&window] { return window->lookInProgress(); });
    return window;
}

std::vector<Window> windows()
{
    using Mode = TransformDialog::Mode;
    return {
        {QStringLiteral("frmAbout"), [] { return std::make_unique<frmAbout>(); }},
        {QStringLiteral("Brindlemox"), [] { return std::make_unique<Brindlemox>(); }},
        {QStringLiteral("frmencode"), [] { return std::make_unique<TransformDialog>(Mode::Encode); }},
        {QStringLiteral("frmencode-filled"), [] { return filledIn(Mode::Encode); }},
        {QStringLiteral("frmencode-running"), [] { return running(Mode::Encode); }},
        {QStringLiteral("frmencode-short-password"), [] { return shortPassword(Mode::Encode); }},
        {QStringLiteral("frmDecode"), [] { return std::make_unique<TransformDialog>(Mode::Decode); }},
        {QStringLiteral("frmDecode-finishing"), [] { return finishingAnEarlierRun(Mode::Decode); }},
        {QStringLiteral("frmDecode-refused"), [] { return refused(Mode::Decode); }},
        {QStringLiteral("question-not-encoded"),
         [] { return question(Mode::Decode, look::Doubt::NotEncoded, QStringLiteral("PDF document")); }},
        {QStringLiteral("question-password"),
         [] { return question(Mode::Decode, look::Doubt::PasswordMayBeWrong, {}); }},
        {QStringLiteral("question-encoded-already"),
         [] { return question(Mode::Encode, look::Doubt::MayBeEncodedAlready, {}); }},
        {QStringLiteral("frmMany-done"), [] { return manyFilesDone(); }},
        {QStringLiteral("frmMany-two-passwords"), [] { return manyFilesTwoPasswords(); }},
    };
}

std::vector<QString> icons()
{
    return {
        QStringLiteral(":/dialogs/dialog.ico"),
        QStringLiteral(":/dialogs/filenamebox-drag.ico"),
        QString::fromLatin1(shell::kMainWindowIcon),
        QString::fromLatin1(shell::kStartUpIcon),
        QString::fromLatin1(shell::kPointingHand),
    };
}

// The client area as grab() gives it, under a plain caption bar with the window's icon and
// title as it stands, blanks and all (the offscreen platform draws no frame of its own).
QImage withCaption(QWidget& window)
{
    const QImage client = window.grab().toImage();
    // Sizes below are in the window's own pixels; the image has the screen's scale.
    const qreal scale = client.devicePixelRatio();
    const int bar = 22;
    QImage image((QSizeF(client.width() / scale + 2, client.height() / scale + bar + 1) * scale).toSize(),
                 QImage::Format_ARGB32);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(0, 0, 128));
    QPainter p(&image);
    p.drawImage(1, bar, client);
    const QPixmap icon = window.windowIcon().pixmap(16, 16);
    p.drawPixmap(4, (bar - 16) / 2, icon);
    QFont font = window.font();
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(24, 0, static_cast<int>(image.width() / scale) - 28, bar), Qt::AlignVCenter | Qt::AlignLeft,
               window.windowTitle());
    return image;
}

// The sizes and colour depths of the images of an .ico or .cur file, in the file's order. The
// depth is read from each image's own header: in a cursor's directory that field is the hot spot.
std::vector<std::pair<int, int>> icoDirectory(const QString& path)
{
    std::vector<std::pair<int, int>> images;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return images;
    }
    const QByteArray bytes = file.readAll();
    const auto u8 = [&](int at) { return static_cast<unsigned char>(bytes.at(at)); };
    const auto u16 = [&](int at) { return u8(at) | (u8(at + 1) << 8); };
    const auto u32 = [&](int at) { return u16(at) | (u16(at + 2) << 16); };
    const int count = bytes.size() >= 6 ? u16(4) : 0;
    for (int i = 0; i < count && 6 + 16 * (i + 1) <= bytes.size(); ++i) {
        const int entry = 6 + 16 * i;
        const int size = u8(entry) == 0 ? 256 : u8(entry);
        const int image = u32(entry + 12);
        const int bitsPerPixel = image + 16 <= bytes.size() ? u16(image + 14) : u16(entry + 6);
        images.emplace_back(size, bitsPerPixel);
    }
    return images;
}

// Every image of every icon, at its own size and magnified four times, on one sheet.
bool renderIcons(const QString& folder)
{
    struct Entry { QString name; QImage image; int bitsPerPixel; };
    std::vector<Entry> entries;
    for (const QString& path : icons()) {
        const auto declared = icoDirectory(path);
        QImageReader reader(path);
        for (int i = 0; i < reader.imageCount(); ++i) {
            reader.jumpToImage(i);
            const QImage img = reader.read();
            if (img.isNull() || i >= static_cast<int>(declared.size())) {
                std::fprintf(stderr, "cannot read image %d of %s\n", i, qPrintable(path));
                return false;
            }
            const int bpp = declared[static_cast<std::size_t>(i)].second;
            std::printf("%s: image %d, %d x %d, %d colours (%d bits per pixel)\n", qPrintable(path),
                        i, img.width(), img.height(), 1 << bpp, bpp);
            entries.push_back({path.section(QLatin1Char('/'), -1), img, bpp});
        }
    }
    const int cell = 48 * 4 + 16;
    QImage sheet(cell * static_cast<int>(entries.size()), cell + 70, QImage::Format_ARGB32);
    sheet.fill(QColor(212, 208, 200));
    QPainter p(&sheet);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const Entry& e = entries[k];
        const int x = static_cast<int>(k) * cell + 8;
        p.drawImage(x, 8, e.image);
        p.drawImage(QRect(x, 64, e.image.width() * 4, e.image.height() * 4), e.image);
        p.drawText(QRect(x, cell + 10, cell - 8, 56), Qt::AlignLeft | Qt::TextWordWrap,
                   QStringLiteral("%1\n%2 x %3, %4 colours")
                       .arg(e.name)
                       .arg(e.image.width())
                       .arg(e.image.height())
                       .arg(1 << e.bitsPerPixel));
    }
    p.end();
    return sheet.save(folder + QStringLiteral("/icons.png"), "PNG", 0);
}

} // namespace

int main(int argc, char** argv)
{
    const auto app = toolkit::makeApplication(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: brindlemox-screenshots OUTPUT-FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    for (const Window& w : windows()) {
        std::unique_ptr<QWidget> window = w.make();
        window->show();
        QApplication::processEvents();
        const QString file = folder + QLatin1Char('/') + w.file + QStringLiteral(".png");
        // The strongest compression: the pictures are kept in the repository.
        if (withCaption(*window).save(file, "PNG", 0)) {
            std::printf("%s\n", qPrintable(file));
        } else {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            ok = false;
        }
        window->close();
    }
    ok = renderIcons(folder) && ok;
    return ok ? 0 : 1;
}
