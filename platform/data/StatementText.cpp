/*
 * Reads SQL text by its tokens alone, without parsing it, to tell whether it holds several
 * statements, which names it uses and whether it may change data. Scan walks the text once under
 * one TReading, skipping blanks, comments, string literals and dollar-quoted bodies, and records
 * each bare or quoted name in lower case with the parenthesis depth around it and the mark before
 * it. Readings gives the readings of a dialect, and each public function combines the scans of all
 * of them, so a text counts as several statements, or as writing, if any reading sees it so. The
 * Whole dialect has no readings, so every answer for it is false, empty or None.
 */
#include "StatementText.h"

namespace zarn
{

namespace
{

// One way of reading a text.
struct TReading {
    bool DollarQuotes = false;   // $tag$ ... $tag$ bodies
    bool DollarInNames = false;  // "$" continues a name (a$$ is one name)
    bool NestedComments = false; // /* /* */ */ is one comment
    bool PlainBackslash = false; // a backslash escapes the next character in '...' too
    bool EscapeStrings = false;  // E'...' literals, where a backslash escapes
    bool CrEndsComment = false;  // a "--" comment also ends at a carriage return
    bool BracketNames = false;   // [name] and `name`
};

struct TScan {
    // True once any token follows a top-level ";": "select 1;" leaves it false, while "select 1;
    // select 2" and "select 1;;" set it.
    bool Several = false;
    QStringList Names;
    QList<int> NameEnds; // position after each name, to look at what follows it
    QList<int> NameDepths;    // parentheses open around each name
    // Blanks and comments keep the mark, while literals and dollar bodies clear it: in "with t as
    // (select", select follows "(".
    QList<QChar> NameFollows; // the mark just before each name ("(", ")", ","), or null after a name
};

bool IsNameStart(QChar c)
{
    // Any code unit from 0x80 up counts, so non-ASCII letters and surrogates also start a name.
    return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80;
}

bool IsNameChar(QChar c, const TReading &r)
{
    // Digits may continue a name but never start one.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c.unicode() >= 0x80 ||
           (r.DollarInNames && c == QLatin1Char('$'));
}

// Length of a dollar-quote delimiter ($$ or $tag$) starting at I, 0 when there is none.
qsizetype DollarTag(QStringView s, qsizetype i)
{
    // "$$" gives 2 and "$ab$" gives 4, while "$1" and an unclosed "$ab" give 0; the tag never
    // holds "$" inside it, even when names may.
    qsizetype j = i + 1;
    if (j < s.size() && s[j] == QLatin1Char('$'))
        return 2;
    if (j >= s.size() || !IsNameStart(s[j]))
        return 0;
    while (j < s.size() && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_') || s[j].unicode() >= 0x80))
        ++j;
    return j < s.size() && s[j] == QLatin1Char('$') ? j - i + 1 : 0;
}

TScan Scan(QStringView s, const TReading &r)
{
    TScan out;
    const qsizetype n = s.size();
    bool ended = false; // a top-level ";" was seen
    int depth = 0;
    QChar mark;
    // Every token other than blanks and comments checks whether it comes after a ";".
    auto token = [&] {
        if (ended)
            out.Several = true;
    };
    auto name = [&](const QString &text, qsizetype end) {
        out.Names << text;
        out.NameEnds << int(end);
        out.NameDepths << depth;
        out.NameFollows << mark;
        mark = QChar();
    };
    auto quoted = [&](qsizetype &i, QChar close, bool backslash) {
        // I is on the opening quote; leaves I after the closing one.
        qsizetype start = ++i;
        QString inside;
        while (i < n) {
            // When backslashes escape, a backslash and the character after it are skipped
            // together, so an escaped quote does not close the literal.
            if (backslash && s[i] == QLatin1Char('\\')) {
                i += 2;
                continue;
            }
            if (s[i] == close) {
                // A doubled closing quote stands for one and stays inside the literal; for "]",
                // the first one closes.
                if (i + 1 < n && s[i + 1] == close && close != QLatin1Char(']')) {
                    i += 2;
                    continue;
                }
                break;
            }
            ++i;
        }
        inside = s.mid(start, qMin(i, n) - start).toString();
        ++i;
        return inside;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            // The line feed itself is left for the blank branch; with CrEndsComment, a carriage
            // return also ends the comment.
            while (i < n && s[i] != QLatin1Char('\n') && !(r.CrEndsComment && s[i] == QLatin1Char('\r')))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            int depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (s[i] == QLatin1Char('*') && i + 1 < n && s[i + 1] == QLatin1Char('/')) {
                    --depth;
                    i += 2;
                } else if (r.NestedComments && s[i] == QLatin1Char('/') && i + 1 < n &&
                           s[i + 1] == QLatin1Char('*')) {
                    ++depth;
                    i += 2;
                } else {
                    ++i;
                }
            }
        } else if (c == QLatin1Char(';')) {
            token();
            ended = true;
            // Each statement counts its parentheses from 0.
            depth = 0;
            mark = c;
            ++i;
        } else if (c == QLatin1Char('\'')) {
            token();
            quoted(i, c, r.PlainBackslash);
            mark = QChar();
        } else if (c == QLatin1Char('"') ||
                   (r.BracketNames && (c == QLatin1Char('`') || c == QLatin1Char('[')))) {
            token();
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            // A quoted name is recorded in lower case like a bare one and ends after its closing
            // quote.
            const QString inside = quoted(i, close, false).toLower();
            name(inside, i);
        } else if (r.DollarQuotes && c == QLatin1Char('$') && DollarTag(s, i) > 0) {
            token();
            const qsizetype len = DollarTag(s, i);
            const QStringView tag = s.mid(i, len);
            // The body runs to the next copy of the same tag; when there is none, the rest of the
            // text is skipped.
            const qsizetype close = s.indexOf(tag, i + len);
            i = close < 0 ? n : close + len;
            mark = QChar();
        } else if (IsNameStart(c)) {
            token();
            const qsizetype start = i;
            while (i < n && IsNameChar(s[i], r))
                ++i;
            const QString word = s.mid(start, i - start).toString().toLower();
            // E'...' is an escape literal in which a backslash escapes; the E itself is not
            // recorded as a name.
            if (r.EscapeStrings && word == QLatin1String("e") && i < n && s[i] == QLatin1Char('\'')) {
                quoted(i, QLatin1Char('\''), true);
                mark = QChar();
            } else if (r.EscapeStrings && word == QLatin1String("u") && i + 1 < n &&
                       s[i] == QLatin1Char('&') &&
                       (s[i + 1] == QLatin1Char('"') || s[i + 1] == QLatin1Char('\''))) {
                // U&"..." is recorded as the name u&, leaving its contents out, while U&'...' is
                // skipped as a literal.
                ++i;
                const bool isName = s[i] == QLatin1Char('"');
                quoted(i, s[i], false);
                if (isName)
                    name(QStringLiteral("u&"), i);
                else
                    mark = QChar();
            } else {
                name(word, i);
            }
        } else {
            token();
            // Any other character becomes the mark, and ")" never takes the depth below 0.
            if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')') && depth > 0)
                --depth;
            mark = c;
            ++i;
        }
    }
    return out;
}

