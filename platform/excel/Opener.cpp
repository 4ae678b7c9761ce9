/*
 * Keeps one replaceable opener in a function-local static; OpenSpreadsheet calls it when it is set
 * and otherwise falls back to QDesktopServices, so storing a null function restores the desktop's
 * handler.
 */
#include "platform/excel/Opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace zarn
{
namespace
{

TSpreadsheetOpener &Current()
{
    static TSpreadsheetOpener opener;
    return opener;
}

} // namespace

bool OpenWithDesktop(const QString &fileName)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

bool OpenSpreadsheet(const QString &fileName)
{
    const TSpreadsheetOpener &opener = Current();
    return opener ? opener(fileName) : OpenWithDesktop(fileName);
}

TSpreadsheetOpener SetSpreadsheetOpener(TSpreadsheetOpener opener)
{
    // Taking the old opener out first leaves the slot empty before the new one is stored.
    TSpreadsheetOpener previous = std::move(Current());
    Current() = std::move(opener);
    return previous;
}

} // namespace zarn
