#pragma once
#include "FieldType.h"
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

namespace zarn {

class TDataSet;
struct TRecord;
class TRecordPool;

// The states of a data set: closed, browsing, editing the current record, inserting a new one.
enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// A record's identity in its data set. Stays valid while records are inserted, appended or
// deleted elsewhere; invalid once its own record is deleted or the data set is closed.
struct TBookmark {
    quint64 Id = 0;
    mutable int Hint = -1; // the record's index when last seen; only speeds up the look-up
    bool IsNull() const { return Id == 0; }
    bool operator==(const TBookmark &other) const { return Id == other.Id; }
    bool operator!=(const TBookmark &other) const { return Id != other.Id; }
};

// One column of a data set. Reads and writes the data set's current record.
class TField {
public:
    // The column name as the driver reports it (duplicates allowed).
    const QString &FieldName() const { return FFieldName; }
    // The label shown in grid titles; empty unless set.
    const QString &DisplayLabel() const { return FDisplayLabel; }
    void SetDisplayLabel(const QString &label) { FDisplayLabel = label; }
    // The display label, or the field name when there is none.
    const QString &DisplayName() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    // The field type, mapped from the column's ODBC SQL type.
    TFieldType DataType() const { return FDataType; }
    // Characters for text types, bytes for binary types, precision for BCD, 0 for the others.
    int Size() const { return FSize; }
    // Decimal digits (scale) of numeric columns.
    int Scale() const { return FScale; }
    // True when the column is NOT NULL (as far as the driver knows).
    bool Required() const { return FRequired; }
    // The column's ODBC SQL type and the driver's type name.
    int SqlType() const { return FSqlType; }
    const QString &TypeName() const { return FTypeName; }
    // Base table and column of the column, empty for expressions (SQL_DESC_BASE_*), and the base
    // table's schema (SQL_DESC_SCHEMA_NAME).
    const QString &BaseTableName() const { return FBaseTableName; }
    const QString &BaseSchemaName() const { return FBaseSchemaName; }
    const QString &BaseColumnName() const { return FBaseColumnName; }
    // True for a SQLite column computed by an expression: the database declares no type for it
    // (the driver names a text type) and each value keeps the type it has.
    bool FreeType() const { return FFreeType; }
    // The field's position in the data set's field order (grid column k shows field k).
    int Index() const;
    // The data set the field belongs to.
    TDataSet *DataSet() const { return FDataSet; }

    // True when the current record's value is NULL (also when the data set has no record).
    bool IsNull() const;
    // The value as text: empty for NULL; numbers as the database writes them; dates "yyyy/MM/dd",
    // times "hh:mm:ss", date-times "yyyy/MM/dd hh:mm:ss" (with ".zzz" when there are
    // milliseconds); binary values as hexadecimal digits.
    QString AsString() const;
    // The value as text the database reads back as the same value: the own text (AsString), with
    // what the driver leaves out of it put back (a PostgreSQL timestamptz's offset, a date's era:
    // "2024/11/03 01:30:00-04", "0044/03/15 BC"). Raises when the data set cannot be sure of it.
    QString ExactText() const;
    // ExactText, and the whole stored text where the value read cut part of it off.
    QString WholeText() const;
    // The value as a date-time (dates at midnight, times on 1899-12-30); invalid for NULL.
    QDateTime AsDateTime() const;
    // The value as a variant of the field's type: qint64, double, QString (BCD keeps its exact
    // text), QDate, QTime, QDateTime, QByteArray, bool; a null QVariant for NULL.
    QVariant Value() const;
    // The value as an integer (0 for NULL); raises when the value is not a number.
    qint64 AsInteger() const;
    // The current record's value as stored, for a type whose text (AsString) is those bytes read
    // as UTF-8: true with the bytes; false for NULL and for the other types (dates, booleans,
    // binary values).
    bool StoredText(const char *&data, qsizetype &len) const;
    // The current record's value as stored, where nothing of the exact value is left out of it
    // (ExactText is then the own text of these bytes): true with the bytes; false for NULL and for a
    // value whose exact text is read elsewhere. Errors as ExactText raises them.
    bool StoredExact(const char *&data, qsizetype &len) const;

    // Sets the value from text, converted to the field's type. Needs the data set in edit or insert
    // state. Raises, naming the field and the text, when the text does not convert or is longer
    // than the field's size. An empty text sets NULL, except for the character types.
    void SetAsString(const QString &text);
    // Sets the value from a variant (a null variant sets NULL); same rules as SetAsString.
    void SetValue(const QVariant &value);
    // Sets NULL.
    void Clear();

private:
    friend class TDataSet;
    friend class TQuery;
    TField(TDataSet *dataSet, int column) : FDataSet(dataSet), FColumn(column) {}

