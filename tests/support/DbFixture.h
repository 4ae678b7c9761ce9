#pragma once
#include <QString>

namespace zarn
{
class TConnection;
}

namespace ZarnTest
{

// Opens C on DSN (SqliteDsn() or PgDsn(), with the test user and password for PostgreSQL).
void Connect(zarn::TConnection &c, const QString &dsn, bool readOnly = false);
// Runs SQL on a fresh connection to DSN and returns the first column of the first row as text
// (empty for no row); for checking what another session sees.
QString QueryValue(const QString &dsn, const QString &sql);
// Runs the editor text LINES on C as a run of the program cuts it into statements (trimmed lines,
// "--" lines dropped, "/" lines between statements) and describes what each statement gave: a
// query's column names and every row, a command's changed-row count, or "error: " and the message.
QStringList RunLikeEditor(zarn::TConnection &c, const QStringList &lines);
// The message of the EZarnError FN raises; empty when it raises none.
template <typename Fn> QString ErrorOf(Fn fn);

} // namespace ZarnTest

#include "platform/ui/Errors.h"

template <typename Fn> QString ZarnTest::ErrorOf(Fn fn)
{
    try {
        fn();
    } catch (const zarn::EZarnError &e) {
        return e.Message().isEmpty() ? QStringLiteral("(empty message)") : e.Message();
    }
    return QString();
}
