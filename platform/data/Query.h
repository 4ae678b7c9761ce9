#pragma once
#include "DataSet.h"
#include <QStringList>
#include <QTimeZone>
#include <optional>
#include <map>

namespace zarn {

class TConnection;
class TRowReader;
namespace odbc {
class THandle;
}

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
    void SetConnection(TConnection *connection);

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
    // WHOLERESULT runs it as one call that reads its result whole (TConnection::ExecDirect), which
    // a cancel can end wherever the reading stands.
    void Open(bool wholeResult = false);
    // Closes the result set and frees the statement.
    void Close() override;
    // Runs the SQL as a command; returns the number of rows it changed (-1 when unknown).
    qint64 ExecSQL();

    // True when the result's records can be stored back: the columns come from one base table
    // (and the statement reads that table alone), every record can be located by a primary or
    // unique key in the result or else by its original values, and the connection is not
    // read-only.
    bool CanModify() const override;
    // Why the records cannot be stored back; empty when they can.
    QString ModifyRefusal() const override;

    // Reads the next row sets on a worker thread while held, so that the driver's fetch runs beside
    // the loop that uses the records. Only result sets read into bound buffers read ahead.
    void BeginReadAhead() override;
    void EndReadAhead() override;

    // A parameter of a statement that stores records (not part of the public interface).
    struct TParam;

protected:
    friend class TConnection;
    bool DoFetch(int count, std::vector<TRecord *> &append) override;
    TRecord *DoPostInsert(const TRecord &values) override;
    TRecord *DoPostUpdate(const TRecord &original, const TRecord &values) override;
    void DoDelete(const TRecord &original) override;
    bool ColumnWritable(int column) const override;
    bool ColumnNumbered(int column) const override;
    bool ExactValue(int column, QByteArray &stored) const override;
    bool WholeValue(int column, QByteArray &stored) const override;
    // A timestamptz value's exact text, offset included, from the zone the result was read in;
    // false where that zone does not tell one instant.
    bool OffsetFromZone(int column, QByteArray &stored) const;

private:
    struct TUpdatePlan;
    const TUpdatePlan &Plan() const;
    // Runs a generated statement with its parameters (column values of records); returns the rows
    // it changed. With READ, the row a statement of one row returns (RETURNING) is read into *READ.
    qint64 RunUpdate(const QString &sql, const QList<TParam> &params, TRecord **read = nullptr,
                     quint32 id = 0) const;
    // Runs an UPDATE or DELETE that must change exactly one row; otherwise undoes it and raises.
    // WHERE (with WHEREPARAMS) is the statement's condition: when nothing changed it tells a row the
    // database kept as it was (a trigger) from one gone or changed by another user.
    void RunOnOne(const QString &sql, const QList<TParam> &params, const QString &where,
                  const QList<TParam> &whereParams, TRecord **read = nullptr, quint32 id = 0) const;
    // The one row whose COLUMNS hold the values of VALUES (null when none or several).
    TRecord *ReadByValues(const TRecord &values, const std::vector<int> &columns) const;
    // The statement that ran "SELECT LIST" over the table's rows whose COLUMNS hold the values of
    // VALUES.
    odbc::THandle SelectLocated(const QString &list, const TRecord &values, const std::vector<int> &columns) const;
    // Raises when COLUMN cannot be written: its base column is not certain.
    void CheckWritable(int column) const;
    // Notes the session's time zone and float digits when the result holds a column read with them.
    void NoteSessionZone();
    // Refuses to locate ORIGINAL by COLUMNS read inexactly where another record reads the same
    // (READING: to read values of it, not to change it).
    void CheckAlike(const TRecord &original, const std::vector<int> &columns, bool reading = false) const;
    // The columns that locate ORIGINAL: the key, or all comparable values when a key value is NULL.
    std::vector<int> LocateColumns(const TRecord &original, bool reading = false) const;
    QString LocateClause(const TRecord &original, const std::vector<int> &columns,
                         QList<TParam> &params) const;
    // The row read back after VALUES was inserted through the executed statement STMT (null when
    // it cannot be told).
    TRecord *ReadBack(const odbc::THandle &stmt, const TRecord &values, const std::vector<int> &set) const;
    // A record of the storage columns of the current row of STMT, read as the fetch reads them.
    TRecord *ReadRow(void *stmt, quint32 id) const;
    // The list of the storage columns a statement reads a stored row back with (NULL for a column
    // no name reaches), and ROW with those columns taken from VALUES (ROW is freed).
    QString ReadList() const;
    TRecord *KeepUnread(TRecord *row, const TRecord &values) const;
    // ROW as the table holds it now where a trigger or rule may have changed it after the statement
    // returned it: read again by its key (ROW is freed then); ROW itself otherwise.
    TRecord *Reread(TRecord *row) const;

    // Stops the worker thread reading ahead, if any; the row sets it read stay for DoFetch.
    void StopReadAhead();
    // Fetches up to COUNT rows into APPEND, as DoFetch.
    bool FetchRows(int count, std::vector<TRecord *> &append);
    // Puts the database's word for an infinite date or date-time into RECORDS from FIRST on, where
    // the driver gave a date of its own for it.
    void ReadInfinities(std::vector<TRecord *> &records, size_t first);

    TConnection *FConnection;
    QStringList FSQL;
    int FReadAheadHolds = 0;
    int FCommandTimeout = 120;
    QString FOpenedText; // the text the result was opened with
    mutable QTimeZone FZone; // FSessionZone, for the offsets of the values read in it
    mutable QString FZoneName;
    QString FSessionZone; // the session's time zone when the result was opened (PostgreSQL)
    int FFloatDigits = 1; // the session's extra_float_digits then: below 1 floats read rounded
    std::unique_ptr<TRowReader> FReader;
    mutable std::unique_ptr<TUpdatePlan> FPlan;
    // The exact texts of the inexact columns of record FExactId (0: none read), NULL as a null array.
    mutable quint32 FExactId = 0;
    mutable std::vector<QByteArray> FExactValues;
    // The stored bytes of the text columns of record FWholeId (0: none read); absent: not a text.
    mutable quint32 FWholeId = 0;
    mutable std::vector<std::optional<QByteArray>> FWholeValues;
    // Per date column asked: whether its table holds a date before Christ.
    mutable std::map<int, bool> FBcDates;
};

} // namespace zarn
