#pragma once
// The SQL formatter ("整頓") and the one-line joins, as functions over the editor's lines.
//
// The formatter runs three passes over items: TokenizeSql cuts the text into marked items with the
// colouring scheme's tokenizer, GroupParens collapses short parenthesised groups into one item, and
// FormatSqlLayout lays the items out into lines. An item is a string whose first character is its
// mark (below) and whose rest is its text. Lengths (the group limit, SpacesLike) count CP932 bytes,
// which are columns of the fixed-pitch editor font.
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
inline constexpr QChar SqlItemGroup = u'P';   // collapsed "(" ... ")" group

// A group is collapsed while its text, mark included, is at most this many bytes.
inline constexpr int SqlGroupLimit = 100;

// Clause code of an item text already in ASCII upper case: SELECT 1, FROM 2, WHERE 3, GROUP 4,
// HAVING 5, ORDER 6, UNION 7, MINUS 8, INTERSECT 9, INSERT 10, VALUES 11, UPDATE 12, SET 13,
// DELETE 14; 0 for any other text.
int ClauseKeywordCode(const QString &text);

// As many blanks as S is wide (CP932 bytes).
QString SpacesLike(const QString &s);

// Pass 1: the items of LINES, walked row by row with FOUNTAIN's tokenizer (its bracket pairs make
// "/*" comments). Raises EZarnError when the text starts with "." or "$" (nothing to glue it to)
// or holds a character CP932 cannot represent.
QStringList TokenizeSql(const TFountain &fountain, const QStringList &lines);

// Pass 2: ITEMS with every "(" ... ")" group whose text stays within SqlGroupLimit collapsed into
// one P item. A group that holds a "--" comment is not collapsed (the comment would swallow the
// rest of the group).
QStringList GroupParens(const QStringList &items);

// Pass 3: the output lines of ITEMS. Raises EZarnError when the first item is a "(" that stayed
// open (there is no line to put it on).
QStringList FormatSqlLayout(const QStringList &items);

// The whole "整頓" command: the formatted lines of LINES, or nothing when the text holds no item
// (empty, or only blanks and TABs) and must be left unchanged. Raises EZarnError as the passes do.
std::optional<QStringList> FormatSql(const TFountain &fountain, const QStringList &lines);

// The one-line joins: all LINES, unchanged, joined by one blank (WITHBLANK) or by nothing; nothing
// when there are fewer than two lines.
std::optional<QString> JoinSqlLines(const QStringList &lines, bool withBlank);

} // namespace zarn
