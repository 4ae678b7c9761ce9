/*
 * Tests the SQL colouring scheme TSqlFountain and its parser. Walk drives a parser over one row
 * through StartRow and NextToken and renders each token as kind@position:length, so table rows can
 * compare a whole row at once. TRowState carries into a row any comment bracket left open and any
 * token split by wrapping at the end of the previous row. The cases cover tokenising of words,
 * numbers, hex literals, strings, comments and CP932 double-byte text, including malformed bytes,
 * colour lookup in the default and the SetupSqlFountain1 schemes, word list sorting and
 * case-insensitive lookup, listener notification, and WrapLine row states with the colouring of a
 * split keyword.
 */
#include "controls/SqlFountain.h"

#include <QtTest>

using namespace zarn;

// Registers std::string as a metatype so it can serve as a QTest data column.
Q_DECLARE_METATYPE(std::string)

namespace
{

// Tokens of one row as "kind@position:length" separated by blanks.
QString Walk(TFountainParser &p, const std::string &row, const TRowState &state = {},
             int *openAfter = nullptr, size_t rowEnd = TFountainParser::npos)
{
    // rowEnd is passed through, and its npos default leaves the row unlimited.
    p.StartRow(row, state, rowEnd);
    QStringList out;
    int guard = 0;
    // The guard ends the loop after 10000 tokens, so a parser that never returns tkNone cannot
    // hang the test.
    while (p.NextToken() != tkNone && ++guard < 10000) {
        // A marker placed before any token that reaches past the row's bytes makes such an overrun
        // visible in the compared text.
        if (p.TokenPosition() + p.TokenLength() > static_cast<int>(row.size()))
            out << QStringLiteral("OVERRUN");
        out << QStringLiteral("%1@%2:%3").arg(p.TokenKind()).arg(p.TokenPosition()).arg(p.TokenLength());
    }
    // The bracket still open at the row's end; the tables expect -1 when none is open.
    if (openAfter)
        *openAfter = p.OpenBracket();
    return out.join(' ');
}

// Builds the string with an explicit length, so embedded NUL bytes survive, which a plain C string
// would cut off.
std::string B(const char *bytes, size_t n)
{
    return std::string(bytes, n);
}

// Counts FountainChanged calls and records whether FountainDestroyed was called.
struct TCountingListener : TFountainListener {
    int Changes = 0;
    bool Gone = false;
    void FountainChanged() override { ++Changes; }
    void FountainDestroyed() override { Gone = true; }
};

} // namespace

