#include "Query.h"

#include "Connection.h"
#include "Odbc.h"
#include "QueryPlan.h"
#include "Record.h"
#include "platform/sql/DbTraits.h"
#include "platform/sql/SqlText.h"
#include "platform/ui/Errors.h"
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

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

// One slot of bound rows. The fetching thread fills a slot (one or more of the driver's row sets);
// the records are built from it.
struct TSlot {
    struct TLong {
        SQLULEN Row;
        int Column;
        QByteArray Bytes; // UTF-8
    };
    SQLULEN Count = 0;                // rows in the slot, each with a status
    std::vector<SQLUSMALLINT> Status; // SlotRows
    std::vector<TLong> Long;          // values longer than their bound width, read whole, in row order
    QString RowDiag;                  // the driver's message when a row failed
};

// The open statement of a result set, its bound rows and the thread that may read them ahead.
class TStatement {
public:
    struct TColumn {
        TFieldType Type = ftUnknown;
        SQLLEN Width = 0;  // bytes of the value in a bound row (0: read unbound)
        SQLLEN DataAt = 0; // offsets of the value and its indicator in a bound row
        SQLLEN IndAt = 0;
    };

    explicit TStatement(SQLHDBC dbc) : Stmt(dbc) {}
    ~TStatement() { Stop(); }

    THandle Stmt;
    std::vector<TColumn> Columns;
    bool Bound = false;   // columns bound to rows (SQL_BIND_BY_ROW)
    bool Narrow = false;  // text read as UTF-8 (SQL_C_CHAR) rather than UTF-16
    bool Refetch = false; // a truncated bound value can be read again with SQLSetPos + SQLGetData
    TScratch Scratch;
    std::vector<qsizetype> Ends;
    std::vector<char> Nulls;
    QString Text;

    // Bound rows. Used by the fetching thread only (the worker while it runs, else the caller).
    SQLULEN RowsetSize = 1; // rows the driver fetches at a time
    SQLULEN SlotRows = 1;   // rows a slot holds, a multiple of RowsetSize
    SQLLEN RowBytes = 0;
    bool Offsets = false;   // the driver moves the bound rows by BindOffset
    SQLULEN BindOffset = 0;
    SQLULEN Fetched = 0;
    std::vector<SQLUSMALLINT> FetchStatus;
    std::unique_ptr<char[]> Arena; // the slots' rows, back to back
    int BoundSlot = -1;      // without offsets: the slot the columns are bound to
    bool DriverEnded = false;
    std::exception_ptr Pending; // a failure after rows already in a slot, raised by the next fill

    // Slots are free, filled (waiting for their records to be built) or held by one thread. The
    // fields below are shared with the worker under the lock.
    std::vector<TSlot> Slots;
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<int> Free, Filled;
    bool Ended = false; // the result has no more rows
    std::exception_ptr Failure;
    bool StopAsked = false;
    bool Running = false;
    bool WorkerWaiting = false, MainWaiting = false;
    std::thread Worker;

    // The slots a sleeping side waits for.
    size_t Half() const { return std::max<size_t>(1, Slots.size() / 2); }

    char *RowAt(int slot, SQLULEN row)
    {
        return Arena.get() + (size_t(slot) * SlotRows + row) * size_t(RowBytes);
    }

