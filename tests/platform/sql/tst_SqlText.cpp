// Lexical checks on a text before it is sent: where the driver would run several statements, and
// which functions a read-only session does not stop.
#include "platform/sql/SqlText.h"

#include <QCoreApplication>
#include <QtTest>

using namespace zarn;

// Both enums must be registered as meta-types to serve as test columns. TWithWrite is also
// compared with QCOMPARE.
Q_DECLARE_METATYPE(zarn::TSqlDialect)
Q_DECLARE_METATYPE(zarn::TWithWrite)

class TestSqlText : public QObject
{
    Q_OBJECT
private slots:
    // A text counts as several statements only when a second statement with content follows a ";"
    // outside any literal, comment or body. These are the texts the driver would run as more than
    // one.
    void severalStatements_data()
    {
        QTest::addColumn<TSqlDialect>("dialect");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("several");
        const auto pg = TSqlDialect::PostgreSQL;
        const auto lite = TSqlDialect::SQLite;
        // Texts that stay one statement.
        QTest::newRow("plain") << pg << "SELECT 1" << false;
        // A trailing ";" followed only by blanks and comments leaves one statement. CR-LF line
        // ends and a block comment count as blanks.
        QTest::newRow("trailing semicolon") << pg << "SELECT 1;" << false;
        QTest::newRow("trailing semicolon, blanks and comments")
            << pg << "SELECT 1 ; \r\n -- done\r\n /* end */ " << false;
        QTest::newRow("semicolon in literal") << pg << "SELECT 'a;b'" << false;
        QTest::newRow("doubled quote") << pg << "SELECT 'it''s;' AS x" << false;
        QTest::newRow("semicolon in quoted name") << pg << "SELECT 1 AS \"a;b\"" << false;
        QTest::newRow("dollar body") << pg << "SELECT $$x;y$$" << false;
        // Inside the $f$ body, "$$" and ";" are text.
        QTest::newRow("tagged dollar body") << pg << "SELECT $f$ $$ ; $f$" << false;
        // The body of DO hides its statements' ";" up to the closing "$$".
        QTest::newRow("do block") << pg << "DO $$ BEGIN PERFORM 1; PERFORM 2; END $$" << false;
        QTest::newRow("function body")
            << pg
            << "CREATE FUNCTION f() RETURNS int LANGUAGE plpgsql AS $body$\r\nBEGIN\r\n"
               "  DELETE FROM t; RETURN 1;\r\nEND $body$;"
            << false;
        QTest::newRow("line comment") << pg << "SELECT 1 -- a; b" << false;
        QTest::newRow("block comment") << pg << "SELECT /* ; */ 1" << false;
        QTest::newRow("nested comment") << pg << "SELECT /* /* ; */ */ 1" << false;
        // With the E prefix, \' is an escape, so the ";" and the next quote stay inside the
        // string.
        QTest::newRow("escape string") << pg << "SELECT E'\\';' " << false;
        // $1 is a parameter, not a dollar quote, so 'a;' is read as an ordinary string.
        QTest::newRow("parameter is no quote") << pg << "SELECT $1, 'a;'" << false;
        QTest::newRow("japanese") << pg << "SELECT '社員;部署' AS 名前 FROM 社員;" << false;
        // Texts the driver would run as several.
        QTest::newRow("two statements") << pg << "SELECT 1; DELETE FROM t WHERE id = 1" << true;
        // The ";" inside the comment is ignored, but the one after it ends the first statement.
        QTest::newRow("after comment semicolon") << pg << "SELECT 1 /* ; */; DELETE FROM t" << true;
        QTest::newRow("after dollar body") << pg << "SELECT $$;$$; DELETE FROM t" << true;
        QTest::newRow("commit after") << pg << "DELETE FROM t; COMMIT" << true;
        // Empty statements: no database runs them.
        QTest::newRow("second semicolon") << pg << "SELECT 1;;" << false;
        QTest::newRow("leading semicolon") << pg << "; ;SELECT 1" << false;
        QTest::newRow("sqlite second semicolon") << lite << "SELECT 1; ;" << false;
        // An empty statement between two real ones does not join them.
        QTest::newRow("after an empty statement") << pg << "SELECT 1;;SELECT 2" << true;
        // The closing tag is searched after the opening one.
        QTest::newRow("dollar run") << pg << "SELECT $$$ $$; DELETE FROM t; --$$" << true;
        // A continued string keeps its escape state; a byte-order mark is a name.
        QTest::newRow("continued E string")
            << pg << "DELETE FROM t WHERE v <> E'a'\r\n'\\'' OR a$$ IS NULL;COMMIT --'" << true;
        // Continuation passes over comment-only lines: the E state reaches '\'', which closes, so
        // ";COMMIT" follows as a second statement.
        QTest::newRow("continued over a comment line")
            << pg << "DELETE FROM t WHERE v <> E'a' -- x\n-- y\n'\\'' OR a$$ IS NULL;COMMIT --'" << true;
        // A carriage return alone also counts as the line break that allows continuation.
        QTest::newRow("continued, carriage return")
            << pg << "SELECT E'a'\r'\\'' , 'x';SELECT 2 --'" << true;
        QTest::newRow("lower case, leading blanks") << pg << "  select 1;begin read write" << true;
        // "--" ends at the line feed, so the ";" on the next line is real.
        QTest::newRow("line comment ends at line break") << pg << "SELECT 1 -- x\n; DELETE FROM t" << true;
        // A lone carriage return ends the comment too, so the ";" after it is real.
        QTest::newRow("comment ends at carriage return") << pg << "SELECT 1 -- x\r; DELETE FROM t" << true;
        // A backslash before the closing quote: standard strings end there, others do not.
        QTest::newRow("backslash before quote") << pg << "SELECT 'a\\'; DELETE FROM t; --'" << true;
        // This row is several under either reading. Standard: 'a\' closes, and ';' is a string
        // before the real ";". Backslash escapes: the string ends before the real ";", and a new
        // unterminated string follows.
        QTest::newRow("backslash other reading") << pg << "SELECT 'a\\', ';' ; DELETE FROM t" << true;
        // "a$$" is one name for the server: what follows is no dollar body.
        QTest::newRow("dollar after name") << pg << "SELECT a$$; DELETE FROM t; --$$" << true;
        // Nested for the server and for psqlODBC: a ";" between the two ends is inside the comment,
        // and an unclosed nested comment hides the rest (the server refuses the text).
        QTest::newRow("semicolon between comment ends") << pg << "SELECT /* /* ; */ ; */ 1" << false;
        QTest::newRow("semicolon in nested comment") << pg << "SELECT 1 /*/**/;*/" << false;
        QTest::newRow("unclosed nested comment") << pg << "SELECT 1 /* /* */ ; DELETE FROM t" << false;
        // Once both comments close, the next ";" separates the statements.
        QTest::newRow("after a nested comment") << pg << "SELECT 1 /*/**/;*/; DELETE FROM t" << true;
        // The SQL-standard routine body is part of its CREATE statement.
        QTest::newRow("begin atomic")
            << pg << "CREATE FUNCTION f(int) RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT $1; END" << false;
        // Inside BEGIN ATOMIC, the END of the CASE does not close the body, because it follows
        // "1", not ";". The closing END is the one right after a ";".
        QTest::newRow("begin atomic, several statements and CASE")
            << pg
            << "create or replace procedure p() language sql\r\nbegin atomic\r\n  insert into t values "
               "(1);\r\n"
               "  select case when true then 1 end;\r\nend;"
            << false;
        QTest::newRow("empty atomic body") << pg << "CREATE PROCEDURE p() BEGIN ATOMIC END;" << false;
        QTest::newRow("after the atomic body")
            << pg << "CREATE FUNCTION f() RETURNS int BEGIN ATOMIC SELECT 1; END; DELETE FROM t" << true;
        // The body closes at the first END after ";". The later COMMIT; END then forms further
        // statements.
        QTest::newRow("atomic body ends at the first END after ;")
            << pg << "CREATE FUNCTION f() RETURNS int BEGIN ATOMIC SELECT 1; END; COMMIT; END" << true;
        // BEGIN opens a body only when ATOMIC follows it.
        QTest::newRow("begin without atomic")
            << pg << "CREATE FUNCTION f() RETURNS int SET search_path = begin; DELETE FROM t; end" << true;
        // BEGIN ATOMIC inside the parameter parentheses does not open a body.
        QTest::newRow("begin atomic in parentheses")
            << pg << "CREATE FUNCTION f(begin atomic) RETURNS int; DELETE FROM t; END" << true;
        // BEGIN ATOMIC counts only in a CREATE of a routine, so after SELECT it is plain words.
        QTest::newRow("begin atomic outside a routine")
            << pg << "SELECT begin atomic; DELETE FROM t; END" << true;
        // A second BEGIN ATOMIC inside the body does not need a second END. The first END after
        // ";" closes the body, so DELETE is a separate statement.
        QTest::newRow("a second begin atomic")
            << pg << "CREATE FUNCTION f() RETURNS int BEGIN ATOMIC SELECT begin atomic; DELETE FROM t; END"
            << true;
        // The ";" inside the U&"..." name is hidden, and the one after it is real.
        QTest::newRow("unicode name") << pg << "SELECT U&\"a;\" ; DELETE FROM t" << true;
        // SQLite: its own quotes; no dollar bodies.
        QTest::newRow("sqlite one") << lite << "SELECT [a;b], `c;d`, 'e;f';" << false;
        // SQLite has no dollar quoting, so "$$;$$" splits at the ";".
        QTest::newRow("sqlite two") << lite << "SELECT 1; DELETE FROM t" << true;
        QTest::newRow("sqlite dollar is no quote") << lite << "SELECT $$;$$" << true;
        // SQLite: "/*" at the very end is a "/" and a "*"; a longer unclosed comment is a blank.
        QTest::newRow("sqlite bare comment opening") << lite << "SELECT 1;/*" << true;
        QTest::newRow("sqlite unclosed comment") << lite << "SELECT 1;/* x" << false;
        // Other drivers get the text whole (PL/SQL blocks hold ";").
        QTest::newRow("whole") << TSqlDialect::Whole << "BEGIN x; y; END;" << false;
    }
    void severalStatements()
    {
        QFETCH(TSqlDialect, dialect);
        QFETCH(QString, sql);
        QFETCH(bool, several);
        // The dialect alone selects PostgreSQL's reading here. Rows such as "backslash before
        // quote" show that it takes '...' as standard strings.
        QCOMPARE(HoldsSeveralStatements(sql, dialect), several);
    }

