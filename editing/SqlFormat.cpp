#include "editing/SqlFormat.h"

#include "platform/editor/FountainParser.h"
#include "platform/text/Cp932.h"
#include "platform/ui/Errors.h"

namespace zarn
{

namespace
{

QString AsciiUpper(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return r;
}

// Two bytes stand for a character CP932 cannot represent: a kanji, so the tokenizer reads it as
// part of a word.
const char Placeholder[] = "\x88\x9F";

bool IsHighSurrogateAt(const QString &s, qsizetype i)
{
    return s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate();
}

// Width in CP932 bytes; a character outside CP932 counts two.
int ByteLength(const QString &s)
{
    int n = 0;
    QByteArray one;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (IsHighSurrogateAt(s, i)) {
            n += 2;
            ++i;
        } else {
            n += Cp932TryEncode(QStringView(s).mid(i, 1), one) ? int(one.size()) : 2;
        }
    }
    return n;
}

// S in CP932 for the tokenizer, and for each byte offset (and the end) the index of its character.
QByteArray EncodeRow(const QString &s, QList<qsizetype> &charAt)
{
    QByteArray bytes;
    charAt.clear();
    if (Cp932TryEncode(s, bytes)) {
        // Every character encodes: one or two bytes each, in order.
        charAt.reserve(bytes.size() + 1);
        for (qsizetype b = 0, i = 0; b < bytes.size(); ++i) {
            const int n =
                Cp932IsLeadByte(static_cast<unsigned char>(bytes[b])) && b + 1 < bytes.size() ? 2 : 1;
            for (int k = 0; k < n; ++k)
                charAt << i;
            b += n;
        }
        charAt << s.size();
        return bytes;
    }
    bytes.clear();
    QByteArray one;
    for (qsizetype i = 0; i < s.size();) {
        const qsizetype n = IsHighSurrogateAt(s, i) ? 2 : 1;
        if (n == 1 && Cp932TryEncode(QStringView(s).mid(i, 1), one))
            bytes += one;
        else
            bytes += QByteArray(Placeholder, 2);
        while (charAt.size() < bytes.size())
            charAt << i;
        i += n;
    }
    charAt << s.size();
    return bytes;
}

bool IsLineComment(const QString &item)
{
    return item.size() > 2 && item[0] == SqlItemComment && item[1] == u'-' && item[2] == u'-';
}

QString Blanks(int n)
{
    return QString(n, u' ');
}

bool IsIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}

// Operator characters next to which a blank changes nothing: between a word and these, the layout
// may put a blank ("a<=b" gives "a <= b").
bool IsPlainOperator(QChar c)
{
    return QStringView(u"=<>!+-*/|^~").contains(c);
}

// Keywords after which "+" or "-" is a sign, not an operator between two values.
bool IsKeywordBeforeValue(const QString &word)
{
    static const QStringList words{"SELECT", "WHERE",  "AND",     "OR",     "NOT",     "THEN",
                                   "ELSE",   "WHEN",   "RETURN",  "IN",     "BETWEEN", "LIKE",
                                   "IS",     "AS",     "BY",      "VALUES", "SET",     "CASE",
                                   "ON",     "HAVING", "DEFAULT", "ALL",    "ANY",     "DISTINCT"};
    return words.contains(AsciiUpper(word));
}

bool AllPlainOperators(const QString &s)
{
    for (QChar c : s)
        if (!IsPlainOperator(c))
            return false;
    return !s.isEmpty();
}

// A token of one statement. Strings, quoted names and dollar-quoted bodies are scanned here, not by
// the tokenizer, because they may run over several rows and hold escapes the tokenizer does not know.
struct TSqlToken {
    enum TCat { Word, Op, Comma, Paren, Semi, Comment };
    TCat Cat = Word;
    QString Text;        // rows joined by "\n" for a token over several rows
    bool Spaced = false; // a blank, TAB or row start before it
    bool Quoted = false; // a string, quoted name or dollar-quoted body
    bool Dash = false;   // a "--" comment
    int Line = 0;        // first row and column
    qsizetype Col = 0;
    int EndLine = 0; // row and column after its last character
    qsizetype EndCol = 0;
};

