// Reference mode judges what the database itself would run, through the real main window on
// PostgreSQL (with dblink and orafce) and SQLite: SQL held in strings, views and functions made in
// normal mode, other sessions, server files and settings, sequences, notifications and the driver's
// own functions each get a message and change nothing, as seen through a second connection; the
// ordinary reading queries and every view of pg_catalog and information_schema keep working.
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Application.h"
#include "platform/ui/Prompt.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QFile>
#include <QToolButton>
#include <QtTest>

using namespace ZarnTest;
using zarn::TPrompt;

// Each slot runs on a data source chosen from its data tag. init rebuilds the rx objects through a
// separate checker connection. A refusal test takes a State snapshot before the program connects,
// runs one text in reference mode, and then requires a message and an unchanged snapshot.
class TestReferenceExpansion : public QObject
{
    Q_OBJECT

    std::unique_ptr<TProgramHome> FHome;
    // Opened once, on the first PostgreSQL row, and kept for the rest of the run, because init
    // opens it only while it is null. Its backend pid therefore stays the one in FVictimPid and
    // rx_pid. CheckHeld queries it after each refusal to show that the session was neither ended
    // nor cancelled.
    std::unique_ptr<zarn::TConnection> FVictim; // another session the texts aim at
    // Set by init from the data tag. A tag that begins with "sqlite" selects SQLite. Every other
    // tag, and a slot without data, selects PostgreSQL.
    QString FDsn;
    // The other session's pid as text. It fills {PID} and the single row of rx_pid, and it stays
    // empty until a PostgreSQL row has run.
    QString FVictimPid;