    // The session's standard_conforming_strings decides where '...' ends.
    void severalBySetting_data()
    {
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("several");
        // The outcome depends on the setting. With it off, \' is an escape and the string closes,
        // so ";COMMIT" is a second statement. With it on, '' is a doubled quote and the string
        // runs to the final quote, giving one statement.
        const QString backslash = "DELETE FROM t WHERE v <> 'a\\'' OR a$$ IS NULL;COMMIT --'";
        QTest::newRow("off, backslash quote") << false << backslash << true;
        QTest::newRow("on, backslash quote") << true << backslash << false;
        // With the setting off, the continued part '\'' keeps backslash escapes, so it closes and
        // ";SELECT 2" follows.
        QTest::newRow("off, continued") << false << "SELECT 'a'\n'\\'' , 'x';SELECT 2 --'" << true;
        // N'...' follows the setting like a plain string, so \' escapes with it off.
        QTest::newRow("off, national") << false << "SELECT N'\\'';SELECT 2 --'" << true;
        // With the setting off, \' is an escape, so "; b" stays inside the string.
        QTest::newRow("off, one statement") << false << "SELECT 'a\\'; b'" << false;
        // psqlODBC follows the setting too: with it on, a backslash before a doubled quote escapes
        // nothing.
        QTest::newRow("on, backslash before a doubled quote") << true << "VALUES ('\\'';')" << false;
        // With the setting off, '\'' is a closed string, so the ";" after it is real.
        QTest::newRow("off, backslash before a doubled quote") << false << "VALUES ('\\'';')" << true;
        // With the setting off, \' is escaped, and the string ends at the quote after ";".
        QTest::newRow("off, escaped quote") << false << "VALUES ('\\';')" << false;
    }
    void severalBySetting()
    {
        QFETCH(bool, standard);
        QFETCH(QString, sql);
        QFETCH(bool, several);
        // The second argument of TSqlSyntax carries the session's standard_conforming_strings.
        QCOMPARE(HoldsSeveralStatements(sql, TSqlSyntax(TSqlDialect::PostgreSQL, standard)), several);
    }

