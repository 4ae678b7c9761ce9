// Every value comes back: one table of column types on SQLite and PostgreSQL through copy and
// paste, duplicate, CSV export and import, and the spreadsheet export read back by openpyxl.
#include "platform/excel/Opener.h"
#include "platform/ui/Prompt.h"
#include "results/CopyText.h"
#include "results/CsvIO.h"
#include "results/ExcelExport.h"
#include "support/DbFixture.h"
#include "support/RecordFixture.h"
#include "support/TestEnv.h"
#include "support/XlsxRead.h"

#include <QApplication>
#include <QRegularExpression>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using namespace zarn;

namespace
{

const QString Columns = QStringLiteral("id INTEGER, i INTEGER, big BIGINT, dec DECIMAL(38,10), f %1, d DATE, "
                                       "t TIME%2, ts TIMESTAMP%2, txt VARCHAR(200), jp VARCHAR(50), bin %3");

// The file format's escape of characters XML cannot carry as they are ("_x000D_" for CR), which
// the spreadsheet programs decode and openpyxl leaves in the text.
QString XmlUnescaped(QString text)
{
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QRegularExpressionMatch m;
    qsizetype from = 0;
    while ((m = escape.match(text, from)).hasMatch()) {
        const QChar c(char16_t(m.captured(1).toUShort(nullptr, 16)));
        text.replace(m.capturedStart(), m.capturedLength(), c);
        from = m.capturedStart() + 1;
    }
    return text;
}

} // namespace

class TestRoundTrip : public QObject
{
    Q_OBJECT
    ZarnTest::TRecordDb FDb[2];
    QTemporaryDir FDir;

    ZarnTest::TRecordDb &Db()
    {
        QFETCH_GLOBAL(int, db);
        return FDb[db];
    }

    // Creates TABLE with the columns of the table, empty, or with the rows of the table.
    void Create(const QString &table, bool rows)
    {
        auto &db = Db();
        db.Recreate(table,
                    Columns.arg(db.Pg() ? "DOUBLE PRECISION" : "REAL", db.Pg() ? "(6)" : "", db.Blob()));
        if (!rows)
            return;
        const QString bin1 = db.Pg() ? "'\\xdeadbeef'" : "X'DEADBEEF'";
        const QString bin2 = db.Pg() ? "'\\x00ff'" : "X'00FF'";
        db.Exec(
            QStringLiteral("INSERT INTO %1 VALUES (1, 42, 9007199254740993, 12345678901234567890.0123456789, "
                           "1e-300, '2021-02-03', '04:05:06.123456', '2021-02-03 04:05:06.123456', "
                           "'a%2b%3c \"q\", x', '社員〜−表ソ', %4)")
                .arg(table, QStringLiteral("\t"), QStringLiteral("\r\n"), bin1));
        db.Exec(QStringLiteral("INSERT INTO %1 VALUES (2, -7, -1, 0.5, 2.5, '1999-12-31', '%2', "
                               "'2000-01-01 00:00:00', '', '\"quoted\" first', %3)")
                    .arg(table, db.Pg() ? "24:00:00" : "23:59:59", bin2));
        db.Exec(QStringLiteral(
                    "INSERT INTO %1 VALUES (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)")
                    .arg(table));
        if (db.Pg())
            db.Exec(QStringLiteral("INSERT INTO %1 (id, dec, f) VALUES (4, 'NaN', '-Infinity')").arg(table));
        else
            db.Exec(QStringLiteral("INSERT INTO %1 (id, dec, f) VALUES (4, 0.1 + 0.2, 1.0 / 3)").arg(table));
    }

    // The stored rows, with what the text forms cannot tell apart made alike: a NULL character
    // value reads as an empty one (both are the empty text), and the JIS forms as the Windows forms
    // when the value went through a Shift-JIS file.
    QStringList Expected(const QString &table, bool throughFile)
    {
        QStringList rows = Db().Stored(table);
        for (QString &row : rows) {
            QStringList cells = row.split(u'|');
            for (int k : {8, 9})
                if (cells[k] == QLatin1String("<null>"))
                    cells[k].clear();
            row = cells.join(u'|');
            if (throughFile)
                row.replace(u'〜', u'～').replace(u'−', u'－');
        }
        return rows;
    }

    std::unique_ptr<TQuery> Open(const QString &table)
    {
        return Db().Query(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table));
    }

