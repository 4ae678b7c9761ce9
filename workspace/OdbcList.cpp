/*
 * Converts the ODBC list between text lines of the form name,user and name/user pairs, and finds a
 * name regardless of case.
 */
#include "workspace/OdbcList.h"

#include "workspace/SqlStatements.h"

namespace zarn
{

QList<TOdbcEntry> ParseOdbcList(const QStringList &lines)
{
    QList<TOdbcEntry> entries;
    for (const QString &raw : lines) {
        // Lines are trimmed of control characters and blank ones are skipped. Splitting at the
        // first comma keeps any later commas in the user part, and a line without a comma gets an
        // empty user.
        QString line = TrimControls(raw);
        if (line.isEmpty())
            continue;
        qsizetype comma = line.indexOf(',');
        if (comma < 0)
            entries.append({line, QString()});
        else
            entries.append({line.left(comma), line.mid(comma + 1)});
    }
    return entries;
}

QStringList FormatOdbcList(const QStringList &names, const QStringList &users)
{
    QStringList lines;
    // A missing user gives an empty string, so the line is still written as the name followed by a
    // comma.
    for (qsizetype i = 0; i < names.size(); ++i)
        lines.append(names[i] + ',' + users.value(i));
    return lines;
}

qsizetype IndexOfOdbcName(const QStringList &names, const QString &name)
{
    // Both sides are upper-cased; the first matching index is returned, or -1 when there is none.
    QString wanted = name.toUpper();
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].toUpper() == wanted)
            return i;
    return -1;
}

} // namespace zarn
