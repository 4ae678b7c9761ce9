#include "editing/BlockIndent.h"

#include <QtTest>

using namespace zarn;

class TestBlockIndent : public QObject
{
    Q_OBJECT
private slots:
    void unindentLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("tabWidth");
        QTest::addColumn<QString>("after");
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
        QCOMPARE(UnindentLine(line, tabWidth), before - after.size());
        QCOMPARE(line, after);
    }
};

QTEST_GUILESS_MAIN(TestBlockIndent)
#include "tst_BlockIndent.moc"
