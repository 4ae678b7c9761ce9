#pragma once
// The SQL formatter ("整頓") and the one-line joins, as functions over the editor's lines.
//
// The formatter runs three passes over items: TokenizeSql cuts the text into marked items (literals,
// quoted names and comments read by the SQL lexer, the words and symbols between them by the
// colouring scheme's tokenizer), GroupParens collapses short parenthesised groups into one item, and
// FormatSqlLayout lays the items out into lines. An item is a string whose first character is its
// mark (below) and whose rest is its text. Lengths (the group limit, SpacesLike) count CP932 bytes,
// which are columns of the fixed-pitch editor font.
//
// The text is read as the run reads it: cut into statements where the run cuts it, literals,
// quoted names and comments read as the session reads them (SYNTAX: the connection's dialect and
// string setting). Without a connection, as every database and setting reads it: whatever any of
// them reads as a literal, quoted name or comment comes out as typed, and a text whose comments
// the databases end at different places is refused by the commands that would move them.
#include "platform/sql/SqlLexer.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zarn
{

class TFountain;

// Item marks.
inline constexpr QChar SqlItemWord = u'N';    // word, number, string, double-byte run, ",x", "a.b"
inline constexpr QChar SqlItemSymbol = u'S';  // symbol, with a second one glued for "<=", "||", ...
inline constexpr QChar SqlItemParen = u'O';   // "(" or ")" left as it is
inline constexpr QChar SqlItemComment = u'C'; // "--" comment, or one row's part of a "/* */" comment
// A "--" comment that begins its row, which the run leaves out of the statement: it begins a row of
// the layout too.
inline constexpr QChar SqlItemLineComment = u'L';
inline constexpr QChar SqlItemGroup = u'P';   // collapsed "(" ... ")" group

// A group is collapsed while its text, mark included, is at most this many bytes.
inline constexpr int SqlGroupLimit = 100;

// Clause code of an item text already in ASCII upper case: SELECT 1, FROM 2, WHERE 3, GROUP 4,
// HAVING 5, ORDER 6, UNION 7, MINUS 8, INTERSECT 9, INSERT 10, VALUES 11, UPDATE 12, SET 13,
// DELETE 14; 0 for any other text.
int ClauseKeywordCode(const QString &text);

// As many blanks as S is wide (CP932 bytes).
QString SpacesLike(const QString &s);

// A line that is "/" alone once blanks and control characters around it are taken off.
bool IsSqlSeparatorLine(const QString &line);

// Pass 1: the items of one statement's LINES: literals, quoted names and comments as SYNTAX reads
// them (see above; where the databases disagree on a "--" comment, as PostgreSQL reads them), the
// rest walked row by row with FOUNTAIN's tokenizer. Tokens that touch stay in one item unless a
// blank between them cannot change the statement (a word next to a plain operator such as "=" or
// "<>"); tokens that a blank separates stay in items of their own, except a word after "," or "."
// (",b", "t.x"). A literal or quoted name that runs over several rows is one item holding its line
// breaks ("\n") as typed; a "/* */" comment gives one C item per row. Raises EZarnError when the
// text starts with "." or "$" (nothing to glue it to). A character CP932 cannot represent counts
// as a double-byte character. A string constant on a later row than the string constant before it
// continues that one (PostgreSQL joins them): it goes into the same item behind a line break, so
// the two never end up on one line.
QStringList TokenizeSql(const TFountain &fountain, const QStringList &lines,
                        std::optional<TSqlSyntax> syntax = std::nullopt);

// Pass 2: ITEMS with every "(" ... ")" group whose text stays within SqlGroupLimit collapsed into
// one P item. A group that holds a "--" comment or a line break is not collapsed (the comment would
// swallow the rest of the group, the line break would land in the middle of a line).
QStringList GroupParens(const QStringList &items);

// Pass 3: the output lines of ITEMS. Raises EZarnError when the first item is a "(" that stayed
// open (there is no line to put it on).
QStringList FormatSqlLayout(const QStringList &items);

// The whole "整頓" command: the formatted lines of LINES (each statement laid out by itself, the
// separator lines kept), or nothing when the text holds no item (empty, or only blanks and TABs)
// and must be left unchanged. BOUNDARIES, when given, receives where the statement boundaries
// stand before and after. Raises EZarnError as the passes do, when a laid-out line would
// read as a separator, and without a connection when a "--" comment of one database runs past
// another's literal to the end of its line (the layout could not keep both readings).
struct TSqlBoundaries {
    QList<qsizetype> Before; // the lines the text is cut at, as the run cuts it
    QList<qsizetype> After;  // the same lines' rows in the laid-out text
};
std::optional<QStringList> FormatSql(const TFountain &fountain, const QStringList &lines,
                                     std::optional<TSqlSyntax> syntax = std::nullopt,
                                     TSqlBoundaries *boundaries = nullptr);

// The one-line joins: the lines of each statement, unchanged, joined by one blank (WITHBLANK) or
// by nothing. Separator lines stay lines of their own; a line break inside a literal, quoted name,
// comment or dollar-quoted body stays, and so do the line breaks between two parts of one string
// constant and after a "--" comment that another database reads as part of a literal; a "--"
// comment with text joined after it becomes a "/* */" comment. A line of a "--" comment alone,
// which the run leaves out, stays a line of its own where the SQLite driver may get the text
// (SQLite or not connected) and it holds ";", "'" or """: that driver knows no comments. A
// statement of comments alone stays as it is (the run sends nothing of it). Joined by nothing, two lines
// whose last and first characters would make "--", "/*" or "*/" get a blank between them.
// Nothing when there are fewer than two lines or nothing would change.
std::optional<QStringList> JoinSqlLines(const TFountain &fountain, const QStringList &lines, bool withBlank,
                                        std::optional<TSqlSyntax> syntax = std::nullopt);

} // namespace zarn
