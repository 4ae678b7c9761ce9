/*
 * Tests the settings-file layer. ReadSettings and ReadColChooserSettings build TSettings and
 * TColChooserSettings from a TIniFile, starting from the values passed in, and WriteSettings and
 * WriteColChooserSettings put them back. Each test gets its own path from init under one temporary
 * directory, so no two tests share a file. The tests pin the exact CRLF, CP932 text of a first
 * exit, and what a hand-edited file keeps: comments, unknown keys and sections, and the spelling
 * of keys. They also pin the clamping and fallback rules on read, and that a failed write raises
 * EZarnError and leaves the bytes as they were.
 */
#include "platform/ini/IniFile.h"
#include "platform/text/Cp932.h"
#include "platform/ui/Errors.h"
#include "workspace/SettingsFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace zarn;

namespace
{

// Returns the whole file, or the marker "<missing>" when it cannot be opened, so a compare against
// expected bytes fails visibly instead of matching an empty result.
QByteArray Get(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces the file with exactly these bytes; a failing QVERIFY here returns from this helper
// only, not from the calling test.
void Put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Builds bytes in the form the settings code writes: CP932 text with every line ended by CRLF, the
// last included, so {"[A]", "B=1"} gives "[A]\r\nB=1\r\nB" minus the final B, that is
// "[A]\r\nB=1\r\n".
QByteArray CrLf(const QStringList &lines)
{
    return Cp932Encode(lines.join("\r\n") + "\r\n");
}

// The live objects at start-up, before the file is read.
TSettings Live()
{
    TSettings s;
    // The read tests expect these words to survive whenever the file's own list is ignored or
    // empty.
    s.KeyWordList = QStringList{"FROM", "ORDER BY", "SELECT"};
    return s;
}

} // namespace

// FDir lives as long as the test object, so every file made by any slot stays until the object is
// destroyed.
class TestSettingsFile : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    QString FPath;

private slots:
    void init()
    {
        static int n = 0;
        // The counter gives each test its own prefix (s1-, s2-, ...), and SettingsFilePath turns
        // that prefix into the settings file's path.
        FPath = SettingsFilePath(FDir.filePath(QString("s%1-").arg(++n)));
    }

    void firstExitWritesEverything()
    {
        // The chooser and the main window each read through their own TIniFile over the same path,
        // and a third object writes the main settings. The expected text shows both sections land
        // in one file, [FORM2] first.
        TIniFile chooserIni(FPath);
        TColChooserSettings chooser = ReadColChooserSettings(chooserIni);
        TIniFile mainIni(FPath);
        TSettings s = ReadSettings(mainIni, Live());
        // With no file, DefReadOnly reads as -1, yet the write below stores 0, so -1 is never
        // written back.
        QCOMPARE(s.DefReadOnly, -1);
        QCOMPARE(s.KeyWordList, Live().KeyWordList);
        // Exit: the chooser's section first, then the main window's, from the live objects.
        WriteColChooserSettings(chooserIni, chooser);
        s.Odbc = "zsqlite";
        s.FontFixed = true; // the layout's grid font has fixed pitch
        TIniFile exitIni(FPath);
        WriteSettings(exitIni, s, true);
        // Defaults for every key, a blank line between sections and none at the end. The keyword
        // holding a blank is written in double quotes.
        QCOMPARE(Get(FPath), CrLf({"[FORM2]",
                                   "VISIBLE=0",
                                   "WIDTH=228",
                                   "HEIGHT=432",
                                   "",
                                   "[SYSTEM]",
                                   "ODBC=zsqlite",
                                   "DB_TIMEOUT=300",
                                   "VERSION=93",
                                   "DEF_READ_ONLY=0",
                                   "",
                                   "[FORM]",
                                   "TOP=100",
                                   "LEFT=100",
                                   "WIDTH=800",
                                   "HEIGHT=600",
                                   "MEMO_H=160",
                                   "MAXIM=0",
                                   "",
                                   "[EDITOR]",
                                   "FONT_SIZE=9",
                                   "FREE_CUR=1",
                                   "AUTO_INDENT=0",
                                   "MAX_SQL=999",
                                   "RET_MARK=1",
                                   "DSPC_MARK=1",
                                   "TAB_MARK=1",
                                   "TAB_INDENT=4",
                                   "KEY_WORD_LIST=FROM,\"ORDER BY\",SELECT",
                                   "ROW_NUM=0",
                                   "SCROLL=0",
                                   "",
                                   "[DATA]",
                                   "FONT_FIXED=1",
                                   "DB_TYPE=0",
                                   "",
                                   "[EXCEL]",
                                   "COL_NAME=1",
                                   "COL_TYPE=0",
                                   "COL_SIZE=0",
                                   "COL_NUM=0",
                                   "ROW_NUM=0",
                                   "SHEET_MODE=1",
                                   "SHEET_NAME=",
                                   "",
                                   "[MENU]",
                                   "ALL_VIEW=0",
                                   "OPTION=0",
                                   "VARS=1"}));
        // The next start reads the keyword list back.
        TSettings next = ReadSettings(TIniFile(FPath), TSettings());
        // The VERSION written here is what lets the next read take KEY_WORD_LIST. readRules shows
        // that a VERSION=92 file keeps the live list instead.
        QCOMPARE(next.IniVersion, 93);
        QCOMPARE(next.DefReadOnly, 0);
        QCOMPARE(next.KeyWordList, Live().KeyWordList);
        QCOMPARE(next.Odbc, QString("zsqlite"));
    }

