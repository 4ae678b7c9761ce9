#include "Connection.h"

#include "Odbc.h"
#include "Query.h"
#include "ReadOnlyCheck.h"
#include "platform/ui/Errors.h"
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <langinfo.h>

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
    std::vector<int> sockets;
    for (int fd : OpenSockets())
        if (std::find(socketsBefore.begin(), socketsBefore.end(), fd) == socketsBefore.end())
            sockets.push_back(fd);
    FWatchdog.SetSockets(std::move(sockets));
    FLost = false;
    FLockWait = -1;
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
    FStringsStale = true;
    if (readOnly) {
        try {
            AssertReadOnly(FCommandTimeout);
            // The check's catalog query is costed high: compiling it would take longer than running
            // it (a server without the setting runs without compiling anyway).
            if (FDialect == TSqlDialect::PostgreSQL) {
                TTranslating guard(FAsserting);
                try {
                    Execute(QStringLiteral("SET jit = off"), FCommandTimeout);
                } catch (const EZarnError &) {
                    if (ConnectionDead())
                        throw;
                }
            }
        } catch (...) {
            Close();
            throw;
        }
    }
}

void TConnection::AssertReadOnly(int seconds)
{
    // The drivers ignore the ODBC access mode: make the session itself refuse writes. Its own SQL
    // could undo that, so this runs again before every statement.
    TTranslating guard(FAsserting);
    if (FDialect == TSqlDialect::PostgreSQL) {
        if (!FInTransaction) {
            Execute(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"), seconds);
            return;
        }
        // The transaction may have begun before the session was read-only again: in the same text,
        // which begins it when the driver has not yet, it is made read-only too.
        Execute(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY; SET TRANSACTION READ ONLY"),
                seconds);
        // psqlODBC runs each later statement of a transaction inside a savepoint, whose end restores
        // the transaction's read-write state: what cannot be set again is refused.
        if (InternalRows(QStringLiteral("SHOW transaction_read_only"), 1).value(0).value(0) != QLatin1String("on"))
            throw EZarnError(QStringLiteral("参照モードの読み取り専用に戻せないトランザクションのため、実行を止めました。"));
    } else if (FDialect == TSqlDialect::SQLite) {
        Execute(QStringLiteral("PRAGMA query_only=ON"), seconds);
    }
}

QString TConnection::GuardText(const QString &text, int seconds)
{
    // psqlODBC may append to a query (its cursor's FETCH): a final "--" comment must not swallow it.
    const QString sent = FTraits.NeedsFinalLineBreak() && !text.endsWith(QLatin1Char('\n'))
                             ? text + QLatin1Char('\n')
                             : text;
    if (FTranslating || FAsserting)
        return sent;
    // The session refuses writes first, so that nothing the check plans can write either; the
    // setting is read after that, inside the transaction made read-only.
    if (FReadOnly)
        AssertReadOnly(seconds);
    const TSqlSyntax syntax = Syntax(seconds);
    if (HoldsSeveralStatements(text, syntax))
        throw EZarnError(QStringLiteral("複数のSQL文を一度に実行することはできません。"
                                        "文と文の間は「/」だけの行で区切ってください。"));
    if (FReadOnly && FTrusted == 0)
        CheckReadOnlyText(text, syntax);
    // Any statement may change how the next is read (SET, set_config in a function, a trigger).
    FStringsStale = true;
    return sent;
}

TSqlSyntax TConnection::Syntax(int timeoutSeconds)
{
    if (FDialect != TSqlDialect::PostgreSQL)
        return FDialect;
    if (FStringsStale) {
        Claim();
        QString value;
        try {
            TTranslating guard(FAsserting);
            THandle stmt = NewStatement();
            stmt.SetTimeout(timeoutSeconds < 0 ? FCommandTimeout : timeoutSeconds);
            stmt.Check(ExecDirect(stmt, QStringLiteral("SHOW standard_conforming_strings")), "SQLExecDirect");
            stmt.Check(stmt.Fetch(), "SQLFetch");
            GetText(stmt, 1, value);
        } catch (const EZarnError &) {
            if (ConnectionDead())
                throw; // the time-out or the lost connection says what happened
        }
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            throw EZarnError(QStringLiteral("データベースが文字列定数をどう読むか（standard_conforming_strings）を"
                                            "確かめられなかったため、実行しませんでした。"));
        FStandardStrings = value == QLatin1String("on");
        FStringsStale = false;
    }
    return TSqlSyntax(FDialect, FStandardStrings);
}

void TConnection::CheckReadOnlyText(const QString &text, const TSqlSyntax &syntax)
{
    if (FDialect == TSqlDialect::Whole)
        return; // no expansion to judge by: the read-only session alone
    TTranslating guard(FAsserting);
    QString inner;
    const QString kind = StatementKindRefusal(text, syntax, &inner);
    if (!kind.isEmpty())
        throw EZarnError(kind);
    const QString statement = inner.isEmpty() ? text : inner;
    const TSqlFacts facts = ScanSql(statement, syntax);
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
    // Before anything is parsed or planned on the server (parse analysis already runs the input of
    // literals, planning folds immutable and estimates stable functions): what the text can reach,
    // from the catalog. A failure of the program's own query shows no SQL of its own.
    auto judge = [&](const TSqlFacts &f, bool planMode) {
        QList<QStringList> rows;
        try {
            rows = InternalRows(PgJudgeSql(f, planMode, dataChange), 2);
        } catch (const EZarnError &) {
            throw EZarnError(QStringLiteral("参照モードで実行してよいかを確かめられなかったため、実行しませんでした。"));
        }
        for (const QStringList &row : rows)
            if (row[0] == QLatin1String("t"))
                throw EZarnError(QStringLiteral("参照モードでは、外部テーブル %1 を読むSQL文は実行できません"
                                                "（外部のサーバーが実行する内容は確かめられません）。")
                                     .arg(row[1]));
        if (!rows.isEmpty())
            refuseFunction(rows[0][1]);
    };
    judge(facts, false);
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
    planned.Names = facts.Names;
    judge(planned, true);
}

bool TConnection::ReadsOnly(const QString &text)
{
    Claim();
    FLastTimeOut.clear();
    try {
        const TSqlSyntax syntax = Syntax();
        // Only a query alone, whose first word reads: the check leaves a data change to the
        // read-only session, which this one need not be.
        if (HoldsSeveralStatements(text, syntax))
            return false;
        const TSqlFacts facts = ScanSql(text, syntax);
        if ((facts.FirstWord != QLatin1String("select") && facts.FirstWord != QLatin1String("with") &&
             facts.FirstWord != QLatin1String("values") && facts.FirstWord != QLatin1String("table")) ||
            facts.IntoAtTop || WritingWith(text, syntax) != TWithWrite::None)
            return false;
        // The check's catalog query is costed high: compiled (JIT), it takes seconds. A read-only
        // session runs without JIT from its start; this one gets its setting back afterwards.
        TTranslating guard(FAsserting);
        const QString jit = InternalRows(QStringLiteral("SELECT pg_catalog.current_setting('jit', true), "
                                                        "pg_catalog.set_config('jit', 'off', false)"),
                                         2)
                                .value(0)
                                .value(0);
        struct TJitBack {
            TConnection &C;
            const QString &Was;
            ~TJitBack()
            {
                // After a failure (a time-out: the server may not answer) the setting stays off.
                if (Was != QLatin1String("on") || std::uncaught_exceptions() > 0)
                    return;
                try {
                    C.InternalRows(QStringLiteral("SELECT pg_catalog.set_config('jit', 'on', false)"), 1);
                } catch (const EZarnError &) {
                }
            }
        } back{*this, jit};
        CheckReadOnlyText(text, syntax);
    } catch (const EZarnError &) {
        // Waiting was the trouble, not the text: the statement would wait the same way.
        if (!FLastTimeOut.isEmpty())
            throw EZarnError(FLastTimeOut);
        if (ConnectionDead())
            throw;
        return false;
    }
    return true;
}

QString TConnection::ReferenceRefusal(const QString &text)
{
    Claim();
    try {
        CheckReadOnlyText(text, Syntax());
    } catch (const EZarnError &e) {
        return e.Message();
    }
    return {};
}

QList<QStringList> TConnection::InternalRows(const QString &sql, int columns)
{
    THandle stmt = NewStatement();
    QList<QStringList> rows;
    SQLRETURN rc;
    if (FNarrowSql) {
        QByteArray utf8 = sql.toUtf8();
        rc = Watched(stmt, stmt.Timeout(), [&] {
            return SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(utf8.data()), SQLINTEGER(utf8.size()));
        });
    } else {
        rc = Watched(stmt, stmt.Timeout(), [&] { return SQLExecDirectW(stmt, W(sql), SQLINTEGER(sql.size())); });
    }
    if (rc == SQL_NO_DATA)
        return rows;
    stmt.Check(rc, "SQLExecDirect");
    while ((rc = stmt.Fetch()) != SQL_NO_DATA) {
        stmt.Check(rc, "SQLFetch");
        QStringList row;
        for (int c = 1; c <= columns; ++c) {
            QString value;
            GetText(stmt, c, value);
            row << value;
        }
        rows << row;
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

void TConnection::Claim(const TQuery *reader, bool connected)
{
    if (FWaiting)
        throw EZarnError(QStringLiteral("データベースの応答を待っています。終わるまでお待ちください。"));
    for (TQuery *q : FQueries)
        if (q != reader)
            q->StopReadAhead();
    if (connected)
        CheckConnected();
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
    // A lost session is only freed on this side: its server may not answer.
    if (FInTransaction && !ConnectionDead()) {
        try {
            EndTran(SQL_ROLLBACK);
        } catch (...) {
        }
    }
    FInTransaction = false;
    FConnected = false;
    SQLDisconnect(FDbc);
    SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
    FDbc = nullptr;
    FWatchdog.Stop();
    FWatchdog.SetSockets({});
    FLost = false;
    FLostState.clear();
    FCutAfter = 0;
}

bool TConnection::Connected() const { return FConnected; }

void TConnection::CheckConnected() const
{
    if (!FConnected)
        throw EZarnError(QStringLiteral("データベースに接続されていません。"));
}

void TConnection::BeginTrans()
{
    Claim();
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
    Claim();
    if (!FInTransaction)
        throw EZarnError(QStringLiteral("トランザクションが開始されていません。"));
    SaveCursors(FCursorsLostOnCommit);
    ++FTransactionGeneration;
    SQLRETURN rc = EndTran(SQL_COMMIT);
    if (!Ok(rc))
        EndTranFailed();
    FInTransaction = false;
    Check(SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
          SQL_HANDLE_DBC, FDbc, "SQLSetConnectAttr");
}

void TConnection::RollbackTrans()
{
    Claim();
    if (!FInTransaction)
        throw EZarnError(QStringLiteral("トランザクションが開始されていません。"));
    SaveCursors(FCursorsLostOnRollback);
    FInTransaction = false;
    ++FTransactionGeneration;
    SQLRETURN rc = EndTran(SQL_ROLLBACK);
    if (!Ok(rc)) {
        try {
            EndTranFailed();
        } catch (...) {
            if (!ConnectionDead())
                SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
            throw;
        }
    }
    SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

void TConnection::EndTranFailed()
{
    // The database's reason (a deferred constraint refusing the commit) is read before any other
    // call on the connection clears it.
    const QString why = DiagText(SQL_HANDLE_DBC, FDbc);
    NoteFailure(SQL_HANDLE_DBC, FDbc);
    throw EZarnError(why.isEmpty() ? QStringLiteral("ODBC SQLEndTran failed") : why);
}

short TConnection::EndTran(short completion)
{
    FStringsStale = true; // a rollback undoes a SET, a commit ends a SET LOCAL
    return Watched(nullptr, FCommandTimeout, [&] { return SQLEndTran(SQL_HANDLE_DBC, FDbc, completion); });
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
    THandle stmt = NewStatement();
    stmt.SetTimeout(timeoutSeconds);
    const QString text = TranslateSql(sql);
    SQLRETURN rc = ExecDirect(stmt, text, WritingWith(text, FDialect) != TWithWrite::None);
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
                while ((rc = stmt.Fetch()) != SQL_NO_DATA)
                    stmt.Check(rc, "SQLFetch");
            } else if (Ok(SQLRowCount(stmt, &count)) && count >= 0) {
                total = std::max<qint64>(total, 0) + qint64(count);
            }
        }
        rc = stmt.MoreResults();
        if (rc == SQL_NO_DATA)
            break;
        stmt.Check(rc, "SQLMoreResults");
    }
    return total;
}

