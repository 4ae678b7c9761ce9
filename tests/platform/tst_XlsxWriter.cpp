/*
 * Writes xlsx files with TXlsxWorkbook and TXlsxSheet into a temporary folder, closes them, and
 * reads them back with ReadXlsx to compare values, number formats, fills, column widths and sheet
 * names. The writer counts rows and columns from 0 and the reader from 1, so writer row 1, column
 * 2 is read as Value(2, 3). Data-driven tests also cover the static helpers TextWidth,
 * SheetNameError and XlsxExactNumber, along with the checks that make writes throw or return
 * false. The last test swaps the spreadsheet opener and restores it afterwards.
 */
#include "platform/excel/Opener.h"
#include "platform/excel/XlsxWriter.h"
#include "platform/ui/Errors.h"
#include "support/XlsxRead.h"

#include <QtTest>

using namespace zarn;
using ZarnTest::ReadXlsx;

// FDir lives as long as the test object, so every file named through Path shares one folder that
// is removed at the end.
class TestXlsxWriter : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;

    QString Path(const QString &name) const { return FDir.filePath(name); }

private slots:
    // Cells of every kind read back with their values, formats and fills; widths follow the widest
    // counted cell, double-byte characters counting two columns.
    void cellsFormatsAndWidths()
    {
        const QString path = Path(QStringLiteral("cells.xlsx"));
        {
            // The book is closed inside this block, before the file is read back.
            TXlsxWorkbook book(path);
            TXlsxSheet *sheet = book.AddSheet(QStringLiteral("結果 01"));
            const TXlsxStyle text{QStringLiteral("@"), 0};
            const TXlsxStyle number{QStringLiteral("0_ "), 0};
            sheet->SetColumnStyle(1, text);
            sheet->SetColumnStyle(2, number);
            // Header cells carry their own style; the reader sees fill C0C0C0 on this text cell
            // and FFFF00 on the blank one beside it.
            sheet->WriteText(0, 1, QStringLiteral("NAME"), {QStringLiteral("@"), 15});
            sheet->WriteBlank(0, 2, {QStringLiteral("0_ "), 6});
            // Rows before 1 (the header) are left out of the width count, so "NAME" does not widen
            // column B.
            sheet->SetFitFromRow(1);
            sheet->WriteNumber(1, 0, 1);
            sheet->WriteText(1, 1, QStringLiteral("日本語テキスト"), text); // 14 columns
            // A general-format number reads back as an integer when it has no fraction.
            sheet->WriteNumber(1, 2, 12345, number);                        // "12345 ": 6
            sheet->WriteText(2, 1, QStringLiteral("=1+2"), text);
            sheet->WriteText(2, 2, QStringLiteral("00123"), text);
            sheet->WriteText(3, 1,
                             QStringLiteral("tab\tand\x01"
                                            "ctl"),
                             text);
            sheet->WriteText(3, 2, QStringLiteral("first\nsecond line"), text); // widest line: 11
            // Empty text leaves no value in the cell.
            sheet->WriteText(4, 1, QString(), text);
            // Column D has no column style; the literal "_x0041_" must be written with an escaped
            // underscore ("_x005F_") so that it is not decoded as "A".
            sheet->WriteText(4, 3, QStringLiteral("_x0041_ stays"), text);
            sheet->FitColumns();
            book.Close();
        }
        const auto sheets = ReadXlsx(path);
        QCOMPARE(sheets.size(), 1);
        const auto &s = sheets.first();
        QCOMPARE(s.Name, QStringLiteral("結果 01"));
        QCOMPARE(s.Value(1, 2), QVariant(QStringLiteral("NAME")));
        QCOMPARE(s.Cell(1, 2).Fill, QStringLiteral("C0C0C0"));
        QCOMPARE(s.Cell(1, 3).Value, QVariant());
        QCOMPARE(s.Cell(1, 3).Fill, QStringLiteral("FFFF00"));
        QCOMPARE(s.Cell(1, 3).Format, QStringLiteral("0_ "));
        QCOMPARE(s.Value(2, 1), QVariant(qint64(1)));
        QCOMPARE(s.Cell(2, 1).Format, QStringLiteral("General"));
        QCOMPARE(s.Value(2, 2), QVariant(QStringLiteral("日本語テキスト")));
        QCOMPARE(s.Cell(2, 2).Format, QStringLiteral("@"));
        QCOMPARE(s.Value(2, 3), QVariant(qint64(12345)));
        QCOMPARE(s.Cell(2, 3).Format, QStringLiteral("0_ "));
        // Text that starts with "=" stays a string; no formula is written.
        QCOMPARE(s.Value(3, 2), QVariant(QStringLiteral("=1+2"))); // text, never a formula
        QCOMPARE(s.Value(3, 3), QVariant(QStringLiteral("00123")));
        // Control characters go out as OOXML escapes, which Excel decodes; openpyxl leaves them be.
        QCOMPARE(s.Value(4, 2), QVariant(QStringLiteral("tab\tand_x0001_ctl")));
        QCOMPARE(s.Value(4, 3), QVariant(QStringLiteral("first\nsecond line")));
        QCOMPARE(s.Value(5, 2), QVariant());
        QCOMPARE(s.Value(5, 4), QVariant(QStringLiteral("_x005F_x0041_ stays"))); // Excel shows _x0041_
        // Header row 1 is not counted; openpyxl reads the width with Excel's padding (< 1).
        QVERIFY(!s.Widths.contains(QStringLiteral("A")) || s.Widths.value(QStringLiteral("A")) < 3);
        QVERIFY2(qAbs(s.Widths.value(QStringLiteral("B")) - 15) < 1,
                 qPrintable(QString::number(s.Widths["B"])));
        QVERIFY2(qAbs(s.Widths.value(QStringLiteral("C")) - 12) < 1,
                 qPrintable(QString::number(s.Widths["C"])));
        QVERIFY(qAbs(s.Widths.value(QStringLiteral("D")) - 14) < 1); // measured as Excel shows it
        // Column E is never written, so it gets no width.
        QVERIFY(!s.Widths.contains(QStringLiteral("E")));
        // Width and style of a column come out as one column entry.
        QProcess unzip;
        // Python's zipfile pulls the raw sheet XML out of the archive, so this check needs
        // /usr/bin/python3.
        unzip.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"),
                     QStringLiteral("import zipfile,sys; print(zipfile.ZipFile(sys.argv[1]).read("
                                    "'xl/worksheets/sheet1.xml').decode())"),
                     path});
        QVERIFY(unzip.waitForFinished());
        const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
        // Columns B and C each have both a style and a width, yet each shows up as a single col
        // element.
        QCOMPARE(xml.count(QStringLiteral("<col ")), 4); // A to D
        QCOMPARE(xml.count(QStringLiteral("<col min=\"2\" max=\"2\"")), 1);
    }

    // A printable ASCII text written as its bytes is the cell and the width its text would give;
    // control characters, "_x" runs and other characters are refused for the general path.
    void asciiTextAsBytes()
    {
        const QString path = Path(QStringLiteral("ascii.xlsx"));
        // The texts include quotes, an ampersand and angle brackets, which the XML needs escaped,
        // and underscores with no "_x" run.
        const QList<QByteArray> texts = {"plain", "with spaces, \"quotes\" & <tags>", "=1+2", "a_b x_", "~\\#"};
        {
            TXlsxWorkbook book(path);
            TXlsxSheet *sheet = book.AddSheet(QStringLiteral("s"));
            const TXlsxStyle text{QStringLiteral("@"), 0};
            for (int row = 0; row < texts.size(); ++row) {
                // Each text goes through the byte path in column 0 and through WriteText in column
                // 1, so both results can be compared cell by cell and by width.
                QVERIFY(sheet->WriteAsciiText(row, 0, texts[row].constData(), texts[row].size(), text));
                sheet->WriteText(row, 1, QString::fromLatin1(texts[row]), text);
            }
            // A control character, an "_x" run and the UTF-8 bytes of a non-ASCII letter are each
            // refused; a refused write leaves row 9 empty, which is checked below as reader row
            // 10.
            for (const QByteArray &refused : {QByteArray("tab\there"), QByteArray("_x0041_"), QByteArray("caf\xC3\xA9")})
                QVERIFY2(!sheet->WriteAsciiText(9, 0, refused.constData(), refused.size(), text), refused);
            sheet->FitColumns();
            book.Close();
        }
        const auto s = ReadXlsx(path).first();
        for (int row = 1; row <= texts.size(); ++row) {
            QCOMPARE(s.Value(row, 1), QVariant(QString::fromLatin1(texts[row - 1])));
            QCOMPARE(s.Value(row, 2), s.Value(row, 1));
        }
        QVERIFY(!s.Cell(10, 1).Value.isValid());
        // Equal widths show that the byte path counts width the same way WriteText does.
        QCOMPARE(s.Widths.value(QStringLiteral("A")), s.Widths.value(QStringLiteral("B")));
    }

    void textWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("ascii") << "abc" << 3;
        QTest::newRow("double-byte") << "日本" << 4;
        QTest::newRow("half-width kana") << "ｶﾅ" << 2;
        // "\r\n" and "\n" both end a line, and the widest line "あいう" counts 3 × 2 = 6.
        QTest::newRow("longest line") << "ab\r\nあいう\nc" << 6;
        // Characters outside CP932 are still counted by display width, two each here.
        QTest::newRow("outside CP932 counts by width") << "한국" << 4;
    }
    void textWidth()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QCOMPARE(TXlsxSheet::TextWidth(text), width);
    }

    void sheetNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "Sheet 1" << true;
        QTest::newRow("date mode") << "030405 060708" << true;
        // The 31-character limit counts characters, not bytes.
        QTest::newRow("japanese 31") << QString(31, QChar(u'表')) << true;
        QTest::newRow("32 characters") << QString(32, QLatin1Char('a')) << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("colon") << "a:b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("question") << "a?" << false;
        QTest::newRow("star") << "*" << false;
        QTest::newRow("brackets") << "[a]" << false;
        // An apostrophe fails only at the start or the end, not inside.
        QTest::newRow("apostrophe start") << "'a" << false;
        QTest::newRow("apostrophe end") << "a'" << false;
        QTest::newRow("apostrophe inside") << "a'b" << true;
        QTest::newRow("full-width slash is Excel's to judge") << "a／b" << true;
    }
    void sheetNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        // An empty message means a valid name; for a name it rejects, AddSheet throws EZarnError.
        QCOMPARE(TXlsxWorkbook::SheetNameError(name).isEmpty(), valid);
        TXlsxWorkbook book(Path(QStringLiteral("names.xlsx")));
        if (valid)
            QCOMPARE(book.AddSheet(name)->Name(), name);
        else
            QVERIFY_THROWS_EXCEPTION(EZarnError, book.AddSheet(name));
    }

    void defaultSheetName()
    {
        const QString path = Path(QStringLiteral("default.xlsx"));
        TXlsxWorkbook book(path);
        // With no name given, the first sheet is "Sheet1".
        QCOMPARE(book.AddSheet()->Name(), QStringLiteral("Sheet1"));
        book.Close();
        QCOMPARE(ReadXlsx(path).value(0).Name, QStringLiteral("Sheet1"));
    }

    // Rows go out as they are finished: going back raises, and what was written stays readable.
    void rowOrderAndLimits()
    {
        const QString path = Path(QStringLiteral("order.xlsx"));
        TXlsxWorkbook book(path);
        TXlsxSheet *sheet = book.AddSheet();
        sheet->WriteText(5, 0, QStringLiteral("x"));
        sheet->WriteText(5, 3, QStringLiteral("y"));
        // Rows must be written in rising order; once row 5 is written, row 2 throws.
        QVERIFY_THROWS_EXCEPTION(EZarnError, sheet->WriteText(2, 0, QStringLiteral("back")));
        // MaxRows is one past the last allowed row.
        QVERIFY_THROWS_EXCEPTION(EZarnError, sheet->WriteText(TXlsxSheet::MaxRows, 0, QStringLiteral("z")));
        // Text longer than 32767 characters, and a non-finite number, both throw; the failed
        // writes leave nothing in row 6.
        QVERIFY_THROWS_EXCEPTION(EZarnError, sheet->WriteText(6, 0, QString(32768, QLatin1Char('a'))));
        QVERIFY_THROWS_EXCEPTION(EZarnError, sheet->WriteNumber(6, 0, qInf()));
        sheet->WriteText(7, 0, QString(32767, QLatin1Char('a')));
        book.Close();
        const auto s = ReadXlsx(path).value(0);
        QCOMPARE(s.Value(6, 1), QVariant(QStringLiteral("x")));
        QCOMPARE(s.Value(6, 4), QVariant(QStringLiteral("y")));
        // Text of exactly 32767 characters is accepted and read back whole.
        QCOMPARE(s.Value(8, 1).toString().size(), 32767);
    }

    void closeFailure()
    {
        TXlsxWorkbook book(Path(QStringLiteral("no/such/folder/x.xlsx")));
        book.AddSheet();
        // The folder does not exist, so the failure surfaces at Close, when the file is written.
        QVERIFY_THROWS_EXCEPTION(EZarnError, book.Close());
    }

    void exactNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << "42" << true << 42.0;
        QTest::newRow("negative decimal") << "-3.50" << true << -3.5;
        QTest::newRow("exponent") << "1.5e3" << true << 1500.0;
        // Up to 15 significant digits count as exact; 16 do not.
        QTest::newRow("15 digits") << "123456789012345" << true << 123456789012345.0;
        QTest::newRow("16 digits") << "1234567890123456" << false << 0.0;
        QTest::newRow("19-digit bigint") << "9223372036854775807" << false << 0.0;
        // Trailing zeros are not counted as significant digits, so this 21-digit text is exact as
        // 1e20.
        QTest::newRow("trailing zeros") << "100000000000000000000" << true << 1e20;
        QTest::newRow("small decimal") << "0.000001234" << true << 0.000001234;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("inf") << "inf" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
        // A leading blank, a thousands comma, an out-of-range exponent and a lone dot are all
        // rejected.
        QTest::newRow("blank") << " 1" << false << 0.0;
        QTest::newRow("comma") << "1,000" << false << 0.0;
        QTest::newRow("huge exponent") << "1e999" << false << 0.0;
        QTest::newRow("dot only") << "." << false << 0.0;
    }
    void exactNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, exact);
        QFETCH(double, value);
        double got = 0;
        QCOMPARE(XlsxExactNumber(text, got), exact);
        // got is checked only when the text is exact.
        if (exact)
            QCOMPARE(got, value);
    }

    void openerReplaceable()
    {
        QStringList opened;
        // SetSpreadsheetOpener returns the opener it replaces, which is restored below so that
        // later code uses the real one again.
        TSpreadsheetOpener previous = SetSpreadsheetOpener([&](const QString &f) {
            opened << f;
            return true;
        });
        // OpenSpreadsheet passes the path to the current opener and returns that opener's result.
        QVERIFY(OpenSpreadsheet(QStringLiteral("/tmp/a.xlsx")));
        SetSpreadsheetOpener(previous);
        QCOMPARE(opened, QStringList{QStringLiteral("/tmp/a.xlsx")});
    }
};

QTEST_MAIN(TestXlsxWriter)
#include "tst_XlsxWriter.moc"
