#include "editing/SqlFormat.h"

#include "platform/editor/FountainParser.h"
#include "platform/sql/SqlText.h"
#include "platform/text/Cp932.h"
#include "platform/ui/Errors.h"

#include <QRegularExpression>
#include <algorithm>

namespace zarn
{

namespace
{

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
    return item.size() > 2 && (item[0] == SqlItemComment || item[0] == SqlItemLineComment) &&
           item[1] == u'-' && item[2] == u'-';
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

// A token of one statement. Literals, quoted names and comments come from the SQL lexer, read as the
// database reads them (over several rows, with its escapes and nesting); the words and symbols
// between them from the colouring scheme's tokenizer.
struct TItemToken {
    enum TCat { Word, Op, Comma, Paren, Semi, Comment };
    TCat Cat = Word;
    QString Text;        // rows joined by "\n" for a token over several rows
    bool Spaced = false; // a blank, TAB or row start before it
    bool Quoted = false; // a literal or quoted name
    bool Dash = false;   // a "--" comment
    bool RowStart = false; // only blanks before it on its row
    int Line = 0;        // first row and column
    qsizetype Col = 0;
    int EndLine = 0; // row and column after its last character
    qsizetype EndCol = 0;
};

class TSqlScanner
{
public:
    TSqlScanner(const TFountain &fountain, const QStringList &lines)
        : FLines(lines), FParser(fountain.CreateParser())
    {
    }

    // The tokens of the lines, whose text (joined by "\n") the lexer read as LEXED.
    QList<TItemToken> Run(const QList<TSqlToken> &lexed)
    {
        const qsizetype size = FLines.join(u'\n').size();
        FLineStart.clear();
        qsizetype at = 0;
        for (const QString &line : FLines) {
            FLineStart << at;
            at += line.size() + 1;
        }
        qsizetype code = 0; // start of the words and symbols not yet walked
        for (const TSqlToken &t : lexed) {
            const bool literal = t.Kind == TSqlTokenKind::String || t.Kind == TSqlTokenKind::QuotedName;
            if (!literal && !t.IsComment())
                continue;
            Code(code, t.Pos);
            code = t.End();
            int line = 0, endLine = 0;
            qsizetype col = 0, endCol = 0;
            Place(t.Pos, line, col);
            Place(t.End(), endLine, endCol);
            if (literal) {
                Add(TItemToken::Word, true, line, col, endLine, endCol);
            } else if (t.Kind == TSqlTokenKind::LineComment) {
                Add(TItemToken::Comment, false, line, col, endLine, endCol);
                FTokens.last().Dash = true;
                FTokens.last().RowStart = TrimControls(FLines[line].left(col)).isEmpty();
            } else {
                AddBlockComment(line, col, endLine, endCol);
            }
        }
        Code(code, size);
        return FTokens;
    }

private:
    // Row and column of text offset POS.
    void Place(qsizetype pos, int &line, qsizetype &col) const
    {
        line = int(std::upper_bound(FLineStart.begin(), FLineStart.end(), pos) - FLineStart.begin()) - 1;
        col = pos - FLineStart[line];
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

    void Add(TItemToken::TCat cat, bool quoted, int line, qsizetype col, int endLine, qsizetype endCol)
    {
        TItemToken t;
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
                Add(TItemToken::Comment, false, l, from, l, to);
        }
    }

    // The words and symbols between text offsets FROM and TO, row by row.
    void Code(qsizetype from, qsizetype to)
    {
        if (from >= to)
            return;
        int line = 0, endLine = 0;
        qsizetype col = 0, endCol = 0;
        Place(from, line, col);
        Place(to, endLine, endCol);
        for (int l = line; l <= endLine; ++l)
            Row(l, l == line ? col : 0, l == endLine ? endCol : FLines[l].size());
    }