private slots:
    void initTestCase()
    {
        ZarnTest::InitOdbc();
        TPrompt::Instance().SetScripted(true);
        FDb[0].Open(QStringLiteral("sqlite"));
        FDb[1].Open(QStringLiteral("pg"));
        SetSpreadsheetOpener([](const QString &) { return true; });
    }
    void initTestCase_data()
    {
        QTest::addColumn<int>("db");
        QTest::newRow("sqlite") << 0;
        QTest::newRow("pg") << 1;
    }
    void cleanupTestCase()
    {
        SetSpreadsheetOpener({});
        for (auto &db : FDb)
            db.Drop({"rt_src", "rt_dst", "rt_short"});
    }
    void init() { TPrompt::Instance().Clear(); }

    void copyAndPaste()
    {
        Create("rt_src", true);
        Create("rt_dst", false);
        auto src = Open("rt_src");
        TRecordOpsEnv env;
        env.DataSet = src.get();
        TRecordSelection all;
        QVERIFY(SelectAllRecords(env, all) == 4);
        const std::optional<QString> text = CopyRecords(env, all, 0);
        QVERIFY(text);
        auto dst = Open("rt_dst");
        env.DataSet = dst.get();
        QCOMPARE(PasteRecords(env, *text), 4);
        QCOMPARE(Db().Stored("rt_dst"), Expected("rt_src", false));
        // The copy quotes only the cells that need it.
        QVERIFY2(text->contains("\t\"a\tb\r\nc \"\"q\"\", x\"\t") &&
                     text->contains("\t\"\"\"quoted\"\" first\"\t"),
                 qPrintable(*text));
    }

    void duplicate()
    {
        Create("rt_dst", true);
        const QStringList before = Db().Stored("rt_dst");
        auto q = Open("rt_dst");
        for (int n = 1; n <= 4; ++n) {
            q->SetRecNo(2 * n - 1);
            DuplicateRecord(q.get());
            q->Post();
        }
        QStringList doubled;
        for (const QString &row : before)
            doubled << row << row;
        QCOMPARE(Db().Stored("rt_dst"), doubled);
    }

    // A copy that cannot be completed leaves no new record to be stored later.
    void duplicateFailureLeavesNothing()
    {
        auto &db = Db();
        if (db.Pg())
            QSKIP("PostgreSQL holds no value longer than its column");
        db.Recreate("rt_short", "id INTEGER, name VARCHAR(3)");
        db.Exec("INSERT INTO rt_short VALUES (1, 'abcdef')"); // SQLite keeps it whole
        auto q = Open("rt_short");
        QVERIFY(!ZarnTest::ErrorOf([&] { DuplicateRecord(q.get()); }).isEmpty());
        QCOMPARE(q->State(), dsBrowse);
        QCOMPARE(q->RecordCount(), 1);
        q->Close();
        QCOMPARE(db.Stored("rt_short"), QStringList{"1|abcdef"});
    }

    void csvExportImport()
    {
        Create("rt_src", true);
        Create("rt_dst", false);
        auto src = Open("rt_src");
        TCsvEnv env;
        env.Connection = Db().Conn.get();
        env.DataSet = src.get();
        const QString path = FDir.filePath(QStringLiteral("rt.csv"));
        QVERIFY(CsvExport(env, path, false).Ok);
        auto dst = Open("rt_dst");
        env.DataSet = dst.get();
        const TCsvResult r = CsvImport(env, path);
        QVERIFY2(r.Ok, qPrintable(ZarnTest::AskedTexts().join('\n')));
        QCOMPARE(r.Records, 4);
        QCOMPARE(Db().Stored("rt_dst"), Expected("rt_src", true));
    }

    // The sheet holds every value: numbers as numbers (a fraction with every digit a double has),
    // a whole part beyond 15 digits as its text, everything else as the copy text.
    void spreadsheet()
    {
        Create("rt_src", true);
        auto src = Open("rt_src");
        TExcelEnv env;
        env.Connection = Db().Conn.get();
        env.DataSet = src.get();
        env.OutputFolder = FDir.filePath(QStringLiteral("xl"));
        TExcelOptions options;
        options.XlColName = false;
        options.XlSheetMode = 0;
        const TExcelResult r = ExcelExport(env, options, ExcelAll);
        QVERIFY(r.Ok);
        const auto sheets = ZarnTest::ReadXlsx(r.FileName);
        QCOMPARE(sheets.size(), 1);
        const auto &sheet = sheets.first();
        int row = 1;
        for (src->First(); !src->Eof(); src->Next(), ++row) {
            for (int k = 0; k < src->FieldCount(); ++k) {
                const TField *field = src->Fields(k);
                const QVariant cell = sheet.Value(row, k + 2);
                const QString where = QStringLiteral("row %1 %2").arg(row).arg(field->FieldName());
                if (field->IsNull()) {
                    QVERIFY2(!cell.isValid(), qPrintable(where));
                    continue;
                }
                const QString text = FieldTextForCopy(field);
                bool number = false;
                const double value = text.toDouble(&number);
                const QString whole = text.section(u'.', 0, 0).remove(u'-');
                if (IsNumericFieldType(field->DataType()) && number && std::isfinite(value) &&
                    !(QString(whole).remove(QRegularExpression("^0+")).size() > 15 && !text.contains(u'e'))) {
                    QVERIFY2(cell.typeId() == QMetaType::Double || cell.typeId() == QMetaType::LongLong,
                             qPrintable(where + " " + cell.toString()));
                    // The file holds 16 significant digits, more than the sheet computes with.
                    QVERIFY2(std::abs(cell.toDouble() - value) <= std::abs(value) * 1e-15,
                             qPrintable(where + " " + cell.toString()));
                } else {
                    QCOMPARE(XmlUnescaped(cell.toString()), text);
                }
            }
        }
        // Fraction columns keep their digits on screen; integer columns stay whole numbers.
        QCOMPARE(sheet.Cell(1, 3).Format, QStringLiteral("0_ "));
        QCOMPARE(sheet.Cell(1, 5).Format, QStringLiteral("General"));

        // Values the database computes, with more digits than the sheet holds, are numbers too.
        if (!Db().Pg())
            return;
        auto computed = Db().Query(QStringLiteral("SELECT 1/3.0 AS a, 0.1 + 0.2 AS b, avg(x) AS c "
                                                  "FROM (VALUES (1), (2), (2)) AS v(x)"));
        env.DataSet = computed.get();
        const TExcelResult c = ExcelExport(env, options, ExcelAll);
        QVERIFY(c.Ok);
        const auto values = ZarnTest::ReadXlsx(c.FileName).first();
        QCOMPARE(values.Value(1, 2).typeId(), QMetaType::Double);
        QVERIFY(std::abs(values.Value(1, 2).toDouble() - 1 / 3.0) < 1e-15);
        QCOMPARE(values.Value(1, 3).toDouble(), 0.3);
        QVERIFY(std::abs(values.Value(1, 4).toDouble() - 5 / 3.0) < 1e-15);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestRoundTrip t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_RoundTrip.moc"
