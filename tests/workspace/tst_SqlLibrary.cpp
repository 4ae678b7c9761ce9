/*
 * Checks the SQL library store: saving and loading SQLS.TXT and VALUES.TXT in a folder named after
 * the data source, parsing entries, sorting variables, making folder names, merging with what
 * another window saved, and searching entries. Before each test, init gives it a fresh program
 * folder FExeDir inside one temporary folder. Get and Put read and write raw bytes, so comparisons
 * see line ends and encodings exactly. Each *_data table feeds the slot of the same name, which
 * fetches its columns.
 */
#include "platform/ui/Errors.h"
#include "workspace/SqlLibrary.h"
#include "workspace/SqlStatements.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace zarn;

namespace
{

QByteArray Get(const QString &path)
{
    // Returns "<missing>" when the file can't be opened, so a missing file never compares equal to
    // an empty one, as emptyNameUsesProgramFolder relies on.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed QVERIFY returns only from Put; the failure is recorded, but the calling test goes
    // on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Passed to every save in place of the current time, so repeated runs write the same bytes and can
// be compared with the golden file.
const QDateTime FixedTime(QDate(2024, 1, 2), QTime(3, 4, 5));

TSqlLibList FiveEntries()
{
    // Indexes 0 to 4, oldest first; entry 2 has two lines, "update x" and "  set y = 1 FROM Emp".
    return {{"select * from emp"},
            {"SELECT 1"},
            {"update x", "  set y = 1 FROM Emp"},
            {"SELECT 2"},
            {"select 3"}};
}

} // namespace

class TestSqlLibrary : public QObject
{
    Q_OBJECT
    QString FExeDir;
    // Removed with every test folder when the test object is destroyed.
    QTemporaryDir FTmp;

private slots:
    void init()
    {
        // QtTest calls init before each test function and each data row, so the counter gives
        // home1/, home2/ and so on, and no test sees another's files; the trailing slash lets
        // paths be joined by concatenation.
        static int n = 0;
        FExeDir = FTmp.filePath(QString("home%1/").arg(++n));
        QVERIFY(QDir().mkpath(FExeDir));
    }

    void goldenFileRoundTrip()
    {
        // The first entry ends in two empty lines and holds Japanese and full-width text; all of
        // it must come back unchanged.
        const TSqlLibList lib{{"SELECT 社員名, '～' AS 波", "  FROM 社員  ", "", ""}, {"select 1"}};
        const QStringList values{"A=1", "日付='2024/01/02'"};
        QVERIFY(SaveSqlLibraryFiles(FExeDir, "開発DB", lib, 999, values, FixedTime));
        const QString folder = FExeDir + "開発DB/";
        // Compared byte for byte with the stored golden file, which fixes the encoding, line ends
        // and layout of entries.
        QCOMPARE(Get(folder + "SQLS.TXT"), Get(ZARN_SOURCE_DIR "/tests/workspace/golden/SQLS.TXT"));
        QCOMPARE(Get(folder + "VALUES.TXT"), QByteArray("A=1\r\n\x93\xFA\x95\x74='2024/01/02'\r\n"));
        const TSqlLibraryFiles back = LoadSqlLibraryFiles(FExeDir, "開発DB");
        QCOMPARE(back.Library, lib);
        QCOMPARE(back.Values, values);
        QVERIFY(back.BadFile.isEmpty());
    }

    // A value holding a line break is saved on its one line and reads back as one variable.
    void variableWithLineBreak()
    {
        // CRLF, a lone LF and a lone CR each become one space, so "B=x\ny\rz" is written as "B=x y
        // z".
        QVERIFY(SaveSqlLibraryFiles(FExeDir, "db", {}, 999, {"A=1\r\n2", "B=x\ny\rz"}, FixedTime));
        QCOMPARE(Get(FExeDir + "db/VALUES.TXT"), QByteArray("A=1 2\r\nB=x y z\r\n"));
        QCOMPARE(LoadSqlLibraryFiles(FExeDir, "db").Values, QStringList({"A=1 2", "B=x y z"}));
    }

