// Pure rules of the main road: statement cutting, statement kinds, elapsed texts, "odbc.lst" lines.
#include "platform/ui/Clock.h"
#include "workspace/OdbcList.h"
#include "workspace/SqlStatements.h"

#include <QCoreApplication>
#include <QtTest>

using namespace zarn;

// Each slot pairs data rows with one comparison against functions that need no database connection
// or window.
class TestRunRules : public QObject
{
    Q_OBJECT
private slots:
    void cutStatements_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<QStringList>>("expected");
        // Blank lines, "/" lines and "--" lines yield no statement at all; a "/" with blanks
        // around it still separates.
        QTest::newRow("blanks slash comments")
            << QStringList{"  ", "/", "-- a", "\t--b", "", " / "} << QList<QStringList>{};
        // Each line is trimmed at both ends, and a ";" at a line end does not cut; only a "/" line
        // does.
        QTest::newRow("two statements")
            << QStringList{"  select 1 ", "from t;", " / ", "update t", "set a=1"}
            << QList<QStringList>{{"select 1", "from t;"}, {"update t", "set a=1"}};
        // Only a line that is exactly "/" after trimming separates; "//", "/ x" and a block
        // comment stay statement text.
        QTest::newRow("double slash and slash text stay")
            << QStringList{"select 1 // x", "//", "/ x", "/*c*/"}
            << QList<QStringList>{{"select 1 // x", "//", "/ x", "/*c*/"}};
        // A statement left empty once "--" lines are dropped is skipped, so four separators here
        // give two statements.
        QTest::newRow("empty statements skipped")
            << QStringList{"/", "/", "a", "/", "--", "/", "b"} << QList<QStringList>{{"a"}, {"b"}};
        QTest::newRow("single dash and trailing comment stay")
            << QStringList{"-", "x -- y", "-1"} << QList<QStringList>{{"-", "x -- y", "-1"}};
        // U+3000 is not trimmed as a blank, so this line stays a statement.
        QTest::newRow("full-width blank is text") << QStringList{"\u3000"} << QList<QStringList>{{"\u3000"}};
    }
    void cutStatements()
    {
        QFETCH(QStringList, lines);
        QFETCH(QList<QStringList>, expected);
        QCOMPARE(CutSqlStatements(lines), expected);
    }

    void sqlKind_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("notOracle");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("table");
        QTest::newRow("select") << "SELECT * FROM T" << false << 1 << "";
        QTest::newRow("lower select") << "select 1" << false << 1 << "";
        // The kind is read from the start of the first word: "SELECTED" still gives kind 1, while
        // "(select 1)" gives kind 2.
        QTest::newRow("selected") << "SELECTED" << false << 1 << "";
        QTest::newRow("with leading blanks") << "   wItH x AS (select 1)" << false << 1 << "";
        QTest::newRow("paren select") << "(select 1)" << false << 2 << "";
        QTest::newRow("update") << "update t set a = 1" << false << 2 << "";
        QTest::newRow("desc") << "desc emp" << false << 3 << "EMP";
        // The name is upper-cased after the one blank that follows DESC; further leading and inner
        // blanks are kept and the trailing one dropped, so " DESC  emp x " gives " EMP X".
        QTest::newRow("desc blanks kept") << " DESC  emp x " << false << 3 << " EMP X";
        QTest::newRow("desc alone") << "DESC" << false << 2 << "";
        QTest::newRow("desc blank alone") << "DESC   " << false << 2 << "";
        // With notOracle set, desc falls to kind 2, and "describe" is not taken as DESC.
        QTest::newRow("desc not oracle") << "desc emp" << true << 2 << "";
        QTest::newRow("descr") << "describe emp" << false << 2 << "";
        QTest::newRow("japanese keeps case") << "desc 社員a" << false << 3 << "社員A";
        // Sixty characters after desc come back as fifty.
        QTest::newRow("desc 100 bytes")
            << "desc " + QString(60, QChar(0x793E)) << false << 3 << QString(50, QChar(0x793E));
    }
    void sqlKind()
    {
        QFETCH(QString, first);
        QFETCH(bool, notOracle);
        QFETCH(int, kind);
        QFETCH(QString, table);
        // The name starts as a sentinel so the check below proves SqlKindOf leaves it untouched
        // unless the kind is 3.
        QString name = "unchanged";
        // A second line is passed to show that only the first line decides the kind.
        QCOMPARE(int(SqlKindOf({first, "second line"}, notOracle, &name)), kind);
        QCOMPARE(name, kind == 3 ? table : QString("unchanged"));
    }

    void elapsed_data()
    {
        QTest::addColumn<uint>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0u << "0.0s";
        QTest::newRow("5432") << 5432u << "5.4s";
        // Below 120000 ms the text is seconds with one decimal, cut rather than rounded: 119999
        // gives 119.9s and 5432 gives 5.4s.
        QTest::newRow("119960") << 119960u << "119.9s";
        QTest::newRow("119999") << 119999u << "119.9s";
        // From 120000 ms the text is mm:ss, and from an hour hh:mm:ss; hours go past 24, so
        // 90061000 ms is 25:01:01.
        QTest::newRow("120000") << 120000u << "02:00";
        QTest::newRow("125000") << 125000u << "02:05";
        QTest::newRow("3599999") << 3599999u << "59:59";
        QTest::newRow("3725000") << 3725000u << "01:02:05";
        QTest::newRow("25h") << 90061000u << "25:01:01";
    }
    void elapsed()
    {
        QFETCH(uint, ms);
        QFETCH(QString, text);
        QCOMPARE(ElapsedText(ms), text);
    }

    void elapsedAcrossTickWrap()
    {
        // The fake tick starts 4096 ms below the 32-bit limit, so adding 125000 wraps past zero
        // and TickDiff must still give 125000, shown as 02:05.
        uint32_t now = 0xFFFFF000u;
        SetTickSource([&] { return now; });
        uint32_t start = GetTickCount();
        now += 125000; // wraps past zero
        QCOMPARE(ElapsedText(TickDiff(GetTickCount(), start)), QString("02:05"));
        // An empty source puts the real clock back for later tests.
        SetTickSource({});
    }

    void libraryPosition()
    {
        // Both numbers are padded to three digits; wider numbers keep all their digits.
        QCOMPARE(LibraryPositionText(0, 0), QString("000/000"));
        QCOMPARE(LibraryPositionText(7, 12), QString("007/012"));
        QCOMPARE(LibraryPositionText(1000, 1000), QString("1000/1000"));
    }

    void odbcListLines()
    {
        // Blank and whitespace-only lines are dropped; the name ends at the first comma with
        // leading blanks trimmed but trailing ones kept, and the user keeps everything after that
        // comma, further commas included.
        auto entries = ParseOdbcList({" DB1 ,scott", "DB2", "", "  \t", "a,b,c", "DB1,"});
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[0].Name, QString("DB1 "));
        QCOMPARE(entries[0].User, QString("scott"));
        QCOMPARE(entries[1].Name, QString("DB2"));
        QCOMPARE(entries[1].User, QString(""));
        QCOMPARE(entries[2].Name, QString("a"));
        QCOMPARE(entries[2].User, QString("b,c"));
        QCOMPARE(entries[3].Name, QString("DB1"));
        // Names are paired with users by index, and a name without a user is written with an empty
        // one after its comma.
        QCOMPARE(FormatOdbcList({"DB1 ", "DB2", "a"}, {"scott", ""}),
                 QStringList({"DB1 ,scott", "DB2,", "a,"}));
        // Lookup ignores case, full-width letters included, but not a trailing blank.
        QCOMPARE(IndexOfOdbcName({"Demo", "zpg"}, "ZPG"), 1);
        QCOMPARE(IndexOfOdbcName({"Demo", "zpg"}, "zpg "), -1);
        QCOMPARE(IndexOfOdbcName({"ｄｅｍｏ"}, "ＤＥＭＯ"), 0);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestRunRules t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_RunRules.moc"