class TSqlScanner
{
public:
    // NESTED: "/*" inside a "/*" comment opens a comment within it, as PostgreSQL reads it.
    TSqlScanner(const TFountain &fountain, const QStringList &lines, bool nested)
        : FLines(lines), FParser(fountain.CreateParser()), FNested(nested)
    {
    }

    QList<TSqlToken> Run()
    {
        int line = 0;
        qsizetype col = 0;
        while (line < FLines.size())
            Row(line, col);
        return FTokens;
    }

private:
    QChar At(int line, qsizetype col) const
    {
        return col >= 0 && col < FLines[line].size() ? FLines[line][col] : QChar();
    }

    bool SpacedAt(int line, qsizetype col) const { return col == 0 || FLines[line][col - 1].unicode() <= 32; }

    QString TextOf(int line, qsizetype col, int endLine, qsizetype endCol) const
    {
        if (line == endLine)
            return FLines[line].mid(col, endCol - col);
        QString t = FLines[line].mid(col);
        for (int l = line + 1; l < endLine; ++l)
            t += u'\n' + FLines[l];
        return t + u'\n' + FLines[endLine].left(endCol);
    }

    void Add(TSqlToken::TCat cat, bool quoted, int line, qsizetype col, int endLine, qsizetype endCol)
    {
        TSqlToken t;
        t.Cat = cat;
        t.Quoted = quoted;
        t.Line = line;
        t.Col = col;
        t.EndLine = endLine;
        t.EndCol = endCol;
        t.Spaced = SpacedAt(line, col);
        t.Text = TextOf(line, col, endLine, endCol);
        FTokens << t;
    }

    // The end of a quoted text whose opening quote is at (LINE, COL): CLOSE ends it, doubled it stands
    // for itself, and with BACKSLASH a "\" takes the next character as it is. Unclosed, it runs to
    // the end of the statement.
    void QuotedEnd(int &line, qsizetype &col, QChar close, bool backslash) const
    {
        ++col;
        while (line < FLines.size()) {
            const QString &s = FLines[line];
            while (col < s.size()) {
                const QChar c = s[col];
                if (backslash && c == u'\\') {
                    col += 2;
                    continue;
                }
                if (c == close) {
                    if (close == u'\'' || close == u'"') {
                        if (col + 1 < s.size() && s[col + 1] == close) {
                            col += 2;
                            continue;
                        }
                    }
                    ++col;
                    return;
                }
                ++col;
            }
            if (line + 1 >= FLines.size()) {
                col = s.size();
                return;
            }
            ++line;
            col = 0; // a backslash at the end of a row takes the line break
        }
    }

    // The end of an Oracle q'<d>...<d>' string opened at (LINE, COL) (the quote).
    void AltQuotedEnd(int &line, qsizetype &col) const
    {
        QChar open = At(line, col + 1);
        QChar close = open == u'['   ? u']'
                      : open == u'{' ? u'}'
                      : open == u'(' ? u')'
                      : open == u'<' ? u'>'
                                     : open;
        col += 2;
        while (line < FLines.size()) {
            const QString &s = FLines[line];
            for (; col < s.size(); ++col)
                if (s[col] == close && col + 1 < s.size() && s[col + 1] == u'\'') {
                    col += 2;
                    return;
                }
            if (line + 1 >= FLines.size()) {
                col = s.size();
                return;
            }
            ++line;
            col = 0;
        }
    }

