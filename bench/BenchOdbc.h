#pragma once
// What the benchmarks share for their raw ODBC yardsticks.
#include <QString>
#include <QtGlobal>
#include <sql.h>
#include <sqlext.h>

namespace bench
{

// A database a benchmark runs on.
struct TDb {
    QString Name;
    QString Dsn;
    QString User;
    QString Password;
    bool Pg = false;
};

// Ends the benchmark with the driver's first message when RC is an error; WHAT names the call.
inline void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h, const char *what)
{
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
        return;
    SQLCHAR state[6], msg[512];
    SQLINTEGER native;
    SQLSMALLINT len;
    SQLGetDiagRecA(type, h, 1, state, &native, msg, sizeof msg, &len);
    qFatal("%s: %s", what, msg);
}

} // namespace bench
