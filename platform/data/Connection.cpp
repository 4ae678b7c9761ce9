#include "Connection.h"

#include "Odbc.h"
#include "Query.h"
#include "ReadOnlyCheck.h"
#include "platform/ui/Errors.h"
#include <QFileInfo>
#include <QDir>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <langinfo.h>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zarn {

using namespace odbc;

namespace {

// The file name of the driver behind data source DSN, from the ODBC data source and driver lists
// (no login); empty when they do not tell.
QString DriverFileOf(SQLHENV env, const QString &dsn)
{
    SQLWCHAR name[SQL_MAX_DSN_LENGTH + 1], text[1024];
    SQLSMALLINT nameLen = 0, textLen = 0;
    QString driver;
    // Each list is read to its end, so that the next look-up starts at its beginning again.
    for (SQLUSMALLINT dir = SQL_FETCH_FIRST; Ok(SQLDataSourcesW(env, dir, name, SQL_MAX_DSN_LENGTH + 1, &nameLen,
                                                                 text, 1024, &textLen));
         dir = SQL_FETCH_NEXT)
        if (driver.isEmpty() && FromW(name).compare(dsn, Qt::CaseInsensitive) == 0)
            driver = FromW(text);
    if (driver.isEmpty() || driver.contains(QLatin1Char('/')))
        return QFileInfo(driver).fileName(); // a data source may name the driver's file itself
    QString file;
    SQLWCHAR attributes[4096];
    SQLSMALLINT attributesLen = 0;
    for (SQLUSMALLINT dir = SQL_FETCH_FIRST;
         Ok(SQLDriversW(env, dir, text, 1024, &textLen, attributes, 4096, &attributesLen)); dir = SQL_FETCH_NEXT) {
        if (!file.isEmpty() || FromW(text) != driver)
            continue;
        // "key=value" pairs, each ended by a NUL, the list by a second one.
        for (const SQLWCHAR *p = attributes; *p && p < attributes + 4096;) {
            const QString pair = FromW(p);
            if (pair.startsWith(QLatin1String("Driver="), Qt::CaseInsensitive))
                file = QFileInfo(pair.mid(7)).fileName();
            p += pair.size() + 1;
        }
    }
    return file;
}

// The process's open sockets (file descriptors).
std::vector<int> OpenSockets()
{
    std::vector<int> fds;
    const QDir dir(QStringLiteral("/proc/self/fd"));
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray path = dir.filePath(name).toLocal8Bit();
        if (::readlink(path.constData(), target, sizeof target - 1) > 0 &&
            std::strncmp(target, "socket:", 7) == 0)
            fds.push_back(name.toInt());
    }
    return fds;
}

// Ends a statement the server does not answer within its time-out: half a second after the time-out
// it asks the driver to cancel; when that brings no answer either (a stopped server process), it
// shuts the connection's sockets soon after, so the blocked call returns.
class TWatchdog
{
public:
    TWatchdog(void *stmt, SQLULEN seconds, const std::vector<int> &sockets)
    {
        if (seconds == 0)
            return;
        FThread = std::thread([this, stmt, seconds, sockets] {
            std::unique_lock lock(FMutex);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds) +
                                  std::chrono::milliseconds(500);
            if (FCond.wait_until(lock, deadline, [this] { return FDone; }))
                return;
            SQLCancel(stmt);
            if (FCond.wait_for(lock, std::chrono::milliseconds(700), [this] { return FDone; }) ||
                sockets.empty())
                return;
            FFired = true;
            for (int fd : sockets)
                ::shutdown(fd, SHUT_RDWR);
        });
    }
    ~TWatchdog()
    {
        {
            std::lock_guard lock(FMutex);
            FDone = true;
        }
        FCond.notify_all();
        if (FThread.joinable())
            FThread.join();
    }
    bool Fired()
    {
        std::lock_guard lock(FMutex);
        return FFired;
    }

private:
    std::mutex FMutex;
    std::condition_variable FCond;
    bool FDone = false;
    bool FFired = false;
    std::thread FThread;
};

struct TTranslating {
    bool &Flag;
    explicit TTranslating(bool &flag) : Flag(flag) { Flag = true; }
    ~TTranslating() { Flag = false; }
};

} // namespace

TConnection::TConnection() = default;

