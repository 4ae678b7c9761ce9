// The result set's long loops and large results through the program's own windows (offscreen),
// each against a yardstick measured in the same run:
//  - data search over all records of 100,000 x 3 with the progress window showing, against the
//    same search with the window never shown;
//  - CSV import of 100,000 lines against a raw prepared-INSERT loop committing each row, as the
//    import does (SQLite with synchronous writes off, and PostgreSQL);
//  - CSV export (fetch + write) of 100,000 x 8 against `sqlite3 -csv` and `psql \copy ... TO` with
//    CSV format, whole processes, and against the data layer's own fetch of the same records;
//  - spreadsheet export of 100,000 x 8 against a raw libxlsxwriter loop writing the same cells;
//  - Ctrl+End on a 1,000,000-row result against the data layer reading every row (Last);
//  - scrolling the grid to the end of a 120,000-row result by dragging the scroll bar;
//  - the peak memory of each, against 1.5 x the payload + 40 MB.
// Every measurement runs in a child process of its own (for its peak memory); times are the best
// of the runs (2; 3 for the imports and 5 for the exports, which alternate with their yardsticks). Run with the test databases up (bench/run-all.sh does all of it):
//   ZARN_TESTENV=build/testenv build/bench/bench_loops
#include "BenchOdbc.h"
#include "BenchReport.h"
#include "controls/ZarnDBGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/editor/Editor.h"
#include "platform/excel/Opener.h"
#include "platform/text/Cp932.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Errors.h"
#include "platform/ui/Prompt.h"
#include "results/CsvIO.h"
#include "results/CsvLine.h"
#include "results/DataSearchDialog.h"
#include "results/ExcelExport.h"
#include "results/ProgressWindow.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/MainWindow.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <xlsxwriter.h>

using namespace zarn;
using bench::Check;
using bench::TDb;

namespace
{

constexpr int SearchRows = 100000;
constexpr int Records = 100000;
constexpr int BigRows = 1000000;
constexpr int ScrollRows = 120000;
constexpr int Runs = 2;
constexpr int ExportRuns = 5;
constexpr int ImportRuns = 3;

const char *Columns = "id INTEGER, code VARCHAR(10), name VARCHAR(40), note VARCHAR(60), qty INTEGER, "
                      "price NUMERIC(12,2), born DATE, flag VARCHAR(1)";

double Ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

uint32_t RealTick()
{
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// Forgets the peak resident memory so far, so that the next peak is the operation's.
void ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QString EnvDir()
{
    return QString::fromLocal8Bit(qgetenv("ZARN_TESTENV"));
}

QProcessEnvironment PgProcessEnv()
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    QFile f(EnvDir() + QStringLiteral("/pg.env"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                e.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)).trimmed());
        }
    return e;
}

// The databases: SQLite on a file of the run with synchronous writes off (each row is committed on
// its own, and the disk's flush time is not the program's), and the test PostgreSQL.
TDb Lite(const QString &file)
{
    QFile ini(QString::fromLocal8Bit(qgetenv("ODBCINI")));
    if (!ini.open(QIODevice::Append))
        qFatal("cannot write the ODBC file");
    ini.write(QStringLiteral("\n[zloops]\nDriver=SQLite3\nDatabase=%1\nSyncPragma=OFF\n").arg(file).toUtf8());
    return {QStringLiteral("SQLite"), QStringLiteral("zloops"), QString(), QString(), false};
}

TDb Pg()
{
    return {QStringLiteral("PostgreSQL"), ZarnTest::PgDsn(), ZarnTest::PgUser(), ZarnTest::PgPassword(),
            true};
}

// ---- Set-up (parent).