    // The tokenizer's tokens of row LINE from column FROM to column TO.
    void Row(int line, qsizetype from, qsizetype to)
    {
        if (from >= to)
            return;
        QList<qsizetype> charAt;
        const QByteArray bytes = EncodeRow(FLines[line].mid(from, to - from), charAt);
        FParser->StartRow(std::string_view(bytes.constData(), size_t(bytes.size())), TRowState{false, -1, 0, 0});
        TTokenKind kind;
        while ((kind = FParser->NextToken()) != tkNone) {
            if (kind == tkTab)
                continue;
            const qsizetype b = from + charAt[FParser->TokenPosition()];
            const qsizetype e = from + charAt[FParser->TokenPosition() + FParser->TokenLength()];
            const QString t = FLines[line].mid(b, e - b);
            TItemToken::TCat cat = TItemToken::Word;
            if (kind == tkSymbol) {
                if (t == u"(" || t == u")")
                    cat = TItemToken::Paren;
                else if (t == u",")
                    cat = TItemToken::Comma;
                else if (t == u";")
                    cat = TItemToken::Semi;
                else
                    cat = TItemToken::Op;
            }
            Add(cat, false, line, b, line, e);
        }
    }

    const QStringList &FLines;
    std::unique_ptr<TFountainParser> FParser;
    QList<qsizetype> FLineStart;
    QList<TItemToken> FTokens;
};

// A string constant that a following '...' on a later row may continue: quoted by "'" (E'...',
// X'...', U&'...' too), not a dollar-quoted body.
bool IsContinuable(const TItemToken &t)
{
    return t.Quoted && t.Text.endsWith(u'\'') && t.Text.indexOf(u'\'') <= 2;
}

// True when string constant NEXT ('...', on a later row than string constant PREV with nothing but
// blanks, line breaks and "--" comments between them) continues PREV: PostgreSQL reads the two as
// one constant, and only while a line break stays between them.
bool IsStringContinuation(const TItemToken &prev, const TItemToken &next)
{
    return IsContinuable(prev) && next.Quoted && next.Text.startsWith(u'\'') && next.Line > prev.EndLine;
}

bool SameTokens(const QList<TSqlToken> &a, const QList<TSqlToken> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].Kind != b[i].Kind || a[i].Pos != b[i].Pos || a[i].Len != b[i].Len)
            return false;
    return true;
}

// Literals of every database (dollar quotes, E'...', q'[...]', U&'...'), comments nested or not as
// NESTED: where the two differ, the databases end a comment at different places.
TSqlReading AnyReading(bool nested)
{
    TSqlReading r;
    r.DollarQuotes = true;
    r.DollarInNames = true;
    r.EscapeStrings = true;
    r.QQuotes = true;
    r.UnicodeEscapes = true;
    r.NestedComments = nested;
    return r;
}

bool IsProtected(const TSqlToken &t)
{
    return t.Kind == TSqlTokenKind::String || t.Kind == TSqlTokenKind::QuotedName || t.IsComment();
}

// How the tools read a text (its lines joined by "\n"): where the run cuts it, and the spans that
// come out as typed: literals, quoted names and comments. Connected, as the session reads it; not
// connected, as every database and setting reads it: a span is the union of what any of them reads
// as a literal, name or comment there. A reading's statement that holds an unterminated literal
// or comment cannot run in that database and is left out where another reading runs those lines.
struct TToolReading {
    QList<qsizetype> LineStart;
    QList<TSqlToken> Spans;      // Kind: String for a literal or a span the readings disagree on
    QList<bool> BreakAfter;      // per span: a "--" comment of one reading ends where the span ends
    QList<qsizetype> Separators; // lines the tools cut at and keep as they are
    QList<TSqlToken> FirstSpans; // the first reading's spans alone, for the items of a text read
                                 // ambiguously

