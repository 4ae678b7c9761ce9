#include "Query.h"

#include "Connection.h"
#include "Odbc.h"
#include "QueryPlan.h"
#include "Record.h"
#include "StatementText.h"
#include "platform/ui/Errors.h"
#include <algorithm>
#include <cstring>

namespace zarn {

using namespace odbc;

namespace {

// A growing byte buffer that is not cleared on growth (values are written over it).
struct TScratch {
    std::unique_ptr<char[]> Data;
    size_t Size = 0;
    size_t Capacity = 0;

    char *Reserve(size_t extra)
    {
        if (Size + extra > Capacity) {
            size_t cap = std::max(Size + extra, Capacity * 2 + 256);
            std::unique_ptr<char[]> bigger(new char[cap]);
            if (Size)
                std::memcpy(bigger.get(), Data.get(), Size);
            Data = std::move(bigger);
            Capacity = cap;
        }
        return Data.get() + Size;
    }
    void Append(const char *p, size_t n)
    {
        std::memcpy(Reserve(n), p, n);
        Size += n;
    }
};

// Appends UTF-16 text as UTF-8 (unpaired surrogates become U+FFFD).
void AppendUtf8(TScratch &out, const char16_t *s, size_t n)
{
    char *const begin = out.Reserve(n * 3);
    char *o = begin;
    for (size_t i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c < 0x80) {
            *o++ = char(c);
            continue;
        }
        if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
            continue;
        }
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
            continue;
        }
        if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        *o++ = char(0xE0 | (c >> 12));
        *o++ = char(0x80 | ((c >> 6) & 0x3F));
        *o++ = char(0x80 | (c & 0x3F));
    }
    out.Size += size_t(o - begin);
}

} // namespace

// The open statement of a result set and its row-array buffers.
class TStatement {
public:
    struct TColumn {
        TFieldType Type = ftUnknown;
        SQLLEN Width = 0; // bytes per row in the bound buffer (0: read unbound)
        std::vector<char> Buffer;
        std::vector<SQLLEN> Ind;
    };

    explicit TStatement(SQLHDBC dbc) : Stmt(dbc) {}
    THandle Stmt;
    std::vector<TColumn> Columns;
    bool Bound = false;      // columns bound to row arrays
    bool Narrow = false;     // text read as UTF-8 (SQL_C_CHAR) rather than UTF-16
    bool Refetch = false;    // a truncated bound value can be read again with SQLSetPos + SQLGetData
    SQLULEN RowsetSize = 1;
    SQLULEN RowsFetched = 0;
    std::vector<SQLUSMALLINT> Status;
    TScratch Scratch;
    std::vector<qsizetype> Ends;
    std::vector<char> Nulls;
    QString Text;
};

TQuery::TQuery(TConnection *connection, QObject *parent) : TDataSet(parent), FConnection(nullptr)
{
    SetConnection(connection);
}

TQuery::~TQuery()
{
    FStatement.reset();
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

void TQuery::Close()
{
    FStatement.reset();
    TDataSet::Close();
    FPlan.reset();
    FOpenedText.clear();
}

qint64 TQuery::ExecSQL()
{
    Close();
    if (!FConnection)
        throw EZarnError(QStringLiteral("接続が設定されていません。"));
    return FConnection->Execute(SQLText(), FCommandTimeout);
}

void TQuery::Open()
{
    Close();
    if (!FConnection)
        throw EZarnError(QStringLiteral("接続が設定されていません。"));
    FConnection->CheckConnected();
    SQLHDBC dbc = FConnection->Handle();
    const QString text = FConnection->TranslateSql(SQLText());
    auto st = std::make_unique<TStatement>(dbc);
    st->Narrow = FConnection->NarrowText();
    SQLHSTMT h = st->Stmt;
    if (FCommandTimeout > 0)
        SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(FCommandTimeout)), 0);
    // A WITH that changes data cannot run through the driver's cursor: its result is read whole.
    const bool whole = WritingWith(text, FConnection->Dialect()) != TWithWrite::None;
    SQLRETURN rc = FConnection->ExecDirect(h, text, FCommandTimeout, whole);
    if (rc != SQL_NO_DATA)
        st->Stmt.Check(rc, "SQLExecDirect");
    SQLSMALLINT cols = 0;
    for (;;) {
        if (rc != SQL_NO_DATA)
            st->Stmt.Check(SQLNumResultCols(h, &cols), "SQLNumResultCols");
        if (cols > 0)
            break;
        rc = SQLMoreResults(h);
        if (rc == SQL_NO_DATA)
            throw EZarnError(QStringLiteral("SQLが結果セットを返しませんでした。"));
        st->Stmt.Check(rc, "SQLMoreResults");
    }

    SQLUINTEGER gd = 0;
    SQLGetInfoW(dbc, SQL_GETDATA_EXTENSIONS, &gd, sizeof gd, nullptr);
    // Bound columns need a way to read a value the driver under-sized again: SQLGetData on a bound
    // column, and on a row of a block cursor unless rows are fetched one at a time.
    st->Refetch = (gd & SQL_GD_BOUND) && (gd & SQL_GD_ANY_COLUMN);
    const bool block = gd & SQL_GD_BLOCK;

    const bool sqlite = FConnection->DbmsName().contains(QLatin1String("SQLite"), Qt::CaseInsensitive);
    bool allBindable = st->Refetch;
    SQLLEN rowBytes = 0;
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
        sqlType = SQLSMALLINT(NormalizeSqlType(sqlType, typeName));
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
        const TFieldSizing sizing = FieldTypeTraits(type).Sizing;
        if (sizing == szLength)
            f->FSize = size > 0 && size < 0x7fffffff ? int(size) : 0;
        else if (sizing == szPrecision)
            f->FSize = int(size);
        TStatement::TColumn &c = st->Columns[size_t(i)];
        c.Type = type;
        int chars = BoundChars(type, size);
        // UTF-16 takes two bytes per character, UTF-8 at most three per UTF-16 unit.
        c.Width = SQLLEN(chars) * (FConnection->NarrowText() ? 3 : SQLLEN(sizeof(SQLWCHAR)));
        if (!chars)
            allBindable = false;
        rowBytes += c.Width + SQLLEN(sizeof(SQLLEN));
    }

    if (allBindable) {
        SQLULEN rows = block ? SQLULEN(std::clamp<SQLLEN>((256 * 1024) / std::max<SQLLEN>(rowBytes, 1), 16, 256)) : 1;
        if (Ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0)) &&
            Ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0))) {
            SQLULEN actual = 0;
            SQLGetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, &actual, 0, nullptr);
            st->RowsetSize = actual ? actual : 1;
            st->Status.resize(st->RowsetSize);
            SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &st->RowsFetched, 0);
            SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, st->Status.data(), 0);
            for (int i = 0; i < cols; ++i) {
                TStatement::TColumn &c = st->Columns[size_t(i)];
                c.Buffer.resize(size_t(c.Width) * st->RowsetSize);
                c.Ind.resize(st->RowsetSize);
                st->Stmt.Check(SQLBindCol(h, SQLUSMALLINT(i + 1), st->Narrow ? SQL_C_CHAR : SQL_C_WCHAR,
                                          c.Buffer.data(), c.Width, c.Ind.data()),
                               "SQLBindCol");
            }
            st->Bound = true;
        }
    }
    st->Text = text;
    FOpenedText = text;
    FStatement = std::move(st);
    try {
        OpenFinished();
    } catch (...) {
        Close();
        throw;
    }
}

