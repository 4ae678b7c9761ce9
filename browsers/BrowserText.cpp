/*
 * Helpers for the browser windows: a case-blind search, removal of one trailing line end, and
 * joining rows of cells into clipboard text.
 */
#include "browsers/BrowserText.h"

#include "platform/sql/SqlText.h"

namespace zarn
{

bool AsciiMatch(const QString &find, const QString &text)
{
    if (find.isEmpty())
        return false;
    return AsciiUpper(text).contains(AsciiUpper(find), Qt::CaseSensitive);
}

QString CutOneLineEnd(const QString &text)
{
    // CR LF is tested first so both characters go: "ab\r\n" gives "ab", not "ab\r".
    if (text.endsWith(QLatin1String("\r\n")))
        return text.left(text.size() - 2);
    if (text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n')))
        return text.left(text.size() - 1);
    return text;
}

QString CellsClipboardText(const QList<QStringList> &rows)
{
    QStringList lines;
    lines.reserve(rows.size());
    for (const QStringList &row : rows)
        lines.append(row.join(QLatin1Char('\t')));
    return lines.join(QLatin1String("\r\n"));
}

} // namespace zarn