void CreateTable(TConnection &c, const TDb &db, const QString &table, int rows)
{
    c.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    c.Execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, QLatin1String(Columns)));
    if (rows == 0)
        return;
    if (db.Pg) {
        c.Execute(
            QStringLiteral("INSERT INTO %1 SELECT i, 'C' || lpad(i::text, 8, '0'), '社員 ' || i || ' 番', "
                           "'note, with \"quotes\" and blanks ' || (i % 97), i % 1000, i * 1.25, "
                           "DATE '2000-01-01' + (i % 9000), CASE WHEN i % 2 = 1 THEN 'Y' ELSE 'N' END "
                           "FROM generate_series(1, %2) AS s(i)")
                .arg(table)
                .arg(rows));
        c.Execute(QStringLiteral("ANALYZE %1").arg(table));
        return;
    }
    c.BeginTrans();
    c.Execute(QStringLiteral("INSERT INTO %1 WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < %2) SELECT i, printf('C%08d', i), '社員 ' || i || ' 番', "
                             "'note, with \"quotes\" and blanks ' || (i % 97), i % 1000, i * 1.25, "
                             "date('2000-01-01', '+' || (i % 9000) || ' days'), "
                             "CASE WHEN i % 2 THEN 'Y' ELSE 'N' END FROM n")
                  .arg(table)
                  .arg(rows));
    c.CommitTrans();
}

// ---- The program (child).

// Starts the program's windows on DB with SQL shown in the result grid.
void StartProgram(ZarnTest::TProgramHome &home, const TDb &db, const QString &sql)
{
    home.Start();
    SetSpreadsheetOpener([](const QString &) { return true; });
    Form1->resize(800, 600);
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1))
        qFatal("the main window is not shown");
    Form1->BoxOdbc->setEditText(db.Dsn);
    ZarnTest::AnswerLogin(db.User, db.Password);
    Form1->BtnConn->click();
    if (!Form1->Connected())
        qFatal("cannot connect to %s", qPrintable(db.Dsn));
    Form1->Memo->SetLines({sql});
    if (!sql.isEmpty()) {
        Form1->BtnExec->click();
        if (!Form1->Query1->Active())
            qFatal("cannot open %s", qPrintable(sql));
    }
    QCoreApplication::processEvents();
    TPrompt::Instance().Clear();
}

void RunSql(const QString &sql)
{
    Form1->Memo->SetLines({sql});
    Form1->BtnExec->click();
    if (!Form1->Query1->Active())
        qFatal("cannot open %s", qPrintable(sql));
}

// UTF-8 bytes of every field's text of the result, in MB.
double PayloadMb(TDataSet *ds)
{
    qint64 bytes = 0;
    for (int r = 0; r < ds->LoadedCount(); ++r)
        for (int f = 0; f < ds->FieldCount(); ++f)
            bytes += ds->CellText(r, f).toUtf8().size();
    return double(bytes) / 1048576.0;
}

TCsvEnv CsvEnv()
{
    const TRecordOpsEnv records = Form1->RecordOpsEnv();
    return {Form1->ODBC.get(), Form1->Query1.get(), records.ColumnVisible, &Form1->DBGrid1->SelectedRows(),
            records.Progress};
}

void CheckNoMessageBut(const QString &expected)
{
    for (const TPrompt::TAsked &a : TPrompt::Instance().TakeAsked())
        if (!a.Text.startsWith(expected))
            qFatal("unexpected message: %s", qPrintable(a.Text));
}

// Data search over all records, with the window never shown and then showing from the first step.
int ChildSearch(const TDb &db)
{
    ZarnTest::TProgramHome home;
    StartProgram(home, db, QString());
    ResetPeak();
    const double base = bench::RssMb();
    RunSql(QStringLiteral("SELECT id, name, note FROM lp_search ORDER BY id"));
    Form1->Query1->Last();
    Form6->FFindText = QStringLiteral("見つからない");
    Form6->FFindArea = faAllRecords;
    double best[2] = {1e300, 1e300};
    // Runs of some 30 ms each: the best of several, alternating, so that other load cancels out.
    for (int run = 0; run < 7; ++run)
        for (int shown = 0; shown < 2; ++shown) {
            Form1->Query1->First();
            Form1->DBGrid1->FollowDataSet();
            QCoreApplication::processEvents();
            const uint32_t start = RealTick();
            int reads = 0;
            // Shown: every read after the start is past the first two seconds.
            SetTickSource([&] { return shown && reads++ > 0 ? RealTick() + 2500 : start; });
            QElapsedTimer t;
            t.start();
            Form1->SearchDataForward();
            best[shown] = std::min(best[shown], Ms(t));
            SetTickSource({});
            if (Form1->Query1->RecNo() != SearchRows)
                qFatal("the search did not visit every record");
            if (shown && !reads)
                qFatal("the progress window was not used");
        }
    CheckNoMessageBut(QString());
    const double peak = bench::PeakMb() - base;
    std::printf("%.3f %.3f %.3f %.3f\n", best[1], best[0], peak, PayloadMb(Form1->Query1.get()));
    return 0;
}

