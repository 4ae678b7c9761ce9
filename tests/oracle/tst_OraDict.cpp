// The dictionary texts end to end: sent through the data layer over ODBC to the Oracle stand-in on
// PostgreSQL, asserting both the Oracle text sent and the rows that come back.
#include "oracle/support/OraEmu.h"
#include "oracle/support/OraSession.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/ui/Errors.h"
#include "support/TestEnv.h"
#include "workspace/DictSql.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

using namespace zarn;
using namespace ZarnOra;

// Every query goes through TQuery on the ODBC connection. TOraSession, bound to the same
// connection, records the text that reached the database, so each test checks both the rows and
// the exact text sent.
class TestOraDict : public QObject
{
    Q_OBJECT

    TConnection FConn;
    // Held by pointer so untranslatedTextsFail can drop it; init makes a new one before the next
    // test.
    std::unique_ptr<TOraSession> FSession;

    // Opens LINES as a query on the stand-in: every record's fields as text, joined by "|".
    QStringList Rows(const QStringList &lines, QStringList *fieldNames = nullptr)
    {
        // Cleared first so Sent() holds only this query's text.
        FSession->Clear();
        TQuery q(&FConn);
        q.SetSQL(lines);
        q.Open();
        QStringList rows;
        // Names are collected from the open query, once per call, after clearing whatever the
        // caller passed in.
        if (fieldNames) {
            fieldNames->clear();
            for (int i = 0; i < q.FieldCount(); ++i)
                *fieldNames << q.Fields(i)->FieldName();
        }
        // Cells are joined with '|'. The expected rows show NULL values as empty text between
        // bars, e.g. "2||ENAME".
        for (q.First(); !q.Eof(); q.Next()) {
            QStringList cells;
            for (int i = 0; i < q.FieldCount(); ++i)
                cells << q.Fields(i)->AsString();
            rows << cells.join('|');
        }
        q.Close();
        // The program's text reached the session exactly as built.
        [&] { QCOMPARE(FSession->Sent(), QStringList{lines.join("\r\n")}); }();
        return rows;
    }

    // Same check for statements. The ExecSQL result is passed back to the caller.
    int Exec(const QStringList &lines)
    {
        FSession->Clear();
        TQuery q(&FConn);
        q.SetSQL(lines);
        int n = q.ExecSQL();
        [&] { QCOMPARE(FSession->Sent(), QStringList{lines.join("\r\n")}); }();
        return n;
    }

    QString User() const { return OraUser(); }

private slots:
    // ODBC is set up before the connection opens. The session is created only on the opened
    // connection.
    void initTestCase()
    {
        ZarnTest::InitOdbc();
        FConn.Open(OraDsn(), ZarnTest::PgUser(), ZarnTest::PgPassword(), false);
        FSession = std::make_unique<TOraSession>(FConn);
    }

    // The session goes before the connection it was bound to is closed.
    void cleanupTestCase()
    {
        FSession.reset();
        FConn.Close();
    }