THandle TConnection::NewStatement()
{
    Claim();
    THandle stmt(*this, FDbc);
    stmt.SetTimeout(FCommandTimeout);
    return stmt;
}

short TConnection::ExecDirect(THandle &stmt, const QString &sql, bool wholeResult)
{
    Claim();
    const int timeout = stmt.Timeout();
    const QString text = GuardText(sql, timeout);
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
    SetLockWait(timeout, text, wholeResult);
    if (FNarrowSql) {
        QByteArray utf8 = text.toUtf8();
        return Watched(stmt, timeout, [&] {
            return SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(utf8.data()), SQLINTEGER(utf8.size()));
        });
    }
    return Watched(stmt, timeout, [&] { return SQLExecDirectW(stmt, W(text), SQLINTEGER(text.size())); });
}

void TConnection::TimedOut(void *stmt, int seconds)
{
    if (FWatchdog.Cut()) {
        FLost = true;
        FCutAfter = seconds;
    }
    if (!FLost && stmt && LockFailure(stmt)) {
        FLastTimeOut = QStringLiteral("データベースがほかの接続にロックされていて%1秒以内に応答しなかったため、"
                                      "実行を打ち切りました。")
                           .arg(seconds);
        throw EZarnError(FLastTimeOut);
    }
    const QString diag = stmt ? DiagText(SQL_HANDLE_STMT, stmt) : DiagText(SQL_HANDLE_DBC, FDbc);
    // The driver's text of a cut session says nothing more (and may quote the statement).
    FLastTimeOut = QStringLiteral("データベースが%1秒以内に応答しなかったため、実行を打ち切りました。").arg(seconds) +
                   (FLost || diag.isEmpty() ? QString() : QLatin1Char('\n') + diag);
    throw EZarnError(FLastTimeOut);
}

