#pragma once
#include "Odbc.h"
#include "Waiting.h"
#include "Watchdog.h"
#include "platform/sql/DbTraits.h"
#include "platform/sql/SqlText.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace zarn {

class TQuery;

// One ODBC connection (the program's `ODBC` component). Every failure raises EZarnError carrying
// the driver's diagnostic text.
class TConnection {
public:
    TConnection();
    ~TConnection();
    TConnection(const TConnection &) = delete;
    TConnection &operator=(const TConnection &) = delete;

    // Builds the ODBC connection string from DSN, UID and PWD; empty values are left out. The
    // password is always brace-quoted ("}" doubled), the others whenever they hold ";", "{", "}"
    // or outer blanks, so no value can add attributes.
    static QString BuildConnectionString(const QString &dataSource, const QString &user,
                                         const QString &password);

    // Opens the connection to DATASOURCE; READONLY makes the session refuse writes (reference
    // mode), enforced by the database itself where the driver ignores the ODBC access mode.
    void Open(const QString &dataSource, const QString &user, const QString &password, bool readOnly);
    // Closes the connection, rolling back an open transaction; closing a closed one does nothing.
    void Close();
    // True while the connection is open.
    bool Connected() const;
    // True when the open connection was made in read-only mode.
    bool ReadOnly() const { return FReadOnly; }
    // The DBMS name the driver reports (SQL_DBMS_NAME), e.g. "PostgreSQL" or "SQLite".
    QString DbmsName() const { return FDbmsName; }

    // Login time-out in seconds, used by the next Open (default 300).
    int ConnectionTimeout() const { return FConnectionTimeout; }
    void SetConnectionTimeout(int seconds) { FConnectionTimeout = seconds; }
    // Statement time-out in seconds for commands run through Execute (default 120; 0 = none).
    int CommandTimeout() const { return FCommandTimeout; }
    void SetCommandTimeout(int seconds) { FCommandTimeout = seconds; }

    // Starts a transaction (turns auto-commit off). Raises when one is already active.
    void BeginTrans();
    // Commits the active transaction and returns to auto-commit.
    void CommitTrans();
    // Rolls back the active transaction and returns to auto-commit.
    void RollbackTrans();
    // True while a transaction begun with BeginTrans is open.
    bool InTransaction() const { return FInTransaction; }

    // Runs SQL as a command (the text goes to the driver unchanged) and returns the number of rows
    // its statements changed, summed over every result, -1 when the driver does not know.
    qint64 Execute(const QString &sql);
    // The same with its own time-out in seconds (0 = none).
    qint64 Execute(const QString &sql, int timeoutSeconds);

    // A mark of the changes this session made: on PostgreSQL 1 once the open transaction has
    // written anything (it holds a transaction id), else 0; on SQLite the rows changed since the
    // connection opened; -1 where the database gives none. TIMEOUTSECONDS as for Execute.
    long long ChangeMark(int timeoutSeconds);

    // Names of the tables and views, system tables included when SYSTEMTABLES (the catalog's
    // table-name list; reads no rows of the tables).
    QStringList GetTableNames(bool systemTables = false);

    // Reads QUERY's remaining rows before a transaction begins or ends where the driver would lose
    // them; the program runs it under the progress window, so it can be stopped (which then stops
    // the transaction call with its error). Unset: the rows are read at once.
    using TReadToEnd = std::function<void(TQuery &query)>;
    void SetReadToEnd(TReadToEnd readToEnd) { FReadToEnd = std::move(readToEnd); }

    // Test hook: every SQL text sent through this connection (queries, commands) passes through
    // TRANSLATOR first. SQL run from inside the translator is sent unchanged.
    using TSqlTranslator = std::function<QString(const QString &sql)>;
    void SetSqlTranslator(TSqlTranslator translator) { FTranslator = std::move(translator); }
    // The text to send for SQL: the translator's result, or SQL itself.
    QString TranslateSql(const QString &sql);

