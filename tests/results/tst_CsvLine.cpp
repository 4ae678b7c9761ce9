/*
 * Checks the CSV helpers against fixed expectations: CsvMakeLine turns texts into one line,
 * CsvSplitLine turns a line back into items, and TCsvLineReader reads a file's bytes as lines. The
 * tests are data-driven: each *_data slot lists rows, and its partner slot fetches them and
 * compares. Reader tests first write raw bytes into the object's temporary directory through
 * WriteFile. They then read them back through ReadAll, which turns each line that throws
 * EZarnError into "!" and goes on, so a test can show which lines failed.
 */
#include "platform/ui/Errors.h"
#include "results/CsvLine.h"

#include <QtTest>

using namespace zarn;

class TestCsvLine : public QObject
{
    Q_OBJECT
    QTemporaryDir FDir;

    QString WriteFile(const QByteArray &bytes)
    {
        // The static counter is shared by every test, so each call gets a new name (f1.csv,
        // f2.csv, …) and no earlier file is overwritten.
        static int n = 0;
        const QString path = FDir.filePath(QStringLiteral("f%1.csv").arg(++n));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        f.write(bytes);
        // The QFile is closed when it leaves scope, so the bytes are on disk before a reader opens
        // the path.
        return path;
    }

    // The lines of a file as the reader gives them, joined by "|"; "!" marks a line that failed.
    static QString ReadAll(const QString &path)
    {
        TCsvLineReader reader(path);
        reader.Open();
        QStringList lines;
        while (!reader.AtEnd()) {
            // The exception is caught per line, so later lines are still read; the loop ends only
            // if AtEnd turns true after a failed line too.
            try {
                lines << reader.ReadLine();
            } catch (const EZarnError &) {
                lines << QStringLiteral("!");
            }
        }
        // An empty file and a file holding one empty line both give an empty string here.
        return lines.join(QLatin1Char('|'));
    }

private slots:
    void makeLine_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << QStringList{"a", "123", "日本語"} << "a,123,日本語";
        // A lone empty text is quoted so the line is not empty, while empties among other texts
        // stay bare, as the next row shows.
        QTest::newRow("one empty text") << QStringList{""} << "\"\"";
        QTest::newRow("empty among others") << QStringList{"", "x", ""} << ",x,";
        QTest::newRow("comma") << QStringList{"a,b"} << "\"a,b\"";
        QTest::newRow("quote doubled") << QStringList{"say \"hi\""} << "\"say \"\"hi\"\"\"";
        QTest::newRow("quote alone") << QStringList{"a\"b"} << "\"a\"\"b\"";
        QTest::newRow("blank") << QStringList{"a b"} << "\"a b\"";
        QTest::newRow("leading trailing blanks") << QStringList{" a "} << "\" a \"";
        QTest::newRow("tab") << QStringList{"a\tb"} << "\"a\tb\"";
        QTest::newRow("crlf") << QStringList{"a\r\nb"} << "\"a\r\nb\"";
        // U+3000 is not a blank to the writer, so the text is not quoted.
        QTest::newRow("full-width blank is no blank") << QStringList{"a　b"} << "a　b";
        // The row name refers to characters whose second Shift-JIS byte is 0x5C; they must come
        // out unquoted and unchanged.
        QTest::newRow("double-byte with 0x5C trail") << QStringList{"表示", "ソ"} << "表示,ソ";
    }
    void makeLine()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, line);
        QCOMPARE(CsvMakeLine(texts), line);
    }

    void splitLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("plain") << "a,b,c" << QStringList{"a", "b", "c"};
        QTest::newRow("blanks around items vanish") << "  a ,\tb  , c " << QStringList{"a", "b", "c"};
        QTest::newRow("blank splits unquoted") << "a b" << QStringList{"a", "b"};
        QTest::newRow("two commas") << "a,,b" << QStringList{"a", "", "b"};
        QTest::newRow("leading comma") << ",a" << QStringList{"", "a"};
        QTest::newRow("trailing comma") << "a," << QStringList{"a", ""};
        // Unlike "a,", the blank after the comma drops the empty last item: "a, " gives {"a"}, not
        // {"a", ""}.
        QTest::newRow("trailing comma then blank") << "a, " << QStringList{"a"};
        QTest::newRow("empty line") << "" << QStringList{};
        QTest::newRow("blank line") << "  \t " << QStringList{};
        QTest::newRow("two quotes") << "\"\"" << QStringList{""};
        QTest::newRow("quoted with comma") << "\"a,b\",c" << QStringList{"a,b", "c"};
        QTest::newRow("doubled quotes") << "\"x\"\"y\"" << QStringList{"x\"y"};
        QTest::newRow("quoted keeps blanks") << "\" a \"" << QStringList{" a "};
        // With no closing quote, the rest of the line, commas and blanks included, is one item.
        QTest::newRow("unterminated takes rest") << "\"a,b c" << QStringList{"a,b c"};
        QTest::newRow("unterminated doubled quote") << "\"a\"\"" << QStringList{"a\""};
        QTest::newRow("text after closing quote") << "\"a\"b" << QStringList{"a", "b"};
        QTest::newRow("quote inside unquoted") << "a\"b,c" << QStringList{"a\"b", "c"};
        QTest::newRow("double-byte items") << "日本,\"語,ソ\"" << QStringList{"日本", "語,ソ"};
        // The explicit length of 3 keeps the NUL inside the QString.
        QTest::newRow("NUL acts as a blank") << QString::fromUtf16(u"a\0b", 3) << QStringList{"a", "b"};
    }
    void splitLine()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, items);
        // Starting with "stale" shows that CsvSplitLine replaces the list's contents rather than
        // appending.
        QStringList got{"stale"};
        CsvSplitLine(line, got);
        QCOMPARE(got, items);
    }

    // What the writer makes, the reader takes back, unless the text holds a line break.
    void roundTrip()
    {
        // Example: {""} is written as "\"\"" and split back to {""}, while {"", ""} is written as
        // "," and split to two empties.
        const QList<QStringList> records = {
            {""}, {"", ""}, {" lead", "trail ", "a,b", "\"q\"", "tab\there"}, {"全角　空白", "ｶﾅ", "表"}};
        for (const QStringList &r : records) {
            QStringList back;
            CsvSplitLine(CsvMakeLine(r), back);
            QCOMPARE(back, r);
        }
    }

    void reader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("lines");
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << "a|b";
        QTest::newRow("lf") << QByteArray("a\nb\n") << "a|b";
        QTest::newRow("no final line end") << QByteArray("a\r\nb") << "a|b";
        QTest::newRow("empty file") << QByteArray() << "";
        QTest::newRow("empty line kept") << QByteArray("a\r\n\r\nb\r\n") << "a||b";
        // Text after a lone CR is dropped up to the LF, so "cd" never appears.
        QTest::newRow("text stops at CR") << QByteArray("ab\rcd\nx\n") << "ab|x";
        // With no LF, the whole file is one line, cut at the first CR.
        QTest::newRow("lone CRs") << QByteArray("a\rb\rc") << "a";
        // Byte 0x1A ends the file; the bytes after it, including "c", are never read.
        QTest::newRow("ctrl-z ends file") << QByteArray("a\r\nb\x1a\r\nc\r\n") << "a|b";
        QTest::newRow("ctrl-z at start") << QByteArray("\x1a"
                                                       "a\r\n")
                                         << "";
        QTest::newRow("shift-jis") << QByteArray("\x93\xfa\x96\x7b,\x83\x5c\r\n") << "日本,ソ";
        // The LF inside quotes stays in the record, so one ReadLine returns text from two physical
        // lines.
        QTest::newRow("quoted line end belongs to the item") << QByteArray("\"x\ny\",1\nz\n") << "\"x\ny\",1|z";
        // The open quote runs to the end of the file, so records 2 to 4 become one failed record
        // and there is only one "!".
        QTest::newRow("quote never closed fails its record")
            << QByteArray("1,a\r\n2,\"b\r\n3,c\r\n4,d\r\n") << "1,a|!";
        // The invalid byte pair fails its own line only; "c" after it is still read.
        QTest::newRow("invalid bytes fail their line only")
            << QByteArray("a\r\n\x81\x20x\r\nc\r\n") << "a|!|c";
    }
    void reader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, lines);
        QCOMPARE(ReadAll(WriteFile(bytes)), lines);
    }

    // Lines that cross the reader's buffer boundary, and one longer than the buffer.
    void readerLongLines()
    {
        QByteArray bytes;
        QStringList expected;
        for (int i = 0; i < 3000; ++i) {
            const QByteArray line = QByteArray::number(i) + QByteArray(i % 97, 'x');
            bytes += line + "\r\n";
            expected << QString::fromLatin1(line);
        }
        const QByteArray longLine(200 * 1024, 'y');
        // The last line has no line end, and its two bytes are expected to decode to "あ".
        bytes += longLine + "\n\x82\xa0";
        expected << QString::fromLatin1(longLine) << QStringLiteral("あ");
        TCsvLineReader reader(WriteFile(bytes));
        reader.Open();
        QStringList got;
        while (!reader.AtEnd())
            got << reader.ReadLine();
        QCOMPARE(got.size(), expected.size());
        QCOMPARE(got, expected);
        // LineNumber counts every line returned: 3000 + 2 = 3002.
        QCOMPARE(reader.LineNumber(), expected.size());
    }

    void readerMissingFile()
    {
        TCsvLineReader reader(FDir.filePath(QStringLiteral("none.csv")));
        // Constructing the reader does not throw; Open on a path that does not exist throws
        // EZarnError.
        QVERIFY_THROWS_EXCEPTION(EZarnError, reader.Open());
    }
};

QTEST_GUILESS_MAIN(TestCsvLine)
#include "tst_CsvLine.moc"