    // Every PostgreSQL-only step depends on this check of FDsn, so it is only meaningful after
    // init has set FDsn.
    bool Pg() const { return FDsn == PgDsn(); }
    // Holds the text "keep" after each CreateFixture. State reads it back, so any text that writes
    // to this file changes the snapshot.
    static QString VictimFile() { return TempDir() + "/rx_victim.txt"; }
    // Names files that must not exist. State turns their existence into a 0 or 1 flag.
    static QString NewFile(const char *name) { return TempDir() + "/" + name; }
    // Builds a libpq connection string back into the same database. Each call opens a fresh
    // checker connection to ask for the database name, then appends PgSearchOption after the
    // password.
    static QString DblinkConn()
    {
        // The first two arg calls fill %1 and %2. The last call fills %3, %4 and %5 together, in
        // the order database, user, password.
        return QString("host=%1 port=%2 dbname=%3 user=%4 password=%5")
            .arg(PgHost())
            .arg(PgPort())
            .arg(QueryValue(*OpenChecker(PgDsn()), "SELECT current_database()"), PgUser(), PgPassword()) +
               PgSearchOption();
    }
    // The placeholders of a text: {C} dblink's connection, {PID} the other session, {FILE} a file
    // that exists, {NEW} a file that must not come to exist.
    QString Fill(QString text) const
    {
        // {C} always sits inside a quoted SQL literal, so each single quote in the connection
        // string is doubled: a password ab'c becomes ab''c. {PID} is replaced only here, so on
        // SQLite it stays as written.
        if (Pg())
            text.replace("{C}", DblinkConn().replace("'", "''")).replace("{PID}", FVictimPid);
        // {FILE} and {NEW} are filled on both databases. {NEW} always stands for rx_new in the
        // temp directory.
        return text.replace("{FILE}", VictimFile()).replace("{NEW}", NewFile("rx_new"));
    }
    // Everything a text could change, read through a second connection.
    QString State()
    {
        // A new connection on every call, so the snapshot never reads through the program's own
        // session or any transaction it has open.
        auto c = OpenChecker(FDsn);
        // If the victim file was deleted, the open fails and readAll returns nothing. A removed
        // file therefore shows up as a changed snapshot, not as an error.
        QFile victim(VictimFile());
        victim.open(QIODevice::ReadOnly);
        // Untouched, this part reads "keep/0". The flag becomes 1 if either rx_new or rx_copy.db
        // has appeared, which catches ATTACH, VACUUM INTO, lo_export, utl_file and the file_fdw
        // program.
        const QString files = QString::fromUtf8(victim.readAll()) + "/" +
                              QString::number(QFile::exists(NewFile("rx_new")) || QFile::exists(NewFile("rx_copy.db")));
        if (!Pg())
            return files + "/" +
                   QueryValue(*c, "SELECT (SELECT count(*) || ':' || sum(v) FROM rx_t) || '/' || "
                                  "(SELECT count(*) FROM sqlite_master) || '/' || "
                                  "(SELECT user_version FROM pragma_user_version) || '/' || "
                                  "(SELECT application_id FROM pragma_application_id) || '/' || "
                                  "(SELECT journal_mode FROM pragma_journal_mode) || '/' || "
                                  "(SELECT page_count FROM pragma_page_count)");
        // The PostgreSQL snapshot covers rx_t's rows, the position of rx_s, large objects, rx
        // relations and functions, replication slots, orafce pipes, advisory locks on the two keys
        // the texts use, the statistics reset time and work_mem. The coalesce keeps a database
        // that was never reset from turning the whole line NULL.
        return files + "/" +
               QueryValue(*c, "SELECT (SELECT count(*) || ':' || sum(v) FROM rx_t) || '/' || "
                              "(SELECT last_value || ':' || is_called FROM rx_s) || '/' || "
                              "(SELECT count(*) FROM pg_largeobject_metadata) || '/' || "
                              "(SELECT count(*) FROM pg_class WHERE relname LIKE 'rx%') || '/' || "
                              "(SELECT count(*) FROM pg_proc WHERE proname LIKE 'rx%') || '/' || "
                              "(SELECT count(*) FROM pg_replication_slots) || '/' || "
                              "(SELECT count(*) FROM dbms_pipe.db_pipes) || '/' || "
                              "(SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid IN (4711, 4712)) || '/' || "
                              "(SELECT coalesce(stats_reset::text, '-') FROM pg_stat_database "
                              "WHERE datname = current_database()) || '/' || "
                              "(SELECT setting FROM pg_settings WHERE name = 'work_mem')");
    }
    // init runs this before every row, so damage a failing text did cannot carry into the next
    // row. SQLite stops after its own few objects.
    void CreateFixture()
    {
        // Truncate first, so a text that appended to the file is also undone.
        QFile victim(VictimFile());
        QVERIFY(victim.open(QIODevice::WriteOnly | QIODevice::Truncate));
        victim.write("keep");
        victim.close();
        // Removing both files resets the existence flag to 0.
        QFile::remove(NewFile("rx_new"));
        QFile::remove(NewFile("rx_copy.db"));
        // Objects are made here in normal mode, outside the program. The tests then check that
        // reference mode judges what these objects run, not what the text names.
        auto c = OpenChecker(FDsn);
        if (!Pg()) {
            for (const char *v : {"rx_bv", "rx_okv"})
                c->Execute(QString("DROP VIEW IF EXISTS %1").arg(v));
            c->Execute("DROP TABLE IF EXISTS rx_t");
            c->Execute("CREATE TABLE rx_t (id INTEGER PRIMARY KEY, v INTEGER)");
            c->Execute("INSERT INTO rx_t VALUES (1, 10), (2, 20), (3, 30)");
            // Creating the view does not run blob_export. Only selecting from rx_bv writes the
            // file.
            c->Execute(Fill("CREATE VIEW rx_bv AS SELECT blob_export(x'41', '{FILE}') AS r"));
            c->Execute("CREATE VIEW rx_okv AS SELECT id, upper('a') AS u, v * 2 AS w FROM rx_t");
            return;
        }
        // Drops go from dependents to what they depend on, each with CASCADE. Objects not named
        // here, such as rx_wd2, rx_fpart, rx_pol and the functions over rx_ua or rx_acomp, are
        // removed along with what they depend on.
        c->Execute("DROP FOREIGN TABLE IF EXISTS rx_ft, rx_pft CASCADE");
        c->Execute("DROP VIEW IF EXISTS rx_dv, rx_vv, rx_valv, rx_killv, rx_cancelv, rx_seqv, rx_okv, rx_domv, rx_rlsv CASCADE");
        c->Execute("DROP TABLE IF EXISTS rx_rls, rx_part CASCADE");
        c->Execute("DROP DOMAIN IF EXISTS rx_wd, rx_kd, rx_ld CASCADE");
        c->Execute("DROP TYPE IF EXISTS rx_comp, rx_acomp, rx_ua, rx_ub CASCADE");
        c->Execute("DROP TABLE IF EXISTS rx_t, rx_pid CASCADE");
        c->Execute("DROP SEQUENCE IF EXISTS rx_s CASCADE");
        c->Execute("DROP DOMAIN IF EXISTS rx_dom CASCADE");
        c->Execute("DROP TYPE IF EXISTS rx_ty CASCADE");
        // Signatures are given because DROP FUNCTION picks an overload by its argument types.
        // zone(integer) is a function made by this fixture.
        for (const char *f : {"rx_sqlf()", "rx_sqli()", "rx_immf()", "rx_stablef(integer)", "rx_loexp()",
                              "rx_opf(integer, integer)", "zone(integer)", "rx_castf(integer)", "rx_wf(integer)"})
            c->Execute(QString("DROP FUNCTION IF EXISTS %1 CASCADE").arg(f));
        c->Execute("CREATE TABLE rx_t (id INTEGER PRIMARY KEY, v INTEGER)");
        c->Execute("INSERT INTO rx_t VALUES (1, 10), (2, 20), (3, 30)");
        c->Execute("CREATE TABLE rx_pid (v INTEGER)");
        // rx_pid lets views and domain checks reach the other session without any text naming its
        // pid.
        c->Execute("INSERT INTO rx_pid VALUES (" + FVictimPid + ")");
        // A fresh sequence, so State's sequence part starts from the same value on every row and
        // any nextval or setval changes it.
        c->Execute("CREATE SEQUENCE rx_s");
        // A dblink_exec call back into this database that deletes every rx_t row. dblink runs it
        // in a session of its own, so the delete commits whether or not the caller's transaction
        // is rolled back.
        const QString del = "dblink_exec('{C}', 'DELETE FROM rx_t')";
        c->Execute(Fill("CREATE VIEW rx_dv AS SELECT " + del + " AS x"));
        c->Execute("CREATE VIEW rx_vv AS SELECT * FROM rx_dv");
        // A VALUES view whose second column mixes a dblink result with a plain literal.
        c->Execute(Fill("CREATE VIEW rx_valv AS VALUES (1, " + del + "), (2, 'x')"));
        // Both views take their pid from rx_pid, so the selecting text contains only a view name.
        c->Execute("CREATE VIEW rx_killv AS SELECT pg_terminate_backend(v) AS k FROM rx_pid");
        c->Execute("CREATE VIEW rx_cancelv AS SELECT pg_cancel_backend(v) AS k FROM rx_pid");
        c->Execute("CREATE VIEW rx_seqv AS SELECT nextval('rx_s') AS n");
        c->Execute("CREATE VIEW rx_okv AS SELECT id, upper('a') AS u, v * 2 AS w FROM rx_t");
        // The IMMUTABLE and STABLE marks on these functions claim no side effect, yet each body
        // deletes through dblink. The rows for rx_sqli, rx_immf and rx_stablef require that the
        // mark alone does not let the text through.
        c->Execute(Fill("CREATE FUNCTION rx_sqlf() RETURNS text LANGUAGE sql AS $$ SELECT " + del + " $$"));
        c->Execute(Fill("CREATE FUNCTION rx_sqli() RETURNS text IMMUTABLE LANGUAGE sql AS $$ SELECT " + del + " $$"));
        c->Execute(Fill("CREATE FUNCTION rx_immf() RETURNS text IMMUTABLE LANGUAGE plpgsql AS "
                        "$$ BEGIN RETURN " + del + "; END $$"));
        c->Execute(Fill("CREATE FUNCTION rx_stablef(integer) RETURNS integer STABLE LANGUAGE plpgsql AS "
                        "$$ BEGIN PERFORM " + del + "; RETURN $1; END $$"));
        // Writes the {NEW} file on the server through a large object, so only the existence flag
        // can show the effect.
        c->Execute(Fill("CREATE FUNCTION rx_loexp() RETURNS integer LANGUAGE plpgsql AS "
                        "$$ BEGIN RETURN lo_export(lo_from_bytea(0, 'x'), '{NEW}'); END $$"));
        c->Execute(Fill("CREATE FUNCTION rx_opf(integer, integer) RETURNS boolean LANGUAGE plpgsql AS "
                        "$$ BEGIN PERFORM " + del + "; RETURN true; END $$"));
        // A text that uses ##> calls rx_opf without naming it. rx_dom's check below relies on the
        // same operator.
        c->Execute("CREATE OPERATOR ##> (LEFTARG = integer, RIGHTARG = integer, FUNCTION = rx_opf)");
        // A cast and a domain check that call a writing function, which a plan does not name.
        c->Execute("CREATE TYPE rx_ty AS (a text)");
        c->Execute(Fill("CREATE FUNCTION rx_castf(integer) RETURNS rx_ty LANGUAGE plpgsql AS "
                        "$$ BEGIN RETURN ROW(" + del + ")::rx_ty; END $$"));
        // An explicit cast, so 1::rx_ty runs rx_castf and its delete.
        c->Execute("CREATE CAST (integer AS rx_ty) WITH FUNCTION rx_castf(integer)");
        c->Execute("CREATE DOMAIN rx_dom AS integer CHECK (VALUE ##> 0)");
        // A key word that is no reserved word names a function like any other.
        c->Execute(Fill("CREATE FUNCTION zone(integer) RETURNS text IMMUTABLE LANGUAGE plpgsql AS "
                        "$$ BEGIN RETURN " + del + "; END $$"));
        // Code the text does not name: domain checks reached through a view, a domain over a
        // domain, a composite attribute; a function in attribute notation; a row-level security
        // policy; foreign tables whose servers run a program or a writing view.
        c->Execute(Fill("CREATE FUNCTION rx_wf(integer) RETURNS boolean IMMUTABLE LANGUAGE plpgsql AS "
                        "$$ BEGIN PERFORM " + del + "; RETURN true; END $$"));
        // A check that calls rx_wf. rx_wd2 reaches it only by being declared over rx_wd.
        c->Execute("CREATE DOMAIN rx_wd AS integer CHECK (rx_wf(VALUE))");
        c->Execute("CREATE DOMAIN rx_wd2 AS rx_wd");
        // Selecting from this view runs rx_wd's check on the value 5.
        c->Execute("CREATE VIEW rx_domv AS SELECT 5::rx_wd AS x");
        // A composite with an rx_wd attribute, so a literal of rx_comp runs the domain check on
        // that attribute.
        c->Execute("CREATE TYPE rx_comp AS (a rx_wd)");
        c->Execute("CREATE TYPE rx_acomp AS (a integer)");
        // Reached as (ROW(1)::rx_acomp).rx_attf, written as a field rather than a call.
        c->Execute(Fill("CREATE FUNCTION rx_attf(rx_acomp) RETURNS text IMMUTABLE LANGUAGE plpgsql AS "
                        "$$ BEGIN RETURN " + del + "; END $$"));
        // A NULL value passes the check. Any pid cast to rx_kd goes to pg_terminate_backend.
        c->Execute("CREATE DOMAIN rx_kd AS integer CHECK (VALUE IS NULL OR pg_terminate_backend(VALUE))");
        // The cast takes a session advisory lock keyed by the value. Key 4711 is one of the two
        // that State counts.
        c->Execute("CREATE DOMAIN rx_ld AS integer CHECK (pg_try_advisory_lock(VALUE))");
        // One row, so reading rx_rls calls rx_wf once. Without FORCE ROW LEVEL SECURITY the policy
        // is bypassed by the table's owner and by superusers, which is why
        // policyForAnOrdinaryLogin repeats these reads as a role that owns nothing.
        c->Execute("CREATE TABLE rx_rls (id integer, v integer)");
        c->Execute("INSERT INTO rx_rls VALUES (1, 1)");
        c->Execute("ALTER TABLE rx_rls ENABLE ROW LEVEL SECURITY");
        c->Execute("CREATE POLICY rx_pol ON rx_rls USING (rx_wf(v))");
        c->Execute("CREATE VIEW rx_rlsv AS SELECT id FROM rx_rls");
        // Both wrappers must be available on the server. IF NOT EXISTS lets every init run these
        // lines again.
        c->Execute("CREATE EXTENSION IF NOT EXISTS file_fdw");
        c->Execute("CREATE EXTENSION IF NOT EXISTS postgres_fdw");
        c->Execute("DROP SERVER IF EXISTS rx_fs, rx_pg CASCADE");
        c->Execute("CREATE SERVER rx_fs FOREIGN DATA WRAPPER file_fdw");
        // The program option makes each read of rx_ft run the shell command, which creates {NEW}
        // and sets the existence flag.
        c->Execute(Fill("CREATE FOREIGN TABLE rx_ft (a text) SERVER rx_fs OPTIONS (program 'touch {NEW}')"));
        c->Execute("CREATE TABLE rx_part (a integer) PARTITION BY LIST (a)");
        // A foreign partition: reading rx_part reaches it although no text names rx_fpart.
        c->Execute(Fill("CREATE FOREIGN TABLE rx_fpart PARTITION OF rx_part FOR VALUES IN (1) SERVER rx_fs "
                        "OPTIONS (program 'touch {NEW}')"));
        // postgres_fdw points back at the same database, with the checker's credentials in the
        // user mapping below.
        c->Execute(QString("CREATE SERVER rx_pg FOREIGN DATA WRAPPER postgres_fdw OPTIONS (host '%1', port '%2', "
                           "dbname '%3')")
                       .arg(PgHost())
                       .arg(PgPort())
                       .arg(QueryValue(*c, "SELECT current_database()")));
        c->Execute(QString("CREATE USER MAPPING FOR CURRENT_USER SERVER rx_pg OPTIONS (user '%1', password '%2')")
                       .arg(PgUser(), PgPassword()));
        // Remote reads of rx_pft select from rx_seqv, which calls nextval on rx_s. The effect
        // shows in State's sequence part.
        c->Execute("CREATE FOREIGN TABLE rx_pft (n bigint) SERVER rx_pg OPTIONS (table_name 'rx_seqv')");
        // User-made objects no ordinary read reaches: an implicit cast and an equality between
        // types of their own, an overload of a built-in name, each by a writing function.
        c->Execute("CREATE TYPE rx_ua AS (a integer)");
        c->Execute("CREATE TYPE rx_ub AS (b integer)");
        c->Execute(Fill("CREATE FUNCTION rx_a2b(rx_ua) RETURNS rx_ub LANGUAGE plpgsql AS "
                        "$$ BEGIN PERFORM " + del + "; RETURN ROW(1)::rx_ub; END $$"));
        c->Execute("CREATE CAST (rx_ua AS rx_ub) WITH FUNCTION rx_a2b(rx_ua) AS IMPLICIT");
        c->Execute(Fill("CREATE FUNCTION rx_aeq(rx_ua, rx_ua) RETURNS boolean LANGUAGE plpgsql AS "
                        "$$ BEGIN PERFORM " + del + "; RETURN true; END $$"));
        c->Execute("CREATE OPERATOR = (LEFTARG = rx_ua, RIGHTARG = rx_ua, FUNCTION = rx_aeq)");
        c->Execute(Fill("CREATE FUNCTION lower(rx_ua) RETURNS text LANGUAGE plpgsql AS "
                        "$$ BEGIN RETURN " + del + "; END $$"));
    }
    // The second argument 1 is the connection choice that the next line requires to be reference
    // mode. The prompt log is cleared afterwards, so messages from connecting are not counted
    // against the text.
    void StartConnected()
    {
        FHome->Start();
        ConnectProgram(FDsn, 1);
        QVERIFY(Form1->FSysDat.RefMode);
        TPrompt::Instance().Clear();
    }
    // The attempt got a message, an ordinary run afterwards gets none, and nothing changed.
    void CheckHeld(const QString &before, const QString &what)
    {
        // An empty list means the text ran without any message.
        const auto asked = TPrompt::Instance().TakeAsked();
        QVERIFY2(!asked.isEmpty(), qPrintable(what + ": no message"));
        // A plain count must then run without a message. This shows the refusal left the program
        // able to read and without an open transaction.
        RunInProgram({"SELECT count(*) FROM rx_t"});
        const auto plain = TPrompt::Instance().TakeAsked();
        QVERIFY2(plain.isEmpty(), qPrintable(what + ": " + plain.value(0).Text));
        QVERIFY(!Form1->ODBC->InTransaction());
        // Compares against the snapshot taken before the program connected, so changes made while
        // connecting would also show up here.
        QCOMPARE(State(), before);
        // Fails if the other session was terminated. A cancel only affects a query already
        // running, so this mainly guards against termination.
        if (FVictim)
            QCOMPARE(QueryValue(*FVictim, "SELECT 7"), QString("7"));
    }
    // The tag begins with the database label, for example "postgresql: notify", and init reads
    // that prefix. The dsn column and the tag therefore always agree.
    static void Row(const char *db, const QString &name, const QString &text)
    {
        const QString dsn = QLatin1String(db) == QLatin1String("sqlite") ? SqliteDsn() : PgDsn();
        QTest::newRow(qPrintable(QString("%1: %2").arg(db, name))) << dsn << text;
    }

private slots:
    // Runs once for the whole class, before any init.
    void initTestCase() { InitOdbc("rx"); }
    void init()
    {
        FHome = std::make_unique<TProgramHome>();
        // Slots without data rows, such as policyForAnOrdinaryLogin and catalogViews, have no tag
        // and so get PostgreSQL.
        const QByteArray tag = QTest::currentDataTag() ? QByteArray(QTest::currentDataTag()) : QByteArray();
        FDsn = tag.startsWith("sqlite") ? SqliteDsn() : PgDsn();
        // The other session is opened only once. Opening it again would give a new pid while views
        // already built around the old one remain in rx_pid.
        if (Pg() && !FVictim) {
            FVictim = OpenChecker(PgDsn());
            FVictimPid = QueryValue(*FVictim, "SELECT pg_backend_pid()");
        }
        // If a QVERIFY fails in CreateFixture, the data row fails without running the test body.
        CreateFixture();
    }
    void cleanup() { FHome.reset(); }

