// The settings file through the main window: defaults and the first exit's file, a hand-made file
// applied and rewritten in place, and a file that cannot be written at the program's end.
#include "controls/SqlFountain.h"
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Cp932.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "results/ColumnChooser.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

using zarn::TPrompt;

namespace
{

QByteArray Golden(const QString &name)
{
    QFile f(ZARN_SOURCE_DIR "/tests/workspace/golden/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// TEXT as the file holds it: CP932, CR LF.
QByteArray Crlf(const char *text)
{
    return zarn::Cp932Encode(QString::fromUtf8(text).replace("\n", "\r\n"));
}

// Keyword list 1 as the window layout gives it.
QStringList LayoutWords()
{
    TSqlFountain scheme;
    SetupSqlFountain1(scheme);
    return zarn::WordListToStrings(scheme.ReserveWordList());
}

} // namespace

class TestMainWindowSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ZarnTest::InitOdbc(); }

    void cleanup() { TPrompt::Instance().Clear(); }

    void firstExitWritesEveryKey()
    {
        ZarnTest::TProgramHome home;
        home.Start();
        TForm1 *f = Form1;
        QCOMPARE(f->pos(), QPoint(100, 100));
        QCOMPARE(f->size(), QSize(800, 600));
        QVERIFY(!f->isMaximized());
        QCOMPARE(f->Query1->CommandTimeout(), 300);
        QCOMPARE(f->DBGrid1->font().pixelSize(), 12); // 9 points
        QCOMPARE(f->FSysDat.MaxSql, 999);
        QVERIFY(f->chkVals->isChecked());
        QVERIFY(!f->FSysDat.NotOracle);
        QVERIFY(f->FSysDat.XlColName && !f->FSysDat.XlColType && !f->FSysDat.XlRowNum);
        QCOMPARE(f->FSysDat.XlSheetMode, 1);
        QCOMPARE(f->FSysDat.DefReadOnly, -1);
        QCOMPARE(f->Memo->TabSpaceCount(), 4);
        QVERIFY(!f->Memo->AutoIndent());
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QCOMPARE(f->Memo->height(), 160);
        // The program's own end: the column chooser is destroyed first and writes its section
        // first, so the file starts with it.
        home.Stop();
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        const QByteArray written = home.ReadFile("Zarnwick.INI");
        if (written != Golden("Zarnwick.INI"))
            qWarning().noquote() << zarn::Cp932Decode(written);
        QCOMPARE(written, Golden("Zarnwick.INI"));

        // The next start reads it back: the keyword list and the same bounds.
        home.Start();
        QCOMPARE(zarn::WordListToStrings(Form1->SqlFountain1->ReserveWordList()), LayoutWords());
        QCOMPARE(Form1->FSysDat.IniVersion, 93);
        QCOMPARE(Form1->FSysDat.DefReadOnly, 0);
        home.Stop();
        QCOMPARE(home.ReadFile("Zarnwick.INI"), Golden("Zarnwick.INI"));

        // A list of the user's own replaces the keyword list; an empty one leaves the layout's.
        zarn::TIniFile(home.Path() + "Zarnwick.INI")
            .WriteString("EDITOR", "KEY_WORD_LIST", "zeta,\"A B\" ,Ｘ");
        home.Start();
        QCOMPARE(zarn::WordListToStrings(Form1->SqlFountain1->ReserveWordList()),
                 QStringList({"A B", "zeta", "Ｘ"}));
        home.Stop();
        QVERIFY(zarn::Cp932Decode(home.ReadFile("Zarnwick.INI"))
                    .contains("\r\nKEY_WORD_LIST=\"A B\",zeta,Ｘ\r\n"));
        zarn::TIniFile(home.Path() + "Zarnwick.INI").WriteString("EDITOR", "KEY_WORD_LIST", "");
        home.Start();
        QCOMPARE(zarn::WordListToStrings(Form1->SqlFountain1->ReserveWordList()), LayoutWords());
    }

