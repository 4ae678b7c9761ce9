// Rules of the record operations that need no database: type names, line and cell splitting, the
// result grid's key rules.
#include "platform/text/Cp932.h"
#include "results/CopyText.h"
#include "results/RecordOps.h"

#include <QCoreApplication>
#include <QtTest>

using namespace zarn;

// Registers TGridCommand as a Qt meta-type so that QTest::addColumn and QFETCH can carry it in the
// gridKeys data table.
Q_DECLARE_METATYPE(TGridCommand)

class TestRecordRules : public QObject {
    Q_OBJECT
private slots:
    void typeNames()
    {
        const QStringList expected = {
            "Unknown",     "String",  "SmallInt",  "Integer",    "Word",     "Bool",       "Float",
            "Currency",    "BCD",     "Date",      "Time",       "DateTime", "Bytes",      "VarBytes",
            "AutoInc",     "Blob",    "Memo",      "Graphic",    "FmtMemo",  "ParadoxOle", "DBaseOle",
            "TypedBinary", "Cursor",  "FixedChar", "WideString", "LargeInt", "ADT",        "Array",
            "Reference",   "DataSet", "OraBlob",   "OraClob",    "Variant",  "Interface",  "IDispatch",
            "Guid",        "Unknown", "Unknown"};
        // The table lists 38 names, so this holds only while ftFMTBcd is 37. A name added or
        // dropped fails here first, instead of as shifted mismatches in the loop.
        QCOMPARE(expected.size(), ftFMTBcd + 1);
        for (int t = 0; t <= ftFMTBcd; ++t)
            QCOMPARE(FieldTypeName(TFieldType(t)), expected.at(t));
        // Values outside the enum's range read "Unknown": those below it, those just above it and
        // those far above it. The last two enum values read "Unknown" as well, as the table's last
        // entries show.
        QCOMPARE(FieldTypeName(-1), QStringLiteral("Unknown"));
        QCOMPARE(FieldTypeName(ftFMTBcd + 1), QStringLiteral("Unknown"));
        QCOMPARE(FieldTypeName(1000), QStringLiteral("Unknown"));
    }