// CSV import of FILE into the empty lp_imp shown in the grid.
int ChildImport(const TDb &db, const QString &file)
{
    ZarnTest::TProgramHome home;
    StartProgram(home, db, QString());
    ResetPeak();
    const double base = bench::RssMb();
    RunSql(QStringLiteral("SELECT * FROM lp_imp"));
    QElapsedTimer t;
    t.start();
    const TCsvResult r = CsvImport(CsvEnv(), file);
    const double ms = Ms(t);
    if (!r.Ok)
        qFatal("import failed after %d records: %s", r.Records,
               qPrintable(TPrompt::Instance().Asked().value(0).Text));
    CheckNoMessageBut(QStringLiteral("終了しました"));
    const double peak = bench::PeakMb() - base;
    std::printf("%.3f %.3f %.3f\n", ms, peak, PayloadMb(Form1->Query1.get()));
    return 0;
}

// CSV export of lp_rec: running the query, then writing every record to FILE.
int ChildExport(const TDb &db, const QString &file)
{
    ZarnTest::TProgramHome home;
    StartProgram(home, db, QString());
    // BENCH_EXPORT_WARMUPS=N runs the query N times in the session before the timed run: the
    // export of a session whose server process has done the work before.
    for (int i = 0; i < qEnvironmentVariableIntValue("BENCH_EXPORT_WARMUPS"); ++i)
        RunSql(QStringLiteral("SELECT * FROM lp_rec ORDER BY id"));
    ResetPeak();
    const double base = bench::RssMb();
    QElapsedTimer t;
    t.start();
    RunSql(QStringLiteral("SELECT * FROM lp_rec ORDER BY id"));
    const TCsvResult r = CsvExport(CsvEnv(), file, false);
    const double ms = Ms(t);
    if (!r.Ok || r.Records != Records)
        qFatal("export failed: %d records", r.Records);
    CheckNoMessageBut(QStringLiteral("100000件出力しました"));
    const double peak = bench::PeakMb() - base;
    std::printf("%.3f %.3f %.3f\n", ms, peak, PayloadMb(Form1->Query1.get()));
    return 0;
}

// The data layer alone: lp_rec opened and every row read, for the part of the export's time that
// fetching takes.
int ChildFetch(const TDb &db)
{
    TConnection c;
    c.Open(db.Dsn, db.User, db.Password, false);
    TQuery q(&c);
    q.SetSQL({QStringLiteral("SELECT * FROM lp_rec ORDER BY id")});
    QElapsedTimer t;
    t.start();
    q.Open();
    q.Last();
    std::printf("%.3f\n", Ms(t));
    return 0;
}

// The same cells written with libxlsxwriter alone: a header row of names, then each record from
// column B, numbers as numbers in "0_ ", texts in "@", the columns fitted as the export fits them.
double RawXlsx(const QString &file, const QStringList &names, const std::vector<bool> &numeric,
               const std::vector<std::vector<QByteArray>> &texts,
               const std::vector<std::vector<double>> &numbers)
{
    QElapsedTimer t;
    t.start();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(file);
    lxw_workbook *book = workbook_new_opt(name.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *text = workbook_add_format(book);
    format_set_num_format(text, "@");
    lxw_format *number = workbook_add_format(book);
    format_set_num_format(number, "0_ ");
    lxw_format *title = workbook_add_format(book);
    format_set_num_format(title, "@");
    format_set_pattern(title, LXW_PATTERN_SOLID);
    format_set_bg_color(title, 0xC0C0C0);
    const size_t n = names.size();
    std::vector<size_t> widths(n, 0);
    for (size_t k = 0; k < n; ++k)
        worksheet_set_column(sheet, lxw_col_t(k + 1), lxw_col_t(k + 1), LXW_DEF_COL_WIDTH,
                             numeric[k] ? number : text);
    for (size_t k = 0; k < n; ++k)
        worksheet_write_string(sheet, 0, lxw_col_t(k + 1), names[qsizetype(k)].toUtf8().constData(), title);
    for (size_t r = 0; r < texts.size(); ++r)
        for (size_t k = 0; k < n; ++k) {
            const QByteArray &cell = texts[r][k];
            if (cell.isEmpty())
                continue;
            widths[k] = std::max(widths[k], size_t(cell.size()));
            if (numeric[k])
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(k + 1), numbers[r][k], number);
            else
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(k + 1), cell.constData(), text);
        }
    for (size_t k = 0; k < n; ++k)
        worksheet_set_column(sheet, lxw_col_t(k + 1), lxw_col_t(k + 1), double(widths[k]) + 1,
                             numeric[k] ? number : text);
    if (workbook_close(book) != LXW_NO_ERROR)
        qFatal("raw xlsx failed");
    return Ms(t);
}