namespace {

// The first diagnostic record of statement STMT: its SQLSTATE, native code and text.
struct TFirstDiag {
    QString State;
    SQLINTEGER Native = 0;
    QString Text;
};

bool FirstDiag(void *stmt, TFirstDiag &d)
{
    SQLWCHAR state[6] = {};
    SQLWCHAR msg[512] = {};
    SQLSMALLINT len = 0;
    if (!Ok(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &d.Native, msg, 512, &len)))
        return false;
    d.State = FromW(state);
    d.Text = FromW(msg);
    return true;
}

} // namespace

bool TConnection::TimeOutFailure(void *stmt) const
{
    TFirstDiag d;
    if (!FirstDiag(stmt, d))
        return false;
    const QString &code = d.State;
    const SQLINTEGER native = d.Native;
    if (code == QLatin1String("HYT00") || code == QLatin1String("HYT01"))
        return true;
    if (FTraits.IsPostgreSQL())
        return code == QLatin1String("57014") && d.Text.contains(QLatin1String("statement timeout"));
    // SQLITE_BUSY: the lock wait ended (its time-out is the statement's, see SetLockWait).
    return FTraits.IsSQLite() && native == 5;
}

bool TConnection::LockFailure(void *stmt) const
{
    if (!FTraits.IsSQLite())
        return false;
    TFirstDiag d;
    if (!FirstDiag(stmt, d))
        return false;
    // SQLITE_BUSY, SQLITE_LOCKED.
    return d.Native == 5 || d.Native == 6 || d.Text.contains(QLatin1String("database is locked"));
}