TConnection::~TConnection()
{
    try {
        Close();
    } catch (...) {
    }
    for (TQuery *q : FQueries)
        q->FConnection = nullptr;
    if (FEnv)
        SQLFreeHandle(SQL_HANDLE_ENV, FEnv);
}

QString TConnection::BuildConnectionString(const QString &dataSource, const QString &user,
                                           const QString &password)
{
    auto quote = [](const QString &v) {
        QString t = v;
        t.replace(QLatin1Char('}'), QLatin1String("}}"));
        return QLatin1Char('{') + t + QLatin1Char('}');
    };
    // psqlODBC keeps the braces of a quoted data source name or user ID as part of the value, so
    // those two are quoted only when they hold a character that would end or open a value.
    auto quoteIfNeeded = [&](const QString &v) {
        bool needed = v.contains(QLatin1Char(';')) || v.contains(QLatin1Char('{')) || v.contains(QLatin1Char('}')) ||
                      v != v.trimmed();
        return needed ? quote(v) : v;
    };
    QStringList parts;
    if (!dataSource.isEmpty())
        parts << QStringLiteral("DSN=") + quoteIfNeeded(dataSource);
    if (!user.isEmpty())
        parts << QStringLiteral("UID=") + quoteIfNeeded(user);
    if (!password.isEmpty())
        parts << QStringLiteral("PWD=") + quote(password);
    return parts.join(QLatin1Char(';'));
}

void TConnection::Open(const QString &dataSource, const QString &user, const QString &password, bool readOnly)
{
    Close();
    if (!FEnv) {
        Check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &FEnv), SQL_HANDLE_ENV, nullptr, "SQLAllocHandle");
        Check(SQLSetEnvAttr(FEnv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, FEnv, "SQLSetEnvAttr");
    }
    const QString base = BuildConnectionString(dataSource, user, password);
    const std::vector<int> socketsBefore = OpenSockets();
    auto connect = [&](const QString &connStr) {
        Check(SQLAllocHandle(SQL_HANDLE_DBC, FEnv, &FDbc), SQL_HANDLE_ENV, FEnv, "SQLAllocHandle");
        SQLSetConnectAttr(FDbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLLEN(FConnectionTimeout)), 0);
        if (readOnly)
            SQLSetConnectAttr(FDbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
        SQLWCHAR out[1024];
        SQLSMALLINT outLen = 0;
        SQLRETURN rc = SQLDriverConnectW(FDbc, nullptr, W(connStr), SQLSMALLINT(connStr.size()), out, 1024,
                                         &outLen, SQL_DRIVER_NOPROMPT);
        if (!Ok(rc)) {
            QString text = DiagText(SQL_HANDLE_DBC, FDbc);
            SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
            FDbc = nullptr;
            if (text.isEmpty())
                text = QStringLiteral("データソース %1 に接続できません。").arg(dataSource);
            throw EZarnError(text);
        }
    };
    // The driver's options go with the one login when the data source lists name its driver.
    const QString driverFile = DriverFileOf(FEnv, dataSource);
    const QString fileExtras = TDbTraits::For(driverFile).DriverExtras();
    connect(driverFile.isEmpty() || fileExtras.isEmpty() ? base : base + QLatin1Char(';') + fileExtras);
    auto info = [&](SQLUSMALLINT what) {
        SQLWCHAR buf[256] = {};
        SQLSMALLINT len = 0;
        if (!Ok(SQLGetInfoW(FDbc, what, buf, sizeof buf, &len)))
            return QString();
        return FromW(buf);
    };
    // Else the driver names itself once connected, and a driver that needs options is logged in
    // again with them.
    const QString extras = driverFile.isEmpty() ? TDbTraits::For(info(SQL_DRIVER_NAME)).DriverExtras() : QString();
    if (!extras.isEmpty()) {
        SQLDisconnect(FDbc);
        SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
        FDbc = nullptr;
        connect(base + QLatin1Char(';') + extras);
    }
    FSockets.clear();
    for (int fd : OpenSockets())
        if (std::find(socketsBefore.begin(), socketsBefore.end(), fd) == socketsBefore.end())
            FSockets.push_back(fd);
    FConnected = true;
    FInTransaction = false;
    ++FTransactionGeneration;
    FReadOnly = readOnly;
    FDbmsName = info(SQL_DBMS_NAME);
    SQLUSMALLINT commitBehavior = SQL_CB_PRESERVE, rollbackBehavior = SQL_CB_PRESERVE;
    SQLGetInfoW(FDbc, SQL_CURSOR_COMMIT_BEHAVIOR, &commitBehavior, sizeof commitBehavior, nullptr);
    SQLGetInfoW(FDbc, SQL_CURSOR_ROLLBACK_BEHAVIOR, &rollbackBehavior, sizeof rollbackBehavior, nullptr);
    FTraits = TDbTraits::For(info(SQL_DRIVER_NAME), FDbmsName);
    FCursorsLostOnBegin = FTraits.CursorsLostOnTransaction();
    FNarrowSql = FTraits.NarrowStatements();
    FCursorsLostOnCommit = FTraits.CursorsLostOnTransaction() || commitBehavior != SQL_CB_PRESERVE;
    FCursorsLostOnRollback = FTraits.CursorsLostOnTransaction() || rollbackBehavior != SQL_CB_PRESERVE;
    FNarrowFetch = FTraits.NarrowResults(QByteArray(nl_langinfo(CODESET)).toUpper().replace('-', "") == "UTF8");
    FDialect = FTraits.Dialect();
    if (readOnly) {
        try {
            AssertReadOnly();
        } catch (...) {
            Close();
            throw;
        }
    }
}