// Spreadsheet export of every record of lp_rec (already read), then the raw loop on the same
// cells.
int ChildXlsx(const TDb &db, const QString &folder)
{
    ZarnTest::TProgramHome home;
    StartProgram(home, db, QString());
    ResetPeak();
    const double base = bench::RssMb();
    RunSql(QStringLiteral("SELECT * FROM lp_rec ORDER BY id"));
    TDataSet *ds = Form1->Query1.get();
    ds->Last();
    TExcelEnv env;
    env.Connection = Form1->ODBC.get();
    env.DataSet = ds;
    env.Progress = Form1->RecordOpsEnv().Progress;
    env.OutputFolder = folder;
    TExcelOptions options; // field names, no row numbers, the sheet named by the time
    QElapsedTimer t;
    t.start();
    const TExcelResult r = ExcelExport(env, options, ExcelAll);
    const double ms = Ms(t);
    if (!r.Ok || r.Records != Records)
        qFatal("spreadsheet export failed: %d records", r.Records);
    const double peak = bench::PeakMb() - base;
    const double payload = PayloadMb(ds);

    QStringList names;
    std::vector<bool> numeric;
    for (int k = 0; k < ds->FieldCount(); ++k) {
        names << ds->Fields(k)->FieldName();
        numeric.push_back(IsNumericFieldType(ds->Fields(k)->DataType()));
    }
    std::vector<std::vector<QByteArray>> texts(size_t(ds->LoadedCount()));
    std::vector<std::vector<double>> numbers(size_t(ds->LoadedCount()));
    for (int row = 0; row < ds->LoadedCount(); ++row)
        for (int k = 0; k < ds->FieldCount(); ++k) {
            const QString cell = ds->CellText(row, k);
            texts[size_t(row)].push_back(cell.toUtf8());
            numbers[size_t(row)].push_back(numeric[size_t(k)] ? cell.toDouble() : 0);
        }
    const double raw = RawXlsx(folder + QStringLiteral("/raw.xlsx"), names, numeric, texts, numbers);
    std::printf("%.3f %.3f %.3f %.3f\n", ms, raw, peak, payload);
    return 0;
}

// Ctrl+End on the 1,000,000-row result just opened.
int ChildCtrlEnd(const TDb &db)
{
    ZarnTest::TProgramHome home;
    StartProgram(home, db, QString());
    ResetPeak();
    const double base = bench::RssMb();
    RunSql(QStringLiteral("SELECT * FROM lp_big"));
    TZarnDBGrid *grid = Form1->DBGrid1;
    grid->setFocus();
    QElapsedTimer t;
    t.start();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    const double ms = Ms(t);
    if (Form1->Query1->RecNo() != BigRows || grid->currentIndex().row() != BigRows - 1)
        qFatal("Ctrl+End did not reach the last record");
    CheckNoMessageBut(QString());
    const double peak = bench::PeakMb() - base;
    std::printf("%.3f %.3f %.3f\n", ms, peak, PayloadMb(Form1->Query1.get()));
    return 0;
}