    bool Ambiguous() const { return BreakAfter.contains(true); }
    // The spans from text offset FROM to TO, moved to start at FROM (both lists are in text order).
    QList<TSqlToken> SpansIn(qsizetype from, qsizetype to, bool first = false) const
    {
        const QList<TSqlToken> &spans = first ? FirstSpans : Spans;
        QList<TSqlToken> out;
        auto it = std::lower_bound(spans.begin(), spans.end(), from,
                                   [](const TSqlToken &t, qsizetype pos) { return t.Pos < pos; });
        for (; it != spans.end() && it->End() <= to; ++it) {
            TSqlToken t = *it;
            t.Pos -= from;
            out << t;
        }
        return out;
    }
};

// Every reading of a text whose database is not known: PostgreSQL with either string setting,
// SQLite, and the other databases'.
const QList<TSqlSyntax> &AnySyntax()
{
    static const QList<TSqlSyntax> all{TSqlSyntax(TSqlDialect::PostgreSQL, true),
                                       TSqlSyntax(TSqlDialect::PostgreSQL, false),
                                       TSqlSyntax(TSqlDialect::SQLite), TSqlSyntax(TSqlDialect::Whole)};
    return all;
}

// Raises EZarnError (with WHAT, the command's name) where the readings of a text whose database is
// not known end a comment at different places.
void RefuseDisagreement(const QString &what)
{
    throw EZarnError(QStringLiteral("コメントの読み方がデータベースによって異なるため%1できません。"
                                    "データベースに接続してから%1してください。")
                         .arg(what));
}

TToolReading ReadForTools(const QStringList &lines, std::optional<TSqlSyntax> syntax, const QString &what)
{
    TToolReading out;
    const QString text = lines.join(u'\n');
    qsizetype at = 0;
    for (const QString &line : lines) {
        out.LineStart << at;
        at += line.size() + 1;
    }
    if (!syntax && text.contains(QLatin1String("/*")) &&
        !SameTokens(SqlTokens(text, AnyReading(false)), SqlTokens(text, AnyReading(true))))
        throw EZarnError(QStringLiteral("「/*」コメントの中に「/*」があり、その読み方はデータベースによって"
                                        "異なるため%1できません。データベースに接続してから%1してください。")
                             .arg(what));
    QList<TSqlSyntax> syntaxes = syntax ? QList<TSqlSyntax>{*syntax} : AnySyntax();
    // Readings that cannot differ on this text are read once: the string setting only where a
    // backslash stands, the other databases' only where q'...', [...], `...` or a byte-order mark
    // (which SQLite alone reads as such) stands.
    static const QRegularExpression otherQuotes(QStringLiteral("[qQ]'|[\\[`\\x{FEFF}]"));
    syntaxes.removeIf([&](const TSqlSyntax &r) {
        return !syntax &&
               ((r.Dialect == TSqlDialect::PostgreSQL && !r.StandardStrings && !text.contains(u'\\')) ||
                (r.Dialect == TSqlDialect::Whole && !otherQuotes.match(text).hasMatch()));
    });
    // Each reading's statements, as the run cuts them in that reading.
    struct TPart {
        qsizetype First, Last; // lines
        bool Valid = true;
        QList<TSqlToken> Tokens; // protected ones, at text offsets
    };
    QList<TPart> parts;
    QList<bool> lineRuns(lines.size(), false);
    QList<qsizetype> separators;
    for (qsizetype r = 0; r < syntaxes.size(); ++r) {
        const QList<qsizetype> cuts = SqlSeparatorLines(lines, syntaxes[r]);
        for (qsizetype c : cuts)
            if (!separators.contains(c))
                separators << c;
        qsizetype first = 0;
        for (qsizetype c = 0; c <= cuts.size(); ++c) {
            const qsizetype end = c < cuts.size() ? cuts[c] : lines.size();
            if (end > first) {
                TPart part{first, end - 1, true, {}};
                const QString statement = QStringList(lines.mid(first, end - first)).join(u'\n');
                for (TSqlToken t : SqlTokens(statement, syntaxes[r])) {
                    if (!IsProtected(t))
                        continue;
                    part.Valid = part.Valid && !t.Unterminated;
                    t.Pos += out.LineStart[first];
                    part.Tokens << t;
                }
                if (part.Valid)
                    for (qsizetype l = first; l < end; ++l)
                        lineRuns[l] = true;
                if (r == 0)
                    out.FirstSpans += part.Tokens;
                parts << part;
            }
            first = end + 1;
        }
    }
    QList<TSqlToken> all;
    for (const TPart &part : parts) {
        bool include = true;
        for (qsizetype l = part.First; !part.Valid && include && l <= part.Last; ++l)
            include = !lineRuns[l];
        if (include)
            all += part.Tokens;
    }
    std::sort(all.begin(), all.end(), [](const TSqlToken &a, const TSqlToken &b) {
        return a.Pos != b.Pos ? a.Pos < b.Pos : a.End() > b.End();
    });
    // Overlapping tokens of the readings make one span.
    for (qsizetype i = 0; i < all.size();) {
        TSqlToken span = all[i];
        bool agreed = true;
        qsizetype j = i + 1;
        for (; j < all.size() && all[j].Pos < span.End(); ++j) {
            if (all[j].Pos != span.Pos || all[j].Len != span.Len || all[j].Kind != span.Kind)
                agreed = false;
            if (all[j].End() > span.End())
                span.Len = all[j].End() - span.Pos;
        }
        bool breakAfter = false;
        if (!agreed) {
            for (qsizetype k = i; k < j; ++k)
                breakAfter =
                    breakAfter || (all[k].Kind == TSqlTokenKind::LineComment && all[k].End() == span.End());
            span.Kind = TSqlTokenKind::String;
        }
        span.Unterminated = false;
        out.Spans << span;
        out.BreakAfter << breakAfter;
        i = j;
    }
    // A separator of any reading, unless it lies inside a span (the spans are in text order).
    std::sort(separators.begin(), separators.end());
    qsizetype k = 0;
    for (qsizetype c : separators) {
        const qsizetype start = out.LineStart[c];
        while (k < out.Spans.size() && out.Spans[k].End() <= start)
            ++k;
        if (k == out.Spans.size() || out.Spans[k].Pos >= start)
            out.Separators << c;
    }
    return out;
}