void TConnection::AssertReadOnly()
{
    // The drivers ignore the ODBC access mode: make the session itself refuse writes. Its own SQL
    // could undo that, so this runs again before every statement.
    TTranslating guard(FAsserting);
    if (FDialect == TSqlDialect::PostgreSQL) {
        if (!FInTransaction) {
            Execute(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
            return;
        }
        // The transaction may have begun before the session was read-only again: in the same text,
        // which begins it when the driver has not yet, it is made read-only too.
        Execute(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY; SET TRANSACTION READ ONLY"));
        // psqlODBC runs each later statement of a transaction inside a savepoint, whose end restores
        // the transaction's read-write state: what cannot be set again is refused.
        if (InternalRows(QStringLiteral("SHOW transaction_read_only"), 1).value(0).value(0) != QLatin1String("on"))
            throw EZarnError(QStringLiteral("参照モードの読み取り専用に戻せないトランザクションのため、実行を止めました。"));
    } else if (FDialect == TSqlDialect::SQLite) {
        Execute(QStringLiteral("PRAGMA query_only=ON"));
    }
}

QString TConnection::GuardText(const QString &text)
{
    // psqlODBC may append to a query (its cursor's FETCH): a final "--" comment must not swallow it.
    const QString sent = FTraits.NeedsFinalLineBreak() && !text.endsWith(QLatin1Char('\n'))
                             ? text + QLatin1Char('\n')
                             : text;
    if (FTranslating || FAsserting)
        return sent;
    if (HoldsSeveralStatements(text, FDialect))
        throw EZarnError(QStringLiteral("複数のSQL文を一度に実行することはできません。"
                                        "文と文の間は「/」だけの行で区切ってください。"));
    if (FReadOnly) {
        // The session refuses writes first, so that nothing the check plans can write either.
        AssertReadOnly();
        if (FTrusted == 0)
            CheckReadOnlyText(text);
    }
    return sent;
}

void TConnection::CheckReadOnlyText(const QString &text)
{
    if (FDialect == TSqlDialect::Whole)
        return; // no expansion to judge by: the read-only session alone
    TTranslating guard(FAsserting);
    QString inner;
    const QString kind = StatementKindRefusal(text, FDialect, &inner);
    if (!kind.isEmpty())
        throw EZarnError(kind);
    const QString statement = inner.isEmpty() ? text : inner;
    const TSqlFacts facts = ScanSql(statement, FDialect);
    if (facts.FirstWord.isEmpty() || facts.FirstWord == QLatin1String("show"))
        return;
    const bool dataChange = IsDataChange(facts.FirstWord, FDialect);
    auto refuseFunction = [](const QString &name) {
        throw EZarnError(QStringLiteral("参照モードでは、データベースを変更しないと確かめられない関数 %1 を使う"
                                        "SQL文は実行できません。")
                             .arg(name));
    };
    if (FDialect == TSqlDialect::SQLite) {
        if (facts.FirstWord == QLatin1String("pragma")) {
            const QString refusal = SqlitePragmaRefusal(statement);
            if (!refusal.isEmpty())
                throw EZarnError(refusal);
            return;
        }
        // EXPLAIN compiles the statement, views included, without running it: its program names
        // every function the statement would call.
        for (const QStringList &row : InternalRows(QStringLiteral("EXPLAIN ") + statement, 6)) {
            const QString refusal = SqliteInstructionRefusal(row[1], row[3], row[5], dataChange);
            if (!refusal.isEmpty())
                throw EZarnError(refusal);
        }
        return;
    }
    if (facts.EscapedNames)
        throw EZarnError(QStringLiteral("参照モードでは、Unicodeエスケープの名前（U&\"...\"）を使うSQL文は実行できません。"));
    if (facts.IntoAtTop && !dataChange)
        throw EZarnError(QStringLiteral("参照モードでは、SELECT INTO など表を作るSQL文は実行できません。"));
    // Before anything is planned (planning may already evaluate immutable and stable functions):
    // the functions the text and the views it names may reach.
    // The catalog's answers; a failure of the program's own query shows no SQL of its own.
    auto judge = [this](const TSqlFacts &f, bool planMode) {
        try {
            return InternalRows(PgJudgeSql(f, planMode), 1);
        } catch (const EZarnError &) {
            throw EZarnError(QStringLiteral("参照モードで実行してよいかを確かめられなかったため、実行しませんでした。"));
        }
    };
    const QList<QStringList> before = judge(facts, false);
    if (!before.isEmpty())
        refuseFunction(before[0][0]);
    // The plan: views expanded, SQL functions inlined, subplans included.
    const QList<QStringList> plan =
        InternalRows(QStringLiteral("EXPLAIN (VERBOSE, FORMAT JSON) ") + statement + QLatin1Char('\n'), 1);
    TSqlFacts planned;
    const QString refusal = ScanPgPlan(plan.value(0).value(0).toUtf8(), planned, dataChange);
    if (!refusal.isEmpty())
        throw EZarnError(refusal);
    planned.Calls.removeIf([&](const TSqlCall &c) { return facts.Calls.contains(c); });
    planned.Operators.removeIf([&](const TSqlName &o) { return facts.Operators.contains(o); });
    if (planned.Calls.isEmpty() && planned.Operators.isEmpty())
        return;
    const QList<QStringList> after = judge(planned, true);
    if (!after.isEmpty())
        refuseFunction(after[0][0]);
}

QList<QStringList> TConnection::InternalRows(const QString &sql, int columns)
{
    THandle stmt(FDbc);
    const SQLULEN timeout = FCommandTimeout > 0 ? SQLULEN(FCommandTimeout) : 0;
    if (timeout > 0)
        SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout), 0);
    QList<QStringList> rows;
    {
        TWatchdog watchdog(stmt, timeout, FSockets);
        SQLRETURN rc;
        if (FNarrowSql) {
            QByteArray utf8 = sql.toUtf8();
            rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(utf8.data()), SQLINTEGER(utf8.size()));
        } else {
            rc = SQLExecDirectW(stmt, W(sql), SQLINTEGER(sql.size()));
        }
        if (rc == SQL_NO_DATA)
            return rows;
        stmt.Check(rc, "SQLExecDirect");
        while ((rc = SQLFetch(stmt)) != SQL_NO_DATA) {
            stmt.Check(rc, "SQLFetch");
            QStringList row;
            for (int c = 1; c <= columns; ++c) {
                QString value;
                GetText(stmt, c, value);
                row << value;
            }
            rows << row;
        }
    }
    return rows;
}