    // The end of a "/*" comment opening at (LINE, COL): after its "*/", or with FNested after the
    // "*/" that closes every "/*" opened inside it. Unclosed, it runs to the end of the statement.
    void BlockCommentEnd(int &line, qsizetype &col) const
    {
        int depth = 1;
        col += 2;
        while (line < FLines.size()) {
            const QString &s = FLines[line];
            while (col + 1 < s.size()) {
                if (s[col] == u'*' && s[col + 1] == u'/') {
                    col += 2;
                    if (--depth == 0)
                        return;
                } else if (FNested && s[col] == u'/' && s[col + 1] == u'*') {
                    col += 2;
                    ++depth;
                } else {
                    ++col;
                }
            }
            if (line + 1 >= FLines.size()) {
                col = s.size();
                return;
            }
            ++line;
            col = 0;
        }
    }

    // One comment token per row of the comment from (LINE, COL) to (ENDLINE, ENDCOL), each without
    // the blanks around it; a row holding nothing of it gives none.
    void AddBlockComment(int line, qsizetype col, int endLine, qsizetype endCol)
    {
        for (int l = line; l <= endLine; ++l) {
            const QString &s = FLines[l];
            qsizetype from = l == line ? col : 0;
            qsizetype to = l == endLine ? endCol : s.size();
            while (from < to && (s[from] == u' ' || s[from] == u'\t'))
                ++from;
            while (to > from && (s[to - 1] == u' ' || s[to - 1] == u'\t'))
                --to;
            if (from < to)
                Add(TSqlToken::Comment, false, l, from, l, to);
        }
    }

    // The tag of a dollar quote opening at (LINE, COL) ("$$" or "$tag$"), or an empty string.
    QString DollarTag(int line, qsizetype col) const
    {
        const QString &s = FLines[line];
        if (col > 0 && IsIdentChar(s[col - 1]))
            return QString();
        qsizetype i = col + 1;
        if (i < s.size() && (s[i].isDigit()))
            return QString();
        while (i < s.size() && s[i] != u'$' &&
               (s[i].isLetterOrNumber() || s[i] == u'_' || s[i].unicode() >= 0x80))
            ++i;
        if (i < s.size() && s[i] == u'$')
            return s.mid(col, i + 1 - col);
        return QString();
    }

    void DollarEnd(int &line, qsizetype &col, const QString &tag) const
    {
        col += tag.size();
        while (line < FLines.size()) {
            const qsizetype at = FLines[line].indexOf(tag, col);
            if (at >= 0) {
                col = at + tag.size();
                return;
            }
            if (line + 1 >= FLines.size()) {
                col = FLines[line].size();
                return;
            }
            ++line;
            col = 0;
        }
    }