// The data layer alone: the 1,000,000-row result opened, then every row read (Last).
int ChildWalk(const TDb &db)
{
    TConnection c;
    c.Open(db.Dsn, db.User, db.Password, false);
    TQuery q(&c);
    q.SetSQL({QStringLiteral("SELECT * FROM lp_big")});
    q.Open();
    QElapsedTimer t;
    t.start();
    q.Last();
    const double ms = Ms(t);
    if (q.RecNo() != BigRows)
        qFatal("the walk did not reach the last record");
    std::printf("%.3f\n", ms);
    return 0;
}

// Drags the scroll bar's slider to the bottom until the grid shows the last record.
int ChildScroll(const TDb &db)
{
    ZarnTest::TProgramHome home;
    StartProgram(home, db, QStringLiteral("SELECT id, name, note FROM lp_scroll ORDER BY id"));
    QScrollBar *bar = Form1->DBGrid1->verticalScrollBar();
    int drags = 0;
    double slowest = 0;
    while (!(Form1->Query1->AllFetched() && bar->value() == bar->maximum()) && drags < 1000) {
        ++drags;
        const QPoint handle = ZarnTest::SliderCentre(bar);
        const QPoint end(handle.x(), bar->height() + 50);
        QTest::mousePress(bar, Qt::LeftButton, {}, handle);
        QElapsedTimer t;
        t.start();
        QTest::mouseMove(bar, end);
        QCoreApplication::processEvents();
        Form1->DBGrid1->viewport()->repaint();
        slowest = std::max(slowest, Ms(t));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, end);
        QCoreApplication::processEvents();
    }
    if (Form1->Query1->LoadedCount() != ScrollRows)
        qFatal("the scroll bar did not reach the end");
    std::printf("%d %.3f\n", drags, slowest);
    return 0;
}

// ---- Yardsticks (parent).

// Runs a child measurement; returns its numbers.
QList<double> Child(const QString &self, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(self, QStringList{QStringLiteral("--child")} + args);
    p.waitForFinished(-1);
    const QByteArray out = p.readAllStandardOutput().trimmed();
    if (p.exitCode() != 0 || out.isEmpty()) {
        std::fprintf(stderr, "child %s failed:\n%s\n", qPrintable(args.join(' ')),
                     p.readAllStandardError().constData());
        std::exit(2);
    }
    QList<double> values;
    for (const QByteArray &v : out.split('\n').last().split(' '))
        values << v.toDouble();
    return values;
}

// The whole process of a command-line tool, its output to OUTFILE (when given).
double ToolMs(const QString &program, const QStringList &args, const QProcessEnvironment &env,
              const QString &outFile = QString())
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (!outFile.isEmpty())
        p.setStandardOutputFile(outFile);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(-1);
    const double ms = Ms(t);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        std::exit(2);
    }
    return ms;
}

// The lines of FILE stored with one prepared INSERT of 8 parameters bound as wide text (an empty
// item NULL), each row committed on its own as the import's posts are. The lines are split
// beforehand.
double RawInsert(const TDb &db, const QString &table, const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file));
    std::vector<QStringList> rows;
    QStringList items;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QString text = Cp932Decode(line);
        if (text.endsWith(u'\r'))
            text.chop(1);
        CsvSplitLine(text, items);
        rows.push_back(items);
    }
    SQLHENV env;
    SQLHDBC dbc;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const QByteArray dsn = db.Dsn.toUtf8(), user = db.User.toUtf8(), pw = db.Password.toUtf8();
    Check(SQLConnectA(dbc, (SQLCHAR *)dsn.constData(), SQL_NTS, (SQLCHAR *)user.constData(), SQL_NTS,
                      (SQLCHAR *)pw.constData(), SQL_NTS),
          SQL_HANDLE_DBC, dbc, "connect");
    const int columns = 8;
    const int width = 256;
    std::vector<SQLWCHAR> values(size_t(columns) * width);
    std::vector<SQLLEN> inds(static_cast<size_t>(columns), 0);
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    std::u16string sql =
        QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?, ?, ?, ?)").arg(table).toStdU16String();
    QElapsedTimer t;
    t.start();
    for (int c = 0; c < columns; ++c)
        Check(SQLBindParameter(st, SQLUSMALLINT(c + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, width - 1,
                               0, &values[size_t(c) * width], width * sizeof(SQLWCHAR), &inds[size_t(c)]),
              SQL_HANDLE_STMT, st, "bind");
    Check(SQLPrepareW(st, reinterpret_cast<SQLWCHAR *>(sql.data()), SQL_NTS), SQL_HANDLE_STMT, st, "prepare");
    for (const QStringList &row : rows) {
        for (int c = 0; c < columns; ++c) {
            const QString &cell = row.at(c);
            if (cell.isEmpty()) {
                inds[size_t(c)] = SQL_NULL_DATA;
                continue;
            }
            std::copy_n(reinterpret_cast<const SQLWCHAR *>(cell.utf16()), cell.size(),
                        &values[size_t(c) * width]);
            inds[size_t(c)] = SQLLEN(cell.size() * sizeof(SQLWCHAR));
        }
        Check(SQLExecute(st), SQL_HANDLE_STMT, st, "insert");
    }
    const double ms = Ms(t);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return ms;
}

