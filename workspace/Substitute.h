#pragma once
#include <QString>
#include <QStringList>

namespace zarn
{

// The twelve characters that may stand on either side of a variable name: blank < > = , ( ) / * - +
// and TAB. All are single-byte with codes below 64, so none is ever part of a double-byte character.
extern const QString Delims;

// The variable substitution over VALUESLIST (lines of name "=" value, applied in list order).
// Replace mode (COLLECTONLY false): every line of LINES is replaced by its substituted form; an empty
// value is put in as NULL.
// Collect mode (COLLECTONLY true): EDITORLINES are scanned, unchanged; for each variable the scan would
// replace, its "name=value" line (as the variable list holds it) is appended to LINES in the order
// first found, unless LINES already holds an entry of that name (compared without regard to case).
// LINES is neither cleared nor sorted.
void SubstituteVariables(const QStringList &valuesList, bool collectOnly, QStringList &lines,
                         const QStringList &editorLines = {});

} // namespace zarn
