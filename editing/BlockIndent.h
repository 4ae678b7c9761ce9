#pragma once
// Block indent and unindent of the lines a selection covers ("インデント", "逆インデント", and Tab or
// Shift+Tab pressed with a selection).
#include <QString>

namespace zarn
{

class TEditor;

// Removes one indent step from the front of LINE: a TAB, or the leading blanks up to TABWIDTH of
// them. Returns the number of characters removed (0 when the line starts with anything else).
int UnindentLine(QString &line, int tabWidth);

// Puts a TAB in front of every line of the selection. A selection that ends at the very start of a
// line leaves that line alone. The selection keeps its start and grows by the TABs added. One undo
// step. Nothing happens without a selection.
void BlockIndent(TEditor *editor);
// Takes one indent step (UnindentLine with the editor's tab width) from every line of the
// selection; the selection keeps its start and shrinks by the characters removed. One undo step.
// Nothing happens without a selection.
void BlockUnindent(TEditor *editor);

} // namespace zarn
