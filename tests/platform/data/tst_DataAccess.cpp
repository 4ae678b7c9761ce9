// The data layer's read side on SQLite and PostgreSQL through real ODBC.
#include "platform/data/Connection.h"
#include "platform/data/DataSetModel.h"
#include "platform/data/Query.h"
#include "platform/data/Table.h"
#include "support/DbFixture.h"
#include "support/TestEnv.h"

#include <QAbstractItemModelTester>
#include <QtTest>
#include <optional>

using namespace zarn;
using ZarnTest::ErrorOf;

// Qt Test case whose slots run in declaration order after initTestCase. Most slots have a _data
// twin that calls Dbs(), so each of those slots runs once per database. Each test drops and
// recreates the tda_ tables it uses, so it does not depend on what an earlier slot left behind.
class TestDataAccess : public QObject {
    Q_OBJECT

    static void Dbs()
    {
        // Shared _data body: one "dsn" column with a row for each backend, so a single row can be
        // run on its own by its tag, "sqlite" or "pg".
        QTest::addColumn<QString>("dsn");
        QTest::newRow("sqlite") << ZarnTest::SqliteDsn();
        QTest::newRow("pg") << ZarnTest::PgDsn();
    }
    // Backend checks compare against the PostgreSQL DSN string, and any other DSN counts as
    // SQLite.
    static bool IsPg(const QString &dsn) { return dsn == ZarnTest::PgDsn(); }
    // Counts through a fresh TQuery on the given connection, so the result reflects that
    // connection's own view, including its uncommitted changes. The table name is pasted into the
    // SQL unquoted.
    static int Count(TConnection &c, const QString &table)
    {
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT count(*) FROM %1").arg(table);
        q.Open();
        return int(q.Fields(0)->AsInteger());
    }
    // Table tda_n of N rows (id 1..N, txt 'row<id>').
    static void MakeRows(TConnection &c, int n)
    {
        // Dropping first makes the table hold exactly n rows, whatever an earlier run left in it.
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS tda_n"));
        c.Execute(QStringLiteral("CREATE TABLE tda_n (id INTEGER PRIMARY KEY, txt VARCHAR(20))"));
        // Skipped for n == 0, which leaves an empty table. Otherwise one recursive CTE counts 1..n
        // on both backends; for n = 3 it inserts (1,'row1'), (2,'row2') and (3,'row3').
        if (n > 0)
            c.Execute(QStringLiteral("INSERT INTO tda_n WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                     "FROM s WHERE i < %1) SELECT i, 'row' || i FROM s")
                          .arg(n));
    }

private slots:
    // The ODBC environment is set up once, before any other slot runs.
    void initTestCase() { ZarnTest::InitOdbc(); }

