// The spreadsheet export on real databases, read back with openpyxl, and its options dialog.
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/excel/Opener.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Prompt.h"
#include "results/ExcelExport.h"
#include "results/CopyText.h"
#include "results/ExcelOptionsDialog.h"
#include "results/ProgressWindow.h"
#include "support/TestEnv.h"
#include "support/WindowProgress.h"
#include "support/XlsxRead.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QRandomGenerator>
#include <QProcess>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QtTest>
#include <cmath>
#include <cstring>

using namespace zarn;
using ZarnTest::TWindowProgress;
using ZarnTest::TXlsxSheetDump;

namespace
{

// Only the PostgreSQL DSN gets the credentials from the test environment. Any other DSN, such as
// the SQLite one, opens with an empty user, and PasswordFor below follows the same rule.
QString UserFor(const QString &dsn)
{
    return dsn == ZarnTest::PgDsn() ? ZarnTest::PgUser() : QString();
}
QString PasswordFor(const QString &dsn)
{
    return dsn == ZarnTest::PgDsn() ? ZarnTest::PgPassword() : QString();
}

// Drains the scripted prompt's record of asked messages and keeps only their texts. Each call
// therefore sees just the prompts raised since the previous call or since init(). Tests compare
// the result to an exact list, so an unexpected extra prompt fails them.
QStringList Messages()
{
    QStringList texts;
    for (const TPrompt::TAsked &a : TPrompt::Instance().TakeAsked())
        texts << a.Text;
    return texts;
}

} // namespace

// Each test slot runs ExcelExport on a live connection and reads the written workbook back. The
// fields below are the state that the export environment's callbacks read and fill, and they are
// reset per call by Open and Export.
class TestExcelExport : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;
    // Replaced by Connect. The query in FQuery holds this connection's raw pointer, so the query
    // must go before the connection does.
    std::unique_ptr<TConnection> FConnection;
    std::unique_ptr<TQuery> FQuery;
    // Records picked by Select. They are handed to the export by pointer through Env, and Open
    // clears them because they belong to the previous result.
    TRecordSelection FSelection;
    // Field indices that Env's ColumnVisible reports as hidden. Open empties it, so every new
    // result starts with all columns visible.
    QSet<int> FHidden;
    // Texts the export reports through Env's Status callback, in the order given. Export clears it
    // first, so a comparison covers one call only.
    QStringList FStatus;
    // File names passed to the spreadsheet opener that initTestCase installs. An empty list means
    // the export never tried to open a file.
    QStringList FOpened;
    // The value that opener returns. False makes opening look failed; init sets it back to true
    // for each test.
    bool FOpenerWorks = true;

    void Connect(const QString &dsn)
    {
        // The old query is destroyed before make_unique frees the old connection, because the
        // query was built on that connection's raw pointer.
        FQuery.reset();
        FConnection = std::make_unique<TConnection>();
        FConnection->Open(dsn, UserFor(dsn), PasswordFor(dsn), false);
        FQuery = std::make_unique<TQuery>(FConnection.get());
    }
    // Chooses the PostgreSQL column types in MakeTable and the expected cells where the two
    // databases differ.
    bool IsPg() const { return FConnection->DbmsName().contains(QLatin1String("PostgreSQL")); }
    void Exec(const QString &sql) { FConnection->Execute(sql); }
    void Open(const QString &sql)
    {
        FQuery->SetSQL({sql});
        FQuery->Open();
        // The selection and hidden set name records and columns of the previous result, so they
        // are emptied with each new query.
        FSelection.Clear();
        FHidden.clear();
    }
    // The callbacks capture this, so they read FHidden and append to FStatus when the export calls
    // them, not when the environment is built. The output folder is only named here; the folder is
    // not made here.
    TExcelEnv Env(TProgress *progress = nullptr)
    {
        TExcelEnv env;
        env.Connection = FConnection.get();
        env.DataSet = FQuery.get();
        env.ColumnVisible = [this](int k) { return !FHidden.contains(k); };
        env.Selection = &FSelection;
        env.Progress = progress;
        env.Status = [this](const QString &text) { FStatus << text; };
        env.OutputFolder = FDir.filePath(QStringLiteral("out"));
        return env;
    }
    void Select(const QStringList &ids)
    {
        // Walks every record from the first and selects those whose first field's text is listed.
        // Selection therefore follows dataset order, not the order of ids: {"3", "1"} selects id
        // 1, then id 3. The walk leaves the query at Eof.
        for (FQuery->First(); !FQuery->Eof(); FQuery->Next())
            if (ids.contains(FQuery->Fields(0)->AsString()))
                FSelection.Select(FQuery.get(), FQuery->GetBookmark());
    }
    // Returns the first sheet of the written workbook. If the result has no file name, as when the
    // export is refused before it starts or the file is not kept, it returns an empty dump, whose
    // Name is empty.
    TXlsxSheetDump Export(const TExcelOptions &options, int choice, TExcelResult *out = nullptr,
                          TProgress *progress = nullptr)
    {
        FStatus.clear();
        FOpened.clear();
        const TExcelResult r = ExcelExport(Env(progress), options, choice);
        if (out)
            *out = r;
        if (r.FileName.isEmpty())
            return TXlsxSheetDump();
        const auto sheets = ZarnTest::ReadXlsx(r.FileName);
        return sheets.value(0);
    }
    void MakeTable()
    {
        // Three rows cover non-ASCII text, text with leading zeros, NULLs, a date and a 20-digit
        // number. On PostgreSQL, amount is DOUBLE PRECISION and big is NUMERIC(20,0). On SQLite
        // they are REAL and VARCHAR(20), so big is a numeric field only on PostgreSQL.
        Exec(QStringLiteral("DROP TABLE IF EXISTS xlexp_t"));
        Exec(QStringLiteral(
                 "CREATE TABLE xlexp_t (id INTEGER, name VARCHAR(20), amount %1, born DATE, big %2)")
                 .arg(IsPg() ? "DOUBLE PRECISION" : "REAL", IsPg() ? "NUMERIC(20,0)" : "VARCHAR(20)"));
        Exec(QStringLiteral(
            "INSERT INTO xlexp_t VALUES (1, '日本語の名前', 1.5, '2003-04-05', '12345678901234567890')"));
        Exec(QStringLiteral("INSERT INTO xlexp_t VALUES (2, '00123', -20, NULL, '42')"));
        Exec(QStringLiteral("INSERT INTO xlexp_t VALUES (3, NULL, NULL, '2020-12-31', NULL)"));
    }

