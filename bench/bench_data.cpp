// Data layer benchmark: lazy opening, walking a large result and its memory, on SQLite and
// PostgreSQL. Creates its own tables (1,000,000 and 1,000 rows of 8 columns) and prints one table
// of figures with the targets. Run it with the test databases up:
//   bash scripts/testdb.sh start build/testenv
//   ZARN_TESTENV=$PWD/build/testenv build/bench/bench_data
#include "BenchOdbc.h"
#include "BenchReport.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/ui/Errors.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zarn;
using bench::TDb;

namespace {

// The two sizes differ by a factor of 1,000, so an "open + first 50 rows" time that grows with the
// size of the result shows up in the (a) ratio, whose target is 2.
const int BigRows = 1000000;
const int SmallRows = 1000;

// Reads VmHWM, the process's high-water resident memory, from the kernel's status text in kB. For
// example, "VmHWM:   204800 kB" gives 204800 / 1024 = 200 MB. If the file cannot be opened,
// readAll gives nothing and the result is 0.
double PeakRssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void Connect(TConnection &c, const TDb &db) { c.Open(db.Dsn, db.User, db.Password, false); }

// Drops and recreates TABLE with the same 8 columns on both databases and fills it in a single
// INSERT ... SELECT. The SQL's modulo signs are written doubled and turned back into one % only
// after both arg calls. For i = 1000 the row gets name '社員3番の名前です' (1000 % 997 = 3), amount 10.00,
// qty 0 and ratio 0.
void CreateTable(TConnection &c, const TDb &db, const QString &table, int rows)
{
    c.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    c.Execute(QStringLiteral("CREATE TABLE %1 (id INTEGER, name VARCHAR(20), amount NUMERIC(10,2), d DATE, "
                             "ts TIMESTAMP, note VARCHAR(100), qty INTEGER, ratio REAL)")
                  .arg(table));
    if (db.Pg) {
        c.Execute(QStringLiteral(
                      "INSERT INTO %1 SELECT i, '社員' || (i %% 997) || '番の名前です', (i %% 100000) / 100.0, "
                      "DATE '2000-01-01' + (i %% 9000), TIMESTAMP '2000-01-01 00:00:00' + i * INTERVAL '61 second', "
                      "'note ' || md5(i::text) || ' 備考テキスト', i %% 1000, (i %% 1000) / 8.0 "
                      "FROM generate_series(1, %2) AS s(i)")
                      .arg(table)
                      .arg(rows)
                      .replace(QLatin1String("%%"), QLatin1String("%")));
        // Refreshes PostgreSQL's planner statistics after the bulk insert.
        c.Execute(QStringLiteral("ANALYZE %1").arg(table));
    } else {
        c.BeginTrans();
        // The recursive CTE counts i from 1 to ROWS. The note's hex(randomblob(16)) gives 32 hex
        // characters, the same length as md5 on PostgreSQL, so both databases carry the same text
        // sizes although SQLite's notes differ from run to run.
        c.Execute(QStringLiteral(
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                      "INSERT INTO %1 SELECT i, '社員' || (i %% 997) || '番の名前です', (i %% 100000) / 100.0, "
                      "date('2000-01-01', '+' || (i %% 9000) || ' days'), "
                      "datetime('2000-01-01 00:00:00', '+' || (i * 61) || ' seconds'), "
                      "'note ' || hex(randomblob(16)) || ' 備考テキスト', i %% 1000, (i %% 1000) / 8.0 FROM n")
                      .arg(table)
                      .arg(rows)
                      .replace(QLatin1String("%%"), QLatin1String("%")));
        c.CommitTrans();
    }
}

// Elapsed nanoseconds divided by 1e6, so fractions of a millisecond are kept.
template <typename Fn> double Millis(Fn fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

// The best of RUNS timings: other load on the machine only ever adds time.
template <typename Fn> double Best(int runs, Fn fn)
{
    // Starts far above any timing, so the first run always replaces it; RUNS of 0 or less returns
    // 1e300.
    double best = 1e300;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, Millis(fn));
    return best;
}

// Opens TABLE and reads every field's text of its first ROWS records; returns a checksum.
qint64 OpenAndRead(TConnection &c, const QString &table, int rows)
{
    TQuery q(&c);
    q.SQL() << QStringLiteral("SELECT * FROM %1").arg(table);
    q.Open();
    qint64 sum = 0;
    int n = 0;
    // ROWS below 0 reads every record to Eof; ROWS = 50 stops after the record at index 49.
    // Summing the text lengths makes every field's text actually be built.
    for (; !q.Eof() && (rows < 0 || n < rows); q.Next(), ++n)
        for (int f = 0; f < q.FieldCount(); ++f)
            sum += q.Fields(f)->AsString().size();
    return sum;
}

// The minimal raw ODBC walk: SQLFetch and SQLGetData of every column as wide text.
qint64 RawWalk(TConnection &c, const QString &table)
{
    const zarn::odbc::THandle stmt = c.NewStatement();
    const SQLHSTMT h = stmt;
    QString sql = QStringLiteral("SELECT * FROM %1").arg(table);
    // The query goes in as the QString's UTF-16 buffer, ended by SQL_NTS; a failure throws the
    // program's error, which main reports with exit code 1.
    if (!SQL_SUCCEEDED(SQLExecDirectW(h, reinterpret_cast<SQLWCHAR *>(const_cast<ushort *>(sql.utf16())), SQL_NTS)))
        throw EZarnError(QStringLiteral("raw walk failed"));
    SQLSMALLINT cols = 0;
    SQLNumResultCols(h, &cols);
    // sizeof buf is in bytes. One SQLGetData call per column reads at most this much, and any
    // longer text is not read further.
    SQLWCHAR buf[1024];
    qint64 sum = 0;
    while (SQL_SUCCEEDED(SQLFetch(h))) {
        for (SQLUSMALLINT i = 1; i <= cols; ++i) {
            SQLLEN ind = 0;
            SQLGetData(h, i, SQL_C_WCHAR, buf, sizeof buf, &ind);
            // ind is the field's length in bytes, and it is SQL_NULL_DATA (negative) for NULL,
            // which is skipped. A 10-character name gives ind = 20 and adds 10.
            if (ind > 0)
                sum += ind / 2;
        }
    }
    return sum;
}

// Times are in milliseconds; the three memory figures are in MB. BaseMb is the high-water mark
// before the query opens.
struct TFigures {
    double Open1M = 0, Open1k = 0, Walk = 0, Raw = 0, PayloadMb = 0, PeakMb = 0, BaseMb = 0;
};

// Child process: opens the big table, fetches every row, reports the peak memory and the payload.
int MemoryChild(const TDb &db)
{
    TConnection c;
    Connect(c, db);
    // VmHWM only ever rises, so base is the peak before opening, and the later reading covers Open
    // and RecordCount but not the payload loop that follows.
    double base = PeakRssMb();
    TQuery q(&c);
    q.SQL() << QStringLiteral("SELECT * FROM zb_big");
    q.Open();
    int count = q.RecordCount();
    double peak = PeakRssMb();
    qint64 payload = 0;
    for (int r = 0; r < count; ++r)
        for (int f = 0; f < q.FieldCount(); ++f)
            payload += q.CellText(r, f).toUtf8().size();
    // Exactly four space-separated numbers, "count base peak payload", which Measure parses from
    // this process's stdout.
    std::printf("%d %.1f %.1f %.1f\n", count, base, peak, double(payload) / (1024.0 * 1024.0));
    return 0;
}

// Times the walks on this connection, then measures memory in a fresh child process of SELF,
// because the peak reading here already includes the timed walks. The tables must stay until the
// child has finished reading zb_big.
TFigures Measure(const TDb &db, const QString &self, const QStringList &childArgs)
{
    TFigures r;
    TConnection c;
    Connect(c, db);
    std::fprintf(stderr, "%s: creating tables...\n", qPrintable(db.Name));
    CreateTable(c, db, QStringLiteral("zb_big"), BigRows);
    CreateTable(c, db, QStringLiteral("zb_small"), SmallRows);
    std::fprintf(stderr, "%s: measuring...\n", qPrintable(db.Name));
    // Runs once untimed before any timed run.
    OpenAndRead(c, QStringLiteral("zb_small"), 50); // warm-up
    r.Open1M = Best(5, [&] { OpenAndRead(c, QStringLiteral("zb_big"), 50); });
    r.Open1k = Best(5, [&] { OpenAndRead(c, QStringLiteral("zb_small"), 50); });
    qint64 a = 0, b = 0;
    // Raw runs before the data layer walk. The checksums a and b are kept only so the lambdas have
    // somewhere to store them.
    r.Raw = Best(3, [&] { b = RawWalk(c, QStringLiteral("zb_big")); });
    r.Walk = Best(3, [&] { a = OpenAndRead(c, QStringLiteral("zb_big"), -1); });
    (void)a;
    (void)b;
    QProcess p;
    p.start(self, childArgs);
    // Waits with no time limit. If the child's output is not four fields, the memory figures stay
    // 0 and its stderr is printed instead.
    p.waitForFinished(-1);
    QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
    if (v.size() == 4) {
        r.BaseMb = v[1].toDouble();
        r.PeakMb = v[2].toDouble();
        r.PayloadMb = v[3].toDouble();
    } else {
        std::fprintf(stderr, "memory child failed: %s\n", p.readAllStandardError().constData());
    }
    c.Execute(QStringLiteral("DROP TABLE zb_big"));
    c.Execute(QStringLiteral("DROP TABLE zb_small"));
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ZarnTest::InitOdbc();
    QStringList args = app.arguments();
    // Child mode is "--memory <lite|pg> <sqlite file>". The child registers the DSN on the
    // parent's file so that it sees the parent's zb_big, while the parent uses a file in a
    // temporary folder.
    QString sqliteFile = args.size() > 3 && args[1] == QLatin1String("--memory") ? args[3] : QString();
    QTemporaryDir dir;
    if (sqliteFile.isEmpty())
        sqliteFile = dir.path() + QStringLiteral("/bench.db");
    ZarnTest::AddSqliteDsn(QStringLiteral("zbench"), sqliteFile);
    TDb lite{QStringLiteral("SQLite"), QStringLiteral("zbench"), QString(), QString(), false};
    TDb pg{QStringLiteral("PostgreSQL"), ZarnTest::PgDsn(), ZarnTest::PgUser(), ZarnTest::PgPassword(), true};
    try {
        if (args.size() > 3 && args[1] == QLatin1String("--memory"))
            return MemoryChild(args[2] == QLatin1String("pg") ? pg : lite);
        // args[0] is this program, started again as the memory child. The SQLite file is passed to
        // the pg child too, where it only backs the unused DSN.
        TFigures s = Measure(lite, args[0], {QStringLiteral("--memory"), QStringLiteral("lite"), sqliteFile});
        TFigures p = Measure(pg, args[0], {QStringLiteral("--memory"), QStringLiteral("pg"), sqliteFile});
        auto row = [](const char *label, double a, double b, const char *target) {
            std::printf("%-44s %12.1f %12.1f   %s\n", label, a, b, target);
        };
        std::printf("\nData layer benchmark: %d rows x 8 columns (and %d rows); times are the best of 5 (a) or 3 (b)"
                    " runs\n\n",
                    BigRows, SmallRows);
        std::printf("%-44s %12s %12s   %s\n", "figure", "SQLite", "PostgreSQL", "target");
        row("(a) open + first 50 rows, 1M-row result (ms)", s.Open1M, p.Open1M, "");
        row("(a) open + first 50 rows, 1k-row result (ms)", s.Open1k, p.Open1k, "");
        std::printf("%-44s %12.2f %12.2f   %s\n", "(a) ratio 1M / 1k", s.Open1M / s.Open1k, p.Open1M / p.Open1k,
                    "<= 2");
        row("(b) walk, every field's text, data layer (ms)", s.Walk, p.Walk, "");
        row("(b) walk, raw SQLFetch + SQLGetData (ms)", s.Raw, p.Raw, "");
        std::printf("%-44s %12.2f %12.2f   %s\n", "(b) ratio data layer / raw", s.Walk / s.Raw, p.Walk / p.Raw,
                    "<= 1.2");
        row("(c) UTF-8 payload of all fields (MB)", s.PayloadMb, p.PayloadMb, "");
        row("(c) resident memory before opening (MB)", s.BaseMb, p.BaseMb, "");
        row("(c) peak resident memory, all rows (MB)", s.PeakMb, p.PeakMb, "");
        // The same rule as bench::Memory: a 120 MB payload gives 1.5 x 120 + 40 = 220 MB.
        row("(c) limit 1.5 x payload + 40 MB (MB)", 1.5 * s.PayloadMb + 40, 1.5 * p.PayloadMb + 40, "peak <= limit");
        // &= keeps every check running and printing after a failure. For example, Open1M 3.0
        // against Open1k 2.0 is a ratio of 1.5, which passes "<= 2".
        bool ok = true;
        for (const auto &[db, f] : {std::pair<QString, const TFigures *>{QStringLiteral("SQLite"), &s},
                                    {QStringLiteral("PostgreSQL"), &p}}) {
            ok &= bench::Ratio(QStringLiteral("data layer: open + 50 rows of 1,000,000 (%1)").arg(db), f->Open1M,
                               QStringLiteral("open + 50 rows of 1,000"), f->Open1k, 2);
            ok &= bench::Ratio(QStringLiteral("data layer: walk of 1,000,000 x 8, every text (%1)").arg(db),
                               f->Walk, QStringLiteral("raw SQLFetch + SQLGetData"), f->Raw, 1.2);
            ok &= bench::Memory(QStringLiteral("data layer: peak memory, 1,000,000 rows (%1)").arg(db), f->PeakMb,
                                f->PayloadMb);
        }
        return ok ? 0 : 1;
    } catch (const EZarnError &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
