#pragma once
// Opens a finished workbook in the desktop's spreadsheet program. Tests replace the opener.
#include <QString>
#include <functional>

namespace zarn
{

// Opens FILENAME; returns false when no program could be started for it.
using TSpreadsheetOpener = std::function<bool(const QString &fileName)>;

// Opens FILENAME with the current opener (the desktop's handler for the file type by default).
bool OpenSpreadsheet(const QString &fileName);
// Replaces the opener; a null function restores the desktop's. Returns the previous one.
TSpreadsheetOpener SetSpreadsheetOpener(TSpreadsheetOpener opener);
// The desktop's handler: QDesktopServices (xdg-open on Linux).
bool OpenWithDesktop(const QString &fileName);

} // namespace zarn