    // Cells are ID|PK|COLUMN_NAME|TYPE|LENGTH|NOTNULL. LENGTH follows the DECODE in the text:
    // NUMBER with precision 7 and scale 2 gives "7,2", scale 0 drops the scale (EMPNO "4"), and
    // DATE gives NULL.
    void desc_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("EMP") << "EMP"
                             << QStringList{"1|PK1|EMPNO|NUMBER|4|NOT NULL",
                                            "2||ENAME|VARCHAR2|10|",
                                            "3||JOB|VARCHAR2|9|",
                                            "4||MGR|NUMBER|4|",
                                            "5||HIREDATE|DATE||",
                                            "6||SAL|NUMBER|7,2|",
                                            "7||COMM|NUMBER|7,2|",
                                            "8||DEPTNO|NUMBER|2|NOT NULL"};
        // Key columns are numbered by their position in the primary key index, so a two-column key
        // gives PK1 and PK2.
        QTest::newRow("two-column key, Japanese")
            << "社員"
            << QStringList{"1|PK1|部門|NUMBER|2|NOT NULL", "2|PK2|社員番号|NUMBER|6|NOT NULL",
                           "3||氏名|VARCHAR2|20|NOT NULL", "4||入社日|DATE||"};
        // A NUMBER with no precision gives an empty LENGTH, because the concatenation of two NULLs
        // is NULL.
        QTest::newRow("quote in the name")
            << "O'BRIEN" << QStringList{"1|PK1|ID|NUMBER||NOT NULL", "2||NOTE|CHAR|5|"};
        // A view has no primary key, so every PK cell is empty.
        QTest::newRow("view") << "EMP_V"
                              << QStringList{"1||EMPNO|NUMBER|4|", "2||ENAME|VARCHAR2|10|",
                                             "3||DEPTNO|NUMBER|2|"};
        // An unknown table yields no rows rather than an error.
        QTest::newRow("unknown") << "NO_SUCH_TABLE" << QStringList{};
    }

    // One row per column of the user's table (SCOTT's EMP of the same name is left out).
    void desc()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, expected);
        QStringList names;
        // Labels come back upper case: the text's "NotNull" alias arrives as NOTNULL.
        QCOMPARE(Rows(BuildColumnDefSql(table), &names), expected);
        QCOMPARE(names, QStringList({"ID", "PK", "COLUMN_NAME", "TYPE", "LENGTH", "NOTNULL"}));
    }

    void tableList()
    {
        // The five names both prefixes must return, the quoted and the Japanese name included.
        const QStringList user = {"DEPT", "EMP", "EMP_V", "O'BRIEN", "社員"};
        QCOMPARE(Rows(BuildTableListSql("USER")), user);
        // SCOTT's EMP appears once: the union removes the duplicate name.
        QCOMPARE(Rows(BuildTableListSql("ALL")), user);
    }

    // This text inverts the NULL column: NOT NULL columns get an empty cell and nullable ones get
    // '可'.
    void tableColumns()
    {
        QCOMPARE(Rows(BuildTableColumnsSql("USER", "EMP")),
                 QStringList({"1||EMPNO|NUMBER|4|", "2||ENAME|VARCHAR2|10|可", "3||JOB|VARCHAR2|9|可",
                              "4||MGR|NUMBER|4|可", "5||HIREDATE|DATE||可", "6||SAL|NUMBER|7,2|可",
                              "7||COMM|NUMBER|7,2|可", "8||DEPTNO|NUMBER|2|"}));
        // ALL: both owners' EMP, placed by column number.
        QStringList all = Rows(BuildTableColumnsSql("ALL", "EMP"));
        // 11 = the user's 8 EMP columns plus 3 from the other owner's EMP, whose third column is
        // BONUS.
        QCOMPARE(all.size(), 11);
        QVERIFY(all.contains("3||BONUS|NUMBER|5,1|可"));
        QStringList ids;
        for (const QString &r : all)
            ids << r.section('|', 0, 0);
        // ORDER BY 1 sorts by column id only, so only the ids are compared in order; ids 1 to 3
        // occur twice.
        QCOMPARE(ids, QStringList({"1", "1", "2", "2", "3", "3", "4", "5", "6", "7", "8"}));
        // The first column is part of the key, hence NOT NULL and an empty last cell.
        QCOMPARE(Rows(BuildTableColumnsSql("USER", "社員")).first(), QString("1||部門|NUMBER|2|"));
    }

    void indexes()
    {
        // The third cell is the constraint type of the same-named constraint: P for the key, U for
        // the unique key, empty for a plain index.
        QCOMPARE(Rows(BuildIndexListSql("USER", "EMP")),
                 QStringList({"IX_EMP_DEPT_JOB|NONUNIQUE|", "PK_EMP|UNIQUE|P", "UK_EMP_ENAME|UNIQUE|U"}));
        QCOMPARE(Rows(BuildIndexListSql("USER", "O'BRIEN")), QStringList({"PK_O'BRIEN|UNIQUE|P"}));
        // A view has no indexes, so the list is empty.
        QCOMPARE(Rows(BuildIndexListSql("USER", "EMP_V")), QStringList());
        // The constraint type comes from USER_CONSTRAINTS whatever the prefix.
        QCOMPARE(Rows(BuildIndexListSql("ALL", "EMP")),
                 QStringList({"IX_EMP_DEPT_JOB|NONUNIQUE|", "PK_EMP|UNIQUE|P", "PK_EMP|UNIQUE|P",
                              "UK_EMP_ENAME|UNIQUE|U"}));
    }

    void indexColumns()
    {
        // Columns come in key position order.
        QCOMPARE(Rows(BuildIndexColumnsSql("USER", "IX_EMP_DEPT_JOB")), QStringList({"DEPTNO|1", "JOB|2"}));
        QCOMPARE(Rows(BuildIndexColumnsSql("USER", "社員_PK")), QStringList({"部門|1", "社員番号|2"}));
        QCOMPARE(Rows(BuildIndexColumnsSql("USER", "PK_O'BRIEN")), QStringList({"ID|1"}));
        // With ALL, both owners' PK_EMP are listed, each on EMPNO at position 1.
        QCOMPARE(Rows(BuildIndexColumnsSql("ALL", "PK_EMP")), QStringList({"EMPNO|1", "EMPNO|1"}));
    }

    // The stored programs list, their source, and compiling them; one test so that no other process
    // changes the statuses in between (the fixture is reset first).
    void storedPrograms()
    {
        // Reset so the statuses and times start as listed below; compiling changes them.
        ZarnTest::Psql("CALL oraemu.reset_programs()");
        // LAST_UPD uses the text's YYYY/MM/DD HH24:MI:SS format. Rows come ordered by name and
        // then type.
        const QStringList fixture = {"EMP_BIU|VALID|TRIGGER|2023/02/03 04:05:06",
                                     "EMP_PKG|VALID|PACKAGE|2023/04/05 09:08:07",
                                     "EMP_PKG|INVALID|PACKAGE BODY|2023/04/05 21:08:07",
                                     "GET_SAL|VALID|FUNCTION|2022/12/31 23:59:59",
                                     "O'NEIL|INVALID|PROCEDURE|2023/07/08 09:10:11",
                                     "RAISE_SAL|INVALID|PROCEDURE|2023/01/02 03:04:05",
                                     "社員チェック|VALID|PROCEDURE|2023/06/07 08:09:10"};
        QStringList names;
        QCOMPARE(Rows(BuildStoredListSql(), &names), fixture);
        QCOMPARE(names, QStringList({"OBJECT_NAME", "STATUS", "OBJECT_TYPE", "LAST_UPD"}));

        // Source in line order, each line with its line end as Oracle keeps it.
        QCOMPARE(
            Rows(BuildSourceSql("EMP_PKG", "PACKAGE BODY")),
            QStringList({"PACKAGE BODY EMP_PKG IS\n", "  FUNCTION COUNT_EMP RETURN NUMBER IS N NUMBER;\n",
                         "  BEGIN SELECT COUNT(*) INTO N FROM EMP;\n", "    RETURN N;\n", "  END;\n",
                         "END EMP_PKG;"}));
        // Only the spec's three lines: the type picks the package spec, not the body.
        QCOMPARE(Rows(BuildSourceSql("EMP_PKG", "PACKAGE")).size(), 3);
        // Stored line ends come back as kept, CR LF included.
        QCOMPARE(Rows(BuildSourceSql("O'NEIL", "PROCEDURE")),
                 QStringList({"PROCEDURE \"O'NEIL\" IS\n", "BEGIN NULL; END;\r\n"}));
        QCOMPARE(Rows(BuildSourceSql("社員チェック", "PROCEDURE")).value(1),
                 QString("  -- 氏名は必須\tです\n"));
        // GET_SAL is a FUNCTION, so asking for a PROCEDURE of that name finds no source.
        QCOMPARE(Rows(BuildSourceSql("GET_SAL", "PROCEDURE")), QStringList());

        // Compiling: the body alone, a quoted name, one that stays invalid, one that does not exist.
        Exec(BuildCompileSql("PACKAGE BODY", "EMP_PKG"));
        // The single quote stays inside the quoted identifier.
        Exec(BuildCompileSql("PROCEDURE", "O'NEIL"));
        // Compiling a program that stays invalid raises no error; only its status shows the
        // result.
        Exec(BuildCompileSql("PROCEDURE", "RAISE_SAL"));
        QStringList after = Rows(BuildStoredListSql());
        // The indexes below rely on the list keeping the fixture's order, since names and types do
        // not change.
        QCOMPARE(after.size(), fixture.size());
        QVERIFY(after[2].startsWith("EMP_PKG|VALID|PACKAGE BODY|"));
        QVERIFY(after[2] != QString(fixture[2]).replace("INVALID", "VALID")); // the definition time moved on
        QVERIFY(after[4].startsWith("O'NEIL|VALID|PROCEDURE|"));
        QVERIFY(after[5].startsWith("RAISE_SAL|INVALID|"));
        // An object not compiled keeps its row, time included.
        QCOMPARE(after[0], fixture[0]);
        try {
            // An unknown object fails with an ORA-04043 message that names it.
            Exec(BuildCompileSql("FUNCTION", "NO_SUCH"));
            QFAIL("compiled an unknown object");
        } catch (const EZarnError &e) {
            QVERIFY2(e.Message().contains("ORA-04043") && e.Message().contains("NO_SUCH"),
                     qPrintable(e.Message()));
        }
        // Reset again so a later run starts from the fixture.
        ZarnTest::Psql("CALL oraemu.reset_programs()");
    }

    // EXPLAIN PLAN, then the plan query: the root with id 0, its steps below it, indented by level.
    void plan()
    {
        // The id is derived from the process id so parallel runs do not read each other's plans:
        // pid 1234567 gives 234567*1000+1 = 234567001. The largest value, 999999*1000+2, still
        // fits in 32 bits.
        const QString id = PlanStatementId(QCoreApplication::applicationPid() % 1000000 * 1000 + 1);
        // The explained text keeps a comment line and a (+) outer join, so EXPLAIN goes through
        // the translator.
        const QStringList statement = {"-- outer join", "SELECT E.ENAME, D.DNAME", "FROM EMP E, DEPT D",
                                       "WHERE E.DEPTNO = D.DEPTNO(+)", "ORDER BY E.ENAME"};
        Exec(BuildExplainSql(id, statement));
        QStringList names;
        QStringList rows = Rows(BuildPlanSql(id), &names);
        // Labels are the select items' texts, as Oracle labels unnamed expressions.
        QCOMPARE(names, QStringList({"QUERY", "TO_CHAR(COST)", "NVL(ACCESS_PREDICATES,' ')"}));
        QVERIFY(rows.size() >= 3);
        // The root has an empty prefix, then " SELECT STATEMENT". The three blanks come from empty
        // options, object name and type; then the cost, and NVL's single blank for no predicate.
        QVERIFY2(QRegularExpression("^ SELECT STATEMENT   \\|\\d+\\| $").match(rows[0]).hasMatch(),
                 qPrintable(rows[0]));
        // Pre-order: each step one level below a step above it, numbered among its siblings.
        static const QRegularExpression step("^( *)(\\d+)\\.(\\d+) ([A-Z ]+?) *\\|\\d*\\|(.*)$");
        // Starts at 1 because the root is level 1, so the first step must be level 2.
        int previousLevel = 1;
        bool predicate = false;
        // The last position used at each level, indexed by level number.
        QVector<int> lastPosition(100, 0);
        for (int i = 1; i < rows.size(); ++i) {
            auto m = step.match(rows[i]);
            QVERIFY2(m.hasMatch(), qPrintable(rows[i]));
            int level = m.captured(2).toInt();
            // Indentation is three blanks per level below the root: level 2 has 3 blanks.
            QCOMPARE(m.captured(1).size(), 3 * (level - 1));
            QVERIFY(level >= 2 && level <= previousLevel + 1);
            // A step deeper than the one above starts at position 1; otherwise it follows the last
            // sibling at its level. For example: 2.1, 3.1, 3.2, 2.2.
            QCOMPARE(m.captured(3).toInt(), level > previousLevel ? 1 : lastPosition[level] + 1);
            lastPosition[level] = m.captured(3).toInt();
            previousLevel = level;
            // Group 5 is the access predicate text; at least one step must mention deptno.
            predicate = predicate || m.captured(5).contains("deptno");
        }
        QVERIFY(predicate);
        QVERIFY(rows.join('\n').contains("TABLE ACCESS FULL EMP TABLE"));

        // Another identifier reads only its own plan.
        const QString other = PlanStatementId(QCoreApplication::applicationPid() % 1000000 * 1000 + 2);
        Exec(BuildExplainSql(other, {"SELECT 1 FROM DEPT"}));
        QStringList one = Rows(BuildPlanSql(other));
        // A single-table query gives the root plus one step.
        QCOMPARE(one.size(), 2);
        // Level 2, position 1, indented by three blanks.
        QCOMPARE(one[1].left(30), QString("   2.1 TABLE ACCESS FULL DEPT "));
    }

    // Without the translator PostgreSQL refuses the Oracle texts: the translator is what runs them.
    void untranslatedTextsFail_data()
    {
        // The flag chooses Open for queries and ExecSQL for statements.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("query");
        QTest::newRow("desc") << BuildColumnDefSql("EMP") << true;
        QTest::newRow("plan") << BuildPlanSql(PlanStatementId(1)) << true;
        QTest::newRow("explain") << BuildExplainSql(PlanStatementId(1), {"SELECT 1 FROM DEPT"}) << false;
        QTest::newRow("compile") << BuildCompileSql("TRIGGER", "EMP_BIU") << false;
    }

    void untranslatedTextsFail()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, query);
        // Dropping the translating session leaves only the plain one on the connection. init
        // restores it before the next test.
        FSession.reset();
        // Built with false, the session passes text on as it is.
        TOraSession plain(FConn, false);
        TQuery q(&FConn);
        q.SetSQL(lines);
        try {
            if (query)
                q.Open();
            else
                q.ExecSQL();
            QFAIL("PostgreSQL accepted the Oracle text");
        } catch (const EZarnError &e) {
            // The refusal must come from PostgreSQL's parser, not from a connection problem.
            QVERIFY2(e.Message().contains("syntax error"), qPrintable(e.Message()));
        }
        QCOMPARE(plain.Sent(), QStringList{lines.join("\r\n")});
        // Nothing was rewritten: the text that ran is the text sent.
        QCOMPARE(plain.Translated(), plain.Sent());
    }

    // Runs before every test function and recreates the session if a test dropped it.
    void init()
    {
        if (!FSession)
            FSession = std::make_unique<TOraSession>(FConn);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestOraDict t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_OraDict.moc"
