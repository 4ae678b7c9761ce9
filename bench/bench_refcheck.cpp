// Reference-mode check benchmark: the time a statement takes to open and read through in reference
// mode (where the database first expands it: PostgreSQL's catalog look-up and plan, SQLite's
// program) against the same statement on a normal connection. Run it with the test databases up:
//   bash scripts/testdb.sh start build/testenv
//   ZARN_TESTENV=$PWD/build/testenv build/bench/bench_refcheck
#include "BenchReport.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/ui/Errors.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zarn;

namespace
{

const int Runs = 41;

// Milliseconds of opening SQL on C and reading every row.
double OpenAndRead(TConnection &c, const QString &sql)
{
    QElapsedTimer t;
    t.start();
    TQuery q(&c);
    q.SQL() << sql;
    q.Open();
    while (!q.Eof())
        q.Next();
    return double(t.nsecsElapsed()) / 1e6;
}

double MedianOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Median milliseconds of opening SQL on C and reading every row.
double Median(TConnection &c, const QString &sql)
{
    std::vector<double> times;
    for (int i = 0; i < Runs; ++i)
        times.push_back(OpenAndRead(c, sql));
    return MedianOf(times);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ZarnTest::InitOdbc();
    bool ok = true;
    try {
        struct TCase {
            const char *Label;
            QString Dsn;
            QString Sql;
        };
        const QString pg = ZarnTest::PgDsn(), lite = ZarnTest::SqliteDsn();
        {
            TConnection c;
            c.Open(lite, {}, {}, false);
            c.Execute(QStringLiteral("DROP TABLE IF EXISTS brc_t"));
            c.Execute(QStringLiteral("CREATE TABLE brc_t (id INTEGER PRIMARY KEY, name TEXT)"));
            c.Execute(QStringLiteral("INSERT INTO brc_t VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
            TConnection p;
            p.Open(pg, ZarnTest::PgUser(), ZarnTest::PgPassword(), false);
            p.Execute(QStringLiteral("DROP TABLE IF EXISTS brc_t"));
            p.Execute(QStringLiteral("CREATE TABLE brc_t (id INTEGER PRIMARY KEY, name TEXT)"));
            p.Execute(QStringLiteral("INSERT INTO brc_t VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
        }
        const std::vector<TCase> cases{
            {"SQLite: three rows", lite, QStringLiteral("SELECT * FROM brc_t")},
            {"SQLite: functions", lite, QStringLiteral("SELECT upper(name), length(name), count(*) FROM brc_t GROUP BY 1, 2")},
            {"PostgreSQL: three rows", pg, QStringLiteral("SELECT * FROM brc_t")},
            {"PostgreSQL: functions", pg,
             QStringLiteral("SELECT upper(name), length(name), now(), count(*) FROM brc_t WHERE id > 0 GROUP BY 1, 2")},
            {"PostgreSQL: pg_locks", pg, QStringLiteral("SELECT * FROM pg_locks")},
            {"PostgreSQL: information_schema.columns", pg,
             QStringLiteral("SELECT * FROM information_schema.columns WHERE table_name = 'brc_t'")},
        };
        std::printf("\nReference-mode check: median of %d runs, open and read every row (ms)\n\n", Runs);
        std::printf("%-44s %10s %10s %10s\n", "statement", "normal", "reference", "added");
        for (const TCase &k : cases) {
            const bool isPg = k.Dsn == pg;
            TConnection normal, reference;
            normal.Open(k.Dsn, isPg ? ZarnTest::PgUser() : QString(), isPg ? ZarnTest::PgPassword() : QString(), false);
            reference.Open(k.Dsn, isPg ? ZarnTest::PgUser() : QString(), isPg ? ZarnTest::PgPassword() : QString(),
                           true);
            const double a = Median(normal, k.Sql), b = Median(reference, k.Sql);
            std::printf("%-44s %10.2f %10.2f %10.2f\n", k.Label, a, b, b - a);
            ok &= bench::Limit(QStringLiteral("reference-mode check, added per statement (%1)").arg(k.Label), b - a,
                               "ms", 50, QStringLiteral("<= 50 ms"));
        }
        // A new session's first statement: the server process pays for its first catalog look-up
        // (caches, memory) on top of the check.
        std::vector<double> added;
        for (int i = 0; i < 9; ++i) {
            double first[2];
            for (const bool ref : {false, true}) {
                TConnection c;
                c.Open(pg, ZarnTest::PgUser(), ZarnTest::PgPassword(), ref);
                first[ref] = OpenAndRead(c, QStringLiteral("SELECT * FROM brc_t"));
            }
            added.push_back(first[1] - first[0]);
        }
        std::printf("\n%-44s %10.2f (median of %zu new sessions)\n", "PostgreSQL: three rows, first statement",
                    MedianOf(added), added.size());
    } catch (const EZarnError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 2;
    }
    return ok ? 0 : 1;
}
