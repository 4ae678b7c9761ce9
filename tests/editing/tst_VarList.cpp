// The variables window's list operations and the extraction of variable names from SQL lines.
#include "editing/VarList.h"

#include <QtTest>

// Checks the name-list helpers and the variable-name extraction in the zarn namespace through data
// rows and direct comparisons.
class TestVarList : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the editor lines, the start keyword, the end keyword (empty for none) and the
    // names expected, in the order found and with repeats kept.
    void extraction_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("colon, no end keyword")
            << QStringList{"SELECT * FROM T WHERE A = :ID AND B=:NAME"} << ":"
            << "" << QStringList{":ID", ":NAME"};
        // "X:ID" and "T.:NM" give no name because the keyword follows a letter or a dot; "(:OK)"
        // counts, and its name stops at the closing parenthesis.
        QTest::newRow("after a letter or a dot no hit") << QStringList{"WHERE X:ID = T.:NM AND (:OK)"} << ":"
                                                        << "" << QStringList{":OK"};
        QTest::newRow("keyword at the line start") << QStringList{":A+1"} << ":"
                                                   << "" << QStringList{":A"};
        QTest::newRow("second hit at the start of the rest") << QStringList{"[A][B]"} << "["
                                                             << "]" << QStringList{"[A]", "[B]"};
        // The first colon follows a letter and is skipped; the second follows a colon, so it
        // starts ":b".
        QTest::newRow("a::b") << QStringList{"a::b"} << ":"
                              << "" << QStringList{":b"};
        QTest::newRow("word runs to the line end") << QStringList{"x = &abc"} << "&"
                                                   << "" << QStringList{"&abc"};
        QTest::newRow("TAB is a delimiter") << QStringList{"\t:P\t:Q"} << ":"
                                            << "" << QStringList{":P", ":Q"};
        // An end keyword missing after a hit gives up the rest of the line; the word of an
        // earlier hit on the line counts again.
        QTest::newRow("end keyword missing") << QStringList{"[A] [B"} << "["
                                             << "]" << QStringList{"[A]", "[A]"};
        QTest::newRow("end keyword never follows") << QStringList{"] [X"} << "["
                                                   << "]" << QStringList{};
        // A keyword with a delimiter right after it still counts, as the bare name ":".
        QTest::newRow("keyword alone before a delimiter") << QStringList{"a = : b"} << ":"
                                                          << "" << QStringList{":"};
        QTest::newRow("letter case counts") << QStringList{"where :x = :Y"} << ":y"
                                            << "" << QStringList{};
        QTest::newRow("every line, word reset per line") << QStringList{"&a", "", "b", "(&c)"} << "&"
                                                         << "" << QStringList{"&a", "&c"};
        // Full-width "＠" and "：" are not the keyword; only ":変数", which follows a blank, is found.
        QTest::newRow("double-byte text") << QStringList{"名前 = ＠値 AND ：x = :変数"} << ":"
                                          << "" << QStringList{":変数"};
        // An empty start keyword finds nothing, even where the text holds colons.
        QTest::newRow("no start keyword") << QStringList{"a :b"} << ""
                                          << "" << QStringList{};
    }
    void extraction()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QStringList, found);
        QCOMPARE(zarn::ExtractVariableNames(lines, start, end), found);
    }

    // Without an end keyword the nearest delimiter counts only below byte 99999 of the text (the
    // line with a blank in front), double-byte characters counting two bytes.
    void delimiterSearchLimit()
    {
        // The run of x's sets where each '+' falls relative to the search limit.
        const QString x(99980, u'x');
        QCOMPARE(zarn::ExtractVariableNames({x + " :ab+c"}, ":", ""), QStringList{":ab"}); // '+' at 99986
        // This '+' lies past the limit, so the word runs on to the line end and takes in "+c".
        QCOMPARE(zarn::ExtractVariableNames({x + "xxxxxxxxxx :abcdefgh+c"}, ":", ""),
                 QStringList{":abcdefgh+c"}); // '+' at 100002
        // 49999 double-byte characters count 99998 bytes, so this '+' is past the limit although
        // it is only about 50000 characters in.
        QCOMPARE(zarn::ExtractVariableNames({QString(49999, QChar(0x6F22)) + " :ab+c"}, ":", ""),
                 QStringList{":ab+c"}); // '+' at byte 100004, character 50005
    }

    void nameLookups()
    {
        // The entries cover a case-only duplicate, an entry with no '=', an empty name and a value
        // that holds '='.
        const QStringList values{"ID=1", "id=2", "NOEQ", "=x", "Name=a=b"};
        QCOMPARE(zarn::VarIndexOfName(values, "id"), 0);
        QCOMPARE(zarn::VarIndexOfExactName(values, "id"), 1);
        // With no entry of the exact case, the expected result is the case-insensitive first
        // match, index 0.
        QCOMPARE(zarn::VarIndexOfExactName(values, "Id"), 0);
        // An entry without '=' has no name, so it never matches.
        QCOMPARE(zarn::VarIndexOfName(values, "NOEQ"), -1);
        QCOMPARE(zarn::VarIndexOfName(values, ""), 3);
        QCOMPARE(zarn::VarIndexOfName(values, "NAME"), 4);
        // Name and value split at the first '=', so "a=b" stays whole as the value.
        QCOMPARE(zarn::VarName("Name=a=b"), QString("Name"));
        QCOMPARE(zarn::VarValue("Name=a=b"), QString("a=b"));
        QCOMPARE(zarn::VarName("NOEQ"), QString());
    }

    void sortIgnoresCase()
    {
        QStringList values{"b=1", "A=2", "a=1", "C=", "B=0"};
        zarn::SortVarList(values);
        // Whole entries are compared without case, so values break ties between names of equal
        // letters: "a=1" before "A=2", "B=0" before "b=1".
        QCOMPARE(values, (QStringList{"a=1", "A=2", "B=0", "b=1", "C="}));
    }
};

// Runs the tests under a non-GUI application object.
QTEST_GUILESS_MAIN(TestVarList)
#include "tst_VarList.moc"
