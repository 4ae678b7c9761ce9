// The Oracle stand-in on PostgreSQL: NULL rules, dictionary views, and the translator's rules run
// on the real database through psql.
#include "oracle/support/OraEmu.h"
#include "oracle/support/OraTranslate.h"
#include "platform/ui/Errors.h"
#include "support/TestEnv.h"
#include "workspace/DictSql.h"

#include <QCoreApplication>
#include <QtTest>

using namespace ZarnOra;

namespace
{

// psql's output without its last line end (leading blanks matter).
QString Out(const QString &sql, bool translate = true)
{
    // Runs the text through psql; translate decides whether the translator rewrites it first.
    QString s = StandInPsql(sql, translate);
    // Only psql's last line end is dropped, so leading blanks, as in plan indentation, stay in the
    // result.
    if (s.endsWith('\n'))
        s.chop(1);
    return s;
}

} // namespace

class TestOraStandIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { LoadStandIn(); }

    void nullRules_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("expected");
        // || treats NULL as empty text, unlike PostgreSQL's own operator.
        QTest::newRow("|| ignores NULL") << "'a' || NULL || 'b'"
                                         << "ab";
        // Only when every part is NULL is the result NULL; "t" is psql's true.
        QTest::newRow("|| of NULLs is NULL") << "(NULL || NULL) IS NULL"
                                             << "t";
        // LPAD(' ',3) is three blanks, then 2, '.', 1, with NULL skipped: "   2.1", the plan
        // query's prefix.
        QTest::newRow("|| number and text") << "LPAD(' ',3)||2||'.'||1||NULL"
                                            << "   2.1";
        QTest::newRow("|| varchar column") << "(SELECT ' '||DNAME||' '||NULL FROM DEPT WHERE DEPTNO = 10)"
                                           << " ACCOUNTING ";
        QTest::newRow("decode NULL matches NULL") << "DECODE(NULL, NULL, 'n', 'x')"
                                                  << "n";
        // 0 matches the text '0', so the result is NULL, as the LENGTH column needs for scale 0.
        QTest::newRow("decode number against text") << "DECODE(0, NULL, NULL, '0', NULL, 'z') IS NULL"
                                                    << "t";
        // No search value matches 'V', so the numeric default 22 is returned.
        QTest::newRow("decode number default") << "DECODE('V','D',NULL,'N','num',22)"
                                               << "22";
        QTest::newRow("decode no default") << "DECODE('Q','D','d') IS NULL"
                                           << "t";
        QTest::newRow("decode four pairs") << "DECODE(2, 1, 'a', 2, 'b', 3, 'c', 4, 'd', 'z')"
                                           << "b";
        // The matching empty text prints as nothing; the plan query relies on this for its root.
        QTest::newRow("decode integer search") << "DECODE(0,0,'', 'x')"
                                               << "";
        // TO_CHAR drops trailing zeros: 7.50 becomes "7.5".
        QTest::newRow("to_char number") << "TO_CHAR(7.50)||'/'||TO_CHAR(12)"
                                        << "7.5/12";
        QTest::newRow("nvl") << "NVL(NULL, ' ')||NVL('a','b')"
                             << " a";
        // SUBSTR from position 0 counts as from 1, so 'abc' gives 'a'.
        QTest::newRow("substr") << "SUBSTR('PK12345',1,4)||SUBSTR('abc',0,1)"
                                << "PK12a";
    }

    void nullRules()
    {
        QFETCH(QString, expr);
        QFETCH(QString, expected);
        QCOMPARE(Out("SELECT " + expr, false), expected);
    }

    // Views queried untranslated; several owners' rows show the user's objects beside the other
    // owner's.
    void dictionaryViews_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("user") << "SELECT USERNAME FROM USER_USERS" << OraUser();
        QTest::newRow("user tables") << "SELECT TABLE_NAME FROM USER_TABLES ORDER BY 1"
                                     << "DEPT\nEMP\nO'BRIEN\n社員";
        QTest::newRow("all tables")
            << "SELECT OWNER||'.'||TABLE_NAME FROM ALL_TABLES WHERE TABLE_NAME = 'EMP' ORDER BY 1"
            << "SCOTT.EMP\n" + OraUser() + ".EMP";
        // UNION of view names with view owners gives EMP_V and the user's name.
        QTest::newRow("views") << "SELECT VIEW_NAME FROM USER_VIEWS UNION SELECT OWNER FROM ALL_VIEWS"
                               << "EMP_V\n" + OraUser();
        // NUMBER reports length 22 and DATE 7; precision and scale are empty for text and date
        // columns.
        QTest::newRow("emp columns")
            << "SELECT COLUMN_ID, COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE "
               "FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'EMP' ORDER BY COLUMN_ID"
            << "1|EMPNO|NUMBER|22|4|0|N\n2|ENAME|VARCHAR2|10|||Y\n3|JOB|VARCHAR2|9|||Y\n4|MGR|NUMBER|22|4|0|"
               "Y\n"
               "5|HIREDATE|DATE|7|||Y\n6|SAL|NUMBER|22|7|2|Y\n7|COMM|NUMBER|22|7|2|Y\n8|DEPTNO|NUMBER|22|2|0|"
               "N";
        QTest::newRow("japanese and quoted names")
            << "SELECT TABLE_NAME||' '||COLUMN_NAME||' '||DATA_TYPE||' '||DATA_LENGTH FROM USER_TAB_COLUMNS "
               "WHERE TABLE_NAME IN ('社員', 'O''BRIEN') ORDER BY TABLE_NAME, COLUMN_ID"
            << "O'BRIEN ID NUMBER 22\nO'BRIEN NOTE CHAR 5\n社員 部門 NUMBER 22\n社員 社員番号 NUMBER 22\n"
               "社員 氏名 VARCHAR2 20\n社員 入社日 DATE 7";
        QTest::newRow("view columns") << "SELECT COUNT(*) FROM ALL_TAB_COLUMNS WHERE TABLE_NAME = 'EMP_V'"
                                      << "3";
        QTest::newRow("indexes") << "SELECT OWNER, INDEX_NAME, UNIQUENESS, TABLE_NAME FROM ALL_INDEXES WHERE "
                                    "TABLE_NAME = 'EMP' ORDER BY 1, 2"
                                 << "SCOTT|PK_EMP|UNIQUE|EMP\n" + OraUser() +
                                        "|IX_EMP_DEPT_JOB|NONUNIQUE|EMP\n" + OraUser() +
                                        "|PK_EMP|UNIQUE|EMP\n" + OraUser() + "|UK_EMP_ENAME|UNIQUE|EMP";
        QTest::newRow("index columns")
            << "SELECT INDEX_NAME, COLUMN_NAME, COLUMN_POSITION FROM USER_IND_COLUMNS "
               "WHERE TABLE_NAME IN ('EMP', '社員') ORDER BY 1, 3"
            << "IX_EMP_DEPT_JOB|DEPTNO|1\nIX_EMP_DEPT_JOB|JOB|2\nPK_EMP|EMPNO|1\nUK_EMP_ENAME|ENAME|1\n"
               "社員_PK|部門|1\n社員_PK|社員番号|2";
        QTest::newRow("constraints") << "SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE FROM USER_CONSTRAINTS WHERE "
                                        "TABLE_NAME = 'EMP' ORDER BY 1"
                                     << "EMP_DEPTNO_FKEY|R\nPK_EMP|P\nUK_EMP_ENAME|U";
        QTest::newRow("all constraints")
            << "SELECT COUNT(*) FROM ALL_CONSTRAINTS WHERE TABLE_NAME = 'EMP' AND CONSTRAINT_TYPE = 'P'"
            << "2";
        QTest::newRow("objects")
            << "SELECT OBJECT_TYPE, COUNT(*) FROM USER_OBJECTS GROUP BY OBJECT_TYPE ORDER BY 1"
            << "FUNCTION|1\nINDEX|6\nPACKAGE|1\nPACKAGE BODY|1\nPROCEDURE|3\nSEQUENCE|1\nTABLE|4\nTRIGGER|1\n"
               "TYPE|1\nVIEW|1";
    }

    void dictionaryViews()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QCOMPARE(Out(sql, false), expected);
    }

    // Each rule checked by what the translated text returns on PostgreSQL.
    void translated_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // The condition on the optional table belongs to the join, so department 10 without a
        // clerk keeps an empty name instead of disappearing.
        QTest::newRow("outer join with a condition on the optional table")
            << "SELECT D.DEPTNO, E.ENAME FROM DEPT D, EMP E\r\nWHERE D.DEPTNO = E.DEPTNO(+) AND E.JOB(+) = "
               "'CLERK' "
               "AND D.DEPTNO < 30 ORDER BY 1"
            << "10|\n20|SMITH";
        // FROM lists B, M, E, but the joins run E to M to B; KING has no manager, so both optional
        // names are empty.
        QTest::newRow("outer join chain listed backwards")
            << "SELECT E.ENAME, M.ENAME, B.ENAME FROM EMP B, EMP M, EMP E "
               "WHERE E.MGR = M.EMPNO(+) AND M.MGR = B.EMPNO(+) AND E.DEPTNO <> 30 ORDER BY 1"
            << "JONES|KING|\nKING||\nSMITH|JONES|KING";
        QTest::newRow("outer join of a subquery")
            << "SELECT X.N, Y.N FROM (SELECT 1 AS N UNION SELECT 2) X, (SELECT 2 AS N) Y WHERE X.N = Y.N(+) "
               "ORDER BY X.N"
            << "1|\n2|2";
        // ROWNUM <= 2 becomes LIMIT 2.
        QTest::newRow("rownum <=") << "SELECT COUNT(*) FROM (SELECT ENAME FROM EMP WHERE ROWNUM <= 2) Q"
                                   << "2";
        QTest::newRow("rownum = 1 with other conditions")
            << "SELECT COUNT(*) FROM (SELECT ENAME FROM EMP WHERE SAL > 1000 AND ROWNUM = 1) Q"
            << "1";
        // ROWNUM = 2 can never be true, so the query is empty.
        QTest::newRow("rownum = 2 is empty") << "SELECT COUNT(*) FROM (SELECT 1 FROM EMP WHERE ROWNUM = 2) Q"
                                             << "0";
        // 3 > ROWNUM is read as ROWNUM < 3, giving 2 rows.
        QTest::newRow("n > rownum") << "SELECT COUNT(*) FROM (SELECT 1 FROM EMP WHERE 3 > ROWNUM) Q"
                                    << "2";
        // The limit applies only to its own branch: 1 row from EMP plus all of DEPT gives 4.
        QTest::newRow("rownum in a union branch")
            << "SELECT COUNT(*) FROM (SELECT 1 FROM EMP WHERE ROWNUM < 2 UNION ALL SELECT 2 FROM DEPT) Q"
            << "4";
        // A select-list ROWNUM numbers the rows of the ordered subquery.
        QTest::newRow("rownum in the select list")
            << "SELECT ROWNUM, ENAME FROM (SELECT ENAME FROM EMP WHERE ENAME LIKE 'J%' OR ENAME LIKE 'K%' "
               "ORDER BY ENAME) Q"
            << "1|JONES\n2|KING";
        // Rows come in hierarchical order, each child under its parent, with LEVEL counting from 1
        // at the start row.
        QTest::newRow("connect by")
            << "SELECT LPAD(' ', 2*(LEVEL-1))||ENAME, LEVEL FROM EMP\r\nCONNECT BY PRIOR EMPNO = MGR\r\n"
               "START WITH MGR IS NULL"
            << "KING|1\n  JONES|2\n    ALLEN|3\n    SMITH|3";
        // START WITH may come first; WHERE filters after the tree is built, so JONES starts the
        // tree but is left out as a MANAGER.
        QTest::newRow("connect by with alias, start first, where")
            << "SELECT E.ENAME FROM EMP E WHERE E.JOB <> 'MANAGER' START WITH E.ENAME = 'JONES' "
               "CONNECT BY E.MGR = PRIOR E.EMPNO"
            << "ALLEN\nSMITH";
        // MINUS becomes EXCEPT: 10 is the department not found among the remaining EMP rows.
        QTest::newRow("minus") << "SELECT DEPTNO FROM DEPT MINUS SELECT DEPTNO FROM EMP WHERE DEPTNO <> 10"
                               << "10";
        QTest::newRow("untouched statement") << "SELECT COUNT(*) FROM EMP WHERE SAL BETWEEN 1000 AND 3000"
                                             << "2";
    }

    void translated()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QCOMPARE(Out(sql), expected);
    }

    // Each case must fail with a message containing the given word.
    void untranslatable_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        // An unqualified column cannot be tied to a table of the FROM list.
        QTest::newRow("(+) unqualified") << "SELECT 1 FROM EMP E, DEPT D WHERE E.DEPTNO = DEPTNO(+)"
                                         << "alias";
        QTest::newRow("(+) with OR") << "SELECT 1 FROM EMP E, DEPT D WHERE E.DEPTNO = D.DEPTNO(+) OR 1=1"
                                     << "OR";
        // Marking the only table leaves no table to join it to.
        QTest::newRow("(+) on all tables") << "SELECT 1 FROM DEPT D WHERE D.DEPTNO(+) = 10"
                                           << "every table";
        // ROWNUM counts rows before the sort, while LIMIT would apply after it, so the pair is
        // refused.
        QTest::newRow("rownum and order by") << "SELECT ENAME FROM EMP WHERE ROWNUM <= 2 ORDER BY ENAME"
                                             << "ORDER BY";
        QTest::newRow("connect by over a join")
            << "SELECT 1 FROM EMP E, DEPT D CONNECT BY PRIOR E.EMPNO = E.MGR"
            << "more than one table";
        QTest::newRow("unbalanced") << "SELECT (1 FROM DUAL"
                                    << "parentheses";
        QTest::newRow("explain into") << "EXPLAIN PLAN INTO T FOR SELECT 1"
                                      << "INTO";
    }

    void untranslatable()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        try {
            TranslateOracleSql(sql);
            QFAIL("translated");
        } catch (const zarn::EZarnError &e) {
            QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
        }
    }

    // The dictionary texts themselves: PostgreSQL refuses them as they are; translated they run.
    void dictionaryTextsNeedTheTranslator_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("desc") << zarn::BuildColumnDefSql("EMP");
        QTest::newRow("plan") << zarn::BuildPlanSql(zarn::PlanStatementId(1));
        QTest::newRow("explain") << zarn::BuildExplainSql(zarn::PlanStatementId(2), {"SELECT * FROM EMP"});
        QTest::newRow("compile") << zarn::BuildCompileSql("FUNCTION", "GET_SAL");
    }

    // StandInPsql fills the third argument with psql's error text; it is empty when the text runs.
    void dictionaryTextsNeedTheTranslator()
    {
        QFETCH(QStringList, lines);
        const QString sql = lines.join("\r\n");
        QString error;
        StandInPsql(sql, false, &error);
        QVERIFY2(error.contains("syntax error"), qPrintable(error));
        StandInPsql(sql, true, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void labelsAreOracles()
    {
        // psql -At prints no headings: ask the server for the labels of the translated query.
        const QString sql =
            TranslateOracleSql("SELECT X.ID, x.type, SUBSTR(a,1) pk, NVL(b, ' '), COUNT(*) AS n, "
                               "\"Mixed\" FROM T X");
        // Unquoted labels become quoted upper-case aliases, with AS added where the item had none.
        QVERIFY(sql.contains("X.ID AS \"ID\""));
        QVERIFY(sql.contains("x.type AS \"TYPE\""));
        // An alias written without AS keeps that form and only gets quoted upper case.
        QVERIFY(sql.contains("SUBSTR(a,1) \"PK\""));
        // An unnamed expression is labelled with its own text in upper case, the blank after the
        // comma dropped but the blank inside the literal kept.
        QVERIFY(sql.contains("NVL(b, ' ') AS \"NVL(B,' ')\""));
        QVERIFY(sql.contains("COUNT(*) AS \"N\""));
        // An already quoted identifier is left as written.
        QVERIFY(sql.contains(", \"Mixed\" FROM"));
        QVERIFY(TranslateOracleSql("SELECT CASE WHEN A = 1 THEN 'X' END c, NULL d FROM T")
                    .contains("END \"C\", NULL \"D\" FROM"));
        // Only a query's labels change: a table created from a query keeps PostgreSQL's column names.
        QCOMPARE(TranslateOracleSql("CREATE TABLE T2 AS SELECT X.ID FROM T X"),
                 QString("CREATE TABLE T2 AS SELECT X.ID FROM T X"));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // ODBC is set up once before any test runs.
    ZarnTest::InitOdbc();
    TestOraStandIn t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_OraStandIn.moc"
