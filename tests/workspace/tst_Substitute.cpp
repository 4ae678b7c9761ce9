/*
 * Tests SubstituteVariables in its two modes, each driven by a data table. With false, it rewrites
 * the given lines in place: every whole-word occurrence of NAME from a NAME=VALUE entry becomes
 * VALUE, and an empty value becomes NULL. With true, it leaves the editor lines as they are and
 * appends to the first list the entries whose names those lines use. The rows pin down the
 * delimiters, the entry order, letter case and how line breaks are handled.
 */
#include "workspace/Substitute.h"

#include <QCoreApplication>
#include <QtTest>

using namespace zarn;

class TestSubstitute : public QObject
{
    Q_OBJECT
private slots:
    void replace_data()
    {
        QTest::addColumn<QStringList>("vars");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");
        const QStringList id{"ID=100"};
        QTest::newRow("simple") << id << QStringList{"WHERE ID = 1"} << QStringList{"WHERE 100 = 1"};
        QTest::newRow("empty value is NULL")
            << QStringList{"ID="} << QStringList{"WHERE ID = ID"} << QStringList{"WHERE NULL = NULL"};
        // Names match with letter case counted: "id" does not replace "ID".
        QTest::newRow("case counts") << QStringList{"id=1"} << QStringList{"ID"} << QStringList{"ID"};
        QTest::newRow("part of a word")
            << id << QStringList{"USER_ID IDX ID2 XID"} << QStringList{"USER_ID IDX ID2 XID"};
        QTest::newRow("non-delimiters") << id << QStringList{"'ID' T.ID :ID ID; ID||x \"ID\" [ID]"}
                                        << QStringList{"'ID' T.ID :ID ID; ID||x \"ID\" [ID]"};
        // Exactly these twelve characters count as word boundaries: space, <, >, =, comma, (, ),
        // /, *, -, + and tab. Dots, quotes, colons, semicolons, | and brackets do not.
        QTest::newRow("all twelve delimiters") << id << QStringList{" ID <ID>ID=ID,(ID)/ID*ID-ID+\tID\t"}
                                               << QStringList{" 100 <100>100=100,(100)/100*100-100+\t100\t"};
        QTest::newRow("start and end of line")
            << id << QStringList{"ID", "ID+1", "x=ID"} << QStringList{"100", "100+1", "x=100"};
        // The search goes on after a refused occurrence: "T.ID" is skipped, and the free ID after
        // it still becomes 100.
        QTest::newRow("refused occurrence does not stop the search")
            << id << QStringList{"T.ID = ID AND ID_X = ID"} << QStringList{"T.ID = 100 AND ID_X = 100"};
        // Each entry is applied once, without rescanning its own result: N becomes N+1 and no
        // more.
        QTest::newRow("value holding its own name")
            << QStringList{"N=N+1"} << QStringList{"X = N"} << QStringList{"X = N+1"};
        // Entries are applied to the line in list order: A=B gives "X = B", and then B=1 gives "X
        // = 1". In the reversed order, B stays.
        QTest::newRow("later variables see earlier values")
            << QStringList{"A=B", "B=1"} << QStringList{"X = A"} << QStringList{"X = 1"};
        QTest::newRow("earlier variables do not see later values")
            << QStringList{"B=1", "A=B"} << QStringList{"X = A"} << QStringList{"X = B"};
        // Only the first = separates the name. The rest is inserted as is, spaces included, which
        // is why two spaces appear before "a=b".
        QTest::newRow("value unchanged, further = kept")
            << QStringList{"D='2024-01-01'", "E= a=b "} << QStringList{"WHERE X=D AND E"}
            << QStringList{"WHERE X='2024-01-01' AND  a=b "};
        // An entry without = and an entry with an empty name are both ignored.
        QTest::newRow("line without = never applied")
            << QStringList{"ID", "=ID"} << QStringList{"ID"} << QStringList{"ID"};
        QTest::newRow("Japanese text and names")
            << QStringList{"顧客=123"} << QStringList{"WHERE 顧客 = 顧客番号 AND ソ顧客=顧客"}
            << QStringList{"WHERE 123 = 顧客番号 AND ソ顧客=123"};
        QTest::newRow("every line written back")
            << id << QStringList{"A", "ID", ""} << QStringList{"A", "100", ""};
        QTest::newRow("empty list") << QStringList{} << QStringList{"ID"} << QStringList{"ID"};
        // A line break in a value would end a "--" comment and start a statement line of its own.
        QTest::newRow("line breaks in a value")
            << QStringList{QString::fromUtf16(u"V=1 --\r\n; DELETE FROM t\u2028\u2029\r--\n")}
            << QStringList{"SELECT V AS A"} << QStringList{"SELECT 1 -- ; DELETE FROM t   --  AS A"};
    }

    void replace()
    {
        QFETCH(QStringList, vars);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        // False selects replacement, applied in place to lines.
        SubstituteVariables(vars, false, lines);
        QCOMPARE(lines, expected);
    }

    void collect_data()
    {
        QTest::addColumn<QStringList>("vars");
        QTest::addColumn<QStringList>("editor");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("expected");
        const QStringList vars{"A=B", "B=1", "C=", "D=4", "E=5"};
        // For each editor line, the entries are checked in list order while the line is
        // substituted: on line one, C comes before E. On line two, A's value B puts B right after
        // A, ahead of D.
        QTest::newRow("order: editor line, then list order")
            << vars << QStringList{"SELECT E, C FROM T", "WHERE A = D"} << QStringList{}
            << QStringList{"C=", "E=5", "A=B", "B=1", "D=4"};
        // An entry used on several lines or several times is appended only once.
        QTest::newRow("reported once")
            << vars << QStringList{"D", "D+D"} << QStringList{} << QStringList{"D=4"};
        QTest::newRow("wrong boundaries not reported")
            << vars << QStringList{"T.D 'E'"} << QStringList{} << QStringList{};
        // An entry already in the list, compared without regard to case, keeps its old value and
        // is not appended again; only E=5 is added.
        QTest::newRow("existing entry, any case, kept and not repeated")
            << QStringList{"d=4", "E=5"} << QStringList{"d E"} << QStringList{"X", "D=old"}
            << QStringList{"X", "D=old", "E=5"};
        QTest::newRow("empty list collects nothing")
            << QStringList{} << QStringList{"A"} << QStringList{} << QStringList{};
    }

    void collect()
    {
        QFETCH(QStringList, vars);
        QFETCH(QStringList, editor);
        QFETCH(QStringList, before);
        QFETCH(QStringList, expected);
        // The copy confirms that collecting never alters the editor lines.
        const QStringList editorBefore = editor;
        SubstituteVariables(vars, true, before, editor);
        QCOMPARE(before, expected);
        QCOMPARE(editor, editorBefore);
    }
};

int main(int argc, char **argv)
{
    // A core application is enough, since no widgets are created.
    QCoreApplication app(argc, argv);
    TestSubstitute t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_Substitute.moc"
