// The SQL lexer on each dialect, and the rules built on it: the statement cutter, the statement
// kind, the data-command and end-of-transaction checks.
#include "platform/sql/SqlText.h"

#include <QtTest>

using namespace zarn;

// Registers the dialect enum with Qt's meta-type system, so that QTest::addColumn and QFETCH can
// carry it as a test column.
Q_DECLARE_METATYPE(zarn::TSqlDialect)

namespace
{

// U+FEFF, which a UTF-8 literal would drop at its start.
const QString Bom(QChar(0xFEFF));

// The tokens that are not blanks, as "kind:text" joined by blanks; an unterminated token ends in "…".
QString Describe(const QString &sql, TSqlDialect dialect)
{
    // Space tokens are skipped, so rows describe blanks only by where tokens break. In the "sqlite
    // byte-order mark is a blank" row, the SQLite marks vanish from the output altogether.
    QStringList out;
    for (const TSqlToken &t : SqlTokens(sql, dialect)) {
        if (t.Kind == TSqlTokenKind::Space)
            continue;
        // Each kind maps to a short label, so an expected row such as "word:select str:'ab…" reads
        // as label, colon, and the exact source text.
        const char *kind = "";
        switch (t.Kind) {
        case TSqlTokenKind::LineComment: kind = "line"; break;
        case TSqlTokenKind::BlockComment: kind = "block"; break;
        case TSqlTokenKind::String: kind = "str"; break;
        case TSqlTokenKind::QuotedName: kind = "name"; break;
        case TSqlTokenKind::Word: kind = "word"; break;
        case TSqlTokenKind::Number: kind = "num"; break;
        case TSqlTokenKind::Symbol: kind = "sym"; break;
        case TSqlTokenKind::Space: break;
        }
        // TokenText gives a view into sql, so the printed text is the token's own slice of the
        // input, untouched. The ellipsis mark is added only when the lexer flags the token as
        // unterminated.
        out << QString::fromLatin1(kind) + ':' + TokenText(sql, t).toString() +
                   (t.Unterminated ? QStringLiteral("…") : QString());
    }
    // The single blank between entries is a separator only. Whitespace inside a token, as in
    // "name:[a b]", stays part of that entry.
    return out.join(' ');
}

} // namespace