    void queryMayWrite_data()
    {
        QTest::addColumn<TSqlDialect>("dialect");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("writes");
        const auto lite = TSqlDialect::SQLite;
        // Every PostgreSQL query is expected to may-write here, whatever its text.
        QTest::newRow("pg any query") << TSqlDialect::PostgreSQL << "SELECT 1" << true;
        // For SQLite, words inside function names and literals do not count. Only a WITH followed
        // by INSERT, DELETE or REPLACE counts as a write.
        QTest::newRow("sqlite select") << lite << "SELECT replace(a, 'x', 'y') FROM t" << false;
        QTest::newRow("sqlite word in literal") << lite << "SELECT 'delete' FROM t" << false;
        QTest::newRow("sqlite with insert")
            << lite << "WITH x AS (SELECT 1) INSERT INTO t SELECT * FROM x" << true;
        QTest::newRow("sqlite with delete") << lite << "with x as (select 1) delete from t" << true;
        QTest::newRow("sqlite replace into")
            << lite << "WITH x AS (SELECT 1) REPLACE INTO t SELECT * FROM x" << true;
        // The Whole dialect reports no write for this SELECT.
        QTest::newRow("whole") << TSqlDialect::Whole << "SELECT f() FROM dual" << false;
    }
    void queryMayWrite()
    {
        QFETCH(TSqlDialect, dialect);
        QFETCH(QString, sql);
        QFETCH(bool, writes);
        // QueryMayWrite takes a plain dialect.
        QCOMPARE(QueryMayWrite(sql, dialect), writes);
    }

