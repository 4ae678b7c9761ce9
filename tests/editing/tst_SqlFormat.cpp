#include "controls/SqlFountain.h"
#include "editing/SqlEditCommands.h"
#include "editing/SqlFormat.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Errors.h"

#include <QTextBlock>
#include <QtTest>
#include <memory>

using namespace zarn;

class TestSqlFormat : public QObject
{
    Q_OBJECT
    TSqlFountain FScheme;

    QStringList Format(const QStringList &lines)
    {
        return FormatSql(FScheme, lines).value_or(QStringList{"<unchanged>"});
    }

private slots:
    void initTestCase() { SetupSqlFountain1(FScheme); }

    void items_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("glued words") << "a.b V$SESSION t.* :name , b"
                                     << QStringList{"Na.b", "NV$SESSION", "Nt.*", "N:name", "N,b"};
        QTest::newRow("operators") << "a <= b||c != d <> e"
                                   << QStringList{"Na", "S<=", "Nb", "S||", "Nc", "S!=", "Nd", "S<>", "Ne"};
        QTest::newRow("count(*)") << "count(*)" << QStringList{"Ncount", "O(", "S*", "O)"};
        QTest::newRow("a minus after =") << "a = -1" << QStringList{"Na", "S=-", "N1"};
        QTest::newRow("TABs dropped, a TAB still counts as the previous token")
            << "\tselect\ta <\t= b" << QStringList{"Nselect", "Na", "S<", "S=", "Nb"};
        QTest::newRow("comments") << "a -- x, y" << QStringList{"Na", "C-- x, y"};
        QTest::newRow("bracket comment, strings and kanji")
            << "/* c */ '漢字' \"q\" 漢字" << QStringList{"C/* c */", "N'漢字'", "N\"q\"", "N漢字"};
    }
    void items()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(TokenizeSql(FScheme, {text}), items);
    }

    void itemsAcrossLines()
    {
        // A "/*" comment carries over rows; "<" and "=" on two lines stay two items; "." glues across.
        QCOMPARE(TokenizeSql(FScheme, {"a /* c1", "  c2 */ b <", "= t.", "x"}),
                 (QStringList{"Na", "C/* c1", "Cc2 */", "Nb", "S<", "S=", "Nt.x"}));
    }

    void groups_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("list") << "(a, b)" << QStringList{"P(a ,b)"};
        QTest::newRow("nested") << "f(g(x), y)" << QStringList{"Nf", "P(g( x) ,y)"};
        QTest::newRow("unmatched stays open") << "f(a" << QStringList{"Nf", "O(", "Na"};
        QTest::newRow("inner group collapses alone") << "((a" << QStringList{"O(", "O(", "Na"};
        QTest::newRow("outer open, inner closed") << "(a (b)" << QStringList{"O(", "Na", "P(b)"};
        QTest::newRow("/* */ comment is flattened") << "(a /* c */ ,b)" << QStringList{"P(a /* c */ ,b)"};
        // A "--" comment would swallow the rest of the group on one line.
        QTest::newRow("-- comment keeps the group open")
            << "(a -- c\n,b)" << QStringList{"O(", "Na", "C-- c", "N,b", "O)"};
    }
    void groups()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(GroupParens(TokenizeSql(FScheme, text.split('\n'))), items);
    }

    void groupLimit_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<bool>("collapses");
        // "P(" plus the element: 100 bytes collapse, 101 do not. Kanji count two bytes.
        QTest::newRow("100 bytes") << QString(98, 'x') << true;
        QTest::newRow("101 bytes") << QString(99, 'x') << false;
        QTest::newRow("100 bytes with kanji") << "'" + QString(48, QChar(0x6F22)) + "'" << true;
        QTest::newRow("101 bytes with kanji") << "'x" + QString(48, QChar(0x6F22)) + "'" << false;
    }
    void groupLimit()
    {
        QFETCH(QString, element);
        QFETCH(bool, collapses);
        const QStringList items = GroupParens(TokenizeSql(FScheme, {"f(" + element + ")"}));
        QCOMPARE(items.size(), collapses ? 2 : 4);
        if (collapses)
            QCOMPARE(items[1], "P(" + element + ")");
    }

    void layout_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("output");
        QTest::newRow("worked example 1") << QStringList{"select a, b.c, count(*) from t1 x, t2 where x.id = "
                                                         "t2.id and b.c between 1 and 5 or "
                                                         "a <> 'Z' group by a order by a"}
                                          << QStringList{"select a",
                                                         "      ,b.c",
                                                         "      ,count(*)",
                                                         "from   t1 x",
                                                         "      ,t2",
                                                         "where  x.id = t2.id",
                                                         "and    b.c between 1 and 5",
                                                         " or    a <> 'Z'",
                                                         "group by a",
                                                         "order by a"};
        QTest::newRow("worked example 2")
            << QStringList{"select a -- key", ", b from t where b in (select customer_identifier from "
                                              "customer_master_table where region_code = 'EAST' and "
                                              "status_flag = 1) and sum(x) > 0"}
            << QStringList{"select a -- key",
                           "      ,b",
                           "from   t",
                           "where  b in(",
                           "            select customer_identifier",
                           "            from   customer_master_table",
                           "            where  region_code = 'EAST'",
                           "            and    status_flag = 1",
                           "           )",
                           "and    sum(x) > 0"};
        QTest::newRow("letter case kept")
            << QStringList{"SELECT a FROM t"} << QStringList{"SELECT a", "FROM   t"};
        QTest::newRow("MIN ends with IN") << QStringList{"SELECT MIN(x)"} << QStringList{"SELECT MIN (x)"};
        QTest::newRow("MAX") << QStringList{"SELECT MAX(x)"} << QStringList{"SELECT MAX(x)"};
        QTest::newRow("IN list") << QStringList{"select * from t where x IN (1, 2)"}
                                 << QStringList{"select *", "from   t", "where  x IN (1 ,2)"};
        QTest::newRow("GROUP BY") << QStringList{"GROUP BY a, b"} << QStringList{"GROUP BY a", "      ,b"};
        QTest::newRow("ORDER BY") << QStringList{"ORDER BY a, b"} << QStringList{"ORDER BY a", "        ,b"};
        QTest::newRow("HAVING") << QStringList{"HAVING COUNT(*) > 1 AND SUM(x) > 2"}
                                << QStringList{"HAVING COUNT(*) > 1", "  AND   SUM(x) > 2"};
        QTest::newRow("INSERT VALUES") << QStringList{"INSERT INTO t (a, b) VALUES (1, 'x')"}
                                       << QStringList{"INSERT INTO t(a ,b)", "VALUES(1 ,'x')"};
        QTest::newRow("UPDATE SET, pad still empty")
            << QStringList{"UPDATE t SET a = 1, b = 2"} << QStringList{"UPDATE t", "SET a = 1", ",b = 2"};
        QTest::newRow("BETWEEN AND") << QStringList{"where a BETWEEN 1 AND 2 AND b = 3"}
                                     << QStringList{"where  a BETWEEN 1 AND 2", "AND    b = 3"};
        QTest::newRow("<= spaced") << QStringList{"where a <= b"} << QStringList{"where  a <= b"};
        QTest::newRow("<= unspaced") << QStringList{"where a<=b"} << QStringList{"where  a <= b"};
        QTest::newRow("< and = on two lines")
            << QStringList{"where a <", "= b"} << QStringList{"where  a < = b"};
        QTest::newRow("minus after =") << QStringList{"where a = -1"} << QStringList{"where  a =- 1"};
        QTest::newRow("several lines") << QStringList{"select a,", "  b", "from", "\tt"}
                                       << QStringList{"select a", "      ,b", "from   t"};
        QTest::newRow("comment as second SELECT item")
            << QStringList{"select -- c", "a, b from t"}
            << QStringList{"select -- c", "       a", "      ,b", "from   t"};
        QTest::newRow("multi-row /* */ comment")
            << QStringList{"select a /* c1", "c2 */ , b from t"}
            << QStringList{"select a /* c1", "      c2 */", "      ,b", "from   t"};
        QTest::newRow("UNION") << QStringList{"select a from t union all select b from u"}
                               << QStringList{"select a", "from   t", "union all", "select b", "from   u"};
        QTest::newRow("DELETE") << QStringList{"delete from t where a = 1 or b = 2"}
                                << QStringList{"delete", "from   t", "where  a = 1", " or    b = 2"};
        QTest::newRow("unmatched ) at the top")
            << QStringList{"select a) from t"} << QStringList{"select a", ")", "from   t"};
        QTest::newRow("unmatched ( stays open")
            << QStringList{"select count(a"} << QStringList{"select count(", "             a"};
        QTest::newRow("short group keeps its /* */ comment")
            << QStringList{"where x in (1 /* one */, 2)"} << QStringList{"where  x in (1 /* one */ ,2)"};
        // A "--" comment inside a group keeps the group open, so the rest of the group stays code.
        QTest::newRow("-- comment in a group")
            << QStringList{"select * from t where x in (1 -- one", ", 2)"}
            << QStringList{"select *",       "from   t",    "where  x in(", "            1  -- one",
                           "            ,2", "           )"};
        // An open "(" after a "--" comment starts a line instead of ending up in the comment.
        QTest::newRow("-- comment before an open (")
            << QStringList{"where x in -- c", "(1 -- one", ", 2)"}
            << QStringList{"where  x in -- c", "(", " 1  -- one", " ,2", ")"};
        // A "." after a "--" comment starts an item instead of being glued into the comment.
        QTest::newRow(". after a -- comment") << QStringList{"select t -- c", ".a from t"}
                                              << QStringList{"select t -- c", "      .a", "from   t"};
        QTest::newRow("empty") << QStringList{} << QStringList{"<unchanged>"};
        QTest::newRow("blanks and TABs only")
            << QStringList{"  \t", "", "\t\t "} << QStringList{"<unchanged>"};
        QTest::newRow("group at the start") << QStringList{"(a) b"} << QStringList{"(a) b"};
    }
    void layout()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, output);
        QCOMPARE(Format(input), output);
    }

    void sameLayoutOnOneLineOrMany()
    {
        const QStringList many{
            "select a,",     "b.c , count(*)",    "from t1 x,",           "  t2", "where x.id = t2.id and",
            "b.c between 1", "and 5 or a <> 'Z'", "group by a order by a"};
        QCOMPARE(Format(many), Format({many.join(' ')}));
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("input");
        QTest::newRow("starts with .") << QStringList{".a from t"};
        QTest::newRow("starts with $") << QStringList{"", "  $x"};
        QTest::newRow("starts with an open (") << QStringList{"(a"};
        QTest::newRow("character outside CP932") << QStringList{QString::fromUtf16(u"select '\U0001F600'")};
    }
    void refused()
    {
        QFETCH(QStringList, input);
        QVERIFY_THROWS_EXCEPTION(EZarnError, FormatSql(FScheme, input));
    }

    void joins()
    {
        const QStringList lines{"select a", "  from t ", "where b = 1 -- c", "and c = 2"};
        QCOMPARE(JoinSqlLines(lines, true).value(), "select a   from t  where b = 1 -- c and c = 2");
        QCOMPARE(JoinSqlLines(lines, false).value(), "select a  from t where b = 1 -- cand c = 2");
        QCOMPARE(JoinSqlLines({"", ""}, true).value(), " ");
        QVERIFY(!JoinSqlLines({"select a"}, true));
        QVERIFY(!JoinSqlLines({}, false));
    }

    void clauseCodes()
    {
        const QStringList words{"SELECT", "FROM",      "WHERE",  "GROUP",  "HAVING", "ORDER", "UNION",
                                "MINUS",  "INTERSECT", "INSERT", "VALUES", "UPDATE", "SET",   "DELETE"};
        for (int i = 0; i < words.size(); ++i)
            QCOMPARE(ClauseKeywordCode(words[i]), i + 1);
        QCOMPARE(ClauseKeywordCode("BY"), 0);
        QCOMPARE(ClauseKeywordCode("select"), 0);
        QCOMPARE(SpacesLike(QString::fromUtf16(u"a\u6F22")), QString(3, ' '));
    }

    // The commands on an editor: the whole text replaced as one undo step, ended by a line break.
    void editorCommands()
    {
        auto e = std::make_unique<TEditor>();
        e->SetFountain(&FScheme);
        e->show();
        const QStringList before{"select a, b", "from t where x = 1 and y = 2"};
        e->SetLines(before);
        e->SetModified(false);
        QVERIFY(FormatEditorSql(e.get()));
        QCOMPARE(e->Text(), "select a\r\n      ,b\r\nfrom   t\r\nwhere  x = 1\r\nand    y = 2\r\n");
        QVERIFY(e->document()->lastBlock().text().isEmpty()); // the text ends with a line break
        QVERIFY(e->Modified());
        e->Undo();
        QCOMPARE(e->Lines(), before);

        QVERIFY(JoinEditorLines(e.get(), true));
        QCOMPARE(e->Lines(), QStringList{"select a, b from t where x = 1 and y = 2"});
        e->Undo();
        QVERIFY(JoinEditorLines(e.get(), false));
        QCOMPARE(e->Lines(), QStringList{"select a, bfrom t where x = 1 and y = 2"});
        // One line: nothing to join.
        e->SetModified(false);
        QVERIFY(!JoinEditorLines(e.get(), true));
        QVERIFY(!e->Modified());

        // Refused and empty texts leave the editor as it was.
        e->SetLines({"  .a", "from t"});
        e->SetModified(false);
        QVERIFY_THROWS_EXCEPTION(EZarnError, FormatEditorSql(e.get()));
        QCOMPARE(e->Lines(), (QStringList{"  .a", "from t"}));
        e->SetLines({"\t ", ""});
        QVERIFY(!FormatEditorSql(e.get()));
        QCOMPARE(e->Lines(), (QStringList{"\t ", ""}));
    }
};

QTEST_MAIN(TestSqlFormat)
#include "tst_SqlFormat.moc"
