// Golden texts of the dictionary SQL: byte for byte, for a plain name and a name with quotes.
#include "platform/ui/Errors.h"
#include "workspace/DictSql.h"

#include <QtTest>

using namespace zarn;

namespace
{

// The column definition query for a table whose literal (quotes included) is LIT.
QStringList ColumnDefText(const QString &lit)
{
    return {
        "SELECT ",
        "X.ID, ",
        "SUBSTR(DECODE(Y.COLUMN_NAME,NULL,NULL,'PK'||TO_CHAR(Y.ID) ),1,4) PK, ",
        "X.COLUMN_NAME, ",
        "X.TYPE, ",
        "X.LENGTH, ",
        "X.NotNull ",
        "FROM ",
        "( ",
        "SELECT  COLUMN_ID as ID, ",
        "COLUMN_NAME, ",
        "DATA_TYPE as TYPE, ",
        "SUBSTR(DECODE(SUBSTR(DATA_TYPE,1,1) ",
        ",'D',NULL ",
        ",'N',TO_CHAR(DATA_PRECISION)||DECODE(DATA_SCALE,NULL,NULL,'0',NULL,','||TO_CHAR(DATA_SCALE)) ",
        ",DATA_LENGTH) ",
        ",1,5) as LENGTH, ",
        "DECODE(NULLABLE,'N','NOT NULL',NULL) as NotNull ",
        "FROM ALL_TAB_COLUMNS ",
        "WHERE TABLE_NAME =" + lit + " ",
        "AND   OWNER IN ((SELECT USERNAME FROM USER_USERS),'SYS') ",
        ") X, ",
        "( ",
        "SELECT  COLUMN_POSITION AS ID, ",
        "COLUMN_NAME ",
        "FROM    ALL_IND_COLUMNS ",
        "WHERE   INDEX_OWNER IN ((SELECT USERNAME FROM USER_USERS),'SYS') ",
        "AND     INDEX_NAME =( ",
        "SELECT CONSTRAINT_NAME ",
        "FROM   ALL_CONSTRAINTS ",
        "WHERE  CONSTRAINT_TYPE ='P'  ",
        "AND    TABLE_NAME = " + lit + " ",
        "AND    ROWNUM =1 ",
        ") ",
        ") Y ",
        "WHERE X.COLUMN_NAME = Y.COLUMN_NAME(+) ",
        "ORDER BY X.ID ",
    };
}

QStringList TableColumnsText(const QString &prefix, const QString &lit)
{
    return {
        "SELECT  COLUMN_ID as ID, ",
        "NULL as DUMMY ,",
        "COLUMN_NAME, ",
        "DATA_TYPE as TYPE, ",
        "SUBSTR(DECODE(SUBSTR(DATA_TYPE,1,1) ",
        ",'D',NULL ",
        ",'N',TO_CHAR(DATA_PRECISION)||DECODE(DATA_SCALE,NULL,NULL,'0',NULL,','||TO_CHAR(DATA_SCALE)) ",
        ",DATA_LENGTH) ",
        ",1,5) as LENGTH, ",
        "DECODE(NULLABLE,'N',NULL,'可') as NotNull ",
        "FROM   " + prefix + "_TAB_COLUMNS ",
        "WHERE   TABLE_NAME =" + lit + " ",
        "ORDER BY 1 ",
    };
}

} // namespace

class TestDictSql : public QObject
{
    Q_OBJECT
private slots:
    void quoting()
    {
        // A plain name is only wrapped in single quotes.
        QCOMPARE(SqlStringLiteral("EMP"), QString("'EMP'"));
        // Every single quote is doubled before wrapping: the three quotes in O'NEIL''S become six,
        // giving 'O''NEIL''''S'.
        QCOMPARE(SqlStringLiteral("O'NEIL''S"), QString("'O''NEIL''''S'"));
        // An empty name still yields a literal: just the two enclosing quotes.
        QCOMPARE(SqlStringLiteral(""), QString("''"));
        QCOMPARE(SqlQuotedIdentifier("PKG"), QString("\"PKG\""));
        // Identifier quoting doubles only double quotes; the single quote passes through unchanged
        // inside the double quotes.
        QCOMPARE(SqlQuotedIdentifier("A\"B'C"), QString("\"A\"\"B'C\""));
    }