// Each test slot pairs with a _data slot that fills rows. QtTest runs the slot once per row, and
// QFETCH reads the columns by the names given to addColumn.
class TestSqlLexer : public QObject
{
    Q_OBJECT
private slots:
    void tokens_data()
    {
        QTest::addColumn<TSqlDialect>("dialect");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("tokens");
        // In these rows, ora names the Whole dialect. It is the one that reads Oracle-style
        // q-quotes and treats brackets as symbols.
        const auto pg = TSqlDialect::PostgreSQL, lite = TSqlDialect::SQLite, ora = TSqlDialect::Whole;
        // A PostgreSQL dollar body hides ";" and "'" up to its matching tag. In $f$x$$y$f$, the
        // inner $$ does not close the body, because only the tag $f$ does.
        QTest::newRow("pg dollar body") << pg << "select $$a;'b$$, $f$x$$y$f$"
                                        << "word:select str:$$a;'b$$ sym:, str:$f$x$$y$f$";
        // A dollar sign inside a word does not open a body, so "a$$b" stays one word. In "$1", the
        // "$" is a symbol and "1" a number.
        QTest::newRow("pg dollar in a name") << pg << "a$$b $1" << "word:a$$b sym:$ num:1";
        // In E'it\'s', the backslash escapes the quote, so the string runs to the final quote. In
        // the plain 'a\', the backslash is literal and the string closes at its second quote,
        // leaving x as a word.
        QTest::newRow("pg escape string") << pg << "E'it\\'s' 'a\\' x"
                                          << "str:E'it\\'s' str:'a\\' word:x";
        QTest::newRow("pg nested comment") << pg << "1 /* a /* b */ -- c */ 2"
                                           << "num:1 block:/* a /* b */ -- c */ num:2";
        // U&"..." keeps a doubled quote inside the name, and the prefix is matched in either case,
        // as u&'x' shows.
        QTest::newRow("pg unicode name and string") << pg << "U&\"a\"\"b\" u&'x'"
                                                    << "name:U&\"a\"\"b\" str:u&'x'";
        // A carriage return alone ends a "--" comment in PostgreSQL, so b starts a new word.
        QTest::newRow("pg line comment ends at CR") << pg << "-- a\rb" << "line:-- a word:b";
        // The string runs to the end of the text without a closing quote, so the token is flagged
        // unterminated.
        QTest::newRow("pg unterminated") << pg << "select 'ab" << "word:select str:'ab…";
        QTest::newRow("sqlite names") << lite << "[a b] `c``d` \"e\""
                                      << "name:[a b] name:`c``d` name:\"e\"";
        // SQLite has no dollar quoting, so each "$" and the ";" come out as separate symbols.
        QTest::newRow("sqlite no dollar quotes") << lite << "$$;$$" << "sym:$ sym:$ sym:; sym:$ sym:$";
        QTest::newRow("sqlite flat comment") << lite << "/* /* */ x */" << "block:/* /* */ word:x sym:* sym:/";
        // A SQLite x'...' blob literal is one string token, prefix included.
        QTest::newRow("sqlite blob literal") << lite << "x'61'" << "str:x'61'";
        // An Oracle q-quote ends only at its closing bracket followed by a quote, so the
        // apostrophe in it's stays inside. The nq prefix is read the same way.
        QTest::newRow("oracle q quote") << ora << "q'[it's]' nq'{a}'" << "str:q'[it's]' str:nq'{a}'";
        QTest::newRow("oracle brackets are symbols") << ora << "[a]" << "sym:[ word:a sym:]";
        // The sign after e belongs to the number. A leading dot does not start a number: ".5" is
        // the symbol "." followed by the number 5.
        QTest::newRow("numbers") << pg << "1.5e-3 .5 x1" << "num:1.5e-3 sym:. num:5 word:x1";
        // U+3000 is not a blank for PostgreSQL, so it joins the letters around it into one word.
        QTest::newRow("full-width blank is a name") << pg << "a\u3000b" << "word:a\u3000b";
        // A string continued on a later line keeps the escape state of the constant it continues.
        QTest::newRow("pg E string continued") << pg << "E'a'\n'\\'' x" << "str:E'a' str:'\\'' word:x";
        QTest::newRow("pg continued over comment lines")
            << pg << "E'a' -- c\r\n-- d\r'\\'' x" << "str:E'a' line:-- c line:-- d str:'\\'' word:x";
        // Continuation can repeat: the escape state of E'a' passes through 'b' to the third part,
        // where \' is an escape.
        QTest::newRow("pg continued thrice") << pg << "E'a'\n'b'\n'\\'' x" << "str:E'a' str:'b' str:'\\'' word:x";
        // Without a line break between the parts, '\'' is read as a standard string. The backslash
        // is literal and '' is a doubled quote, so the string runs on through " x" to the end,
        // unterminated.
        QTest::newRow("pg no continuation on one line") << pg << "E'a' '\\'' x" << "str:E'a' str:'\\'' x…";
        // A block comment between the parts breaks the continuation, even though a line break
        // follows it. The second part is then read as a standard string and stays open to the end.
        QTest::newRow("pg no continuation over a block comment")
            << pg << "E'a' /* c */\n'\\'' x" << "str:E'a' block:/* c */ str:'\\'' x…";
        // A dollar body cannot be continued, so the next line's string is standard and runs
        // unterminated.
        QTest::newRow("pg no continuation after a dollar body") << pg << "$$a$$\n'\\'' x" << "str:$$a$$ str:'\\'' x…";
        // A plain string continued by a plain string is still standard. '\'' x' is one string: the
        // backslash is literal, '' is a quote, and the last quote closes it.
        QTest::newRow("pg plain continued") << pg << "'a'\n'\\'' x'" << "str:'a' str:'\\'' x'";
        // A bit string ends at its first closing quote. The following quote opens a new string,
        // which is '; y'.
        QTest::newRow("pg bit string takes no doubled quote") << pg << "X'01''; y'" << "str:X'01' str:'; y'";
        // The vertical tab is not a blank in PostgreSQL, so it becomes a symbol of its own between
        // two words.
        QTest::newRow("pg vertical tab is no blank") << pg << "a\vb" << "word:a sym:\v word:b";
        QTest::newRow("pg byte-order mark is a name") << pg << Bom + "COMMIT" << "word:" + Bom + "COMMIT";
        // Both leading marks and the trailing mark are blanks in SQLite, so only the word and the
        // ";" remain.
        QTest::newRow("sqlite byte-order mark is a blank") << lite << Bom + Bom + "COMMIT; " + Bom << "word:COMMIT sym:;";
        QTest::newRow("sqlite byte-order mark inside a name") << lite << "a" + Bom << "word:a" + Bom;
        // The closing tag is searched only after the opening "$$". So "$$$ $$" is a body holding
        // "$ ", not an empty body followed by a "$".
        QTest::newRow("pg dollar body closes after its opening tag")
            << pg << "$$$ $$; x" << "str:$$$ $$ sym:; word:x";
    }

