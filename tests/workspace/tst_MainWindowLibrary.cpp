// The SQL library through the main window: loading at start, the history search with its dialog,
// saving under the library's data source, and a restart after statements were run.
#include "platform/data/Connection.h"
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
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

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

    // Temporaries that saves of a killed run left are removed at the start; other files stay.
    void leftoverTemporariesRemovedAtStart()
    {
        ZarnTest::TProgramHome home;
        QVERIFY(QDir(home.Path()).mkpath("db"));
        const QStringList leftovers{"Zarnwick.INI.AbCdEf", "odbc.lst.QwErTy", "SQLS.TXT.zXcVbN",
                                    "db/VALUES.TXT.PoIuYt", "db/SQLS.TXT.MnBvCx"};
        const QStringList kept{"Zarnwick.INI.bak", "db/VALUES.TXT.backup", "db/notes.txt.AbCdEf", "db/VALUES.TXT"};
        for (const QString &name : leftovers + kept) {
            home.WriteFile(name, "x=1\r\n");
            QFile f(home.Path() + name);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
        }
        // Another window's save, now: its temporary is held locked as the save holds it.
        home.WriteFile("VALUES.TXT.LkJhGf", "being written");
        QProcess saving;
        saving.start("flock", {"--exclusive", home.Path() + "VALUES.TXT.LkJhGf", "sleep", "60"});
        QVERIFY2(saving.waitForStarted(), "flock(1) is needed for this test");
        QTRY_VERIFY([&] {
            const int fd = ::open(QFile::encodeName(home.Path() + "VALUES.TXT.LkJhGf").constData(), O_RDONLY | O_CLOEXEC);
            const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            if (fd >= 0)
                ::close(fd);
            return locked;
        }());
        // Left by a save killed a moment ago: nothing holds it, so its age does not matter.
        home.WriteFile("SQLS.TXT.QaZwSx", "x");
        home.Start();
        QVERIFY(!home.Exists("SQLS.TXT.QaZwSx"));
        for (const QString &name : leftovers)
            QVERIFY2(!home.Exists(name), qPrintable(name));
        for (const QString &name : kept)
            QVERIFY2(home.Exists(name), qPrintable(name));
        QVERIFY(home.Exists("VALUES.TXT.LkJhGf"));
        saving.kill();
        saving.waitForFinished();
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