class TestSqlFountain : public QObject
{
    Q_OBJECT
private slots:
    void tokens_data()
    {
        QTest::addColumn<std::string>("row");
        QTest::addColumn<int>("open");      // open bracket at the row's start
        QTest::addColumn<int>("splitKind"); // split token pending at the row's start
        QTest::addColumn<int>("tail");
        QTest::addColumn<QString>("tokens");
        QTest::addColumn<int>("openAfter");

        // Trailing arguments default to nothing open after the row, nothing open at its start, and
        // no pending split.
        auto row = [](const char *name, std::string text, QString tokens, int openAfter = -1, int open = -1,
                      int split = 0, int tail = 0) {
            QTest::newRow(name) << text << open << split << tail << tokens << openAfter;
        };
        // Words, blanks, TABs, symbols.
        row("blanks form no token", "SELECT  a,b", "11@0:6 11@8:1 1@9:1 11@10:1");
        row("each TAB is a token", "a\tb\t\tc", "11@0:1 9@1:1 11@2:1 9@3:1 9@4:1 11@5:1");
        row("control bytes skipped",
            "\x01"
            "a\r\x1f"
            "b",
            "11@1:1 11@4:1");
        row("dollar splits words", "SYS$USER", "11@0:3 1@3:1 11@4:4");
        row("digits inside a word", "VARCHAR2", "11@0:8");
        row("two-byte operator is two symbols", "a<=b", "11@0:1 1@1:1 1@2:1 11@3:1");
        row("hash and slash are symbols", "#/", "1@0:1 1@1:1");
        // Numbers.
        row("integer", "12", "3@0:2");
        row("fraction", "1.5", "4@0:3");
        row("exponent", "1e5", "4@0:3");
        row("fraction and signed exponent", "1.5E-3", "4@0:6");
        row("dot then exponent", "1.e5", "4@0:4");
        row("bare exponent", "1E", "4@0:2");
        row("exponent sign without digits", "1E+", "4@0:3");
        row("dot before a letter is not taken", "12.A", "4@0:2 1@2:1 11@3:1");
        row("leading zeros", "007", "3@0:3");
        row("number then word", "2X", "3@0:1 11@1:1");
        row("zero fraction", "0.5", "4@0:3");
        // Hexadecimal literals.
        row("hex", "0x1F", "50@0:4");
        row("hex upper X", "0X1f", "50@0:4");
        row("hex without digits", "0x", "50@0:2");
        row("hex stops at a non-digit", "0xG", "50@0:2 11@2:1");
        // Strings.
        row("comment marker inside quotes", "'--x'", "24@0:5");
        row("doubled quote stays inside", "'it''s'", "24@0:7");
        row("unclosed string runs to the end", "'abc", "24@0:4");
        row("double-quoted", "\"a\"\"b\" x", "25@0:6 11@7:1");
        row("other quote inside", "'a\"b' \"c'd\"", "24@0:5 25@6:5");
        row("double-byte char passed whole in a string", B("'\x83\x27'", 4), "24@0:4");
        // Minus and comments.
        row("single minus", "a-b", "11@0:1 1@1:1 11@2:1");
        row("line comment", "a--b", "11@0:1 7@1:3");
        row("comment holds a TAB", "x -- a\tb", "11@0:1 7@2:6");
        // Bracket pairs.
        row("closed comment", "/* x */ y", "6@0:7 11@8:1");
        // The trailing 0 expects bracket pair 0 to be still open when the row ends.
        row("open comment", "/* x", "6@0:4", 0);
        // Starting inside open pair 0, the whole row, quote included, is one token of length 6,
        // and the pair stays open.
        row("row inside an open comment", "abc 'd", "6@0:6", 0, 0);
        row("comment closes on a later row", "  x */ y", "6@2:4 11@7:1", -1, 0);
        row("comment start inside a string is text", "'/*' x", "24@0:4 11@5:1");
        row("empty comment", "/**/a", "6@0:4 11@4:1");
        // Double-byte and half-width kana text.
        row("full-width Latin and space", B("\x82\x81\x81\x40\x82\x82", 6), "15@0:2 12@2:2 15@4:2");
        row("kanji then hiragana", B("\x8a\xbf\x8e\x9a\x82\xa9\x82\xc8", 8), "18@0:4 16@4:4");
        row("word then kanji", B("ABC\x8a\xbf\x8e\x9a", 7), "11@0:3 18@3:4");
        row("katakana with prolonged mark", B("\x83\x4a\x81\x5b\x83\x4c", 6), "17@0:6");
        row("hiragana with prolonged mark", B("\x82\xa9\x81\x5b", 4), "16@0:4");
        row("full-width digits with comma and stop", B("\x82\x50\x82\x51\x81\x43\x82\x52\x81\x44", 10),
            "14@0:10");
        row("full-width digit then letter", B("\x82\x50\x82\x60", 4), "14@0:2 15@2:2");
        row("0x82 other trail is one symbol", B("\x82\x40\x82\x40", 4), "12@0:2 12@2:2");
        row("0x83 Greek is one symbol", B("\x83\x9f\x83\x9f", 4), "12@0:2 12@2:2");
        row("0x84-0x87 symbols", B("\x84\x40\x87\x40", 4), "12@0:2 12@2:2");
        row("kanji with E0-FC lead", B("\xe0\x40\x88\x9f", 4), "18@0:4");
        row("half-width punctuation", B("\xa1\xa5", 2), "19@0:1 19@1:1");
        row("half-width kana run", B("\xb1\xb2\xdf\xa6", 4), "20@0:4");
        row("other high bytes are symbols", B("\x80\xa0\xfd\xff", 4), "1@0:1 1@1:1 1@2:1 1@3:1");
        // Text that is not valid CP932: no scan passes the row's end.
        row("lone kanji lead at the end", B("a\x88", 2), "11@0:1 18@1:1");
        row("lone 0x82 at the end", B("\x82", 1), "12@0:1");
        row("lone 0x83 at the end", B("\x83", 1), "12@0:1");
        row("lone 0x81 at the end", B("\x81", 1), "12@0:1");
        row("0x82 before a low byte", B("\x82\x30", 2), "12@0:1 3@1:1");
        row("0x83 with trail above F0", B("\x83\xf5", 2), "12@0:2");
        row("kanji lead before a low byte", B("\x88\x30", 2), "18@0:1 3@1:1");
        row("NUL in the middle", B("a\0b", 3), "11@0:1 1@1:1 11@2:1");
        row("kanji lead before NUL", B("\x88\0", 2), "18@0:1 1@1:1");
        row("lead byte at the end of a string", B("'\x88", 2), "24@0:2");
        row("lead byte at the end of a comment", B("/*\x88", 3), "6@0:3", 0);
        row("hiragana run cut by the end", B("\x82\xa9\x82", 3), "16@0:2 12@2:1");
        row("kanji run cut by the end", B("\x8a\xbf\x8a", 3), "18@0:3");
        // Word-wrap continuation states at the row's start.
        row("list-2 tail", "VL x", "30@0:2 11@3:1", -1, -1, 30, 2);
        row("tail after blanks", "  ab c", "11@2:2 11@5:1", -1, -1, 11, 2);
        row("string continues without a quote", "bc' x", "24@0:3 11@4:1", -1, -1, 24, 0);
        row("comment continues", "rest of it", "7@0:10", -1, -1, 7, 0);
        row("list-2 tail by rescanning", "ABC def", "30@0:3 11@4:3", -1, -1, 30, 0);
        row("list-3 tail by rescanning", "OP x", "31@0:2 11@3:1", -1, -1, 31, 0);
        row("list-1 tail by rescanning", "ELECT x", "8@0:5 11@6:1", -1, -1, 8, 0);
        row("hex continues", "FFz", "50@0:2 11@2:1", -1, -1, 50, 0);
        row("bracket tail closes the pair", "/ y", "6@0:1 11@2:1", -1, 0, 6, 1);
        row("number continues", "5 x", "3@0:1 11@2:1", -1, -1, 3, 0);
        row("kanji continues", B("\x8a\xbf x", 4), "18@0:2 11@3:1", -1, -1, 18, 0);
        // A tail of 9 on a 2-byte row is cut to the row, which gives 0:2.
        row("tail longer than the row", "ab", "11@0:2", -1, -1, 11, 9);
        row("pending split on an empty row", "", "", -1, -1, 11, 2);
        // With an unknown split kind, the first byte comes out as a one-byte token of kind 1 and
        // the rest scans normally.
        row("unknown split kind", "ab", "1@0:1 11@1:1", -1, -1, 200, 0);
        // Open bracket 7 with one pair defined is treated as nothing open, so openAfter stays -1.
        row("bracket index out of range", "a", "11@0:1", -1, 7);
    }