private slots:
    void initTestCase()
    {
        ZarnTest::InitOdbc();
        // Scripted prompts are recorded instead of waiting for a user. The opener replaces
        // starting a spreadsheet program: it records the file and reports FOpenerWorks.
        TPrompt::Instance().SetScripted(true);
        SetSpreadsheetOpener([this](const QString &f) {
            FOpened << f;
            return FOpenerWorks;
        });
    }
    void init()
    {
        // Throws away messages a previous test left, so Messages() in this test starts empty.
        TPrompt::Instance().TakeAsked();
        FOpenerWorks = true;
    }
    void cleanupTestCase()
    {
        // The opener is removed, and the query is reset before the connection for the same reason
        // as in Connect.
        SetSpreadsheetOpener({});
        FQuery.reset();
        FConnection.reset();
    }

    void numericTypes()
    {
        const QList<TFieldType> numeric = {ftSmallint, ftInteger, ftWord,    ftFloat,
                                           ftCurrency, ftBCD,     ftAutoInc, ftLargeint};
        // For every field type value from 0 up to ftFMTBcd, IsNumericFieldType must be true for
        // exactly the eight listed types.
        for (int t = 0; t <= ftFMTBcd; ++t)
            QCOMPARE(IsNumericFieldType(TFieldType(t)), numeric.contains(TFieldType(t)));
    }

    // A negative zero and a whole part of more than 15 digits stay text as they stand; other numbers
    // are the doubles they read as.
    void sheetCellNumbers()
    {
        // Negative zero forms and texts whose whole part has more than 15 digits must be refused.
        // For example, "+0001234567890123456.0" has 16 whole digits once the sign and leading
        // zeros are dropped.
        for (const char *text : {"-0", "-0.0", "-0e5", "12345678901234567890.5", "12345678901234567890123456789.010",
                                 "-1234567890123456.5", "+0001234567890123456.0"}) {
            double value = 1;
            QVERIFY2(!SheetCellNumber(QString::fromLatin1(text), value), text);
        }
        for (const char *text : {"0", "1.25", "-12", "0.30000000000000004", "123456789012345.5",
                                 "-000123456789012345.25", "0.333333333333333333333333", "1.2345678901234567e+28"}) {
            double value = 0;
            QVERIFY2(SheetCellNumber(QString::fromLatin1(text), value), text);
            QCOMPARE(value, QString::fromLatin1(text).toDouble());
        }
    }

    // A cell's number is the double the text reads as, bit for bit, whichever way it is read;
    // texts that are no number (or too long an integer) stay text.
    void sheetNumbers()
    {
        auto same = [](const QString &text) {
            double value = 0;
            bool ok = false;
            const double expected = text.toDouble(&ok);
            const bool number = SheetNumber(text, value);
            if (number != (ok && std::isfinite(expected)))
                return false;
            return !number || std::memcmp(&value, &expected, sizeof value) == 0;
        };
        for (const char *text : {"1.25", "-0.5", "0.1", "2.675", "-0.0", "123456789012.345", "1234567890123.4567",
                                 "99999999999999.9", "0.000000000000001", "1e5", "-1.5E-3", ".5", "5.", "1.2.3",
                                 "+1.5", "", "-", "1,5", "nan", "inf", "12"})
            QVERIFY2(same(QString::fromLatin1(text)), text);
        double value = 0;
        QVERIFY(!SheetNumber(QStringLiteral("12345678901234567890"), value)); // more digits than a cell holds
        // The fixed seed gives the same 100000 texts on every run. bounded(1, 9) gives 1 to 8
        // whole digits led by a non-zero digit, and bounded(1, 8) gives 1 to 7 fraction digits, so
        // each text has at most 8 + 7 = 15 significant digits.
        QRandomGenerator random(18);
        for (int i = 0; i < 100000; ++i) {
            const int whole = random.bounded(1, 9), fraction = random.bounded(1, 8);
            QString text = random.bounded(2) ? QStringLiteral("-") : QString();
            text += QString::number(random.bounded(1, 10));
            for (int k = 1; k < whole; ++k)
                text += QChar(u'0' + random.bounded(10));
            text += u'.';
            for (int k = 0; k < fraction; ++k)
                text += QChar(u'0' + random.bounded(10));
            QVERIFY2(same(text), qPrintable(text));
        }
    }

    void allRecordsEveryHeader_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::newRow("sqlite") << ZarnTest::SqliteDsn();
        // The same export test runs once per database.
        QTest::newRow("postgresql") << ZarnTest::PgDsn();
    }
    // Header rows in their order and colours, data from row 5 and column B, record numbers in
    // column A, numbers where the field is numeric, texts elsewhere, widths from the data rows.
    void allRecordsEveryHeader()
    {
        QFETCH(QString, dsn);
        Connect(dsn);
        MakeTable();
        Open(QStringLiteral("SELECT id, name, amount, born, big FROM xlexp_t ORDER BY id"));
        TExcelOptions o;
        // All header rows and record numbers are on. Sheet mode 2 uses the given sheet name.
        o.XlColName = o.XlColType = o.XlColSize = o.XlColNum = o.XlRowNum = true;
        o.XlSheetMode = 2;
        o.XlSheetName = QStringLiteral("結果");
        TWindowProgress progress;
        TExcelResult r;
        const TXlsxSheetDump s = Export(o, ExcelAll, &r, &progress);
        QVERIFY(r.Ok);
        QCOMPARE(r.Records, 3);
        QCOMPARE(FStatus, (QStringList{"Excel起動中", "Excelへコピー中", "Excel転送終了"}));
        QCOMPARE(FOpened, QStringList{r.FileName});
        QVERIFY(r.FileName.startsWith(FDir.filePath(QStringLiteral("out/Zarnwick_"))));
        QCOMPARE(Messages(), QStringList());
        QCOMPARE(progress.Captions.value(0), QStringLiteral("Excelへ出力中"));
        // With all records exported, the progress window is given no total. Three records give the
        // steps 2, 3 and 4.
        QCOMPARE(progress.Totals.value(0), 0);
        QCOMPARE(progress.Steps, (QList<int>{2, 3, 4}));
        // The export walks the dataset to its end and leaves it there.
        QVERIFY(FQuery->Eof());
        QCOMPARE(s.Name, QStringLiteral("結果"));

        // Field k-1 lands in column k+1, since column A holds record numbers. Row 1 gets the
        // column number, row 2 the field name, row 3 the type name, and row 4 the size, left empty
        // when the size is not positive.
        for (int k = 1; k <= 5; ++k) {
            const TField *f = FQuery->Fields(k - 1);
            QCOMPARE(s.Value(1, k + 1), QVariant(qint64(k)));
            QCOMPARE(s.Cell(1, k + 1).Fill, QString());
            QCOMPARE(s.Value(2, k + 1), QVariant(f->FieldName()));
            QCOMPARE(s.Cell(2, k + 1).Fill, QStringLiteral("C0C0C0"));
            QCOMPARE(s.Cell(2, k + 1).Format, QStringLiteral("@"));
            QCOMPARE(s.Value(3, k + 1), QVariant(FieldTypeName(f->DataType())));
            QCOMPARE(s.Cell(3, k + 1).Fill, QStringLiteral("00FFFF"));
            QCOMPARE(s.Cell(4, k + 1).Fill, QStringLiteral("FFFF00"));
            QCOMPARE(s.Cell(4, k + 1).Format, QStringLiteral("0_ "));
            QCOMPARE(s.Value(4, k + 1), f->Size() > 0 ? QVariant(qint64(f->Size())) : QVariant());
            // Each data cell has its column's format: whole numbers for integer fields, every digit
            // for the other numeric fields, else text.
            const bool fraction =
                f->DataType() == ftFloat || f->DataType() == ftCurrency || f->DataType() == ftBCD;
            // The expectation follows whatever type the driver reports. For example, an ftInteger
            // id expects "0_ ", an ftFloat amount expects "General", and a non-numeric born
            // expects "@".
            const QString format = !IsNumericFieldType(f->DataType()) ? QStringLiteral("@")
                                   : fraction                         ? QStringLiteral("General")
                                                                      : QStringLiteral("0_ ");
            QCOMPARE(s.Cell(5, k + 1).Format, format);
        }
        QVERIFY(s.Cell(1, 1).Value.isNull() && s.Cell(4, 1).Value.isNull());
        // Data start in row 5, after the four header rows, so records 1 to 3 are numbered in rows
        // 5 to 7.
        QCOMPARE(s.Value(5, 1), QVariant(qint64(1)));
        QCOMPARE(s.Value(7, 1), QVariant(qint64(3)));
        QCOMPARE(s.Value(5, 2), QVariant(qint64(1)));
        QCOMPARE(s.Value(5, 3), QVariant(QStringLiteral("日本語の名前")));
        QCOMPARE(s.Value(6, 3), QVariant(QStringLiteral("00123"))); // text stays text
        QCOMPARE(s.Value(5, 4), QVariant(1.5));
        QCOMPARE(s.Value(6, 4), QVariant(qint64(-20)));
        QCOMPARE(s.Value(7, 3), QVariant());                                  // NULL: an empty cell
        QVERIFY(s.Value(5, 5).toString().startsWith(QStringLiteral("2003"))); // a date goes as its text
        QCOMPARE(s.Cell(5, 5).Format, QStringLiteral("@"));
        // Four header rows plus three records give seven rows.
        QCOMPARE(s.MaxRow, 7);
        // More digits than a spreadsheet number holds: kept as text, digit for digit.
        QCOMPARE(s.Value(5, 6), QVariant(QStringLiteral("12345678901234567890")));
        // On PostgreSQL, big is NUMERIC, so "42" becomes the number 42. On SQLite it is VARCHAR
        // text and stays text.
        QCOMPARE(s.Value(6, 6), IsPg() ? QVariant(qint64(42)) : QVariant(QStringLiteral("42")));
        // Fitted to the data rows: 日本語の名前 is 12 columns wide; the header rows do not count.
        QVERIFY2(qAbs(s.Widths.value(QStringLiteral("C")) - 13) < 1.5,
                 qPrintable(QString::number(s.Widths["C"])));
        QVERIFY2(s.Widths.value(QStringLiteral("B")) < 4,
                 qPrintable(QString::number(s.Widths["B"]))); // "1 ", not "id"
    }

    // Through the database: float8 -0 and a numeric whose whole part a cell would round go as
    // their text; a long fraction is a number.
    void exactCellsFromTheDatabase()
    {
        // PostgreSQL only: an unconstrained NUMERIC keeps all its digits, including the trailing
        // zero in ".010".
        Connect(ZarnTest::PgDsn());
        Exec(QStringLiteral("DROP TABLE IF EXISTS xlexp_n"));
        Exec(QStringLiteral("CREATE TABLE xlexp_n (id INTEGER, n NUMERIC, f FLOAT8)"));
        Exec(QStringLiteral("INSERT INTO xlexp_n VALUES (1, 1.25, '-0')"));
        Exec(QStringLiteral("INSERT INTO xlexp_n VALUES (2, 2.50, 1.5)"));
        Exec(QStringLiteral("INSERT INTO xlexp_n VALUES (3, 12345678901234567890123456789.010, 1e300)"));
        Exec(QStringLiteral("INSERT INTO xlexp_n VALUES (4, 0.1234567890123456789, -1.2345678901234567e+28)"));
        Open(QStringLiteral("SELECT n, f FROM xlexp_n ORDER BY id"));
        TExcelOptions o;
        // With no header rows or record numbers, data start at row 1 in column B.
        o.XlColName = o.XlColType = o.XlColSize = o.XlColNum = o.XlRowNum = false;
        const TXlsxSheetDump s = Export(o, ExcelAll);
        QCOMPARE(s.Value(1, 2), QVariant(1.25));
        // The float8 negative zero arrives as the text "-0", not as a number.
        QCOMPARE(s.Value(1, 3), QVariant(QStringLiteral("-0")));
        QCOMPARE(s.Value(2, 2), QVariant(2.5));
        QCOMPARE(s.Value(2, 3), QVariant(1.5));
        // The 29-digit whole part is kept as text, digit for digit, with its trailing zero.
        QCOMPARE(s.Value(3, 2), QVariant(QStringLiteral("12345678901234567890123456789.010")));
        QCOMPARE(s.Value(3, 3), QVariant(1e300));
        QCOMPARE(s.Value(4, 2).typeId(), QMetaType::Double); // 16 significant digits in the file
        // The file holds 16 significant digits, so only about 1e-16 of the original value can be
        // lost.
        QVERIFY(std::abs(s.Value(4, 2).toDouble() - 0.1234567890123456789) < 1e-16);
        QCOMPARE(s.Value(4, 3).typeId(), QMetaType::Double);
        QVERIFY(std::abs(s.Value(4, 3).toDouble() / -1.2345678901234567e+28 - 1) < 1e-15);
        Exec(QStringLiteral("DROP TABLE xlexp_n"));
    }

    void datesAndHeadersOff()
    {
        Connect(ZarnTest::SqliteDsn());
        MakeTable();
        // Only the field names and record numbers are switched off. With the other header options
        // at their defaults, the checks expect data from row 1.
        Open(QStringLiteral("SELECT born, name FROM xlexp_t ORDER BY id"));
        TExcelOptions o;
        o.XlColName = false;
        o.XlRowNum = false;
        o.XlSheetMode = 0;
        TExcelResult r;
        const TXlsxSheetDump s = Export(o, ExcelAll, &r);
        QVERIFY(r.Ok);
        QCOMPARE(s.Name, QStringLiteral("Sheet1"));
        // Data from row 1; column A stays empty.
        QCOMPARE(s.Value(1, 1), QVariant());
        // The expected text depends on the type the driver reports. An ftDate field is written
        // with slashes; any other type keeps the stored text.
        QCOMPARE(s.Value(1, 2),
                 QVariant(FQuery->Fields(0)->DataType() == ftDate ? QStringLiteral("2003/04/05")
                                                                  : QStringLiteral("2003-04-05")));
        QCOMPARE(s.Cell(1, 2).Format, QStringLiteral("@"));
        // Record 3 has a NULL name, so its cell in row 3 is empty.
        QCOMPARE(s.Value(3, 3), QVariant());
        QCOMPARE(s.MaxRow, 3);

        // The date-and-time mode names the sheet "yymmdd hhnnss".
        o.XlSheetMode = 1;
        const TXlsxSheetDump d = Export(o, ExcelAll);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{6} \\d{6}$")).match(d.Name).hasMatch(),
                 qPrintable(d.Name));
    }

    // The selected records in selection order with their numbers from 1; none selected: headers only.
    void selectedRecords()
    {
        Connect(ZarnTest::SqliteDsn());
        MakeTable();
        Open(QStringLiteral("SELECT id, name FROM xlexp_t ORDER BY id"));
        // The selection holds id 1 and id 3, in dataset order.
        Select({"3", "1"});
        TExcelOptions o;
        o.XlRowNum = true;
        TWindowProgress progress;
        TExcelResult r;
        TXlsxSheetDump s = Export(o, ExcelSelected, &r, &progress);
        QVERIFY(r.Ok);
        // In selected mode, the progress total is the number of selected records, here 2.
        QCOMPARE(progress.Totals.value(0), 2);
        QCOMPARE(progress.Steps, (QList<int>{1, 2}));
        QCOMPARE(s.Value(1, 2), QVariant(QStringLiteral("id")));
        // Record numbers count within the exported set, not by dataset position: id 3 is numbered
        // 2.
        QCOMPARE(s.Value(2, 1), QVariant(qint64(1)));
        QCOMPARE(s.Value(2, 2), QVariant(qint64(1)));
        QCOMPARE(s.Value(3, 1), QVariant(qint64(2)));
        QCOMPARE(s.Value(3, 2), QVariant(qint64(3)));
        // After the export, the query stands on the last selected record, id 3.
        QCOMPARE(FQuery->Fields(0)->AsString(), QStringLiteral("3"));

        FSelection.Clear();
        TWindowProgress none;
        // With nothing selected, only the field name row is written, so the sheet ends at row 1.
        s = Export(o, ExcelSelected, &r, &none);
        QVERIFY(r.Ok);
        QCOMPARE(none.Totals.value(0), 0);
        QCOMPARE(s.MaxRow, 1);
        QCOMPARE(s.Value(1, 3), QVariant(QStringLiteral("name")));
    }

    // 255 visible columns reach column IV; one more is refused before anything starts. Hidden
    // columns do not count.
    void columnLimits()
    {
        Connect(ZarnTest::SqliteDsn());
        QStringList columns;
        // The 257 columns c1 to c257 each hold their own number.
        for (int i = 1; i <= 257; ++i)
            columns << QStringLiteral("%1 AS c%1").arg(i);
        Open(QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')));
        TExcelOptions o;
        // Hiding one of the 257 leaves 256 visible, which is refused before any status is reported
        // and before any workbook is made.
        FHidden = {0};
        TExcelResult r;
        QCOMPARE(Export(o, ExcelAll, &r).Name, QString());
        QVERIFY(!r.Started);
        QCOMPARE(Messages(), QStringList{"２５６項目以上は出力できません。"});
        QCOMPARE(FStatus, QStringList());

        // Hiding two leaves 255 visible. They fill columns B to IV, so the last column is 256: c3
        // comes first, and column 256 holds 257 from c257.
        FHidden = {0, 1};
        const TXlsxSheetDump s = Export(o, ExcelAll, &r);
        QVERIFY(r.Ok);
        QCOMPARE(s.MaxColumn, 256);
        QCOMPARE(s.Value(1, 2), QVariant(QStringLiteral("c3")));
        QCOMPARE(s.Value(2, 256), QVariant(qint64(257)));
    }

    void checks()
    {
        // The messages show the order of the checks. The second call still has column 0 hidden yet
        // reports missing data, and the third reports the closed connection. So the connection is
        // checked first, then the dataset, then the visible columns.
        Connect(ZarnTest::SqliteDsn());
        Open(QStringLiteral("SELECT 1 AS a"));
        TExcelOptions o;
        FHidden = {0};
        QVERIFY(!ExcelExport(Env(), o, ExcelAll).Started);
        QCOMPARE(Messages(), QStringList{"出力する項目がありません。"});
        FQuery->Close();
        QVERIFY(!ExcelExport(Env(), o, ExcelAll).Started);
        QCOMPARE(Messages(), QStringList{"Excelへ出力するデータがありません"});
        FConnection->Close();
        QVERIFY(!ExcelExport(Env(), o, ExcelAll).Started);
        QCOMPARE(Messages(), QStringList{"接続されてません"});
    }

    // A sheet name the workbook refuses is a start failure: nothing is left behind. A program that
    // cannot be started for the workbook is one too.
    void startFailures()
    {
        Connect(ZarnTest::SqliteDsn());
        Open(QStringLiteral("SELECT 1 AS a"));
        TExcelOptions o;
        o.XlSheetMode = 2;
        // A quoted sheet name is refused by the workbook after the export has started. Started is
        // true, Ok is false, the status ends with the start failure, and no file name is returned.
        o.XlSheetName = QStringLiteral("'quoted'");
        FStatus.clear();
        TExcelResult r = ExcelExport(Env(), o, ExcelAll);
        QVERIFY(r.Started && !r.Ok);
        QCOMPARE(FStatus, (QStringList{"Excel起動中", "Excel起動失敗"}));
        QVERIFY(Messages().value(0).startsWith(QStringLiteral("Excelが起動できません\n")));
        QCOMPARE(QDir(FDir.filePath(QStringLiteral("out"))).entryList(QDir::Files).filter("'"),
                 QStringList());
        // Counts the files earlier tests left in the output folder, so the next step can check
        // that exactly one more remains.
        const int before = QDir(FDir.filePath(QStringLiteral("out"))).entryList(QDir::Files).size();
        QCOMPARE(r.FileName, QString());

        o.XlSheetMode = 0;
        // The opener now reports failure. The workbook is still written and kept, and the message
        // names its file.
        FOpenerWorks = false;
        FStatus.clear();
        r = ExcelExport(Env(), o, ExcelAll);
        QVERIFY(!r.Ok);
        QCOMPARE(FStatus.last(), QStringLiteral("Excel起動失敗"));
        QCOMPARE(Messages(), QStringList{QStringLiteral("Excelが起動できません\n") + r.FileName});
        QCOMPARE(QDir(FDir.filePath(QStringLiteral("out"))).entryList(QDir::Files).size(), before + 1);

        // An output folder that cannot be made.
        FOpenerWorks = true;
        TExcelEnv env = Env();
        // A folder under /proc cannot be created, so the export fails at start with exactly one
        // message.
        env.OutputFolder = QStringLiteral("/proc/no/such/folder");
        FStatus.clear();
        QVERIFY(!ExcelExport(env, o, ExcelAll).Ok);
        QCOMPARE(FStatus.last(), QStringLiteral("Excel起動失敗"));
        QCOMPARE(Messages().size(), 1);
    }

    // STOP and a value the sheet refuses: "Excel転送失敗" without a message, the rows written before
    // kept in the workbook, which is still opened.
    void transferFailures()
    {
        Connect(ZarnTest::SqliteDsn());
        Exec(QStringLiteral("DROP TABLE IF EXISTS xlexp_long"));
        Exec(QStringLiteral("CREATE TABLE xlexp_long (id INTEGER, t TEXT)"));
        // Record 3's text is the hex of 20000 zero bytes, 40000 characters, which is longer than a
        // cell accepts. Its refusal stops the transfer after two records.
        Exec(QStringLiteral("INSERT INTO xlexp_long VALUES (1, 'a'), (2, 'b'), (3, hex(zeroblob(20000))), "
                            "(4, 'd'), (5, 'e'), (6, 'f')"));
        Open(QStringLiteral("SELECT id, t FROM xlexp_long ORDER BY id"));
        TExcelOptions o;
        o.XlColName = false;
        TExcelResult r;
        TXlsxSheetDump s = Export(o, ExcelAll, &r);
        QVERIFY(r.Started && !r.Ok);
        QCOMPARE(r.Records, 2);
        QCOMPARE(FStatus, (QStringList{"Excel起動中", "Excelへコピー中", "Excel転送失敗"}));
        QCOMPARE(Messages(), QStringList());
        QCOMPARE(FOpened, QStringList{r.FileName});
        QCOMPARE(s.Value(2, 3), QVariant(QStringLiteral("b")));
        // With field names off, data start at row 1, so record 3 is sheet row 3. Its id cell in
        // column B was written before the text cell failed.
        QCOMPARE(s.Value(3, 2), QVariant(qint64(3))); // the failing row's cells before the refused one
        QCOMPARE(s.MaxRow, 3);

        Open(QStringLiteral("SELECT id FROM xlexp_long ORDER BY id"));
        // TWindowProgress(3) stops at step 3, as the record count below explains.
        TWindowProgress progress(3);
        s = Export(o, ExcelAll, &r, &progress);
        QVERIFY(!r.Ok);
        QCOMPARE(FStatus.last(), QStringLiteral("Excel転送失敗"));
        QCOMPARE(Messages(), QStringList());
        QCOMPARE(r.Records, 3); // STOP at the refresh of step 3 (after record 2): record 3 still goes
        QCOMPARE(s.MaxRow, 3);
        QVERIFY(!progress.Steps.isEmpty());
    }

    // A full disk: the workbook cannot be saved. "Excel転送失敗", a message naming the cause, and
    // no cut file left behind. The disk is a small file system of its own, filled before the export.
    void fullDisk()
    {
        QTemporaryDir mount;
        QProcess mounter;
        // Mounts a 256 KiB tmpfs. Without root the mount fails, and the test is skipped rather
        // than failed.
        mounter.start(QStringLiteral("mount"),
                      {"-t", "tmpfs", "-o", "size=256k,mode=0755", "tmpfs", mount.path()});
        if (!mounter.waitForFinished(30000) || mounter.exitStatus() != QProcess::NormalExit ||
            mounter.exitCode() != 0)
            QSKIP("a small file system cannot be mounted here (mount needs root)");
        // The guard unmounts on every way out, including a failed QVERIFY.
        const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {mount.path()}); });
        {
            // Writes 4096-byte blocks unbuffered until a write comes up short, which fills the
            // file system. The block scope closes the file before the export runs.
            QFile filler(mount.filePath(QStringLiteral("filler")));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size()) {
            }
        }
        QVERIFY(QStorageInfo(mount.path()).bytesAvailable() < 4096);

        Connect(ZarnTest::SqliteDsn());
        MakeTable();
        Open(QStringLiteral("SELECT id, name FROM xlexp_t ORDER BY id"));
        TExcelEnv env = Env();
        env.OutputFolder = mount.filePath(QStringLiteral("out"));
        // A directory entry still fits after the filler, so the export reaches the save and fails
        // only there.
        QVERIFY(QDir().mkpath(env.OutputFolder)); // a folder still fits
        FStatus.clear();
        FOpened.clear();
        const TExcelResult r = ExcelExport(env, TExcelOptions(), ExcelAll);
        QVERIFY(r.Started && !r.Ok);
        // The cut workbook is removed, so no file name is returned, no file remains, and nothing
        // is passed to the opener.
        QCOMPARE(r.FileName, QString());
        QCOMPARE(FStatus, (QStringList{"Excel起動中", "Excelへコピー中", "Excel転送失敗"}));
        const QStringList messages = Messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].endsWith(QStringLiteral("を保存できません。(ディスクの空き容量が不足しています)")),
                 qPrintable(messages[0]));
        QVERIFY2(messages[0].contains(env.OutputFolder + QStringLiteral("/Zarnwick_")), qPrintable(messages[0]));
        QCOMPARE(QDir(env.OutputFolder).entryList(QDir::Files), QStringList());
        QCOMPARE(FOpened, QStringList());
    }

    // The options dialog: the switches write the options at once, also when left with "戻る".
    void dialogSwitches()
    {
        TForm3 form;
        TExcelOptions o;
        o.XlColName = false;
        o.XlColType = true;
        o.XlSheetMode = 0;
        // Execute runs the dialog modally. The zero-time timer makes the lambda run inside that
        // loop, where the dialog's widgets can be clicked.
        QTimer::singleShot(0, &form, [&] {
            QVERIFY(!form.findChild<QCheckBox *>("ChkExCol")->isChecked());
            QVERIFY(form.findChild<QCheckBox *>("ChkExType")->isChecked());
            QVERIFY(!form.findChild<QCheckBox *>("ChkExDNo")->isChecked());
            // First opening in mode 0: no radio button changes, so the edit box stays enabled.
            QVERIFY(form.findChild<QRadioButton *>("RdoShtNone")->isChecked());
            QVERIFY(form.findChild<QLineEdit *>("EditShtName")->isEnabled());
            form.findChild<QCheckBox *>("ChkExSize")->click();
            form.findChild<QCheckBox *>("ChkExType")->click();
            form.findChild<QRadioButton *>("RdoShtDate")->click();
            form.findChild<QPushButton *>("BtnBack")->click();
        });
        // Leaving with "戻る" returns ExcelCancel, yet the clicked switches have already changed the
        // options.
        QCOMPARE(form.Execute(o), int(ExcelCancel));
        QVERIFY(o.XlColSize && !o.XlColType);
        QCOMPARE(o.XlSheetMode, 1);
        // The date mode puts its format hint into the name box and disables the box.
        QCOMPARE(form.findChild<QLineEdit *>("EditShtName")->text(), QStringLiteral("yymmdd hhnnss 形式"));
        QVERIFY(!form.findChild<QLineEdit *>("EditShtName")->isEnabled());

        // Esc cancels; "すべて出力" and "選択行出力" give 8 and 1 outside the given-name mode.
        QTimer::singleShot(0, &form, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
        QCOMPARE(form.Execute(o), int(ExcelCancel));
        QTimer::singleShot(0, &form, [&] { form.findChild<QPushButton *>("BtnAll")->click(); });
        QCOMPARE(form.Execute(o), int(ExcelAll));
        QTimer::singleShot(0, &form,
                           [&] { QTest::keyClick(form.findChild<QCheckBox *>("ChkExCol"), Qt::Key_Return); });
        QCOMPARE(form.Execute(o), int(ExcelSelected));
        // Outside the given-name mode, the sheet name is left empty.
        QCOMPARE(o.XlSheetName, QString());
    }

    // The given-name mode checks the name before it closes; the refused names keep the dialog open.
    void dialogSheetName()
    {
        TForm3 form;
        TExcelOptions o;
        o.XlSheetMode = 1;
        auto edit = [&] { return form.findChild<QLineEdit *>("EditShtName"); };
        QTimer::singleShot(0, &form, [&] {
            QVERIFY(form.findChild<QRadioButton *>("RdoShtDate")->isChecked());
            form.findChild<QRadioButton *>("RdoShtUser")->click();
            QVERIFY(edit()->isEnabled());
            // These are a blank name, a full-width slash, a name containing a colon, and the
            // reserved name "history". Each raises one message and leaves the dialog visible.
            for (const QString &bad : {QStringLiteral("  "), QStringLiteral("a／b"), QStringLiteral("x[1]:y"),
                                       QStringLiteral("history")}) {
                edit()->setText(bad);
                form.findChild<QPushButton *>("BtnAll")->click();
                QVERIFY(form.isVisible());
            }
            // A leading full-width space does not make the name blank, so it is accepted as typed.
            edit()->setText(QStringLiteral("　全角空白"));
            form.findChild<QPushButton *>("BtnAll")->click();
        });
        QCOMPARE(form.Execute(o), int(ExcelAll));
        QCOMPARE(Messages(), (QStringList{"シート名が入力されてません", "\"／\"はシート名に使用できません",
                                          "\":\"はシート名に使用できません", "\"history\"はシート名に使用できません"}));
        QCOMPARE(o.XlSheetMode, 2);
        QCOMPARE(o.XlSheetName, QStringLiteral("　全角空白"));

        // From mode 1 to mode 2 without editing: the hint text becomes the name.
        o.XlSheetMode = 1;
        QTimer::singleShot(0, &form, [&] {
            form.findChild<QRadioButton *>("RdoShtUser")->click();
            form.findChild<QPushButton *>("BtnSel")->click();
        });
        QCOMPARE(form.Execute(o), int(ExcelSelected));
        QCOMPARE(o.XlSheetName, QStringLiteral("yymmdd hhnnss 形式"));
    }
};

int main(int argc, char **argv)
{
    // The dialog tests build widgets, which need a QApplication rather than a core application.
    QApplication app(argc, argv);
    TestExcelExport test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ExcelExport.moc"