    // PostgreSQL with standard_conforming_strings off: a backslash escapes in '...' and N'...' (and
    // in their continuations), never in B'...', X'...' or U&'...'.
    void stringsOff_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("tokens");
        QTest::newRow("plain") << "'a\\'' x" << "str:'a\\'' word:x";
        QTest::newRow("national") << "N'a\\'' x" << "str:N'a\\'' word:x";
        QTest::newRow("continued") << "'a'\n'\\'' x" << "str:'a' str:'\\'' word:x";
        QTest::newRow("hex") << "X'a\\' x" << "str:X'a\\' word:x";
        QTest::newRow("unicode") << "U&'a\\' x" << "str:U&'a\\' word:x";
    }
    // Uses a TSqlSyntax with the second argument false, and labels every non-blank token "word:"
    // unless it is a string. Only where the strings begin and end is checked.
    void stringsOff()
    {
        QFETCH(QString, sql);
        QFETCH(QString, tokens);
        QStringList out;
        // IsBlank drops spaces, like Describe does. Here any non-string token, symbols included,
        // would print as word.
        for (const TSqlToken &t : SqlTokens(sql, TSqlSyntax(TSqlDialect::PostgreSQL, false)))
            if (!t.IsBlank())
                out << QString(t.Kind == TSqlTokenKind::String ? "str:" : "word:") + TokenText(sql, t).toString();
        QCOMPARE(out.join(' '), tokens);
    }
    // The expected token list is checked first. The slot then checks that concatenating every
    // token's text, blanks included, rebuilds the input exactly, so tokens leave no gaps and never
    // overlap.
    void tokens()
    {
        QFETCH(TSqlDialect, dialect);
        QFETCH(QString, sql);
        QFETCH(QString, tokens);
        QCOMPARE(Describe(sql, dialect), tokens);
        // Blank tokens are kept in this concatenation, so a lexer that dropped or merged
        // characters fails here even when Describe matched.
        QString joined;
        for (const TSqlToken &t : SqlTokens(sql, dialect))
            joined += TokenText(sql, t);
        QCOMPARE(joined, sql);
    }

    // Checks each token's 0-based start line and its parenthesis depth, on a text whose string
    // literal spans a line break.
    void positions()
    {
        const QString sql = "select (a,\n  (b)) 'x\ny' z";
        const QList<TSqlToken> t = SqlTokens(sql, TSqlDialect::PostgreSQL);
        QList<QPair<QString, QPair<int, int>>> got; // text, line, depth
        for (const TSqlToken &k : t)
            if (!k.IsBlank())
                got.append({TokenText(sql, k).toString(), {k.Line, k.Depth}});
        const QList<QPair<QString, QPair<int, int>>> expected = {
            {"select", {0, 0}}, {"(", {0, 0}}, {"a", {0, 1}}, {",", {0, 1}}, {"(", {1, 1}},
            {"b", {1, 2}},      {")", {1, 1}}, {")", {1, 0}}, {"'x\ny'", {1, 0}}, {"z", {2, 0}}};
        QCOMPARE(got, expected);
    }

    // Literals and comments spanning lines keep their lines as typed; the line rules apply outside.
    void cutter_data()
    {
        QTest::addColumn<TSqlDialect>("dialect");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<QStringList>>("expected");
        const auto pg = TSqlDialect::PostgreSQL, lite = TSqlDialect::SQLite, ora = TSqlDialect::Whole;
        // These four cases are expected to behave the same in all three dialects.
        for (TSqlDialect d : {pg, lite, ora}) {
            // The dialect's numeric value is appended so that each dialect's rows have distinct
            // names.
            const QByteArray n = QByteArray::number(int(d));
            // A "/" line inside the open literal does not cut the statement. The literal's lines,
            // the "--" one and the empty one included, are kept as typed. Once the literal closes,
            // trailing blanks are cut, so "  line3')  " becomes "  line3')".
            QTest::newRow("literal over lines " + n)
                << d << QStringList{"INSERT INTO t VALUES", "(1, 'line1 ", "  -- line2", "", "/", "  line3')  ", "/", "select 1"}
                << QList<QStringList>{{"INSERT INTO t VALUES", "(1, 'line1 ", "  -- line2", "", "/", "  line3')"},
                                      {"select 1"}};
            QTest::newRow("block comment over lines " + n)
                << d << QStringList{"select 1 /* a ", "/", " -- b", "*/ as x", "/", " select 2"}
                << QList<QStringList>{{"select 1 /* a ", "/", " -- b", "*/ as x"}, {"select 2"}};
            // A literal that never closes does not swallow the slash line. " / " still cuts, even
            // with blanks around it.
            QTest::newRow("unterminated literal stops at a slash " + n)
                << d << QStringList{"select 'ab", " / ", "select 2"}
                << QList<QStringList>{{"select 'ab"}, {"select 2"}};
            // The blank line inside the quoted name is kept. The trailing "-- c" line, a comment
            // alone, is not returned as any statement.
            QTest::newRow("quoted name over lines " + n)
                << d << QStringList{"select 1 as \"a", "  ", "b\"", "-- c"}
                << QList<QStringList>{{"select 1 as \"a", "  ", "b\""}};
        }
        // Inside a dollar body, comment lines and empty lines are statement text and stay.
        QTest::newRow("pg dollar body over lines")
            << pg << QStringList{"do $$", "begin", "  -- keep", "", "end $$"}
            << QList<QStringList>{{"do $$", "begin", "  -- keep", "", "end $$"}};
        // Lines inside a continued string go as typed, a "--" line among them too.
        QTest::newRow("pg continued E string")
            << pg << QStringList{"SELECT E'a'  ", "'\\'  ", "-- note  ", "'  ", "/"}
            << QList<QStringList>{{"SELECT E'a'", "'\\'  ", "-- note  ", "'"}};
        // A comment-only line between the parts of a continued string is dropped, while the string
        // parts stay together in one statement.
        QTest::newRow("pg comment line between parts")
            << pg << QStringList{"SELECT 'a'", "-- note", "'b'"} << QList<QStringList>{{"SELECT 'a'", "'b'"}};
        // SQLite takes a byte-order mark for a blank: a line of one is empty.
        QTest::newRow("sqlite byte-order mark")
            << lite << QStringList{Bom, "UPDATE t SET a = 1", Bom, "/", Bom + " COMMIT"}
            << QList<QStringList>{{"UPDATE t SET a = 1"}, {"COMMIT"}};
        // PostgreSQL ends a "--" comment at a carriage return: the rest of the line stays.
        QTest::newRow("pg comment ends at a carriage return")
            << pg << QStringList{"SELECT 'a'", "--\rx", "-- y\r "} << QList<QStringList>{{"SELECT 'a'", "--\rx"}};
        // SQLite's "--" comment runs to the line's end past a carriage return, so the whole line
        // is a comment and is dropped.
        QTest::newRow("sqlite comment goes on after a carriage return")
            << lite << QStringList{"SELECT 'a'", "--\rx"} << QList<QStringList>{{"SELECT 'a'"}};
        // For PostgreSQL the byte-order mark is part of the word, so the line is kept as is.
        QTest::newRow("pg byte-order mark stays")
            << pg << QStringList{Bom + "COMMIT"} << QList<QStringList>{{Bom + "COMMIT"}};
        // Without dollar quoting, "$$" opens nothing, and the slash line cuts as usual.
        QTest::newRow("sqlite dollar is not a quote")
            << lite << QStringList{"select $$", "/", "select 2"} << QList<QStringList>{{"select $$"}, {"select 2"}};
    }
    void cutter()
    {
        QFETCH(TSqlDialect, dialect);
        QFETCH(QStringList, lines);
        QFETCH(QList<QStringList>, expected);
        // CutSqlStatements takes lines and returns one list of lines per statement, without the
        // "/" separator lines.
        QCOMPARE(CutSqlStatements(lines, dialect), expected);
    }

    void kind_data()
    {
        QTest::addColumn<TSqlDialect>("dialect");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("kind");
        const auto pg = TSqlDialect::PostgreSQL, lite = TSqlDialect::SQLite, ora = TSqlDialect::Whole;
        // Leading comments are skipped before the first word decides the kind. Non-ASCII text
        // inside the comment does not disturb this.
        QTest::newRow("comment then select") << pg << "/* 部署一覧 */ select 1" << int(skQuery);
        QTest::newRow("comment line then select") << lite << "-- 部署一覧\nselect 1" << int(skQuery);
        QTest::newRow("nested comment then with") << pg << "/* a /* b */ */with x as (select 1) select * from x"
                                                  << int(skQuery);
        // "desc" is classed skColumnDefs, a kind separate from query and command.
        QTest::newRow("comment then desc") << ora << "/* x */ desc emp" << int(skColumnDefs);
        QTest::newRow("pg explain") << pg << "EXPLAIN SELECT 1" << int(skQuery);
        QTest::newRow("pg show") << pg << "show search_path" << int(skQuery);
        QTest::newRow("pg table") << pg << "TABLE t" << int(skQuery);
        QTest::newRow("pg values") << pg << "values (1)" << int(skQuery);
        QTest::newRow("sqlite explain query plan") << lite << "EXPLAIN QUERY PLAN SELECT 1" << int(skQuery);
        QTest::newRow("sqlite pragma table_info") << lite << "PRAGMA table_info(t)" << int(skQuery);
        QTest::newRow("sqlite pragma schema.index_list") << lite << "pragma main.index_list('t')" << int(skQuery);
        QTest::newRow("sqlite pragma assignment") << lite << "PRAGMA foreign_keys = ON" << int(skCommand);
        // wal_checkpoint is classed as a command although it takes no "=".
        QTest::newRow("sqlite pragma writer") << lite << "PRAGMA wal_checkpoint" << int(skCommand);
        QTest::newRow("sqlite values") << lite << "VALUES (1)" << int(skCommand);
        QTest::newRow("sqlite show is a command") << lite << "show x" << int(skCommand);
        // EXPLAIN is a query only for PostgreSQL and SQLite. For the Whole dialect it is a
        // command.
        QTest::newRow("oracle explain is a command") << ora << "explain plan for select 1 from dual" << int(skCommand);
        QTest::newRow("comment then delete") << lite << "/* note */ DELETE FROM t" << int(skCommand);
        // PostgreSQL: by whether the statement returns rows.
        QTest::newRow("pg parenthesised select") << pg << "(SELECT 1)" << int(skQuery);
        // Empty statements before the real one are skipped.
        QTest::newRow("pg after an empty statement") << pg << ";SELECT 1" << int(skQuery);
        // Opening parentheses before SELECT or VALUES are looked through, however many there are.
        QTest::newRow("pg parenthesised values") << pg << "((VALUES (1)))" << int(skQuery);
        // For PostgreSQL a write that ends in RETURNING gives rows, so it counts as a query. The
        // RETURNING may sit on a later line.
        QTest::newRow("pg insert returning") << pg << "INSERT INTO t VALUES (1)\nRETURNING a" << int(skQuery);
        QTest::newRow("pg update returning") << pg << "update t set a = 1 returning *" << int(skQuery);
        QTest::newRow("pg delete returning") << pg << "/* x */ DELETE FROM t RETURNING a" << int(skQuery);
        // Words inside literals are ignored, so RETURNING in a string does not make this a query.
        QTest::newRow("pg returning in a literal") << pg << "DELETE FROM t WHERE a = 'returning'" << int(skCommand);
        // SELECT ... INTO creates a table and gives no rows, so it is a command, also after a WITH
        // list.
        QTest::newRow("pg select into") << pg << "SELECT *\nINTO t2 FROM t" << int(skCommand);
        QTest::newRow("pg with select into") << pg << "WITH x AS (SELECT 1) SELECT * INTO t2 FROM x" << int(skCommand);
        QTest::newRow("pg with insert returning")
            << pg << "WITH x AS (SELECT 1) INSERT INTO t SELECT * FROM x RETURNING a" << int(skQuery);
        QTest::newRow("pg insert select") << pg << "INSERT INTO t SELECT 1" << int(skCommand);
        // "into" inside a literal is not the INTO clause.
        QTest::newRow("pg into in a literal") << pg << "SELECT 'into' AS x" << int(skQuery);
        // Only PostgreSQL looks through parentheses. The other dialects class "(SELECT" as a
        // command.
        QTest::newRow("sqlite parenthesis") << lite << "(SELECT 1)" << int(skCommand);
        QTest::newRow("oracle parenthesis") << ora << "(SELECT 1 FROM dual)" << int(skCommand);
    }
    void kind()
    {
        QFETCH(TSqlDialect, dialect);
        QFETCH(QString, sql);
        QFETCH(int, kind);
        // SqlKindOf has an out argument for a table name. These rows do not check what it
        // receives.
        QString table;
        // The text is split on '\n' because SqlKindOf takes lines. The second argument is false in
        // every row.
        QCOMPARE(int(SqlKindOf(sql.split('\n'), false, &table, dialect)), kind);
    }

    void dataCommand_data()
    {
        QTest::addColumn<TSqlDialect>("dialect");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("data");
        const auto pg = TSqlDialect::PostgreSQL, lite = TSqlDialect::SQLite;
        // Any blank, a tab included, may separate the words. The match is on the first word after
        // comments, or the statement after a WITH list.
        QTest::newRow("tab after delete") << lite << "DELETE\tFROM t WHERE id = 99" << true;
        QTest::newRow("comment first") << lite << "/* note */ DELETE FROM t WHERE id = 99" << true;
        QTest::newRow("line comment first") << pg << "-- x\nupdate t set a = 1" << true;
        QTest::newRow("insert on next line") << pg << "insert\ninto t values (1)" << true;
        QTest::newRow("with delete") << lite << "WITH x AS (SELECT 1) DELETE FROM t" << true;
        QTest::newRow("create") << pg << "create table t (a int)" << false;
        // The match is on whole words: "deleted" is not DELETE.
        QTest::newRow("deleted is no delete") << pg << "deleted" << false;
    }
    void dataCommand()
    {
        QFETCH(TSqlDialect, dialect);
        QFETCH(QString, sql);
        QFETCH(bool, data);
        // IsDataCommand reads the text as one string and reads it per dialect.
        QCOMPARE(IsDataCommand(sql, dialect), data);
    }

    void endsTransaction_data()
    {
        QTest::addColumn<TSqlDialect>("dialect");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("ends");
        const auto pg = TSqlDialect::PostgreSQL, lite = TSqlDialect::SQLite, ora = TSqlDialect::Whole;
        // Each text serves as both row name and input. PREPARE TRANSACTION and COMMIT PREPARED end
        // a transaction, and comments before the first word are skipped.
        for (const char *text : {"COMMIT", "commit work", "COMMIT TRANSACTION", "COMMIT AND CHAIN", "END",
                                 "end transaction", "ROLLBACK", "rollback and chain", "ABORT",
                                 "PREPARE TRANSACTION 'x'", "/* c */ commit", "COMMIT PREPARED 'x'"})
            QTest::newRow(text) << pg << QString(text) << true;
        QTest::newRow("sqlite end") << lite << "END" << true;
        QTest::newRow("sqlite commit") << lite << "commit" << true;
        QTest::newRow("oracle commit") << ora << "COMMIT" << true;
        // ROLLBACK TO rolls back to a savepoint and leaves the transaction open, also with
        // TRANSACTION between the two words.
        QTest::newRow("rollback to savepoint") << pg << "ROLLBACK TO SAVEPOINT s" << false;
        QTest::newRow("rollback transaction to") << lite << "rollback transaction to s" << false;
        QTest::newRow("savepoint") << pg << "SAVEPOINT s" << false;
        // PREPARE followed by a statement name is not PREPARE TRANSACTION.
        QTest::newRow("prepare statement") << pg << "PREPARE p AS SELECT 1" << false;
        QTest::newRow("committed is a name") << pg << "committed" << false;
        QTest::newRow("in a literal") << pg << "select 'commit'" << false;
        // SQLite skips byte-order marks as blanks anywhere before the first word, after a comment
        // too.
        QTest::newRow("sqlite byte-order mark before commit") << lite << Bom + "COMMIT" << true;
        QTest::newRow("sqlite byte-order mark after a comment") << lite << "/* c */" + Bom + "end" << true;
        QTest::newRow("sqlite byte-order mark before rollback") << lite << Bom + " " + Bom + "ROLLBACK" << true;
        // PostgreSQL reads the mark as part of the word, so no COMMIT is seen.
        QTest::newRow("pg byte-order mark is a name") << pg << Bom + "COMMIT" << false;
        // The check looks past empty statements to the first statement that has words.
        QTest::newRow("after empty statements") << pg << " ; ;COMMIT" << true;
        QTest::newRow("sqlite after an empty statement") << lite << ";" + Bom + "COMMIT" << true;
    }
    void endsTransaction()
    {
        QFETCH(TSqlDialect, dialect);
        QFETCH(QString, sql);
        QFETCH(bool, ends);
        QCOMPARE(EndsTransaction(sql, dialect), ends);
    }

    // SQLite runs a trigger's body as part of its CREATE TRIGGER; anything after its END is more.
    void sqliteTrigger_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("several");
        // The ";" inside BEGIN ... END belongs to the CREATE TRIGGER, and the trailing ";" adds
        // nothing.
        QTest::newRow("trigger") << "CREATE TRIGGER g AFTER INSERT ON t BEGIN UPDATE t SET a = 1; DELETE FROM u; END;"
                                 << false;
        QTest::newRow("temp trigger") << "create temp trigger g before delete on t begin select 1; end" << false;
        QTest::newRow("statement after the trigger")
            << "CREATE TRIGGER g AFTER INSERT ON t BEGIN SELECT 1; END; DELETE FROM t" << true;
        // The first END word after BEGIN closes the trigger, even a CASE's END, so "; END;" counts
        // as further text.
        QTest::newRow("end inside a case ends it") << "CREATE TRIGGER g AFTER INSERT ON t BEGIN "
                                                      "UPDATE t SET a = CASE WHEN 1 THEN 2 END; END;"
                                                   << true;
        // Without CREATE TRIGGER, BEGIN ... END gets no special reading, and "END;" is a second
        // statement.
        QTest::newRow("not a trigger") << "CREATE TABLE t (a); END;" << true;
    }
    void sqliteTrigger()
    {
        QFETCH(QString, sql);
        QFETCH(bool, several);
        // Only SQLite applies the trigger-body rule.
        QCOMPARE(HoldsSeveralStatements(sql, TSqlDialect::SQLite), several);
        // PostgreSQL has no such rule. Every row has text after a ";", so each reads as several
        // statements there.
        QVERIFY(HoldsSeveralStatements(sql, TSqlDialect::PostgreSQL));
    }

    void singleTable_data()
    {
        QTest::addColumn<TSqlDialect>("dialect");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("single");
        const auto pg = TSqlDialect::PostgreSQL, lite = TSqlDialect::SQLite;
        // Only commas outside literals, comments and quoted names count as a second table.
        QTest::newRow("dollar body with a comma") << pg << "SELECT $$a, b$$ FROM t" << true;
        QTest::newRow("escape string with a quote") << pg << "SELECT E'x\\', u' FROM t" << true;
        QTest::newRow("nested comment") << pg << "SELECT 1 /* /* */ , u */ FROM t" << true;
        QTest::newRow("sqlite bracket name") << lite << "SELECT [a,b] FROM [t u]" << true;
        // E'\'' is closed, so the comma before u is real and makes a join.
        QTest::newRow("escape string then join") << pg << "SELECT E'\\'' FROM t, u" << false;
    }
    void singleTable()
    {
        QFETCH(TSqlDialect, dialect);
        QFETCH(QString, sql);
        QFETCH(bool, single);
        // IsSingleTableSelect is checked per dialect, because what hides a comma differs between
        // them.
        QCOMPARE(IsSingleTableSelect(sql, dialect), single);
    }
};

// Runs the tests without a GUI application object, since only QtCore is needed.
QTEST_GUILESS_MAIN(TestSqlLexer)
#include "tst_SqlLexer.moc"