bool TQuery::DoFetch(int count, std::vector<TRecord *> &append)
{
    if (!FStatement)
        return false;
    TStatement &st = *FStatement;
    SQLHSTMT h = st.Stmt;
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
    QString text;
    QByteArray bytes;
    while (got < count) {
        SQLRETURN rc = st.Bound ? SQLFetchScroll(h, SQL_FETCH_NEXT, 0) : SQLFetch(h);
        if (rc == SQL_NO_DATA) {
            FStatement.reset(); // every row is here: free the driver's cursor
            return false;
        }
        st.Stmt.Check(rc, "SQLFetch");
        if (st.Bound) {
            QString rowError;
            for (SQLULEN r = 0; r < st.RowsFetched; ++r) {
                if (st.Status[r] == SQL_ROW_NOROW)
                    continue;
                if (st.Status[r] == SQL_ROW_ERROR) {
                    // The other rows of the row set are kept; the failed one is reported.
                    if (rowError.isEmpty())
                        rowError = QStringLiteral("%1行目のデータを読み込めませんでした。\n%2")
                                       .arg(LoadedCount() + int(append.size()) + 1)
                                       .arg(DiagText(SQL_HANDLE_STMT, h));
                    continue;
                }
                st.Scratch.Size = 0;
                for (int i = 0; i < cols; ++i) {
                    const TStatement::TColumn &c = st.Columns[size_t(i)];
                    SQLLEN ind = c.Ind[r];
                    st.Nulls[size_t(i)] = ind == SQL_NULL_DATA;
                    if (ind != SQL_NULL_DATA) {
                        if (ind == SQL_NO_TOTAL || ind >= c.Width) {
                            // The driver under-reported the column's size: read the whole value.
                            st.Stmt.Check(SQLSetPos(h, SQLSETPOSIROW(r + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE),
                                          "SQLSetPos");
                            if (st.Narrow) {
                                if (GetUtf8(h, i + 1, bytes))
                                    st.Scratch.Append(bytes.constData(), size_t(bytes.size()));
                            } else if (GetText(h, i + 1, text)) {
                                AppendUtf8(st.Scratch, reinterpret_cast<const char16_t *>(text.utf16()),
                                           size_t(text.size()));
                            }
                        } else {
                            const char *p = c.Buffer.data() + size_t(c.Width) * r;
                            if (st.Narrow)
                                st.Scratch.Append(p, size_t(ind));
                            else
                                AppendUtf8(st.Scratch, reinterpret_cast<const char16_t *>(p),
                                           size_t(ind) / sizeof(SQLWCHAR));
                        }
                    }
                    st.Ends[size_t(i)] = qsizetype(st.Scratch.Size);
                }
                build();
                ++got;
            }
            if (!rowError.isEmpty())
                throw EZarnError(rowError);
        } else {
            st.Scratch.Size = 0;
            for (int i = 0; i < cols; ++i) {
                const TStatement::TColumn &c = st.Columns[size_t(i)];
                bool present;
                if (IsBinaryFieldType(c.Type)) {
                    present = GetBytes(h, i + 1, bytes);
                    if (present)
                        st.Scratch.Append(bytes.constData(), size_t(bytes.size()));
                } else if (st.Narrow) {
                    present = GetUtf8(h, i + 1, bytes);
                    if (present)
                        st.Scratch.Append(bytes.constData(), size_t(bytes.size()));
                } else {
                    present = GetText(h, i + 1, text);
                    if (present)
                        AppendUtf8(st.Scratch, reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
                }
                st.Nulls[size_t(i)] = !present;
                st.Ends[size_t(i)] = qsizetype(st.Scratch.Size);
            }
            build();
            ++got;
        }
    }
    return true;
}


} // namespace zarn
