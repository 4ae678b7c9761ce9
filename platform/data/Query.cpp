#include "Query.h"

#include "Connection.h"
#include "Odbc.h"
#include "QueryPlan.h"
#include "Record.h"
#include "RowReader.h"
#include "platform/sql/DbTraits.h"
#include "platform/sql/SqlText.h"
#include "platform/ui/Errors.h"
#include <algorithm>
#include <cstring>

namespace zarn {

using namespace odbc;

TQuery::TQuery(TConnection *connection, QObject *parent) : TDataSet(parent), FConnection(nullptr)
{
    SetConnection(connection);
}

TQuery::~TQuery()
{
    FReader.reset();
    if (FConnection)
        FConnection->RemoveQuery(this);
}

void TQuery::SetConnection(TConnection *connection)
{
    Close();
    if (FConnection)
        FConnection->RemoveQuery(this);
    FConnection = connection;
    if (FConnection)
        FConnection->AddQuery(this);
}

void TQuery::BeginReadAhead()
{
    if (FReadAheadHolds++ == 0 && FReader) {
        FConnection->Claim(this, false); // the other queries' workers stop: one reader at a time
        FReader->Start();
    }
}

void TQuery::EndReadAhead()
{
    if (FReadAheadHolds > 0 && --FReadAheadHolds == 0)
        StopReadAhead();
}

void TQuery::StopReadAhead()
{
    if (FReader)
        FReader->Stop();
}

void TQuery::Close()
{
    FReader.reset();
    TDataSet::Close();
    FPlan.reset();
    FExactId = 0;
    FWholeId = 0;
    FBcDates.clear();
    FOpenedText.clear();
}

qint64 TQuery::ExecSQL()
{
    Close();
    if (!FConnection)
        throw EZarnError(QStringLiteral("接続が設定されていません。"));
    return FConnection->Execute(SQLText(), FCommandTimeout);
}

void TQuery::Open(bool wholeResult)
{
    Close();
    if (!FConnection)
        throw EZarnError(QStringLiteral("接続が設定されていません。"));
    odbc::THandle handle = FConnection->NewStatement();
    handle.SetTimeout(FCommandTimeout);
    const QString text = FConnection->TranslateSql(SQLText());
    auto st = std::make_unique<TRowReader>(std::move(handle));
    st->Narrow = FConnection->NarrowFetch();
    SQLHSTMT h = st->Stmt;
    // A statement that changes data (a WITH, a RETURNING list) cannot run through the driver's
    // cursor: its result is read whole.
    const bool whole = wholeResult || IsDataCommand(text, FConnection->Syntax());
    SQLRETURN rc = FConnection->ExecDirect(st->Stmt, text, whole);
    if (rc != SQL_NO_DATA)
        st->Stmt.Check(rc, "SQLExecDirect");
    SQLSMALLINT cols = 0;
    for (;;) {
        if (rc != SQL_NO_DATA)
            st->Stmt.Check(SQLNumResultCols(h, &cols), "SQLNumResultCols");
        if (cols > 0)
            break;
        rc = st->Stmt.MoreResults();
        if (rc == SQL_NO_DATA)
            throw EZarnError(QStringLiteral("SQLが結果セットを返しませんでした。"));
        st->Stmt.Check(rc, "SQLMoreResults");
    }

    const SQLUINTEGER gd = SQLUINTEGER(FConnection->InfoNumber(SQL_GETDATA_EXTENSIONS));
    // Bound columns need a way to read a value the driver under-sized again: SQLGetData on a bound
    // column, and on a row of a block cursor unless rows are fetched one at a time.
    st->Refetch = (gd & SQL_GD_BOUND) && (gd & SQL_GD_ANY_COLUMN);
    const bool block = gd & SQL_GD_BLOCK;

    const bool sqlite = FConnection->Traits().IsSQLite();
    bool allBindable = st->Refetch;
    st->Columns.resize(size_t(cols));
    for (int i = 0; i < cols; ++i) {
        SQLWCHAR name[512] = {};
        SQLSMALLINT nameLen = 0, sqlType = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
        SQLULEN size = 0;
        st->Stmt.Check(SQLDescribeColW(h, SQLUSMALLINT(i + 1), name, 512, &nameLen, &sqlType, &size, &digits,
                                       &nullable),
                       "SQLDescribeCol");
        auto attrText = [&](SQLUSMALLINT what) {
            SQLWCHAR buf[512] = {};
            SQLSMALLINT len = 0;
            if (!Ok(SQLColAttributeW(h, SQLUSMALLINT(i + 1), what, buf, sizeof buf, &len, nullptr)))
                return QString();
            return FromW(buf);
        };
        auto attrNum = [&](SQLUSMALLINT what) {
            SQLLEN v = 0;
            if (!Ok(SQLColAttributeW(h, SQLUSMALLINT(i + 1), what, nullptr, 0, nullptr, &v)))
                return SQLLEN(0);
            return v;
        };
        const QString typeName = attrText(SQL_DESC_TYPE_NAME);
        const SQLSMALLINT reported = sqlType;
        sqlType = SQLSMALLINT(NormalizeSqlType(sqlType, typeName));
        if (sqlType == SQL_VARCHAR && reported != SQL_VARCHAR)
            size = 0; // a number read as its text: the size was its precision
        TFieldType type = FieldTypeFromSql(sqlType, attrNum(SQL_DESC_UNSIGNED) == SQL_TRUE,
                                           attrNum(SQL_DESC_AUTO_UNIQUE_VALUE) == SQL_TRUE);
        TField *f = AddField(i);
        // Some drivers (SQLite) report the name length in bytes: read up to the terminator.
        f->FFieldName = FromW(name);
        f->FDataType = type;
        f->FSqlType = sqlType;
        f->FScale = digits;
        f->FRequired = nullable == SQL_NO_NULLS;
        // SQLite keeps every integer in 64 bits, whatever the column's declared type.
        f->FInteger64 = sqlite;
        f->FTypeName = typeName;
        f->FBaseTableName = attrText(SQL_DESC_BASE_TABLE_NAME);
        f->FBaseColumnName = attrText(SQL_DESC_BASE_COLUMN_NAME);
        f->FBaseSchemaName = attrText(SQL_DESC_SCHEMA_NAME);
        SQLLEN updatable = SQL_ATTR_READWRITE_UNKNOWN;
        f->FDriverReadOnly = Ok(SQLColAttributeW(h, SQLUSMALLINT(i + 1), SQL_DESC_UPDATABLE, nullptr, 0, nullptr,
                                                 &updatable)) &&
                             updatable == SQL_ATTR_READONLY;
        // The SQLite driver names the column's database (main, temp, an attached one) as its
        // catalog: that database qualifies the table as a schema does.
        if (f->FBaseSchemaName.isEmpty() && FConnection->Traits().NamesDatabaseAsCatalog())
            f->FBaseSchemaName = attrText(SQL_DESC_CATALOG_NAME);
        f->FFreeType = sqlite && f->FBaseTableName.isEmpty() && FieldTypeTraits(type).Text;
        const TFieldSizing sizing = FieldTypeTraits(type).Sizing;
        if (sizing == szLength)
            f->FSize = size > 0 && size < 0x7fffffff ? int(size) : 0;
        else if (sizing == szPrecision)
            f->FSize = int(size);
        TRowReader::TColumn &c = st->Columns[size_t(i)];
        c.Type = type;
        int chars = BoundChars(type, size);
        // UTF-16 takes two bytes per character, UTF-8 at most three per UTF-16 unit.
        c.Width = SQLLEN(chars) * (st->Narrow ? 3 : SQLLEN(sizeof(SQLWCHAR)));
        if (!chars)
            allBindable = false;
    }

    if (allBindable)
        st->BindRows(block);
    FOpenedText = text;
    NoteSessionZone();
    FReader = std::move(st);
    try {
        OpenFinished();
    } catch (...) {
        Close();
        throw;
    }
}

bool TQuery::DoFetch(int count, std::vector<TRecord *> &append)
{
    const size_t first = append.size();
    const bool more = FetchRows(count, append);
    ReadInfinities(append, first);
    return more;
}

bool TQuery::FetchRows(int count, std::vector<TRecord *> &append)
{
    if (!FReader)
        return false;
    if (FConnection)
        FConnection->Claim(this); // one thread at a time on the connection
    TRowReader &st = *FReader;
    // A statement run meanwhile on the connection stopped the reading ahead (the exact text of a
    // date asks the database once): it goes on while the loop holds it.
    if (FReadAheadHolds > 0)
        st.Start();
    const int cols = int(st.Columns.size());
    st.Ends.resize(size_t(cols));
    st.Nulls.resize(size_t(cols));
    auto build = [&]() {
        const char *s = st.Scratch.Data.get();
        append.push_back(TRecord::Build(quint32(FNextId++), cols, [&](int i, const char *&p, qsizetype &len) {
            if (st.Nulls[size_t(i)])
                return false;
            qsizetype b = i ? st.Ends[size_t(i - 1)] : 0;
            p = s + b;
            len = st.Ends[size_t(i)] - b;
            return true;
        }, FPool.get()));
    };
    int got = 0;
    if (st.Bound) {
        while (got < count) {
            const int k = st.Next();
            if (k < 0) {
                FReader.reset(); // every row is here: free the driver's cursor
                return false;
            }
            struct TRelease {
                TRowReader &St;
                int Slot;
                ~TRelease() { St.Release(Slot); }
            } release{st, k};
            const TSlot &slot = st.Slot(k);
            QString rowError;
            size_t nextLong = 0;
            for (SQLULEN r = 0; r < slot.Count; ++r) {
                if (slot.Status[r] == SQL_ROW_NOROW)
                    continue;
                if (slot.Status[r] == SQL_ROW_ERROR) {
                    // The other rows are kept; the failed one is reported.
                    if (rowError.isEmpty())
                        rowError = QStringLiteral("%1行目のデータを読み込めませんでした。\n%2")
                                       .arg(LoadedCount() + int(append.size()) + 1)
                                       .arg(slot.RowDiag);
                    continue;
                }
                const char *row = st.RowAt(k, r);
                st.Scratch.Size = 0;
                for (int i = 0; i < cols; ++i) {
                    const TRowReader::TColumn &c = st.Columns[size_t(i)];
                    SQLLEN ind;
                    std::memcpy(&ind, row + c.IndAt, sizeof ind);
                    st.Nulls[size_t(i)] = ind == SQL_NULL_DATA;
                    if (ind != SQL_NULL_DATA && (ind == SQL_NO_TOTAL || ind >= c.Width)) {
                        // Read whole when the slot was filled.
                        while (nextLong < slot.Long.size() &&
                               (slot.Long[nextLong].Row < r ||
                                (slot.Long[nextLong].Row == r && slot.Long[nextLong].Column < i)))
                            ++nextLong;
                        if (nextLong < slot.Long.size() && slot.Long[nextLong].Row == r &&
                            slot.Long[nextLong].Column == i) {
                            const QByteArray &whole = slot.Long[nextLong].Bytes;
                            st.Scratch.Append(whole.constData(), size_t(whole.size()));
                        }
                    } else if (ind == SQL_NULL_DATA) {
                        // no bytes
                    } else if (st.Narrow) {
                        st.Scratch.Append(row + c.DataAt, size_t(ind));
                    } else {
                        AppendUtf8(st.Scratch, reinterpret_cast<const char16_t *>(row + c.DataAt),
                                   size_t(ind) / sizeof(SQLWCHAR));
                    }
                    st.Ends[size_t(i)] = qsizetype(st.Scratch.Size);
                }
                build();
                ++got;
            }
            if (!rowError.isEmpty())
                throw EZarnError(rowError);
        }
        return true;
    }
    while (got < count) {
        if (!st.FetchRow()) {
            FReader.reset(); // every row is here: free the driver's cursor
            return false;
        }
        build();
        ++got;
    }
    return true;
}

} // namespace zarn