    // Lays the columns out in a row, binds them by row and sizes the slots. False when the driver
    // refuses bound rows.
    bool BindRows(bool block)
    {
        SQLHSTMT h = Stmt;
        SQLLEN at = 0;
        for (TColumn &c : Columns) {
            c.DataAt = at;
            at = (at + c.Width + 7) & ~SQLLEN(7);
            c.IndAt = at;
            at += SQLLEN(sizeof(SQLLEN));
        }
        RowBytes = at;
        // A power of two, so that row sets divide the driver's own fetch size.
        SQLULEN rows = 16;
        while (rows < 256 && SQLLEN(rows * 2) * RowBytes <= 256 * 1024)
            rows *= 2;
        if (!Ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQLULEN(RowBytes)), 0)) ||
            !Ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(block ? rows : 1), 0)))
            return false;
        SQLULEN actual = 0;
        SQLGetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, &actual, 0, nullptr);
        RowsetSize = actual ? actual : 1;
        FetchStatus.assign(RowsetSize, SQL_ROW_NOROW);
        SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &Fetched, 0);
        SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, FetchStatus.data(), 0);
        // With offsets a slot gathers several of the driver's row sets (a driver that fetches one
        // row at a time still hands over rows in batches).
        Offsets = Ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_OFFSET_PTR, &BindOffset, 0));
        SlotRows = Offsets ? std::max<SQLULEN>(RowsetSize, rows / RowsetSize * RowsetSize) : RowsetSize;
        Grow(1);
        return true;
    }

    // Makes COUNT slots (none held or filled).
    void Grow(size_t count)
    {
        const size_t before = Slots.size();
        const size_t slotBytes = SlotRows * size_t(RowBytes);
        std::unique_ptr<char[]> arena(new char[count * slotBytes]);
        if (before)
            std::memcpy(arena.get(), Arena.get(), before * slotBytes);
        Arena = std::move(arena);
        Slots.resize(count);
        for (size_t k = 0; k < count; ++k) {
            Slots[k].Status.resize(SlotRows);
            if (k >= before)
                Free.push_back(int(k));
        }
        BoundSlot = -1;
    }

    void BindTo(char *base)
    {
        for (size_t i = 0; i < Columns.size(); ++i)
            Stmt.Check(SQLBindCol(Stmt, SQLUSMALLINT(i + 1), Narrow ? SQL_C_CHAR : SQL_C_WCHAR,
                                  base + Columns[i].DataAt, Columns[i].Width,
                                  reinterpret_cast<SQLLEN *>(base + Columns[i].IndAt)),
                       "SQLBindCol");
    }

    // Fills slot K; false when the result has no more rows. Raises the driver's error (after the
    // rows read before it, which stay in the slot for the caller).
    bool Fill(int k)
    {
        if (Pending) {
            std::exception_ptr failure = Pending;
            Pending = nullptr;
            std::rethrow_exception(failure);
        }
        TSlot &slot = Slots[size_t(k)];
        slot.Count = 0;
        slot.Long.clear();
        slot.RowDiag.clear();
        if (DriverEnded)
            return false;
        SQLHSTMT h = Stmt;
        if (Offsets) {
            if (BoundSlot != 0) {
                BindTo(Arena.get());
                BoundSlot = 0;
            }
        } else if (BoundSlot != k) {
            BindTo(RowAt(k, 0));
            BoundSlot = k;
        }
        QString text;
        QByteArray bytes;
        while (slot.Count + RowsetSize <= SlotRows) {
            if (Offsets)
                BindOffset = (size_t(k) * SlotRows + slot.Count) * size_t(RowBytes);
            Fetched = 0;
            std::fill(FetchStatus.begin(), FetchStatus.end(), SQLUSMALLINT(SQL_ROW_SUCCESS));
            SQLRETURN rc = SQLFetchScroll(h, SQL_FETCH_NEXT, 0);
            if (rc == SQL_NO_DATA) {
                DriverEnded = true;
                break;
            }
            try {
                Stmt.Check(rc, "SQLFetch");
            } catch (...) {
                if (!slot.Count)
                    throw;
                Pending = std::current_exception();
                break;
            }
            const SQLULEN n = std::min(Fetched, RowsetSize);
            for (SQLULEN j = 0; j < n; ++j) {
                const SQLULEN r = slot.Count + j;
                slot.Status[r] = FetchStatus[j];
                if (FetchStatus[j] == SQL_ROW_ERROR && slot.RowDiag.isEmpty())
                    slot.RowDiag = DiagText(SQL_HANDLE_STMT, h);
            }
            for (SQLULEN j = 0; j < n; ++j) {
                const SQLULEN r = slot.Count + j;
                if (slot.Status[r] == SQL_ROW_NOROW || slot.Status[r] == SQL_ROW_ERROR)
                    continue;
                const char *row = RowAt(k, r);
                for (size_t i = 0; i < Columns.size(); ++i) {
                    SQLLEN ind;
                    std::memcpy(&ind, row + Columns[i].IndAt, sizeof ind);
                    if (ind == SQL_NULL_DATA || (ind != SQL_NO_TOTAL && ind < Columns[i].Width))
                        continue;
                    // The driver under-reported the column's size: read the whole value.
                    if (RowsetSize > 1)
                        Stmt.Check(SQLSetPos(h, SQLSETPOSIROW(j + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE),
                                   "SQLSetPos");
                    TSlot::TLong value{r, int(i), {}};
                    if (Narrow) {
                        if (GetUtf8(h, int(i) + 1, bytes))
                            value.Bytes = bytes;
                    } else if (GetText(h, int(i) + 1, text)) {
                        TScratch utf8;
                        AppendUtf8(utf8, reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
                        value.Bytes = QByteArray(utf8.Data.get(), qsizetype(utf8.Size));
                    }
                    slot.Long.push_back(std::move(value));
                }
            }
            slot.Count += n;
        }
        return slot.Count > 0;
    }

    // The worker: fills free slots until the result ends, the driver fails or it is asked to stop.
    // Waking a thread is costly here: each side sleeps until half the slots are ready for it, and
    // is woken only when it sleeps.
    void Run()
    {
        for (;;) {
            int k;
            {
                std::unique_lock<std::mutex> hold(Lock);
                if (Free.empty()) {
                    WorkerWaiting = true;
                    Changed.wait(hold, [&] { return StopAsked || Free.size() >= Half(); });
                    WorkerWaiting = false;
                }
                if (StopAsked)
                    break;
                k = Free.front();
                Free.pop_front();
            }
            bool more = false;
            std::exception_ptr failure;
            try {
                more = Fill(k);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> hold(Lock);
            if (more) {
                Filled.push_back(k);
                if (MainWaiting && Filled.size() >= Half())
                    Changed.notify_all();
                continue;
            }
            Free.push_front(k);
            if (failure)
                Failure = failure;
            else
                Ended = true;
            break;
        }
        std::lock_guard<std::mutex> hold(Lock);
        Running = false;
        Changed.notify_all();
    }

    void Start()
    {
        if (!Bound || Running || Ended || Failure)
            return;
        if (Worker.joinable())
            Worker.join();
        if (Slots.size() < ReadAheadSlots && Filled.empty())
            Grow(ReadAheadSlots);
        StopAsked = false;
        Running = true;
        Worker = std::thread([this] { Run(); });
    }

    // Joins the worker; the slots it filled stay filled.
    void Stop()
    {
        if (!Worker.joinable())
            return;
        {
            std::lock_guard<std::mutex> hold(Lock);
            StopAsked = true;
        }
        Changed.notify_all();
        Worker.join();
        Running = false;
    }

    // The next filled slot: from the worker while it runs, else filled here. -1 at the end of the
    // result; raises the driver's error (once) after the slots filled before it.
    int Next()
    {
        {
            std::unique_lock<std::mutex> hold(Lock);
            if (Filled.empty() && Running) {
                MainWaiting = true;
                Changed.wait(hold, [&] { return !Running || Filled.size() >= Half(); });
                MainWaiting = false;
            }
            if (!Filled.empty()) {
                const int k = Filled.front();
                Filled.pop_front();
                return k;
            }
            if (Failure) {
                std::exception_ptr failure = Failure;
                Failure = nullptr;
                std::rethrow_exception(failure);
            }
            if (Ended)
                return -1;
        }
        if (Worker.joinable())
            Worker.join();
        const int k = Free.front();
        if (!Fill(k)) {
            Ended = true;
            return -1;
        }
        Free.pop_front();
        return k;
    }

    void Release(int k)
    {
        std::lock_guard<std::mutex> hold(Lock);
        Free.push_back(k);
        if (WorkerWaiting && Free.size() >= Half())
            Changed.notify_all();
    }

private:
    static constexpr size_t ReadAheadSlots = 16;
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

void TQuery::BeginReadAhead()
{
    if (FReadAheadHolds++ == 0 && FStatement)
        FStatement->Start();
}

void TQuery::EndReadAhead()
{
    if (FReadAheadHolds > 0 && --FReadAheadHolds == 0)
        StopReadAhead();
}

void TQuery::StopReadAhead()
{
    if (FStatement)
        FStatement->Stop();
}

void TQuery::Close()
{
    FStatement.reset();
    TDataSet::Close();
    FPlan.reset();
    FExactId = 0;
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

void TQuery::Open()
{
    Close();
    if (!FConnection)
        throw EZarnError(QStringLiteral("接続が設定されていません。"));
    FConnection->CheckConnected();
    SQLHDBC dbc = FConnection->Handle();
    const QString text = FConnection->TranslateSql(SQLText());
    auto st = std::make_unique<TStatement>(dbc);
    st->Narrow = FConnection->NarrowFetch();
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
        c.Width = SQLLEN(chars) * (st->Narrow ? 3 : SQLLEN(sizeof(SQLWCHAR)));
        if (!chars)
            allBindable = false;
    }

    if (allBindable)
        st->Bound = st->BindRows(block);
    st->Text = text;
    FOpenedText = text;
    NoteSessionZone();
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
    if (FConnection)
        FConnection->StopReadAhead(this); // one thread at a time on the connection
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
    if (st.Bound) {
        while (got < count) {
            const int k = st.Next();
            if (k < 0) {
                FStatement.reset(); // every row is here: free the driver's cursor
                return false;
            }
            struct TRelease {
                TStatement &St;
                int Slot;
                ~TRelease() { St.Release(Slot); }
            } release{st, k};
            const TSlot &slot = st.Slots[size_t(k)];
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
                    const TStatement::TColumn &c = st.Columns[size_t(i)];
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
        SQLRETURN rc = SQLFetch(h);
        if (rc == SQL_NO_DATA) {
            FStatement.reset(); // every row is here: free the driver's cursor
            return false;
        }
        st.Stmt.Check(rc, "SQLFetch");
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
    return true;
}


} // namespace zarn