    void newestEntriesUpToMaxSql()
    {
        TSqlLibList lib;
        for (int i = 0; i < 1200; ++i)
            lib.append(QStringList{QString("SELECT %1").arg(i), "FROM DUAL"});
        // 1200 entries with a limit of 999: only the newest 999, indexes 201 to 1199 (1200 − 999 =
        // 201), are written, with headers renumbered from SQL1.
        QVERIFY(SaveSqlLibraryFiles(FExeDir, "zsqlite", lib, 999, {}, FixedTime));
        const QStringList text = QString::fromLatin1(Get(FExeDir + "zsqlite/SQLS.TXT")).split("\r\n");
        const QStringList heads = text.filter(QRegularExpression("^== SQL"));
        QCOMPARE(heads.size(), 999);
        QCOMPARE(heads.first(), QString("== SQL1"));
        QCOMPARE(heads.last(), QString("== SQL999"));
        // The first entry written is SELECT 201, two lines below its header.
        QCOMPARE(text[text.indexOf("== SQL1") + 2], QString("SELECT 201"));
        QCOMPARE(LoadSqlLibraryFiles(FExeDir, "zsqlite").Library, lib.mid(201));
        // Fewer entries than the limit (3 under 5) are all written.
        QCOMPARE(FormatSqlLibrary(lib.mid(0, 3), 5, "x").filter("== SQL").size(), 3);
        // A limit of 0 writes no entry; the returned list still has 8 lines.
        QCOMPARE(FormatSqlLibrary(lib, 0, "x").size(), 8);
    }

    void readerRules_data()
    {
        QTest::addColumn<QStringList>("file");
        QTest::addColumn<TSqlLibList>("expected");
        // Lines before the first "== SQL" header are dropped; any line starting with "== SQL"
        // begins an entry whatever follows; other lines starting with "==" are skipped; the last
        // empty line of an entry is dropped, so "c", "", "" gives {"c", ""}.
        QTest::newRow("junk header, trailing text, == lines")
            << QStringList{"junk",     "== SQ",  "=", "== SQL17 whatever", "==========", "a",
                           "== keep?", " b ",    "",  "== SQLx",           "c",          "",
                           "",         "== SQL", "d"}
            << TSqlLibList{{"a", " b "}, {"c", ""}, {"d"}};
        // Entries whose lines are all empty or only spaces and tabs are dropped, as are entries
        // with no lines.
        QTest::newRow("blank-only entries dropped")
            << QStringList{"== SQL1", "", "  ", "\t", "== SQL2", "== SQL3", "x", "=="} << TSqlLibList{{"x"}};
        // U+3000 doesn't count as blank, so the entry stays.
        QTest::newRow("full-width space is content")
            << QStringList{"== SQL1", "　", ""} << TSqlLibList{{"　"}};
        QTest::newRow("no entries") << QStringList{"#####", "SELECT 1"} << TSqlLibList{};
        // The empty line after "x" is the entry's last line and is dropped.
        QTest::newRow("single empty line kept as content")
            << QStringList{"== SQL1", "x", ""} << TSqlLibList{{"x"}};
    }

    void readerRules()
    {
        QFETCH(QStringList, file);
        QFETCH(TSqlLibList, expected);
        QCOMPARE(ParseSqlLibrary(file), expected);
    }

    void valuesFile()
    {
        QDir(FExeDir).mkdir("v");
        // The last line ends with LF only. Lines without '=', with an empty or blank name, and
        // empty lines are dropped; text after the first '=' is the value, so "C==3" stays whole.
        Put(FExeDir + "v/VALUES.TXT", "B=2\r\na=1\r\nno equals\r\n=x\r\n  =y\r\n\r\nC==3\n");
        const TSqlLibraryFiles r = LoadSqlLibraryFiles(FExeDir, "v");
        // Sorted by name without regard to case: "a=1" comes before "B=2".
        QCOMPARE(r.Values, QStringList({"a=1", "B=2", "C==3"}));
        QVERIFY(r.Library.isEmpty()); // no SQLS.TXT
        // The order matches names compared in lower case, where "_" (0x5F) sorts before "a"
        // (0x61).
        QCOMPARE(CleanValuesList({"A_ID=1", "AB=2", "aa=3"}), QStringList({"A_ID=1", "aa=3", "AB=2"}));
    }