    void tokens()
    {
        QFETCH(std::string, row);
        QFETCH(int, open);
        QFETCH(int, splitKind);
        QFETCH(int, tail);
        QFETCH(QString, tokens);
        QFETCH(int, openAfter);
        TSqlFountain scheme;
        SetupSqlFountain1(scheme);
        auto parser = scheme.CreateParser();
        // Aggregate order here is: continuation flag (set when a split kind is given), open
        // bracket, split kind, tail length.
        TRowState state{splitKind != 0, open, static_cast<std::uint8_t>(splitKind), tail};
        // Starts at -2, a value no row expects, so a Walk that never writes it fails the compare.
        int after = -2;
        QCOMPARE(Walk(*parser, row, state, &after), tokens);
        QCOMPARE(after, openAfter);
    }

    // A walker stops at the row end; a token crossing it is scanned whole.
    void rowEndLimitsTokenStarts()
    {
        // With rowEnd 8, "nvl" starts at 7 and is scanned whole to length 3 past the limit, while
        // "(" at 10 starts too late; with rowEnd 0 no token starts.
        TSqlFountain scheme;
        auto p = scheme.CreateParser();
        QCOMPARE(Walk(*p, "select nvl(a)", {}, nullptr, 8), QStringLiteral("11@0:6 11@7:3"));
        QCOMPARE(Walk(*p, "ab cd", {}, nullptr, 0), QString());
    }

