// A stored record is found by values that equal what the database stored: values the driver gives
// inexactly (SQLite's storage classes and 15-digit reals, PostgreSQL's timestamptz without its
// offset and dates without their era) locate by the whole row or are refused; a column is written
// only where its base column is certain; the unchanged-check covers every comparable type; a
// trigger's doing is told apart from another user's. Every result is checked through a second
// connection.
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "support/DbFixture.h"
#include "support/TestEnv.h"

#include <QtTest>
#include <sql.h>
#include <sqlext.h>

using namespace zarn;
using ZarnTest::ErrorOf;

// Qt Test class whose data-driven slots run each case against the SQLite and PostgreSQL DSNs from
// the fixture. Each test drops and rebuilds its own table first, so no row of data sees rows left
// by another.
class TestRecordLocate : public QObject
{
    Q_OBJECT

    static bool IsPg(const QString &dsn) { return dsn == ZarnTest::PgDsn(); }
    // Shared _data body: it adds the single "dsn" column with one row per database, so a slot
    // whose _data calls it runs once on SQLite and once on PostgreSQL.
    static void Dbs()
    {
        QTest::addColumn<QString>("dsn");
        QTest::newRow("sqlite") << ZarnTest::SqliteDsn();
        QTest::newRow("pg") << ZarnTest::PgDsn();
    }
    static void Run(TConnection &c, const QString &statements)
    {
        // Splits on "|" and drops empty pieces, so an empty string runs nothing; that is how the
        // "session" and "between" columns can be left as "". A statement can therefore never hold
        // "|" itself.
        for (const QString &sql : statements.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            c.Execute(sql);
    }
    // Runs SQL straight through the driver: a SQLite trigger's body holds ";", which the program
    // itself does not send.
    static void RawExec(TConnection &c, const QByteArray &sql)
    {
        // Takes a fresh statement handle from the connection instead of going through Execute, so
        // the text reaches the driver unchanged.
        const zarn::odbc::THandle st = c.NewStatement();
        // SQLExecDirect takes a non-const SQLCHAR pointer, hence the const_cast. SQL_NTS makes the
        // driver read up to the terminating NUL, which QByteArray::constData supplies.
        const SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.constData())), SQL_NTS);
        QVERIFY2(SQL_SUCCEEDED(rc), sql.constData());
    }
    // Makes the record whose field FIELD reads TEXT current.
    static void GoTo(TQuery &q, int field, const QString &text)
    {
        // Scans from the first record and stops at the first match, so when several records read
        // TEXT, the earliest in the result order becomes current.
        for (q.First(); !q.Eof(); q.Next())
            if (q.Fields(field)->AsString() == text)
                return;
        QFAIL(qPrintable(QStringLiteral("no record with ") + text));
    }

