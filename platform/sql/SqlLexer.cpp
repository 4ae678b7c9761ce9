/*
 * Cuts SQL text into tokens in one left-to-right pass, and each switch of a TSqlReading turns on
 * one dialect's syntax. TSqlReading::Server maps a dialect and its session settings to those
 * switches, CheckReadings lists the readings a check should apply, and SqlTokens runs a TLexer
 * over the text. TLexer::Run stamps each token with its position, line and parenthesis depth, and
 * Next picks the token's kind from its first characters. State kept between tokens (the gap since
 * the last string constant and that constant's escape state) lets a PostgreSQL '...' after a line
 * break continue the earlier constant.
 */
#include "platform/sql/SqlLexer.h"

namespace zarn
{

namespace
{

// "\v" and U+FEFF are blanks only when the reading says so; other Unicode spaces are not blanks
// here and fall through to the name rule.
bool IsBlankChar(QChar c, const TSqlReading &r)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || (u == '\v' && r.VerticalTabBlank) ||
           (u == 0xFEFF && r.BomBlank);
}

bool IsNameStart(QChar c)
{
    // Every UTF-16 unit from 0x80 up starts a name, surrogate halves included, so a character
    // outside the BMP never splits a name.
    return (c.unicode() < 0x80 && c.isLetter()) || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

bool IsNameChar(QChar c, const TSqlReading &r)
{
    return IsNameStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (r.DollarInNames && c == QLatin1Char('$'));
}

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Length of a dollar-quote delimiter ($$ or $tag$) starting at I, 0 when there is none.
qsizetype DollarTag(QStringView s, qsizetype i)
{
    // For example, "$$" gives 2 and "$ab1$" gives 5, but "$1" gives 0 because a digit cannot open
    // a tag, so a "$1" parameter stays a symbol and a number.
    qsizetype j = i + 1;
    if (j < s.size() && s[j] == QLatin1Char('$'))
        return 2;
    if (j >= s.size() || !IsNameStart(s[j]))
        return 0;
    while (j < s.size() && (IsNameStart(s[j]) || IsDigit(s[j])))
        ++j;
    return j < s.size() && s[j] == QLatin1Char('$') ? j - i + 1 : 0;
}

class TLexer
{
public:
    TLexer(QStringView s, const TSqlReading &r) : S(s), R(r), N(s.size()) {}

    QList<TSqlToken> Run()
    {
        QList<TSqlToken> out;
        qsizetype i = 0;
        while (i < N) {
            TSqlToken t;
            t.Pos = i;
            t.Line = Line;
            t.Depth = Depth;
            // Reset before every token so that only a string constant read by ConstantString marks
            // itself as continuable.
            Continuable = false;
            t.Kind = Next(i, t.Unterminated);
            t.Len = i - t.Pos;
            // What may stand between a string constant and its continuation.
            if (Continuable) {
                Gap = TGap::Open;
            } else if (t.Kind == TSqlTokenKind::Space) {
                for (qsizetype k = t.Pos; k < i && Gap == TGap::Open; ++k)
                    if (S[k] == QLatin1Char('\n') || S[k] == QLatin1Char('\r'))
                        Gap = TGap::LineBroken;
            } else if (t.Kind != TSqlTokenKind::LineComment) {
                Gap = TGap::None;
            }
            // "(" keeps the depth from before it, and ")" takes the depth after the decrement, so
            // each pair shares one depth; a stray ")" at depth 0 stays at 0.
            if (t.Kind == TSqlTokenKind::Symbol) {
                if (S[t.Pos] == QLatin1Char('('))
                    ++Depth;
                else if (S[t.Pos] == QLatin1Char(')') && Depth > 0)
                    t.Depth = --Depth;
            }
            // Only "\n" advances Line, so a lone "\r" does not start a line; the count after the
            // token is the Line of the next token.
            for (qsizetype k = t.Pos; k < i; ++k)
                if (S[k] == QLatin1Char('\n'))
                    ++Line;
            out.append(t);
        }
        return out;
    }

private:
    bool At(qsizetype i, char c) const { return i < N && S[i] == QLatin1Char(c); }

    // Reads a quoted run whose opening quote is at I; leaves I after the closing quote. A doubled
    // closing quote stands for itself unless the run is a [name].
    bool Quoted(qsizetype &i, QChar close, bool backslash, bool doubling)
    {
        ++i;
        while (i < N) {
            // The backslash skip may step past N; the loop then stops and i is clamped to N below.
            if (backslash && S[i] == QLatin1Char('\\')) {
                i += 2;
                continue;
            }
            if (S[i] == close) {
                // With doubling off (a [name]), "]]" ends the run at the first "]".
                if (doubling && i + 1 < N && S[i + 1] == close) {
                    i += 2;
                    continue;
                }
                ++i;
                return false;
            }
            ++i;
        }
        i = N;
        return true;
    }

    // A '...' string constant at I, whose continuation on a later line keeps its escape state.
    TSqlTokenKind ConstantString(qsizetype &i, bool &unterminated, bool backslash, bool doubling)
    {
        unterminated = Quoted(i, QLatin1Char('\''), backslash, doubling);
        // An unterminated constant reaches the end of the text, so there is nothing after it to
        // continue.
        Continuable = !unterminated;
        Backslash = backslash;
        Doubling = doubling;
        return TSqlTokenKind::String;
    }

    TSqlTokenKind Next(qsizetype &i, bool &unterminated)
    {
        const QChar c = S[i];
        if (IsBlankChar(c, R)) {
            while (i < N && IsBlankChar(S[i], R))
                ++i;
            return TSqlTokenKind::Space;
        }
        if (c == QLatin1Char('-') && At(i + 1, '-')) {
            // The comment stops before the "\n", which goes into the following Space token; that
            // is where Run sees the line break for Gap.
            while (i < N && S[i] != QLatin1Char('\n') && !(R.CrEndsComment && S[i] == QLatin1Char('\r')))
                ++i;
            return TSqlTokenKind::LineComment;
        }
        if (c == QLatin1Char('/') && At(i + 1, '*') && !(R.BomBlank && i + 2 == N)) {
            int depth = 1;
            i += 2;
            while (i < N && depth > 0) {
                if (S[i] == QLatin1Char('*') && At(i + 1, '/')) {
                    --depth;
                    i += 2;
                } else if (R.NestedComments && S[i] == QLatin1Char('/') && At(i + 1, '*')) {
                    ++depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
            unterminated = depth > 0;
            return TSqlTokenKind::BlockComment;
        }
        if (c == QLatin1Char('\'')) {
            // A continuation reuses the escape state of the constant it continues. E'a' followed
            // by a line break and '\'' still treats the backslash as an escape.
            if (R.ContinuedStrings && Gap == TGap::LineBroken) // the constant before goes on
                return ConstantString(i, unterminated, Backslash, Doubling);
            return ConstantString(i, unterminated, R.PlainBackslash, true);
        }
        if (c == QLatin1Char('"') || (R.BracketNames && c == QLatin1Char('`'))) {
            unterminated = Quoted(i, c, false, true);
            return TSqlTokenKind::QuotedName;
        }
        if (R.BracketNames && c == QLatin1Char('[')) {
            unterminated = Quoted(i, QLatin1Char(']'), false, false);
            return TSqlTokenKind::QuotedName;
        }
        // When no tag follows, the "$" falls through and, not being a name start, ends up a
        // Symbol.
        if (R.DollarQuotes && c == QLatin1Char('$')) {
            if (const qsizetype len = DollarTag(S, i)) {
                const QStringView tag = S.mid(i, len);
                // The closing tag must match exactly and case-sensitively, so "$A$" does not close
                // "$a$".
                const qsizetype close = S.indexOf(tag, i + len);
                unterminated = close < 0;
                i = close < 0 ? N : close + len;
                return TSqlTokenKind::String;
            }
        }
        if (IsNameStart(c)) {
            const qsizetype start = i;
            while (i < N && IsNameChar(S[i], R))
                ++i;
            // The whole name run forms the prefix, so "xe'1'" gives "XE" and no match, and "E '1'"
            // (with a space) gives a Word followed by a String.
            const QString word = S.mid(start, i - start).toString().toUpper();
            if (At(i, '\'')) {
                if (R.EscapeStrings && word == QLatin1String("E"))
                    return ConstantString(i, unterminated, true, true);
                // The unit after the quote picks the closer: bracket pairs map to their partner,
                // and any other unit closes itself. q'[it's]' ends only at "]'".
                if (R.QQuotes && (word == QLatin1String("Q") || word == QLatin1String("NQ")) && i + 1 < N) {
                    const QChar open = S[i + 1];
                    const QChar close = open == QLatin1Char('[')   ? QLatin1Char(']')
                                        : open == QLatin1Char('{') ? QLatin1Char('}')
                                        : open == QLatin1Char('<') ? QLatin1Char('>')
                                        : open == QLatin1Char('(') ? QLatin1Char(')')
                                                                   : open;
                    i += 2;
                    while (i < N && !(S[i] == close && At(i + 1, '\'')))
                        ++i;
                    unterminated = i >= N;
                    i = unterminated ? N : i + 2;
                    return TSqlTokenKind::String;
                }
                // Under PostgreSQL rules, B'...' and X'...' take neither backslash escapes nor
                // doubled quotes.
                if (R.ContinuedStrings && (word == QLatin1String("X") || word == QLatin1String("B")))
                    return ConstantString(i, unterminated, false, false);
                if (word == QLatin1String("X") || word == QLatin1String("B") || word == QLatin1String("N"))
                    return ConstantString(i, unterminated, R.PlainBackslash, true);
            }
            if (R.UnicodeEscapes && word == QLatin1String("U") && At(i, '&') &&
                (At(i + 1, '\'') || At(i + 1, '"'))) {
                ++i;
                const QChar quote = S[i];
                if (quote == QLatin1Char('\''))
                    return ConstantString(i, unterminated, false, true);
                unterminated = Quoted(i, quote, false, true);
                return TSqlTokenKind::QuotedName;
            }
            return TSqlTokenKind::Word;
        }
        if (IsDigit(c)) {
            while (i < N && IsDigit(S[i]))
                ++i;
            // "1..2" reads "1" as a Number and leaves ".." to two Symbols.
            if (At(i, '.') && !At(i + 1, '.')) {
                ++i;
                while (i < N && IsDigit(S[i]))
                    ++i;
            }
            // An exponent needs a digit after its optional sign; in "1e" the "e" is left to become
            // a Word.
            if (i < N && (S[i] == QLatin1Char('e') || S[i] == QLatin1Char('E'))) {
                qsizetype j = i + 1;
                if (At(j, '+') || At(j, '-'))
                    ++j;
                if (j < N && IsDigit(S[j])) {
                    i = j;
                    while (i < N && IsDigit(S[i]))
                        ++i;
                }
            }
            return TSqlTokenKind::Number;
        }
        // Any other unit, one UTF-16 unit long, including a surrogate half.
        ++i;
        return TSqlTokenKind::Symbol;
    }

    QStringView S;
    const TSqlReading &R;
    const qsizetype N;
    int Line = 0;
    int Depth = 0;
    // After a string constant: nothing yet but blanks and "--" comments (Open), a line break among
    // them too (LineBroken), or something else (None).
    enum class TGap { None, Open, LineBroken } Gap = TGap::None;
    bool Continuable = false; // the token just read is a string constant
    bool Backslash = false;   // the last string constant's escape state
    bool Doubling = true;
};

} // namespace

// Fields this switch does not set keep their defaults; for Whole, that leaves "\v" a blank and
// turns on no quoting beyond '...' and "...".
TSqlReading TSqlReading::Server(const TSqlSyntax &syntax)
{
    TSqlReading r;
    switch (syntax.Dialect) {
    case TSqlDialect::PostgreSQL:
        // The server's scanner: blanks are " \t\n\r\f"; every other character from U+0080 on may
        // stand in a name.
        r.PlainBackslash = !syntax.StandardStrings;
        r.ContinuedStrings = true;
        r.VerticalTabBlank = false;
        r.DollarQuotes = true;
        r.DollarInNames = true;
        r.NestedComments = true;
        r.EscapeStrings = true;
        r.CrEndsComment = true;
        r.UnicodeEscapes = true;
        break;
    case TSqlDialect::SQLite:
        // SQLite's tokenizer takes a byte-order mark for a blank where a token would start ("\v"
        // stays a blank: SQLite skips it before a statement).
        r.BracketNames = true;
        r.DollarInNames = true;
        r.BomBlank = true;
        break;
    case TSqlDialect::Whole:
        r.DollarInNames = true;
        r.QQuotes = true;
        break;
    }
    return r;
}

// The plain reading differs from the server's by lacking ContinuedStrings and CrEndsComment and by
// counting "\v" as a blank. Whole returns an empty list.
QList<TSqlReading> CheckReadings(const TSqlSyntax &syntax)
{
    switch (syntax.Dialect) {
    case TSqlDialect::PostgreSQL: {
        // psqlODBC's own splitter: comments nested and a backslash escaping as the server's
        // setting says (the driver follows the setting as the server reports it), "$" inside a
        // name, but "--" only to the line feed and no string continued on a later line.
        TSqlReading plain;
        plain.DollarQuotes = true;
        plain.DollarInNames = true;
        plain.NestedComments = true;
        plain.PlainBackslash = !syntax.StandardStrings;
        plain.EscapeStrings = true;
        plain.UnicodeEscapes = true;
        return {TSqlReading::Server(syntax), plain};
    }
    case TSqlDialect::SQLite:
        return {TSqlReading::Server(syntax)};
    case TSqlDialect::Whole:
        break;
    }
    return {};
}

// The TLexer keeps a reference to the reading, which stays valid because Run finishes within this
// expression.
QList<TSqlToken> SqlTokens(QStringView sql, const TSqlReading &reading) { return TLexer(sql, reading).Run(); }

QList<TSqlToken> SqlTokens(QStringView sql, const TSqlSyntax &syntax)
{
    return SqlTokens(sql, TSqlReading::Server(syntax));
}

QString TokenName(QStringView sql, const TSqlToken &token)
{
    const QStringView text = TokenText(sql, token);
    // Upper-cases ASCII letters only, unlike the toUpper in Next, so a non-ASCII name keeps its
    // case.
    if (token.Kind == TSqlTokenKind::Word) {
        QString r = text.toString();
        for (QChar &c : r)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 'a' + 'A');
        return r;
    }
    // A String, Number, Symbol, comment or blank token comes back as its raw text; the empty check
    // guards front() below.
    if (token.Kind != TSqlTokenKind::QuotedName || text.isEmpty())
        return text.toString();
    QStringView inside = text;
    if (inside.startsWith(QLatin1String("U&"), Qt::CaseInsensitive))
        inside = inside.mid(2);
    const QChar open = inside.front();
    const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
    inside = inside.mid(1);
    // The closer is kept when the text ends inside the name: an unterminated "a"" ends with a
    // quote that belongs to a doubled pair.
    if (!token.Unterminated && inside.endsWith(close))
        inside.chop(1);
    if (close == QLatin1Char(']'))
        return inside.toString();
    // Doubled closers collapse, so "a""b" gives a"b; a [name] returns its inside untouched.
    return inside.toString().replace(QString(2, close), QString(close));
}

} // namespace zarn
