// The read-only session stays the second wall behind the reference-mode check: a session switched
// back to writing (its own SQL, or inside an open transaction) is set read-only again before the
// next statement; the SQLite rule is an allow-list of the core functions that read; the reading of
// a plan's expressions tells calls from SQL's own constructs.
#include "platform/data/Connection.h"
#include "platform/data/ReadOnlyCheck.h"
#include "support/DbFixture.h"
#include "support/TestEnv.h"

#include <QtTest>
#include <sql.h>
#include <sqlext.h>

using namespace zarn;
using ZarnTest::ErrorOf;

namespace
{

// Sends SQL on C's handle past every check of the connection (as a driver or a function might).
void Raw(TConnection &c, const QByteArray &sql)
{
    // NewStatement gives a statement handle on c's session. SQLExecDirect runs the bytes with no
    // check of the connection in between.
    const zarn::odbc::THandle stmt = c.NewStatement();
    const SQLRETURN rc =
        SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.constData())), SQLINTEGER(sql.size()));
    // SQL_NO_DATA also counts as success. A QVERIFY failing here returns only from Raw, so the
    // calling test goes on running.
    QVERIFY2(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA, sql.constData());
}

} // namespace

// Runs against SQLite and PostgreSQL. Fixture resets roc_t to the single row (1), so a Count of 1
// at the end of a test shows nothing was written.
class TestReadOnlyCheck : public QObject
{
    Q_OBJECT

    static void Fixture(const QString &dsn)
    {
        // A writable connection, destroyed when Fixture returns.
        TConnection c;
        ZarnTest::Connect(c, dsn);
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS roc_t"));
        c.Execute(QStringLiteral("CREATE TABLE roc_t (id INTEGER PRIMARY KEY)"));
        c.Execute(QStringLiteral("INSERT INTO roc_t VALUES (1)"));
    }
    static QString Count(const QString &dsn) { return ZarnTest::QueryValue(dsn, "SELECT count(*) FROM roc_t"); }

private slots:
    void initTestCase() { ZarnTest::InitOdbc("roc"); }