QList<TReading> Readings(TSqlDialect dialect)
{
    switch (dialect) {
    case TSqlDialect::PostgreSQL: {
        // The server's reading, and one that knows less (plain backslash escapes, flat comments,
        // "$" never inside a name, "--" to the line feed).
        TReading server;
        server.DollarQuotes = true;
        server.DollarInNames = true;
        server.NestedComments = true;
        server.EscapeStrings = true;
        server.CrEndsComment = true;
        TReading plain;
        plain.DollarQuotes = true;
        plain.PlainBackslash = true;
        plain.EscapeStrings = true;
        return {server, plain};
    }
    case TSqlDialect::SQLite: {
        TReading sqlite;
        sqlite.BracketNames = true;
        return {sqlite};
    }
    case TSqlDialect::Whole:
        // Whole has no readings.
        break;
    }
    return {};
}

} // namespace

bool HoldsSeveralStatements(QStringView sql, TSqlDialect dialect)
{
    // True when any single reading sees a token after a ";".
    for (const TReading &r : Readings(dialect))
        if (Scan(sql, r).Several)
            return true;
    return false;
}

QStringList SqlNames(QStringView sql, TSqlDialect dialect)
{
    QStringList names;
    // Dotted names are split into parts, so the quoted "a.b" gives a and b; each part is kept
    // once, in the order first seen across the readings.
    for (const TReading &r : Readings(dialect))
        for (const QString &name : Scan(sql, r).Names)
            for (const QString &part : name.split(QLatin1Char('.'), Qt::SkipEmptyParts))
                if (!names.contains(part))
                    names << part;
    return names;
}