void TConnection::AddQuery(TQuery *query)
{
    if (std::find(FQueries.begin(), FQueries.end(), query) == FQueries.end())
        FQueries.push_back(query);
}

void TConnection::RemoveQuery(TQuery *query)
{
    FQueries.erase(std::remove(FQueries.begin(), FQueries.end(), query), FQueries.end());
}

void TConnection::StopReadAhead(const TQuery *except) const
{
    for (TQuery *q : FQueries)
        if (q != except)
            q->StopReadAhead();
}

void TConnection::SaveCursors(bool needed)
{
    if (!needed)
        return;
    const std::vector<TQuery *> queries = FQueries;
    for (TQuery *q : queries) {
        if (!q->Active() || q->AllFetched())
            continue;
        if (FReadToEnd)
            FReadToEnd(*q);
        else
            q->RecordCount();
    }
}

void TConnection::Close()
{
    const std::vector<TQuery *> queries = FQueries;
    for (TQuery *q : queries)
        q->Close();
    if (!FDbc)
        return;
    if (FInTransaction)
        SQLEndTran(SQL_HANDLE_DBC, FDbc, SQL_ROLLBACK);
    FInTransaction = false;
    FConnected = false;
    SQLDisconnect(FDbc);
    SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
    FDbc = nullptr;
    FSockets.clear();
}

