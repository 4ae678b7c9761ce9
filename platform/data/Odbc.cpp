/*
 * Turns driver diagnostics into error text and raises EZarnError for failing ODBC calls, owns
 * statement handles, and reads a column of the current row through SQLGetData. The text, UTF-8 and
 * byte readers call SQLGetData in fixed-size chunks until the driver returns SQL_SUCCESS or
 * SQL_NO_DATA. They pass every chunk's return code to Check, so a failed read raises rather than
 * giving part of a value.
 */
#include "Odbc.h"

#include "platform/ui/Errors.h"
#include <QByteArray>
#include <QStringList>
#include <vector>

namespace zarn::odbc {

QString DiagText(SQLSMALLINT handleType, SQLHANDLE handle)
{
    QStringList lines;
    // At most 19 records are read; the first call that is not Ok ends the loop, as SQL_NO_DATA
    // does after the last record.
    for (SQLSMALLINT rec = 1; rec < 20; ++rec) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        std::vector<SQLWCHAR> msg(1024);
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, rec, state, &native, msg.data(),
                                      SQLSMALLINT(msg.size()), &len);
        // LEN gives the full message length in characters when it did not fit, so the buffer grows
        // to it plus the terminator and the record is read again: a 1500-character message gets
        // 1501 units.
        if (rc == SQL_SUCCESS_WITH_INFO && len >= SQLSMALLINT(msg.size())) {
            msg.resize(size_t(len) + 1);
            rc = SQLGetDiagRecW(handleType, handle, rec, state, &native, msg.data(), SQLSMALLINT(msg.size()),
                                &len);
        }
        if (!Ok(rc))
            break;
        lines << FromW(msg.data()).trimmed();
    }
    return lines.join(QLatin1Char('\n'));
}

void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char *what)
{
    // SQL_NO_DATA passes, so callers can still test for it after Check.
    if (Ok(rc) || rc == SQL_NO_DATA)
        return;
    QString text = handle ? DiagText(handleType, handle) : QString();
    // Without a handle, or when the driver gave no messages, the text names the call and its
    // return code instead.
    if (text.isEmpty())
        text = QStringLiteral("ODBC %1 failed (%2)").arg(QLatin1String(what)).arg(rc);
    throw EZarnError(text);
}

THandle::THandle(TConnection &connection, SQLHDBC dbc) : FConnection(&connection)
{
    // The statement handle does not exist yet, so a failure's diagnostics come from the connection
    // handle.
    odbc::Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &FStmt), SQL_HANDLE_DBC, dbc, "SQLAllocHandle");
}

THandle::THandle(THandle &&other) noexcept
    : FConnection(other.FConnection), FStmt(other.FStmt), FTimeout(other.FTimeout)
{
    // The moved-from object no longer holds the statement, so only one destructor frees it.
    other.FStmt = SQL_NULL_HSTMT;
}

THandle::~THandle()
{
    if (FStmt)
        SQLFreeHandle(SQL_HANDLE_STMT, FStmt);
}

bool GetText(SQLHSTMT stmt, int col, QString &text)
{
    text.clear();
    SQLWCHAR buf[2048];
    for (;;) {
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(stmt, SQLUSMALLINT(col), SQL_C_WCHAR, buf, sizeof buf, &ind);
        // SQL_NO_DATA after earlier chunks means the whole value has been read.
        if (rc == SQL_NO_DATA)
            return true;
        Check(rc, SQL_HANDLE_STMT, stmt, "SQLGetData");
        if (ind == SQL_NULL_DATA)
            return false;
        // One unit stays free for the driver's terminator, so a chunk holds at most 2047
        // characters; an IND of 10000 bytes (5000 characters) or SQL_NO_TOTAL means the buffer was
        // filled.
        qsizetype room = qsizetype(sizeof buf / sizeof(SQLWCHAR)) - 1;
        qsizetype chars = (ind == SQL_NO_TOTAL || ind / qsizetype(sizeof(SQLWCHAR)) > room)
                              ? room
                              : qsizetype(ind / qsizetype(sizeof(SQLWCHAR)));
        text += FromW(buf, chars);
        if (rc == SQL_SUCCESS)
            return true;
        // SQL_SUCCESS_WITH_INFO: truncated (01004), more to come.
    }
}

bool GetUtf8(SQLHSTMT stmt, int col, QByteArray &text)
{
    text.clear();
    char buf[8192];
    for (;;) {
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(stmt, SQLUSMALLINT(col), SQL_C_CHAR, buf, sizeof buf, &ind);
        if (rc == SQL_NO_DATA)
            return true;
        Check(rc, SQL_HANDLE_STMT, stmt, "SQLGetData");
        if (ind == SQL_NULL_DATA)
            return false;
        qsizetype room = qsizetype(sizeof buf) - 1;
        // As with wide text, the terminator leaves 8191 bytes per chunk.
        qsizetype n = (ind == SQL_NO_TOTAL || ind > room) ? room : qsizetype(ind);
        text.append(buf, n);
        if (rc == SQL_SUCCESS)
            return true;
    }
}

bool GetBytes(SQLHSTMT stmt, int col, QByteArray &bytes)
{
    bytes.clear();
    char buf[8192];
    for (;;) {
        SQLLEN ind = 0;
        SQLRETURN rc = SQLGetData(stmt, SQLUSMALLINT(col), SQL_C_BINARY, buf, sizeof buf, &ind);
        if (rc == SQL_NO_DATA)
            return true;
        Check(rc, SQL_HANDLE_STMT, stmt, "SQLGetData");
        if (ind == SQL_NULL_DATA)
            return false;
        // Binary data gets no terminator, so a filled buffer contributes all 8192 bytes.
        qsizetype n = (ind == SQL_NO_TOTAL || ind > SQLLEN(sizeof buf)) ? qsizetype(sizeof buf) : qsizetype(ind);
        bytes.append(buf, n);
        if (rc == SQL_SUCCESS)
            return true;
    }
}

long long GetInt(SQLHSTMT stmt, int col, long long defaultValue)
{
    SQLBIGINT v = 0;
    SQLLEN ind = 0;
    Check(SQLGetData(stmt, SQLUSMALLINT(col), SQL_C_SBIGINT, &v, 0, &ind), SQL_HANDLE_STMT, stmt, "SQLGetData");
    return ind == SQL_NULL_DATA ? defaultValue : v;
}

} // namespace zarn::odbc