    // Values of a hand-made file are applied with the file's rules, and the rewrite keeps what the
    // program does not own.
    void handMadeFileAppliedAndKept()
    {
        ZarnTest::TProgramHome home;
        home.WriteFile("odbc.lst", "first,u1\r\nsecond,u2\r\n");
        const QByteArray file = Crlf("; comment line\n"
                                     "[system]\n"
                                     "odbc = second \n"
                                     "DB_TIMEOUT=0x10\n"
                                     "VERSION=92\n"
                                     "DEF_READ_ONLY=2\n"
                                     "OWN_KEY=kept\n"
                                     "\n"
                                     "[FORM]\n"
                                     "TOP=20\n"
                                     "LEFT=30\n"
                                     "WIDTH=640\n"
                                     "HEIGHT=480\n"
                                     "MEMO_H=100\n"
                                     "MAXIM=1\n"
                                     "[EDITOR]\n"
                                     "FONT_SIZE=40\n"
                                     "MAX_SQL=2000\n"
                                     "TAB_INDENT=3\n"
                                     "SCROLL=7\n"
                                     "ROW_NUM=1\n"
                                     "KEY_WORD_LIST=ONLYTHIS\n"
                                     "# another comment\n"
                                     "[DATA]\n"
                                     "DB_TYPE=2\n"
                                     "[EXCEL]\n"
                                     "SHEET_NAME=' 売上 '\n"
                                     "SHEET_MODE=abc\n"
                                     "[OTHER]\n"
                                     "X=1\n");
        home.WriteFile("Zarnwick.INI", file);
        home.Start();
        TForm1 *f = Form1;
        QCOMPARE(f->BoxOdbc->currentIndex(), 1);
        QCOMPARE(f->Query1->CommandTimeout(), 16);
        QCOMPARE(f->FSysDat.IniVersion, 92);
        QCOMPARE(f->FSysDat.DefReadOnly, 2);
        QCOMPARE(f->LbLConn->text(), QStringLiteral("接続待ち(強制参照モード)"));
        QVERIFY(f->isMaximized());
        QCOMPARE(f->DBGrid1->font().pixelSize(), 53); // 40 points
        QCOMPARE(f->FSysDat.MaxSql, 2000);
        QCOMPARE(f->Memo->TabSpaceCount(), 4);
        QCOMPARE(f->Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(f->Memo->LineNumbersVisible());
        // VERSION below 93: the keyword list stays the built-in one.
        QCOMPARE(zarn::WordListToStrings(f->SqlFountain1->ReserveWordList()), LayoutWords());
        QVERIFY(f->FSysDat.NotOracle);
        QVERIFY(!f->btnTrace->isEnabled() && !f->btnTreePrg->isEnabled());
        QCOMPARE(f->FSysDat.XlSheetName, QStringLiteral(" 売上 ")); // blanks inside the quotes stay
        QCOMPARE(f->FSysDat.XlSheetMode, 1);
        f->FSysDat.XlSheetName = QStringLiteral("二行\r\nTOP=0");
        home.Stop();

        // Maximised at exit: the bounds stay as they were; DEF_READ_ONLY 2 is not touched.
        const QString text = zarn::Cp932Decode(home.ReadFile("Zarnwick.INI"));
        QVERIFY2(
            text.startsWith("; comment line\r\n[system]\r\nodbc=second\r\nDB_TIMEOUT=16\r\nVERSION=93\r\n"
                            "DEF_READ_ONLY=2\r\nOWN_KEY=kept\r\n\r\n[FORM]\r\nTOP=20\r\nLEFT=30\r\n"
                            "WIDTH=640\r\nHEIGHT=480\r\nMEMO_H=100\r\nMAXIM=1\r\n[EDITOR]\r\nFONT_SIZE=40\r\n"
                            "MAX_SQL=2000\r\nTAB_INDENT=4\r\nSCROLL=0\r\nROW_NUM=1\r\nKEY_WORD_LIST="),
            qPrintable(text));
        QVERIFY(text.contains("# another comment\r\nFREE_CUR=1\r\nAUTO_INDENT=0\r\nRET_MARK=1\r\n"));
        QVERIFY(text.contains("[DATA]\r\nDB_TYPE=1\r\nFONT_FIXED=1\r\n"));
        QVERIFY(text.contains(QStringLiteral("SHEET_NAME=二行 TOP=0\r\n")));
        QVERIFY(text.contains("[OTHER]\r\nX=1\r\n"));
        QCOMPARE(text.count("TOP="), 2); // FORM's, and the text inside the sheet name
    }

    void columnChooserSection()
    {
        ZarnTest::TProgramHome home;
        home.WriteFile("Zarnwick.INI", Crlf("[FORM2]\nWIDTH=300\nHEIGHT=0x100\n"));
        home.Start();
        Form1->LoadColChooserSettings();
        QCOMPARE(Form8->size(), QSize(300, 256));
        Form1->FColChooserWasVisible = true;
        Form8->resize(250, 260);
        Form1->SaveColChooserSettings();
        QCOMPARE(home.ReadFile("Zarnwick.INI"), Crlf("[FORM2]\nWIDTH=250\nHEIGHT=260\nVISIBLE=1\n"));
    }

    // A settings text Shift-JIS cannot hold costs that character: every other key is still written,
    // and one warning names the character.
    void unencodableTextKeepsTheOtherSettings()
    {
        ZarnTest::TProgramHome home;
        home.Start();
        Form1->FSysDat.XlSheetName = QString::fromUtf8("売上\U0001F600〜");
        Form1->FSysDat.XlColType = true;
        Form1->BoxOdbc->setEditText(QString::fromUtf8("データ\u0E01"));
        home.Stop();
        const QList<TPrompt::TAsked> asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains("U+0E01") && asked[0].Text.contains("Zarnwick.INI"),
                 qPrintable(asked[0].Text));
        const QString text = zarn::Cp932Decode(home.ReadFile("Zarnwick.INI"));
        QVERIFY2(text.contains(QString::fromUtf8("ODBC=データ?\r\n")) &&
                     text.contains(QString::fromUtf8("SHEET_NAME=売上?～\r\n")) &&
                     text.contains("COL_TYPE=1\r\n") &&
                     text.contains("[MENU]\r\nALL_VIEW=0\r\nOPTION=0\r\nVARS=1\r\n"),
                 qPrintable(text));
    }

