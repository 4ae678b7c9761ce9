// CSV and xlsx export of 100,000 records x 8 columns from SQLite: the time to fetch the result,
// then each export on the fetched records, with the file sizes and the peak memory.
// Run with the test environment started: scripts/testdb.sh start build/testenv, then
// ZARN_TESTENV=build/testenv build/bench/bench_export [records].
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/excel/Opener.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Prompt.h"
#include "results/CsvIO.h"
#include "results/ExcelExport.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using namespace zarn;

namespace
{

// The progress window's cost while hidden: one tick read and one comparison per step.
class TTickProgress : public TProgress
{
public:
    // Marks a point 2 s ahead. Step compares as a signed 32-bit difference, so it still works when
    // the tick count wraps: a tick of 0xFFFFFF00 against a mark of 0x500 gives a negative value
    // and does not count as past.
    void Start(const QString &, int) override { FNext = GetTickCount() + 2000; }
    void Step(int count) override
    {
        if (int32_t(GetTickCount() - FNext) > 0)
            FLast = count;
    }
    void End() override {}

private:
    uint32_t FNext = 0;
    int FLast = 0;
};

long PeakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // ru_maxrss is in kB on Linux; integer division gives whole MB, rounded down.
    return u.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, so the run needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? atoi(argv[1]) : 100000;
    ZarnTest::InitOdbc();
    // Prompts are recorded instead of shown; TakeAsked prints each one at the end.
    TPrompt::Instance().SetScripted(true);
    // Reports the spreadsheet as opened without opening anything.
    SetSpreadsheetOpener([](const QString &) { return true; });

    TConnection connection;
    connection.Open(ZarnTest::SqliteDsn(), QString(), QString(), false);
    connection.Execute(QStringLiteral("DROP TABLE IF EXISTS bench_export"));
    connection.Execute(QStringLiteral(
        "CREATE TABLE bench_export (id INTEGER, code VARCHAR(10), name VARCHAR(40), note VARCHAR(60), "
        "qty INTEGER, price REAL, born DATE, flag VARCHAR(1))"));
    // The table is dropped first, so each run starts from exactly RECORDS rows. For i = 5, a row
    // gets code 'C00000005', price 6.25 and flag 'Y' (5 % 2 = 1). Its note holds a comma and
    // quotes for the CSV writer.
    connection.Execute(QStringLiteral(
        "INSERT INTO bench_export WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "SELECT i, printf('C%08d', i), '社員 ' || i || ' 番', "
        "'note, with \"quotes\" and blanks ' || (i % 97), i % 1000, i * 1.25, "
        "date('2000-01-01', '+' || (i % 9000) || ' days'), CASE WHEN i % 2 THEN 'Y' ELSE 'N' END FROM n")
                           .arg(records));

    TQuery query(&connection);
    query.SetSQL({QStringLiteral("SELECT * FROM bench_export ORDER BY id")});
    QElapsedTimer t;
    t.start();
    query.Open();
    // Last fetches every record inside the timed span, so both exports work on records that are
    // already fetched.
    query.Last();
    const qint64 fetchMs = t.elapsed();

    QTemporaryDir dir;
    TTickProgress progress;
    TCsvEnv csv;
    csv.Connection = &connection;
    csv.DataSet = &query;
    csv.Progress = &progress;
    const QString csvPath = dir.filePath(QStringLiteral("bench.csv"));
    t.restart();
    const TCsvResult c = CsvExport(csv, csvPath, false);
    const qint64 csvMs = t.elapsed();

    TExcelEnv xl;
    xl.Connection = &connection;
    xl.DataSet = &query;
    xl.Progress = &progress;
    xl.OutputFolder = dir.filePath(QStringLiteral("xl"));
    TExcelOptions options;
    // The chained assignment sets all three options to true.
    options.XlColType = options.XlColSize = options.XlRowNum = true;
    t.restart();
    const TExcelResult x = ExcelExport(xl, options, ExcelAll);
    const qint64 xlMs = t.elapsed();

    std::printf("records x columns : %d x %d\n", records, query.FieldCount());
    std::printf("open + fetch all  : %lld ms\n", fetchMs);
    std::printf("CSV export        : %lld ms, %d records, %.1f MB%s\n", csvMs, c.Records,
                QFileInfo(csvPath).size() / 1048576.0, c.Ok ? "" : " (FAILED)");
    std::printf("xlsx export       : %lld ms, %d records, %.1f MB%s\n", xlMs, x.Records,
                QFileInfo(x.FileName).size() / 1048576.0, x.Ok ? "" : " (FAILED)");
    std::printf("peak RSS          : %ld MB\n", PeakRssMb());
    for (const TPrompt::TAsked &a : TPrompt::Instance().TakeAsked())
        std::printf("message           : %s\n", qPrintable(a.Text));
    // Exits with 0 only when both exports report success.
    return c.Ok && x.Ok ? 0 : 1;
}
