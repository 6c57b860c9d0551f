// The link launcher with a fake shell: what it opens, and when it warns.

#include "shell/onpenlink.h"
#include "tests/shell/ShellTestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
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

#ifndef Q_OS_WIN
    // On Linux the shell's answer comes later: xdg-open exits 3 when no program is there for the
    // link. The warning comes when the opener fails within the wait, and only then.
    void anOpenerThatFailsIsWarnedAbout_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<bool>("warned");
        QTest::newRow("no method available") << QStringLiteral("exit 3") << true;
        QTest::newRow("opened") << QStringLiteral("exit 0") << false;
        // Still running when the wait is over (the browser it started, say): its later failure
        // is not the launcher's to tell.
        QTest::newRow("still running")
            << QStringLiteral("until [ -e \"$0.release\" ]; do /bin/sleep 0.05; done; exit 3") << false;
    }
    void anOpenerThatFailsIsWarnedAbout()
    {
        QFETCH(QString, opener);
        QFETCH(bool, warned);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString script = bin.filePath(QStringLiteral("xdg-open"));
        const QString ended = bin.filePath(QStringLiteral("ended"));
        {
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The script says it ran to its end (however it ends) before it exits.
            file.write(QStringLiteral("#!/bin/sh\ntrap ': > \"%1\"' EXIT\n%2\n").arg(ended, opener).toUtf8());
        }
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
        MessageBoxRecorder boxes;
        {
            onpenlink link;
            link.ExecuteLink(QStringLiteral("https://brindlemox.example/"), 1, QString());
        }   // the launcher is gone before the opener has answered
        qputenv("PATH", path);
        QVERIFY(boxes.shown.empty());   // nothing yet: the answer comes from the event loop

        if (warned) {
            QTRY_COMPARE_WITH_TIMEOUT(boxes.shown.size(), 1u, 10000);
            QCOMPARE(boxes.shown[0].prompt, QStringLiteral("Error jumping to/launching:https://brindlemox.example/"));
            QCOMPARE(boxes.shown[0].title, QStringLiteral("Warning"));
            QCOMPARE(boxes.shown[0].buttons, 48);
            return;
        }
        // Past the wait; then the opener still running is let go.
        QTest::qWait(onpenlink::kOpenerVerdictMs + 300);
        QFile(script + QStringLiteral(".release")).open(QIODevice::WriteOnly);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ended), 10000);
        QTest::qWait(300);
        QVERIFY(boxes.shown.empty());
    }
#endif
};

QTEST_MAIN(OnpenlinkTest)
#include "OnpenlinkTest.moc"