    void connectionString_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        // The password is braced even when it holds no separator, while DSN and UID stay bare when
        // they are plain.
        QTest::newRow("plain") << "db" << "u" << "p" << "DSN=db;UID=u;PWD={p}";
        // An empty user or password drops its whole pair, rather than emitting "UID=" with nothing
        // after it.
        QTest::newRow("empty values left out") << "db" << "" << "" << "DSN=db";
        // A value holding ';' or '}' is wrapped in braces with each '}' doubled, so "u}x" becomes
        // "{u}}x}". The embedded "PWD=x" therefore stays inside the password and cannot start a
        // pair of its own.
        QTest::newRow("separators quoted") << "d;b" << "u}x" << "a;PWD=x;}b" << "DSN={d;b};UID={u}}x};PWD={a;PWD=x;}}b}";
    }
    void connectionString()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        QCOMPARE(TConnection::BuildConnectionString(dsn, user, password), expected);
    }

    void connectFailures()
    {
        TConnection c;
        // Expected failures come back from ErrorOf as message text, and the checks look for the
        // driver's or server's own wording.
        QString e = ErrorOf([&] { c.Open(QStringLiteral("tda_no_such_dsn"), QString(), QString(), false); });
        QVERIFY2(e.contains(QLatin1String("not found"), Qt::CaseInsensitive), qPrintable(e));
        QVERIFY(!c.Connected());
        // Right DSN and user with a wrong password, so the failure comes from server
        // authentication rather than from the DSN lookup.
        e = ErrorOf([&] { c.Open(ZarnTest::PgDsn(), ZarnTest::PgUser(), QStringLiteral("wrong"), false); });
        QVERIFY2(e.contains(QLatin1String("password authentication failed")), qPrintable(e));
        QVERIFY(!c.Connected());
        // A failed attempt leaves the object usable.
        ZarnTest::Connect(c, ZarnTest::PgDsn());
        QVERIFY(c.Connected());
        // Timeout values the connection reports once opened through ZarnTest::Connect.
        QCOMPARE(c.ConnectionTimeout(), 300);
        QCOMPARE(c.CommandTimeout(), 120);
        c.Close();
        QVERIFY(!c.Connected());
    }

    void passwordWithSeparators()
    {
        const QString pw = QStringLiteral("a;PWD=x;}b");
        // The role is created through psql, outside the code under test, with a password
        // containing ';', "PWD=" and '}'.
        ZarnTest::Psql(QStringLiteral("DROP ROLE IF EXISTS tda_inj; CREATE ROLE tda_inj LOGIN PASSWORD 'a;PWD=x;}b'"));
        TConnection c;
        // "x" would succeed if the text after the embedded "PWD=" were read as a second pair. "a"
        // would succeed if the value were cut at the first ';'. Both must be refused.
        QVERIFY(!ErrorOf([&] { c.Open(ZarnTest::PgDsn(), QStringLiteral("tda_inj"), QStringLiteral("x"), false); })
                     .isEmpty());
        QVERIFY(!ErrorOf([&] { c.Open(ZarnTest::PgDsn(), QStringLiteral("tda_inj"), QStringLiteral("a"), false); })
                     .isEmpty());
        // Only the whole password, quoted by the connection string builder, logs in; current_user
        // then confirms which role is connected.
        c.Open(ZarnTest::PgDsn(), QStringLiteral("tda_inj"), pw, false);
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT current_user");
        q.Open();
        QCOMPARE(q.Fields(0)->AsString(), QStringLiteral("tda_inj"));
        c.Close();
        // Cleanup; the DROP ROLE IF EXISTS at the start covers a run that stopped before reaching
        // here.
        ZarnTest::Psql(QStringLiteral("DROP ROLE tda_inj"));
    }

    void readOnly_data() { Dbs(); }
    void readOnly()
    {
        QFETCH(QString, dsn);
        {
            TConnection w;
            ZarnTest::Connect(w, dsn);
            MakeRows(w, 2);
        }
        TConnection c;
        // The third argument asks for a read-only connection.
        ZarnTest::Connect(c, dsn, true);
        QVERIFY(c.ReadOnly());
        QCOMPARE(Count(c, QStringLiteral("tda_n")), 2);
        QString e = ErrorOf([&] { c.Execute(QStringLiteral("INSERT INTO tda_n VALUES (9, 'x')")); });
        // The wording differs by backend: PostgreSQL reports a read-only transaction, SQLite
        // reports readonly.
        QVERIFY2(e.contains(IsPg(dsn) ? QLatin1String("read-only transaction") : QLatin1String("readonly")),
                 qPrintable(e));
        // Writing inside an explicit transaction must fail too. Whether BeginTrans itself
        // succeeded is not fixed, hence the InTransaction check before rolling back.
        QVERIFY(!ErrorOf([&] {
                     c.BeginTrans();
                     c.Execute(QStringLiteral("DELETE FROM tda_n"));
                 }).isEmpty());
        if (c.InTransaction())
            c.RollbackTrans();
        QCOMPARE(Count(c, QStringLiteral("tda_n")), 2);
        // QueryValue reads through a separate path, proving the database still holds 2 rows and
        // not just that c sees 2.
        QCOMPARE(ZarnTest::QueryValue(dsn, QStringLiteral("SELECT count(*) FROM tda_n")), QStringLiteral("2"));
    }

    void transactionsAndRowCounts_data() { Dbs(); }
    void transactionsAndRowCounts()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        MakeRows(c, 0);
        c.BeginTrans();
        QVERIFY(c.InTransaction());
        // A second BeginTrans raises instead of nesting.
        QVERIFY(!ErrorOf([&] { c.BeginTrans(); }).isEmpty());
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(c.Execute(QStringLiteral("INSERT INTO tda_n VALUES (%1, 'r')").arg(i)), 1);
        c.RollbackTrans();
        QVERIFY(!c.InTransaction());
        // The rollback discarded all 3 inserts.
        QCOMPARE(Count(c, QStringLiteral("tda_n")), 0);
        c.BeginTrans();
        for (int i = 1; i <= 5; ++i)
            c.Execute(QStringLiteral("INSERT INTO tda_n VALUES (%1, 'r')").arg(i));
        c.CommitTrans();
        QCOMPARE(ZarnTest::QueryValue(dsn, QStringLiteral("SELECT count(*) FROM tda_n")), QStringLiteral("5"));
        // Ids 1..5 exist, so id <= 3 touches 3 rows. The next UPDATE matches nothing and must
        // report 0.
        QCOMPARE(c.Execute(QStringLiteral("UPDATE tda_n SET txt = 'u' WHERE id <= 3")), 3);
        QCOMPARE(c.Execute(QStringLiteral("UPDATE tda_n SET txt = 'u' WHERE id > 100")), 0);
        TQuery q(&c);
        // The two lines form one statement; ids 4 and 5 match, so ExecSQL returns 2.
        q.SQL() << QStringLiteral("DELETE FROM tda_n") << QStringLiteral("WHERE id > 3");
        QCOMPARE(q.ExecSQL(), 2);
        // An unknown table raises rather than returning a count.
        QVERIFY(!ErrorOf([&] { c.Execute(QStringLiteral("UPDATE tda_nothing SET x = 1")); }).isEmpty());
        // A WITH that changes rows runs at once outside a transaction too (the SQLite driver would
        // step it lazily, and so never), and one that returns rows opens as a query.
        c.Execute(QStringLiteral("WITH x AS (SELECT 9 AS i) INSERT INTO tda_n SELECT i, 'w' FROM x"));
        // The id 9 row being present proves the WITH ... INSERT actually ran.
        QCOMPARE(ZarnTest::QueryValue(dsn, QStringLiteral("SELECT count(*) FROM tda_n WHERE id = 9")),
                 QStringLiteral("1"));
        TQuery w(&c);
        // Because this statement returns rows, it goes through Open rather than Execute.
        w.SQL() << QStringLiteral(
            "WITH x AS (SELECT 8 AS i) INSERT INTO tda_n SELECT i, 'w' FROM x RETURNING id");
        w.Open();
        // RETURNING gives back 8, and the row is still there after Close.
        QCOMPARE(w.Fields(0)->AsInteger(), 8);
        w.Close();
        QCOMPARE(ZarnTest::QueryValue(dsn, QStringLiteral("SELECT count(*) FROM tda_n WHERE id = 8")),
                 QStringLiteral("1"));
    }

    // Navigation flags as the program's loops rely on them.
    void navigation_data() { Dbs(); }
    void navigation()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        // 3000 rows, so the result is larger than what Open fetches up front.
        MakeRows(c, 3000);
        TQuery q(&c);
        int scrolls = 0;
        // Counts every change of current record, including the positioning done by Open.
        q.OnAfterScroll = [&](TDataSet *) { ++scrolls; };

        q.SQL() << QStringLiteral("SELECT * FROM tda_n WHERE id < 0");
        q.Open();
        // An empty result has Bof and Eof set together with RecNo 0, and Next and Last leave it
        // that way.
        QVERIFY(q.Active() && q.Bof() && q.Eof() && q.IsEmpty());
        QCOMPARE(q.RecNo(), 0);
        q.Next();
        QVERIFY(q.Bof() && q.Eof());
        q.Last();
        QVERIFY(q.Bof() && q.Eof());
        // On an empty result, fields read as null and AsString gives an empty string instead of
        // raising.
        QVERIFY(q.Fields(0)->IsNull());
        QCOMPARE(q.Fields(1)->AsString(), QString());

        q.Close();
        q.SQL().clear();
        q.SQL() << QStringLiteral("SELECT * FROM tda_n WHERE id = 7");
        q.Open();
        // With one row, Open sits on it with Bof set. Next sets Eof but keeps that row current, so
        // the field still reads row7.
        QVERIFY(q.Bof() && !q.Eof());
        QCOMPARE(q.RecNo(), 1);
        q.Next();
        QVERIFY(!q.Bof() && q.Eof());
        QCOMPARE(q.Fields(1)->AsString(), QStringLiteral("row7"));
        // Prior from Eof clears Eof and sets Bof. Last on the same single row sets Eof and clears
        // Bof.
        q.Prior();
        QVERIFY(q.Bof() && !q.Eof());
        q.Last();
        QVERIFY(!q.Bof() && q.Eof());

        q.Close();
        q.SQL().clear();
        q.SQL() << QStringLiteral("SELECT id, txt") << QStringLiteral("FROM tda_n ORDER BY id");
        scrolls = 0;
        q.Open();
        // Open fires exactly one scroll.
        QCOMPARE(scrolls, 1);
        QVERIFY(q.LoadedCount() < 3000); // opening does not fetch everything
        QVERIFY(!q.AllFetched());
        int n = 0;
        // The usual loop: RecNo is 1-based and equals id here because of ORDER BY id.
        for (; !q.Eof(); q.Next()) {
            ++n;
            QCOMPARE(q.RecNo(), n);
            QCOMPARE(q.Fields(0)->AsInteger(), n);
        }
        QCOMPARE(n, 3000);
        // Next on the last record sets Eof without moving, so RecNo stays 3000.
        QCOMPARE(q.RecNo(), 3000); // Eof leaves the last record current
        QCOMPARE(q.RecordCount(), 3000);
        q.First();
        QVERIFY(q.Bof() && !q.Eof());
        // Prior on the first record sets Bof and stays on record 1.
        q.Prior();
        QVERIFY(q.Bof());
        QCOMPARE(q.RecNo(), 1);
        // MoveBy returns the distance actually moved. From record 1, +10 reaches 11; from 11, -20
        // is cut to -10 at record 1 and sets Bof.
        QCOMPARE(q.MoveBy(10), 10);
        QCOMPARE(q.RecNo(), 11);
        QCOMPARE(q.MoveBy(-20), -10);
        QVERIFY(q.Bof());
        // Absolute 1-based positioning: record 300 holds id 300.
        q.SetRecNo(300);
        QCOMPARE(q.Fields(1)->AsString(), QStringLiteral("row300"));
        q.Last();
        QVERIFY(q.Eof() && !q.Bof());
        QCOMPARE(q.RecNo(), 3000);
        // Open plus the 2999 moves of the walk already make 3000. First, MoveBy, SetRecNo and Last
        // push the count past that.
        QVERIFY(scrolls > 3000);
    }

    // Unread rows of an open result survive transactions begun, committed and rolled back.
    void cursorSurvivesTransactions_data() { Dbs(); }
    void cursorSurvivesTransactions()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        // 2000 rows, so most are still unread when each transaction starts.
        MakeRows(c, 2000);
        // Step 0 rolls back, step 1 commits, and step 2 keeps the transaction open while the
        // reading goes on.
        for (int step = 0; step < 3; ++step) {
            TQuery q(&c);
            q.SQL() << QStringLiteral("SELECT id FROM tda_n ORDER BY id");
            q.Open();
            // Ten Nexts leave RecNo at 11.
            for (int i = 0; i < 10; ++i)
                q.Next();
            c.BeginTrans();
            c.Execute(QStringLiteral("UPDATE tda_n SET txt = 'x' WHERE id = 1"));
            if (step == 0)
                c.RollbackTrans();
            else if (step == 1)
                c.CommitTrans();
            // n starts at 11 and gains one for each record from 11 through 2000, reaching 2001. So
            // n - 1 equals 2000 only if no row went missing.
            int n = q.RecNo();
            for (; !q.Eof(); q.Next())
                ++n;
            // Only step 2 still has an open transaction at this point.
            if (c.InTransaction())
                c.RollbackTrans();
            QCOMPARE(n - 1, 2000);
        }
        // Closing the connection closes its queries; destroying it detaches them.
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT id FROM tda_n");
        q.Open();
        // Closing the connection makes its open queries inactive.
        c.Close();
        QVERIFY(!q.Active());
        {
            TConnection other;
            ZarnTest::Connect(other, dsn);
            q.SetConnection(&other);
            q.Open();
        }
        QVERIFY(!q.Active());
        QVERIFY(!q.Connection());
        // Opening with no connection raises.
        QVERIFY(!ErrorOf([&] { q.Open(); }).isEmpty());
    }

    // Reading ahead on a worker thread gives the rows a plain walk gives, in order, also when it
    // stops part-way, other statements run between, or the query closes while it reads.
    void readAhead_data() { Dbs(); }
    void readAhead()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        // 5000 rows exceeds what the worker holds at once, so it must refill while the walk runs.
        const int rows = 5000; // more than the worker's slots hold at once
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS tda_ra"));
        // Every 13th txt is NULL. On SQLite, every other 97th id gets a long text; the CASE tests
        // NULL first, so id 1261 (13 × 97) stays NULL. PostgreSQL gets false there, because
        // VARCHAR(10) would reject the long value.
        c.Execute(QStringLiteral("CREATE TABLE tda_ra (id INTEGER PRIMARY KEY, txt VARCHAR(10))"));
        // NULLs, and on SQLite values longer than the declared size (read again whole).
        c.Execute(QStringLiteral("INSERT INTO tda_ra WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                 "FROM s WHERE i < %1) SELECT i, CASE WHEN i % 13 = 0 THEN NULL "
                                 "WHEN i % 97 = 0 AND %2 THEN 'long value ' || i || ' well past the size declared for it' "
                                 "ELSE 'r' || i END FROM s")
                      .arg(rows)
                      .arg(IsPg(dsn) ? QStringLiteral("false") : QStringLiteral("1")));
        // Renders id|txt and marks NULL explicitly, so a NULL cannot compare equal to an empty
        // string.
        auto line = [](TQuery &q) {
            return q.Fields(0)->AsString() + u'|' +
                   (q.Fields(1)->IsNull() ? QStringLiteral("<null>") : q.Fields(1)->AsString());
        };
        // The baseline comes from a plain walk with no read-ahead.
        QStringList expected;
        {
            TQuery q(&c);
            q.SQL() << QStringLiteral("SELECT id, txt FROM tda_ra ORDER BY id");
            q.Open();
            for (; !q.Eof(); q.Next())
                expected << line(q);
        }
        QCOMPARE(expected.size(), rows);
        // PostgreSQL must have no long values at all.
        QVERIFY(!IsPg(dsn) || !expected.join(u'\n').contains(QLatin1String("long")));
        if (!IsPg(dsn))
            QCOMPARE(expected.at(96), QStringLiteral("97|long value 97 well past the size declared for it"));

        // A whole walk held.
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT id, txt FROM tda_ra ORDER BY id");
        q.Open();
        QStringList got;
        {
            // The read-ahead is attached only while it is in scope, which covers the whole walk
            // here.
            TReadAhead ahead(&q);
            for (; !q.Eof(); q.Next())
                got << line(q);
        }
        QCOMPARE(got, expected);

        // Stopped part-way, a statement between, then held again and read plainly to the end.
        q.Close();
        q.Open();
        got.clear();
        // Parts 0 and 1 each read 1100 rows under a read-ahead, and part 2 reads the rest plainly:
        // 1100 + 1100 + 2800 = 5000.
        for (int part = 0; part < 3; ++part) {
            // optional lets part 2 run without a worker. In parts 0 and 1 the worker stays
            // attached while the UPDATE and the second query below use the connection.
            std::optional<TReadAhead> ahead;
            if (part != 2)
                ahead.emplace(&q);
            // Stops at the part's quota or at Eof, whichever comes first. Next runs in the
            // increment, so the position carries over into the next part.
            for (int n = 0; n < (part == 2 ? rows : 1100) && !q.Eof(); ++n, q.Next())
                got << line(q);
            QCOMPARE(c.Execute(QStringLiteral("UPDATE tda_ra SET txt = 'x' WHERE id = -1")), qint64(0));
            TQuery other(&c); // another result read on the same connection meanwhile
            other.SQL() << QStringLiteral("SELECT id FROM tda_ra WHERE id <= 3000");
            other.Open();
            // A full 3000-row result is read on the same connection; q's place must not move
            // because of it.
            QCOMPARE(other.RecordCount(), 3000);
        }
        // The three parts joined must equal the plain walk exactly.
        QCOMPARE(got, expected);

        // Closed, or destroyed, while the worker reads.
        q.Close();
        q.Open();
        {
            // The query closes while the worker is still attached, and the worker's destructor
            // runs afterwards.
            TReadAhead ahead(&q);
            q.Next();
            q.Close();
        }
        QVERIFY(!q.Active());
        // Allocated on the heap so it can be deleted while a read-ahead still refers to it.
        auto *gone = new TQuery(&c);
        gone->SQL() << QStringLiteral("SELECT id, txt FROM tda_ra ORDER BY id");
        gone->Open();
        {
            TReadAhead ahead(gone);
            gone->Next();
            delete gone;
        }
        // The connection still answers after both teardowns.
        QCOMPARE(Count(c, QStringLiteral("tda_ra")), rows);
    }

    void values_data() { Dbs(); }
    void values()
    {
        QFETCH(QString, dsn);
        const bool pg = IsPg(dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS tda_v"));
        c.Execute(pg ? QStringLiteral("CREATE TABLE tda_v (id INTEGER, t TEXT, s VARCHAR(5), u VARCHAR, b BYTEA)")
                     : QStringLiteral("CREATE TABLE tda_v (id INTEGER, t TEXT, s VARCHAR(5), u VARCHAR, b BLOB)"));
        // 34133 copies (100 × 1024 / 3) plus "end" make 34136 characters.
        const QString big = QString(100 * 1024 / 3, QChar(0x6F22)) + QStringLiteral("end");
        const QString longText = QString(1000, QLatin1Char('y'));
        // Wraps the value in quotes without escaping anything; none of the values used contain a
        // quote.
        auto lit = [](const QString &s) { return QStringLiteral("'") + s + QStringLiteral("'"); };
        // The bytes 00 ff 10, written as each backend's binary literal.
        QString bin = pg ? QStringLiteral("'\\x00ff10'::bytea") : QStringLiteral("X'00FF10'");
        // Rows: 1 is all NULL, 2 is all empty, 3 is non-ASCII text and bytes, 4 is the big texts,
        // and 5 (SQLite only) is oversized for VARCHAR(5).
        c.Execute(QStringLiteral("INSERT INTO tda_v VALUES (1, NULL, NULL, NULL, NULL)"));
        c.Execute(QStringLiteral("INSERT INTO tda_v VALUES (2, '', '', '', %1)").arg(pg ? "''::bytea" : "X''"));
        c.Execute(QStringLiteral("INSERT INTO tda_v VALUES (3, %1, %2, %3, %4)")
                      .arg(lit(QStringLiteral("日本語のテキスト")), lit(QStringLiteral("ｶﾅ漢字")),
                           lit(QStringLiteral("髙橋𠮷野")), bin));
        c.Execute(QStringLiteral("INSERT INTO tda_v VALUES (4, %1, 'abc', %2, NULL)").arg(lit(big), lit(longText)));
        if (!pg) // SQLite keeps what it is given, whatever the declared size
            c.Execute(QStringLiteral("INSERT INTO tda_v VALUES (5, NULL, %1, NULL, NULL)").arg(lit(longText)));
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT id, t, s, u, b FROM tda_v ORDER BY id");
        q.Open();
        // Row 1: each NULL reads as IsNull, as an empty string, and as a null QVariant.
        for (int i = 1; i < 5; ++i)
            QVERIFY2(q.Fields(i)->IsNull() && q.Fields(i)->AsString().isEmpty() && q.Fields(i)->Value().isNull(),
                     qPrintable(QString::number(i)));
        q.Next();
        // Row 2: empty text is not null, yet reads the same empty string.
        for (int i = 1; i < 4; ++i) {
            QVERIFY(!q.Fields(i)->IsNull());
            QCOMPARE(q.Fields(i)->AsString(), QString());
        }
        QVERIFY(!q.Fields(4)->IsNull());
        // An empty binary value is non-null with zero bytes.
        QCOMPARE(q.Fields(4)->Value().toByteArray(), QByteArray());
        q.Next();
        QCOMPARE(q.Fields(1)->AsString(), QStringLiteral("日本語のテキスト"));
        QCOMPARE(q.Fields(2)->AsString(), QStringLiteral("ｶﾅ漢字"));
        QCOMPARE(q.Fields(3)->AsString(), QStringLiteral("髙橋𠮷野"));
        QCOMPARE(q.Fields(4)->Value().toByteArray(), QByteArray::fromHex("00ff10"));
        // AsString of binary gives uppercase hex.
        QCOMPARE(q.Fields(4)->AsString(), QStringLiteral("00FF10"));
        q.Next();
        // Row 4: the 34136-character text comes back whole.
        QCOMPARE(q.Fields(1)->AsString(), big);
        // u is VARCHAR with no length.
        QCOMPARE(q.Fields(3)->AsString(), longText); // longer than the size the driver reports
        if (!pg) {
            q.Next();
            // Row 5: 1000 characters read back from a VARCHAR(5) column.
            QCOMPARE(q.Fields(2)->AsString(), longText);
        }
        // One Next past the last row sets Eof: after row 4 on PostgreSQL, after row 5 on SQLite.
        q.Next();
        QVERIFY(q.Eof());
    }

    void typeTable_data() { Dbs(); }
    void typeTable()
    {
        QFETCH(QString, dsn);
        const bool pg = IsPg(dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS tda_t"));
        c.Execute(QStringLiteral("CREATE TABLE tda_t (i INTEGER, si SMALLINT, bi BIGINT, n NUMERIC(10,2), r REAL, "
                                 "c CHAR(3), v VARCHAR(10), d DATE, tm TIME, ts TIMESTAMP, tx TEXT, bl %1)")
                      .arg(pg ? "BYTEA" : "BLOB"));
        c.Execute(QStringLiteral("INSERT INTO tda_t VALUES (-5, 7, 9000000000, 1234.50, 1.5, 'ab', 'xy', "
                                 "'2003-04-05', '06:07:08', '2003-04-05 06:07:08', 'memo', NULL)"));
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT * FROM tda_t");
        q.Open();
        // One type per column, in declared order. VARCHAR maps to ftWideString on PostgreSQL but
        // ftString on SQLite, and NUMERIC maps to ftBCD.
        const QList<TFieldType> expected = {ftInteger, ftSmallint, ftLargeint, ftBCD, ftFloat, ftFixedChar,
                                            pg ? ftWideString : ftString, ftDate, ftTime, ftDateTime, ftMemo, ftBlob};
        QCOMPARE(q.FieldCount(), expected.size());
        for (int i = 0; i < q.FieldCount(); ++i)
            QVERIFY2(q.Fields(i)->DataType() == expected[i],
                     qPrintable(q.Fields(i)->FieldName() + QStringLiteral(" ") + QString::number(q.Fields(i)->DataType())));
        // The lookup ignores case, so "V" finds v. Size is the declared length for character
        // columns and 0 for INTEGER.
        QCOMPARE(q.FieldByName(QStringLiteral("V"))->Size(), 10);
        QCOMPARE(q.FieldByName(QStringLiteral("c"))->Size(), 3);
        QCOMPARE(q.FieldByName(QStringLiteral("i"))->Size(), 0);
        QCOMPARE(q.FieldByName(QStringLiteral("i"))->BaseTableName(), QStringLiteral("tda_t"));
        // 9000000000 is beyond 32-bit range and must survive as text.
        QCOMPARE(q.FieldByName(QStringLiteral("bi"))->AsString(), QStringLiteral("9000000000"));
        // INTEGER values come back as qlonglong.
        QCOMPARE(q.FieldByName(QStringLiteral("i"))->Value(), QVariant(qlonglong(-5)));
        // Dates format with '/' and times with ':'.
        QCOMPARE(q.FieldByName(QStringLiteral("d"))->AsString(), QStringLiteral("2003/04/05"));
        QCOMPARE(q.FieldByName(QStringLiteral("tm"))->AsString(), QStringLiteral("06:07:08"));
        QCOMPARE(q.FieldByName(QStringLiteral("ts"))->AsString(), QStringLiteral("2003/04/05 06:07:08"));
        QCOMPARE(q.FieldByName(QStringLiteral("ts"))->AsDateTime(), QDateTime(QDate(2003, 4, 5), QTime(6, 7, 8)));
        // A DATE read as a date-time gives midnight.
        QCOMPARE(q.FieldByName(QStringLiteral("d"))->AsDateTime(), QDateTime(QDate(2003, 4, 5), QTime(0, 0)));
        QCOMPARE(q.FieldByName(QStringLiteral("tm"))->Value(), QVariant(QTime(6, 7, 8)));
        QCOMPARE(q.FieldByName(QStringLiteral("r"))->Value(), QVariant(1.5));
        QCOMPARE(q.FieldByName(QStringLiteral("n"))->Value().toDouble(), 1234.5);
        // AsDateTime on a CHAR column raises, and an unknown field name raises instead of
        // returning null.
        QVERIFY(!ErrorOf([&] { q.FieldByName(QStringLiteral("c"))->AsDateTime(); }).isEmpty());
        QVERIFY(!ErrorOf([&] { q.FieldByName(QStringLiteral("nothing")); }).isEmpty());
    }

    // The text goes to the driver as it stands; duplicate names are kept; fields can be moved.
    void sqlTextAndFields_data() { Dbs(); }
    void sqlTextAndFields()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        TQuery q(&c);
        // ':name' and '?' sit inside string literals and must reach the driver unchanged.
        q.SQL() << QStringLiteral("SELECT ':name' AS a,") << QStringLiteral("2 AS a, 'x?' AS b");
        // SQL lines are joined with CRLF.
        QCOMPARE(q.SQLText(), QStringLiteral("SELECT ':name' AS a,\r\n2 AS a, 'x?' AS b"));
        q.Open();
        QCOMPARE(q.FieldCount(), 3);
        QCOMPARE(q.Fields(0)->FieldName(), QStringLiteral("a"));
        QCOMPARE(q.Fields(1)->FieldName(), QStringLiteral("a"));
        // Duplicate names are both kept, and FieldByName returns the first.
        QCOMPARE(q.FieldByName(QStringLiteral("a")), q.Fields(0));
        QCOMPARE(q.Fields(0)->AsString(), QStringLiteral(":name"));
        // DisplayName falls back to the field name until a label is set.
        QCOMPARE(q.Fields(0)->DisplayName(), QStringLiteral("a"));
        q.Fields(0)->SetDisplayLabel(QStringLiteral("表示名"));
        QCOMPARE(q.Fields(0)->DisplayName(), QStringLiteral("表示名"));
        TField *b = q.Fields(2);
        // Moving b to the front renumbers Index to follow the new order.
        q.MoveField(b->Index(), 0);
        QCOMPARE(q.Fields(0), b);
        QCOMPARE(b->Index(), 0);
        // CellText follows the new order: column 0 is b, column 1 the first a.
        QCOMPARE(q.CellText(0, 0), QStringLiteral("x?"));
        QCOMPARE(q.CellText(0, 1), QStringLiteral(":name"));
        // This query cannot modify its data, so Edit raises.
        QCOMPARE(q.CanModify(), false);
        QVERIFY(!ErrorOf([&] { q.Edit(); }).isEmpty());
        TQuery bad(&c);
        bad.SQL() << QStringLiteral("SELEC nothing");
        // A syntax error raises on Open and leaves the query inactive.
        QVERIFY(!ErrorOf([&] { bad.Open(); }).isEmpty());
        QVERIFY(!bad.Active());
    }

    void bookmarks_data() { Dbs(); }
    void bookmarks()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        MakeRows(c, 1000);
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT id FROM tda_n ORDER BY id");
        q.Open();
        // From record 1, MoveBy(2) lands on record 3.
        q.MoveBy(2);
        TBookmark b = q.GetBookmark();
        // The bookmark stays valid after the rest of the rows are loaded.
        q.Last(); // fetches the rest
        QVERIFY(q.BookmarkValid(b));
        q.GotoBookmark(b);
        QCOMPARE(q.RecNo(), 3);
        QCOMPARE(q.Fields(0)->AsInteger(), 3);
        // A default bookmark is never valid, and after Close even b is not.
        QVERIFY(!q.BookmarkValid(TBookmark()));
        q.Close();
        QVERIFY(!q.BookmarkValid(b));
    }

    void gridModel()
    {
        TConnection c;
        ZarnTest::Connect(c, ZarnTest::SqliteDsn());
        MakeRows(c, 3000);
        TQuery q(&c);
        // Bound before Open, the model shows 0 rows.
        TDataSetModel model;
        model.SetDataSet(&q);
        QCOMPARE(model.rowCount(), 0);
        q.SQL() << QStringLiteral("SELECT id, txt FROM tda_n ORDER BY id");
        q.Open();
        QCOMPARE(model.columnCount(), 2);
        // Row count covers only what has been loaded so far.
        QVERIFY(model.rowCount() > 0 && model.rowCount() < 3000);
        // (The tester fetches from inside its reset handler, so it starts after the opening.)
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.canFetchMore(QModelIndex()));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("txt"));
        // Row index 4 is id 5, so its txt is row5.
        QCOMPARE(model.data(model.index(4, 1)).toString(), QStringLiteral("row5"));
        // Loads in steps until everything is fetched.
        while (model.canFetchMore(QModelIndex()))
            model.fetchMore(QModelIndex());
        QCOMPARE(model.rowCount(), 3000);
        // Moving a model column also moves the query's field, as the check on Fields(0) shows.
        model.MoveColumn(1, 0);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("txt"));
        QCOMPARE(model.data(model.index(2999, 0)).toString(), QStringLiteral("row3000"));
        QCOMPARE(q.Fields(0)->FieldName(), QStringLiteral("txt"));
        q.Close();
        // Closing the query empties the model.
        QCOMPARE(model.rowCount(), 0);
    }

    void catalog_data() { Dbs(); }
    void catalog()
    {
        QFETCH(QString, dsn);
        const bool pg = IsPg(dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        // The view reads tda_cemp, so it is dropped before the table.
        c.Execute(QStringLiteral("DROP VIEW IF EXISTS tda_cview"));
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS tda_cemp"));
        c.Execute(QStringLiteral("DROP TABLE IF EXISTS tdaxcemp"));
        c.Execute(QStringLiteral("CREATE TABLE tda_cemp (dept INTEGER NOT NULL, no INTEGER NOT NULL, "
                                 "name VARCHAR(40) NOT NULL, mail VARCHAR(100), salary NUMERIC(10,2), "
                                 "PRIMARY KEY (dept, no))"));
        c.Execute(QStringLiteral("CREATE TABLE tdaxcemp (other INTEGER)")); // matches "tda_cemp" as a pattern
        c.Execute(QStringLiteral("CREATE INDEX tda_cemp_name ON tda_cemp (name, dept DESC)"));
        c.Execute(QStringLiteral("CREATE UNIQUE INDEX tda_cemp_mail ON tda_cemp (mail)"));
        c.Execute(QStringLiteral("CREATE VIEW tda_cview AS SELECT name FROM tda_cemp"));
        // The list includes views as well as tables.
        QStringList names = c.GetTableNames();
        QVERIFY(names.contains(QStringLiteral("tda_cemp")));
        QVERIFY(names.contains(QStringLiteral("tda_cview")));
        TTable t(&c);
        t.SetTableName(QStringLiteral("tda_cemp"));
        t.Open();
        QVERIFY(t.Active());
        QStringList cols;
        // FieldDefs come in declared column order.
        for (const TFieldDef &d : t.FieldDefs())
            cols << d.Name;
        QCOMPARE(cols, QStringList({"dept", "no", "name", "mail", "salary"}));
        // name is VARCHAR(40) NOT NULL, giving Size 40 and Required; mail is nullable.
        QCOMPARE(t.FieldDefs()[2].DataType, pg ? ftWideString : ftString);
        QCOMPARE(t.FieldDefs()[2].Size, 40);
        QVERIFY(t.FieldDefs()[2].Required);
        QVERIFY(!t.FieldDefs()[3].Required);
        QCOMPARE(t.FieldDefs()[0].DataType, ftInteger);
        QCOMPARE(t.FieldDefs()[4].DataType, ftBCD);
        // Key columns are listed in key order.
        QCOMPARE(t.PrimaryKey(), QStringList({"dept", "no"}));
        // The primary key, name and mail indexes at least; others may appear.
        QVERIFY(t.IndexDefs().size() >= 3);
        // The primary-key index comes first, with its columns joined by ';'.
        QCOMPARE(t.IndexDefs()[0].Fields, QStringLiteral("dept;no"));
        QCOMPARE(t.IndexDefs()[0].Options & (ixPrimary | ixUnique), ixPrimary | ixUnique);
        bool sawName = false, sawMail = false;
        for (const TIndexDef &d : t.IndexDefs()) {
            if (d.Name == QLatin1String("tda_cemp_name")) {
                sawName = true;
                // Columns come in index order; the DESC on dept does not appear in the string.
                QCOMPARE(d.Fields, QStringLiteral("name;dept"));
                QCOMPARE(d.Options & (ixPrimary | ixUnique), 0);
            }
            if (d.Name == QLatin1String("tda_cemp_mail")) {
                sawMail = true;
                // A unique-only index carries exactly ixUnique.
                QCOMPARE(d.Options, int(ixUnique));
            }
        }
        QVERIFY(sawName && sawMail);
        // Reopening under a new name: a one-column view, with no primary key.
        t.SetTableName(QStringLiteral("tda_cview"));
        t.Open();
        QCOMPARE(t.FieldCount(), 1);
        QVERIFY(t.PrimaryKey().isEmpty());
        t.SetTableName(QStringLiteral("tda_nothing"));
        // A table that does not exist raises, and t stays inactive.
        QVERIFY(!ErrorOf([&] { t.Open(); }).isEmpty());
        QVERIFY(!t.Active());
    }
};

// Runs without a GUI application. The moc include is needed because the Q_OBJECT class lives in
// this .cpp.
QTEST_GUILESS_MAIN(TestDataAccess)
#include "tst_DataAccess.moc"