    // A settings text with a character that reads back as another one: the exit names it, the next
    // start reads what the user was told, and the exit after it says nothing.
    void jisFormInSettingsIsNamed()
    {
        ZarnTest::TProgramHome home;
        home.Start();
        Form1->FSysDat.XlSheetName = QString::fromUtf16(u"売上\u301C\u2212");
        TPrompt::Instance().Clear();
        home.Stop();
        QList<TPrompt::TAsked> asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains(home.Path() + "Zarnwick.INI") &&
                     asked[0].Text.contains(QString::fromUtf16(
                         u"「\u301C」(U+301C)→「\uFF5E」(U+FF5E)、「\u2212」(U+2212)→「\uFF0D」(U+FF0D)")),
                 qPrintable(asked[0].Text));
        home.Start();
        QCOMPARE(Form1->FSysDat.XlSheetName, QString::fromUtf16(u"売上\uFF5E\uFF0D"));
        TPrompt::Instance().Clear();
        home.Stop();
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
    }

    // A settings file that cannot be written: the message, and the rollback and disconnection of
    // the program's end are still done.
    void readOnlyFileAtExit()
    {
        const QString dsn = ZarnTest::SqliteDsn();
        {
            auto checker = ZarnTest::OpenChecker(dsn);
            checker->Execute("CREATE TABLE IF NOT EXISTS set_t (n INTEGER)");
            checker->Execute("DELETE FROM set_t");
        }
        ZarnTest::TProgramHome home;
        const QByteArray file = Crlf("[SYSTEM]\nDB_TIMEOUT=77\n");
        home.WriteFile("Zarnwick.INI", file);
        const QString path = home.Path() + "Zarnwick.INI";
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        home.Start();
        TForm1 *f = Form1;
        f->BoxOdbc->setEditText(dsn);
        ZarnTest::AnswerLogin(ZarnTest::UserFor(dsn), ZarnTest::PasswordFor(dsn));
        f->BtnConnClick();
        QVERIFY(f->Connected());
        f->ODBC->BeginTrans();
        f->ODBC->Execute("INSERT INTO set_t VALUES (1)");
        home.Stop();

        // The column chooser's section first, then the main window's.
        const QList<TPrompt::TAsked> asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 2);
        for (const TPrompt::TAsked &a : asked) {
            QCOMPARE(a.Kind, TPrompt::TKind::Error);
            QCOMPARE(a.Text, path + QStringLiteral(" に書き込めません"));
        }
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(home.ReadFile("Zarnwick.INI"), file);
        // Rolled back and disconnected: another connection writes at once and sees no row.
        auto checker = ZarnTest::OpenChecker(dsn);
        checker->Execute("INSERT INTO set_t VALUES (2)");
        QCOMPARE(ZarnTest::QueryValue(*checker, "SELECT group_concat(n) FROM set_t"), QString("2"));
        // The library was still saved.
        QVERIFY(home.Exists(dsn + "/SQLS.TXT"));
    }
};

int main(int argc, char *argv[])
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestMainWindowSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MainWindowSettings.moc"