    void handEditedFileKeepsWhatItDoesNotOwn()
    {
        // A comment line, a lowercase section and key, a double-quoted value with blanks, an
        // unknown key, out-of-range numbers, a hex number and a foreign section.
        Put(FPath, CrLf({"; my settings", "[system]", "odbc = \" 開発 \"", "DEF_READ_ONLY=2", "MY_KEY=x", "",
                         "[EDITOR]", "MAX_SQL=5000", "TAB_INDENT=3", "FONT_SIZE=0x0C", "SCROLL=7",
                         "; keep this", "", "[OTHER]", "A=1"}));
        TSettings s = ReadSettings(TIniFile(FPath), Live());
        // The surrounding double quotes are stripped and the blanks inside them kept.
        QCOMPARE(s.Odbc, QString(" 開発 "));
        QCOMPARE(s.DefReadOnly, 2);
        // MAX_SQL 5000 clamps to 2000, TAB_INDENT 3 falls back to the live 4, 0x0C reads as 12,
        // and SCROLL 7 falls back to 0.
        QCOMPARE(s.MaxSql, 2000);
        QCOMPARE(s.TabIndent, 4);
        QCOMPARE(s.FontSize, 12);
        QCOMPARE(s.Scroll, 0);
        s.Odbc = "zpg";
        TIniFile ini(FPath);
        WriteSettings(ini, s, false); // maximised: bounds untouched
        const QStringList lines = ini.Lines();
        // Existing keys are rewritten in place, keeping their spelling and order. Keys new to a
        // section are appended after its last line and before the blank line that ends it.
        QCOMPARE(lines.mid(0, 8), QStringList({"; my settings", "[system]", "odbc=zpg", "DEF_READ_ONLY=2",
                                               "MY_KEY=x", "DB_TIMEOUT=300", "VERSION=93", ""}));
        // FREE_CUR follows the "; keep this" comment, so an appended key goes after any comment
        // lines that close the section.
        QCOMPARE(lines.mid(8, 7), QStringList({"[EDITOR]", "MAX_SQL=2000", "TAB_INDENT=4", "FONT_SIZE=12",
                                               "SCROLL=0", "; keep this", "FREE_CUR=1"}));
        QVERIFY(lines.contains("[OTHER]") && lines.contains("A=1"));
        // [OTHER], its one key and the blank separator put the first new section, [FORM], three
        // lines after [OTHER].
        QCOMPARE(lines.indexOf("[OTHER]") + 3, lines.indexOf("[FORM]")); // new sections after it
        // With the third argument false, the bound keys and MEMO_H that come before MAXIM in a
        // full write are left out.
        QCOMPARE(lines.mid(lines.indexOf("[FORM]"), 2), QStringList({"[FORM]", "MAXIM=0"}));
        // The one-argument ReadSettings confirms the written value 2 reads back.
        QCOMPARE(ReadSettings(TIniFile(FPath)).DefReadOnly, 2);
    }