    void missingFilesAndBadBytes()
    {
        // A data source with no folder loads as empty, without error.
        TSqlLibraryFiles r = LoadSqlLibraryFiles(FExeDir, "nothing");
        QVERIFY(r.Library.isEmpty() && r.Values.isEmpty());
        QDir(FExeDir).mkdir("bad");
        Put(FExeDir + "bad/SQLS.TXT", "== SQL1\r\nok\r\n\x81\x20\r\n");
        r = LoadSqlLibraryFiles(FExeDir, "bad");
        QCOMPARE(r.BadFile, FExeDir + "bad/SQLS.TXT");
        QCOMPARE(r.BadLine, qsizetype(3));
        // The entry read before the bad line is kept.
        QCOMPARE(r.Library.size(), 1);
    }

    void folderNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        // "/", "\\" and control characters become "_", a name made only of dots has each dot
        // replaced, and dots elsewhere and non-ASCII text stay.
        QTest::newRow("ordinary") << "zsqlite"
                                  << "zsqlite";
        QTest::newRow("Japanese") << "開発 DB（本番）"
                                  << "開発 DB（本番）";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("parent path") << "../x"
                                     << ".._x";
        QTest::newRow("dot") << "."
                             << "_";
        QTest::newRow("dot dot") << ".."
                                 << "__";
        QTest::newRow("dots inside a name") << "..x."
                                            << "..x.";
        QTest::newRow("absolute") << "/etc"
                                  << "_etc";
        QTest::newRow("backslash") << "a\\b"
                                   << "a_b";
        QTest::newRow("control chars")
            << QString("a\nb\tc") + QChar(0) + QChar(0x7F) + QChar(0x85) << "a_b_c___";
    }