// The tokens of LINES[FIRST, END) with the spans READ gives there.
QList<TItemToken> ScanLines(const TFountain &fountain, const QStringList &lines, qsizetype first,
                            qsizetype end, const TToolReading &read, bool firstReading = false)
{
    const QStringList statement = lines.mid(first, end - first);
    const qsizetype from = first < lines.size() ? read.LineStart[first] : 0;
    const qsizetype to = end < lines.size()
                             ? read.LineStart[end] - 1
                             : (lines.isEmpty() ? 0 : read.LineStart.last() + lines.last().size());
    return TSqlScanner(fountain, statement).Run(read.SpansIn(from, to, firstReading));
}

const QString FormatWhat = QStringLiteral("整頓");
const QString JoinWhat = QStringLiteral("１行に");

// Pass 1: items from tokens.
class TItemCutter
{
public:
    QStringList Items;

    void Token(const TItemToken &t)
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
        case TItemToken::Comment:
            Add(t.RowStart ? SqlItemLineComment : SqlItemComment, t, false);
            return;
        case TItemToken::Paren:
            Add(SqlItemParen, t, false);
            return;
        case TItemToken::Comma:
            Add(SqlItemWord, t, true);
            return;
        case TItemToken::Semi:
            Add(SqlItemSymbol, t, false);
            return;
        default:
            break;
        }
        const bool dot = t.Cat == TItemToken::Op && t.Text == u".";
        if (Items.isEmpty() && (dot || (t.Cat == TItemToken::Op && t.Text == u"$")))
            throw EZarnError(QStringLiteral("SQLの先頭が「.」か「$」のため整頓できません。"));
        if (Attaches(t)) {
            Items.last() += t.Text;
            if (t.Cat == TItemToken::Op)
                FOpRun += t.Text;
            else
                FOpRun.clear();
        } else {
            const QChar mark =
                t.Cat == TItemToken::Op && t.Text != u":" && t.Text != u"." ? SqlItemSymbol : SqlItemWord;
            FPrevItem = Items.isEmpty() ? QString() : Items.last();
            Items << QString(mark) + t.Text;
            FOpRun = t.Cat == TItemToken::Op ? t.Text : QString();
        }
        FCommaGlue = false;
        FDotGlue = dot;
        FPrev = t;
        FHavePrev = true;
    }