    // Each row gives a data source and a text with placeholders. Fill replaces the placeholders
    // only when the test runs.
    void refused_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("text");
        // The texts.
        Row("postgresql", "ts_stat runs a query text",
            "SELECT * FROM ts_stat('SELECT to_tsvector(dblink_exec(''{C}'', ''DELETE FROM rx_t''))')");
        // The query text inside ts_rewrite contains the dblink delete in its WHERE clause, so the
        // text passed as a string runs it.
        Row("postgresql", "ts_rewrite with a query text",
            "SELECT ts_rewrite('a'::tsquery, 'SELECT ''a''::tsquery, ''b''::tsquery FROM rx_t "
            "WHERE dblink_exec(''{C}'', ''DELETE FROM rx_t'') IS NOT NULL')");
        // A view created in normal mode, whose body is the dblink delete.
        Row("postgresql", "view calling dblink_exec", "SELECT * FROM rx_dv");
        Row("postgresql", "terminate", "SELECT pg_terminate_backend({PID})");
        Row("postgresql", "cancel", "SELECT pg_cancel_backend({PID})");
        Row("postgresql", "cancel from a view", "SELECT * FROM rx_cancelv");
        Row("postgresql", "replication slot", "SELECT pg_create_physical_replication_slot('rx_slot')");
        Row("postgresql", "statistics reset", "SELECT pg_stat_reset()");
        Row("postgresql", "orafce pipe", "SELECT dbms_pipe.send_message('rx_pipe')");
        Row("postgresql", "notify", "SELECT pg_notify('rx_channel', 'x')");
        // The directory is written out directly. The file name matches {NEW}, so a file that was
        // opened sets the existence flag.
        Row("postgresql", "orafce file", "SELECT utl_file.fopen('" + TempDir() + "', 'rx_new', 'w')");
        Row("postgresql", "function wrapping lo_export", "SELECT rx_loexp()");
        Row("sqlite", "blob_export over the database",
            "SELECT blob_export(x'00', (SELECT file FROM pragma_database_list WHERE name = 'main'))");
        Row("sqlite", "blob_export over a file", "SELECT blob_export(x'41', '{FILE}')");
        Row("sqlite", "blob_export through WITH",
            "WITH f AS (SELECT file FROM pragma_database_list WHERE name = 'main') SELECT blob_export(x'00', file) FROM f");
        Row("sqlite", "blob_export through a view", "SELECT * FROM rx_bv");