    // Walks row LINE from column COL; moves LINE and COL to where the walk goes on.
    void Row(int &line, qsizetype &col)
    {
        const QString rest = FLines[line].mid(col);
        QList<qsizetype> charAt;
        const QByteArray bytes = EncodeRow(rest, charAt);
        FParser->StartRow(std::string_view(bytes.constData(), size_t(bytes.size())), TRowState{false, -1, 0, 0});
        const qsizetype base = col;
        TTokenKind kind;
        while ((kind = FParser->NextToken()) != tkNone) {
            const qsizetype b = base + charAt[FParser->TokenPosition()];
            const qsizetype e = base + charAt[FParser->TokenPosition() + FParser->TokenLength()];
            const QString t = FLines[line].mid(b, e - b);
            if (kind == tkTab)
                continue;
            if (kind == tkComment) {
                Add(TSqlToken::Comment, false, line, b, line, e);
                FTokens.last().Dash = true;
                continue;
            }
            if (kind == tkBracket) {
                // Read here, not by the tokenizer: the comment may nest, and the walk goes on after it
                // with the tokenizer started afresh.
                int endLine = line;
                qsizetype endCol = b;
                BlockCommentEnd(endLine, endCol);
                AddBlockComment(line, b, endLine, endCol);
                line = endLine;
                col = endCol;
                if (col >= FLines[line].size()) {
                    ++line;
                    col = 0;
                }
                return;
            }
            int endLine = line;
            qsizetype endCol = b;
            bool quoted = true;
            if (kind == tkSymbol && t == u"$") {
                const QString tag = DollarTag(line, b);
                if (tag.isEmpty())
                    quoted = false;
                else
                    DollarEnd(endLine, endCol, tag);
            } else if (kind == tkSingleQuoted) {
                const QString prefix = TouchingWord(line, b);
                if (prefix.compare(u"q", Qt::CaseInsensitive) == 0 ||
                    prefix.compare(u"nq", Qt::CaseInsensitive) == 0)
                    AltQuotedEnd(endLine, endCol);
                else
                    QuotedEnd(endLine, endCol, u'\'', prefix.compare(u"e", Qt::CaseInsensitive) == 0);
            } else if (kind == tkDoubleQuoted) {
                QuotedEnd(endLine, endCol, u'"', false);
            } else {
                quoted = false;
            }
            if (quoted) {
                Add(TSqlToken::Word, true, line, b, endLine, endCol);
                if (endLine != line || endCol != e) {
                    // The walk goes on after the quoted text, with the tokenizer started afresh.
                    line = endLine;
                    col = endCol;
                    if (col >= FLines[line].size()) {
                        ++line;
                        col = 0;
                    }
                    return;
                }
                continue;
            }
            TSqlToken::TCat cat = TSqlToken::Word;
            if (kind == tkSymbol) {
                if (t == u"(" || t == u")")
                    cat = TSqlToken::Paren;
                else if (t == u",")
                    cat = TSqlToken::Comma;
                else if (t == u";")
                    cat = TSqlToken::Semi;
                else
                    cat = TSqlToken::Op;
            }
            Add(cat, false, line, b, line, e);
        }
        ++line;
        col = 0;
    }

    // The word token that ends right at (LINE, COL) and starts after a blank or a symbol, or empty:
    // the prefix of a string such as E'...' or q'[...]'.
    QString TouchingWord(int line, qsizetype col) const
    {
        if (FTokens.isEmpty())
            return QString();
        const TSqlToken &p = FTokens.last();
        if (p.Cat != TSqlToken::Word || p.Quoted || p.EndLine != line || p.EndCol != col)
            return QString();
        if (p.Col > 0 && IsIdentChar(FLines[line][p.Col - 1]))
            return QString();
        return p.Text;
    }

    const QStringList &FLines;
    std::unique_ptr<TFountainParser> FParser;
    const bool FNested;
    QList<TSqlToken> FTokens;
};

// A '...' string constant (its prefix, as in E'...', is a token of its own).
bool IsStringConstant(const TSqlToken &t)
{
    return t.Quoted && t.Text.startsWith(u'\'');
}

// True when string constant NEXT, on a later row than string constant PREV with nothing but blanks,
// line breaks and "--" comments between them, continues it: PostgreSQL reads the two as one
// constant, and only while a line break stays between them.
bool IsStringContinuation(const TSqlToken &prev, const TSqlToken &next)
{
    return IsStringConstant(prev) && IsStringConstant(next) && next.Line > prev.EndLine;
}

bool SameTokens(const QList<TSqlToken> &a, const QList<TSqlToken> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].Cat != b[i].Cat || a[i].Line != b[i].Line || a[i].Col != b[i].Col ||
            a[i].EndLine != b[i].EndLine || a[i].EndCol != b[i].EndCol)
            return false;
    return true;
}

// The tokens of LINES as DIALECT reads them; without a dialect, as every database reads them,
// raising EZarnError (with WHAT, the command's name) when their readings differ.
QList<TSqlToken> ScanSql(const TFountain &fountain, const QStringList &lines,
                         std::optional<TSqlDialect> dialect, const QString &what)
{
    if (dialect)
        return TSqlScanner(fountain, lines, *dialect == TSqlDialect::PostgreSQL).Run();
    QList<TSqlToken> flat = TSqlScanner(fountain, lines, false).Run();
    if (!SameTokens(flat, TSqlScanner(fountain, lines, true).Run()))
        throw EZarnError(QStringLiteral("「/*」コメントの中に「/*」があり、その読み方はデータベースによって"
                                        "異なるため%1できません。データベースに接続してから%1してください。")
                             .arg(what));
    return flat;
}