    // A new statement handle on the open connection, with the connection's command time-out. Like
    // every use of the connection, it stops the queries' reading ahead first.
    odbc::THandle NewStatement();
    // Runs TEXT (already translated) on STMT with SQLExecDirect; returns the ODBC return code.
    // Raises, sending nothing, when the driver would run TEXT as several statements, or in
    // read-only mode when TEXT calls a function that writes past a read-only session; in read-only
    // mode the session's read-only state is set again first. The call runs under the watchdog with
    // STMT's time-out (see TWatchdog) and raises the time-out message when that ended it.
    // WHOLERESULT runs TEXT at once and reads its result whole, past the driver's cursor or lazy
    // stepping, which a statement that changes data cannot go through.
    short ExecDirect(odbc::THandle &stmt, const QString &text, bool wholeResult = false);
    // The number of result columns the driver gives for SQL, prepared (with the checks of
    // ExecDirect) and not run: 0 for a statement that returns no rows.
    int ResultColumns(const QString &sql);
    // Prepares TEXT (already translated) on STMT with SQLPrepare, with the checks of ExecDirect;
    // returns the ODBC return code.
    short Prepare(odbc::THandle &stmt, const QString &text);
    // Runs CALL, an ODBC call on STMT (null: on the connection) that waits on the server, under
    // the watchdog with a time-out of SECONDS; raises the time-out message when that ended it.
    // A failure that is the driver's or the server's own time-out (the query time-out, a lock
    // wait past it) raises the same message.
    // Where the calling thread has a wait pump (TWaitPump), the call runs on the helper thread
    // while the pump keeps the window alive; a pump that raises cancels the call.
    template <typename Fn> short Watched(void *stmt, int seconds, Fn call)
    {
        FWatchdog.Arm(stmt, seconds);
        short rc = -1;
        if (TWaitPump::Active()) {
            try {
                TWaitScope waiting(*this);
                RunPumped([&] { rc = call(); }, [stmt] {
                    if (stmt)
                        SQLCancel(stmt);
                });
            } catch (...) {
                FWatchdog.Disarm();
                throw;
            }
        } else {
            rc = call();
        }
        if (FWatchdog.Disarm() || (rc == -1 && seconds > 0 && stmt && TimeOutFailure(stmt)))
            TimedOut(stmt, seconds);
        return rc;
    }
    // Notes the failure of a call on HANDLE (of HANDLETYPE): when it left the connection dead (the
    // driver's communication states 08xxx, the server's shutdown states 57P0x, or the driver's
    // own verdict), the connection counts as lost.
    void NoteFailure(short handleType, void *handle);
    // True when the open connection is lost: its sockets were cut, a call failed for good, or the
    // driver reports it dead (a use of the connection: it stops the reading ahead first).
    bool ConnectionDead();
    // Why the connection counts as lost, in Japanese (empty while it does not).
    QString LostCause();
    // How the driver reads a text (where it cuts statements).
    TSqlDialect Dialect() const { return FDialect; }
    // How the server reads a text now: the dialect with the session's string setting, read again
    // from the session when anything ran since it was last read (within TIMEOUTSECONDS, -1: the
    // command time-out). Raises when it cannot be read.
    TSqlSyntax Syntax(int timeoutSeconds = -1);
    // What differs between the databases and drivers, for the open connection.
    const TDbTraits &Traits() const { return FTraits; }
    // Changes whenever a transaction begins or ends or the connection opens: statements prepared
    // under another value may have been discarded by the driver.
    quint64 TransactionGeneration() const { return FTransactionGeneration; }
    // True when a transaction's start and end leave the driver's prepared statements usable.
    bool KeepsStatements() const { return !FCursorsLostOnBegin && !FCursorsLostOnCommit && !FCursorsLostOnRollback; }

    // True when text goes to the driver as UTF-8 through its narrow entry points (statements and
    // parameters), false when as UTF-16 through the wide ones.
    bool NarrowText() const { return FNarrowSql; }
    // True when result text is read as UTF-8 (SQL_C_CHAR), false when as UTF-16 (SQL_C_WCHAR).
    bool NarrowFetch() const { return FNarrowFetch; }
    // The driver's SQLGetInfo answers: a text, and a number (SQLUINTEGER).
    QString InfoText(unsigned short what);
    unsigned long InfoNumber(unsigned short what);

    // Raises unless the connection is open.
    void CheckConnected() const;

    // The reference-mode check alone on TEXT (nothing of it runs): the message that refuses it, or
    // empty when it may run.
    QString ReferenceRefusal(const QString &text);
    // True when TEXT is one query that only reads: its first word reads and the reference-mode
    // check passes it (nothing of it runs). False when the check refuses it or cannot tell; a
    // time-out or a lost connection is raised.
    bool ReadsOnly(const QString &text);

    // While one lives, the thread that uses the connection waits on it and runs its wait pump: a
    // use of the connection from the events the pump lets run is refused (Claim raises).
    class TWaitScope
    {
    public:
        explicit TWaitScope(TConnection &connection) : FConnection(connection) { ++FConnection.FWaiting; }
        ~TWaitScope() { --FConnection.FWaiting; }
        TWaitScope(const TWaitScope &) = delete;
        TWaitScope &operator=(const TWaitScope &) = delete;

