#pragma once
// Operations on a variable list (lines of a name, "=" and a value) for the variables window, and
// the extraction of variable names from SQL lines by a start and an optional end keyword.
#include <QString>
#include <QStringList>

namespace zarn
{

// The name of a variable line: its text before the first "="; empty when it has no "=".
QString VarName(const QString &line);
// The value: all of the text after the first "="; empty when it has none.
QString VarValue(const QString &line);

// The string list's name lookup: the first line whose name equals NAME without regard to letter
// case; -1 when none. Lines without "=" never match.
qsizetype VarIndexOfName(const QStringList &values, const QString &name);
// The line of the variable NAME itself: the line whose name is exactly NAME, else the name lookup
// above. Variables that differ only in letter case are distinct to the substitution, so an edit or
// delete of one of them must not reach the other.
qsizetype VarIndexOfExactName(const QStringList &values, const QString &name);

// Sorts whole lines without regard to letter case, keeping the order of equal ones.
void SortVarList(QStringList &values);

// The words found by the extraction tool in LINES with the start keyword START (not empty) and the
// end keyword END (may be empty), in the order found, one per counting hit (a word may repeat).
// With END: a word runs from START through the next END after it; with no such END the rest of the
// line is given up. Without END: a word runs from START up to the next delimiter, or to the line's
// end. A hit counts when it begins the line or follows a delimiter.
QStringList ExtractVariableNames(const QStringList &lines, const QString &start, const QString &end);

} // namespace zarn
