// The SQL library through the main window: loading at start, the history search with its dialog,
// saving under the library's data source, and a restart after statements were run.
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/SqlLibrary.h"
#include "workspace/MainWindow.h"
#include "workspace/LibrarySearchDialog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLockFile>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

using zarn::TPrompt;

namespace
{

const zarn::TSqlLibList Entries{{"select * from emp"},
                                {"SELECT 1"},
                                {"update x", "  set y = 1 FROM Emp -- 社員"},
                                {"SELECT 2"},
                                {"select 3", ""}};

// Answers the next showing of the library search dialog.
void AnswerFind(const QString &text, bool ok, bool matchCase = false)
{
    QTimer::singleShot(0, Form2, [=] {
        QVERIFY(Form2->isVisible());
        Form2->EditFind()->setText(text);
        Form2->ChkFSize()->setChecked(matchCase);
        Form2->findChild<QPushButton *>(ok ? "BtnFind" : "BtnClose")->click();
    });
}

QString Panel7()
{
    return Form1->StatusText(7);
}

} // namespace

class TestMainWindowLibrary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ZarnTest::InitOdbc(); }

    void cleanup() { TPrompt::Instance().Clear(); }

    void startShowsNewestEntry()
    {
        ZarnTest::TProgramHome home;
        QVERIFY(zarn::SaveSqlLibraryFiles(home.Path(), "", Entries, 999, {"B=2", "a=1"}));
        home.Start();
        QCOMPARE(Form1->Memo->Lines(), Entries.last());
        QVERIFY(!Form1->Memo->Modified());
        QCOMPARE(Form1->FCurSqlIndex, 4);
        QCOMPARE(Panel7(), QString("005/005"));
        QCOMPARE(Form1->FValuesList, QStringList({"a=1", "B=2"}));
    }

    // The editor's Ctrl+F, F3 and Shift+F3 reach these three operations.
    void searchWalksTheLibrary()
    {
        ZarnTest::TProgramHome home;
        QVERIFY(zarn::SaveSqlLibraryFiles(home.Path(), "", Entries, 999, {}));
        home.Start();
        TForm1 *f = Form1;
        f->Memo->SetLines({"edited, not run"});
        QVERIFY(f->Memo->Modified());

        // Ctrl+F: the dialog's text is found in an older entry, shown and selected.
        AnswerFind("from emp", true);
        f->ShowSqlFindDialog();
        QCOMPARE(f->FSqlFindText, QString("from emp"));
        QCOMPARE(f->Memo->Lines(), Entries[2]);
        QCOMPARE(f->Memo->SelText(), QString("FROM Emp"));
        QVERIFY(!f->Memo->Modified());
        QCOMPARE(Panel7(), QString("003/005"));

        // F3: the next older match; F3 on the oldest only refreshes.
        f->FindSqlBackward();
        QCOMPARE(f->Memo->Lines(), Entries[0]);
        QCOMPARE(f->Memo->SelText(), QString("from emp"));
        QCOMPARE(Panel7(), QString("001/005"));
        f->Memo->SetLines({"typed"});
        f->FindSqlBackward();
        QCOMPARE(f->Memo->Lines(), QStringList{"typed"});
        QCOMPARE(f->FCurSqlIndex, 0);

        // Shift+F3: toward newer entries; without a match the walk ends on the newest.
        f->FindSqlForward();
        QCOMPARE(f->Memo->Lines(), Entries[2]);
        QCOMPARE(Panel7(), QString("003/005"));
        f->FindSqlForward();
        QCOMPARE(f->Memo->Lines(), Entries[4]);
        QVERIFY(!f->Memo->SelectionExists());
        QCOMPARE(Panel7(), QString("005/005"));

        // Nothing found toward older entries shows the oldest, nothing selected.
        AnswerFind("no such text", true);
        f->ShowSqlFindDialog();
        QCOMPARE(f->Memo->Lines(), Entries[0]);
        QVERIFY(!f->Memo->SelectionExists());
        QCOMPARE(Panel7(), QString("001/005"));

        // Cancel changes nothing; the letter-case box is honoured when ticked.
        AnswerFind("select", false);
        f->ShowSqlFindDialog();
        QCOMPARE(f->FSqlFindText, QString("no such text"));
        f->FCurSqlIndex = 4;
        AnswerFind("select", true, true);
        f->ShowSqlFindDialog();
        QCOMPARE(f->Memo->Lines(), Entries[0]);
        QCOMPARE(f->Memo->SelText(), QString("select"));
    }

    void emptyLibraryStaysConsistent()
    {
        ZarnTest::TProgramHome home;
        home.Start();
        TForm1 *f = Form1;
        QCOMPARE(f->FCurSqlIndex, -1);
        QCOMPARE(Panel7(), QString("000/000"));
        f->Memo->SetLines({"SELECT 9"});
        f->FSqlFindText = "x";
        f->FindSqlBackward();
        f->FindSqlForward();
        QCOMPARE(f->FCurSqlIndex, -1);
        QCOMPARE(Panel7(), QString("000/000"));
        QCOMPARE(f->Memo->Lines(), QStringList{"SELECT 9"});
        // Without a search text nothing happens.
        f->FSqlFindText.clear();
        f->FindSqlBackward();
        QCOMPARE(Panel7(), QString("000/000"));
    }

    // The library is saved under the name it was loaded for, and a name that leaves the folder is
    // kept inside it.
    void savedUnderTheLibrarysDataSource()
    {
        QTemporaryDir outer;
        const QString inside = outer.filePath("app") + '/';
        QVERIFY(QDir().mkpath(inside));
        {
            ZarnTest::TProgramHome home;
            home.Start();
            // The fixture's folder stands in for the program folder; put the program one level
            // deeper so that "../x" has a place to go wrong.
            qputenv("ZARNWICK_HOME", inside.toLocal8Bit());
            Form1->FExeDir = zarn::ProgramFolder();
            Form1->BoxOdbc->setEditText("../x");
            Form1->LoadSqlLibrary();
            Form1->FSqlLibList.append({"SELECT 'inside'"});
            Form1->FValuesList = {"A=1"};
            Form1->BoxOdbc->setEditText("elsewhere");
            home.Stop();
            QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        }
        QCOMPARE(QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"app"});
        QVERIFY(!QFileInfo::exists(inside + "elsewhere"));
        const zarn::TSqlLibraryFiles back = zarn::LoadSqlLibraryFiles(inside, "../x");
        QCOMPARE(back.Library, zarn::TSqlLibList({{"SELECT 'inside'"}}));
        QCOMPARE(back.Values, QStringList{"A=1"});
        QVERIFY(QFileInfo::exists(inside + ".._x/SQLS.TXT"));
    }

    // A file with bytes that are not Shift-JIS is reported and never overwritten.
    void badFileIsReportedAndKept()
    {
        ZarnTest::TProgramHome home;
        const QByteArray bad("== SQL1\r\nSELECT 1\r\n\x81\x20\r\n");
        home.WriteFile("SQLS.TXT", bad);
        home.Start();
        const QList<TPrompt::TAsked> asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Kind, TPrompt::TKind::Warning);
        QVERIFY2(asked[0].Text.contains(home.Path() + "SQLS.TXT") && asked[0].Text.contains("3行目"),
                 qPrintable(asked[0].Text));
        QCOMPARE(Form1->FSqlLibList.size(), 1);
        Form1->FSqlLibList.append({"SELECT 2"});
        home.Stop();
        QCOMPARE(home.ReadFile("SQLS.TXT"), bad);
        QVERIFY(!home.Exists("VALUES.TXT"));
    }

    // A character the code page cannot hold costs that character, not the whole file.
    void unencodableCharactersWrittenAsQuestionMarks()
    {
        ZarnTest::TProgramHome home;
        home.Start();
        Form1->FSqlLibList = {{"SELECT 1"},
                              {QString::fromUtf16(u"SELECT '\u301C' AS 波 -- \U0001F600"), "x"}};
        Form1->FValuesList = {QString::fromUtf16(u"A=\u301C\u0E01"), "B=2"};
        home.Stop();
        const QList<TPrompt::TAsked> asked = TPrompt::Instance().TakeAsked();
        // The JIS form gets its Windows code; the other character is named, per file.
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains("SQLS.TXT") && asked[0].Text.contains("U+1F600") &&
                     asked[0].Text.contains("VALUES.TXT") && asked[0].Text.contains("U+0E01"),
                 qPrintable(asked[0].Text));
        const zarn::TSqlLibraryFiles back = zarn::LoadSqlLibraryFiles(home.Path(), "");
        QCOMPARE(back.Library,
                 zarn::TSqlLibList({{"SELECT 1"}, {QStringLiteral("SELECT '～' AS 波 -- ?"), "x"}}));
        QCOMPARE(back.Values, QStringList({"A=～?", "B=2"}));
    }

    // Two program windows on one data source: each runs a statement, both end; the library keeps
    // both entries and both new variables. The other window is a second program run on the same
    // folder, saving between this window's load and its end.
    void secondWindowsEntriesKept()
    {
        const QString dsn = ZarnTest::SqliteDsn();
        ZarnTest::TProgramHome home;
        QVERIFY(zarn::SaveSqlLibraryFiles(home.Path(), dsn, {{"SELECT 0"}}, 999, {"LOADED=1"}));
        home.Start();
        TForm1 *f = Form1;
        f->BoxOdbc->setEditText(dsn);
        ZarnTest::AnswerLogin(ZarnTest::UserFor(dsn), ZarnTest::PasswordFor(dsn));
        f->BtnConnClick();
        QVERIFY(f->Connected());
        f->Memo->SetLines({"SELECT 'first window' AS A"});
        f->BtnExecClick();
        f->FValuesList.append("MINE=1");

        zarn::TSqlLibraryFiles other = zarn::LoadSqlLibraryFiles(home.Path(), dsn);
        zarn::TSqlLibraryBase otherBase{other.Library, other.Values};
        other.Library.append(QStringList{"SELECT 'second window' AS B"});
        other.Values.append("THEIRS=2");
        QVERIFY(zarn::SaveSqlLibraryMerged(home.Path(), dsn, other.Library, 999, other.Values, otherBase));

        home.Stop();
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        const zarn::TSqlLibraryFiles back = zarn::LoadSqlLibraryFiles(home.Path(), dsn);
        QCOMPARE(back.Library, zarn::TSqlLibList({{"SELECT 0"}, {"SELECT 'second window' AS B"},
                                                  {"SELECT 'first window' AS A"}}));
        QCOMPARE(back.Values, QStringList({"LOADED=1", "MINE=1", "THEIRS=2"}));
    }

    // A read-only library file is kept as it is, with a message, also for root; the settings
    // file is refused the same way.
    void readOnlyLibraryFileKept()
    {
        ZarnTest::TProgramHome home;
        QVERIFY(zarn::SaveSqlLibraryFiles(home.Path(), "", {{"SELECT 0"}}, 999, {}));
        const QByteArray before = home.ReadFile("SQLS.TXT");
        const QString path = home.Path() + "SQLS.TXT";
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        home.Start();
        Form1->FSqlLibList.append(QStringList{"SELECT 1"});
        home.Stop();
        const QList<TPrompt::TAsked> asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Text, QStringLiteral("ファイル「%1」を保存できません。(読み取り専用のファイルです)").arg(path));
        QCOMPARE(home.ReadFile("SQLS.TXT"), before);
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    // Temporaries that saves of a killed run left are removed at the start; the user's own files
    // stay, whatever they are named, and so does a temporary another window's save holds now.
    void leftoverTemporariesRemovedAtStart()
    {
        ZarnTest::TProgramHome home;
        QVERIFY(QDir(home.Path()).mkpath("db"));
        const QStringList leftovers{"Zarnwick.INI.zarnwick-save-AbC1Ef", "odbc.lst.zarnwick-save-QwErTy",
                                    "SQLS.TXT.zarnwick-save-zXcVbN", "db/VALUES.TXT.zarnwick-save-PoIu2t",
                                    "db/SQLS.TXT.zarnwick-save-MnBvCx"};
        // Copies the user made, and names a temporary of another program could have.
        const QStringList kept{"Zarnwick.INI.bak",     "db/VALUES.TXT.backup", "db/notes.txt.AbCdEf",
                               "db/VALUES.TXT",        "Zarnwick.INI.myCopy",  "odbc.lst.OldOne",
                               "SQLS.TXT.backUp",      "db/SQLS.TXT.PreFix",   "db/VALUES.TXT.JanDec",
                               "Zarnwick.INI.AbCdEf",  "SQLS.TXT.zXcVbN",      "db/VALUES.TXT.PoIuYt",
                               "odbc.lst.zarnwick-save-1234567", "db/notes.txt.zarnwick-save-AbCdEf"};
        for (const QString &name : leftovers + kept) {
            home.WriteFile(name, "x=1\r\n" + name.toUtf8());
            QFile f(home.Path() + name);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
        }
        // Another window's save, now: its temporary is held locked as the save holds it.
        const QString running = "VALUES.TXT.zarnwick-save-LkJhGf";
        home.WriteFile(running, "being written");
        QProcess saving;
        saving.start("flock", {"--exclusive", home.Path() + running, "sleep", "60"});
        QVERIFY2(saving.waitForStarted(), "flock(1) is needed for this test");
        QTRY_VERIFY([&] {
            const int fd = ::open(QFile::encodeName(home.Path() + running).constData(), O_RDONLY | O_CLOEXEC);
            const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            if (fd >= 0)
                ::close(fd);
            return locked;
        }());
        // Left by a save killed a moment ago: nothing holds it, so its age does not matter.
        home.WriteFile("SQLS.TXT.zarnwick-save-QaZwSx", "x");
        home.Start();
        QVERIFY(!home.Exists("SQLS.TXT.zarnwick-save-QaZwSx"));
        for (const QString &name : leftovers)
            QVERIFY2(!home.Exists(name), qPrintable(name));
        for (const QString &name : kept)
            QVERIFY2(home.ReadFile(name) == "x=1\r\n" + name.toUtf8(), qPrintable(name));
        QVERIFY(home.Exists(running));
        saving.kill();
        saving.waitForFinished();
        home.Stop();
        // The program's own saves leave nothing beside their files.
        QCOMPARE(QDir(home.Path()).entryList({"*zarnwick-save-??????"}, QDir::Files | QDir::Hidden), QStringList{running});
    }

    // A statement or a variable value the files cannot hold as typed: the save names each entry
    // (its place in the library, the line) and variable, and what reads back in place of what; within
    // the run the library still gives back what was typed, a later save does not name them again,
    // and after the next load the entry reads as the user was told. The files stay CP932 with CR LF.
    void notAsTypedIsNamed()
    {
        const QString dsn = ZarnTest::SqliteDsn();
        ZarnTest::TProgramHome home;
        home.Start();
        TForm1 *f = Form1;
        ZarnTest::ConnectProgram(dsn);
        const auto type = [f](const QString &text) {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(f->Memo, &commit);
        };
        const QString wave = QString::fromUtf16(u"SELECT '10\u301C20' AS w");
        const QStringList jis{"SELECT 1 AS a",
                              QString::fromUtf16(u"-- \u2212\u2014\u2016\u00A2\u00A3\u00AC \U0001F600 \u301C")};
        const QStringList plain{"SELECT '10～20' AS w"};
        f->Memo->SetLines({});
        f->Memo->setFocus();
        type(wave);
        QCOMPARE(f->Memo->Lines(), QStringList{wave});
        f->BtnExec->click();
        QCOMPARE(f->Query1->Fields(0)->AsString(), QString::fromUtf16(u"10\u301C20"));
        for (const QStringList &lines : {jis, plain}) {
            f->Memo->SetLines(lines);
            f->BtnExec->click();
        }
        f->FValuesList = {QString::fromUtf16(u"RANGE=10\u301C20"), "ID=5"};
        TPrompt::Instance().Clear();

        f->BtnConn->click(); // disconnect: the library is saved
        QVERIFY(!f->Connected());
        QList<TPrompt::TAsked> asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Kind, TPrompt::TKind::Warning);
        const QString folder = zarn::DataSourceFolder(home.Path(), dsn);
        const QString said = asked[0].Text;
        for (const QString &part :
             {folder + "SQLS.TXT", QString::fromUtf16(u"001/003 1行目「SELECT '10\u301C20' AS w」: 「\u301C」(U+301C)→「\uFF5E」(U+FF5E)"),
              QString::fromUtf16(u"002/003 2行目「-- \u2212"),
              QString::fromUtf16(u"「\u2212」(U+2212)→「\uFF0D」(U+FF0D)、「\u2014」(U+2014)→「\u2015」(U+2015)、"
                                 u"「\u2016」(U+2016)→「\u2225」(U+2225)、「\u00A2」(U+00A2)→「\uFFE0」(U+FFE0)、"
                                 u"「\u00A3」(U+00A3)→「\uFFE1」(U+FFE1)、「\u00AC」(U+00AC)→「\uFFE2」(U+FFE2)、"
                                 u"「\U0001F600」(U+1F600)→「?」、「\u301C」(U+301C)→「\uFF5E」(U+FF5E)"),
              folder + "VALUES.TXT", QString::fromUtf16(u"RANGE: 「\u301C」(U+301C)→「\uFF5E」(U+FF5E)")})
            QVERIFY2(said.contains(part), qPrintable(said + "\n--- not found: " + part));
        QVERIFY2(!said.contains("003/003") && !said.contains("ID:"), qPrintable(said));
        const QByteArray file = home.ReadFile(zarn::SafeFolderName(dsn) + "/SQLS.TXT");
        QVERIFY(file.contains("SELECT '10\x81\x60" "20' AS w\r\n"));
        QVERIFY(file.contains("-- \x81\x7C\x81\x5C\x81\x61\x81\x91\x81\x92\x81\xCA ? \x81\x60\r\n"));
        QVERIFY(home.ReadFile(zarn::SafeFolderName(dsn) + "/VALUES.TXT").contains("RANGE=10\x81\x60" "20\r\n"));

        // Within the run the history still gives back what was typed.
        f->Memo->setFocus();
        QTest::keyClick(f->Memo, Qt::Key_Up, Qt::ControlModifier);
        QTest::keyClick(f->Memo, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(f->Memo->Lines(), QStringList{wave});

        // The next load reads what the user was told; saving it again names nothing.
        ZarnTest::ConnectProgram(dsn);
        QCOMPARE(f->FSqlLibList.first(), QStringList{QStringLiteral("SELECT '10～20' AS w")});
        QCOMPARE(f->FSqlLibList.size(), 3);
        QCOMPARE(f->FValuesList.first(), QStringLiteral("ID=5"));
        QCOMPARE(f->FValuesList.last(), QStringLiteral("RANGE=10～20"));
        f->BtnConn->click();
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        // Without a reload, a second save names nothing again either.
        ZarnTest::ConnectProgram(dsn);
        f->Memo->SetLines({wave});
        f->BtnExec->click();
        f->BtnConn->click();
        asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains("004/004 1行目"), qPrintable(asked[0].Text));
        home.Stop();
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
    }

    // The library's files are never written without their lock. Held by another window past the
    // wait: the user is asked; giving up writes nothing and keeps this window's entries, which the
    // next load saves first, merged with the other window's; waiting again saves once the lock is
    // free.
    void saveWaitsForItsLock()
    {
        const QString dsn = ZarnTest::SqliteDsn();
        ZarnTest::TProgramHome home;
        home.Start();
        TForm1 *f = Form1;
        ZarnTest::ConnectProgram(dsn);
        ZarnTest::RunInProgram({"SELECT 'mine' AS m"});
        f->FValuesList = {"MINE=1"};
        // Another window saved meanwhile, and holds the lock now.
        zarn::TSqlLibList theirs{{"SELECT 'theirs' AS t"}};
        QStringList theirValues{"THEIRS=2"};
        zarn::TSqlLibraryBase theirBase;
        QVERIFY(zarn::SaveSqlLibraryMerged(home.Path(), dsn, theirs, 999, theirValues, theirBase));
        const QString folder = zarn::DataSourceFolder(home.Path(), dsn);
        const QByteArray before = home.ReadFile(zarn::SafeFolderName(dsn) + "/SQLS.TXT");
        {
            QLockFile held(folder + "SQLS.TXT.lock");
            QVERIFY(held.tryLock(0));
            TPrompt::Instance().Clear();
            TPrompt::Instance().QueueAnswer(1); // 保存しない
            f->BtnConn->click();
            QVERIFY(!f->Connected());
            const QList<TPrompt::TAsked> asked = TPrompt::Instance().TakeAsked();
            QCOMPARE(asked.size(), 2);
            QCOMPARE(asked[0].Kind, TPrompt::TKind::Question);
            QVERIFY2(asked[0].Text.contains(folder + "SQLS.TXT.lock"), qPrintable(asked[0].Text));
            QCOMPARE(asked[0].Buttons, (QStringList{"再試行(&R)", "保存しない(&N)"}));
            QCOMPARE(asked[1].Kind, TPrompt::TKind::Error);
            QVERIFY2(asked[1].Text.contains("保存しませんでした") && asked[1].Text.contains(folder + "SQLS.TXT"),
                     qPrintable(asked[1].Text));
            QCOMPARE(home.ReadFile(zarn::SafeFolderName(dsn) + "/SQLS.TXT"), before);
            QCOMPARE(f->FSqlLibList, (zarn::TSqlLibList{{"SELECT 'mine' AS m"}}));
        }
        // The next connection saves this window's entries first, then loads both.
        ZarnTest::ConnectProgram(dsn);
        QCOMPARE(f->FSqlLibList, (zarn::TSqlLibList{{"SELECT 'theirs' AS t"}, {"SELECT 'mine' AS m"}}));
        QCOMPARE(f->FValuesList, (QStringList{"MINE=1", "THEIRS=2"}));

        // Waiting again: the other window ends its save while this one waits.
        ZarnTest::RunInProgram({"SELECT 'later' AS l"});
        std::atomic<bool> locked{false};
        std::thread other([&] {
            QLockFile held(folder + "SQLS.TXT.lock");
            locked = held.tryLock(0);
            std::this_thread::sleep_for(std::chrono::seconds(12));
        });
        QTRY_VERIFY(locked);
        TPrompt::Instance().Clear();
        TPrompt::Instance().QueueAnswer(0); // 再試行
        f->BtnConn->click();
        other.join();
        const QList<TPrompt::TAsked> asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].Kind, TPrompt::TKind::Question);
        QCOMPARE(zarn::LoadSqlLibraryFiles(home.Path(), dsn).Library,
                 (zarn::TSqlLibList{{"SELECT 'theirs' AS t"}, {"SELECT 'mine' AS m"}, {"SELECT 'later' AS l"}}));
        home.Stop();
    }

    // Statements run on a data source come back as the newest entry after a restart.
    void restartShowsWhatWasRun()
    {
        const QString dsn = ZarnTest::SqliteDsn();
        ZarnTest::TProgramHome home;
        home.Start();
        TForm1 *f = Form1;
        f->BoxOdbc->setEditText(dsn);
        ZarnTest::AnswerLogin(ZarnTest::UserFor(dsn), ZarnTest::PasswordFor(dsn));
        f->BtnConnClick();
        QVERIFY(f->Connected());
        for (const QString &sql : {QString("SELECT 1 AS A"), QString("SELECT 2 AS B")}) {
            f->Memo->SetLines({sql, "-- 社員"});
            f->BtnExecClick();
        }
        QCOMPARE(f->FSqlLibList.size(), 2);
        QCOMPARE(Panel7(), QString("002/002"));
        home.Stop();
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());

        home.Start();
        QCOMPARE(Form1->BoxOdbc->currentText(), dsn);
        QCOMPARE(Form1->Memo->Lines(), QStringList({"SELECT 2 AS B", "-- 社員"}));
        QVERIFY(!Form1->Memo->Modified());
        QCOMPARE(Panel7(), QString("002/002"));
        QCOMPARE(Form1->FSqlLibList.first(), QStringList({"SELECT 1 AS A", "-- 社員"}));
        home.Stop();
    }
};

int main(int argc, char *argv[])
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestMainWindowLibrary test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MainWindowLibrary.moc"