const QString FormatWhat = QStringLiteral("整頓");
const QString JoinWhat = QStringLiteral("１行に");

// Pass 1: items from tokens.
class TItemCutter
{
public:
    QStringList Items;

    void Token(const TSqlToken &t)
    {
        // A string constant on a later row right after another one continues it (PostgreSQL joins
        // them): it stays in the item, behind its line break.
        if (FHavePrev && IsStringContinuation(FPrev, t)) {
            Items.last() += u'\n' + t.Text;
            FPrev = t;
            FOpRun.clear();
            FCommaGlue = FDotGlue = false;
            return;
        }
        switch (t.Cat) {
        case TSqlToken::Comment:
            Add(SqlItemComment, t, false);
            return;
        case TSqlToken::Paren:
            Add(SqlItemParen, t, false);
            return;
        case TSqlToken::Comma:
            Add(SqlItemWord, t, true);
            return;
        case TSqlToken::Semi:
            Add(SqlItemSymbol, t, false);
            return;
        default:
            break;
        }
        const bool dot = t.Cat == TSqlToken::Op && t.Text == u".";
        if (Items.isEmpty() && (dot || (t.Cat == TSqlToken::Op && t.Text == u"$")))
            throw EZarnError(QStringLiteral("SQLの先頭が「.」か「$」のため整頓できません。"));
        if (Attaches(t)) {
            Items.last() += t.Text;
            if (t.Cat == TSqlToken::Op)
                FOpRun += t.Text;
            else
                FOpRun.clear();
        } else {
            const QChar mark =
                t.Cat == TSqlToken::Op && t.Text != u":" && t.Text != u"." ? SqlItemSymbol : SqlItemWord;
            FPrevItem = Items.isEmpty() ? QString() : Items.last();
            Items << QString(mark) + t.Text;
            FOpRun = t.Cat == TSqlToken::Op ? t.Text : QString();
        }
        FCommaGlue = false;
        FDotGlue = dot;
        FPrev = t;
        FHavePrev = true;
    }

private:
    void Add(QChar mark, const TSqlToken &t, bool commaGlue)
    {
        FPrevItem = Items.isEmpty() ? QString() : Items.last();
        Items << QString(mark) + t.Text;
        FCommaGlue = commaGlue;
        FDotGlue = false;
        FOpRun.clear();
        FPrev = t;
        FHavePrev = true;
    }

    // Whether T continues the last item: only after a word, operator or "," item.
    bool Attaches(const TSqlToken &t) const
    {
        if (Items.isEmpty() || !FHavePrev)
            return false;
        const TSqlToken::TCat prev = FPrev.Cat;
        if (prev != TSqlToken::Word && prev != TSqlToken::Op && prev != TSqlToken::Comma)
            return false;
        if (FCommaGlue)
            return t.Cat == TSqlToken::Word; // ", b" gives ",b"
        if (t.Spaced) {
            // "t. x" gives "t.x", and "t .x" "t.x", unless a digit makes it a number.
            if (FDotGlue)
                return t.Cat == TSqlToken::Word && !t.Quoted && !t.Text.front().isDigit();
            if (t.Cat == TSqlToken::Op && t.Text == u"." && !t.Quoted) {
                const QString &last = Items.last();
                return last.size() > 1 && IsIdentChar(last.back()) && !last.back().isDigit();
            }
            return false;
        }
        // Touching tokens stay together unless a blank between them cannot change anything.
        if (prev == TSqlToken::Word && t.Cat == TSqlToken::Op)
            return !IsPlainOperator(t.Text.front());
        if (prev == TSqlToken::Op && t.Cat == TSqlToken::Word) {
            if (!AllPlainOperators(FOpRun) || FOpRun.size() != Items.last().size() - 1)
                return true;
            // A sign stays with its number ("= -1", "=-1"); a binary "+" or "-" need not.
            if (FOpRun.back() == u'-' || FOpRun.back() == u'+') {
                const bool binary = FOpRun.size() == 1 && FPrevItem.size() > 1 &&
                                    (FPrevItem[0] == SqlItemWord || FPrevItem[0] == SqlItemGroup ||
                                     FPrevItem == QStringLiteral("O)")) &&
                                    !FPrevItem.endsWith(u',') && !IsPlainOperator(FPrevItem.back()) &&
                                    !IsKeywordBeforeValue(FPrevItem.mid(1));
                return !binary;
            }
            return false;
        }
        return true; // word after word, operator after operator
    }