    // Each row pairs a builder's output with its expected lines. The test joins both sides with CR
    // LF, so a blank at a line end counts.
    void texts_data()
    {
        QTest::addColumn<QStringList>("actual");
        QTest::addColumn<QStringList>("expected");

        // The same golden text serves all three rows; only the literal differs, and non-ASCII
        // names pass through unchanged.
        QTest::newRow("desc plain") << BuildColumnDefSql("EMP") << ColumnDefText("'EMP'");
        QTest::newRow("desc quote") << BuildColumnDefSql("O'BRIEN") << ColumnDefText("'O''BRIEN'");
        QTest::newRow("desc japanese") << BuildColumnDefSql("社員") << ColumnDefText("'社員'");

        // The prefix is pasted before _TABLES and _VIEWS, so "USER" and "ALL" select different
        // dictionary views in the same text.
        QTest::newRow("tables user") << BuildTableListSql("USER")
                                     << QStringList{"SELECT TABLE_NAME", "FROM  USER_TABLES", "UNION",
                                                    "SELECT VIEW_NAME", "FROM  USER_VIEWS"};
        QTest::newRow("tables all") << BuildTableListSql("ALL")
                                    << QStringList{"SELECT TABLE_NAME", "FROM  ALL_TABLES", "UNION",
                                                   "SELECT VIEW_NAME", "FROM  ALL_VIEWS"};

        QTest::newRow("columns plain")
            << BuildTableColumnsSql("USER", "EMP") << TableColumnsText("USER", "'EMP'");
        QTest::newRow("columns quote")
            << BuildTableColumnsSql("ALL", "A'B") << TableColumnsText("ALL", "'A''B'");

        const QString idx1 =
            "SELECT z.INDEX_NAME,z.UNIQUENESS, (SELECT a.CONSTRAINT_TYPE FROM USER_CONSTRAINTS a "
            "WHERE a.CONSTRAINT_NAME=z.INDEX_NAME) as type ";
        QTest::newRow("indexes plain")
            << BuildIndexListSql("USER", "EMP")
            << QStringList{idx1, "FROM  USER_INDEXES z ", "WHERE  z.TABLE_NAME ='EMP' ", "ORDER BY 1"};
        // The index builder quotes the name it is given: "'X'" has its two quotes doubled and is
        // then wrapped, giving '''X'''.
        QTest::newRow("indexes quote")
            << BuildIndexListSql("ALL", "'X'")
            << QStringList{idx1, "FROM  ALL_INDEXES z ", "WHERE  z.TABLE_NAME ='''X''' ", "ORDER BY 1"};

        QTest::newRow("index columns plain")
            << BuildIndexColumnsSql("USER", "PK_EMP")
            << QStringList{"SELECT  COLUMN_NAME,COLUMN_POSITION ", "FROM  USER_IND_COLUMNS ",
                           "WHERE   INDEX_NAME ='PK_EMP' ", "ORDER BY 2"};
        QTest::newRow("index columns quote")
            << BuildIndexColumnsSql("ALL", "I'X")
            << QStringList{"SELECT  COLUMN_NAME,COLUMN_POSITION ", "FROM  ALL_IND_COLUMNS ",
                           "WHERE   INDEX_NAME ='I''X' ", "ORDER BY 2"};

        // The stored list takes no arguments and always names the same five object types.
        QTest::newRow("stored list")
            << BuildStoredListSql()
            << QStringList{
                   "SELECT OBJECT_NAME,STATUS ,OBJECT_TYPE,TO_CHAR(LAST_DDL_TIME,'YYYY/MM/DD HH24:MI:SS') as "
                   "LAST_UPD",
                   "FROM   USER_OBJECTS",
                   "WHERE  OBJECT_TYPE IN ('PACKAGE','PACKAGE BODY','FUNCTION','PROCEDURE','TRIGGER')",
                   "ORDER BY 1,3"};

        QTest::newRow("source plain")
            << BuildSourceSql("EMP_PKG", "PACKAGE BODY")
            << QStringList{"SELECT TEXT", "FROM   USER_SOURCE", "WHERE  NAME = 'EMP_PKG'",
                           "AND    TYPE = 'PACKAGE BODY'", "ORDER BY LINE"};
        QTest::newRow("source quote")
            << BuildSourceSql("O'NEIL", "PROCEDURE")
            << QStringList{"SELECT TEXT", "FROM   USER_SOURCE", "WHERE  NAME = 'O''NEIL'",
                           "AND    TYPE = 'PROCEDURE'", "ORDER BY LINE"};

        // Compile texts use quoted identifiers, not string literals, so the name keeps its case
        // and its quotes are doubled.
        QTest::newRow("compile procedure")
            << BuildCompileSql("PROCEDURE", "P1") << QStringList{"ALTER PROCEDURE \"P1\" COMPILE"};
        QTest::newRow("compile package")
            << BuildCompileSql("PACKAGE", "Pk\"g") << QStringList{"ALTER PACKAGE \"Pk\"\"g\" COMPILE"};
        // The "PACKAGE BODY" type turns into ALTER PACKAGE with BODY placed after COMPILE.
        QTest::newRow("compile body") << BuildCompileSql("PACKAGE BODY", "EMP_PKG")
                                      << QStringList{"ALTER PACKAGE \"EMP_PKG\" COMPILE BODY"};
        QTest::newRow("compile trigger quote")
            << BuildCompileSql("TRIGGER", "O'T") << QStringList{"ALTER TRIGGER \"O'T\" COMPILE"};

        // 4294967295 is the largest unsigned 32-bit value; the statement id is its full decimal
        // text after ZARN. The explain builder puts the quoted id straight after '=' and keeps
        // each statement line as its own line.
        QTest::newRow("explain") << BuildExplainSql(PlanStatementId(4294967295u), {"SELECT *", "FROM EMP"})
                                 << QStringList{"EXPLAIN PLAN SET STATEMENT_ID='ZARN4294967295' FOR ",
                                                "SELECT *", "FROM EMP"};
        // The same id appears twice, in CONNECT BY and START WITH. DECODE gives the root (id 0) an
        // empty prefix; other steps get 3*(level-1) blanks, then level.position.
        QTest::newRow("plan") << BuildPlanSql(PlanStatementId(0))
                              << QStringList{
                                     "SELECT DECODE(id,0,'', LPAD(' ',3*(level-1))||level||'.'||position)"
                                     "||' '||operation||' '||options||' '||object_name||' '|| object_type "
                                     "QUERY",
                                     ",TO_CHAR(COST)",
                                     ",NVL(ACCESS_PREDICATES,' ')",
                                     "FROM PLAN_TABLE",
                                     "CONNECT BY PRIOR id=parent_id AND statement_id='ZARN0'",
                                     "START WITH id=0 AND statement_id='ZARN0'"};
    }

