/*
 * Tests the SQL tokenizer, parenthesis grouping, the layout command (整頓) and the line-join
 * command, all read through one colouring scheme. Many slots are data-driven: each `_data` slot
 * lists rows and the matching slot compares one library call against them. The `Format`, `Join`,
 * `Run` and `Squeezed` helpers wrap those calls so that results compare as plain line lists.
 * `initTestCase` must run before every other slot: it sets up the scheme and a PostgreSQL session,
 * and the session's temp table feeds the rows that `sameRows` and `sameResultInEveryForm` compare
 * before and after rewriting. The last slots drive the commands on a shown `TEditor` and check
 * undo, modified state and caret placement.
 */
#include "controls/SqlFountain.h"
#include "editing/SqlEditCommands.h"
#include "editing/SqlFormat.h"
#include "platform/data/Connection.h"
#include "platform/editor/Editor.h"
#include "platform/ui/Errors.h"
#include "support/DbFixture.h"
#include "support/TestEnv.h"

#include <QTextBlock>
#include <QtTest>
#include <memory>

using namespace zarn;

// `FScheme` is passed to every tokenize, format and join call. `FPg` is owned here: `initTestCase`
// creates it and `cleanupTestCase` releases it, so it is valid only between those two slots.
class TestSqlFormat : public QObject
{
    Q_OBJECT
    TSqlFountain FScheme;
    std::unique_ptr<TConnection> FPg;

    // The formatted text as editor lines (a string over two rows gives two lines).
    QStringList Format(const QStringList &lines, std::optional<TSqlDialect> dialect = std::nullopt)
    {
        // `FormatSql` gives no value for empty or blank-only input. That case maps to the marker
        // "<unchanged>" so rows can expect it. Otherwise the join and split on '\n' turn an item
        // that holds a line break into separate lines, e.g. "'line1\nline2'" becomes two lines.
        const std::optional<QStringList> out = FormatSql(FScheme, lines, dialect);
        return out ? out->join('\n').split('\n') : QStringList{"<unchanged>"};
    }
    QStringList Join(const QStringList &lines, bool withBlank)
    {
        // When `JoinSqlLines` gives no value, the input itself is returned, so a text with nothing
        // to join compares equal to what was given.
        return JoinSqlLines(FScheme, lines, withBlank).value_or(lines);
    }
    // Runs the lines on the PostgreSQL session the way the program runs editor text; the returned
    // lines are what the comparisons in `sameRows` and the join tests check.
    QStringList Run(const QStringList &lines) { return ZarnTest::RunLikeEditor(*FPg, lines); }
    // The text without its blanks, TABs and line breaks: what the layout must keep.
    static QString Squeezed(const QStringList &lines)
    {
        // Rows are joined with no separator before the removal, so a row break counts for nothing:
        // {"select a", "      ,b"} gives "selecta,b". Equal results mean only blanks, TABs and
        // line breaks moved.
        QString s = lines.join(QString());
        s.remove(QRegularExpression(QStringLiteral("[ \\t\\n]")));
        return s;
    }

private slots:
    void initTestCase()
    {
        // The scheme must be set before any tokenizing, and ODBC must be initialized before the
        // connection is opened.
        SetupSqlFountain1(FScheme);
        ZarnTest::InitOdbc();
        FPg = std::make_unique<TConnection>();
        ZarnTest::Connect(*FPg, ZarnTest::PgDsn());
        // Column names mix kanji, katakana, half-width kana and full-width letters and digits, so
        // that the formatted identifiers in `sameRows` must still name real columns.
        FPg->Execute(
            "CREATE TEMP TABLE 部署 (部署コード int, 部署名 text, 受注No int, 数量１ int, ｶﾅ漢字 text, "
            "ａｂｃ１２３ int, comm int, memo text)");
        // Three rows with `comm` -1, 5, -1 and one null `memo`, so filters such as "comm = -1" and
        // "memo is not null" pick different rows and a changed condition would change the result.
        FPg->Execute(
            "INSERT INTO 部署 VALUES (1, '総務', 10, 3, 'ｱ', 7, -1, 'x'), (2, '営業', 20, 4, 'ｲ', 8, 5, "
            "null), (3, 'Z', 30, 5, 'ｳ', 9, -1, 'y')");
    }
    // Releases the connection after the last test; temp tables end with the session.
    void cleanupTestCase() { FPg.reset(); }