    private:
        TConnection &FConnection;
    };

    // While one lives, the program's own SQL (fixed texts, never the user's text, a condition or a
    // variable's value) skips the read-only check; the session's read-only state is still set again
    // before each statement.
    class TTrustedSql
    {
    public:
        explicit TTrustedSql(TConnection &connection) : FConnection(connection) { ++FConnection.FTrusted; }
        ~TTrustedSql() { --FConnection.FTrusted; }
        TTrustedSql(const TTrustedSql &) = delete;
        TTrustedSql &operator=(const TTrustedSql &) = delete;

    private:
        TConnection &FConnection;
    };

private:
    friend class TQuery;
    // The queries on this connection: closed with it, detached when it is destroyed, and read to
    // their end before a transaction starts or ends where the driver would otherwise lose their
    // unread rows.
    void AddQuery(TQuery *query);
    void RemoveQuery(TQuery *query);
    void SaveCursors(bool needed);
    // The checks and the read-only re-assertion before TEXT is sent (within a time-out of
    // SECONDS); returns the text to send.
    QString GuardText(const QString &text, int seconds);
    void AssertReadOnly(int seconds);
    // Read-only mode: raises with a message naming what TEXT would run that is not known to change
    // nothing, judged by the database's own expansion of the statement (its plan or program).
    void CheckReadOnlyText(const QString &text, const TSqlSyntax &syntax);
    // Runs the connection's own SQL (no checks, no translation) and returns the text of the first
    // COLUMNS columns of every row.
    QList<QStringList> InternalRows(const QString &sql, int columns);
    // Raises the message of a call the watchdog ended.
    [[noreturn]] void TimedOut(void *stmt, int seconds);
    // True when the failure of the last call on STMT is a time-out: the ODBC state HYT00, the
    // server's cancel for its statement time-out, SQLite's busy database.
    bool TimeOutFailure(void *stmt) const;
    // True when the failure of the last call on STMT is SQLite's lock held by another connection.
    bool LockFailure(void *stmt) const;
    // On SQLite, makes a lock wait of statement TEXT (run as ExecDirect's WHOLERESULT says) end
    // with the time-out of SECONDS (the driver's own wait ignores the cancel).
    void SetLockWait(int seconds, const QString &text, bool wholeResult = false);
    // Ends the transaction with SQLEndTran under the watchdog.
    short EndTran(short completion);
    // Raises the database's reason for the failed SQLEndTran just called.
    [[noreturn]] void EndTranFailed();

    // Every use of the connection begins here: it stops the worker threads of the queries (but
    // READER's own), so that one thread at a time calls the driver, and raises unless the
    // connection is open (when CONNECTED).
    void Claim(const TQuery *reader = nullptr, bool connected = true);
    std::vector<TQuery *> FQueries;
    bool FCursorsLostOnBegin = false;
    bool FCursorsLostOnCommit = false;
    bool FCursorsLostOnRollback = false;
    bool FNarrowSql = false;
    bool FNarrowFetch = false;
    void *FEnv = nullptr;
    void *FDbc = nullptr;
    bool FConnected = false;
    bool FReadOnly = false;
    bool FInTransaction = false;
    quint64 FTransactionGeneration = 0;
    bool FTranslating = false;
    bool FAsserting = false;
    int FTrusted = 0;
    int FWaiting = 0; // waits in progress (TWaitScope)
    TWatchdog FWatchdog;
    bool FLost = false; // a call failed for good: the session is gone
    QString FLostState;  // the ODBC state that told so (empty: the cut, or the driver's verdict)
    int FCutAfter = 0;   // the time-out, in seconds, of the call the watchdog cut
    QString FLastTimeOut; // the message of the last call ended by a time-out
    qint64 FLockWait = -1; // SQLite's busy time-out as last set, in milliseconds

    TSqlDialect FDialect = TSqlDialect::Whole;
    bool FStandardStrings = true; // PostgreSQL's standard_conforming_strings as last read
    bool FStringsStale = true;    // something ran that may have changed it since
    TDbTraits FTraits;
    int FConnectionTimeout = 300;
    int FCommandTimeout = 120;
    QString FDbmsName;
    TSqlTranslator FTranslator;
    TReadToEnd FReadToEnd;
};

} // namespace zarn