    void readRules()
    {
        struct TCase {
            QStringList file;
            std::function<void(const TSettings &)> check;
        };
        // Each case checks only the fields its file touches. MAX_SQL clamps to 100..2000, and a
        // non-number gives 999. FONT_FIXED=0 selects the proportional font, while a missing key
        // leaves both flags false. A negative SCROLL reads as 0. A VERSION 92 file keeps the live
        // keywords, while 93, written in decimal or hex, reads them unless the value is empty or
        // "". DB_TIMEOUT and DEF_READ_ONLY pass unclamped, single quotes are stripped, and TOP and
        // FONT_SIZE keep -20 and 40.
        const QList<TCase> cases = {
            {{"[EDITOR]", "MAX_SQL=50"}, [](const TSettings &s) { QCOMPARE(s.MaxSql, 100); }},
            {{"[EDITOR]", "MAX_SQL=500"}, [](const TSettings &s) { QCOMPARE(s.MaxSql, 500); }},
            {{"[EDITOR]", "MAX_SQL=abc"}, [](const TSettings &s) { QCOMPARE(s.MaxSql, 999); }},
            {{"[EDITOR]", "MAX_SQL=2000"}, [](const TSettings &s) { QCOMPARE(s.MaxSql, 2000); }},
            {{"[DATA]", "FONT_FIXED=0"},
             [](const TSettings &s) { QVERIFY(!s.FontFixed && s.FontProportional); }},
            {{"[DATA]"}, [](const TSettings &s) { QVERIFY(!s.FontFixed && !s.FontProportional); }},
            {{"[EDITOR]", "TAB_INDENT=8", "SCROLL=3"},
             [](const TSettings &s) {
                 QCOMPARE(s.TabIndent, 8);
                 QCOMPARE(s.Scroll, 3);
             }},
            {{"[EDITOR]", "TAB_INDENT=2", "SCROLL=-1"},
             [](const TSettings &s) {
                 QCOMPARE(s.TabIndent, 2);
                 QCOMPARE(s.Scroll, 0);
             }},
            {{"[SYSTEM]", "VERSION=92", "[EDITOR]", "KEY_WORD_LIST=A,B"},
             [](const TSettings &s) { QCOMPARE(s.KeyWordList, Live().KeyWordList); }},
            {{"[SYSTEM]", "VERSION=0x5D", "[EDITOR]", "KEY_WORD_LIST=A,B"},
             [](const TSettings &s) {
                 QCOMPARE(s.KeyWordList, QStringList({"A", "B"}));
             }},
            {{"[SYSTEM]", "VERSION=93", "[EDITOR]", "KEY_WORD_LIST="},
             [](const TSettings &s) { QCOMPARE(s.KeyWordList, Live().KeyWordList); }},
            {{"[SYSTEM]", "VERSION=93", "[EDITOR]", "KEY_WORD_LIST=\"\""},
             [](const TSettings &s) { QCOMPARE(s.KeyWordList, Live().KeyWordList); }},
            {{"[DATA]", "DB_TYPE=2"}, [](const TSettings &s) { QVERIFY(s.NotOracle); }},
            {{"[SYSTEM]", "DB_TIMEOUT=-5", "DEF_READ_ONLY=-1"},
             [](const TSettings &s) {
                 QCOMPARE(s.DbTimeout, -5);
                 QCOMPARE(s.DefReadOnly, -1);
             }},
            {{"[EXCEL]", "SHEET_NAME='売上'", "SHEET_MODE=2", "COL_NAME=0"},
             [](const TSettings &s) {
                 QCOMPARE(s.XlSheetName, QString("売上"));
                 QCOMPARE(s.XlSheetMode, 2);
                 QVERIFY(!s.XlColName);
             }},
            {{"[FORM]", "MAXIM=1", "TOP=-20", "[EDITOR]", "FONT_SIZE=40"},
             [](const TSettings &s) {
                 QVERIFY(s.Maxim);
                 QCOMPARE(s.Top, -20);
                 QCOMPARE(s.FontSize, 40);
             }},
        };
        // Every case overwrites the same FPath, so none sees another's keys.
        for (const TCase &c : cases) {
            Put(FPath, CrLf(c.file));
            c.check(ReadSettings(TIniFile(FPath), Live()));
        }
    }

    void writtenBack()
    {
        Put(FPath, CrLf({"[SYSTEM]", "DEF_READ_ONLY=-1", "[DATA]", "DB_TYPE=2"}));
        TIniFile ini(FPath);
        TSettings s = ReadSettings(ini, Live());
        s.KeyWordList.clear(); // emptied in the settings window
        WriteSettings(ini, s, true);
        // DEF_READ_ONLY -1 is written as 0 and DB_TYPE 2 as 1. An emptied keyword list is written
        // as an empty value, not removed. The fallbacks 9 and "x" would show any missing key.
        QCOMPARE(ini.ReadInteger("SYSTEM", "DEF_READ_ONLY", 9), 0);
        QCOMPARE(ini.ReadInteger("DATA", "DB_TYPE", 9), 1);
        QCOMPARE(ini.ReadString("EDITOR", "KEY_WORD_LIST", "x"), QString(""));
        QVERIFY(ini.ValueExists("EDITOR", "KEY_WORD_LIST"));
    }

    void columnChooserSection()
    {
        Put(FPath, CrLf({"[FORM2]", "VISIBLE=1", "WIDTH=300"}));
        TColChooserSettings current;
        current.Height = 500;
        // Keys absent from [FORM2] keep the passed-in values, here Height 500.
        const TColChooserSettings c = ReadColChooserSettings(TIniFile(FPath), current);
        QVERIFY(c.Visible);
        QCOMPARE(c.Width, 300);
        QCOMPARE(c.Height, 500);
    }

    void readOnlyFileRaises()
    {
        const QByteArray before = CrLf({"[SYSTEM]", "ODBC=a"});
        Put(FPath, before);
        // Owner read permission only, so any write to the file must fail.
        QFile::setPermissions(FPath, QFileDevice::ReadOwner);
        TIniFile ini(FPath);
        try {
            // The error message is the path followed by a fixed text, and the file's bytes must be
            // unchanged afterwards.
            WriteSettings(ini, ReadSettings(ini), true);
            QFAIL("no error raised");
        } catch (const EZarnError &e) {
            QCOMPARE(e.Message(), FPath + " に書き込めません");
        }
        QCOMPARE(Get(FPath), before);
        // The chooser's write fails the same way.
        QVERIFY_THROWS_EXCEPTION(EZarnError, WriteColChooserSettings(ini, TColChooserSettings()));
    }
};

int main(int argc, char **argv)
{
    // A QCoreApplication is enough, as no widgets are made.
    QCoreApplication app(argc, argv);
    TestSettingsFile t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_SettingsFile.moc"