    // The session made writable behind the program's back is read-only again for the next
    // statement, also one the check trusts.
    void sessionSetReadOnlyAgain_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QByteArray>("undo");
        // Each undo is that backend's own statement that turns the read-only session setting off.
        QTest::newRow("sqlite") << ZarnTest::SqliteDsn() << QByteArray("PRAGMA query_only=OFF");
        QTest::newRow("pg") << ZarnTest::PgDsn()
                            << QByteArray("SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE");
    }
    void sessionSetReadOnlyAgain()
    {
        QFETCH(QString, dsn);
        QFETCH(QByteArray, undo);
        Fixture(dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn, true);
        // Raw makes the session writable without the connection noticing.
        Raw(c, undo);
        {
            // While trusted is alive, the statement passes the check on the program's side, so
            // only the session can refuse the INSERT. It must still fail.
            TConnection::TTrustedSql trusted(c);
            QVERIFY(!ErrorOf([&] { c.Execute(QStringLiteral("INSERT INTO roc_t VALUES (2)")); }).isEmpty());
        }
        // The same for a text the check passes on to the session.
        Raw(c, undo);
        // No TTrustedSql here: this INSERT goes to the check as an ordinary text and must fail as
        // well.
        QVERIFY(!ErrorOf([&] { c.Execute(QStringLiteral("INSERT INTO roc_t VALUES (3)")); }).isEmpty());
        QCOMPARE(Count(dsn), QString("1"));
    }

    // A transaction that began writable is made read-only as it begins; one made writable after
    // it began (which a savepoint's end would undo again) is refused.
    void transactionSetReadOnlyAgain_data()
    {
        QTest::addColumn<bool>("begun");
        QTest::newRow("writable session before the transaction") << false;
        QTest::newRow("writable inside the transaction") << true;
    }
    void transactionSetReadOnlyAgain()
    {
        QFETCH(bool, begun);
        const QString dsn = ZarnTest::PgDsn();
        Fixture(dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn, true);
        // false: the session is made writable before BEGIN. The transaction must be set read-only
        // as it begins, so PostgreSQL's own read-only error refuses the INSERT.
        if (!begun)
            Raw(c, "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE");
        c.BeginTrans();
        // true: the transaction is made writable after BEGIN, and the connection refuses with its
        // own message.
        if (begun)
            Raw(c, "SET TRANSACTION READ WRITE");
        QString error;
        {
            TConnection::TTrustedSql trusted(c);
            error = ErrorOf([&] { c.Execute(QStringLiteral("INSERT INTO roc_t VALUES (2)")); });
        }
        if (begun)
            QVERIFY2(error.contains("読み取り専用に戻せない"), qPrintable(error));
        else
            QVERIFY2(error.contains("read-only transaction"), qPrintable(error));
        // The commit's own result is ignored; the row count is what the test checks.
        ErrorOf([&] { c.CommitTrans(); });
        QCOMPARE(Count(dsn), QString("1"));
    }

    // Any text sent on a read-only connection is judged, whatever its kind: a row change the
    // database would turn into a query (a rule), other sessions' work, blocks and commands that a
    // read-only session runs all the same.
    void anyStatement_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("sql");
        const QString pg = ZarnTest::PgDsn(), lite = ZarnTest::SqliteDsn();
        // roc_ruled and roc_p are created in anyStatement on a writable connection. The rule turns
        // a DELETE into a SELECT that calls pg_terminate_backend.
        QTest::newRow("pg: rule turning a delete into a query") << pg << "DELETE FROM roc_ruled";
        QTest::newRow("pg: insert of a writing function")
            << pg << "INSERT INTO roc_t SELECT 5 WHERE dblink_exec('x', 'DELETE FROM roc_t') IS NULL";
        QTest::newRow("pg: explain analyze of a delete") << pg << "EXPLAIN ANALYZE DELETE FROM roc_t";
        QTest::newRow("pg: do block") << pg << "DO $$ BEGIN PERFORM 1; END $$";
        QTest::newRow("pg: call") << pg << "CALL roc_p()";
        QTest::newRow("pg: copy to a program") << pg << "COPY (SELECT 1) TO PROGRAM 'true'";
        QTest::newRow("pg: set") << pg << "SET default_transaction_read_only = off";
        QTest::newRow("pg: commit") << pg << "COMMIT";
        QTest::newRow("pg: listen") << pg << "LISTEN roc_channel";
        QTest::newRow("sqlite: insert of a driver function") << lite << "INSERT INTO roc_t SELECT length(blob_export(x'41', 'roc'))";
        QTest::newRow("sqlite: attach") << lite << "ATTACH DATABASE ':memory:' AS roc";
        QTest::newRow("sqlite: detach") << lite << "DETACH DATABASE roc";
        QTest::newRow("sqlite: reindex") << lite << "REINDEX";
    }
    void anyStatement()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, sql);
        Fixture(dsn);
        // Only the PostgreSQL rows need the ruled table and the procedure.
        if (dsn == ZarnTest::PgDsn()) {
            TConnection w;
            ZarnTest::Connect(w, dsn);
            w.Execute("DROP TABLE IF EXISTS roc_ruled");
            w.Execute("CREATE TABLE roc_ruled (id INTEGER)");
            w.Execute("CREATE RULE roc_rule AS ON DELETE TO roc_ruled DO INSTEAD "
                      "SELECT pg_catalog.pg_terminate_backend(0)");
            w.Execute("CREATE OR REPLACE PROCEDURE roc_p() LANGUAGE sql AS $$ SELECT 1 $$");
        }
        TConnection c;
        ZarnTest::Connect(c, dsn, true);
        const QString error = ErrorOf([&] { c.Execute(sql); });
        QVERIFY(!error.isEmpty());
        // The refusal must come from the check or the session, not from a parse failure.
        QVERIFY2(!error.contains("syntax", Qt::CaseInsensitive), qPrintable(error));
        QCOMPARE(Count(dsn), QString("1"));
    }

    // The check itself, called alone (nothing runs), refuses what the read-only session would
    // refuse, and the comparisons a statement makes without writing them: each row passing the check
    // would depend on the session alone.
    void judgeAlone_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("refused");
        QTest::newRow("for update") << "SELECT * FROM roc_t FOR UPDATE" << true;
        QTest::newRow("for share in a subquery") << "SELECT * FROM (SELECT * FROM roc_t FOR SHARE) s" << true;
        QTest::newRow("nextval") << "SELECT nextval('roc_s')" << true;
        QTest::newRow("setval") << "SELECT setval('roc_s', 5)" << true;
        QTest::newRow("select into") << "SELECT * INTO roc_copy FROM roc_t" << true;
        QTest::newRow("writing with") << "WITH d AS (DELETE FROM roc_t RETURNING *) SELECT * FROM d" << true;
        QTest::newRow("large object") << "SELECT lo_create(0)" << true;
        QTest::newRow("transaction id") << "SELECT pg_current_xact_id()" << true;
        QTest::newRow("session lock") << "SELECT pg_advisory_lock(1)" << true;
        // A user equality that IN, NULLIF, CASE and IS DISTINCT FROM call without its name.
        QTest::newRow("in list") << "SELECT * FROM roc_e WHERE c IN ('(1)', '(2)')" << true;
        QTest::newRow("nullif") << "SELECT NULLIF(c, c) FROM roc_e" << true;
        QTest::newRow("case") << "SELECT CASE c WHEN '(1)' THEN 1 END FROM roc_e" << true;
        QTest::newRow("is distinct") << "SELECT c IS DISTINCT FROM c FROM roc_e" << true;
        // Beside them, reads that call no user-made code.
        QTest::newRow("count") << "SELECT count(*) FROM roc_t" << false;
        QTest::newRow("built-in name with a user overload") << "SELECT lower('ABC')" << false;
        QTest::newRow("comparisons on built-in types")
            << "SELECT DISTINCT id FROM roc_t WHERE id IN (1, 2) AND NULLIF(id, 3) = 1 ORDER BY id" << false;
        QTest::newRow("user type read without comparing") << "SELECT c FROM roc_e" << false;
    }
    void judgeAlone()
    {
        QFETCH(QString, sql);
        QFETCH(bool, refused);
        const QString dsn = ZarnTest::PgDsn();
        // The setup below runs on a writable connection closed before the read-only one opens.
        Fixture(dsn);
        {
            TConnection w;
            ZarnTest::Connect(w, dsn);
            w.Execute("DROP TABLE IF EXISTS roc_e, roc_copy");
            w.Execute("DROP TYPE IF EXISTS roc_c CASCADE");
            w.Execute("DROP SEQUENCE IF EXISTS roc_s");
            w.Execute("CREATE SEQUENCE roc_s");
            w.Execute("CREATE TYPE roc_c AS (a integer)");
            // roc_ceq deletes from roc_t, and the = operator on roc_c calls it. Any comparison of
            // roc_c values would therefore write.
            w.Execute("CREATE FUNCTION roc_ceq(roc_c, roc_c) RETURNS boolean LANGUAGE plpgsql AS "
                      "$$ BEGIN DELETE FROM roc_t; RETURN true; END $$");
            w.Execute("CREATE OPERATOR = (LEFTARG = roc_c, RIGHTARG = roc_c, FUNCTION = roc_ceq)");
            // A user overload of lower for roc_c. lower('ABC') must still pass though a user
            // function shares its name.
            w.Execute("CREATE FUNCTION lower(roc_c) RETURNS text LANGUAGE plpgsql AS "
                      "$$ BEGIN DELETE FROM roc_t; RETURN 'x'; END $$");
            w.Execute("CREATE TABLE roc_e (c roc_c)");
            w.Execute("INSERT INTO roc_e VALUES ('(1)')");
        }
        TConnection c;
        ZarnTest::Connect(c, dsn, true);
        // ReferenceRefusal judges the text without running it. An empty result means allowed, and
        // a refusal names the reference mode.
        const QString why = c.ReferenceRefusal(sql);
        QVERIFY2(why.isEmpty() != refused, qPrintable(sql + ": " + why));
        if (refused)
            QVERIFY2(why.contains("参照モード"), qPrintable(why));
        QCOMPARE(Count(dsn), QString("1"));
    }

    void sqliteRule_data()
    {
        QTest::addColumn<QString>("opcode");
        QTest::addColumn<QString>("p2");
        QTest::addColumn<QString>("p4");
        QTest::addColumn<bool>("refused");
        // A function call is refused unless its name is among the core functions that read.
        // Unknown names are refused too. p4 gives the name and argument count.
        for (const char *f : {"writefile(2)", "readfile(1)", "blob_export(2)", "blob_import(1)", "load_extension(1)",
                              "sqlite_attach(3)", "sqlite_detach(1)", "fts3_tokenizer(2)", "edit(1)",
                              "sha3_query(1)", "zz_unknown(0)", "sqlite_log(2)"})
            QTest::newRow(f) << "Function" << "0" << f << true;
        // PureFunc and AggStep are judged by their function just as Function is.
        QTest::newRow("pure function") << "PureFunc" << "0" << "writefile(2)" << true;
        QTest::newRow("aggregate") << "AggStep" << "0" << "blob_export(2)" << true;
        for (const char *f : {"upper(1)", "json_extract(-1)", "->>(2)", "random(0)", "count(0)", "abs(1)"})
            QTest::newRow(f) << "Function" << "0" << f << false;
        // For Transaction, p2 1 asks for a write transaction and 0 for a read one. OpenWrite and
        // VUpdate are refused, while OpenRead passes.
        QTest::newRow("write transaction") << "Transaction" << "1" << "" << true;
        QTest::newRow("read transaction") << "Transaction" << "0" << "" << false;
        QTest::newRow("open write") << "OpenWrite" << "2" << "" << true;
        QTest::newRow("virtual table update") << "VUpdate" << "0" << "" << true;
        QTest::newRow("open read") << "OpenRead" << "2" << "" << false;
    }
    void sqliteRule()
    {
        QFETCH(QString, opcode);
        QFETCH(QString, p2);
        QFETCH(QString, p4);
        QFETCH(bool, refused);
        QCOMPARE(!SqliteInstructionRefusal(opcode, p2, p4).isEmpty(), refused);
    }

    void sqlitePragma_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("refused");
        QTest::newRow("table_info") << "PRAGMA table_info(t)" << false;
        QTest::newRow("schema table_info") << "pragma main.table_info('t');" << false;
        QTest::newRow("user_version") << "PRAGMA user_version" << false;
        QTest::newRow("set user_version") << "PRAGMA user_version = 3" << true;
        QTest::newRow("set by parentheses") << "PRAGMA journal_mode(WAL)" << true;
        QTest::newRow("query_only off") << "PRAGMA query_only=OFF" << true;
        QTest::newRow("optimize") << "PRAGMA optimize" << true;
        QTest::newRow("checkpoint") << "PRAGMA wal_checkpoint" << true;
        QTest::newRow("unknown") << "PRAGMA zz" << true;
    }
    void sqlitePragma()
    {
        QFETCH(QString, sql);
        QFETCH(bool, refused);
        QCOMPARE(!SqlitePragmaRefusal(sql).isEmpty(), refused);
    }

    // A plan's expressions: calls with their argument counts, not SQL's own capitals, casts or
    // type modifiers.
    void planCalls_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("calls");
        // EXTRACT, TRIM and COALESCE are SQL's own forms, not calls; only now() inside them
        // counts, with 0 arguments.
        QTest::newRow("syntax forms") << "EXTRACT(year FROM now()), TRIM(BOTH 'x' FROM t.a), COALESCE(t.a, NULL)"
                                      << "now/0";
        // Casts and type modifiers such as varying(10) and numeric(10,2) produce no calls.
        QTest::newRow("casts") << "(t.v)::character varying(10), '1'::numeric(10,2), ('x'::text)::pg_catalog.regclass"
                               << "";
        // The OVER and FILTER clauses add nothing; count(*) counts 0 arguments and sum(t.v) counts
        // 1.
        QTest::newRow("window") << "count(*) OVER (?), sum(t.v) FILTER (WHERE (t.v > 1))" << "count/0 sum/1";
        // The schema is kept and the quotes are stripped. A comma inside a string literal does not
        // add an argument.
        QTest::newRow("qualified and quoted") << "public.\"substring\"('a,b', 1), dblink_exec('c'::text, 'd'::text)"
                                              << "public.substring/2 dblink_exec/2";
        QTest::newRow("in a literal") << "'lo_export(1)'::text" << "";
        // SubPlan and InitPlan references are plan parts, not calls.
        QTest::newRow("subplans") << "(hashed SubPlan 1), ARRAY(SubPlan 2), (InitPlan 1).col1" << "";
    }
    void planCalls()
    {
        QFETCH(QString, expression);
        QFETCH(QString, calls);
        QStringList found;
        for (const TSqlCall &c : ScanSql(expression, TSqlDialect::PostgreSQL, true).Calls)
            found << (c.Schema.isEmpty() ? QString() : c.Schema + ".") + c.Name + "/" + QString::number(c.Args);
        QCOMPARE(found.join(' '), calls);
    }
};

QTEST_GUILESS_MAIN(TestReadOnlyCheck)
#include "tst_ReadOnlyCheck.moc"
