#pragma once
#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>

// The one reader of SQL text: cuts a text into tokens as a database reads it. Every rule about SQL
// text (statements, kinds, names, literals, comments) is built on these tokens.
namespace zarn
{

// The SQL dialect behind a connection: PostgreSQL (psqlODBC cuts a text into statements at every
// ";" outside literals and comments and runs each), SQLite (one statement a text), and Whole for
// every other database (Oracle), whose driver gets the text whole, PL/SQL blocks with their ";".
enum class TSqlDialect { Whole, PostgreSQL, SQLite };

// A dialect with the session settings that change how its server reads a text: PostgreSQL's
// standard_conforming_strings (off: a backslash escapes in '...' too).
struct TSqlSyntax {
    TSqlDialect Dialect = TSqlDialect::Whole;
    bool StandardStrings = true;

    TSqlSyntax(TSqlDialect dialect = TSqlDialect::Whole, bool standardStrings = true)
        : Dialect(dialect), StandardStrings(standardStrings)
    {
    }
    bool operator==(const TSqlSyntax &o) const = default;
};

enum class TSqlTokenKind : uint8_t {
    Space,        // blanks and line breaks
    LineComment,  // "--" to the end of the line
    BlockComment, // "/* ... */", nested where the dialect nests them
    String,       // '...', E'...', X'...', U&'...', $tag$...$tag$, q'[...]'
    QuotedName,   // "...", [...], `...`, U&"..."
    Word,         // a name or keyword
    Number,
    Symbol,       // one other character
};

struct TSqlToken {
    TSqlTokenKind Kind = TSqlTokenKind::Space;
    bool Unterminated = false; // a literal, quoted name or comment the text ends inside
    qsizetype Pos = 0;         // in UTF-16 units of the text
    qsizetype Len = 0;
    int Line = 0;  // line of the first character, from 0 (lines end at "\n")
    int Depth = 0; // parentheses open before the token ("(" and its ")" share a depth)

    qsizetype End() const { return Pos + Len; }
    bool IsComment() const { return Kind == TSqlTokenKind::LineComment || Kind == TSqlTokenKind::BlockComment; }
    // Space and comments: what the database skips between tokens.
    bool IsBlank() const { return Kind == TSqlTokenKind::Space || IsComment(); }
};

// One way of reading a text. A dialect's server reading is what its database does; PostgreSQL has a
// second, plainer reading (the driver's own statement splitter), and a text may be read both ways
// where the two could disagree.
struct TSqlReading {
    bool DollarQuotes = false;   // $tag$ ... $tag$ bodies
    bool DollarInNames = false;  // "$" continues a name (a$$ is one name)
    bool NestedComments = false; // /* /* */ */ is one comment
    bool PlainBackslash = false; // a backslash escapes the next character in '...' too
    bool EscapeStrings = false;  // E'...' literals, where a backslash escapes
    bool CrEndsComment = false;  // a "--" comment also ends at a carriage return
    bool BracketNames = false;   // [name] and `name`
    bool QQuotes = false;        // q'[...]' literals
    bool UnicodeEscapes = false; // U&'...' and U&"..."
    // PostgreSQL: '...' after a string constant with only blanks and "--" comments between them,
    // a line break among them, continues that constant, in its escape state; B'...' and X'...'
    // take no doubled quote.
    bool ContinuedStrings = false;
    bool VerticalTabBlank = true; // "\v" is a blank
    bool BomBlank = false;        // U+FEFF where a token would start is a blank, and "/*" at the
                                  // end of the text no comment (SQLite)

    static TSqlReading Server(const TSqlSyntax &syntax);
};

// The readings a check that must not be fooled applies to DIALECT's text: the server's, and for
// PostgreSQL also the driver's plainer one.
QList<TSqlReading> CheckReadings(const TSqlSyntax &syntax);

// The tokens of SQL in READING (or SYNTAX's server reading); their texts join to SQL exactly.
QList<TSqlToken> SqlTokens(QStringView sql, const TSqlReading &reading);
QList<TSqlToken> SqlTokens(QStringView sql, const TSqlSyntax &syntax);

// The text of TOKEN in SQL.
inline QStringView TokenText(QStringView sql, const TSqlToken &token) { return sql.mid(token.Pos, token.Len); }

// A word's text upper-cased in ASCII, or the inside of a quoted name as it stands.
QString TokenName(QStringView sql, const TSqlToken &token);

} // namespace zarn