    void tokenText()
    {
        TSqlFountain scheme;
        auto p = scheme.CreateParser();
        // TokenString returns the token's exact bytes, so the doubled quote stays in the string.
        p->StartRow("x 'it''s'");
        p->NextToken();
        QCOMPARE(p->TokenString(), std::string("x"));
        p->NextToken();
        QCOMPARE(p->TokenString(), std::string("'it''s'"));
        QCOMPARE(p->NextToken(), tkNone);
    }

    void bracketsDisabled()
    {
        TSqlFountain scheme;
        SetupSqlFountain1(scheme);
        auto p = scheme.CreateParser();
        p->SetBracketsEnabled(false);
        QCOMPARE(Walk(*p, "/* ab */", TRowState{false, 0, 0, 0}),
                 QStringLiteral("1@0:1 1@1:1 11@3:2 1@6:1 1@7:1"));
    }

    // Colour objects of each token in the program's scheme.
    void colours_data()
    {
        // Colours are matched by object identity against the scheme's colour members, not by their
        // values; a token with no listed colour, such as the TAB, shows as "none".
        QTest::addColumn<std::string>("row");
        QTest::addColumn<QString>("colours");
        QTest::newRow("statement")
            << std::string("select sysdate, nvl(a,1), 'x' from t -- c")
            << "Reserve Reserve Symbol Reserve2 Symbol Ank Symbol Int Symbol Symbol Str "
               "Reserve Ank Comment";
        QTest::newRow("list 3 and moved words") << std::string("if when loop uid user")
                                                << "Reserve3 Reserve3 "
                                                   "Reserve3 Reserve Reserve";
        QTest::newRow("quoted keyword is a string") << std::string("'ABS' \"abs\"") << "Str Str";
        QTest::newRow("numbers and hex") << std::string("1.5 0xff 7") << "Int Int Int";
        QTest::newRow("comment pair and TAB") << std::string("/*c*/\tx") << "Bracket none Ank";
        QTest::newRow("double-byte text")
            << B("\x8a\xbf \x82\xa9 \xb1 \xa1 \x81\x40", 12) << "DBCS DBCS DBCS DBCS DBCS";
    }

    void colours()
    {
        QFETCH(std::string, row);
        QFETCH(QString, colours);
        TSqlFountain s;
        SetupSqlFountain1(s);
        auto p = s.CreateParser();
        const std::vector<std::pair<const TFountainColor *, QString>> names = {
            {&s.Reserve(), "Reserve"},   {&s.Reserve2(), "Reserve2"},
            {&s.Reserve3(), "Reserve3"}, {&s.Ank(), "Ank"},
            {&s.Comment(), "Comment"},   {&s.DBCS(), "DBCS"},
            {&s.Int(), "Int"},           {&s.Str(), "Str"},
            {&s.Symbol(), "Symbol"},     {&s.Brackets().Item(0).ItemColor, "Bracket"}};
        p->StartRow(row);
        QStringList got;
        while (p->NextToken() != tkNone) {
            const TFountainColor *c = p->TokenColor();
            QString name = "none";
            for (auto &[obj, n] : names)
                if (obj == c)
                    name = n;
            got << name;
        }
        QCOMPARE(got.join(' '), colours);
    }