QString ReadOnlyBreakingName(QStringView sql, TSqlDialect dialect)
{
    // Returns the first name, in SqlNames order, that is on the dialect's list, or an empty string
    // when none is.
    for (const QString &name : SqlNames(sql, dialect)) {
        bool breaking = false;
        if (dialect == TSqlDialect::PostgreSQL) {
            // Large objects are written in a read-only transaction; set_config and the query_to_xml
            // family run text of their own; dblink writes through another session; the adminpack
            // functions write server files. A Unicode-escaped name could hide any of them.
            breaking = name.startsWith(QLatin1String("lo_")) || name == QLatin1String("lowrite") ||
                       name == QLatin1String("set_config") ||
                       name.startsWith(QLatin1String("query_to_xml")) ||
                       name.startsWith(QLatin1String("dblink")) ||
                       name.startsWith(QLatin1String("pg_file_")) || name == QLatin1String("u&");
        } else if (dialect == TSqlDialect::SQLite) {
            breaking = name == QLatin1String("load_extension") || name == QLatin1String("writefile");
        }
        if (breaking)
            return name;
    }
    return {};
}

bool QueryMayWrite(QStringView sql, TSqlDialect dialect)
{
    switch (dialect) {
    case TSqlDialect::PostgreSQL:
        return true; // any function it calls may write
    case TSqlDialect::SQLite: {
        for (const TReading &r : Readings(dialect)) {
            const TScan scan = Scan(sql, r);
            for (int k = 0; k < scan.Names.size(); ++k) {
                const QString &w = scan.Names[k];
                if (w == QLatin1String("insert") || w == QLatin1String("update") ||
                    w == QLatin1String("delete"))
                    return true;
                if (w == QLatin1String("replace")) {
                    // REPLACE followed by "(" after blanks is the replace() function; anything
                    // else, a comment included, is taken as a writing statement. So "select
                    // replace(a, 'x', 'y')" does not write, while "replace into t" does.
                    qsizetype i = scan.NameEnds[k];
                    while (i < sql.size() && sql[i].isSpace())
                        ++i;
                    if (i >= sql.size() || sql[i] != QLatin1Char('('))
                        return true;
                }
            }
        }
        return false;
    }
    case TSqlDialect::Whole:
        break;
    }
    return false;
}

TWithWrite WritingWith(QStringView sql, TSqlDialect dialect)
{
    auto changing = [dialect](const QString &w) {
        return w == QLatin1String("insert") || w == QLatin1String("update") || w == QLatin1String("delete") ||
               (dialect == TSqlDialect::PostgreSQL && w == QLatin1String("merge")) ||
               (dialect == TSqlDialect::SQLite && w == QLatin1String("replace"));
    };
    TWithWrite found = TWithWrite::None;
    for (const TReading &r : Readings(dialect)) {
        const TScan scan = Scan(sql, r);
        // A reading examines the text only when its first name is a top-level WITH with no mark
        // before it.
        if (scan.Names.isEmpty() || scan.Names[0] != QLatin1String("with") || scan.NameDepths[0] != 0 ||
            !scan.NameFollows[0].isNull())
            continue;
        bool writes = false;
        bool result = false;
        bool main = false;
        for (int k = 1; k < scan.Names.size(); ++k) {
            const QString &w = scan.Names[k];
            const int depth = scan.NameDepths[k];
            const QChar follows = scan.NameFollows[k];
            // A writing word just inside the "(" that follows AS or MATERIALIZED at the top level
            // is a writing WITH entry: in "with t as (insert into x values (1) returning *) select
            // * from t", insert is one.
            if (depth == 1 && follows == QLatin1Char('(') &&
                (scan.Names[k - 1] == QLatin1String("as") ||
                 scan.Names[k - 1] == QLatin1String("materialized")) &&
                scan.NameDepths[k - 1] == 0 && changing(w)) {
                writes = true; // a data-modifying statement in the WITH list
            } else if (depth == 0 && follows == QLatin1Char(')') && !main && w != QLatin1String("as") &&
                       w != QLatin1String("search") && w != QLatin1String("cycle")) {
                // Column lists and SEARCH or CYCLE clauses also follow a ")" at depth 0, so those
                // words are passed over; the next entry's name follows "," and so never counts
                // here.
                main = true; // the first word after the WITH list (not after a column list)
                if (changing(w))
                    writes = true; // the statement after the WITH list changes data
                else if (w == QLatin1String("select") || w == QLatin1String("values") ||
                         w == QLatin1String("table"))
                    result = true;
            } else if (depth == 0 && w == QLatin1String("returning")) {
                // RETURNING at the top level lets a writing statement give rows.
                result = true;
            }
        }
        // A reading that sees a write gives Result when it or an earlier reading found rows, and
        // NoResult otherwise; a reading that sees none leaves the answer as it was, so the example
        // above gives Result.
        if (writes)
            found = result || found == TWithWrite::Result ? TWithWrite::Result : TWithWrite::NoResult;
    }
    return found;
}

} // namespace zarn