    TDataSet *FDataSet;
    int FColumn; // position of the value in the stored records (never changes)
    bool FInteger64 = false; // an integer type the database keeps in 64 bits whatever its name
    QString FFieldName;
    QString FDisplayLabel;
    TFieldType FDataType = ftUnknown;
    int FSize = 0;
    int FScale = 0;
    bool FRequired = false;
    bool FFreeType = false;
    int FSqlType = 0;
    QString FTypeName;
    QString FBaseTableName;
    QString FBaseSchemaName;
    QString FBaseColumnName;
    bool FDriverReadOnly = false; // the driver marks the column read-only (SQL_DESC_UPDATABLE)
};

// A result set held on the client: records are fetched on demand in row arrays and kept compactly.
// Navigation follows the program's data set rules: Bof is set on open, after First and after a
// Prior that fails at the first record; Eof after a Next that fails at the last record and after
// Last; both are set on an empty result.
class TDataSet : public QObject {
    Q_OBJECT
public:
    explicit TDataSet(QObject *parent = nullptr);
    ~TDataSet() override;

    // True while the data set is open.
    bool Active() const { return FState != dsInactive; }
    // Closes the data set, discarding a pending edit; does nothing when closed.
    virtual void Close();
    // The data set's state.
    TDataSetState State() const { return FState; }

    // Moves to the first record; Bof set, Eof set only when there is no record.
    void First();
    // Moves to the next record, fetching more when needed; at the last record sets Eof instead.
    void Next();
    // Moves to the previous record; at the first record sets Bof instead.
    void Prior();
    // Fetches every record and moves to the last; Eof set.
    void Last();
    // Moves DISTANCE records forward (negative: backward) as Next/Prior would; returns the
    // number of records actually moved.
    int MoveBy(int distance);
    // End-of-data and beginning-of-data flags.
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    // True when the data set holds no record (fetching one to find out).
    bool IsEmpty();

    // 1-based number of the current record; 0 when there is none.
    int RecNo() const;
    // Moves to record number RECNO (1-based), fetching as needed.
    void SetRecNo(int recNo);
    // Number of records, fetching every remaining one first.
    int RecordCount();
    // Number of records held so far (the rows fetched plus those inserted).
    int LoadedCount() const { return int(FRecords.size()); }
    // True once the driver has delivered every row.
    bool AllFetched() const { return FAllFetched; }
    // Fetches up to COUNT more rows; returns the number fetched (0 at the end).
    int FetchMore(int count);

    // The current record's bookmark (null when there is none).
    TBookmark GetBookmark() const;
    // The bookmark of loaded record ROW (0-based) without moving; null outside the loaded records.
    TBookmark BookmarkAt(int row) const;
    // Makes the bookmarked record current; raises when it no longer exists.
    void GotoBookmark(const TBookmark &bookmark);
    // True when the bookmarked record still exists.
    bool BookmarkValid(const TBookmark &bookmark) const;
    // 0-based index of the bookmarked record, -1 when it no longer exists.
    int IndexOfBookmark(const TBookmark &bookmark) const;

    // Fields in their current order.
    int FieldCount() const { return int(FFields.size()); }
    TField *Fields(int index) const { return FFields.at(index); }
    // The first field named NAME (letter case ignored), or null.
    TField *FindField(const QString &name) const;
    // The first field named NAME; raises when there is none.
    TField *FieldByName(const QString &name) const;
    // Moves the field at position FROM to position TO (a grid column move).
    void MoveField(int from, int to);

    // Reading any loaded record without moving (for the grid): ROW is 0-based, FIELD a position in
    // the current field order.
    bool CellIsNull(int row, int field) const;
    QString CellText(int row, int field) const;
    // 0-based index of the current record, -1 when there is none.
    int CurrentIndex() const { return FCurrent; }

    // Editing. True when the records can be stored back to the database.
    virtual bool CanModify() const { return false; }
    // Why the records cannot be stored back (empty when they can); Edit, Insert, Append and
    // Delete raise it.
    virtual QString ModifyRefusal() const;
    // True when the field at position FIELD can be written back (its base column is certain).
    bool CanModifyField(int field) const;
    // True when a new record leaves the field at position FIELD to the database unless a value is
    // given for it: a column the database numbers (an identity BY DEFAULT). A duplicate does not
    // copy it.
    bool NumberedByDatabase(int field) const;

    // A loop that walks every record may let the data set read the next records ahead on a worker
    // thread (see TReadAhead); records read ahead and not yet reached stay for the next reads.
    virtual void BeginReadAhead() {}
    virtual void EndReadAhead() {}
    // Puts the current record in edit state.
    void Edit();
    // Inserts a new empty record before the current one and puts it in insert state.
    void Insert();
    // Appends a new empty record at the end (fetching the rest first) in insert state.
    void Append();
    // Stores the pending record in the database; on failure raises and leaves it pending.
    void Post();
    // Discards the pending record's changes (an inserted record disappears).
    void Cancel();
    // Deletes the current record in the database and from the data set.
    void Delete();
    // True when a field of the pending record was set.
    bool Modified() const { return FModified; }
    // True when record ROW (0-based) is the pending one.
    bool IsPendingRow(int row) const;

    // Called after every move of the current record (the program's after-scroll event).
    std::function<void(TDataSet *)> OnAfterScroll;

