/*
 * Derives a connection's traits from the driver's file name and the database's own name.
 */
#include "platform/sql/DbTraits.h"

namespace zarn
{

TDbTraits TDbTraits::For(const QString &driverName, const QString &dbmsName)
{
    TDbTraits t;
    // "psqlodbc" is a prefix of "psqlodbcw", so the Unicode driver sets both flags.
    t.FPsqlDriver = driverName.startsWith(QLatin1String("psqlodbc"), Qt::CaseInsensitive);
    t.FPsqlUnicodeDriver = driverName.startsWith(QLatin1String("psqlodbcw"), Qt::CaseInsensitive);
    t.FSQLiteDriver = driverName.contains(QLatin1String("sqlite3odbc"), Qt::CaseInsensitive);
    // The dialect follows only the driver, while the kind also follows the database name: an
    // unknown driver reporting PostgreSQL gets the PostgreSQL kind with the Whole dialect.
    t.FDialect = t.FPsqlDriver     ? TSqlDialect::PostgreSQL
                 : t.FSQLiteDriver ? TSqlDialect::SQLite
                                   : TSqlDialect::Whole;
    if (t.FPsqlDriver || dbmsName.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        t.FKind = TDbKind::PostgreSQL;
    else if (t.FSQLiteDriver || dbmsName.contains(QLatin1String("SQLite"), Qt::CaseInsensitive))
        t.FKind = TDbKind::SQLite;
    return t;
}

QString TDbTraits::DriverExtras() const
{
    if (FPsqlDriver)
        return QStringLiteral("UseDeclareFetch=1;Fetch=1024");
    if (FSQLiteDriver)
        return QStringLiteral("StepAPI=1;Timeout=1");
    return {};
}

} // namespace zarn