    void splitLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("cells");
        // An empty line gives one empty cell, not an empty list. Each delimiter adds a cell, so n
        // delimiters give n+1 cells, as "only tabs" shows: 3 tabs give 4 cells.
        QTest::newRow("empty line") << ""
                                    << "\t" << QStringList{""};
        QTest::newRow("three cells") << "a\tbc\td"
                                     << "\t" << QStringList{"a", "bc", "d"};
        QTest::newRow("trailing tab") << "a\t"
                                      << "\t" << QStringList{"a", ""};
        QTest::newRow("only tabs") << "\t\t\t"
                                   << "\t" << QStringList{"", "", "", ""};
        QTest::newRow("japanese") << "社員\t名前\t"
                                  << "\t" << QStringList{"社員", "名前", ""};
        QTest::newRow("comma") << "1,,3"
                               << "," << QStringList{"1", "", "3"};
    }
    void splitLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, cells);
        // The list starts out non-empty, so the comparison proves that SplitLine replaces the
        // list's contents rather than appending to them.
        QStringList list{"stale"};
        // Only the first character of the delimiter column is passed, so each row's delimiter has
        // to be a single character.
        SplitLine(list, delimiter.at(0), line);
        QCOMPARE(list, cells);
    }

    // A line as Shift-JIS bytes where the trail bytes of 表 (0x95 0x5C) and 能 (0x94 0x5C) equal
    // the delimiter byte: read through the program's decoder and split, each character stays whole.
    void trailByteEqualsDelimiter()
    {
        const QString line = Cp932Decode(QByteArray("\x95\x5c\x5cx\x5c\x94\x5c\x5c\x83\x5c"));
        QStringList list;
        // Splitting works on decoded characters, not bytes. So a backslash inside 表 or 能 is not a
        // delimiter, and only the standalone backslashes cut the line.
        SplitLine(list, u'\\', line);
        QCOMPARE(list, (QStringList{"表", "x", "能", "ソ"}));
        // The same bytes as the clipboard text of one record, TAB-separated.
        const QString text = Cp932Decode(QByteArray("\x95\x5c\t\x94\x5c\x5c\r\n"));
        // In a TAB-separated record the backslash is ordinary data, so it stays at the end of the
        // second cell. The CR LF ends the record without adding an empty one after it.
        QCOMPARE(SplitClipboardRecords(text), (QList<QStringList>{{"表", "能\\"}}));
    }

    // Cells the copy quotes (TAB, CR, LF, a leading quote) come back from the paste's reading;
    // quotes that do not close a cell are read as they stand.
    void clipboardCells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("records");
        QTest::newRow("plain") << "a\tb\r\nc\td\r\n" << QList<QStringList>{{"a", "b"}, {"c", "d"}};
        QTest::newRow("quoted line break") << "\"x\r\ny\"\tz\r\n" << QList<QStringList>{{"x\r\ny", "z"}};
        QTest::newRow("quoted tab and quotes")
            << "\"a\tb\"\t\"\"\"q\"\"\"" << QList<QStringList>{{"a\tb", "\"q\""}};
        QTest::newRow("quote inside a cell") << "a\"b\tc" << QList<QStringList>{{"a\"b", "c"}};
        QTest::newRow("quote not closing the cell") << "\"a\"b\tc" << QList<QStringList>{{"\"a\"b", "c"}};
        // A quote that is never closed is taken literally and swallows neither the TAB nor the
        // line end, so the text still gives two records.
        QTest::newRow("quote never closed") << "\"a\tb\r\nc" << QList<QStringList>{{"\"a", "b"}, {"c"}};
        QTest::newRow("trailing tab") << "a\t" << QList<QStringList>{{"a", ""}};
        QTest::newRow("empty lines") << "\r\n\n" << QList<QStringList>{{""}, {""}};
        // Empty text gives no records at all. In "empty lines", by contrast, each line end gives a
        // record holding one empty cell.
        QTest::newRow("empty") << "" << QList<QStringList>{};
    }
    void clipboardCells()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, records);
        QCOMPARE(SplitClipboardRecords(text), records);
        // Each expected record is encoded cell by cell with ClipboardCell, joined with TAB, ended
        // with CR LF, and must read back as that same single record. This keeps the copy's quoting
        // and the paste's reading inverse to each other.
        for (const QStringList &record : records) {
            QStringList cells;
            for (const QString &cell : record)
                cells << ClipboardCell(cell);
            QCOMPARE(SplitClipboardRecords(cells.join(u'\t') + "\r\n"), QList<QStringList>{record});
        }
        // A space, and a quote that is not at the start of the cell, need no quoting.
        QCOMPARE(ClipboardCell("a b\"c"), QString("a b\"c")); // anything else goes as it stands
    }

    void textLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("one word") << "abc" << QStringList{"abc"};
        QTest::newRow("crlf ended") << "a\r\nb\r\n" << QStringList{"a", "b"};
        QTest::newRow("mixed ends") << "a\rb\nc\r\nd" << QStringList{"a", "b", "c", "d"};
        QTest::newRow("empty lines kept") << "a\r\n\r\n\nb" << QStringList{"a", "", "", "b"};
        // LF followed by CR is not a pair: each ends a line, so an empty line lies between a and
        // b. Only CR LF counts as a single line end.
        QTest::newRow("lf cr is two ends") << "a\n\rb" << QStringList{"a", "", "b"};
        // A final line end adds no empty line after it. So "\r\n" is one empty line, and "" is no
        // line at all.
        QTest::newRow("only a line end") << "\r\n" << QStringList{""};
    }
    void textLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(SplitTextLines(text), lines);
    }

    void gridKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("queryOpen");
        QTest::addColumn<bool>("multiSelect");
        // The expected MultiSelectOff flag: whether the key ends the grid's multi-select mode.
        QTest::addColumn<bool>("off");
        QTest::addColumn<TGridCommand>("command");
        const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, none = Qt::NoModifier;
        using C = TGridCommand;
        QTest::newRow("ctrl on") << int(Qt::Key_Control) << ctrl << true << false << false
                                 << C::MultiSelectOn;
        // The Ctrl key itself turns the mode on even when the modifiers lack the Control flag. It
        // does nothing while the query is closed.
        QTest::newRow("ctrl on without its flag")
            << int(Qt::Key_Control) << none << true << false << false << C::MultiSelectOn;
        QTest::newRow("ctrl closed query")
            << int(Qt::Key_Control) << ctrl << false << false << false << C::None;
        // With multi-select already on, Ctrl again gives no command and keeps the mode.
        QTest::newRow("ctrl again keeps mode")
            << int(Qt::Key_Control) << ctrl << true << true << false << C::None;
        QTest::newRow("ctrl a") << int(Qt::Key_A) << ctrl << true << true << false << C::SelectAll;
        QTest::newRow("ctrl c") << int(Qt::Key_C) << ctrl << true << true << false << C::Copy;
        QTest::newRow("ctrl v") << int(Qt::Key_V) << ctrl << true << false << false << C::Paste;
        QTest::newRow("ctrl f") << int(Qt::Key_F) << ctrl << true << true << false << C::Find;
        QTest::newRow("ctrl f closed") << int(Qt::Key_F) << ctrl << false << false << false << C::None;
        QTest::newRow("ctrl tab") << int(Qt::Key_Tab) << ctrl << true << true << false << C::FocusEditor;
        QTest::newRow("ctrl insert") << int(Qt::Key_Insert) << ctrl << true << true << false << C::Duplicate;
        // Ctrl+Delete gives no command but keeps the mode. Other unlisted Ctrl keys, such as
        // Ctrl+B or Ctrl+F3, end it.
        QTest::newRow("ctrl delete keeps") << int(Qt::Key_Delete) << ctrl << true << true << false << C::None;
        QTest::newRow("ctrl other key") << int(Qt::Key_B) << ctrl << true << true << true << C::None;
        QTest::newRow("ctrl f3") << int(Qt::Key_F3) << ctrl << true << true << true << C::None;
        QTest::newRow("shift") << int(Qt::Key_Shift) << shift << true << true << true << C::None;
        QTest::newRow("arrow") << int(Qt::Key_Down) << none << true << true << true << C::None;
        QTest::newRow("letter") << int(Qt::Key_A) << none << true << true << true << C::None;
        // An extra Shift or Alt next to Control spoils every Ctrl command: the result is no
        // command, and the mode ends.
        QTest::newRow("ctrl shift c") << int(Qt::Key_C) << (ctrl | shift) << true << true << true << C::None;
        QTest::newRow("alt ctrl") << int(Qt::Key_Control) << (ctrl | int(Qt::AltModifier)) << true << true
                                  << true << C::None;
        // F3 searches forward and ends the mode. Shift+F3 searches backward; its row starts with
        // the mode off, so its off flag stays false.
        QTest::newRow("f3") << int(Qt::Key_F3) << none << true << true << true << C::SearchForward;
        QTest::newRow("shift f3") << int(Qt::Key_F3) << shift << true << false << false << C::SearchBackward;
        // The keypad flag is ignored when matching, so Ctrl+Insert from the number pad still
        // duplicates the record.
        QTest::newRow("keypad flag ignored") << int(Qt::Key_Insert) << (ctrl | int(Qt::KeypadModifier))
                                             << true << true << false << C::Duplicate;
    }
    void gridKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, queryOpen);
        QFETCH(bool, multiSelect);
        QFETCH(bool, off);
        QFETCH(TGridCommand, command);
        // GridKeyAction takes only the key, the modifiers and the two states, so the grid's key
        // rules are tested without any grid widget.
        const TGridKeyAction action =
            GridKeyAction(key, Qt::KeyboardModifiers(modifiers), queryOpen, multiSelect);
        QCOMPARE(action.MultiSelectOff, off);
        QCOMPARE(action.Command, command);
    }
};

int main(int argc, char **argv)
{
    // A QCoreApplication is enough here, because these tests create no widgets.
    QCoreApplication app(argc, argv);
    TestRecordRules t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_RecordRules.moc"