    void texts()
    {
        QFETCH(QStringList, actual);
        QFETCH(QStringList, expected);
        // Whole text first (trailing blanks and CR LF included), then line by line for a readable failure.
        QCOMPARE(actual.join("\r\n").toUtf8(), expected.join("\r\n").toUtf8());
        QCOMPARE(actual, expected);
    }

    // The match is exact. Lower case, a doubled blank, an empty type and a type that carries
    // further statement text are all refused, not normalised.
    void compileRefusesOtherTypes_data()
    {
        QTest::addColumn<QString>("type");
        // Each type text doubles as the row's name, including the empty one.
        for (const char *t :
             {"TABLE", "VIEW", "package", "PACKAGE  BODY", "PROCEDURE \"X\" COMPILE; DROP TABLE T --", ""})
            QTest::newRow(t) << QString(t);
    }

    void compileRefusesOtherTypes()
    {
        QFETCH(QString, type);
        // Returning normally is a failure. A refusal must be an EZarnError whose message contains
        // the expected text.
        try {
            BuildCompileSql(type, "X");
            QFAIL("accepted");
        } catch (const EZarnError &e) {
            QVERIFY(e.Message().contains("コンパイル"));
        }
    }

    void statementIdIsDecimalTick()
    {
        // The id is ZARN followed by the plain decimal number, quoted as a literal; 0 gets no
        // padding.
        QCOMPARE(PlanStatementId(123), QString("'ZARN123'"));
        QCOMPARE(PlanStatementId(0), QString("'ZARN0'"));
    }
};

// Only text is compared, so no GUI or database is needed.
QTEST_GUILESS_MAIN(TestDictSql)
#include "tst_DictSql.moc"