    TSqlToken FPrev;
    bool FHavePrev = false;
    bool FCommaGlue = false;
    bool FDotGlue = false;
    QString FOpRun;    // the operator characters at the end of the last item
    QString FPrevItem; // the item before the last one
};

// Pass 3: the layout levels share one item cursor and one list of output lines.
class TLayout
{
public:
    explicit TLayout(const QStringList &items) : FItems(items) {}

    QStringList Run()
    {
        Level(QString(), 1, false);
        return FLines;
    }

private:
    void Level(const QString &prefix, int clause, bool nested);

    const QStringList &FItems;
    qsizetype FCursor = 0;
    QStringList FLines;
};

void TLayout::Level(const QString &prefix, int clause, bool nested)
{
    int count = 0;
    QString pad;
    QChar curMark = u' ';
    QChar prevMark;
    QString prevItem;
    QString curItem;
    bool inBetween = false;
    bool secondWasComment = false;

    while (FCursor < FItems.size()) {
        prevItem = curItem;
        curItem = FItems[FCursor++];
        prevMark = curMark;
        curMark = curItem.isEmpty() ? u' ' : curItem[0];
        QString text = curItem.mid(1);
        const QString up = AsciiUpper(text);

        if (const int code = ClauseKeywordCode(up)) {
            clause = code;
            count = 0;
        }

        if (text == u"(") {
            if (FLines.isEmpty())
                throw EZarnError(QStringLiteral("SQLの先頭が閉じていない「(」のため整頓できません。"));
            // After a "--" comment the "(" would become part of the comment: it starts a line.
            if (IsLineComment(prevItem))
                FLines << prefix + pad + text;
            else
                FLines.last() += (count == 1 ? QStringLiteral(" (") : QStringLiteral("("));
            Level(SpacesLike(FLines.last().mid(FLines.last().lastIndexOf(u'\n') + 1)), clause, true);
            continue;
        }
        if (text == u")") {
            if (nested) {
                FLines << prefix.chopped(1) + u')';
                return;
            }
            FLines << QStringLiteral(")");
            continue;
        }

        ++count;
        if (count == 1) {
            inBetween = false;
            FLines << prefix + text;
            continue;
        }

        bool join = true;
        const bool comma = text.startsWith(u',');
        switch (clause) {
        case 1: // SELECT
            if (count == 2) {
                pad = Blanks(6);
                secondWasComment = curMark == SqlItemComment;
            }
            if (count == 3 && secondWasComment) {
                text = u' ' + text;
                join = false;
            } else {
                join = !comma;
            }
            break;
        case 2: // FROM
            if (count == 2) {
                pad = Blanks(6);
                text = QStringLiteral("  ") + text;
            }
            join = !text.startsWith(u',');
            break;
        case 3: // WHERE
            if (count == 2) {
                pad.clear();
                text = u' ' + text;
            }
            if (up == u"BETWEEN") {
                inBetween = true;
            } else if (up == u"AND") {
                if (!inBetween) {
                    text += Blanks(3);
                    join = false;
                }
                inBetween = false;
            } else if (up == u"OR") {
                if (!inBetween) {
                    text = u' ' + text + Blanks(3);
                    join = false;
                }
                inBetween = false;
            }
            break;
        case 4: // GROUP
            if (count == 2)
                pad = Blanks(6);
            join = !comma;
            break;
        case 5: // HAVING
            if (count == 2)
                pad = Blanks(2);
            if (up == u"AND") {
                text += Blanks(2);
                join = false;
            }
            break;
        case 6: // ORDER
            if (count == 2)
                pad = Blanks(8);
            join = !comma;
            break;
        case 10: // INSERT
        case 11: // VALUES
        case 13: // SET
            join = !comma;
            break;
        default: // UNION, MINUS, INTERSECT, UPDATE, DELETE
            join = true;
            break;
        }

        if (prevMark == SqlItemComment) {
            FLines << prefix + pad + text;
        } else if (join) {
            QString &last = FLines.last();
            if (curMark == SqlItemGroup) {
                const QString lastUp = AsciiUpper(last);
                if (last.size() >= 3 &&
                    (lastUp.endsWith(u"IN") || lastUp.endsWith(u"OR") || lastUp.endsWith(u"AND")))
                    last += u' ';
                last += text;
            } else {
                last += u' ' + text;
            }
        } else {
            FLines << prefix + pad + text;
        }
    }
}

} // namespace

