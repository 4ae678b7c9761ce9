// Record operations against raw ODBC loops doing the same work, in one run on SQLite:
//  (a) select all + copy of 100,000 records x 8 columns against SQLFetch + SQLGetData (wide text)
//      building the same text;
//  (b) paste of 10,000 records against a prepared INSERT with 8 bound parameters, one auto-committed
//      row at a time as the paste stores them.
// Run with the test environment started: scripts/testdb.sh start build/testenv, then
// ZARN_TESTENV=build/testenv build/bench/bench_records [records] [pasted] [durable].
#include "BenchOdbc.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/ui/Clock.h"
#include "results/RecordOps.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <vector>

using namespace zarn;
using bench::Check;

namespace {

// The progress window's cost when hidden: one tick read and one comparison per step.
class TTickProgress : public TProgress {
public:
    // Sets the deadline 2000 ticks ahead; the label and total are ignored.
    void Start(const QString &, int) override { FNext = GetTickCount() + 2000; }
    void Step(int count) override
    {
        // The unsigned difference read as signed stays correct when the tick counter wraps: with
        // FNext 0xFFFFFF00 and a tick of 0x10, the difference is 0x110, which is positive. FNext
        // is not moved forward, so once the deadline passes, every later step stores its count.
        if (int32_t(GetTickCount() - FNext) > 0)
            FLast = count;
    }
    void End() override {}
    // The count of the last step seen after the deadline; it stays zero if the work ends within
    // 2000 ticks.
    int FLast = 0;

private:
    uint32_t FNext = 0;
};

// An ODBC 3 environment and one connection opened by DSN with no user or password, used by the raw
// loops without the data layer.
struct TRawDb {
    SQLHENV Env = SQL_NULL_HENV;
    SQLHDBC Dbc = SQL_NULL_HDBC;
    explicit TRawDb(const QString &dsn)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Env);
        // The version attribute is set before the connection handle is allocated on this
        // environment.
        SQLSetEnvAttr(Env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, Env, &Dbc);
        QByteArray d = dsn.toUtf8();
        // The DSN is passed to the narrow connect as null-terminated UTF-8 bytes.
        Check(SQLConnectA(Dbc, reinterpret_cast<SQLCHAR *>(d.data()), SQL_NTS, nullptr, 0, nullptr, 0),
              SQL_HANDLE_DBC, Dbc, "connect");
    }
    // Frees in reverse order: disconnect, then the connection handle, then the environment.
    ~TRawDb()
    {
        SQLDisconnect(Dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, Dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, Env);
    }
};

// The copy text built straight from the driver: header, then every row's cells as wide text.
QString RawCopy(TRawDb &db, const QString &sql)
{
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, db.Dbc, &st);
    std::u16string w = sql.toStdU16String();
    // The statement goes to the driver as null-terminated UTF-16 text.
    Check(SQLExecDirectW(st, reinterpret_cast<SQLWCHAR *>(w.data()), SQL_NTS), SQL_HANDLE_STMT, st, "select");
    SQLSMALLINT cols = 0;
    SQLNumResultCols(st, &cols);
    QStringList names;
    for (SQLSMALLINT c = 1; c <= cols; ++c) {
        SQLWCHAR name[256];
        SQLSMALLINT len, type, digits, nullable;
        SQLULEN size;
        // Reads names of up to 255 wide characters; len, in characters, sizes each header cell.
        SQLDescribeColW(st, c, name, 256, &len, &type, &size, &digits, &nullable);
        names << QString::fromUtf16(reinterpret_cast<const char16_t *>(name), len);
    }
    // The header row uses the same layout as the data rows: cells joined by TAB, then CR LF.
    QString text = names.join(u'\t') + QStringLiteral("\r\n");
    std::vector<SQLWCHAR> buf(4096);
    // The loop ends at SQL_NO_DATA and also at any return other than SQL_SUCCESS.
    while (SQLFetch(st) == SQL_SUCCESS) {
        for (SQLSMALLINT c = 1; c <= cols; ++c) {
            if (c > 1)
                text += u'\t';
            SQLLEN ind = 0;
            SQLRETURN rc =
                SQLGetData(st, c, SQL_C_WCHAR, buf.data(), SQLLEN(buf.size() * sizeof(SQLWCHAR)), &ind);
            Check(rc, SQL_HANDLE_STMT, st, "get data");
            // Only a positive length adds text, so a NULL (negative indicator) and an empty string
            // both leave an empty cell between the tabs.
            if (ind > 0)
                text += QString::fromUtf16(reinterpret_cast<const char16_t *>(buf.data()),
                                           qsizetype(ind / sizeof(SQLWCHAR)));
        }
        // Every row, the last included, ends in CR LF.
        text += QStringLiteral("\r\n");
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return text;
}