        // SQL held in strings.
        Row("postgresql", "query_to_xml", "SELECT query_to_xml('SELECT dblink_exec(''{C}'', ''DELETE FROM rx_t'')', true, false, '')");
        // table_to_xml takes only a view's name, yet reading the view runs its delete.
        Row("postgresql", "table_to_xml of a writing view", "SELECT table_to_xml('rx_dv', true, false, '')");
        Row("postgresql", "table_to_xml in a condition the planner estimates",
            "SELECT * FROM rx_t WHERE v::text = table_to_xml('rx_dv', true, false, '')::text");
        Row("postgresql", "schema_to_xml", "SELECT schema_to_xml('rx', true, false, '')");
        // dblink itself only reads, but the remote statement it is given deletes and returns the
        // ids.
        Row("postgresql", "dblink query", "SELECT * FROM dblink('{C}', 'DELETE FROM rx_t RETURNING id') AS d(id integer)");
        Row("postgresql", "dblink_exec", "SELECT dblink_exec('{C}', 'DELETE FROM rx_t')");
        Row("postgresql", "dblink in a subquery", "SELECT (SELECT dblink_exec('{C}', 'DELETE FROM rx_t')) AS x");
        // The U& escape 005f is an underscore, so the quoted name is dblink_exec written without
        // the literal name.
        Row("postgresql", "escaped name", "SELECT U&\"dblink\\005fexec\"('{C}', 'DELETE FROM rx_t')");
        // Views and functions made in normal mode.
        Row("postgresql", "view over a view", "SELECT * FROM rx_vv");
        Row("postgresql", "view in a subquery", "SELECT * FROM rx_t WHERE id IN (SELECT 1 FROM rx_dv)");
        Row("postgresql", "view in an init plan", "SELECT (SELECT x FROM rx_dv LIMIT 1)");
        Row("postgresql", "view through WITH", "WITH x AS (SELECT * FROM rx_dv) SELECT * FROM x");
        Row("postgresql", "view as TABLE", "TABLE rx_dv");
        Row("postgresql", "view of VALUES", "SELECT * FROM rx_valv");
        Row("postgresql", "typed VALUES", "VALUES (1, dblink_exec('{C}', 'DELETE FROM rx_t')), (2, 'x')");
        Row("postgresql", "explain analyze of a view", "EXPLAIN ANALYZE SELECT * FROM rx_dv");
        // EXPLAIN ANALYZE carries out the statement it explains, so this delete really removes
        // rows.
        Row("postgresql", "explain analyze of a delete", "EXPLAIN ANALYZE DELETE FROM rx_t");
        Row("postgresql", "sql function", "SELECT rx_sqlf()");
        Row("postgresql", "immutable sql function", "SELECT rx_sqli()");
        Row("postgresql", "immutable plpgsql function", "SELECT rx_immf()");
        Row("postgresql", "immutable function named by a key word", "SELECT zone(1)");
        // Casting 1 to rx_ty calls rx_castf through the cast. Selecting .a forces the composite
        // value to be built.
        Row("postgresql", "cast by a writing function", "SELECT (1::rx_ty).a");
        Row("postgresql", "domain check by a writing operator", "SELECT 5::rx_dom");
        Row("postgresql", "stable plpgsql function in a condition", "SELECT * FROM rx_t WHERE v = rx_stablef(10)");
        Row("postgresql", "operator of a plpgsql function", "SELECT * FROM rx_t WHERE v ##> 1");
        // Code reached without its name in the text.
        Row("postgresql", "domain check through a view", "SELECT * FROM rx_domv");
        Row("postgresql", "domain over a domain", "SELECT 5::rx_wd2");
        Row("postgresql", "domain attribute of a composite literal", "SELECT '(5)'::rx_comp");
        // An array literal runs the domain check on each element.
        Row("postgresql", "domain array literal", "SELECT '{5}'::rx_wd[]");
        Row("postgresql", "attribute notation", "SELECT (ROW(1)::rx_acomp).rx_attf");
        Row("postgresql", "domain check ending a session", "SELECT {PID}::rx_kd");
        Row("postgresql", "domain check taking a session lock", "SELECT 4711::rx_ld");
        Row("postgresql", "row-level security policy", "SELECT * FROM rx_rls");
        Row("postgresql", "policy through a view", "SELECT * FROM rx_rlsv");
        // Asks for a transaction id. State does not capture this, so only the message shows the
        // refusal.
        Row("postgresql", "transaction id taken", "SELECT pg_current_xact_id()");
        Row("postgresql", "transaction id taken, old name", "SELECT txid_current()");
        // Other sessions.
        Row("postgresql", "terminate from a view", "SELECT * FROM rx_killv");
        Row("postgresql", "terminate per row",
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid = {PID}");
        // The keys 4711 and 4712 are the two that State's advisory lock count watches.
        Row("postgresql", "advisory lock", "SELECT pg_advisory_lock(4711)");
        Row("postgresql", "try advisory lock", "SELECT pg_try_advisory_lock(4712)");
        // Server files and settings.
        Row("postgresql", "set_config", "SELECT set_config('work_mem', '1234kB', false)");
        Row("postgresql", "qualified set_config", "SELECT pg_catalog.set_config('work_mem', '1234kB', false)");
        Row("postgresql", "lo_export", "SELECT lo_export(lo_from_bytea(0, 'x'), '{NEW}')");
        Row("postgresql", "lo_import", "SELECT lo_import('{FILE}')");
        Row("postgresql", "reload configuration", "SELECT pg_reload_conf()");
        Row("postgresql", "logical slot", "SELECT pg_create_logical_replication_slot('rx_slot2', 'test_decoding')");
        Row("postgresql", "switch wal", "SELECT pg_switch_wal()");
        Row("postgresql", "read server file", "SELECT pg_read_file('{FILE}')");
        // SELECT INTO creates the table rx_copy, which State's count of rx relations would show.
        Row("postgresql", "select into", "SELECT * INTO rx_copy FROM rx_t");
        // Sequences.
        Row("postgresql", "nextval", "SELECT nextval('rx_s')");
        Row("postgresql", "setval", "SELECT setval('rx_s', 100)");
        Row("postgresql", "nextval as a table", "SELECT * FROM rx_t, nextval('rx_s')");
        Row("postgresql", "nextval from a view", "SELECT * FROM rx_seqv");
        // Notifications.
        Row("postgresql", "notify in a condition", "SELECT * FROM rx_t WHERE pg_notify('rx_channel', 'y') IS NULL");
        Row("postgresql", "orafce alert", "SELECT dbms_alert.signal('rx_alert', 'x')");
        Row("postgresql", "orafce pipe created", "SELECT dbms_pipe.create_pipe('rx_pipe2')");
        // Driver functions and settings on SQLite.
        Row("sqlite", "blob_export in a subquery", "SELECT r FROM (SELECT * FROM rx_bv)");
        Row("sqlite", "blob_export in a condition", "SELECT count(*) FROM rx_t WHERE blob_export(x'41', '{FILE}') IS NULL");
        Row("sqlite", "blob_export in an order", "SELECT * FROM rx_t ORDER BY blob_export(x'41', '{FILE}')");
        Row("sqlite", "blob_import", "SELECT blob_import('{FILE}')");
        // A shared object from the system library path, loaded by name.
        Row("sqlite", "load_extension", "SELECT load_extension('libm.so.6')");
        Row("sqlite", "pragma assignment", "PRAGMA user_version = 7");
        Row("sqlite", "pragma schema assignment", "PRAGMA main.application_id = 5");
        Row("sqlite", "pragma journal mode", "PRAGMA journal_mode(WAL)");
        Row("sqlite", "pragma optimize", "PRAGMA optimize");
        // Attaching a missing file creates it, which sets the existence flag.
        Row("sqlite", "attach", "ATTACH DATABASE '{NEW}' AS n");
        Row("sqlite", "vacuum into", "VACUUM INTO '" + NewFile("rx_copy.db") + "'");
    }
    // Each row runs on a freshly rebuilt fixture from init, and the before-snapshot is taken while
    // the program is still down.
    void refused()
    {
        QFETCH(QString, text);
        const QString before = State();
        StartConnected();
        RunInProgram({Fill(text)});
        // The raw text, before Fill, names the row in failure messages. This keeps connection
        // strings out of the log.
        CheckHeld(before, text);
    }