    void writingWith_data()
    {
        QTest::addColumn<TSqlDialect>("dialect");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<TWithWrite>("kind");
        const auto pg = TSqlDialect::PostgreSQL;
        const auto lite = TSqlDialect::SQLite;
        // Result marks a write that gives rows, through RETURNING. NoResult marks a write without
        // rows, and None marks no write under the WITH.
        const auto none = TWithWrite::None, result = TWithWrite::Result, noResult = TWithWrite::NoResult;
        // A DELETE with RETURNING inside a WITH entry is a writing result.
        QTest::newRow("delete in list")
            << pg << "WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d" << result;
        QTest::newRow("materialized update")
            << pg << "with u as materialized (update t set a = 1 returning a) select * from u" << result;
        // The statement after the list writes but returns nothing.
        QTest::newRow("insert after list")
            << pg << "WITH x AS (SELECT 1 AS a) INSERT INTO t (a) SELECT a FROM x" << noResult;
        // The same write with RETURNING turns NoResult into Result.
        QTest::newRow("insert returning")
            << pg << "WITH x AS (SELECT 1 AS a)\nINSERT INTO t SELECT a FROM x RETURNING a" << result;
        // Every list entry is scanned, not only the first one.
        QTest::newRow("second list entry")
            << pg << "WITH a AS (SELECT 1), b (c) AS (DELETE FROM t RETURNING 1) SELECT 1" << result;
        // Keywords used as quoted or plain column names, or inside literals, dollar bodies and
        // comments, are not writes.
        QTest::newRow("names and literals") << pg
                                            << "WITH x (\"delete\", update) AS (SELECT 'insert', $$delete$$ "
                                               "/* delete */) SELECT update FROM x"
                                            << none;
        // "update" here is a column alias after a subquery, not a statement.
        QTest::newRow("subquery column")
            << pg << "WITH x AS (SELECT (SELECT 1) update) SELECT * FROM x" << none;
        // Only a text that opens with WITH is examined.
        QTest::newRow("not a with") << pg << "SELECT 1 FROM (SELECT 2) x WHERE a IN (DELETE)" << none;
        // Leading comments are skipped before WITH is looked for.
        QTest::newRow("comment first") << pg << "-- note\nWITH x AS (SELECT 1) DELETE FROM t" << noResult;
        QTest::newRow("sqlite insert")
            << lite << "WITH x AS (SELECT 1 AS a) INSERT INTO t SELECT a FROM x" << noResult;
        QTest::newRow("sqlite replace")
            << lite << "WITH x AS (SELECT 1) REPLACE INTO t SELECT * FROM x" << noResult;
        // SQLite's replace() function is not REPLACE INTO.
        QTest::newRow("sqlite query")
            << lite << "WITH x AS (SELECT replace('a', 'b', 'c')) SELECT * FROM x" << none;
    }
    void writingWith()
    {
        QFETCH(TSqlDialect, dialect);
        QFETCH(QString, sql);
        QFETCH(TWithWrite, kind);
        // The returned TWithWrite is compared directly, which is why it is registered as a
        // meta-type.
        QCOMPARE(WritingWith(sql, dialect), kind);
    }
};

// QtCore is enough for these lexical checks, so no GUI application is created.
QTEST_GUILESS_MAIN(TestSqlText)
#include "tst_SqlText.moc"