    void programSchemeValues()
    {
        TSqlFountain s;
        SetupSqlFountain1(s);
        // The setup lists differ from the defaults (109 against 110, 95 against 93). Words such as
        // "if" sit in list 3 instead of list 1, and lookup ignores case, as "If" shows.
        QCOMPARE(s.ReserveWordList().Count(), 109);
        QCOMPARE(s.ReserveWordList2().Count(), 164);
        QCOMPARE(s.ReserveWordList3().Count(), 95);
        QVERIFY(!s.ReserveWordList().Contains("if") && s.ReserveWordList3().Contains("If"));
        QVERIFY(s.ReserveWordList().Contains("sysdate"));
        QCOMPARE(s.Brackets().Count(), 1);
        QCOMPARE(s.Brackets().Item(0).LeftBracket, std::string("/*"));
        QCOMPARE(s.Brackets().Item(0).RightBracket, std::string("*/"));
        QCOMPARE(s.Brackets().Item(0).ItemColor.Color(), clTeal);
        QCOMPARE(s.Brackets().Item(0).ItemColor.Style(), fsBold);
        QCOMPARE(s.Reserve().Color(), clBlue);
        QCOMPARE(s.Comment().Color(), clTeal);
        QCOMPARE(s.Comment().Style(), fsBold);
        QCOMPARE(s.Int().Color(), clRed);
        QCOMPARE(s.Str().Color(), clRed);
        QCOMPARE(s.Reserve2().Color(), clFuchsia);
        QCOMPARE(s.Reserve2().Style(), fsBold);
        QCOMPARE(s.Reserve3().Color(), clBlue);
        QCOMPARE(s.Ank().Color(), clNone);
        QCOMPARE(s.FileExtList().Count(), 1);
    }

