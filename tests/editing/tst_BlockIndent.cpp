/*
 * Qt tests for UnindentLine, BlockIndent and BlockUnindent on a shown TEditor with a tab width of
 * 4. unindentLine is table-driven and checks both the edited line and the count of characters
 * removed. The other cases select ranges by line and column through At, then check the lines, the
 * new selection, the modified flag and that a single Undo restores the text.
 */
#include "editing/BlockIndent.h"
#include "platform/editor/Editor.h"

#include <QTextBlock>
#include <QtTest>
#include <memory>

using namespace zarn;

namespace
{

// The editor is shown and sized, and its modified flag is cleared after SetLines, so a test can
// tell whether the tool changed anything.
std::unique_ptr<TEditor> MakeEditor(const QStringList &lines)
{
    auto e = std::make_unique<TEditor>();
    e->SetTabSpaceCount(4);
    e->resize(400, 200);
    e->show();
    e->SetLines(lines);
    e->SetModified(false);
    return e;
}

// Offset of column COL of line LINE.
int At(const TEditor &e, int line, int col)
{
    // The offset is the block's start position plus COL; COL is not checked against the line's
    // length.
    return e.document()->findBlockByNumber(line).position() + col;
}

} // namespace

class TestBlockIndent : public QObject
{
    Q_OBJECT
private slots:
    void unindentLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("tabWidth");
        QTest::addColumn<QString>("after");
        // At most one tab width of blanks or a single TAB is removed, and removal stops at the
        // first other character: " \tx" loses only the blank, and trailing blanks and U+3000 stay.
        QTest::newRow("six blanks lose four") << "      x" << 4 << "  x";
        QTest::newRow("two blanks") << "  x" << 4 << "x";
        QTest::newRow("TAB") << "\tx" << 4 << "x";
        QTest::newRow("one TAB only") << "\t\tx" << 4 << "\tx";
        QTest::newRow("blank then TAB loses the blank") << " \tx" << 4 << "\tx";
        QTest::newRow("blanks only, stops at the end") << "  " << 4 << "";
        QTest::newRow("empty") << "" << 4 << "";
        QTest::newRow("text") << "x  " << 4 << "x  ";
        QTest::newRow("full-width space is no blank")
            << QString::fromUtf16(u"\u3000x") << 4 << QString::fromUtf16(u"\u3000x");
        QTest::newRow("tab width 2") << "   x" << 2 << " x";
    }
    void unindentLine()
    {
        QFETCH(QString, line);
        QFETCH(int, tabWidth);
        QFETCH(QString, after);
        const int before = line.size();
        // The return value is the number of characters removed; for "      x" that is 7 - 3 = 4.
        QCOMPARE(UnindentLine(line, tabWidth), before - after.size());
        QCOMPARE(line, after);
    }

    // The lines a selection covers; the selection keeps its start and grows by one per line.
    void indent_data()
    {
        QTest::addColumn<int>("fromLine");
        QTest::addColumn<int>("fromCol");
        QTest::addColumn<int>("toLine");
        QTest::addColumn<int>("toCol");
        QTest::addColumn<QStringList>("after");
        const QString T = "\t";
        QTest::newRow("ends at the start of a line: that line stays")
            << 1 << 0 << 4 << 0 << QStringList{"l0", T + "l1", T + "", T + "  l3", "l4"};
        QTest::newRow("ends inside the last line")
            << 1 << 0 << 4 << 1 << QStringList{"l0", T + "l1", T + "", T + "  l3", T + "l4"};
        QTest::newRow("inside one line") << 3 << 2 << 3 << 4 << QStringList{"l0", "l1", "", T + "  l3", "l4"};
        QTest::newRow("whole text") << 0 << 0 << 4 << 2
                                    << QStringList{T + "l0", T + "l1", T + "", T + "  l3", T + "l4"};
    }
    void indent()
    {
        QFETCH(int, fromLine);
        QFETCH(int, fromCol);
        QFETCH(int, toLine);
        QFETCH(int, toCol);
        QFETCH(QStringList, after);
        const QStringList before{"l0", "l1", "", "  l3", "l4"};
        auto e = MakeEditor(before);
        const int start = At(*e, fromLine, fromCol), end = At(*e, toLine, toCol);
        // SelectRange takes a start offset and a length.
        e->SelectRange(start, end - start);
        BlockIndent(e.get());
        QCOMPARE(e->Lines(), after);
        // added is the total number of characters inserted over all lines, for example 3 TABs in
        // the first row; the selection's start stays and its length grows by that total.
        int added = 0;
        for (int i = 0; i < after.size(); ++i)
            added += after[i].size() - before[i].size();
        QCOMPARE(e->SelStart(), start);
        QCOMPARE(e->SelLength(), end - start + added);
        QVERIFY(e->Modified());
        // One undo step.
        e->Undo();
        QCOMPARE(e->Lines(), before);
    }

    void unindent()
    {
        const QStringList before{"      x", "  x", "\tx", " \tx", "  ", "", "x", "\t\tx"};
        auto e = MakeEditor(before);
        e->SelectAll();
        const int length = e->SelLength();
        BlockUnindent(e.get());
        QCOMPARE(e->Lines(), (QStringList{"  x", "x", "x", "\tx", "", "", "x", "\tx"}));
        QCOMPARE(e->SelStart(), 0);
        // The characters removed per line are 4, 2, 1, 1, 2, 0, 0 and 1, eleven in total.
        QCOMPARE(e->SelLength(), length - 4 - 2 - 1 - 1 - 2 - 1);
        e->Undo();
        QCOMPARE(e->Lines(), before);
    }

    // Indent then unindent gives TAB-free lines back; a selection begun inside the blanks that go
    // does not come out negative.
    void indentThenUnindent()
    {
        const QStringList before{"select a", "  from t", "where b = 1"};
        auto e = MakeEditor(before);
        e->SelectAll();
        BlockIndent(e.get());
        BlockUnindent(e.get());
        QCOMPARE(e->Lines(), before);
        // characterCount() includes the final paragraph separator, so minus 1 is the whole text
        // selected.
        QCOMPARE(e->SelLength(), e->document()->characterCount() - 1);

        e->SetLines({"      x"});
        // Both ends of the selection, columns 1 and 2, lie inside the four blanks that go: the
        // start stays at 1 and the length becomes 0.
        e->SelectRange(1, 1);
        BlockUnindent(e.get());
        QCOMPARE(e->Lines(), QStringList{"  x"});
        QCOMPARE(e->SelStart(), 1);
        QCOMPARE(e->SelLength(), 0);

        // A line of blanks alone becomes empty.
        e->SetLines({"a", "  ", "b"});
        e->SelectRange(2, 2);
        BlockUnindent(e.get());
        QCOMPARE(e->Lines(), (QStringList{"a", "", "b"}));
        e->Undo();
        QCOMPARE(e->Lines(), (QStringList{"a", "  ", "b"}));
    }

    void noSelection()
    {
        const QStringList before{"  a", "\tb"};
        auto e = MakeEditor(before);
        // With only a caret and no selection, neither call changes the text, a null editor is
        // accepted, and the modified flag stays clear.
        e->SetCaret(1, 1);
        BlockIndent(e.get());
        BlockUnindent(e.get());
        BlockIndent(nullptr);
        QCOMPARE(e->Lines(), before);
        QVERIFY(!e->Modified());
    }
};

QTEST_MAIN(TestBlockIndent)
#include "tst_BlockIndent.moc"
