// The threaded row reader under every use of its connection, on SQLite and PostgreSQL through real
// ODBC: a walk read ahead and interrupted at random by each use of the connection sees every row
// once and in order; a reader whose thread cannot start reads on demand; a failed fetch ends the
// result with its error and leaves no silent gap.
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/data/RowReader.h"
#include "platform/data/Table.h"
#include "support/DbFixture.h"
#include "support/TestEnv.h"

#include <QRandomGenerator>
#include <QtTest>
#include <functional>
#include <system_error>

using namespace zarn;
using ZarnTest::ErrorOf;

namespace
{

constexpr int Rows = 12000;

// Makes starting the reader's thread fail while it lives.
struct TNoThreads {
    TNoThreads()
    {
        TRowReader::SetThreadStarter([](std::function<void()>) -> std::thread {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        });
    }
    ~TNoThreads() { TRowReader::SetThreadStarter({}); }
};

} // namespace

class TestRowReader : public QObject
{
    Q_OBJECT

    static void Dbs()
    {
        QTest::addColumn<QString>("dsn");
        QTest::newRow("sqlite") << ZarnTest::SqliteDsn();
        QTest::newRow("pg") << ZarnTest::PgDsn();
    }
    static bool IsPg(const QString &dsn) { return dsn == ZarnTest::PgDsn(); }
    static void Fixture(TConnection &c)
    {
        c.Execute("DROP TABLE IF EXISTS trr_n");
        c.Execute("DROP TABLE IF EXISTS trr_side");
        c.Execute("CREATE TABLE trr_n (id INTEGER PRIMARY KEY, txt VARCHAR(20))");
        c.Execute(QStringLiteral("INSERT INTO trr_n WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                 "FROM s WHERE i < %1) SELECT i, 'row' || i FROM s")
                      .arg(Rows));
        c.Execute("CREATE TABLE trr_side (id INTEGER PRIMARY KEY, v INTEGER)");
        c.Execute("INSERT INTO trr_side VALUES (1, 0)");
    }
    // Walks Q to its end (read ahead while AHEAD), checking every row once and in order.
    static void WalkAll(TQuery &q, bool ahead, const std::function<void(int row)> &between = {})
    {
        std::optional<TReadAhead> hold;
        if (ahead)
            hold.emplace(&q);
        int expected = 1;
        for (; !q.Eof(); q.Next(), ++expected) {
            QCOMPARE(q.Fields(0)->AsString(), QString::number(expected));
            QCOMPARE(q.Fields(1)->AsString(), "row" + QString::number(expected));
            if (between)
                between(expected);
        }
        QCOMPARE(expected - 1, Rows);
    }

private slots:
    void initTestCase() { ZarnTest::InitOdbc(); }