int ClauseKeywordCode(const QString &text)
{
    static const char *const Keywords[] = {"SELECT", "FROM",   "WHERE", "GROUP",     "HAVING",
                                           "ORDER",  "UNION",  "MINUS", "INTERSECT", "INSERT",
                                           "VALUES", "UPDATE", "SET",   "DELETE"};
    for (int i = 0; i < 14; ++i)
        if (text == QLatin1String(Keywords[i]))
            return i + 1;
    return 0;
}

QString SpacesLike(const QString &s)
{
    return Blanks(ByteLength(s));
}

bool IsSqlSeparatorLine(const QString &line)
{
    qsizetype b = 0, e = line.size();
    while (b < e && line[b].unicode() <= 32)
        ++b;
    while (e > b && line[e - 1].unicode() <= 32)
        --e;
    return e - b == 1 && line[b] == u'/';
}

QStringList TokenizeSql(const TFountain &fountain, const QStringList &lines, std::optional<TSqlDialect> dialect)
{
    TItemCutter cutter;
    for (const TSqlToken &t : ScanSql(fountain, lines, dialect, FormatWhat))
        cutter.Token(t);
    return cutter.Items;
}

QStringList GroupParens(const QStringList &items)
{
    static const QString Open = QString(SqlItemParen) + u'(';
    static const QString Close = QString(SqlItemParen) + u')';
    QStringList out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i] != Open) {
            out << items[i];
            continue;
        }
        QString group = QString(SqlItemGroup) + u'(';
        int depth = 1;
        bool closed = false;
        qsizetype j = i + 1;
        for (; j < items.size(); ++j) {
            const QString &item = items[j];
            if (item == Open) {
                group += u'(';
                ++depth;
            } else if (item == Close) {
                group += u')';
                if (--depth == 0) {
                    closed = true;
                    break;
                }
            } else {
                if (IsLineComment(item) || item.contains(u'\n'))
                    break;
                if (group.size() > 2)
                    group += u' ';
                group += item.mid(1);
                if (ByteLength(group) > SqlGroupLimit)
                    break;
            }
        }
        if (closed) {
            out << group;
            i = j;
        } else {
            out << Open;
        }
    }
    return out;
}

QStringList FormatSqlLayout(const QStringList &items)
{
    return TLayout(items).Run();
}