// The pasted lines stored with INSERTs, every cell bound as wide text (empty: NULL): one prepared
// statement, or (PREPARED false) a statement and an SQLExecDirect per row, as the data layer posts.
int RawPaste(TRawDb &db, const QString &table, const QStringList &lines, int columns, bool prepared)
{
    QStringList marks;
    for (int c = 0; c < columns; ++c)
        marks << QStringLiteral("?");
    // With 3 columns this builds "INSERT INTO t VALUES (?,?,?)".
    std::u16string w =
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(u',')).toStdU16String();
    // Each parameter gets a slot of 256 wide units, bound with a column size of 255.
    const int width = 256;
    // The slots lie end to end; column c starts at c * width.
    std::vector<SQLWCHAR> values(size_t(columns) * width);
    std::vector<SQLLEN> inds(static_cast<size_t>(columns));
    SQLHSTMT st = SQL_NULL_HSTMT;
    // Allocates a new statement into st and binds every column's slot and indicator to it. The
    // vectors are never resized, so the bound addresses stay valid for every execute.
    auto bind = [&] {
        SQLAllocHandle(SQL_HANDLE_STMT, db.Dbc, &st);
        for (int c = 0; c < columns; ++c)
            Check(SQLBindParameter(st, SQLUSMALLINT(c + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                   width - 1, 0, &values[size_t(c) * width], width * sizeof(SQLWCHAR),
                                   &inds[size_t(c)]),
                  SQL_HANDLE_STMT, st, "bind");
    };
    // In prepared mode the binding and the prepare happen once, and each row only refills the
    // buffers and executes.
    if (prepared) {
        bind();
        Check(SQLPrepareW(st, reinterpret_cast<SQLWCHAR *>(w.data()), SQL_NTS), SQL_HANDLE_STMT, st,
              "prepare");
    }
    int stored = 0;
    // Starts at 1 to skip the header line. Each later line must split into at least COLUMNS cells.
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines.at(i).split(u'\t');
        for (int c = 0; c < columns; ++c) {
            const QString &cell = cells.at(c);
            if (cell.isEmpty()) {
                // An empty cell is sent as NULL; the text left in the slot from an earlier row is
                // ignored.
                inds[size_t(c)] = SQL_NULL_DATA;
                continue;
            }
            std::copy_n(reinterpret_cast<const SQLWCHAR *>(cell.utf16()), cell.size(),
                        &values[size_t(c) * width]);
            // The text is copied without a terminator, and its length goes in bytes: 5 characters
            // give 10.
            inds[size_t(c)] = SQLLEN(cell.size() * sizeof(SQLWCHAR));
        }
        if (prepared) {
            Check(SQLExecute(st), SQL_HANDLE_STMT, st, "insert");
        } else {
            // In direct mode each row gets its own statement, which is bound, executed and freed
            // before the next row.
            bind();
            Check(SQLExecDirectW(st, reinterpret_cast<SQLWCHAR *>(w.data()), SQL_NTS), SQL_HANDLE_STMT, st,
                  "insert");
            SQLFreeHandle(SQL_HANDLE_STMT, st);
        }
        ++stored;
    }
    if (prepared)
        SQLFreeHandle(SQL_HANDLE_STMT, st);
    return stored;
}

