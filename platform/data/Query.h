#pragma once
#include "DataSet.h"
#include <QStringList>

namespace zarn {

class TConnection;
class TStatement;

// A query on a connection (the program's `Query1`, `Query2`, `Query3`): SQL text as lines, opened
// as a result set or executed as a command. The text goes to the driver as it stands: lines
// joined by CR LF, no placeholder rewriting.
class TQuery : public TDataSet {
    Q_OBJECT
public:
    explicit TQuery(TConnection *connection = nullptr, QObject *parent = nullptr);
    ~TQuery() override;

    // The connection the query runs on.
    TConnection *Connection() const { return FConnection; }
    void SetConnection(TConnection *connection)
    {
        Close();
        FConnection = connection;
    }

    // The SQL lines; editable in place while the query is closed.
    QStringList &SQL() { return FSQL; }
    const QStringList &SQL() const { return FSQL; }
    void SetSQL(const QStringList &lines) { FSQL = lines; }
    // The text sent to the driver: the lines joined by CR LF.
    QString SQLText() const { return FSQL.join(QStringLiteral("\r\n")); }

    // Statement time-out in seconds (default 120; 0 = none).
    int CommandTimeout() const { return FCommandTimeout; }
    void SetCommandTimeout(int seconds) { FCommandTimeout = seconds; }

    // Runs the SQL and opens its result set on the first record. Raises the driver's error.
    void Open();
    // Closes the result set and frees the statement.
    void Close() override;
    // Runs the SQL as a command; returns the number of rows it changed (-1 when unknown).
    int ExecSQL();
    // Rows changed by the last ExecSQL.
    int RowsAffected() const { return FRowsAffected; }

    // True when the result's records can be stored back: one identifiable base table, every record
    // locatable, and the connection not read-only.
    bool CanModify() const override { return FCanModify; }

protected:
    bool DoFetch(int count, std::vector<TRecord *> &append) override;
    void DoPostInsert(const TRecord &values) override;
    void DoPostUpdate(const TRecord &original, const TRecord &values) override;
    void DoDelete(const TRecord &original) override;

private:
    TConnection *FConnection;
    QStringList FSQL;
    int FCommandTimeout = 120;
    int FRowsAffected = -1;
    bool FCanModify = false;
    std::unique_ptr<TStatement> FStatement;
};

} // namespace zarn
