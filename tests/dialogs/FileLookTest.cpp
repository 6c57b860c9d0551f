// The look before a rewrite: the kinds the MIME database tells from a file's first bytes, and the
// Encode and Decode dialogs asking before they rewrite a file where the pair looks wrong.

#include "look/FileLook.h"
#include "dialogs/PasswordConfirmation.h"
#include "dialogs/TransformDialog.h"

#include "ReferenceCipher.h"
#include "tests/support/Controls.h"
#include "tests/support/Files.h"
#include "toolkit/MessageBox.h"
#include "toolkit/System.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using Mode = TransformDialog::Mode;
using look::Doubt;
Q_DECLARE_METATYPE(TransformDialog::Mode)
Q_DECLARE_METATYPE(look::Doubt)

namespace {

// Files of several kinds, as their first bytes make them: each made here, from its format's
// signature and enough of what follows.
std::string text(std::size_t length)
{
    const std::string line = "Dear Sir, the figures you asked for are below; yours, A. Clerk.\n";
    std::string bytes;
    while (bytes.size() < length) {
        bytes += line;
    }
    return bytes.substr(0, length);
}

// A PDF whole in its structure: objects, a page's content stream, the cross-reference table with
// every object's offset, and the trailer.
std::string pdf()
{
    const std::string content = text(3000);
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    std::string bytes = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(bytes.size());
        bytes += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = bytes.size();
    bytes += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        const std::string digits = std::to_string(offset);
        bytes += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    return bytes + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

std::string png()
{
    std::string bytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29);
    return bytes + testsupport::randomBytes(2000, 7);
}

std::string zip()
{
    return std::string("PK\x03\x04\x14\0\0\0\x08\0", 10) + testsupport::randomBytes(2000, 8);
}

std::string gzip()
{
    return std::string("\x1F\x8B\x08\0\0\0\0\0\0\x03", 10) + testsupport::randomBytes(2000, 9);
}

std::string elf()
{
    std::string bytes("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x3E\0\x01\0\0\0", 24);
    return bytes + std::string(40, '\0') + testsupport::randomBytes(2000, 10);
}

std::string sqlite()
{
    return std::string("SQLite format 3\0\x10\0\x01\x01\0\x40\x20\x20", 24) + std::string(2000, '\0');
}

std::string utf16WithMark()
{
    std::string bytes = "\xFF\xFE";
    for (const char c : text(1000)) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// Bytes that start with the character some kinds of text are told by ('%': a MATLAB script), but
// that are no text.
std::string percentThenBinary()
{
    return "%" + testsupport::randomBytes(2000, 11);
}

QByteArray bytesOf(const std::string& s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

class TestFileLook : public QObject {
    Q_OBJECT

private:
    QString path(const QString& name) const { return QDir(dir_->path()).filePath(name); }

    std::unique_ptr<QTemporaryDir> dir_;
    // Encode asks for the password again: the same is typed (the confirmation has tests of its own).
    std::unique_ptr<toolkit::ScopedTestHook<std::optional<QString>(const dialogs::ConfirmationAsked&)>> retyped_;

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        retyped_.reset();   // before the next is put in place, which would otherwise be undone
        retyped_ = std::make_unique<toolkit::ScopedTestHook<std::optional<QString>(const dialogs::ConfirmationAsked&)>>(
            dialogs::PasswordConfirmation::testHook(), [](const dialogs::ConfirmationAsked& asked) {
                return std::optional<QString>(testsupport::child<QLineEdit>(*asked.parent, "etxtpwd")->text());
            });
    }

    // Kinds by their bytes alone: the common formats and text are known; random bytes, bytes of
    // a cipher's output and no bytes at all are not.
    void kindsOfFirstBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("mimeType");
        QTest::newRow("PDF") << bytesOf(pdf()) << true << "application/pdf";
        QTest::newRow("PNG") << bytesOf(png()) << true << "image/png";
        QTest::newRow("ZIP") << bytesOf(zip()) << true << "application/zip";
        QTest::newRow("gzip") << bytesOf(gzip()) << true << "application/gzip";
        QTest::newRow("ELF") << bytesOf(elf()) << true << "application/x-executable";
        QTest::newRow("SQLite") << bytesOf(sqlite()) << true << "application/vnd.sqlite3";
        QTest::newRow("text") << bytesOf(text(2000)) << true << "text/plain";
        QTest::newRow("UTF-16 text with its mark") << bytesOf(utf16WithMark()) << true << "text/plain";
        QTest::newRow("random") << bytesOf(testsupport::randomBytes(16384, 3)) << false
                                << "application/octet-stream";
        QTest::newRow("encoded text")
            << bytesOf(reference::transformedBytes(text(16384), "Pa55word")) << false << "application/octet-stream";
        QTest::newRow("'%' then no text") << bytesOf(percentThenBinary()) << false << "";
        QTest::newRow("empty") << QByteArray() << false << "";
    }
    void kindsOfFirstBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, known);
        QFETCH(QString, mimeType);
        const look::FileKind kind = look::kindOf(std::string_view(bytes.constData(), bytes.size()));
        QCOMPARE(kind.known, known);
        QCOMPARE(kind.name.isEmpty(), !known);
        if (!mimeType.isEmpty()) {
            QCOMPARE(kind.mimeType, mimeType);
        }
    }

    // The table of the look: a file of a kind, encoded or not, a password right or wrong, Encode
    // or Decode, and the question expected (None: no question). A question answered No leaves the
    // file's bytes as they were, the dialog open and its status line saying nothing was done,
    // with no box to wait for; answered Yes, the run goes on as it does without a question.
    void theLookBeforeARewrite_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("password");
        QTest::addColumn<Doubt>("doubt");
        QTest::addColumn<QString>("said");   // in the question

        const QString right = QStringLiteral("Pa55word");
        const QString wrong = QStringLiteral("0ther-pw");
        const QByteArray encodedPdf = bytesOf(reference::transformedBytes(pdf(), "Pa55word"));
        const QByteArray encodedText = bytesOf(reference::transformedBytes(text(5000), "Pa55word"));
        QTest::newRow("encode a PDF") << Mode::Encode << bytesOf(pdf()) << right << Doubt::None << "";
        QTest::newRow("encode text") << Mode::Encode << bytesOf(text(5000)) << right << Doubt::None << "";
        QTest::newRow("encode an encoded PDF") << Mode::Encode << encodedPdf << right << Doubt::MayBeEncodedAlready
                                               << "it may be encoded already";
        QTest::newRow("encode random bytes") << Mode::Encode << bytesOf(testsupport::randomBytes(5000, 4)) << wrong
                                             << Doubt::MayBeEncodedAlready << "it may be encoded already";
        QTest::newRow("decode an encoded PDF, right password") << Mode::Decode << encodedPdf << right << Doubt::None
                                                               << "";
        QTest::newRow("decode an encoded PDF, wrong password")
            << Mode::Decode << encodedPdf << wrong << Doubt::PasswordMayBeWrong << "The password may be wrong";
        // A nearly-right password (its last character changed): the start comes out a PDF, the rest not.
        QTest::newRow("decode an encoded PDF, nearly-right password")
            << Mode::Decode << encodedPdf << QStringLiteral("Pa55wore") << Doubt::RestDoesNotDecode
            << "would start as a file of a known kind (PDF document), but the rest of it would not decode: "
               "the password is nearly right";
        QTest::newRow("decode encoded text, right password") << Mode::Decode << encodedText << right << Doubt::None
                                                             << "";
        QTest::newRow("decode encoded text, wrong password")
            << Mode::Decode << encodedText << wrong << Doubt::PasswordMayBeWrong << "The password may be wrong";
        QTest::newRow("decode a PDF") << Mode::Decode << bytesOf(pdf()) << right << Doubt::NotEncoded
                                      << "does not look encoded: by its bytes it is a file of a known kind (PDF document)";
        QTest::newRow("decode text") << Mode::Decode << bytesOf(text(5000)) << wrong << Doubt::NotEncoded
                                     << "does not look encoded";
        QTest::newRow("decode random bytes") << Mode::Decode << bytesOf(testsupport::randomBytes(5000, 5)) << right
                                             << Doubt::PasswordMayBeWrong << "The password may be wrong";
        // Nothing to judge: no question.
        QTest::newRow("decode an empty file") << Mode::Decode << QByteArray() << right << Doubt::None << "";
        QTest::newRow("encode a short file of no kind")
            << Mode::Encode << QByteArray("\x01\x02\x03\xF0\xF1", 5) << right << Doubt::None << "";
        QTest::newRow("decode a short text") << Mode::Decode << QByteArray("Hello.\n") << right << Doubt::None << "";
    }
    void theLookBeforeARewrite()
    {
        QFETCH(Mode, mode);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, password);
        QFETCH(Doubt, doubt);
        QFETCH(QString, said);
        const bool enc = mode == Mode::Encode;
        const QString file = path(QStringLiteral("report.pdf"));
        testsupport::writeFile(file.toStdU16String(), bytes.toStdString());

        auto window = std::make_unique<TransformDialog>(mode);
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* name = testsupport::child<QLineEdit>(*window, "filenamebox");
        auto* box = testsupport::child<QLineEdit>(*window, enc ? "etxtpwd" : "txtpwd");
        auto* ok = testsupport::child<QPushButton>(*window, "ok");
        auto* sl = testsupport::child<QLabel>(*window, "sl");
        name->setText(file);
        box->setText(password);

        std::vector<toolkit::ShownMessage> waits;
        std::vector<toolkit::ShownMessage> questions;
        QStringList whileAsked;
        toolkit::Answer answer = toolkit::Answer::No;
        const toolkit::ScopedTestHook wait(toolkit::MessageBox::testHook(),
                                           [&](const toolkit::ShownMessage& m) { waits.push_back(m); });
        const toolkit::ScopedTestHook ask(toolkit::MessageBox::answerHook(), [&](const toolkit::ShownMessage& m) {
            questions.push_back(m);
            whileAsked << sl->text()
                       << (testsupport::readFile(file.toStdU16String()) == bytes.toStdString() ? "untouched"
                                                                                                 : "changed");
            return answer;
        });
        const toolkit::ScopedTestHook beep(toolkit::beepTestHook(), [] {});
        const QString title = enc ? QStringLiteral("Encoder") : QStringLiteral("Decoder");

        if (doubt != Doubt::None) {
            QTest::mouseClick(ok, Qt::LeftButton);
            QCOMPARE(questions.size(), std::size_t(1));
            QCOMPARE(questions[0].title, title);
            QCOMPARE(questions[0].buttons, toolkit::kYesNo + toolkit::kQuestion + toolkit::kDefaultButton2);
            QVERIFY2(questions[0].prompt.contains(said), qPrintable(questions[0].prompt));
            QVERIFY(questions[0].prompt.contains(QStringLiteral("\u201Creport.pdf\u201D")));
            QVERIFY(questions[0].prompt.endsWith(enc ? QStringLiteral("Encode it anyway?")
                                                     : QStringLiteral("Decode it anyway?")));
            // Asked before the Part's steps of the run begin, the file untouched.
            QCOMPARE(whileAsked, (QStringList{QString(), QStringLiteral("untouched")}));
            // No: nothing done, said so, and the dialog stays to be used again.
            QCOMPARE(testsupport::readFile(file.toStdU16String()), bytes.toStdString());
            QVERIFY(waits.empty());
            QCOMPARE(sl->text(), enc ? QStringLiteral("File unchanged: you chose not to encode it")
                                     : QStringLiteral("File unchanged: you chose not to decode it"));
            QVERIFY(window->isVisible());
            QVERIFY(ok->isEnabled());
            QCOMPARE(box->text(), password);
            // The focus on what is likely to change: the password where it may be wrong, else the file.
            QLineEdit* again = doubt == Doubt::PasswordMayBeWrong || doubt == Doubt::RestDoesNotDecode ? box : name;
            QCOMPARE(QApplication::focusWidget(), again);
            QCOMPARE(again->selectedText(), again->text());
            answer = toolkit::Answer::Yes;
        }
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(questions.size(), std::size_t(doubt == Doubt::None ? 0 : 2));
        QCOMPARE(waits.size(), std::size_t(1));
        QCOMPARE(waits[0].title, title);
        QVERIFY(!window->isVisible());
        QCOMPARE(sl->text(), QStringLiteral("File Written to ") + file);
        const std::string expected = reference::transformedBytes(bytes.toStdString(), password.toStdString());
        QVERIFY(testsupport::readFile(file.toStdU16String()) == expected);
    }

    // The program ending while the question is up (the session ends): the dialog closes and the
    // file is left as it is, whatever the answer.
    void theProgramEndingWhileAskedLeavesTheFile()
    {
        const QString file = path(QStringLiteral("data.bin"));
        const std::string bytes = testsupport::randomBytes(5000, 6);
        testsupport::writeFile(file.toStdU16String(), bytes);
        TransformDialog window(Mode::Decode);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        testsupport::child<QLineEdit>(window, "filenamebox")->setText(file);
        testsupport::child<QLineEdit>(window, "txtpwd")->setText(QStringLiteral("Pa55word"));
        int waits = 0;
        const toolkit::ScopedTestHook wait(toolkit::MessageBox::testHook(), [&](const toolkit::ShownMessage&) { ++waits; });
        const toolkit::ScopedTestHook ask(toolkit::MessageBox::answerHook(), [](const toolkit::ShownMessage&) {
            TransformDialog::endEveryRun();
            return toolkit::Answer::Yes;
        });
        QTest::mouseClick(testsupport::child<QPushButton>(window, "ok"), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QCOMPARE(waits, 0);
        QVERIFY(testsupport::readFile(file.toStdU16String()) == bytes);
    }

    // The look's own answer, without a dialog, for what the table's Yes path cannot show: a file
    // the look cannot have raises no doubt (the run then says what is the matter).
    void noDoubtWhereNoLookCanBeHad()
    {
        const std::filesystem::path missing = path(QStringLiteral("missing")).toStdU16String();
        QCOMPARE(look::lookBeforeRewrite(missing, "Pa55word", look::Direction::Decode).doubt, Doubt::None);
        const std::filesystem::path folder = dir_->path().toStdU16String();
        QCOMPARE(look::lookBeforeRewrite(folder, "Pa55word", look::Direction::Encode).doubt, Doubt::None);
    }

    // The dialog that fits a file named when the program starts.
    void theDialogThatFitsAFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("make");
        QTest::addColumn<Mode>("mode");
        QTest::newRow("PDF") << bytesOf(pdf()) << true << Mode::Encode;
        QTest::newRow("text") << bytesOf(text(100)) << true << Mode::Encode;
        QTest::newRow("encoded PDF") << bytesOf(reference::transformedBytes(pdf(), "Pa55word")) << true
                                     << Mode::Decode;
        QTest::newRow("random") << bytesOf(testsupport::randomBytes(100, 1)) << true << Mode::Decode;
        QTest::newRow("empty") << QByteArray() << true << Mode::Encode;
        QTest::newRow("missing") << QByteArray() << false << Mode::Encode;
    }
    void theDialogThatFitsAFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, make);
        QFETCH(Mode, mode);
        const QString file = path(QStringLiteral("file"));
        if (make) {
            testsupport::writeFile(file.toStdU16String(), bytes.toStdString());
        }
        QCOMPARE(look::fittingDirection(file.toStdU16String()), mode);
        QCOMPARE(look::fittingDirection(dir_->path().toStdU16String()), Mode::Encode);
    }
};

QTEST_MAIN(TestFileLook)
#include "FileLookTest.moc"