    // Every default word is found in lower, upper and mixed case; the lists have their sizes.
    void defaultKeywordLookup()
    {
        // The default scheme has no brackets and only ".sql" as a file extension.
        TSqlFountain s;
        QCOMPARE(s.ReserveWordList().Count(), 110);
        QCOMPARE(s.ReserveWordList2().Count(), 164);
        QCOMPARE(s.ReserveWordList3().Count(), 93);
        QCOMPARE(s.FileExtList().Words(), std::vector<std::string>{".sql"});
        QCOMPARE(s.Brackets().Count(), 0);
        const std::pair<const TFountainWordList *, const std::vector<std::string> *> lists[] = {
            {&s.ReserveWordList(), &SqlDefaultReserveWords()},
            {&s.ReserveWordList2(), &SqlDefaultReserveWords2()},
            {&s.ReserveWordList3(), &SqlDefaultReserveWords3()}};
        for (auto [list, words] : lists) {
            for (const std::string &w : *words) {
                // mixed lowers every odd index, so "SELECT" becomes "SeLeCt", a third case form
                // that must still be found.
                std::string lower = w, mixed = w;
                for (size_t i = 0; i < w.size(); ++i) {
                    lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(w[i])));
                    if (i % 2)
                        mixed[i] = lower[i];
                }
                QVERIFY2(list->Contains(w) && list->Contains(lower) && list->Contains(mixed), w.c_str());
            }
        }
        // Default scheme: colours by list order, all colours start as none.
        auto p = s.CreateParser();
        p->StartRow("select nvl loop user");
        // Expected colour object for each of the four words in turn; in the default scheme every
        // colour is clNone with no style.
        const TFountainColor *expected[] = {&s.Reserve(), &s.Reserve2(), &s.Reserve3(), &s.Reserve()};
        for (const TFountainColor *e : expected) {
            p->NextToken();
            QCOMPARE(p->TokenColor(), e);
            QCOMPARE(p->TokenColor()->Color(), clNone);
            QCOMPARE(p->TokenColor()->Style(), TFontStyles(0));
        }
    }

    void wordListRules()
    {
        TFountainWordList list;
        int changes = 0;
        list.SetOnChange([&] { ++changes; });
        // Assign sorts without regard to case and keeps the first of any case-insensitive
        // duplicates ("select" over "Select", "FROM" over "from"). The empty string is kept once
        // and sorts first, and the whole Assign notifies once.
        list.Assign({"select", "FROM", "Select", "from", "where", "", ""});
        QCOMPARE(list.Words(), (std::vector<std::string>{"", "FROM", "select", "where"}));
        QCOMPARE(changes, 1);
        QVERIFY(!list.Add("SELECT"));
        QCOMPARE(list.Count(), 4);
        QCOMPARE(changes, 1);
        QVERIFY(list.Add("_x"));
        // Comparing as upper case puts '_' (0x5F) after 'Z' (0x5A), so "_x" lands at the end.
        QCOMPARE(list.IndexOf("_X"), list.Count() - 1); // "_" sorts after the letters, as upper case
        // SetText splits on CRLF, LF or CR and drops "B" as a duplicate of "b"; Text joins the
        // words with CRLF, including after the last one.
        list.SetText("b\r\na\nB\rc\r\n");
        QCOMPARE(list.Words(), (std::vector<std::string>{"a", "b", "c"}));
        QCOMPARE(list.Text(), std::string("a\r\nb\r\nc\r\n"));
        // Before this point there were three notifications (Assign, Add and SetText). Between
        // BeginUpdate and EndUpdate the count stays at 3, and EndUpdate sends a single one for the
        // batch.
        list.BeginUpdate();
        list.Add("d");
        list.Add("e");
        list.Remove("a");
        QCOMPARE(changes, 3);
        list.EndUpdate();
        QCOMPARE(changes, 4);
        // Compare ignores case and orders a prefix before a longer word.
        QVERIFY(TFountainWordList::Compare("abc", "ABD") < 0);
        QVERIFY(TFountainWordList::Compare("ab", "AB") == 0);
        QVERIFY(TFountainWordList::Compare("ab", "abc") < 0);
    }

    void changeNotification()
    {
        TSqlFountain s;
        TCountingListener l;
        s.AddListener(&l);
        // Every change to a word list, to a colour through a setter or in place, or to a bracket
        // colour notifies listeners; setting equal values does not.
        s.SetReserveWordList2({"A", "b"});
        QCOMPARE(l.Changes, 1);
        s.ReserveWordList().Add("ZZZ"); // filled directly
        QCOMPARE(l.Changes, 2);
        TFountainColor c(clRed, clWhite, fsBold);
        s.SetReserve3(c);
        QCOMPARE(l.Changes, 3);
        QCOMPARE(s.Reserve3().BkColor(), clWhite);
        QCOMPARE(s.Reserve2().Color(), clNone); // only Reserve3 changed
        s.SetReserve3(c);                       // same values: nothing to redraw
        QCOMPARE(l.Changes, 3);
        s.Reserve2().SetStyle(fsBold); // changed in place
        QCOMPARE(l.Changes, 4);
        // Everything between BeginUpdate and EndUpdate, including a full setup, adds up to one
        // notification.
        s.BeginUpdate();
        SetupSqlFountain1(s);
        s.Int().SetColor(clGreen);
        s.EndUpdate();
        QCOMPARE(l.Changes, 5);
        // The bracket exists only because SetupSqlFountain1 ran inside the batch above.
        s.Brackets().Item(0).ItemColor.SetColor(clNavy);
        QCOMPARE(l.Changes, 6);
        s.RemoveListener(&l);
        s.Int().SetColor(clBlack);
        QCOMPARE(l.Changes, 6);
        {
            TSqlFountain gone;
            // Destroying a fountain calls FountainDestroyed on listeners still registered with it.
            gone.AddListener(&l);
        }
        QVERIFY(l.Gone);
    }

    // The wrap bookkeeping: row states of a line cut into rows, and the walk of each row.
    void wrapLine_data()
    {
        QTest::addColumn<std::string>("line");
        QTest::addColumn<int>("width");
        // Each row is given as its text, then "|", then open bracket, split kind and tail length
        // of that row's state.
        QTest::addColumn<std::string>("rows"); // per row: text|open,split,tail
        // At width 8, "select nvl" breaks inside "nvl", so the second row begins with a 2-byte
        // tail of kind 30; "from" breaks the same way, giving kind 8 on the third row.
        QTest::newRow("list-2 keyword split") << std::string("select nvl(a) from t") << 8
                                              << std::string("select n|-1,0,0 vl(a) fr|-1,30,2 om t|-1,8,2");
        QTest::newRow("split at a blank")
            << std::string("abc defg") << 4 << std::string("abc |-1,0,0 defg|-1,0,0");
        QTest::newRow("string split")
            << std::string("x 'abcdef' y") << 5 << std::string("x 'ab|-1,0,0 cdef'|-1,24,0  y|-1,0,0");
        QTest::newRow("comment pair split open")
            << std::string("/* abcdefgh */ x") << 6 << std::string("/* abc|-1,0,0 defgh |0,0,0 */ x|0,6,2");
        QTest::newRow("closing string split")
            << std::string("a /* b *") << 6 << std::string("a /* b|-1,0,0  *|0,0,0");
        QTest::newRow("long word over three rows")
            << std::string("abcdefghij") << 4 << std::string("abcd|-1,0,0 efgh|-1,11,0 ij|-1,11,2");
        // At width 3 each row ends before a double-byte character instead of cutting it, so the
        // rows hold 2, 2 and 2 bytes.
        QTest::newRow("double-byte char not cut")
            << B("ab\x8a\xbf\x8a\xbf", 6) << 3 << std::string("ab|-1,0,0 \x8a\xbf|-1,0,0 \x8a\xbf|-1,18,2");
        QTest::newRow("short line") << std::string("ab") << 250 << std::string("ab|-1,0,0");
        QTest::newRow("empty line") << std::string() << 250 << std::string("|-1,0,0");
    }

    void wrapLine()
    {
        QFETCH(std::string, line);
        QFETCH(int, width);
        QFETCH(std::string, rows);
        TSqlFountain s;
        SetupSqlFountain1(s);
        auto p = s.CreateParser();
        auto wrapped = p->WrapLine(line, width);
        QStringList got;
        for (size_t i = 0; i < wrapped.size(); ++i) {
            const TWrapRow &r = wrapped[i];
            // Only rows after the first are marked as continuing the line.
            QCOMPARE(r.State.WrapContinues, i > 0);
            // fromLatin1 maps each byte to one character, so double-byte rows compare byte for
            // byte against the expected text converted the same way.
            got << QString::fromLatin1(line.substr(r.Start, r.Length).c_str()) + QStringLiteral("|%1,%2,%3")
                                                                                     .arg(r.State.OpenBracket)
                                                                                     .arg(r.State.SplitKind)
                                                                                     .arg(r.State.TailLength);
        }
        QCOMPARE(got.join(' '), QString::fromLatin1(rows.c_str()));
    }

    // A split list-2 keyword shows the Reserve2 colour on both rows.
    void splitKeywordColour()
    {
        // The head row is walked with the rest of the line after it, but limited to the row's
        // length. "nvl" starts inside the row, is scanned whole across the cut, and gets the
        // Reserve2 colour.
        TSqlFountain s;
        SetupSqlFountain1(s);
        auto p = s.CreateParser();
        const std::string line = "select nvl(a) from t";
        auto rows = p->WrapLine(line, 8);
        // Head: the row with the next row's text appended, walked up to its end.
        p->StartRow(line.substr(rows[0].Start), rows[0].State, rows[0].Length);
        QCOMPARE(p->NextToken(), tkWord);
        QCOMPARE(p->TokenColor(), &s.Reserve());
        QCOMPARE(p->NextToken(), tkWord);
        QCOMPARE(p->TokenString(), std::string("nvl"));
        QCOMPARE(p->TokenColor(), &s.Reserve2());
        QCOMPARE(p->NextToken(), tkNone);
        // Tail: not tested against the lists again.
        p->StartRow(line.substr(rows[1].Start, rows[1].Length), rows[1].State);
        QCOMPARE(p->NextToken(), tkReserve2Tail);
        QVERIFY(p->Continuation());
        QVERIFY(!p->IsReserveWord() && !static_cast<TSqlFountainParser &>(*p).IsReserveWord2());
        QCOMPARE(p->TokenColor(), &s.Reserve2());
        QCOMPARE(p->NextToken(), tkSymbol);
        QVERIFY(!p->Continuation());
    }
};

// A GUI-less main is enough because no widgets are created here.
QTEST_GUILESS_MAIN(TestSqlFountain)
#include "tst_SqlFountain.moc"