QString DbArg(const TDb &db)
{
    return db.Pg ? QStringLiteral("pg") : QStringLiteral("lite");
}

int Parent(const QString &self, const QString &liteFile, const TDb &lite, const TDb &pg, const QString &dir)
{
    bool ok = true;
    TConnection lc, pc;
    lc.Open(lite.Dsn, QString(), QString(), false);
    pc.Open(pg.Dsn, pg.User, pg.Password, false);
    std::fprintf(stderr, "bench_loops: creating tables...\n");
    for (auto [c, db] : {std::pair<TConnection *, const TDb *>{&lc, &lite}, {&pc, &pg}}) {
        CreateTable(*c, *db, QStringLiteral("lp_rec"), Records);
        CreateTable(*c, *db, QStringLiteral("lp_big"), BigRows);
        CreateTable(*c, *db, QStringLiteral("lp_imp"), 0);
        CreateTable(*c, *db, QStringLiteral("lp_raw"), 0);
    }
    lc.Execute(QStringLiteral("DROP TABLE IF EXISTS lp_search"));
    lc.Execute(QStringLiteral("CREATE TABLE lp_search (id INTEGER, name VARCHAR(20), note VARCHAR(40))"));
    lc.Execute(
        QStringLiteral("INSERT INTO lp_search WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < %1) SELECT i, '社員' || i, 'note ' || (i % 977) FROM n")
            .arg(std::max(SearchRows, ScrollRows)));
    // The search walks exactly SearchRows records.
    lc.Execute(QStringLiteral("DELETE FROM lp_search WHERE id > %1").arg(SearchRows));
    lc.Execute(QStringLiteral("CREATE TABLE lp_scroll AS SELECT * FROM lp_search"));
    lc.Execute(
        QStringLiteral("INSERT INTO lp_scroll SELECT id + %1, name, note FROM lp_search WHERE id <= %2")
            .arg(SearchRows)
            .arg(ScrollRows - SearchRows));

    auto best = [](const QList<QList<double>> &runs, int i) {
        double b = 1e300;
        for (const QList<double> &r : runs)
            b = std::min(b, r[i]);
        return b;
    };
    auto most = [](const QList<QList<double>> &runs, int i) {
        double m = 0;
        for (const QList<double> &r : runs)
            m = std::max(m, r[i]);
        return m;
    };
    auto runs = [&](const QStringList &args) {
        QList<QList<double>> all;
        for (int i = 0; i < Runs; ++i)
            all << Child(self, args);
        return all;
    };

    // BENCH_LOOPS_ONLY=search,export,import,xlsx,ctrlend,scroll runs some of them.
    const QList<QByteArray> only = qgetenv("BENCH_LOOPS_ONLY").split(',');
    auto want = [&](const char *name) { return only.value(0).isEmpty() || only.contains(name); };

    // Data search.
    if (want("search")) {
        std::fprintf(stderr, "bench_loops: data search...\n");
        const auto r = runs({QStringLiteral("search"), QStringLiteral("lite"), liteFile});
        ok &= bench::Ratio(QStringLiteral("data search, 100,000 x 3, window showing (SQLite)"), best(r, 0),
                           QStringLiteral("same search, window never shown"), best(r, 1), 2.0);
        ok &= bench::Memory(QStringLiteral("data search: peak memory above the idle program"), most(r, 2),
                            r[0][3]);
    }

    // CSV export, and the file the import reads.
    const QString csvFile = dir + QStringLiteral("/export.csv");
    for (const TDb *db : {&lite, &pg}) {
        if (!want("export") && !want("import"))
            break;
        std::fprintf(stderr, "bench_loops: CSV export (%s)...\n", qPrintable(db->Name));
        // Runs of a few hundred milliseconds: the program and the tool alternate, so that other
        // load on the machine falls on both.
        QList<QList<double>> r, f;
        double yard = 1e300;
        const QString toolFile = dir + QStringLiteral("/tool.csv");
        QString tool;
        for (int i = 0; i < ExportRuns; ++i) {
            r << Child(self, {QStringLiteral("export"), DbArg(*db), liteFile, csvFile});
            f << Child(self, {QStringLiteral("fetch"), DbArg(*db), liteFile});
            if (db->Pg) {
                tool = QStringLiteral("psql \\copy ... TO ... CSV");
                yard =
                    std::min(yard, ToolMs(QStringLiteral("psql"),
                                          {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-c"),
                                           QStringLiteral("\\copy (SELECT * FROM lp_rec ORDER BY id) TO '%1' "
                                                          "WITH (FORMAT csv)")
                                               .arg(toolFile)},
                                          PgProcessEnv()));
            } else {
                tool = QStringLiteral("sqlite3 -csv");
                yard = std::min(yard, ToolMs(QStringLiteral("sqlite3"),
                                             {QStringLiteral("-csv"), liteFile,
                                              QStringLiteral("SELECT * FROM lp_rec ORDER BY id")},
                                             QProcessEnvironment::systemEnvironment(), toolFile));
            }
        }
        ok &= bench::Ratio(QStringLiteral("CSV export 100,000 x 8, fetch + write (%1)").arg(db->Name),
                           best(r, 0), tool, yard, 1.3);
        ok &= bench::Ratio(QStringLiteral("CSV export 100,000 x 8, fetch + write (%1)").arg(db->Name), best(r, 0),
                           QStringLiteral("the data layer's fetch of the same records"), best(f, 0), 1.25);
        std::printf(
            "CSV export (%s): the data layer's fetch of the same records alone takes %.1f ms, %.2f x %s\n",
            qPrintable(db->Name), best(f, 0), best(f, 0) / yard, qPrintable(tool));
        ok &=
            bench::Memory(QStringLiteral("CSV export (%1): peak memory").arg(db->Name), most(r, 1), r[0][2]);
    }

    // CSV import: the exported file into an empty table.
    for (auto [c, db] : {std::pair<TConnection *, const TDb *>{&lc, &lite}, {&pc, &pg}}) {
        if (!want("import"))
            break;
        std::fprintf(stderr, "bench_loops: CSV import (%s)...\n", qPrintable(db->Name));
        QList<QList<double>> r;
        double yard = 1e300;
        for (int i = 0; i < ImportRuns; ++i) {
            c->Execute(QStringLiteral("DELETE FROM lp_imp"));
            r << Child(self, {QStringLiteral("import"), DbArg(*db), liteFile, csvFile});
            c->Execute(QStringLiteral("DELETE FROM lp_raw"));
            yard = std::min(yard, RawInsert(*db, QStringLiteral("lp_raw"), csvFile));
        }
        ok &=
            bench::Ratio(QStringLiteral("CSV import 100,000 lines, a commit per row (%1)").arg(db->Name),
                         best(r, 0), QStringLiteral("raw prepared INSERT loop, a commit per row"), yard, 1.5);
        ok &=
            bench::Memory(QStringLiteral("CSV import (%1): peak memory").arg(db->Name), most(r, 1), r[0][2]);
    }

    // Spreadsheet export.
    if (want("xlsx")) {
        std::fprintf(stderr, "bench_loops: spreadsheet export...\n");
        QList<QList<double>> r;
        for (int i = 0; i < ExportRuns; ++i)
            r << Child(self, {QStringLiteral("xlsx"), QStringLiteral("lite"), liteFile, dir});
        ok &= bench::Ratio(QStringLiteral("spreadsheet export 100,000 x 8 (SQLite)"), best(r, 0),
                           QStringLiteral("raw libxlsxwriter loop, same cells"), best(r, 1), 1.3);
        ok &= bench::Memory(QStringLiteral("spreadsheet export: peak memory"), most(r, 2), r[0][3]);
    }

    // Ctrl+End.
    for (const TDb *db : {&lite, &pg}) {
        if (!want("ctrlend"))
            break;
        std::fprintf(stderr, "bench_loops: Ctrl+End (%s)...\n", qPrintable(db->Name));
        // Alternating, best of three: the two compete with the same other load.
        QList<QList<double>> r, w;
        for (int i = 0; i < 3; ++i) {
            r << Child(self, {QStringLiteral("ctrlend"), DbArg(*db), liteFile});
            w << Child(self, {QStringLiteral("walk"), DbArg(*db), liteFile});
        }
        ok &= bench::Ratio(QStringLiteral("Ctrl+End, 1,000,000 x 8 (%1)").arg(db->Name), best(r, 0),
                           QStringLiteral("data layer reading every row"), best(w, 0), 1.3);
        ok &= bench::Memory(QStringLiteral("Ctrl+End (%1): peak memory").arg(db->Name), most(r, 1), r[0][2]);
    }

    // Scroll bar.
    if (want("scroll")) {
        std::fprintf(stderr, "bench_loops: scroll bar...\n");
        const auto r = runs({QStringLiteral("scroll"), QStringLiteral("lite"), liteFile});
        ok &= bench::Limit(QStringLiteral("scroll bar drags to the end of 120,000 rows"), most(r, 0), "drags",
                           5, QStringLiteral("<= 5 drags"));
        ok &= bench::Limit(QStringLiteral("scroll bar: slowest drag's answer"), most(r, 1), "ms", 100,
                           QStringLiteral("<= 100 ms"));
    }

    // BENCH_LOOPS_KEEP=1 leaves the tables for a child run by hand.
    if (qEnvironmentVariableIsSet("BENCH_LOOPS_KEEP"))
        return ok ? 0 : 1;
    lc.Execute(QStringLiteral("DROP TABLE lp_search"));
    lc.Execute(QStringLiteral("DROP TABLE lp_scroll"));
    for (const QString &t : {QStringLiteral("lp_rec"), QStringLiteral("lp_big"), QStringLiteral("lp_imp"),
                             QStringLiteral("lp_raw")}) {
        lc.Execute(QStringLiteral("DROP TABLE %1").arg(t));
        pc.Execute(QStringLiteral("DROP TABLE %1").arg(t));
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    InitFontsAndTranslations(app);
    ZarnTest::InitOdbc();
    TPrompt::Instance().SetScripted(true);
    const QStringList args = app.arguments();
    try {
        if (args.size() > 3 && args[1] == QLatin1String("--child")) {
            const QString op = args[2];
            const TDb db = args[3] == QLatin1String("pg") ? Pg() : Lite(args[4]);
            const QString extra = args.size() > 5 ? args[5] : QString();
            if (op == QLatin1String("search"))
                return ChildSearch(db);
            if (op == QLatin1String("import"))
                return ChildImport(db, extra);
            if (op == QLatin1String("export"))
                return ChildExport(db, extra);
            if (op == QLatin1String("xlsx"))
                return ChildXlsx(db, extra);
            if (op == QLatin1String("ctrlend"))
                return ChildCtrlEnd(db);
            if (op == QLatin1String("fetch"))
                return ChildFetch(db);
            if (op == QLatin1String("walk"))
                return ChildWalk(db);
            if (op == QLatin1String("scroll"))
                return ChildScroll(db);
            return 2;
        }
        QTemporaryDir dir;
        const QString liteFile = dir.filePath(QStringLiteral("loops.db"));
        return Parent(args[0], liteFile, Lite(liteFile), Pg(), dir.path());
    } catch (const EZarnError &e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 2;
    }
}