bool TConnection::Connected() const { return FConnected; }

void TConnection::CheckConnected() const
{
    if (!FConnected)
        throw EZarnError(QStringLiteral("データベースに接続されていません。"));
}

void TConnection::BeginTrans()
{
    StopReadAhead();
    CheckConnected();
    if (FInTransaction)
        throw EZarnError(QStringLiteral("トランザクションは既に開始されています。"));
    SaveCursors(FCursorsLostOnBegin);
    Check(SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, FDbc, "SQLSetConnectAttr");
    FInTransaction = true;
    ++FTransactionGeneration;
}

void TConnection::CommitTrans()
{
    StopReadAhead();
    CheckConnected();
    if (!FInTransaction)
        throw EZarnError(QStringLiteral("トランザクションが開始されていません。"));
    SaveCursors(FCursorsLostOnCommit);
    ++FTransactionGeneration;
    Check(SQLEndTran(SQL_HANDLE_DBC, FDbc, SQL_COMMIT), SQL_HANDLE_DBC, FDbc, "SQLEndTran");
    FInTransaction = false;
    Check(SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
          SQL_HANDLE_DBC, FDbc, "SQLSetConnectAttr");
}

void TConnection::RollbackTrans()
{
    StopReadAhead();
    CheckConnected();
    if (!FInTransaction)
        throw EZarnError(QStringLiteral("トランザクションが開始されていません。"));
    SaveCursors(FCursorsLostOnRollback);
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, FDbc, SQL_ROLLBACK);
    FInTransaction = false;
    ++FTransactionGeneration;
    SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    Check(rc, SQL_HANDLE_DBC, FDbc, "SQLEndTran");
}

QString TConnection::TranslateSql(const QString &sql)
{
    if (!FTranslator || FTranslating)
        return sql;
    TTranslating guard(FTranslating);
    return FTranslator(sql);
}

qint64 TConnection::Execute(const QString &sql)
{
    return Execute(sql, FCommandTimeout);
}

qint64 TConnection::Execute(const QString &sql, int timeoutSeconds)
{
    CheckConnected();
    QString text = TranslateSql(sql);
    THandle stmt(FDbc);
    if (timeoutSeconds > 0)
        SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(timeoutSeconds)), 0);
    SQLRETURN rc = ExecDirect(stmt, text, timeoutSeconds, WritingWith(text, FDialect) != TWithWrite::None);
    // Every result of the text is read: SQL_NO_DATA only says that one statement (a searched
    // UPDATE or DELETE) touched no row, and the statements after it still count.
    qint64 total = -1;
    for (;;) {
        if (rc == SQL_NO_DATA) {
            total = std::max<qint64>(total, 0);
        } else {
            stmt.Check(rc, "SQLExecDirect");
            SQLSMALLINT cols = 0;
            SQLLEN count = -1;
            if (Ok(SQLNumResultCols(stmt, &cols)) && cols > 0) {
                // A result with rows is read through: a driver that steps lazily runs the statement
                // only then.
                while ((rc = SQLFetch(stmt)) != SQL_NO_DATA)
                    stmt.Check(rc, "SQLFetch");
            } else if (Ok(SQLRowCount(stmt, &count)) && count >= 0) {
                total = std::max<qint64>(total, 0) + qint64(count);
            }
        }
        rc = SQLMoreResults(stmt);
        if (rc == SQL_NO_DATA)
            break;
        stmt.Check(rc, "SQLMoreResults");
    }
    return total;
}