    void folderNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QCOMPARE(SafeFolderName(name), folder);
    }

    void unsafeNameStaysInside()
    {
        const QString inner = FExeDir + "app/";
        QVERIFY(QDir().mkpath(inner));
        // "../x" becomes ".._x" inside inner, so nothing is written beside inner, and loading with
        // the same name finds the same folder.
        QVERIFY(SaveSqlLibraryFiles(inner, "../x", {{"SELECT 1"}}, 999, {"A=1"}, FixedTime));
        QVERIFY(!QFileInfo::exists(FExeDir + "x"));
        QVERIFY(QFileInfo::exists(inner + ".._x/SQLS.TXT"));
        QCOMPARE(LoadSqlLibraryFiles(inner, "../x").Library, TSqlLibList({{"SELECT 1"}}));
        QVERIFY(SaveSqlLibraryFiles(inner, "..", {}, 999, {}, FixedTime));
        QVERIFY(!QFileInfo::exists(FExeDir + "SQLS.TXT"));
        QVERIFY(QFileInfo::exists(inner + "__/SQLS.TXT"));
    }

    void emptyNameUsesProgramFolder()
    {
        // An empty name puts the files directly in the program folder.
        QVERIFY(SaveSqlLibraryFiles(FExeDir, "", {{"x"}}, 999, {}, FixedTime));
        QVERIFY(QFileInfo::exists(FExeDir + "SQLS.TXT"));
        // With no values, VALUES.TXT is still written, empty.
        QCOMPARE(Get(FExeDir + "VALUES.TXT"), QByteArray());
        QCOMPARE(LoadSqlLibraryFiles(FExeDir, "").Library.size(), 1);
    }

    void folderCannotBeMade()
    {
        const QString missing = FExeDir + "no/such/";
        // Missing parent folders aren't created: the save returns false and leaves nothing behind.
        QVERIFY(!SaveSqlLibraryFiles(missing, "db", {{"x"}}, 999, {"A=1"}, FixedTime));
        QVERIFY(!QFileInfo::exists(FExeDir + "no"));
        Put(FExeDir + "file", "x"); // a file where the folder should be
        QVERIFY(!SaveSqlLibraryFiles(FExeDir, "file", {{"x"}}, 999, {"A=1"}, FixedTime));
        QCOMPARE(Get(FExeDir + "file"), QByteArray("x"));
    }

    void failedWriteKeepsOldFiles()
    {
        QVERIFY(SaveSqlLibraryFiles(FExeDir, "db", {{"old"}}, 999, {"A=old"}, FixedTime));
        const QByteArray oldValues = Get(FExeDir + "db/VALUES.TXT");
        QVERIFY(QFile::rename(FExeDir + "db/SQLS.TXT", FExeDir + "db/kept"));
        // A folder named SQLS.TXT makes writing that file fail.
        QVERIFY(QDir().mkpath(FExeDir + "db/SQLS.TXT")); // cannot be replaced
        // Unlike a folder that can't be made, which returns false, a failed file write throws
        // EZarnError.
        QVERIFY_THROWS_EXCEPTION(EZarnError,
                                 SaveSqlLibraryFiles(FExeDir, "db", {{"new"}}, 999, {"A=new"}, FixedTime));
        QCOMPARE(Get(FExeDir + "db/VALUES.TXT"), oldValues); // not reached
    }

    // Where another window's new entries go: after this window's loaded ones, before what it ran.
    void mergeLibrary_data()
    {
        QTest::addColumn<TSqlLibList>("base");
        QTest::addColumn<TSqlLibList>("mine");
        QTest::addColumn<TSqlLibList>("disk");
        QTest::addColumn<TSqlLibList>("merged");
        const QStringList a{"A"}, b{"B"}, c{"C"}, m{"M1", ""}, o{"O1"}, p{"P"};
        // Disk's new entries o and p go after mine's loaded a, b and before m, which this window
        // ran.
        QTest::newRow("both added") << TSqlLibList{a, b} << TSqlLibList{a, b, m} << TSqlLibList{a, b, o, p}
                                    << TSqlLibList{a, b, o, p, m};
        // With nothing new on disk, mine's order and removal of b stand.
        QTest::newRow("nothing new on disk") << TSqlLibList{a, b} << TSqlLibList{a, m} << TSqlLibList{a, b}
                                             << TSqlLibList{a, m};
        QTest::newRow("entry moved here, other added")
            << TSqlLibList{a, b, c} << TSqlLibList{a, c, b} << TSqlLibList{a, b, c, o}
            << TSqlLibList{a, c, b, o};
        // Base holds no o, so the o on each side counts as new.
        QTest::newRow("same text added by both, kept twice")
            << TSqlLibList{a} << TSqlLibList{a, o} << TSqlLibList{a, o} << TSqlLibList{a, o, o};
        // Entries are matched by count: disk has a three times against two in base, so one a is
        // new and goes before m.
        QTest::newRow("duplicates counted") << TSqlLibList{a, a} << TSqlLibList{a, a, m}
                                            << TSqlLibList{a, a, a} << TSqlLibList{a, a, a, m};
        // a, missing from disk, is kept from mine; only o is new.
        QTest::newRow("other trimmed old entries") << TSqlLibList{a, b} << TSqlLibList{a, b, m}
                                                   << TSqlLibList{b, o} << TSqlLibList{a, b, o, m};
        // With nothing loaded, all of disk is new and comes first.
        QTest::newRow("nothing loaded") << TSqlLibList{} << TSqlLibList{m} << TSqlLibList{o}
                                        << TSqlLibList{o, m};
    }

    void mergeLibrary()
    {
        QFETCH(TSqlLibList, base);
        QFETCH(TSqlLibList, mine);
        QFETCH(TSqlLibList, disk);
        QFETCH(TSqlLibList, merged);
        QCOMPARE(MergeSqlLibrary(base, mine, disk), merged);
    }

    // Two windows on one data source: each saves what it ran and keeps what the other saved, in
    // either order; a later save of the same window adds nothing twice.
    void windowsSaveInTurn()
    {
        QVERIFY(SaveSqlLibraryFiles(FExeDir, "db", {{"SELECT 0"}}, 999, {"A=1", "B=2"}, FixedTime));
        TSqlLibraryFiles one = LoadSqlLibraryFiles(FExeDir, "db");
        TSqlLibraryFiles two = LoadSqlLibraryFiles(FExeDir, "db");
        TSqlLibraryBase baseOne{one.Library, one.Values}, baseTwo{two.Library, two.Values};
        one.Library.append(QStringList{"SELECT 'one'"});
        one.Values = {"a=9", "C=3"}; // B removed, A changed (letter case differs)
        two.Library.append(QStringList{"SELECT 'two'", "  -- 社員"});
        two.Values.append("D=4");
        int cur = 1;
        // Disk still equals two's base, so nothing is taken in and the shown index stays 1.
        QVERIFY(SaveSqlLibraryMerged(FExeDir, "db", two.Library, 999, two.Values, baseTwo, &cur, FixedTime));
        QCOMPARE(cur, 1);
        cur = 1;
        // Two's entry now on disk goes after SELECT 0 and before SELECT 'one'; one.Library is
        // rewritten in place, and cur moves from 1 to 2 with its entry.
        QVERIFY(SaveSqlLibraryMerged(FExeDir, "db", one.Library, 999, one.Values, baseOne, &cur, FixedTime));
        const TSqlLibList expected{{"SELECT 0"}, {"SELECT 'two'", "  -- 社員"}, {"SELECT 'one'"}};
        QCOMPARE(one.Library, expected);
        QCOMPARE(cur, 2); // still the entry it showed
        QCOMPARE(LoadSqlLibraryFiles(FExeDir, "db").Library, expected);
        // Values are matched by name without regard to case: one's change to a=9 and removal of B
        // win, and two's D=4 is kept.
        QCOMPARE(LoadSqlLibraryFiles(FExeDir, "db").Values, QStringList({"a=9", "C=3", "D=4"}));
        // Saving again (a disconnection, then the end) writes the same entries.
        QVERIFY(SaveSqlLibraryMerged(FExeDir, "db", one.Library, 999, one.Values, baseOne, nullptr, FixedTime));
        QCOMPARE(LoadSqlLibraryFiles(FExeDir, "db").Library, expected);
        // The other window's next save takes in the first one's entry once.
        QVERIFY(SaveSqlLibraryMerged(FExeDir, "db", two.Library, 999, two.Values, baseTwo, nullptr, FixedTime));
        // SELECT 'two' appears once, although MergeSqlLibrary alone keeps an entry added on both
        // sides twice.
        QCOMPARE(LoadSqlLibraryFiles(FExeDir, "db").Library,
                 TSqlLibList({{"SELECT 0"}, {"SELECT 'two'", "  -- 社員"}, {"SELECT 'one'"}}));
    }

    // Files edited since with bytes that are not Shift-JIS are neither merged nor overwritten.
    void mergeRefusesBadFile()
    {
        QVERIFY(QDir(FExeDir).mkdir("db"));
        const QByteArray bad("== SQL1\r\nSELECT \x81\x20\r\n");
        Put(FExeDir + "db/SQLS.TXT", bad);
        TSqlLibList lib{{"SELECT 1"}};
        QStringList values;
        TSqlLibraryBase base;
        try {
            SaveSqlLibraryMerged(FExeDir, "db", lib, 999, values, base, nullptr, FixedTime);
            QFAIL("saved over a file it could not read");
        } catch (const EZarnError &e) {
            QVERIFY2(e.Message().contains("2行目"), qPrintable(e.Message()));
        }
        // The file on disk is read before merging, so the bad line stops the save before anything
        // is written.
        QCOMPARE(Get(FExeDir + "db/SQLS.TXT"), bad);
        QVERIFY(!QFileInfo::exists(FExeDir + "db/VALUES.TXT"));
    }

    void search_data()
    {
        QTest::addColumn<bool>("backward");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("matchStart");
        QTest::addColumn<int>("matchLength");
        const int Nothing = TSqlFindResult::Nothing, Refresh = TSqlFindResult::Refresh,
                  Show = TSqlFindResult::Show;
        // Backward starts one before from; a line break counts as one character, so "update x" (8)
        // + 1 + 12 gives 21.
        QTest::newRow("older, match on second line")
            << true << 4 << "from emp" << false << Show << 2 << 21 << 8;
        QTest::newRow("older again") << true << 2 << "from emp" << false << Show << 0 << 9 << 8;
        // From the oldest there is nowhere older to go: Refresh, index unchanged, no match.
        QTest::newRow("oldest shown: refresh only")
            << true << 0 << "from emp" << false << Refresh << 0 << -1 << 0;
        // With no match the search ends on the oldest entry, MatchStart -1.
        QTest::newRow("older, no match ends on oldest")
            << true << 4 << "zzz" << false << Show << 0 << -1 << 0;
        QTest::newRow("newer, newest shown") << false << 4 << "select" << false << Refresh << 4 << -1 << 0;
        QTest::newRow("newer, match") << false << 0 << "select" << false << Show << 1 << 0 << 6;
        QTest::newRow("newer, no match ends on newest")
            << false << 1 << "zzz" << false << Show << 4 << -1 << 0;
        // Empty search text does nothing and keeps the index.
        QTest::newRow("no text") << true << 3 << "" << false << Nothing << 3 << -1 << 0;
        // Case-sensitive "FROM emp" matches neither "FROM Emp" nor "from emp".
        QTest::newRow("case respected when asked") << true << 4 << "FROM emp" << true << Show << 0 << -1 << 0;
        QTest::newRow("case respected, match") << true << 4 << "FROM Emp" << true << Show << 2 << 21 << 8;
        // An index past the end starts from the newest: "select 3" at 4 fails, "SELECT 2" at 3
        // matches.
        QTest::newRow("index beyond the end") << true << 10 << "select 2" << false << Show << 3 << 0 << 8;
        // CRLF in the search text also counts as one character: "x\r\n  set" has length 7 and
        // starts at 7.
        QTest::newRow("line break in match") << false << 1 << "x\r\n  set" << false << Show << 2 << 7 << 7;
    }

    void search()
    {
        QFETCH(bool, backward);
        QFETCH(int, from);
        QFETCH(QString, text);
        QFETCH(bool, caseSensitive);
        const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const TSqlFindResult r = backward ? FindSqlBackward(FiveEntries(), from, text, cs)
                                          : FindSqlForward(FiveEntries(), from, text, cs);
        QTEST(int(r.Action), "action");
        QTEST(r.Index, "index");
        QTEST(r.MatchStart, "matchStart");
        QTEST(r.MatchLength, "matchLength");
    }

    void searchEmptyLibrary()
    {
        for (bool backward : {true, false}) {
            // Backward from 0 and forward from -1 both refresh with index -1 in an empty library.
            const TSqlFindResult r = backward ? FindSqlBackward({}, 0, "x") : FindSqlForward({}, -1, "x");
            QCOMPARE(r.Action, TSqlFindResult::Refresh);
            QCOMPARE(r.Index, -1);
            // Position 0 of 0 shows as two zero-padded three-digit numbers.
            QCOMPARE(LibraryPositionText(r.Index + 1, 0), QString("000/000"));
        }
    }
};

int main(int argc, char **argv)
{
    // A QCoreApplication is enough, since no test here opens a window.
    QCoreApplication app(argc, argv);
    TestSqlLibrary t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_SqlLibrary.moc"