void TConnection::SetLockWait(int seconds, const QString &text, bool wholeResult)
{
    if (!FTraits.IsSQLite() || FAsserting)
        return;
    // The driver steps a query lazily, and runs any other statement at once; a statement run at
    // once that meets the lock is tried a second time (the driver's own retry, cut to one try by
    // its time-out, see DriverExtras), and each try waits SQLite's busy time-out: such a statement
    // waits half the time-out each try, so that the lock ends it at the time-out.
    const QString lead = LeadingKeyword(text, FDialect);
    const bool lazy = lead == QLatin1String("SELECT") || lead == QLatin1String("WITH") ||
                      lead == QLatin1String("PRAGMA") || lead == QLatin1String("EXPLAIN");
    const int tries = wholeResult || lazy ? 1 : 2;
    // Without a time-out, the driver's usual 100 seconds.
    const qint64 wait = seconds > 0 ? qint64(seconds) * 1000 / tries : 100000;
    if (wait == FLockWait)
        return;
    TTranslating guard(FAsserting);
    Execute(QStringLiteral("PRAGMA busy_timeout = %1").arg(wait), 0);
    FLockWait = wait;
}

void TConnection::NoteFailure(short handleType, void *handle)
{
    if (FLost || !FDbc)
        return;
    for (SQLSMALLINT rec = 1; rec < 10; ++rec) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLWCHAR msg[8];
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, rec, state, &native, msg, 8, &len);
        if (!Ok(rc))
            break;
        const QString code = FromW(state);
        if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") ||
            code == QLatin1String("57P02") || code == QLatin1String("57P03")) {
            FLost = true;
            FLostState = code;
            return;
        }
    }
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (Ok(SQLGetConnectAttr(FDbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE)
        FLost = true;
}

QString TConnection::LostCause()
{
    if (!ConnectionDead())
        return QString();
    if (FWatchdog.Cut())
        return FCutAfter > 0 ? QStringLiteral("データベースが%1秒以内に応答しなかったため、接続を切りました。").arg(FCutAfter)
                             : QStringLiteral("データベースが応答しなかったため、接続を切りました。");
    if (FLostState == QLatin1String("57P01"))
        return QStringLiteral("データベース側でセッションが終了されました（管理者による終了、またはサーバーの停止）。");
    if (FLostState == QLatin1String("57P02"))
        return QStringLiteral("データベースのサーバーが異常終了しました。");
    if (FLostState == QLatin1String("57P03"))
        return QStringLiteral("データベースのサーバーが接続を受け付けていません（起動中または停止中）。");
    return QStringLiteral("データベースとの通信が途絶えました（サーバーの停止、ネットワークの切断、セッションの終了など）。");
}

bool TConnection::ConnectionDead()
{
    if (!FDbc)
        return false;
    if (FLost || FWatchdog.Cut())
        return true;
    if (FWaiting)
        return false; // a call is under way: it tells when it returns
    Claim(nullptr, false);
    SQLUINTEGER dead = SQL_CD_FALSE;
    return Ok(SQLGetConnectAttr(FDbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE;
}

short TConnection::Prepare(THandle &stmt, const QString &sql)
{
    Claim();
    const QString text = GuardText(sql, stmt.Timeout());
    SetLockWait(stmt.Timeout(), text);
    if (FNarrowSql) {
        QByteArray utf8 = text.toUtf8();
        return SQLPrepare(stmt, reinterpret_cast<SQLCHAR *>(utf8.data()), SQLINTEGER(utf8.size()));
    }
    return SQLPrepareW(stmt, W(text), SQLINTEGER(text.size()));
}

int TConnection::ResultColumns(const QString &sql)
{
    THandle stmt = NewStatement();
    stmt.Check(Prepare(stmt, TranslateSql(sql)), "SQLPrepare");
    SQLSMALLINT columns = 0;
    stmt.Check(SQLNumResultCols(stmt, &columns), "SQLNumResultCols");
    return columns;
}

long long TConnection::ChangeMark(int timeoutSeconds)
{
    Claim();
    QString sql;
    if (FDialect == TSqlDialect::PostgreSQL)
        sql = QStringLiteral("SELECT CASE WHEN txid_current_if_assigned() IS NULL THEN 0 ELSE 1 END");
    else if (FDialect == TSqlDialect::SQLite)
        sql = QStringLiteral("SELECT total_changes()");
    else
        return -1;
    TTranslating guard(FAsserting);
    THandle stmt = NewStatement();
    stmt.SetTimeout(timeoutSeconds);
    QString value;
    try {
        stmt.Check(ExecDirect(stmt, sql), "SQLExecDirect");
        stmt.Check(stmt.Fetch(), "SQLFetch");
        GetText(stmt, 1, value);
    } catch (const EZarnError &e) {
        // The program's own statement: its text stays out of the message.
        if (ConnectionDead())
            throw;
        QString why = e.Message().section(QLatin1Char('\n'), 0, 0);
        if (why.contains(QLatin1String("SELECT"), Qt::CaseInsensitive) ||
            why.contains(QLatin1String("cursor"), Qt::CaseInsensitive))
            why.clear();
        throw EZarnError(QStringLiteral("データベースの更新状況を読み取れませんでした。") +
                         (why.isEmpty() ? QString() : QLatin1Char('\n') + why));
    }
    return value.toLongLong();
}

QStringList TConnection::GetTableNames(bool systemTables)
{
    THandle stmt = NewStatement();
    QString types = systemTables ? QStringLiteral("TABLE,VIEW,SYSTEM TABLE,SYSTEM VIEW") : QStringLiteral("TABLE,VIEW");
    stmt.Check(Watched(stmt, stmt.Timeout(), [&] {
                   return SQLTablesW(stmt, nullptr, 0, nullptr, 0, nullptr, 0, W(types), SQLSMALLINT(types.size()));
               }),
               "SQLTables");
    QStringList names;
    for (;;) {
        SQLRETURN rc = stmt.Fetch();
        if (rc == SQL_NO_DATA)
            break;
        stmt.Check(rc, "SQLFetch");
        QString name;
        if (GetText(stmt, 3, name))
            names << name;
    }
    return names;
}

QString TConnection::InfoText(unsigned short what)
{
    Claim();
    SQLWCHAR buf[256] = {};
    SQLSMALLINT len = 0;
    if (!Ok(SQLGetInfoW(FDbc, what, buf, sizeof buf, &len)))
        return QString();
    return FromW(buf);
}

unsigned long TConnection::InfoNumber(unsigned short what)
{
    Claim();
    SQLUINTEGER value = 0;
    SQLGetInfoW(FDbc, what, &value, sizeof value, nullptr);
    return value;
}

} // namespace zarn

namespace zarn::odbc {

void THandle::Check(SQLRETURN rc, const char *what) const
{
    if (!Ok(rc) && rc != SQL_NO_DATA)
        FConnection->NoteFailure(SQL_HANDLE_STMT, FStmt);
    odbc::Check(rc, SQL_HANDLE_STMT, FStmt, what);
}

void THandle::SetTimeout(int seconds)
{
    FTimeout = std::max(seconds, 0);
    SQLSetStmtAttr(FStmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(FTimeout)), 0);
}

SQLRETURN THandle::Fetch() const
{
    return FConnection->Watched(FStmt, FTimeout, [&] { return SQLFetch(FStmt); });
}

SQLRETURN THandle::FetchNext() const
{
    return FConnection->Watched(FStmt, FTimeout, [&] { return SQLFetchScroll(FStmt, SQL_FETCH_NEXT, 0); });
}

SQLRETURN THandle::Execute() const
{
    return FConnection->Watched(FStmt, FTimeout, [&] { return SQLExecute(FStmt); });
}

SQLRETURN THandle::MoreResults() const
{
    return FConnection->Watched(FStmt, FTimeout, [&] { return SQLMoreResults(FStmt); });
}

} // namespace zarn::odbc
