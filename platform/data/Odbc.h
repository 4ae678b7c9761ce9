#pragma once
// ODBC helpers shared by the data layer's classes (not part of its public interface).
#include <QString>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace zarn {
class TConnection;
}

namespace zarn::odbc {

using zarn::TConnection;

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the data layer expects UTF-16 SQLWCHAR");

inline SQLWCHAR *W(const QString &s) { return reinterpret_cast<SQLWCHAR *>(const_cast<ushort *>(s.utf16())); }
inline QString FromW(const SQLWCHAR *s, qsizetype chars)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(s), chars);
}
inline QString FromW(const SQLWCHAR *s)
{
    qsizetype n = 0;
    while (s[n])
        ++n;
    return FromW(s, n);
}

// The driver's messages in the diagnostic records of HANDLE, joined by line breaks.
QString DiagText(SQLSMALLINT handleType, SQLHANDLE handle);
// Raises EZarnError with the diagnostic text when RC is an error; WHAT names the call when the
// driver gives no text.
void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char *what);
inline bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// A statement handle freed on destruction, made only by its connection (TConnection::NewStatement),
// which stops the reading ahead of its queries first. Calls that wait on the server go through the
// connection's watchdog with the handle's time-out.
class THandle {
public:
    ~THandle();
    THandle(THandle &&other) noexcept;
    THandle(const THandle &) = delete;
    THandle &operator=(const THandle &) = delete;
    THandle &operator=(THandle &&) = delete;
    SQLHSTMT get() const { return FStmt; }
    operator SQLHSTMT() const { return FStmt; }
    // Raises the driver's error when RC is one; a failure that leaves the connection dead marks
    // it lost.
    void Check(SQLRETURN rc, const char *what) const;
    // The time-out of the calls that wait on the server, in seconds (0 = none); also the driver's
    // query time-out.
    int Timeout() const { return FTimeout; }
    void SetTimeout(int seconds);
    // SQLFetch and SQLFetchScroll(SQL_FETCH_NEXT) under the watchdog.
    SQLRETURN Fetch() const;
    SQLRETURN FetchNext() const;
    // SQLExecute and SQLMoreResults under the watchdog.
    SQLRETURN Execute() const;
    SQLRETURN MoreResults() const;
    TConnection &Connection() const { return *FConnection; }

private:
    friend class zarn::TConnection;
    THandle(TConnection &connection, SQLHDBC dbc);
    TConnection *FConnection;
    SQLHSTMT FStmt = SQL_NULL_HSTMT;
    int FTimeout = 0;
};

// Reads text column COL of the current row of STMT through SQLGetData (any length); false for NULL.
bool GetText(SQLHSTMT stmt, int col, QString &text);
// Reads text column COL as UTF-8 (SQL_C_CHAR, for drivers whose narrow text is UTF-8); false for NULL.
bool GetUtf8(SQLHSTMT stmt, int col, QByteArray &text);
// Reads binary column COL through SQLGetData; false for NULL.
bool GetBytes(SQLHSTMT stmt, int col, QByteArray &bytes);
// Reads integer column COL; DEFAULTVALUE for NULL.
long long GetInt(SQLHSTMT stmt, int col, long long defaultValue = 0);

} // namespace zarn::odbc