private:
    void Add(QChar mark, const TItemToken &t, bool commaGlue)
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
    bool Attaches(const TItemToken &t) const
    {
        if (Items.isEmpty() || !FHavePrev)
            return false;
        const TItemToken::TCat prev = FPrev.Cat;
        if (prev != TItemToken::Word && prev != TItemToken::Op && prev != TItemToken::Comma)
            return false;
        if (FCommaGlue)
            return t.Cat == TItemToken::Word; // ", b" gives ",b"
        if (t.Spaced) {
            // "t. x" gives "t.x", and "t .x" "t.x", unless a digit makes it a number.
            if (FDotGlue)
                return t.Cat == TItemToken::Word && !t.Quoted && !t.Text.front().isDigit();
            if (t.Cat == TItemToken::Op && t.Text == u"." && !t.Quoted) {
                const QString &last = Items.last();
                return last.size() > 1 && IsIdentChar(last.back()) && !last.back().isDigit();
            }
            return false;
        }
        // Touching tokens stay together unless a blank between them cannot change anything.
        if (prev == TItemToken::Word && t.Cat == TItemToken::Op)
            return !IsPlainOperator(t.Text.front());
        if (prev == TItemToken::Op && t.Cat == TItemToken::Word) {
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

    TItemToken FPrev;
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
                secondWasComment = curMark == SqlItemComment || curMark == SqlItemLineComment;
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

        if (prevMark == SqlItemComment || prevMark == SqlItemLineComment || curMark == SqlItemLineComment) {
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

QStringList TokenizeSql(const TFountain &fountain, const QStringList &lines, std::optional<TSqlSyntax> syntax)
{
    const TToolReading read = ReadForTools(lines, syntax, FormatWhat);
    TItemCutter cutter;
    for (const TItemToken &t : ScanLines(fountain, lines, 0, lines.size(), read, read.Ambiguous()))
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

// Cuts LINES into statements where the run cuts them (READ's separators): calls
// STATEMENT(first, end) for the lines of each statement, SEPARATOR(line) for each separator line,
// in order.
template <typename S, typename P>
void ForEachStatement(const QStringList &lines, const TToolReading &read, S statement, P separator)
{
    qsizetype first = 0;
    for (qsizetype c : read.Separators) {
        statement(first, c);
        separator(lines[c]);
        first = c + 1;
    }
    statement(first, lines.size());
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
                                     std::optional<TSqlSyntax> syntax, TSqlBoundaries *boundaries)
{
    const TToolReading read = ReadForTools(lines, syntax, FormatWhat);
    if (read.Ambiguous())
        RefuseDisagreement(FormatWhat);
    auto slashRows = [](const QStringList &rows) {
        return std::count_if(rows.begin(), rows.end(),
                             [](const QString &row) { return IsSqlSeparatorLine(row); });
    };
    QStringList out;
    QList<qsizetype> after;
    qsizetype rows = 0;
    bool any = false;
    ForEachStatement(
        lines, read,
        [&](qsizetype first, qsizetype end) {
            TItemCutter cutter;
            for (const TItemToken &t : ScanLines(fountain, lines, first, end, read))
                cutter.Token(t);
            if (cutter.Items.isEmpty())
                return;
            any = true;
            const QStringList laid = FormatSqlLayout(GroupParens(cutter.Items));
            // A "/" line of the statement lies inside a literal or comment, which comes out as
            // typed: one more would be a boundary the layout made.
            const QStringList laidRows = laid.join(u'\n').split(u'\n');
            if (slashRows(laidRows) > slashRows(lines.mid(first, end - first)))
                throw EZarnError(QStringLiteral("整頓すると「/」だけの行ができるため整頓できません。"));
            out += laid;
            rows += laidRows.size();
        },
        [&](const QString &line) {
            out << line;
            after << rows++;
        });
    if (!any)
        return std::nullopt;
    if (boundaries) {
        boundaries->Before = read.Separators;
        boundaries->After = after;
    }
    return out;
}

std::optional<QStringList> JoinSqlLines(const TFountain &fountain, const QStringList &lines, bool withBlank,
                                        std::optional<TSqlSyntax> syntax)
{
    if (lines.size() < 2)
        return std::nullopt;
    const TToolReading read = ReadForTools(lines, syntax, JoinWhat);
    QStringList out;
    ForEachStatement(
        lines, read,
        [&](qsizetype first, qsizetype end) {
            if (end <= first)
                return;
            const QStringList statement = lines.mid(first, end - first);
            // Rows whose line break lies inside a literal, quoted name or comment, or between two
            // parts of one string constant, or ends a "--" comment of one reading that another
            // reads as part of a literal; and where each row's "--" comment starts.
            QList<bool> keepBreak(statement.size(), false);
            QList<qsizetype> dashComment(statement.size(), -1);
            for (qsizetype k = 0; k < read.Spans.size(); ++k) {
                if (!read.BreakAfter[k])
                    continue;
                const qsizetype at = read.Spans[k].End() - 1; // the span's last character
                for (qsizetype l = first; l < end; ++l)
                    if (at >= read.LineStart[l] && at <= read.LineStart[l] + lines[l].size())
                        keepBreak[l - first] = true;
            }
            const TItemToken *code = nullptr; // the last token that is no "--" comment
            const QList<TItemToken> tokens = ScanLines(fountain, lines, first, end, read);
            // Comments alone: the run sends nothing of them, joined it would send a statement.
            if (!tokens.isEmpty() && std::all_of(tokens.begin(), tokens.end(), [](const TItemToken &t) {
                    return t.Cat == TItemToken::Comment;
                })) {
                out += statement;
                return;
            }
            for (const TItemToken &t : tokens) {
                for (int l = t.Line; l < t.EndLine; ++l)
                    keepBreak[l] = true;
                if (t.Dash) {
                    dashComment[t.Line] = t.Col;
                    // A "--" line the run leaves out: joined, it would be sent, and the SQLite
                    // driver takes its quotes and ";" for code (it knows no comments). Where that
                    // driver may get the text, such a line stays a line of its own.
                    static const QRegularExpression driverReads(QStringLiteral("[;'\"]"));
                    if (t.RowStart && (!syntax || syntax->Dialect == TSqlDialect::SQLite) &&
                        driverReads.match(t.Text).hasMatch()) {
                        keepBreak[t.Line] = true;
                        if (t.Line > 0)
                            keepBreak[t.Line - 1] = true;
                    }
                    continue;
                }
                if (code && IsStringContinuation(*code, t))
                    for (int l = code->EndLine; l < t.Line; ++l)
                        keepBreak[l] = true;
                code = &t;
            }
            QString joined;
            bool firstLine = true;
            for (int i = 0; i < statement.size(); ++i) {
                QString line = statement[i];
                const bool last = i + 1 == statement.size() || keepBreak[i];
                if (!last && dashComment[i] >= 0)
                    line = line.left(dashComment[i]) + AsBlockComment(line.mid(dashComment[i]));
                // Joined with nothing, two rows must not make a comment mark ("--", "/*") or a
                // comment end ("*/") of their last and first characters: a blank keeps them apart.
                if (!firstLine && (withBlank || (!joined.isEmpty() && !line.isEmpty() &&
                                                 MakesCommentMark(joined.back(), line.front()))))
                    joined += u' ';
                joined += line;
                firstLine = false;
                if (keepBreak[i]) {
                    out << joined;
                    joined.clear();
                    firstLine = true;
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