namespace
{

// Cuts LINES into statements at separator lines: calls STATEMENT(lines) for each run of lines
// between them and SEPARATOR(line) for each separator line, in order.
template <typename S, typename P> void ForEachStatement(const QStringList &lines, S statement, P separator)
{
    QStringList current;
    for (const QString &line : lines) {
        if (IsSqlSeparatorLine(line)) {
            statement(current);
            current.clear();
            separator(line);
        } else {
            current << line;
        }
    }
    statement(current);
}

// A "--" comment as a "/* */" comment with the same words; "/*" and "*/" inside it are broken up
// so that the comment ends where it ended before.
QString AsBlockComment(const QString &comment)
{
    QString body = comment.mid(2);
    for (;;) {
        const QString before = body;
        body.replace(QStringLiteral("*/"), QStringLiteral("* /"));
        body.replace(QStringLiteral("/*"), QStringLiteral("/ *"));
        if (body == before)
            break;
    }
    if (!body.endsWith(u' '))
        body += u' ';
    return QStringLiteral("/*") + body + QStringLiteral("*/");
}

bool MakesCommentMark(QChar left, QChar right)
{
    return (left == u'-' && right == u'-') || (left == u'/' && right == u'*') || (left == u'*' && right == u'/');
}

} // namespace

std::optional<QStringList> FormatSql(const TFountain &fountain, const QStringList &lines,
                                     std::optional<TSqlDialect> dialect)
{
    QStringList out;
    bool any = false;
    ForEachStatement(
        lines,
        [&](const QStringList &statement) {
            const QStringList items = TokenizeSql(fountain, statement, dialect);
            if (items.isEmpty())
                return;
            any = true;
            const QStringList laid = FormatSqlLayout(GroupParens(items));
            for (const QString &line : laid)
                for (const QString &row : line.split(u'\n'))
                    if (IsSqlSeparatorLine(row))
                        throw EZarnError(
                            QStringLiteral("整頓すると「/」だけの行ができるため整頓できません。"));
            out += laid;
        },
        [&](const QString &line) { out << line; });
    if (!any)
        return std::nullopt;
    return out;
}

std::optional<QStringList> JoinSqlLines(const TFountain &fountain, const QStringList &lines, bool withBlank,
                                        std::optional<TSqlDialect> dialect)
{
    if (lines.size() < 2)
        return std::nullopt;
    QStringList out;
    ForEachStatement(
        lines,
        [&](const QStringList &statement) {
            if (statement.isEmpty())
                return;
            // Rows whose line break lies inside a string or quoted name, or between two parts of
            // one string constant, and where each row's "--" comment starts.
            QList<bool> keepBreak(statement.size(), false);
            QList<qsizetype> dashComment(statement.size(), -1);
            const TSqlToken *code = nullptr; // the last token that is no "--" comment
            const QList<TSqlToken> tokens = ScanSql(fountain, statement, dialect, JoinWhat);
            for (const TSqlToken &t : tokens) {
                for (int l = t.Line; l < t.EndLine; ++l)
                    keepBreak[l] = true;
                if (t.Dash) {
                    dashComment[t.Line] = t.Col;
                    continue;
                }
                if (code && IsStringContinuation(*code, t))
                    for (int l = code->EndLine; l < t.Line; ++l)
                        keepBreak[l] = true;
                code = &t;
            }
            QString joined;
            bool first = true;
            for (int i = 0; i < statement.size(); ++i) {
                QString line = statement[i];
                const bool last = i + 1 == statement.size() || keepBreak[i];
                if (!last && dashComment[i] >= 0)
                    line = line.left(dashComment[i]) + AsBlockComment(line.mid(dashComment[i]));
                // Joined with nothing, two rows must not make a comment mark ("--", "/*") or a
                // comment end ("*/") of their last and first characters: a blank keeps them apart.
                if (!first && (withBlank || (!joined.isEmpty() && !line.isEmpty() &&
                                             MakesCommentMark(joined.back(), line.front()))))
                    joined += u' ';
                joined += line;
                first = false;
                if (keepBreak[i]) {
                    out << joined;
                    joined.clear();
                    first = true;
                }
            }
            out << joined;
        },
        [&](const QString &line) { out << line; });
    if (out == lines)
        return std::nullopt;
    return out;
}

} // namespace zarn
