// The link launcher with a fake shell: what it opens, and when it warns.

#include "shell/onpenlink.h"
#include "tests/shell/ShellTestHelpers.h"

#include <QTest>

using shelltest::FakeShell;
using shelltest::MessageBoxRecorder;

class OnpenlinkTest : public QObject {
    Q_OBJECT

private slots:
    void emptyLinkWithNothingStoredDoesNothing()
    {
        FakeShell shell;
        MessageBoxRecorder boxes;
        onpenlink link;
        link.ExecuteLink(QString(), 1, QString());
        QVERIFY(shell.calls.empty());
        QVERIFY(boxes.shown.empty());
        QVERIFY(link.Link.isEmpty());
    }

    void opensTheGivenOrTheHeldLink()
    {
        FakeShell shell;
        MessageBoxRecorder boxes;
        onpenlink link;
        link.ExecuteLink(QStringLiteral("http://first.example/"), 1, QString());
        link.ExecuteLink(QString(), 1, QString());   // the held link again
        link.Link = QStringLiteral("http://written.example/");
        link.ExecuteLink(QString(), 3, QString());

        QCOMPARE(shell.calls.size(), 3u);
        QCOMPARE(shell.calls[0].file, std::string("http://first.example/"));
        QCOMPARE(shell.calls[1].file, std::string("http://first.example/"));
        QCOMPARE(shell.calls[2].file, std::string("http://written.example/"));
        QCOMPARE(shell.calls[2].show, 3);
        for (const auto& call : shell.calls) {
            QCOMPARE(call.parameters, std::string());
        }
        QVERIFY(boxes.shown.empty());
        QCOMPARE(link.Link, QStringLiteral("http://written.example/"));
    }

    void passesTheStartingFolderUnchanged()
    {
        FakeShell shell;
        onpenlink link;
        link.ExecuteLink(QStringLiteral("notes.txt"), 1, QString());
        link.ExecuteLink(QStringLiteral("notes.txt"), 1, QStringLiteral("Z:\\no such\\folder "));
        QCOMPARE(shell.calls.size(), 2u);
        QCOMPARE(shell.calls[0].directory, std::string());
        QCOMPARE(shell.calls[1].directory, std::string("Z:\\no such\\folder "));
    }

    void warnsForShellResultsUpTo32_data()
    {
        QTest::addColumn<qintptr>("result");
        QTest::addColumn<bool>("warned");
        QTest::newRow("0: out of memory") << qintptr(0) << true;
        QTest::newRow("2: file not found") << qintptr(2) << true;
        QTest::newRow("32") << qintptr(32) << true;
        QTest::newRow("33: opened") << qintptr(33) << false;
        QTest::newRow("negative") << qintptr(-1) << false;
    }
    void warnsForShellResultsUpTo32()
    {
        QFETCH(qintptr, result);
        QFETCH(bool, warned);
        FakeShell shell(result);
        MessageBoxRecorder boxes;
        onpenlink link;
        link.ExecuteLink(QStringLiteral("abc"), 1, QString());
        QCOMPARE(boxes.shown.size(), warned ? 1u : 0u);
        if (warned) {
            QCOMPARE(boxes.shown[0].prompt, QStringLiteral("Error jumping to/launching:abc"));
            QCOMPARE(boxes.shown[0].title, QStringLiteral("Warning"));
            QCOMPARE(boxes.shown[0].buttons, 48);
        }
        QCOMPARE(link.Link, QStringLiteral("abc"));
    }

    void aShellThatFailsOutrightIsWarnedAbout()
    {
        FakeShell shell;
        shell.fail = true;
        MessageBoxRecorder boxes;
        onpenlink link;
        link.ExecuteLink(QStringLiteral("http://brindlemox.example/"), 1, QString());
        QCOMPARE(boxes.shown.size(), 1u);
        QCOMPARE(boxes.shown[0].prompt,
                 QStringLiteral("Error jumping to/launching:http://brindlemox.example/"));

        // A failed attempt leaves nothing behind: the next call opens normally.
        shell.fail = false;
        link.ExecuteLink(QString(), 1, QString());
        QCOMPARE(shell.calls.size(), 2u);
        QCOMPARE(boxes.shown.size(), 1u);
    }
};

QTEST_MAIN(OnpenlinkTest)
#include "OnpenlinkTest.moc"