    void items_data()
    {
        // Each expected item is a kind letter followed by the item's text. As the rows show,
        // words, strings and quoted names come as N, operators and signed numbers as S, single
        // parentheses as O, comments as C.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        // Dot, "$", ":" and "*" glue to the word around them. A comma joins the word after it, and
        // the blank between them is dropped: ", b" gives "N,b".
        QTest::newRow("glued words") << "a.b V$SESSION t.* :name , b"
                                     << QStringList{"Na.b", "NV$SESSION", "Nt.*", "N:name", "N,b"};
        QTest::newRow("operators") << "a <= b||c != d <> e"
                                   << QStringList{"Na", "S<=", "Nb", "S||", "Nc", "S!=", "Nd", "S<>", "Ne"};
        QTest::newRow("count(*)") << "count(*)" << QStringList{"Ncount", "O(", "S*", "O)"};
        // After "=" the "-1" is one S item, sign and number together; in "- 2" the minus stands
        // alone and the 2 stays a word.
        QTest::newRow("a sign stays with its number")
            << "a = -1 - 2" << QStringList{"Na", "S=", "S-1", "S-", "N2"};
        // A TAB between "<" and "=" separates them like a blank, so they stay two operators
        // instead of forming "<=".
        QTest::newRow("TABs dropped, a TAB separates")
            << "\tselect\ta <\t= b" << QStringList{"Nselect", "Na", "S<", "S=", "Nb"};
        // A "--" comment runs to the end of its row, commas and all, as one C item.
        QTest::newRow("comments") << "a -- x, y" << QStringList{"Na", "C-- x, y"};
        QTest::newRow("bracket comment, strings and kanji")
            << "/* c */ '漢字' \"q\" 漢字" << QStringList{"C/* c */", "N'漢字'", "N\"q\"", "N漢字"};
        QTest::newRow("one identifier across scripts")
            << "部署コード 受注No 数量１ ｶﾅ漢字 ａｂｃ１２３"
            << QStringList{"N部署コード", "N受注No", "N数量１", "Nｶﾅ漢字", "Nａｂｃ１２３"};
        // A "::" cast stays inside its word, while "->>", "<->" and "@>" are each one operator
        // item.
        QTest::newRow("casts and multi-character operators")
            << "'X'::varchar j->>'k' p<->q a @> b"
            << QStringList{"N'X'::varchar", "Nj", "S->>", "N'k'", "Np", "S<->", "Nq", "Na", "S@>", "Nb"};
        // Here "!=-1" stays one S item and ":=" is a word-like N item, while "$1" is an S item.
        QTest::newRow("prefixes, parameters, links")
            << "e'\\n' N'abc' RETURN $1 emp@dblink x := 1 c!=-1"
            << QStringList{"Ne'\\n'", "NN'abc'", "NRETURN", "S$1", "Nemp@dblink",
                           "Nx",      "N:=",     "N1",      "Nc",  "S!=-1"};
        // The backslash-escaped quote does not end the E string, so the whole constant is one
        // item.
        QTest::newRow("escaped quote in an E string") << "E'it\\'s' x" << QStringList{"NE'it\\'s'", "Nx"};
        QTest::newRow("Oracle q quote") << "q'[it's]' x" << QStringList{"Nq'[it's]'", "Nx"};
        // Inside a dollar-quoted body, "--" is text, not a comment.
        QTest::newRow("dollar-quoted body") << "AS $$a -- b$$ x" << QStringList{"NAS", "N$$a -- b$$", "Nx"};
        // Characters that CP932 cannot encode stay inside their items unchanged.
        QTest::newRow("character outside CP932")
            << QString::fromUtf16(u"'\u301C' caf\u00E9")
            << QStringList{QString::fromUtf16(u"N'\u301C'"), QString::fromUtf16(u"Ncaf\u00E9")};
    }
    void items()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        // The text is passed as a single row; multi-row behaviour is covered in
        // `itemsAcrossLines`.
        QCOMPARE(TokenizeSql(FScheme, {text}), items);
    }

    void itemsAcrossLines()
    {
        // A "/*" comment carries over rows; "<" and "=" on two lines stay two items; "." glues across.
        QCOMPARE(TokenizeSql(FScheme, {"a /* c1", "  c2 */ b <", "= t.", "x"}),
                 (QStringList{"Na", "C/* c1", "Cc2 */", "Nb", "S<", "S=", "Nt.x"}));
        // A string, quoted name or dollar-quoted body over several rows is one item, rows as typed.
        QCOMPARE(TokenizeSql(FScheme, {"set m = 'a", "  -- b", "c' , \"x", "y\"", "AS $f$", " 1;", "$f$ z"}),
                 (QStringList{"Nset", "Nm", "S=", "N'a\n  -- b\nc'", "N,\"x\ny\"", "NAS", "N$f$\n 1;\n$f$",
                              "Nz"}));
    }

    void groups_data()
    {
        // A P item is a closed parenthesis group folded into one item. Inside it a comma gets a
        // blank before and none after: "(a, b)" gives "P(a ,b)".
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("list") << "(a, b)" << QStringList{"P(a ,b)"};
        // The inner call keeps its own spacing, "g( x)", inside the outer group.
        QTest::newRow("nested") << "f(g(x), y)" << QStringList{"Nf", "P(g( x) ,y)"};
        // An unmatched "(" leaves its items separate, as O and N items.
        QTest::newRow("unmatched stays open") << "f(a" << QStringList{"Nf", "O(", "Na"};
        // With two open parentheses and no closing one, neither folds.
        QTest::newRow("inner group collapses alone") << "((a" << QStringList{"O(", "O(", "Na"};
        // Only the closed inner group folds; the outer "(" stays an O item.
        QTest::newRow("outer open, inner closed") << "(a (b)" << QStringList{"O(", "Na", "P(b)"};
        QTest::newRow("/* */ comment is flattened") << "(a /* c */ ,b)" << QStringList{"P(a /* c */ ,b)"};
        // A "--" comment would swallow the rest of the group on one line.
        QTest::newRow("-- comment keeps the group open")
            << "(a -- c\n,b)" << QStringList{"O(", "Na", "C-- c", "N,b", "O)"};
        // A string holding a line break cannot fit on one line, so its group stays unfolded.
        QTest::newRow("a line break keeps the group open")
            << "('a\nb')" << QStringList{"O(", "N'a\nb'", "O)"};
    }
    void groups()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        // The text is split on '\n' into rows first, so a row can contain a break.
        QCOMPARE(GroupParens(TokenizeSql(FScheme, text.split('\n'))), items);
    }

    void groupLimit_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<bool>("collapses");
        // "P(" plus the element: 100 bytes collapse, 101 do not. Kanji count two bytes, and so
        // does a character outside CP932.
        QTest::newRow("100 bytes") << QString(98, 'x') << true;
        QTest::newRow("101 bytes") << QString(99, 'x') << false;
        QTest::newRow("100 bytes with kanji") << "'" + QString(48, QChar(0x6F22)) + "'" << true;
        QTest::newRow("101 bytes with kanji") << "'x" + QString(48, QChar(0x6F22)) + "'" << false;
        QTest::newRow("101 bytes outside CP932") << "'" + QString(48, QChar(0x301C)) + "x'" << false;
    }
    void groupLimit()
    {
        QFETCH(QString, element);
        QFETCH(bool, collapses);
        // A folded call gives two items, "Nf" and the P item. An unfolded one gives four: "Nf",
        // "O(", the element as one item, "O)". This relies on each element being a single item.
        const QStringList items = GroupParens(TokenizeSql(FScheme, {"f(" + element + ")"}));
        QCOMPARE(items.size(), collapses ? 2 : 4);
        if (collapses)
            QCOMPARE(items[1], "P(" + element + ")");
    }

    // Layouts that need no database to check.
    void layout_data()
    {
        // Each row pairs the input rows with the expected layout. "<unchanged>" marks input that
        // `FormatSql` leaves alone.
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("output");
        // Clause words are padded to seven columns ("from   ", "where  "), and later list items
        // start at column 6 with their comma. "or" gets one leading blank so it ends where "and"
        // ends. "group by" and "order by" are longer than the pad and take no padding.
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
        // The sub-query exceeds the group limit, so "in(" ends its line. The inner statement
        // starts at column 12, just after "where  b in(", and the closing ")" sits one column left
        // of it. "-- key" ends its row, so ",b" begins the next line.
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
        // Letter case is kept as typed, and upper-case clause words lay out like lower-case ones.
        QTest::newRow("letter case kept")
            << QStringList{"SELECT a FROM t"} << QStringList{"SELECT a", "FROM   t"};
        // MIN gets a blank before its "(" as the row shows, while MAX keeps the parenthesis
        // attached.
        QTest::newRow("MIN ends with IN") << QStringList{"SELECT MIN(x)"} << QStringList{"SELECT MIN (x)"};
        QTest::newRow("MAX") << QStringList{"SELECT MAX(x)"} << QStringList{"SELECT MAX(x)"};
        // After GROUP BY the continuing comma stands at column 6; after ORDER BY, at column 8.
        QTest::newRow("GROUP BY") << QStringList{"GROUP BY a, b"} << QStringList{"GROUP BY a", "      ,b"};
        QTest::newRow("ORDER BY") << QStringList{"ORDER BY a, b"} << QStringList{"ORDER BY a", "        ,b"};
        // The parentheses join the table name and VALUES, and the lists fold with " ," between
        // items.
        QTest::newRow("INSERT VALUES") << QStringList{"INSERT INTO t (a, b) VALUES (1, 'x')"}
                                       << QStringList{"INSERT INTO t(a ,b)", "VALUES(1 ,'x')"};
        // SET gets no padding, and its continuing items start at column 0.
        QTest::newRow("UPDATE SET, pad still empty")
            << QStringList{"UPDATE t SET a = 1, b = 2"} << QStringList{"UPDATE t", "SET a = 1", ",b = 2"};
        // An operator typed without blanks gets one blank on each side.
        QTest::newRow("<= unspaced") << QStringList{"where a<=b"} << QStringList{"where  a <= b"};
        // "<" and "=" from two rows stay two operators, joined on one line with a blank.
        QTest::newRow("< and = on two lines")
            << QStringList{"where a <", "= b"} << QStringList{"where  a < = b"};
        // Operators the user separated stay separate ("= <"), and "d=-1" comes out as "d =-1" with
        // the sign kept on the number.
        QTest::newRow("operators the user separated")
            << QStringList{"where a = < b and c != -1 and d=-1"}
            << QStringList{"where  a = < b", "and    c != -1", "and    d =-1"};
        // "!=-1", ":=", "@", "$" and q quotes are kept as typed, and "t . x" closes up to "t.x".
        QTest::newRow("Oracle spellings kept")
            << QStringList{"select c!=-1, x:=1, emp@dblink, v$session.sid, q'[it's]', t . x from dual"}
            << QStringList{"select c !=-1",    "      ,x:=1", "      ,emp@dblink", "      ,v$session.sid",
                           "      ,q'[it's]'", "      ,t.x",  "from   dual"};
        // A comment right after SELECT leaves the first item without a comma, so it starts at
        // column 7.
        QTest::newRow("comment as second SELECT item")
            << QStringList{"select -- c", "a, b from t"}
            << QStringList{"select -- c", "       a", "      ,b", "from   t"};
        QTest::newRow("multi-row /* */ comment")
            << QStringList{"select a /* c1", "c2 */ , b from t"}
            << QStringList{"select a /* c1", "      c2 */", "      ,b", "from   t"};
        // UNION ALL takes a line of its own, and the SELECT after it starts at column 0.
        QTest::newRow("UNION") << QStringList{"select a from t union all select b from u"}
                               << QStringList{"select a", "from   t", "union all", "select b", "from   u"};
        // DELETE stands alone and its FROM gets the seven-column pad.
        QTest::newRow("DELETE") << QStringList{"delete from t where a = 1 or b = 2"}
                                << QStringList{"delete", "from   t", "where  a = 1", " or    b = 2"};
        // A ")" with no "(" before it goes on its own line at column 0.
        QTest::newRow("unmatched ) at the top")
            << QStringList{"select a) from t"} << QStringList{"select a", ")", "from   t"};
        // An unmatched "(" ends the line. Its contents start at column 13, the length of "select
        // count(".
        QTest::newRow("unmatched ( stays open")
            << QStringList{"select count(a"} << QStringList{"select count(", "             a"};
        // A "--" comment inside a group keeps the group open, so the rest of the group stays code.
        QTest::newRow("-- comment in a group")
            << QStringList{"select * from t where x in (1 -- one", ", 2)"}
            << QStringList{"select *",       "from   t",    "where  x in(", "            1  -- one",
                           "            ,2", "           )"};
        // An open "(" after a "--" comment starts a line instead of ending up in the comment.
        QTest::newRow("-- comment before an open (")
            << QStringList{"where x in -- c", "(1 -- one", ", 2)"}
            << QStringList{"where  x in -- c", "(", " 1  -- one", " ,2", ")"};
        // A "--" comment that begins its row, which the run leaves out, begins a row again.
        QTest::newRow("-- line") << QStringList{"select a", "  -- c;'", ", b from t"}
                                 << QStringList{"select a", "      -- c;'", "      ,b", "from   t"};
        QTest::newRow(". after a -- comment") << QStringList{"select t -- c", ".a from t"}
                                              << QStringList{"select t -- c", "      .a", "from   t"};
        // Each statement is laid out by itself; its separator lines stay as they are.
        QTest::newRow("statements") << QStringList{"select a from t", " / ", "", "/", "delete from t"}
                                    << QStringList{"select a", "from   t", " / ", "/", "delete", "from   t"};
        // Empty or blank-only input makes `FormatSql` give no value, so `Format` returns the
        // marker.
        QTest::newRow("empty") << QStringList{} << QStringList{"<unchanged>"};
        QTest::newRow("blanks and TABs only")
            << QStringList{"  \t", "", "\t\t "} << QStringList{"<unchanged>"};
        // A text that starts with a group comes back as typed.
        QTest::newRow("group at the start") << QStringList{"(a) b"} << QStringList{"(a) b"};
        // Two string constants on one row are no continuation: no line break comes between them.
        QTest::newRow("two strings on one row") << QStringList{"select 'a' 'b' from t"}
                                                << QStringList{"select 'a' 'b'", "from   t"};
    }
    void layout()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, output);
        QCOMPARE(Format(input), output);
        // `Squeezed` is skipped for the marker, which is not a layout of the input.
        if (output != QStringList{"<unchanged>"})
            QCOMPARE(Squeezed(output), Squeezed(input));
    }

    // Each layout, and the join with a blank of the input and of the layout, run on PostgreSQL as
    // the program runs the editor text, gives what the input gives.
    void sameRows_data()
    {
        // The inputs name the temp table and columns from `initTestCase`, so every form must run
        // without error and return the same rows.
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<QStringList>("output");
        // Identifiers mixing scripts are laid out like ASCII ones.
        QTest::newRow("identifiers across scripts")
            << QStringList{"select 部署コード, 部署名, 受注No, 数量１, ｶﾅ漢字, ａｂｃ１２３ from 部署 order "
                           "by 1"}
            << QStringList{"select 部署コード", "      ,部署名",       "      ,受注No", "      ,数量１",
                           "      ,ｶﾅ漢字",     "      ,ａｂｃ１２３", "from   部署",   "order by 1"};
        QTest::newRow("clauses, leading commas, BETWEEN, OR")
            << QStringList{"select x.部署コード, count(*) from 部署 x, 部署 y where x.部署コード = "
                           "y.部署コード and x.部署コード between 1 and 2 or x.部署名 <> 'Z' group by "
                           "x.部署コード order by x.部署コード"}
            << QStringList{"select x.部署コード",
                           "      ,count(*)",
                           "from   部署 x",
                           "      ,部署 y",
                           "where  x.部署コード = y.部署コード",
                           "and    x.部署コード between 1 and 2",
                           " or    x.部署名 <> 'Z'",
                           "group by x.部署コード",
                           "order by x.部署コード"};
        QTest::newRow("operators") << QStringList{"select 1 as a where 1<=2 and 2<>3 and 'a'||'b' = 'ab'"}
                                   << QStringList{"select 1 as a", "where  1 <= 2", "and    2 <> 3",
                                                  "and    'a' || 'b' = 'ab'"};
        // "7-1" is read as subtraction and spaced as "7 - 1". "comm=-1" comes out "comm =-1", and
        // a sign after BETWEEN or AND stays on its number.
        QTest::newRow("a sign after an operator or a keyword")
            << QStringList{"select -1 as m, 部署名 from 部署 where comm != -1 and comm=-1 or 7-1 = 6 or comm "
                           "between -1 and -1 order by 1"}
            << QStringList{"select -1 as m",
                           "      ,部署名",
                           "from   部署",
                           "where  comm != -1",
                           "and    comm =-1",
                           " or    7 - 1 = 6",
                           " or    comm between -1 and -1",
                           "order by 1"};
        // "min" takes a blank before "(" like MIN above. The AND under HAVING gets a two-blank
        // indent, and the short IN list folds on one line.
        QTest::newRow("HAVING, MIN, IN")
            << QStringList{"select min(部署コード) from 部署 where 部署コード in (1, 2) group by comm having "
                           "count(*) > 0 and sum(部署コード) > 0"}
            << QStringList{"select min (部署コード)", "from   部署",         "where  部署コード in (1 ,2)",
                           "group by comm",           "having count(*) > 0", "  and   sum(部署コード) > 0"};
        // The indent counts bytes with kanji as two: "where  " (7) + 部署コード (10) + " in(" (4) = 21.
        // So the inner lines start at column 21 and ")" at 20.
        QTest::newRow("sub-query over 100 bytes")
            << QStringList{"select 部署名 -- name", ", comm from 部署 where 部署コード in (select 部署コード "
                                                    "from 部署 where 部署名 <> 'Z' and comm = -1 and "
                                                    "memo is not null and 受注No > 数量１) order by 1"}
            << QStringList{"select 部署名 -- name",
                           "      ,comm",
                           "from   部署",
                           "where  部署コード in(",
                           "                     select 部署コード",
                           "                     from   部署",
                           "                     where  部署名 <> 'Z'",
                           "                     and    comm = -1",
                           "                     and    memo is not null",
                           "                     and    受注No > 数量１",
                           "                    )",
                           "order by 1"};
        // After the two-row comment, the first item starts at column 6 on a line of its own.
        QTest::newRow("comments") << QStringList{"select /* c1", "c2 */ 部署名 -- n", "from 部署 -- t",
                                                 "order by 1"}
                                  << QStringList{"select /* c1", "       c2 */", "      部署名 -- n",
                                                 "from   部署 -- t", "order by 1"};
        // The continued string row stays at column 0 so the string's content is unchanged.
        QTest::newRow("string over two rows") << QStringList{"select 'line1", "line2' as m, 1 as n"}
                                              << QStringList{"select 'line1", "line2' as m", "      ,1 as n"};
        QTest::newRow("statement separator")
            << QStringList{"select 1 as a from 部署 where 部署コード = 1", "/", "select 2 as b"}
            << QStringList{"select 1 as a", "from   部署", "where  部署コード = 1", "/", "select 2 as b"};
        QTest::newRow("casts and json operators")
            << QStringList{"select 'X'::varchar as v, 1::int+2 as w, '{\"a\":{\"b\":1}}'::jsonb->'a'->>'b' "
                           "as j"}
            << QStringList{"select 'X'::varchar as v", "      ,1::int + 2 as w",
                           "      ,'{\"a\":{\"b\":1}}'::jsonb -> 'a' ->> 'b' as j"};
        QTest::newRow("geometric operator") << QStringList{"select point(0,0)<->point(3,4) as d"}
                                            << QStringList{"select point(0 ,0) <-> point(3 ,4) as d"};
        QTest::newRow("prefixed strings")
            << QStringList{"select length(e'a\\nb') as n, E'it\\'s' as s, N'abc' as c, U&'d\\0061' as u"}
            << QStringList{"select length(e'a\\nb') as n", "      ,E'it\\'s' as s", "      ,N'abc' as c",
                           "      ,U&'d\\0061' as u"};
        // The "$$" body holds a line break, so "length(" opens. The body starts at column 14, the
        // length of "      ,length(", and ")" follows at column 13.
        QTest::newRow("dollar quotes") << QStringList{"select $x$it's -- no$x$ as s, length($$a", "b$$) as n"}
                                       << QStringList{"select $x$it's -- no$x$ as s", "      ,length(",
                                                      "              $$a", "b$$", "             ) as n"};
        QTest::newRow("named argument") << QStringList{"select make_interval(days := 1) as i"}
                                        << QStringList{"select make_interval(days := 1) as i"};
        QTest::newRow("characters outside Shift-JIS")
            << QStringList{QString::fromUtf16(
                   u"select '\u301Cx' as w, 1 as caf\u00E9 from 部署 where 部署コード = 1")}
            << QStringList{QString::fromUtf16(u"select '\u301Cx' as w"),
                           QString::fromUtf16(u"      ,1 as caf\u00E9"), "from   部署",
                           "where  部署コード = 1"};
    }
    void sameRows()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, output);
        // First the layout itself, then the check that only whitespace moved.
        QCOMPARE(Format(input), output);
        QCOMPARE(Squeezed(output), Squeezed(input));
        const QStringList expected = Run(input);
        // A run that ends in an error would match itself in every form, so the input must run
        // cleanly first.
        QVERIFY2(!expected.join('\n').contains("error: "), qPrintable(expected.join('\n')));
        // The formatted text and both joins, of the input and of its layout, must each give the
        // input's rows.
        QCOMPARE(Run(output), expected);
        QCOMPARE(Run(Join(input, true)), expected);
        QCOMPARE(Run(Join(output, true)), expected);
    }

    // Texts that PostgreSQL reads past what the colouring shows: string constants continued on the
    // next line, nested comments, operators whose characters meet at a line break. Every form
    // runs as the text ran. (The join without blank glues the words of laid-out lines, as it
    // is meant to: it is taken on the texts as written.)
    void sameResultInEveryForm_data()
    {
        QTest::addColumn<QStringList>("input");
        // PostgreSQL concatenates string constants separated only by whitespace that includes a
        // newline, so these rows only run as written if every form keeps a line break between the
        // parts.
        QTest::newRow("string constants on two lines") << QStringList{"select 'abc'", "'def' as s"};
        QTest::newRow("LIKE pattern on two lines") << QStringList{"select 1 as x where 'ab' like 'a'", "'%'"};
        QTest::newRow("three parts, -- comments between")
            << QStringList{"select 'a' -- one", "  'b'", "-- two", "'c' as s, 2 as n"};
        QTest::newRow("E string continued") << QStringList{"select E'a\\\\'", "'b' as s"};
        QTest::newRow("continued in a call") << QStringList{"select length('ab'", "'cd') as n, 1 as m"};
        QTest::newRow("continued after a comma") << QStringList{"select 1 as m, 'ab'", "'cd' as s"};
        QTest::newRow("nested comment") << QStringList{"select 1 /* a /* b */ -- c */ as x", ", 2 as y"};
        QTest::newRow("nested comment over lines") << QStringList{"select 1 /* a /* b */", "c */ as x, 2 as y"};
        QTest::newRow("nested comment, -- inside") << QStringList{"select 1 /* a /* b */", "x -- c */ as x", ", 2 as y"};
        // Joined with no blank, "-" and "-1" would meet as "--" and start a comment.
        QTest::newRow("minus, then a negative number") << QStringList{"select 10 -", "-1 as x, 2 as y"};
        QTest::newRow("minus, then a -- comment") << QStringList{"select 10 -", "-- c", "1 as x"};
        QTest::newRow("* and / inside a comment") << QStringList{"select 1 /* a *", "/ 2 */ as x"};
        // Joined with no blank, the two "-" would form "--" inside the block comment, where it is
        // no comment marker.
        QTest::newRow("- and - inside a comment") << QStringList{"select 1 /* a -", "- b */ as x"};
    }
    void sameResultInEveryForm()
    {
        QFETCH(QStringList, input);
        const QStringList expected = Run(input);
        QVERIFY2(!expected.join('\n').contains("error: "), qPrintable(expected.join('\n')));
        // The PostgreSQL dialect is passed so that nested comments are read as the server reads
        // them; with no dialect such texts are refused.
        const TSqlDialect pg = TSqlDialect::PostgreSQL;
        auto format = [&](const QStringList &lines) {
            const std::optional<QStringList> out = FormatSql(FScheme, lines, pg);
            // Unlike `Format`, this lambda returns the input itself when there is nothing to
            // change, so every form stays runnable text.
            return out ? out->join('\n').split('\n') : lines;
        };
        auto join = [&](const QStringList &lines, bool withBlank) {
            return JoinSqlLines(FScheme, lines, withBlank, pg).value_or(lines);
        };
        const QStringList formatted = format(input);
        QCOMPARE(Squeezed(formatted), Squeezed(input));
        // Five forms: the layout, both joins of the input, the join of the layout, and the layout
        // of the join.
        const QList<QPair<const char *, QStringList>> forms{
            {"整頓", formatted},
            {"join with blank", join(input, true)},
            {"join without blank", join(input, false)},
            {"整頓, join with blank", join(formatted, true)},
            {"join, 整頓", format(join(input, true))}};
        // On failure the message shows the form's name, its text and what it ran to.
        for (const auto &[what, text] : forms)
            QVERIFY2(Run(text) == expected,
                     qPrintable(QString("%1:\n%2\n=> %3").arg(what, text.join('\n'), Run(text).join('\n'))));
    }

    void sameLayoutOnOneLineOrMany()
    {
        // The same statement broken over eight rows must lay out exactly as when it is given on
        // one row joined with blanks.
        const QStringList many{
            "select a,",     "b.c , count(*)",    "from t1 x,",           "  t2", "where x.id = t2.id and",
            "b.c between 1", "and 5 or a <> 'Z'", "group by a order by a"};
        QCOMPARE(Format(many), Format({many.join(' ')}));
    }

    void refused_data()
    {
        // Each input makes `FormatSql` throw `EZarnError` instead of giving a layout.
        QTest::addColumn<QStringList>("input");
        QTest::newRow("starts with .") << QStringList{".a from t"};
        // Leading empty rows and blanks are skipped before the first character is checked.
        QTest::newRow("starts with $") << QStringList{"", "  $x"};
        QTest::newRow("starts with an open (") << QStringList{"(a"};
        // The check applies to each statement after a "/" separator, not just the first.
        QTest::newRow("a statement starts with .") << QStringList{"select 1", "/", ".a"};
        // A division at the start of a line of its own would read as a statement boundary.
        QTest::newRow("a line that would be /") << QStringList{"select a -- c", "/, 2 from t"};
    }
    void refused()
    {
        QFETCH(QStringList, input);
        // No dialect is passed here, as `Format` also defaults to none.
        QVERIFY_THROWS_EXCEPTION(EZarnError, FormatSql(FScheme, input));
    }

    // Without a database, a comment that PostgreSQL nests and the others do not is refused by
    // every command; with one, it is read that database's way.
    void nestedCommentNeedsTheDatabase()
    {
        const QStringList text{"select 1 /* a /* b */ c */ as x", ", 2 as y"};
        // With no dialect the nested comment is refused by the layout and by both joins.
        QVERIFY_THROWS_EXCEPTION(EZarnError, FormatSql(FScheme, text));
        QVERIFY_THROWS_EXCEPTION(EZarnError, JoinSqlLines(FScheme, text, true));
        QVERIFY_THROWS_EXCEPTION(EZarnError, JoinSqlLines(FScheme, text, false));
        QCOMPARE(Format(text, TSqlDialect::PostgreSQL),
                 (QStringList{"select 1 /* a /* b */ c */", "      as x", "      ,2 as y"}));
        QCOMPARE(Format(text, TSqlDialect::SQLite),
                 (QStringList{"select 1 /* a /* b */", "      c */ as x", "      ,2 as y"}));
        // A text that every database reads alike needs none.
        QCOMPARE(Format({"select 1 /* a */ as x"}), (QStringList{"select 1 /* a */", "      as x"}));
    }

    void joins_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("withBlank");
        QTest::addColumn<QStringList>("joined");
        // With a blank, each row break becomes one blank and row text keeps its own blanks:
        // "select a" + " " + "  from t " + " " + "where b = 1". Without one the rows are glued as
        // they are.
        QTest::newRow("blank") << QStringList{"select a", "  from t ", "where b = 1"} << true
                               << QStringList{"select a   from t  where b = 1"};
        QTest::newRow("nothing") << QStringList{"select a", "  from t ", "where b = 1"} << false
                                 << QStringList{"select a  from t where b = 1"};
        // Code never follows a "--" comment: the comment becomes a "/* */" one.
        QTest::newRow("-- comment") << QStringList{"delete from t -- old", "where id = 1"} << true
                                    << QStringList{"delete from t /* old */ where id = 1"};
        QTest::newRow("-- comment, no blank") << QStringList{"select a --x*/y/*z", "from t"} << false
                                              << QStringList{"select a /*x* /y/ *z */from t"};
        // A comment on the last row has nothing after it to swallow, so it stays a "--" comment.
        QTest::newRow("last -- comment stays")
            << QStringList{"select a", "from t -- end"} << true << QStringList{"select a from t -- end"};
        QTest::newRow("-- inside /* */ is no comment")
            << QStringList{"a /* x", "-- y */", "b"} << true << QStringList{"a /* x -- y */ b"};
        // Separator lines stay lines of their own.
        QTest::newRow("/ lines") << QStringList{"select 1", "from t", " /", "delete", "from u", "/", ""}
                                 << true << QStringList{"select 1 from t", " /", "delete from u", "/", ""};
        // A line break inside a string, quoted name or dollar-quoted body stays.
        QTest::newRow("string over rows")
            << QStringList{"update t", "set memo = 'line1", "line2'", "where id = 1"} << true
            << QStringList{"update t set memo = 'line1", "line2' where id = 1"};
        // Both breaks inside the dollar body stay, and ";" joins "end$$" directly since no blank
        // is asked for.
        QTest::newRow("dollar body") << QStringList{"do $$", "begin -- x", "end$$", ";"} << false
                                     << QStringList{"do $$", "begin -- x", "end$$;"};
        // A "--" line holding what the SQLite driver reads as code (it knows no comments) stays a
        // line of its own unless the session reads it otherwise; see joinsOnTheSession.
        QTest::newRow("-- line with ; and quote") << QStringList{"select a", "-- it's;", "from t"} << true
                                                  << QStringList{"select a", "-- it's;", "from t"};
        // A comment row without a quote or ";" becomes a block comment in the joined line.
        QTest::newRow("-- line without them") << QStringList{"select a", "-- note", "from t"} << true
                                              << QStringList{"select a /* note */ from t"};
        // Comments alone make no statement the run sends; joined they would.
        QTest::newRow("comments alone") << QStringList{"-- a", "/* b */", "-- c", "/", "select", "1"} << true
                                        << QStringList{"-- a", "/* b */", "-- c", "/", "select 1"};
        // A single row comes back as it was.
        QTest::newRow("one line") << QStringList{"select 1"} << true << QStringList{"select 1"};
        // Two empty rows join into one row holding the single blank put between them.
        QTest::newRow("two empty lines") << QStringList{"", ""} << true << QStringList{" "};
    }
    void joins()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, withBlank);
        QFETCH(QStringList, joined);
        // `Join` returns the input when `JoinSqlLines` gives no value, so rows expecting the input
        // also cover that case.
        QCOMPARE(Join(lines, withBlank), joined);
    }

    void joinsOnTheSession()
    {
        const QStringList text{"select a", "-- it's;", "from t"};
        // Under PostgreSQL the "-- it's;" row is read as a comment and becomes a block comment in
        // the join.
        QCOMPARE(JoinSqlLines(FScheme, text, true, TSqlDialect::PostgreSQL).value_or(text),
                 QStringList{"select a /* it's; */ from t"});
        // Under SQLite the rows come back as given.
        QCOMPARE(JoinSqlLines(FScheme, text, true, TSqlDialect::SQLite).value_or(text), text);
    }

    // A join runs what the lines ran: no row deleted by a comment that swallowed its condition.
    void joinRunsTheSameStatements()
    {
        // The table is dropped with the session, like the one from `initTestCase`.
        FPg->Execute("CREATE TEMP TABLE jt (id int, memo text)");
        const QStringList text{"insert into jt values (1, 'a'), (2, 'b')",
                               "/",
                               "delete from jt -- old",
                               "where id = 1",
                               "/",
                               "update jt set memo = 'line1",
                               "line2' -- new",
                               "where id = 2",
                               "/",
                               "select id, memo from jt"};
        // Each run is rolled back so that the next one starts from an empty table; the text's own
        // insert then makes the same two rows each time.
        FPg->BeginTrans();
        const QStringList expected = Run(text);
        FPg->RollbackTrans();
        // The rows show that the delete kept its condition, since row 2 survived, and that the
        // update stored the line break, shown here as "\r\n".
        QVERIFY(expected.contains("2|line1\r\nline2"));
        // Both joins must run as the original rows ran; if "-- old" swallowed "where id = 1",
        // every row would be deleted.
        for (bool withBlank : {true, false}) {
            FPg->BeginTrans();
            QCOMPARE(Run(Join(text, withBlank)), expected);
            FPg->RollbackTrans();
        }
    }

    void clauseCodes()
    {
        // Codes run 1 to 14 in this list's order, so `i + 1` is each word's expected code.
        const QStringList words{"SELECT", "FROM",      "WHERE",  "GROUP",  "HAVING", "ORDER", "UNION",
                                "MINUS",  "INTERSECT", "INSERT", "VALUES", "UPDATE", "SET",   "DELETE"};
        for (int i = 0; i < words.size(); ++i)
            QCOMPARE(ClauseKeywordCode(words[i]), i + 1);
        // "BY" has no code of its own, and the lower-case "select" gives 0, so the codes take
        // upper-case spellings only.
        QCOMPARE(ClauseKeywordCode("BY"), 0);
        QCOMPARE(ClauseKeywordCode("select"), 0);
        // One blank per byte, with a kanji or a non-CP932 character counting two: "a" + one such
        // character gives 3 blanks.
        QCOMPARE(SpacesLike(QString::fromUtf16(u"a\u6F22")), QString(3, ' '));
        QCOMPARE(SpacesLike(QString::fromUtf16(u"a\u301C")), QString(3, ' '));
    }

    // The commands on an editor: the whole text replaced as one undo step, ended by a line break.
    void editorCommands()
    {
        // The editor is shown and sized before the commands run on it.
        auto e = std::make_unique<TEditor>();
        e->SetFountain(&FScheme);
        e->resize(400, 200);
        e->show();
        const QStringList before{"select a, b", "from t where x = 1 and y = 2"};
        e->SetLines(before);
        e->SetModified(false);
        // The command returns true when it replaced the text. `Text` uses "\r\n" between lines and
        // ends with one.
        QVERIFY(FormatEditorSql(e.get()));
        QCOMPARE(e->Text(), "select a\r\n      ,b\r\nfrom   t\r\nwhere  x = 1\r\nand    y = 2\r\n");
        QVERIFY(e->document()->lastBlock().text().isEmpty()); // the text ends with a line break
        QVERIFY(e->Modified());
        // A single undo brings back the original rows, so the replacement is one undo step.
        e->Undo();
        QCOMPARE(e->Lines(), before);

        // Joining with a blank turns the two rows into one line.
        QVERIFY(JoinEditorLines(e.get(), true));
        QCOMPARE(e->Lines(), QStringList{"select a, b from t where x = 1 and y = 2"});
        e->Undo();
        QVERIFY(JoinEditorLines(e.get(), false));
        // Without a blank, "b" and "from" meet as "bfrom"; the command does not add a separator.
        QCOMPARE(e->Lines(), QStringList{"select a, bfrom t where x = 1 and y = 2"});
        // One line: nothing to join.
        e->SetModified(false);
        // A single row gives false and leaves the modified flag unset.
        QVERIFY(!JoinEditorLines(e.get(), true));
        QVERIFY(!e->Modified());

        // Refused and empty texts leave the editor as it was.
        e->SetLines({"  .a", "from t"});
        e->SetModified(false);
        // A refused text throws, and the lines stay as they were.
        QVERIFY_THROWS_EXCEPTION(EZarnError, FormatEditorSql(e.get()));
        QCOMPARE(e->Lines(), (QStringList{"  .a", "from t"}));
        e->SetLines({"\t ", ""});
        // Blank-only text returns false and leaves the lines untouched.
        QVERIFY(!FormatEditorSql(e.get()));
        QCOMPARE(e->Lines(), (QStringList{"\t ", ""}));
    }

    // After "整頓" the caret and the view stand at the start of the statement that held the caret.
    void caretAfterFormat()
    {
        auto e = std::make_unique<TEditor>();
        e->SetFountain(&FScheme);
        e->resize(400, 120);
        e->show();
        QStringList text;
        // Thirty "select ...", "/" pairs fill rows 0 to 59, so the target statement is row 60,
        // followed by 30 more statements.
        for (int i = 0; i < 30; ++i)
            text << QStringLiteral("select a%1, b from t").arg(i) << "/";
        text << "select x, y from u where z = 1";
        for (int i = 0; i < 30; ++i)
            text << "/" << QStringLiteral("select c%1, d from t").arg(i);
        e->SetLines(text);
        // The caret is placed inside the target statement, at row 60, column 20.
        e->SetCaret(60, 20);
        QVERIFY(FormatEditorSql(e.get()));
        // After the layout each earlier statement takes four rows ("select aN", "      ,b", "from
        // t", "/"), so the target starts at 30 × 4 = 120.
        const int start = 30 * 4; // each earlier statement: three lines and its "/"
        QCOMPARE(e->Line(start), "select x");
        QCOMPARE(e->CaretRow(), start);
        QCOMPARE(e->textCursor().positionInBlock(), 0);
        QCOMPARE(e->TopRow(), start);

        // After the first layout, row 5 is "      ,b" of the second statement, which begins at row
        // 4.
        e->SetCaret(5, 0); // in the second statement
        QVERIFY(FormatEditorSql(e.get()));
        QCOMPARE(e->CaretRow(), 4);
        QCOMPARE(e->TopRow(), 4);
    }
};

// `QTEST_MAIN` creates the application object that the editor widgets need. The moc include is
// needed because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSqlFormat)
#include "tst_SqlFormat.moc"
