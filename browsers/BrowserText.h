#pragma once
#include "platform/sql/SqlText.h"

#include <QList>
#include <QString>
#include <QStringList>

// Text rules shared by the stored programs and plan windows.
namespace zarn
{

// True when TEXT contains FIND after both are upper-cased in the ASCII letters a to z alone; an
// empty FIND matches nothing.
bool AsciiMatch(const QString &find, const QString &text);

// One source line of the dictionary without its line end: a final CR LF, else a final CR, else a
// final LF is cut; a line without one is kept as it is.
QString CutOneLineEnd(const QString &text);

// Cells of rows as the clipboard takes them from the secondary windows: cells joined by TAB, rows
// by CR LF, no line end after the last row.
QString CellsClipboardText(const QList<QStringList> &rows);

} // namespace zarn