short TConnection::ExecDirect(void *stmt, const QString &sql, int timeoutSeconds, bool wholeResult)
{
    StopReadAhead();
    const QString text = GuardText(sql);
    SQLULEN timeout = timeoutSeconds > 0 ? SQLULEN(timeoutSeconds) : 0;
    if (timeoutSeconds < 0)
        SQLGetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, &timeout, 0, nullptr);
    // psqlODBC's driver-specific connection attribute for UseDeclareFetch: off for this one
    // execution, the statement keeps its rows in memory.
    constexpr SQLINTEGER UseDeclareFetchAttr = 65539;
    SQLINTEGER declareFetch = 0;
    const bool cursorOff = wholeResult && FDialect == TSqlDialect::PostgreSQL &&
                           Ok(SQLGetConnectAttr(FDbc, UseDeclareFetchAttr, &declareFetch, 0, nullptr)) &&
                           declareFetch != 0 && Ok(SQLSetConnectAttr(FDbc, UseDeclareFetchAttr, nullptr, 0));
    struct TCursorBack {
        SQLHDBC Dbc;
        bool On;
        SQLINTEGER Value;
        ~TCursorBack()
        {
            if (On)
                SQLSetConnectAttr(Dbc, UseDeclareFetchAttr, reinterpret_cast<SQLPOINTER>(SQLLEN(Value)), 0);
        }
    } cursorBack{FDbc, cursorOff, declareFetch};
    // The SQLite driver steps a text that begins with WITH lazily, as a query, outside a
    // transaction: one whose last part returns no rows would never run. A static cursor runs it
    // at once.
    if (wholeResult && FDialect == TSqlDialect::SQLite)
        SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_CURSOR_STATIC)),
                       0);
    TWatchdog watchdog(stmt, timeout, FSockets);
    SQLRETURN rc;
    if (FNarrowSql) {
        QByteArray utf8 = text.toUtf8();
        rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(utf8.data()), SQLINTEGER(utf8.size()));
    } else {
        rc = SQLExecDirectW(stmt, W(text), SQLINTEGER(text.size()));
    }
    if (!Ok(rc) && rc != SQL_NO_DATA && watchdog.Fired())
        throw EZarnError(
            QStringLiteral("データベースが%1秒以内に応答しなかったため、実行を打ち切りました。\n%2")
                .arg(timeout)
                .arg(DiagText(SQL_HANDLE_STMT, stmt)));
    return rc;
}

bool TConnection::ConnectionDead() const
{
    if (!FDbc)
        return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    return Ok(SQLGetConnectAttr(FDbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE;
}

short TConnection::Prepare(void *stmt, const QString &sql)
{
    StopReadAhead();
    const QString text = GuardText(sql);
    if (FNarrowSql) {
        QByteArray utf8 = text.toUtf8();
        return SQLPrepare(stmt, reinterpret_cast<SQLCHAR *>(utf8.data()), SQLINTEGER(utf8.size()));
    }
    return SQLPrepareW(stmt, W(text), SQLINTEGER(text.size()));
}

long long TConnection::ChangeMark(int timeoutSeconds)
{
    StopReadAhead();
    CheckConnected();
    QString sql;
    if (FDialect == TSqlDialect::PostgreSQL)
        sql = QStringLiteral("SELECT CASE WHEN txid_current_if_assigned() IS NULL THEN 0 ELSE 1 END");
    else if (FDialect == TSqlDialect::SQLite)
        sql = QStringLiteral("SELECT total_changes()");
    else
        return -1;
    TTranslating guard(FAsserting);
    THandle stmt(FDbc);
    if (timeoutSeconds > 0)
        SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(timeoutSeconds)),
                       0);
    stmt.Check(ExecDirect(stmt, sql, timeoutSeconds), "SQLExecDirect");
    stmt.Check(SQLFetch(stmt), "SQLFetch");
    QString value;
    GetText(stmt, 1, value);
    return value.toLongLong();
}

QStringList TConnection::GetTableNames(bool systemTables)
{
    CheckConnected();
    THandle stmt(FDbc);
    QString types = systemTables ? QStringLiteral("TABLE,VIEW,SYSTEM TABLE,SYSTEM VIEW") : QStringLiteral("TABLE,VIEW");
    QString empty;
    stmt.Check(SQLTablesW(stmt, nullptr, 0, nullptr, 0, nullptr, 0, W(types), SQLSMALLINT(types.size())),
               "SQLTables");
    QStringList names;
    for (;;) {
        SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA)
            break;
        stmt.Check(rc, "SQLFetch");
        QString name;
        if (GetText(stmt, 3, name))
            names << name;
    }
    return names;
}

} // namespace zarn
