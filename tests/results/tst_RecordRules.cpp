// Rules of the record operations that need no database: type names, line and cell splitting, the
// result grid's key rules.
#include "platform/text/Cp932.h"
#include "results/CopyText.h"
#include "results/RecordOps.h"

#include <QCoreApplication>
#include <QtTest>

using namespace zarn;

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
        QCOMPARE(expected.size(), ftFMTBcd + 1);
        for (int t = 0; t <= ftFMTBcd; ++t)
            QCOMPARE(FieldTypeName(TFieldType(t)), expected.at(t));
        QCOMPARE(FieldTypeName(-1), QStringLiteral("Unknown"));
        QCOMPARE(FieldTypeName(ftFMTBcd + 1), QStringLiteral("Unknown"));
        QCOMPARE(FieldTypeName(1000), QStringLiteral("Unknown"));
    }

    void splitLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("cells");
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
        // 表 is 0x95 0x5C in Shift-JIS: its trail byte is the backslash.
        QTest::newRow("trail byte equals delimiter") << "表\\x\\能"
                                                     << "\\" << QStringList{"表", "x", "能"};
        QTest::newRow("comma") << "1,,3"
                               << "," << QStringList{"1", "", "3"};
    }
    void splitLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, cells);
        QStringList list{"stale"};
        SplitLine(list, delimiter.at(0), line);
        QCOMPARE(list, cells);
    }

    void trailByteFixture()
    {
        // The fixture above relies on the character's CP932 form.
        QCOMPARE(Cp932Encode(QStringLiteral("表")), QByteArray("\x95\x5c"));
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
        QTest::newRow("lf cr is two ends") << "a\n\rb" << QStringList{"a", "", "b"};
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
        QTest::addColumn<bool>("off");
        QTest::addColumn<TGridCommand>("command");
        const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, none = Qt::NoModifier;
        using C = TGridCommand;
        QTest::newRow("ctrl on") << int(Qt::Key_Control) << ctrl << true << false << false
                                 << C::MultiSelectOn;
        QTest::newRow("ctrl on without its flag")
            << int(Qt::Key_Control) << none << true << false << false << C::MultiSelectOn;
        QTest::newRow("ctrl closed query")
            << int(Qt::Key_Control) << ctrl << false << false << false << C::None;
        QTest::newRow("ctrl again keeps mode")
            << int(Qt::Key_Control) << ctrl << true << true << false << C::None;
        QTest::newRow("ctrl a") << int(Qt::Key_A) << ctrl << true << true << false << C::SelectAll;
        QTest::newRow("ctrl c") << int(Qt::Key_C) << ctrl << true << true << false << C::Copy;
        QTest::newRow("ctrl v") << int(Qt::Key_V) << ctrl << true << false << false << C::Paste;
        QTest::newRow("ctrl f") << int(Qt::Key_F) << ctrl << true << true << false << C::Find;
        QTest::newRow("ctrl f closed") << int(Qt::Key_F) << ctrl << false << false << false << C::None;
        QTest::newRow("ctrl tab") << int(Qt::Key_Tab) << ctrl << true << true << false << C::FocusEditor;
        QTest::newRow("ctrl insert") << int(Qt::Key_Insert) << ctrl << true << true << false << C::Duplicate;
        QTest::newRow("ctrl delete keeps") << int(Qt::Key_Delete) << ctrl << true << true << false << C::None;
        QTest::newRow("ctrl other key") << int(Qt::Key_B) << ctrl << true << true << true << C::None;
        QTest::newRow("ctrl f3") << int(Qt::Key_F3) << ctrl << true << true << true << C::None;
        QTest::newRow("shift") << int(Qt::Key_Shift) << shift << true << true << true << C::None;
        QTest::newRow("arrow") << int(Qt::Key_Down) << none << true << true << true << C::None;
        QTest::newRow("letter") << int(Qt::Key_A) << none << true << true << true << C::None;
        QTest::newRow("ctrl shift c") << int(Qt::Key_C) << (ctrl | shift) << true << true << true << C::None;
        QTest::newRow("alt ctrl") << int(Qt::Key_Control) << (ctrl | int(Qt::AltModifier)) << true << true
                                  << true << C::None;
        QTest::newRow("f3") << int(Qt::Key_F3) << none << true << true << true << C::SearchForward;
        QTest::newRow("shift f3") << int(Qt::Key_F3) << shift << true << false << false << C::SearchBackward;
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
        const TGridKeyAction action =
            GridKeyAction(key, Qt::KeyboardModifiers(modifiers), queryOpen, multiSelect);
        QCOMPARE(action.MultiSelectOff, off);
        QCOMPARE(action.Command, command);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestRecordRules t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_RecordRules.moc"