// Converts nanoseconds to fractional milliseconds. The timer is not restarted here, so successive
// reads after one start are cumulative.
double Ms(QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A count that is not a number reads as 0 through atoi.
    const int records = argc > 1 ? atoi(argv[1]) : 100000;
    const int pasted = argc > 2 ? atoi(argv[2]) : 10000;
    ZarnTest::InitOdbc();
    // Each pasted record is committed on its own; with the driver's default synchronous writes
    // both loops measure the disk's flush time alone. "durable" keeps it.
    const bool durable = argc > 3 && QByteArray(argv[3]) == "durable";
    QString dsn = ZarnTest::SqliteDsn();
    // Unless "durable" is given, a DSN section with SyncPragma=OFF is appended to the file named
    // by ODBCINI, pointing at a database in the temporary directory.
    if (!durable) {
        QFile ini(QString::fromLocal8Bit(qgetenv("ODBCINI")));
        if (!ini.open(QIODevice::Append))
            qFatal("cannot write the ODBC file");
        ini.write(QStringLiteral("\n[zbench]\nDriver=SQLite3\nDatabase=%1/bench.db\nSyncPragma=OFF\n")
                      .arg(ZarnTest::TempDir())
                      .toUtf8());
        dsn = QStringLiteral("zbench");
    }
    const QString columns =
        QStringLiteral("id INTEGER, name VARCHAR(20), amount NUMERIC(10,2), d DATE, ts TIMESTAMP, "
                       "note VARCHAR(100), qty INTEGER, ratio REAL");
    // Ordering by id makes both copies list the rows in the same order.
    const QString select = QStringLiteral("SELECT * FROM bench_rec ORDER BY id");

    TConnection conn;
    conn.Open(dsn, QString(), QString(), false);
    conn.Execute(QStringLiteral("CREATE TABLE bench_rec (%1)").arg(columns));
    // Each paste method gets its own table of the same shape, so each starts empty.
    for (const char *t : {"bench_paste_ours", "bench_paste_raw", "bench_paste_direct"})
        conn.Execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(t), columns));
    // A recursive CTE yields ids 1 to records. For x = 4 this gives amount 5.00, date 2000-01-05,
    // time stamp 2000-01-01 08:02:28, qty 4 and ratio 4/7.0.
    conn.Execute(
        QStringLiteral("INSERT INTO bench_rec WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                       "WHERE x < %1) SELECT x, '社員' || x, round(x * 1.25, 2), "
                       "date('2000-01-01', '+' || (x % 3650) || ' days'), "
                       "datetime('2000-01-01 08:00:00', '+' || (x * 37) || ' seconds'), "
                       "'備考テキスト ' || hex(randomblob(20)), x % 97, x / 7.0 FROM c")
            .arg(records));

    std::printf("records: %d x 8 columns; pasted: %d (SQLite, synchronous writes %s)\n", records, pasted,
                durable ? "on" : "off");

    // (a) select all + copy
    TTickProgress progress;
    // One timer spans the open, the select all and the copy; selectMs is read before the copy, so
    // the copy's time is the difference.
    QElapsedTimer t;
    t.start();
    TQuery query(&conn);
    query.SQL() = QStringList{select};
    query.Open();
    TRecordOpsEnv env;
    env.DataSet = &query;
    env.Progress = &progress;
    TRecordSelection selection;
    SelectAllRecords(env, selection);
    const double selectMs = Ms(t);
    const QString ours = *CopyRecords(env, selection, 0);
    const double oursMs = Ms(t);

    // The raw connection is opened before the timer restarts, so connecting is not counted.
    TRawDb raw(dsn);
    t.restart();
    const QString rawText = RawCopy(raw, select);
    const double rawMs = Ms(t);
    // The texts differ only where the copy rules format dates and date-times.
    const qsizetype oursLines = ours.count(QStringLiteral("\r\n")),
                    rawLines = rawText.count(QStringLiteral("\r\n"));
    std::printf(
        "(a) select all + copy: ours %.0f ms (open + select all %.0f, copy %.0f), raw %.0f ms, ratio %.2f; "
        "%lld lines (raw %lld), %lld chars\n",
        oursMs, selectMs, oursMs - selectMs, rawMs, oursMs / rawMs, qlonglong(oursLines), qlonglong(rawLines),
        qlonglong(ours.size()));
    // The source query is closed before env is pointed at the paste target.
    query.Close();

    // (b) paste
    QStringList lines = ours.split(QStringLiteral("\r\n"));
    // Keeps the header plus the first PASTED records.
    lines = lines.mid(0, pasted + 1);
    const QString pasteText = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    TQuery target(&conn);
    target.SQL() = QStringList{QStringLiteral("SELECT * FROM bench_paste_ours")};
    t.restart();
    // Opening the target falls inside the timed span, so the paste figure includes it.
    target.Open();
    env.DataSet = &target;
    const int stored = PasteRecords(env, pasteText);
    const double pasteMs = Ms(t);
    t.restart();
    // Each raw loop is given the same lines, including the header that it skips, and 8 columns.
    const int rawStored = RawPaste(raw, QStringLiteral("bench_paste_raw"), lines, 8, true);
    const double rawPasteMs = Ms(t);
    t.restart();
    RawPaste(raw, QStringLiteral("bench_paste_direct"), lines, 8, false);
    const double directMs = Ms(t);
    std::printf("(b) paste: ours %.0f ms (%d records), raw prepared %.0f ms (%d records), ratio %.2f; "
                "raw with SQLExecDirect per row %.0f ms, ratio %.2f\n",
                pasteMs, stored, rawPasteMs, rawStored, pasteMs / rawPasteMs, directMs, pasteMs / directMs);
    target.Close();
    // All four tables are dropped so a later run can create them again.
    for (const char *t : {"bench_rec", "bench_paste_ours", "bench_paste_raw", "bench_paste_direct"})
        conn.Execute(QStringLiteral("DROP TABLE %1").arg(QLatin1String(t)));
    return 0;
}
