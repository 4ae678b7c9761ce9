#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The data source list "odbc.lst": one line per data source, its name, "," and the last user ID.
namespace zarn
{

struct TOdbcEntry {
    QString Name;
    QString User;
};

// Entries of the file's LINES: each line trimmed, empty ones skipped; the name is the text before
// the first comma (the whole line without one), the user ID everything after it.
QList<TOdbcEntry> ParseOdbcList(const QStringList &lines);
// The file's lines for NAMES with the user ID of the same index in USERS (empty when missing).
QStringList FormatOdbcList(const QStringList &names, const QStringList &users);
// Index of NAME among NAMES without regard to letter case, or -1.
qsizetype IndexOfOdbcName(const QStringList &names, const QString &name);

} // namespace zarn