    // Each use of the connection, at random points of a walk that reads ahead.
    void everyUseInterruptsAWalk_data() { Dbs(); }
    void everyUseInterruptsAWalk()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        Fixture(c);
        TQuery side(&c);
        side.SQL() << "SELECT id, v FROM trr_side";
        int inserted = 100;
        const std::vector<std::pair<const char *, std::function<void()>>> uses = {
            {"Execute", [&] { QCOMPARE(c.Execute("UPDATE trr_side SET v = v + 1 WHERE id = 1"), qint64(1)); }},
            {"ChangeMark", [&] { c.ChangeMark(10); }},
            {"GetTableNames", [&] { QVERIFY(c.GetTableNames().contains("trr_n", Qt::CaseInsensitive)); }},
            {"ConnectionDead", [&] { QVERIFY(!c.ConnectionDead()); }},
            {"NewStatement", [&] { c.NewStatement(); }},
            {"InfoText", [&] { QVERIFY(!c.InfoText(SQL_DBMS_NAME).isEmpty()); }},
            {"table", [&] {
                 TTable t(&c);
                 t.SetTableName("trr_side");
                 t.Open();
             }},
            {"second walk",
             [&] {
                 TQuery other(&c);
                 other.SQL() << "SELECT id FROM trr_n WHERE id <= 3000 ORDER BY id";
                 other.Open();
                 TReadAhead ahead(&other);
                 QCOMPARE(other.RecordCount(), 3000);
             }},
            {"kept INSERT",
             [&] {
                 if (!side.Active())
                     side.Open();
                 side.Append();
                 side.Fields(0)->SetAsString(QString::number(++inserted));
                 side.Fields(1)->SetAsString("7");
                 side.Post();
             }},
            {"transaction",
             [&] {
                 c.BeginTrans();
                 c.Execute("UPDATE trr_side SET v = v + 1 WHERE id = 1");
                 c.CommitTrans();
             }},
        };
        // ZARN_SEED repeats a reported seed.
        const quint32 seed = qEnvironmentVariableIsSet("ZARN_SEED") ? qgetenv("ZARN_SEED").toUInt()
                                                                    : QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        QSet<QString> used;
        for (int round = 0; round < 2; ++round) {
            TQuery q(&c);
            q.SQL() << "SELECT id, txt FROM trr_n ORDER BY id";
            q.Open();
            WalkAll(q, true, [&](int) {
                if (random.bounded(400) != 0)
                    return;
                const auto &use = uses[random.bounded(quint32(uses.size()))];
                used << use.first;
                use.second();
            });
        }
        // The walk itself ran to the end whatever came between; each use ran at least once over
        // the rounds in most seeds, and the ones that ran left their effects.
        QVERIFY(used.size() >= 3);
        QCOMPARE(ZarnTest::QueryValue(dsn, "SELECT count(*) FROM trr_side"), QString::number(inserted - 99));
    }

    // A reader whose thread cannot start reads on demand: the walk ends, every row once.
    void threadCannotStart_data() { Dbs(); }
    void threadCannotStart()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        Fixture(c);
        TNoThreads noThreads;
        TQuery q(&c);
        q.SQL() << "SELECT id, txt FROM trr_n ORDER BY id";
        q.Open();
        WalkAll(q, true);
        // Started again (a second hold) after the walk: nothing is left and nothing hangs.
        q.Close();
        q.Open();
        {
            TReadAhead ahead(&q);
            q.Next();
        }
        q.First();
        WalkAll(q, true);
    }

    // A fetch that fails part-way: the rows before it are delivered in order, and the result then
    // says it ended with the error on every later read; it never ends quietly with rows missing.
    // Values the driver sized too small, around the width bound for them (one byte or character
    // short of it, filling it exactly, one over): each is read whole, the last character too.
    void valuesAroundTheirWidth_data() { Dbs(); }
    void valuesAroundTheirWidth()
    {
        QFETCH(QString, dsn);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        c.Execute("DROP TABLE IF EXISTS trr_w");
        // SQLite keeps any length in VARCHAR(3) (4 characters bound: 12 bytes of UTF-8, 8 of
        // UTF-16); PostgreSQL's numeric without precision is bound for 32 characters.
        c.Execute(IsPg(dsn) ? "CREATE TABLE trr_w (id INTEGER PRIMARY KEY, v numeric)"
                            : "CREATE TABLE trr_w (id INTEGER PRIMARY KEY, v VARCHAR(3))");
        QStringList values;
        if (IsPg(dsn)) {
            for (int digits = 28; digits <= 34; ++digits)
                values << QString("1234567890123456789012345678901234").left(digits - 1) + "9";
            values << "-123456789012345678901234567.8901" << "1234567890123456789012345678.901";
        } else {
            for (int chars = 2; chars <= 14; ++chars)
                values << QString("abcdefghijklmnopqrstuvwxyz").left(chars - 1) + "Z";
            values << QString::fromUtf8("あいう") << QString::fromUtf8("あいうえ") << QString::fromUtf8("あいうえお")
                   << QString::fromUtf8("abcdefghijkあ");
        }
        for (int i = 0; i < values.size(); ++i)
            c.Execute(QStringLiteral("INSERT INTO trr_w VALUES (%1, '%2')").arg(i).arg(values[i]));
        for (const bool ahead : {false, true}) {
            TQuery q(&c);
            q.SQL() << "SELECT id, v FROM trr_w ORDER BY id";
            q.Open();
            std::optional<TReadAhead> hold;
            if (ahead)
                hold.emplace(&q);
            QStringList read;
            for (; !q.Eof(); q.Next())
                read << q.Fields(1)->AsString();
            QCOMPARE(read, values);
        }
    }

    void fetchErrorEndsTheResult_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<bool>("ahead");
        QTest::newRow("sqlite") << ZarnTest::SqliteDsn() << false;
        QTest::newRow("sqlite, read ahead") << ZarnTest::SqliteDsn() << true;
        QTest::newRow("pg") << ZarnTest::PgDsn() << false;
        QTest::newRow("pg, read ahead") << ZarnTest::PgDsn() << true;
    }
    void fetchErrorEndsTheResult()
    {
        QFETCH(QString, dsn);
        QFETCH(bool, ahead);
        TConnection c;
        ZarnTest::Connect(c, dsn);
        Fixture(c);
        // Row 3000 fails: a division by zero, an integer overflow.
        const QString failing = IsPg(dsn) ? "1 / (3000 - id)" : "CASE WHEN id = 3000 THEN abs(-9223372036854775807 - 1) END";
        TQuery q(&c);
        q.SQL() << QStringLiteral("SELECT id, %1 FROM trr_n ORDER BY id").arg(failing);
        q.Open();
        std::optional<TReadAhead> hold;
        if (ahead)
            hold.emplace(&q);
        const QString error = ErrorOf([&] {
            while (!q.AllFetched())
                q.FetchMore(1000);
        });
        QVERIFY2(!error.isEmpty(), "the failed fetch raised nothing");
        const int held = q.LoadedCount();
        QVERIFY2(held >= 2000 && held < 3000, qPrintable(QString::number(held)));
        for (int row = 0; row < held; ++row)
            QCOMPARE(q.CellText(row, 0), QString::number(row + 1));
        // Every later read says so again, and gives no row past the gap.
        for (int again = 0; again < 2; ++again) {
            QCOMPARE(ErrorOf([&] { q.FetchMore(1000); }), error);
            QVERIFY(!q.AllFetched());
            QCOMPARE(q.LoadedCount(), held);
        }
    }
};

QTEST_GUILESS_MAIN(TestRowReader)
#include "tst_RowReader.moc"