private slots:
    // Runs once before any test slot.
    void initTestCase() { ZarnTest::InitOdbc(); }

    // The record whose last field reads "a" is changed (last field to "z") and, on a fresh table,
    // deleted. CHECK (through a second connection) describes the table; "!" expects the refusal
    // that several rows hold the values.
    void locate_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("setup");   // statements separated by "|"
        QTest::addColumn<QString>("session"); // run on the program's connection before the SELECT
        QTest::addColumn<QString>("between"); // run there between the SELECT and the change
        QTest::addColumn<QString>("select");
        // One query, run through a second connection, that renders the whole table as a single
        // text, so a case compares the table before and after the change.
        QTest::addColumn<QString>("check");
        // Expected check output after the change of "a" to "z"; "!" means Post must be refused and
        // the table left as before.
        QTest::addColumn<QString>("updated");
        // Expected check output after the delete on a fresh table; "!" means the delete must be
        // refused with the table unchanged.
        QTest::addColumn<QString>("deleted");
        const QString sqlite = ZarnTest::SqliteDsn(), pg = ZarnTest::PgDsn();
        // Lists each row as storage class, key and value, sorted by class and then v. Integer 1
        // and text '1' therefore show as two entries, for example "integer:1,a;text:1,b" before
        // the edit.
        const QString byClass =
            "SELECT group_concat(t, ';') FROM (SELECT typeof(k) || ':' || k || ',' || v AS t FROM lk ORDER BY "
            "typeof(k), v)";
        // An untyped SQLite column keeps integer 1 and text '1' as distinct keys that read alike
        // as text. Only the integer row may become "z", and only it may be deleted.
        QTest::newRow("sqlite untyped key: integer 1 and text '1'")
            << sqlite << "CREATE TABLE lk (k PRIMARY KEY, v TEXT)|INSERT INTO lk VALUES (1, 'a')|"
                         "INSERT INTO lk VALUES ('1', 'b')"
            << "" << "" << "SELECT k, v FROM lk" << byClass << "integer:1,z;text:1,b"
            << "text:1,b";
        // Without a key the whole row locates, and v tells the rows apart. The insert order is the
        // reverse of the case above, so neither result depends on which row was stored first.
        QTest::newRow("sqlite untyped, no key")
            << sqlite << "CREATE TABLE lk (k, v TEXT)|INSERT INTO lk VALUES ('1', 'b')|INSERT INTO lk VALUES (1, 'a')"
            << "" << "" << "SELECT k, v FROM lk" << byClass << "integer:1,z;text:1,b"
            << "text:1,b";
        // BLOB affinity keeps the text and the blob as different keys of equal text reading, per
        // the row name. Only the text row, whose v is "a", may change.
        QTest::newRow("sqlite blob key: text 'a' and blob x'61'")
            << sqlite << "CREATE TABLE lk (k BLOB PRIMARY KEY, v TEXT)|INSERT INTO lk VALUES (x'61', 'b')|"
                         "INSERT INTO lk VALUES ('a', 'a')"
            << "" << "" << "SELECT k, v FROM lk"
            << "SELECT group_concat(t, ';') FROM (SELECT typeof(k) || ',' || v AS t FROM lk ORDER BY typeof(k))"
            << "blob,b;text,z"
            << "blob,b";
        // Prints 1 or 0 for whether k equals the literal 0.3, so a 15-digit rendering that shows
        // both keys as 0.3 cannot hide which row changed.
        const QString reals = "SELECT group_concat(t, ';') FROM (SELECT (k = 0.3) || ',' || v AS t FROM lk ORDER BY k)";
        // 0.1 + 0.2 is a double slightly above 0.3, so ORDER BY k lists 0.3 first. The expected
        // "1,b;0,z" means only the sum row took "z".
        QTest::newRow("sqlite real key: 0.1+0.2 and 0.3")
            << sqlite << "CREATE TABLE lk (k REAL PRIMARY KEY, v TEXT)|INSERT INTO lk VALUES (0.3, 'b')|"
                         "INSERT INTO lk VALUES (0.1 + 0.2, 'a')"
            << "" << "" << "SELECT k, v FROM lk" << reals << "1,b;0,z"
            << "1,b";
        // Same pair under NUMERIC affinity and with no key, so the whole row, with v differing,
        // must locate it.
        QTest::newRow("sqlite numeric, no key")
            << sqlite << "CREATE TABLE lk (k NUMERIC, v TEXT)|INSERT INTO lk VALUES (0.1 + 0.2, 'a')|"
                         "INSERT INTO lk VALUES (0.3, 'b')"
            << "" << "" << "SELECT k, v FROM lk" << reals << "1,b;0,z"
            << "1,b";
        // Both rows hold v "a" and keys that read alike, so neither the key nor the whole row
        // singles one out. Both the edit and the delete must be refused.
        QTest::newRow("sqlite real key, rows alike")
            << sqlite << "CREATE TABLE lk (k REAL PRIMARY KEY, v TEXT)|INSERT INTO lk VALUES (0.3, 'a')|"
                         "INSERT INTO lk VALUES (0.1 + 0.2, 'a')"
            << "" << "" << "SELECT k, v FROM lk" << reals << "!"
            << "!";
        // An exact integer key: the rows share v, and GoTo lands on k = 1 under ORDER BY k. That
        // gives "1,z;2,a" after the edit and "2,a" after the delete.
        QTest::newRow("sqlite integer primary key")
            << sqlite << "CREATE TABLE lk (k INTEGER PRIMARY KEY, v TEXT)|INSERT INTO lk VALUES (1, 'a')|"
                         "INSERT INTO lk VALUES (2, 'a')"
            << "" << "" << "SELECT k, v FROM lk ORDER BY k"
            << "SELECT group_concat(t, ';') FROM (SELECT k || ',' || v AS t FROM lk ORDER BY k)" << "1,z;2,a"
            << "2,a";

        const QString ny = "SET TIME ZONE 'America/New_York'";
        // Renders k in UTC, so the two instants stay distinct in the check even where the session
        // zone shows both alike.
        const QString instants =
            "SELECT string_agg(to_char(k AT TIME ZONE 'UTC', 'HH24:MI') || ',' || v, ';' ORDER BY k) FROM lk";
        // The two stored instants are one hour apart. In the session zone both display the same
        // local time, as the row names say, so text without its offset cannot tell them apart.
        const QString fallBack = "CREATE TABLE lk (k timestamptz PRIMARY KEY, v text)|"
                                 "INSERT INTO lk VALUES ('2024-11-03 06:30Z', 'b')|"
                                 "INSERT INTO lk VALUES ('2024-11-03 05:30Z', 'a')";
        QTest::newRow("pg timestamptz key, both shown 01:30 in New York")
            << pg << fallBack << ny << "" << "SELECT k, v FROM lk" << instants << "05:30,z;06:30,b"
            << "06:30,b";
        // The session zone is switched to UTC after the SELECT and before the change. Locating
        // must still reach the 05:30 row, so it cannot rest on the zone in force when the change
        // is sent.
        QTest::newRow("pg timestamptz key, zone changed after the SELECT")
            << pg << fallBack << ny << "SET TIME ZONE 'UTC'" << "SELECT k, v FROM lk" << instants
            << "05:30,z;06:30,b"
            << "06:30,b";
        // No key, equal v and instants that read alike in the session zone: both the edit and the
        // delete must be refused.
        QTest::newRow("pg timestamptz without key, rows alike")
            << pg << "CREATE TABLE lk (k timestamptz, v text)|INSERT INTO lk VALUES ('2024-11-03 06:30Z', 'a')|"
                     "INSERT INTO lk VALUES ('2024-11-03 05:30Z', 'a')"
            << ny << "" << "SELECT k, v FROM lk" << instants << "!"
            << "!";
        // Both keys have the same digits and differ only in era. The BC row holds "a", and ORDER
        // BY k lists it first in the expected text.
        QTest::newRow("pg date key 44 BC beside 44 AD")
            << pg << "CREATE TABLE lk (k date PRIMARY KEY, v text)|INSERT INTO lk VALUES ('0044-03-15', 'b')|"
                     "INSERT INTO lk VALUES ('0044-03-15 BC', 'a')"
            << "" << "" << "SELECT k, v FROM lk"
            << "SELECT string_agg(k::text || ',' || v, ';' ORDER BY k) FROM lk" << "0044-03-15 BC,z;0044-03-15,b"
            << "0044-03-15,b";
        // No key, but v differs between the rows, so the whole row locates the BC timestamp
        // without touching its AD twin.
        QTest::newRow("pg timestamp without key, BC")
            << pg << "CREATE TABLE lk (k timestamp, v text)|INSERT INTO lk VALUES ('0044-03-15 12:00', 'b')|"
                     "INSERT INTO lk VALUES ('0044-03-15 12:00 BC', 'a')"
            << "" << "" << "SELECT k, v FROM lk"
            << "SELECT string_agg(k::text || ',' || v, ';' ORDER BY k) FROM lk"
            << "0044-03-15 12:00:00 BC,z;0044-03-15 12:00:00,b"
            << "0044-03-15 12:00:00,b";
        // The row name notes the year 2000 BC has no 29 February. A value like this must still
        // locate its AD row by the whole row: expected "2000-02-28,b;2000-02-29,z".
        QTest::newRow("pg date without key, 29 February (a day 2000 BC lacks)")
            << pg << "CREATE TABLE lk (k date, v text)|INSERT INTO lk VALUES ('2000-02-28', 'b')|"
                     "INSERT INTO lk VALUES ('2000-02-29', 'a')"
            << "" << "" << "SELECT k, v FROM lk"
            << "SELECT string_agg(k::text || ',' || v, ';' ORDER BY k) FROM lk" << "2000-02-28,b;2000-02-29,z"
            << "2000-02-28,b";
        // The PostgreSQL counterpart of the SQLite real key. (k = 0.3)::text prints true or false,
        // so only the sum row may show "z".
        QTest::newRow("pg float8 key: 0.1+0.2 and 0.3")
            << pg << "CREATE TABLE lk (k float8 PRIMARY KEY, v text)|INSERT INTO lk VALUES (0.3, 'b')|"
                     "INSERT INTO lk VALUES (0.1::float8 + 0.2::float8, 'a')"
            << "" << "" << "SELECT k, v FROM lk"
            << "SELECT string_agg((k = 0.3)::text || ',' || v, ';' ORDER BY k) FROM lk" << "true,b;false,z"
            << "true,b";
        // float4 values do not widen exactly to doubles. The row reading 0.1 must still be found
        // without a key and changed, while 0.2 stays.
        QTest::newRow("pg float4 without key")
            << pg << "CREATE TABLE lk (k float4, v text)|INSERT INTO lk VALUES (0.1, 'a')|INSERT INTO lk VALUES (0.2, 'b')"
            << "" << "" << "SELECT k, v FROM lk" << "SELECT string_agg(k::text || ',' || v, ';' ORDER BY k) FROM lk"
            << "0.1,z;0.2,b"
            << "0.2,b";
    }
    void locate()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, setup);
        QFETCH(QString, session);
        QFETCH(QString, between);
        QFETCH(QString, select);
        QFETCH(QString, check);
        QFETCH(QString, updated);
        QFETCH(QString, deleted);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        // Rebuilds the table and reapplies the session statements on c. It is called again before
        // the delete phase, so the delete starts from the inserted rows, not from the edited ones.
        auto make = [&] {
            c.Execute(QStringLiteral("DROP TABLE IF EXISTS lk"));
            Run(c, setup);
            Run(c, session);
        };
        make();
        // Snapshot taken before any change, for comparison in the refused cases.
        const QString before = ZarnTest::QueryValue(dsn, check);
        TQuery q(&c);
        q.SQL() << select;
        q.Open();
        // Opening must leave the query modifiable even in the "!" cases: the refusal is expected
        // at Post or Delete, not at Open.
        QVERIFY2(q.CanModify(), qPrintable(q.ModifyRefusal()));
        // Runs after Open, so whatever the program needs to locate the row must already have been
        // captured by the SELECT.
        Run(c, between);
        // The SELECT of every row has v last, so this index is always v.
        const int last = q.FieldCount() - 1;

        GoTo(q, last, QStringLiteral("a"));
        q.Edit();
        q.Fields(last)->SetAsString(QStringLiteral("z"));
        // ErrorOf runs the call and returns its error text; the checks below treat an empty string
        // as success.
        QString e = ErrorOf([&] { q.Post(); });
        if (updated == QLatin1String("!")) {
            QVERIFY2(e.contains(QStringLiteral("特定できません")), qPrintable(e));
            QCOMPARE(ZarnTest::QueryValue(dsn, check), before);
            // Leaves edit state after the refused Post, so the Close below acts on a browsing
            // dataset.
            q.Cancel();
        } else {
            QVERIFY2(e.isEmpty(), qPrintable(e));
            QCOMPARE(ZarnTest::QueryValue(dsn, check), updated);
        }

        // The same TQuery is closed, the table rebuilt by make, and the query reopened for the
        // delete phase.
        q.Close();
        make();
        q.Open();
        Run(c, between);
        GoTo(q, last, QStringLiteral("a"));
        e = ErrorOf([&] { q.Delete(); });
        if (deleted == QLatin1String("!")) {
            QVERIFY2(e.contains(QStringLiteral("特定できません")), qPrintable(e));
            QCOMPARE(ZarnTest::QueryValue(dsn, check), before);
        } else {
            QVERIFY2(e.isEmpty(), qPrintable(e));
            QCOMPARE(ZarnTest::QueryValue(dsn, check), deleted);
        }
        // Neither a refused write nor a successful one may leave a transaction open on c.
        QVERIFY(!c.InTransaction());
    }

    // Another session changes column c after the SELECT: an edit of c is refused and keeps the
    // other's value, whatever c's type; an edit of column d leaves c as the other session set it
    // (the UPDATE sets the edited columns only).
    void concurrentChange_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("type");
        // Each value column below holds an SQL expression spliced into the statement as it stands,
        // so text must carry its own quotes.
        QTest::addColumn<QString>("first");  // c's value as inserted (SQL)
        QTest::addColumn<QString>("other");  // c's value as the other session sets it (SQL)
        QTest::addColumn<QString>("ours");   // the text typed into c
        QTest::addColumn<QString>("stored"); // c as the check reads it after the other's change
        const QString sqlite = ZarnTest::SqliteDsn(), pg = ZarnTest::PgDsn();
        QTest::newRow("sqlite text") << sqlite << "TEXT" << "'x'" << "'y'" << "ours" << "y";
        QTest::newRow("sqlite real") << sqlite << "REAL" << "1.5" << "2.5" << "7.5" << "2.5";
        // The check hex-encodes SQLite blobs, so x'02' is expected back as "02".
        QTest::newRow("sqlite blob") << sqlite << "BLOB" << "x'01'" << "x'02'" << "0A" << "02";
        QTest::newRow("sqlite varchar") << sqlite << "VARCHAR(10)" << "'x'" << "'y'" << "ours" << "y";
        QTest::newRow("pg text") << pg << "text" << "'x'" << "'y'" << "ours" << "y";
        // The other session stores 0.1 + 0.2, whose text shows the extra digits, while the
        // inserted value was 0.3.
        QTest::newRow("pg float8") << pg << "float8" << "0.3" << "0.1::float8 + 0.2::float8" << "7.5"
                                   << "0.30000000000000004";
        QTest::newRow("pg bytea") << pg << "bytea" << "'\\x01'::bytea" << "'\\x02'::bytea" << "0A" << "\\x02";
        QTest::newRow("pg varchar") << pg << "varchar(10)" << "'x'" << "'y'" << "ours" << "y";
        // Values the type's "=" takes for equal, and types without "=".
        QTest::newRow("pg interval") << pg << "interval" << "'1 mon'" << "'30 days'" << "1 day" << "30 days";
        QTest::newRow("pg numeric scale") << pg << "numeric" << "1.10" << "1.1" << "7" << "1.1";
        QTest::newRow("pg float8 -0") << pg << "float8" << "'-0'" << "'0'" << "7" << "0";
        QTest::newRow("pg nondeterministic collation")
            << pg << "text COLLATE zarn_ci" << "'a'" << "'A'" << "ours" << "A";
        // Both boxes have area 4, which is the sense in which box "=" takes them for equal per the
        // comment above.
        QTest::newRow("pg box of one area") << pg << "box" << "'(2,2),(0,0)'" << "'(1,4),(0,0)'" << "(1,1),(0,0)"
                                            << "(1,4),(0,0)";
        QTest::newRow("pg xml") << pg << "xml" << "'<a/>'" << "'<b/>'" << "<c/>" << "<b/>";
        QTest::newRow("pg json") << pg << "json" << "'{\"a\": 1}'" << "'{\"a\": 2}'" << "{}" << "{\"a\": 2}";
        QTest::newRow("pg point") << pg << "point" << "'(1,2)'" << "'(1,3)'" << "(0,0)" << "(1,3)";
        // The typed text includes a currency sign and digit grouping, which the money type parses
        // on input.
        QTest::newRow("pg money") << pg << "money" << "'1.50'" << "'2.50'" << "$1,234,567.89" << "$2.50";
        QTest::newRow("sqlite nocase") << sqlite << "TEXT COLLATE NOCASE" << "'a'" << "'A'" << "ours" << "A";
        QTest::newRow("sqlite rtrim") << sqlite << "TEXT COLLATE RTRIM" << "'a'" << "'a '" << "ours" << "a ";
    }
    void concurrentChange()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, type);
        QFETCH(QString, first);
        QFETCH(QString, other);
        QFETCH(QString, ours);
        QFETCH(QString, stored);
        TConnection c, o;
        ZarnTest::Connect(c, dsn);
        ZarnTest::Connect(o, dsn);
        // Reads c as text through the second connection; SQLite blobs go through hex so the
        // expected text is printable.
        const QString cText = IsPg(dsn) ? QStringLiteral("SELECT c::text FROM lc") : QStringLiteral("SELECT CASE typeof(c) WHEN 'blob' THEN hex(c) ELSE c END FROM lc");
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS lc"));
        // The ICU collation at level 2 ignores case and is nondeterministic. IF NOT EXISTS lets
        // every run after the first reuse it.
        if (IsPg(dsn))
            c.Execute(QStringLiteral("CREATE COLLATION IF NOT EXISTS zarn_ci "
                                     "(provider = icu, locale = 'und-u-ks-level2', deterministic = false)"));
        // The column type is spliced into the DDL, so each case gets c of its own type while id
        // and d stay fixed.
        c.Execute(QStringLiteral("CREATE TABLE lc (id INTEGER PRIMARY KEY, c %1, d VARCHAR(10))").arg(type));
        c.Execute(QStringLiteral("INSERT INTO lc VALUES (1, %1, 'd')").arg(first));
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT id, c, d FROM lc");
        q.Open();
        // o changes c after q read the row, so q's buffered c is stale when the edit is posted.
        o.Execute(QStringLiteral("UPDATE lc SET c = %1").arg(other));
        q.Edit();
        q.Fields(1)->SetAsString(ours);
        const QString e = ErrorOf([&] { q.Post(); });
        QVERIFY2(e.contains(QStringLiteral("他のユーザー")), qPrintable(e));
        // The refused Post keeps the record in edit state, so the caller can still cancel or
        // retry.
        QCOMPARE(q.State(), dsEdit);
        QCOMPARE(ZarnTest::QueryValue(dsn, cText), stored);
        q.Cancel();

        // Read again; the other session changes c back; our change of d keeps it.
        q.Close();
        q.Open();
        // The reopened query read the other's value; restoring the inserted value makes q stale
        // once more, this time with only d to be edited.
        o.Execute(QStringLiteral("UPDATE lc SET c = %1").arg(first));
        // Captured after the restore so the comparison below shows the UPDATE did not write q's
        // stale c back.
        const QString firstText = ZarnTest::QueryValue(dsn, cText);
        q.Edit();
        q.Fields(2)->SetAsString(QStringLiteral("ours"));
        const QString e2 = ErrorOf([&] { q.Post(); });
        QVERIFY2(e2.isEmpty(), qPrintable(e2));
        QCOMPARE(ZarnTest::QueryValue(dsn, cText), firstText);
        QCOMPARE(ZarnTest::QueryValue(dsn, QStringLiteral("SELECT d FROM lc")), QStringLiteral("ours"));
    }

    // Two rows the database's "=" (or the driver's text) takes for one: the row shown is deleted by
    // another session, then the record is edited and deleted. Its twin must stay as it was.
    void twins_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("shown"); // SQL of the value of the row shown first
        QTest::addColumn<QString>("twin");
        QTest::addColumn<QString>("refusal"); // part of the expected message
        const QString sqlite = ZarnTest::SqliteDsn(), pg = ZarnTest::PgDsn();
        // gone is the message part that another user changed the row; alike is the one that
        // several rows hold the values.
        const QString gone = QStringLiteral("他のユーザー"), alike = QStringLiteral("特定できません");
        // For each "=" pair, once the shown row is deleted, a WHERE built with "=" would match the
        // twin. The operation must report the row gone instead.
        QTest::newRow("pg interval") << pg << "interval" << "'1 mon'" << "'30 days'" << gone;
        QTest::newRow("pg numeric scale") << pg << "numeric" << "1.10" << "1.1" << gone;
        QTest::newRow("pg float8 -0") << pg << "float8" << "'-0'" << "'0'" << gone;
        QTest::newRow("pg nondeterministic collation") << pg << "text COLLATE zarn_ci" << "'a'" << "'A'" << gone;
        QTest::newRow("pg box of one area") << pg << "box" << "'(2,2),(0,0)'" << "'(1,4),(0,0)'" << gone;
        QTest::newRow("sqlite nocase") << sqlite << "TEXT COLLATE NOCASE" << "'a'" << "'A'" << gone;
        QTest::newRow("sqlite rtrim") << sqlite << "TEXT COLLATE RTRIM" << "'a'" << "'a '" << gone;
        // The existing comment says the driver's text takes these two for one, so the program must
        // refuse as ambiguous rather than report a deleted row.
        QTest::newRow("sqlite text holding NUL") << sqlite << "TEXT" << "'a' || char(0) || 'b'" << "'a'" << alike;
        // The empty type leaves k untyped in SQLite, keeping integer 7 and text '7' apart in
        // storage while they read alike.
        QTest::newRow("sqlite untyped integer and text") << sqlite << "" << "7" << "'7'" << alike;
    }
    void twins()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, type);
        QFETCH(QString, shown);
        QFETCH(QString, twin);
        QFETCH(QString, refusal);
        TConnection c, o;
        ZarnTest::Connect(c, dsn);
        ZarnTest::Connect(o, dsn);
        if (IsPg(dsn))
            c.Execute(QStringLiteral("CREATE COLLATION IF NOT EXISTS zarn_ci "
                                     "(provider = icu, locale = 'und-u-ks-level2', deterministic = false)"));
        // Lists the remaining rows as n:v. "2:a" proves the shown row is gone and the twin is
        // untouched.
        const QString rows = IsPg(dsn) ? QStringLiteral("SELECT string_agg(n || ':' || v, ';' ORDER BY n) FROM lt")
                                       : QStringLiteral("SELECT group_concat(n || ':' || v, ';') FROM lt");
        // Each pair is tried twice, edit first and then delete, each on a freshly built table.
        for (const bool deleting : {false, true}) {
            c.Execute(QStringLiteral("DROP TABLE IF EXISTS lt"));
            // n is never selected, so the query sees only k and v. With v equal in both rows, only
            // k could tell them apart.
            c.Execute(QStringLiteral("CREATE TABLE lt (n INTEGER, k %1, v VARCHAR(10))").arg(type));
            c.Execute(QStringLiteral("INSERT INTO lt VALUES (1, %1, 'a')").arg(shown));
            c.Execute(QStringLiteral("INSERT INTO lt VALUES (2, %1, 'a')").arg(twin));
            TQuery q(&c);
            // ORDER BY n places the shown row first, so First lands on it.
            q.SQL() << QStringLiteral("SELECT k, v FROM lt ORDER BY n");
            q.Open();
            // The second session deletes the shown row after Open, leaving only the twin for any
            // WHERE to match.
            o.Execute(QStringLiteral("DELETE FROM lt WHERE n = 1"));
            q.First();
            QString e;
            if (deleting) {
                e = ErrorOf([&] { q.Delete(); });
            } else {
                q.Edit();
                q.Fields(1)->SetAsString(QStringLiteral("z"));
                e = ErrorOf([&] { q.Post(); });
                q.Cancel();
            }
            QVERIFY2(e.contains(refusal), qPrintable(e));
            QCOMPARE(ZarnTest::QueryValue(dsn, rows), QStringLiteral("2:a"));
        }
    }

    // The SQLite driver reports a renamed column as the base column of its new name: such a
    // column is not written (nor used to find the record); a column under its own name is.
    void renamedColumns()
    {
        TConnection c;
        const QString dsn = ZarnTest::SqliteDsn();
        ZarnTest::Connect(c, dsn);
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS la"));
        c.Execute(QStringLiteral("CREATE TABLE la (id INTEGER PRIMARY KEY, v TEXT, w TEXT)"));
        c.Execute(QStringLiteral("INSERT INTO la VALUES (1, 'v1', 'w1')"));
        const QString rows = QStringLiteral("SELECT id || ',' || v || ',' || w FROM la");
        // Select is the query, Field is the index edited, and Writes says whether CanModifyField
        // is expected true and whether Post should store the typed text.
        struct TCase {
            const char *Select;
            int Field;
            bool Writes;
        };
        // The first three alias a column with another column's own name. "v" AS V and the
        // qualified columns keep their own base name, so those are writable.
        for (const TCase &k : {TCase{"SELECT id, w AS v FROM la", 1, false}, TCase{"SELECT id, w v FROM la", 1, false},
                               TCase{"SELECT v AS w, id FROM la", 0, false}, TCase{"SELECT * FROM la", 1, true},
                               TCase{"SELECT id, \"v\" AS V, w FROM la", 1, true},
                               TCase{"SELECT la.id, la.w FROM la", 1, true}}) {
            // Resets the row so every case starts from "1,v1,w1".
            c.Execute(QStringLiteral("UPDATE la SET v = 'v1', w = 'w1'"));
            TQuery q(&c);
            q.SQL() << QString::fromUtf8(k.Select);
            q.Open();
            const QString was = q.Fields(k.Field)->AsString();
            QCOMPARE(q.CanModifyField(k.Field), k.Writes);
            q.Edit();
            q.Fields(k.Field)->SetAsString(QStringLiteral("typed"));
            const QString e = ErrorOf([&] { q.Post(); });
            // Replaces the edited field's old text in the original row. For "SELECT la.id, la.w",
            // field 1 reads "w1", so the expected row is "1,v1,typed".
            const QString expected = QStringLiteral("1,v1,w1").replace(was, QStringLiteral("typed"));
            if (k.Writes) {
                QVERIFY2(e.isEmpty(), k.Select);
                QCOMPARE(ZarnTest::QueryValue(dsn, rows), expected);
            } else {
                QVERIFY2(e.contains(QStringLiteral("確かめられない")), qPrintable(QString::fromUtf8(k.Select) + e));
                QCOMPARE(ZarnTest::QueryValue(dsn, rows), QStringLiteral("1,v1,w1"));
                q.Cancel();
            }
        }
    }

    // A new record is read back by the rowid, reached by a name no column of the table takes.
    void appendedReadBackByRowid()
    {
        TConnection c;
        const QString dsn = ZarnTest::SqliteDsn();
        ZarnTest::Connect(c, dsn);
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS lr"));
        // A real column named _rowid_ takes that name, so it no longer reaches the rowid; the
        // check below orders by rowid, which still does.
        c.Execute(QStringLiteral("CREATE TABLE lr (_rowid_ INTEGER, v TEXT, d TEXT DEFAULT 'filled')"));
        c.Execute(QStringLiteral("INSERT INTO lr (_rowid_, v) VALUES (2, 'old')"));
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT _rowid_, v, d FROM lr");
        q.Open();
        q.Append();
        q.Fields(1)->SetAsString(QStringLiteral("new"));
        q.Post();
        QCOMPARE(q.Fields(1)->AsString(), QStringLiteral("new"));
        // The new record was read back by the hidden rowid, not by the _rowid_ column. The column
        // shows NULL, while d shows its DEFAULT, which only a read-back can supply.
        QVERIFY(q.Fields(0)->IsNull());
        QCOMPARE(q.Fields(2)->AsString(), QStringLiteral("filled"));
        q.Edit();
        q.Fields(1)->SetAsString(QStringLiteral("edited"));
        // Editing the appended record must locate it even though its _rowid_ column is NULL.
        q.Post();
        // coalesce shows NULL as "-", and ordering by rowid puts the appended row after the old
        // one.
        QCOMPARE(ZarnTest::QueryValue(dsn, QStringLiteral("SELECT group_concat(coalesce(_rowid_, '-') || ',' || v, ';') "
                                                          "FROM (SELECT * FROM lr ORDER BY rowid)")),
                 QStringLiteral("2,old;-,edited"));
    }

    // A trigger that keeps the row as it was gets its own message; a trigger that changes the
    // value written shows in the record, and the next change of that value is not refused.
    void triggers_data() { Dbs(); }
    void triggers()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS lt"));
        c.Execute(QStringLiteral("CREATE TABLE lt (id INTEGER PRIMARY KEY, v VARCHAR(10), w VARCHAR(10))"));
        // Row 1's w is "keep", which the triggers below use to skip changes to it. Row 2 is
        // changed normally.
        c.Execute(QStringLiteral("INSERT INTO lt VALUES (1, 'a', 'keep'), (2, 'b', 'x')"));
        if (IsPg(dsn)) {
            // A BEFORE row trigger that returns NULL skips the operation for that row. Other rows
            // are deleted as usual, or updated with v uppercased.
            c.Execute(QStringLiteral("CREATE OR REPLACE FUNCTION lt_trigger() RETURNS trigger AS $$ BEGIN "
                                     "IF OLD.w = 'keep' THEN RETURN NULL; END IF; IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; "
                                     "NEW.v := upper(NEW.v); RETURN NEW; END $$ LANGUAGE plpgsql"));
            c.Execute(QStringLiteral("CREATE TRIGGER lt_before BEFORE UPDATE OR DELETE ON lt FOR EACH ROW "
                                     "EXECUTE FUNCTION lt_trigger()"));
        } else {
            // RAISE(IGNORE) skips the change for rows whose w is "keep".
            RawExec(c, "CREATE TRIGGER lt_keep BEFORE UPDATE ON lt WHEN old.w = 'keep' "
                       "BEGIN SELECT RAISE(IGNORE); END");
            RawExec(c, "CREATE TRIGGER lt_keep_delete BEFORE DELETE ON lt WHEN old.w = 'keep' "
                       "BEGIN SELECT RAISE(IGNORE); END");
            // Rewrites v in upper case after an update of v. The WHEN guard stops the inner UPDATE
            // from firing it again once v is already upper case.
            RawExec(c, "CREATE TRIGGER lt_upper AFTER UPDATE OF v ON lt WHEN new.v <> upper(new.v) "
                       "BEGIN UPDATE lt SET v = upper(v) WHERE id = new.id; END");
        }
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT id, v, w FROM lt ORDER BY id");
        q.Open();
        const QString rows = IsPg(dsn) ? QStringLiteral("SELECT string_agg(v, ',' ORDER BY id) FROM lt")
                                       : QStringLiteral("SELECT group_concat(v, ',') FROM (SELECT v FROM lt ORDER BY id)");
        q.Edit();
        q.Fields(1)->SetAsString(QStringLiteral("z"));
        QString e = ErrorOf([&] { q.Post(); });
        // The trigger-skip message must appear, and not the other-user message, since nothing else
        // touched the row.
        QVERIFY2(e.contains(QStringLiteral("トリガー")) && !e.contains(QStringLiteral("他のユーザー")), qPrintable(e));
        q.Cancel();
        e = ErrorOf([&] { q.Delete(); });
        QVERIFY2(e.contains(QStringLiteral("トリガー")), qPrintable(e));
        // Both the update and the delete of row 1 were skipped, and row 2 is untouched so far.
        QCOMPARE(ZarnTest::QueryValue(dsn, rows), QStringLiteral("a,b"));

        q.Next();
        q.Edit();
        q.Fields(1)->SetAsString(QStringLiteral("q"));
        q.Post();
        // The record shows the stored "Q", not the typed "q", so the record is reread after Post.
        QCOMPARE(q.Fields(1)->AsString(), QStringLiteral("Q"));
        QCOMPARE(ZarnTest::QueryValue(dsn, rows), QStringLiteral("a,Q"));
        // The unchanged-check compares the stored value, not the one typed.
        q.Edit();
        // The unchanged-check now compares against "Q". Had the typed "q" been kept, this Post
        // would see a difference and be refused.
        q.Fields(1)->SetAsString(QStringLiteral("r"));
        e = ErrorOf([&] { q.Post(); });
        QVERIFY2(e.isEmpty(), qPrintable(e));
        QCOMPARE(ZarnTest::QueryValue(dsn, rows), QStringLiteral("a,R"));
        // Dropping the table drops lt_before with it. The function remains, and CREATE OR REPLACE
        // reuses it on the next run.
        if (IsPg(dsn))
            c.Execute(QStringLiteral("DROP TABLE lt"));
    }
};

// Builds main without a GUI application. The .moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestRecordLocate)
#include "tst_RecordLocate.moc"