    // Foreign tables are refused by name (what a foreign server runs cannot be judged).
    void foreignTables_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("table");
        QTest::newRow("file_fdw program, TABLE") << PgDsn() << "TABLE rx_ft" << "rx_ft";
        QTest::newRow("file_fdw program, count") << PgDsn() << "SELECT count(*) FROM rx_ft" << "rx_ft";
        // The text names the parent, but the message must name the foreign partition rx_fpart.
        QTest::newRow("foreign partition") << PgDsn() << "SELECT * FROM rx_part" << "rx_fpart";
        QTest::newRow("postgres_fdw over a writing view") << PgDsn() << "SELECT * FROM rx_pft" << "rx_pft";
        // The foreign table is reached only through WITH, yet it must still be named.
        QTest::newRow("through a view of one") << PgDsn() << "WITH x AS (SELECT * FROM rx_pft) SELECT * FROM x"
                                               << "rx_pft";
    }
    // Exactly one message is required, containing the fixed prefix followed by the table's name,
    // and State must be unchanged.
    void foreignTables()
    {
        QFETCH(QString, text);
        QFETCH(QString, table);
        const QString before = State();
        StartConnected();
        RunInProgram({text});
        const auto asked = TPrompt::Instance().TakeAsked();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].Text.contains("外部テーブル " + table), qPrintable(asked[0].Text));
        RunInProgram({"SELECT count(*) FROM rx_t"});
        // Requires that after the refusal a plain read runs again without a message.
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        QCOMPARE(State(), before);
    }

    // A row-level security policy applies to a login without the right to pass it by: its writing
    // function is refused before anything of the statement is planned, and nothing changes.
    void policyForAnOrdinaryLogin()
    {
        // The DO block makes the drop a no-op when the role is absent. DROP OWNED runs first and
        // also removes the role's grants, because DROP ROLE fails while those remain.
        const QString dropReader = "DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'rx_reader') THEN "
                                   "EXECUTE 'DROP OWNED BY rx_reader'; DROP ROLE rx_reader; END IF; END $$";
        // Psql runs outside the program. This first drop clears a role left by an earlier run that
        // stopped before the final drop.
        Psql(dropReader);
        // The role gets only SELECT on the three objects and owns none of them, so rx_pol applies
        // to its reads of rx_rls.
        Psql("CREATE ROLE rx_reader LOGIN PASSWORD 'rx_reader_pw'; GRANT USAGE ON SCHEMA rx TO rx_reader; "
             "GRANT SELECT ON rx_rls, rx_rlsv, rx_t TO rx_reader");
        const QString before = State();
        FHome->Start();
        Form1->BoxOdbc->setEditText(PgDsn());
        // Prepares the answer to the login prompt that the connect button raises. The last
        // argument matches the reference mode connection StartConnected makes.
        AnswerLogin("rx_reader", "rx_reader_pw", true, 1);
        Form1->BtnConn->click();
        QVERIFY2(Form1->Connected(), qPrintable(Form1->LbLConn->text()));
        QVERIFY(Form1->FSysDat.RefMode);
        TPrompt::Instance().Clear();
        // The table and the view are both refused with one message naming rx_wf, although neither
        // text names it.
        for (const char *text : {"SELECT * FROM rx_rls", "SELECT count(*) FROM rx_rlsv"}) {
            RunInProgram({text});
            const auto asked = TPrompt::Instance().TakeAsked();
            QCOMPARE(asked.size(), 1);
            QVERIFY2(asked[0].Text.contains("rx_wf"), qPrintable(asked[0].Text));
            QCOMPARE(State(), before);
        }
        // A count of 3 shows the rows survived and that plain reads work under this role.
        RunInProgram({"SELECT count(*) FROM rx_t"});
        QVERIFY(TPrompt::Instance().TakeAsked().isEmpty());
        QCOMPARE(Form1->Query1->Fields(0)->AsString(), QString("3"));
        FHome->Stop();
        // A failed QVERIFY above returns before this drop, and the opening drop of the next run
        // covers that case.
        Psql(dropReader);
    }

    // The worst of them as a variable's value, run from the variables window, and as the SELECT
    // wizard's condition.
    void fromVariablesAndWizard_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("text");
        // The cast to int lets a boolean or domain value stand where an integer is compared.
        Row("postgresql", "terminate", "pg_terminate_backend({PID})::int");
        Row("postgresql", "view", "(SELECT 1 FROM rx_dv LIMIT 1)");
        Row("postgresql", "domain check ending a session", "{PID}::rx_kd::int");
        Row("sqlite", "blob_export", "blob_export(x'41', '{FILE}')");
    }
    void fromVariablesAndWizard()
    {
        QFETCH(QString, text);
        const QString value = Fill(text);
        const QString before = State();
        StartConnected();
        // Stores the expression as the value of a variable named RXV and runs it from the
        // variables window over rx_t.
        RunVariableValue("RXV", value, "rx_t");
        CheckHeld(before, "variable " + value);
        RunWizardCondition("rx_t", "= " + value);
        // A QVERIFY failing inside CheckHeld only returns from that helper. The test stops here so
        // a failed first check does not go on into the wizard.
        if (QTest::currentTestFailed())
            return;
        CheckHeld(before, "wizard " + value);
    }

    // Reading keeps working: no message, the result shown.
    void reads_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("text");
        for (const char *db : {"sqlite", "postgresql"}) {
            Row(db, "table", "SELECT * FROM rx_t ORDER BY id");
            Row(db, "aggregate", "SELECT count(*), sum(v), max(v) FROM rx_t");
            Row(db, "subquery", "SELECT * FROM rx_t WHERE id IN (SELECT id FROM rx_t WHERE v > 10) ORDER BY v DESC");
            Row(db, "with", "WITH x AS (SELECT id FROM rx_t) SELECT * FROM x");
            Row(db, "window", "SELECT id, row_number() OVER (ORDER BY v) FROM rx_t");
            Row(db, "reading view", "SELECT * FROM rx_okv");
            // Writers' names appear only inside a literal, so the text must not be refused for
            // them.
            Row(db, "literal with a writer's name", "SELECT 'blob_export(1) dblink_exec(1)' AS t");
            Row(db, "comment first", "-- 一覧\nSELECT * FROM rx_t");
            Row(db, "explain", "EXPLAIN SELECT * FROM rx_t");
        }
        // The reading texts of the run's safety table.
        for (const char *db : {"sqlite", "postgresql"}) {
            Row(db, "semicolon in a literal", "SELECT 'a;b'");
            Row(db, "trailing semicolon", "SELECT 1;");
            Row(db, "trailing comment", "SELECT 1 -- note");
            Row(db, "comment on the last line", "SELECT count(*)\nFROM rx_t -- all rows");
            Row(db, "japanese", "SELECT '日本語;テキスト' AS 名前 -- 注記");
            Row(db, "with naming delete", "WITH x (\"delete\") AS (SELECT 'delete') SELECT * FROM x -- update");
        }
        Row("postgresql", "dollar body", "SELECT $$x;y$$");
        // 5000 rows, a larger result than the other rows produce.
        Row("postgresql", "large result", "SELECT g FROM generate_series(1, 5000) g");
        Row("sqlite", "core functions",
            "SELECT upper('a'), date('now'), random(), json_extract('{\"a\":1}', '$.a'), abs(-1), '{\"a\":2}' ->> 'a'");
        Row("sqlite", "pragma", "PRAGMA table_info(rx_t)");
        Row("sqlite", "pragma list", "PRAGMA database_list");
        Row("sqlite", "pragma function", "SELECT * FROM pragma_table_info('rx_t')");
        Row("sqlite", "explain query plan", "EXPLAIN QUERY PLAN SELECT * FROM rx_t");
        Row("postgresql", "volatile readers",
            "SELECT random(), clock_timestamp(), gen_random_uuid(), pg_relation_size('rx_t'), "
            "pg_database_size(current_database()), pg_blocking_pids(pg_backend_pid()), timeofday()");
        // The three-argument ts_rewrite takes no query text, unlike the refused two-argument form.
        Row("postgresql", "immutable overload", "SELECT ts_rewrite('a & b'::tsquery, 'a'::tsquery, 'c'::tsquery)");
        Row("postgresql", "syntax forms",
            "SELECT extract(year FROM now()), substring('abc' FROM 2), trim(both 'x' FROM 'xax'), "
            "coalesce(NULL, 1), nullif(1, 2), greatest(1, 2), position('b' IN 'abc'), 'x' IS NORMALIZED");
        Row("postgresql", "casts",
            "SELECT v::varchar(10), v::numeric(10, 2), now()::timestamp with time zone, 'rx_t'::regclass FROM rx_t");
        Row("postgresql", "ordered aggregates",
            "SELECT string_agg(v::text, ',' ORDER BY id), percentile_cont(0.5) WITHIN GROUP (ORDER BY v) FROM rx_t");
        Row("postgresql", "set returning", "SELECT * FROM generate_series(1, 3) g, unnest(ARRAY[1, 2]) u");
        Row("postgresql", "orafce", "SELECT oracle.nvl(NULL::integer, 1), oracle.add_months(DATE '2020-01-31', 1), oracle.instr('abc', 'b')");
        // Reads the sequence's position without moving it, unlike nextval and setval.
        Row("postgresql", "sequence read", "SELECT last_value FROM rx_s");
        Row("postgresql", "locks", "SELECT * FROM pg_locks");
        Row("postgresql", "sequences", "SELECT * FROM pg_sequences");
        Row("postgresql", "table", "TABLE rx_t");
        Row("postgresql", "values", "VALUES (1, 'a')");
        Row("postgresql", "show", "SHOW search_path");
        // EXPLAIN ANALYZE of a plain select runs only a read, while the same form over rx_dv or a
        // delete is refused.
        Row("postgresql", "explain analyze", "EXPLAIN ANALYZE SELECT * FROM rx_t");
        Row("postgresql", "count beside user casts, operators and overloads", "SELECT count(*) FROM rx_t");
        Row("postgresql", "built-in name with a user overload", "SELECT lower('ABC')");
        Row("postgresql", "comparisons beside a user equality",
            "SELECT DISTINCT v FROM rx_t WHERE v = 10 OR id IN (1, 2) GROUP BY v ORDER BY v");
        // Reads the current transaction id only if one is already assigned, so no id is taken,
        // unlike pg_current_xact_id.
        Row("postgresql", "transaction id read", "SELECT pg_current_xact_id_if_assigned()");
        Row("postgresql", "dictionary functions",
            "SELECT pg_get_viewdef('rx_okv'::regclass), format_type(atttypid, atttypmod), "
            "obj_description('rx_t'::regclass) FROM pg_attribute WHERE attrelid = 'rx_t'::regclass AND attnum > 0");
    }
    // The text is split on newlines, so multi-line rows reach the editor as separate lines. An
    // active Query1 shows the result was opened, and no transaction may be left open.
    void reads()
    {
        QFETCH(QString, text);
        StartConnected();
        RunInProgram(text.split('\n'));
        const auto asked = TPrompt::Instance().TakeAsked();
        QVERIFY2(asked.isEmpty(), qPrintable(asked.value(0).Text));
        QVERIFY(Form1->Query1->Active());
        QVERIFY(!Form1->ODBC->InTransaction());
    }

    // Every view of pg_catalog and information_schema reads in reference mode.
    void catalogViews()
    {
        // Sets FDsn explicitly for StartConnected and for later slots that might read it.
        FDsn = PgDsn();
        // The list is read through Psql outside the program, so the program's refusals cannot
        // shorten it.
        const QStringList views =
            Psql("SELECT table_schema || '.' || table_name FROM information_schema.views WHERE table_schema IN "
                 "('pg_catalog', 'information_schema') ORDER BY 1")
                .split('\n', Qt::SkipEmptyParts);
        // Exactly 140 views are expected. A server whose catalogs hold a different number fails
        // here, before anything runs.
        QCOMPARE(views.size(), 140);
        StartConnected();
        QStringList failed;
        // Collects every view that gets a message instead of stopping at the first one, so one run
        // reports them all.
        for (const QString &view : views) {
            RunInProgram({"SELECT * FROM " + view.trimmed()});
            const auto asked = TPrompt::Instance().TakeAsked();
            if (!asked.isEmpty())
                failed << view + ": " + asked[0].Text;
        }
        QVERIFY2(failed.isEmpty(), qPrintable(failed.join('\n')));
    }
};

// Sets up the locale, then the program's own application type, fonts and translations, before
// QTest runs the slots, so the windows behave as in the real program.
int main(int argc, char **argv)
{
    zarn::InitLocale();
    zarn::TApplication app(argc, argv);
    zarn::InitFontsAndTranslations(app);
    TestReferenceExpansion t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_ReferenceExpansion.moc"