    // While a long loop moves the data set record by record, the controls showing it pause: the
    // afterScroll signal that the grid and the status bar follow is held back (OnAfterScroll still
    // runs) and controlsEnabled(false) asks them not to repaint. The last EnableControls sends
    // controlsEnabled(true), then afterScroll once when a move was held. Calls nest.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FControlsDisabled > 0; }

signals:
    // The records at FIRST..FIRST+COUNT-1 are about to appear / have appeared.
    void recordsAboutToBeInserted(int first, int count);
    void recordsInserted(int first, int count);
    // The records at FIRST..FIRST+COUNT-1 are about to go / have gone.
    void recordsAboutToBeRemoved(int first, int count);
    void recordsRemoved(int first, int count);
    // The values of record ROW changed.
    void recordChanged(int row);
    // Field FROM is about to move / has moved to position TO.
    void fieldAboutToMove(int from, int to);
    void fieldMoved(int from, int to);
    // Everything changed: opened or closed.
    void aboutToReset();
    void reset();
    // The current record or the state changed.
    void afterScroll();
    void stateChanged();
    // The controls showing the data set may repaint again (true) or should pause (false).
    void controlsEnabled(bool enabled);

protected:
    // Fetches up to COUNT rows from the driver into APPEND; returns false at the end of the data.
    // On failure it raises with the rows read before it left in APPEND.
    virtual bool DoFetch(int count, std::vector<TRecord *> &append);
    // Store a pending record in the database (a new one, or VALUES in place of ORIGINAL) and
    // delete one; each raises the database's error and changes nothing on failure. DoPostInsert
    // and DoPostUpdate return the record as the database stored it (with the values it filled in
    // or a trigger changed), or null to keep VALUES.
    virtual TRecord *DoPostInsert(const TRecord &values);
    virtual TRecord *DoPostUpdate(const TRecord &original, const TRecord &values);
    virtual void DoDelete(const TRecord &original);
    // True when storage column COLUMN can be written back, the records being modifiable.
    virtual bool ColumnWritable(int) const { return true; }
    // True when the database numbers storage column COLUMN for a new record given no value for it.
    virtual bool ColumnNumbered(int) const { return false; }
    // The current record's value of storage column COLUMN in the database's own form where the
    // stored bytes leave part of it out: true with that form in STORED; false where the stored
    // bytes are exact. Raises when the value cannot be told for sure.
    virtual bool ExactValue(int, QByteArray &) const { return false; }
    // The current record's stored value of storage column COLUMN where the value read cut part of
    // it off (a text holding NUL): true with the whole value in STORED. Costs a statement; false
    // where it cannot be told.
    virtual bool WholeValue(int, QByteArray &) const { return false; }
    // True when the current record's value of storage column COLUMN was set since Edit, Insert or
    // Append (a new record's values all count as set).
    bool PendingValue(int column) const;
    // Sets up the fields (called by an opening subclass), then makes the data set browse.
    TField *AddField(int column);
    void OpenFinished();
    void ClearData();

    std::vector<TField *> FFields; // current order
    std::vector<TField *> FColumns; // storage order
    std::vector<TRecord *> FRecords;
    std::unique_ptr<TRecordPool> FPool; // memory of the fetched records
    int FCurrent = -1;
    bool FBof = true;
    bool FEof = true;
    bool FAllFetched = true;
    TDataSetState FState = dsInactive;
    bool FModified = false;
    quint64 FNextId = 1;

private:
    friend class TField;
    int FControlsDisabled = 0;
    bool FScrollHeld = false;
    bool EnsureLoaded(int index);
    void DoAfterScroll();
    void CheckActive() const;
    void CheckBrowse();
    const TRecord *CurrentRecord() const;

    struct TEditBuffer;
    std::unique_ptr<TEditBuffer> FEdit; // the pending record's values
    void SetFieldBytes(int column, bool null, const QByteArray &bytes);

protected:
    // True when storage column COLUMN of the pending record was set since Edit, Insert or Append.
    bool FieldChanged(int column) const;

private:
    const char *ValueOf(int row, int column, qsizetype &len, bool &null) const;
};

// Calls BEGIN on a data set for a scope and END when it ends (unless the data set is gone).
template <void (TDataSet::*Begin)(), void (TDataSet::*End)()> class TDataSetScope {
public:
    explicit TDataSetScope(TDataSet *dataSet) : FDataSet(dataSet)
    {
        if (FDataSet)
            (FDataSet->*Begin)();
    }
    ~TDataSetScope()
    {
        if (FDataSet)
            (FDataSet.data()->*End)();
    }
    TDataSetScope(const TDataSetScope &) = delete;
    TDataSetScope &operator=(const TDataSetScope &) = delete;

private:
    QPointer<TDataSet> FDataSet;
};

// Holds a data set's controls (DisableControls) for a scope.
using TControlsDisabled = TDataSetScope<&TDataSet::DisableControls, &TDataSet::EnableControls>;
// Lets a data set read ahead (BeginReadAhead) for a scope.
using TReadAhead = TDataSetScope<&TDataSet::BeginReadAhead, &TDataSet::EndReadAhead>;

} // namespace zarn
