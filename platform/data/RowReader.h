#pragma once
// The open statement of a result set, its bound rows and the thread that may read them ahead
// (not part of the data layer's public interface).
#include "FieldType.h"
#include "Odbc.h"
#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zarn {

// A growing byte buffer that is not cleared on growth (values are written over it).
struct TScratch {
    std::unique_ptr<char[]> Data;
    size_t Size = 0;
    size_t Capacity = 0;

    char *Reserve(size_t extra);
    void Append(const char *p, size_t n);
};

// Appends UTF-16 text as UTF-8 (unpaired surrogates become U+FFFD).
void AppendUtf8(TScratch &out, const char16_t *s, size_t n);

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

// Reads the rows of an executed statement: into slots of bound rows (BindRows), which a worker
// thread may fill ahead of their use (Start, Stop), or row by row (FetchRow). Every fetch runs
// under the connection's watchdog with the handle's time-out. A failed fetch ends the result: the
// rows before it are delivered, and every later read raises the same error.
class TRowReader {
public:
    struct TColumn {
        TFieldType Type = ftUnknown;
        SQLLEN Width = 0;  // bytes of the value in a bound row (0: read unbound)
        SQLLEN DataAt = 0; // offsets of the value and its indicator in a bound row
        SQLLEN IndAt = 0;
    };

    explicit TRowReader(odbc::THandle stmt) : Stmt(std::move(stmt)) {}
    ~TRowReader() { Stop(); }
    TRowReader(const TRowReader &) = delete;
    TRowReader &operator=(const TRowReader &) = delete;

    odbc::THandle Stmt;
    std::vector<TColumn> Columns;
    bool Bound = false;   // columns bound to rows (SQL_BIND_BY_ROW)
    bool Narrow = false;  // text read as UTF-8 (SQL_C_CHAR) rather than UTF-16
    bool Refetch = false; // a truncated bound value can be read again with SQLSetPos + SQLGetData
    TScratch Scratch;     // the values of the record being built, back to back
    std::vector<qsizetype> Ends;
    std::vector<char> Nulls;

    // Lays the columns out in a row, binds them by row and sizes the slots. False when the driver
    // refuses bound rows.
    bool BindRows(bool block);
    char *RowAt(int slot, SQLULEN row) { return FArena.get() + (size_t(slot) * FSlotRows + row) * size_t(FRowBytes); }
    const TSlot &Slot(int k) const { return FSlots[size_t(k)]; }

    // The next filled slot: from the worker while it runs, else filled here. -1 at the end of the
    // result; raises the driver's error after the slots filled before it.
    int Next();
    // Gives slot K back once its records are built.
    void Release(int k);
    // Reads the unbound columns of the next row into Scratch; false at the end of the result.
    bool FetchRow();

    // Starts the worker reading ahead (bound rows only); when no thread can be started, the rows are
    // read on demand.
    void Start();
    // Joins the worker; the slots it filled stay filled.
    void Stop();

    // Test hook: how the worker thread is started (a starter that raises makes starting fail).
    using TThreadStarter = std::function<std::thread(std::function<void()>)>;
    static void SetThreadStarter(TThreadStarter starter);

private:
    static constexpr size_t ReadAheadSlots = 16;
    // The slots a sleeping side waits for.
    size_t Half() const { return std::max<size_t>(1, FSlots.size() / 2); }
    void Grow(size_t count);
    void BindTo(char *base);
    bool Fill(int k);
    void Run();

    // Bound rows. Used by the fetching thread only (the worker while it runs, else the caller).
    SQLULEN FRowsetSize = 1; // rows the driver fetches at a time
    SQLULEN FSlotRows = 1;   // rows a slot holds, a multiple of FRowsetSize
    SQLLEN FRowBytes = 0;
    bool FOffsets = false;   // the driver moves the bound rows by FBindOffset
    SQLULEN FBindOffset = 0;
    SQLULEN FFetched = 0;
    std::vector<SQLUSMALLINT> FFetchStatus;
    std::unique_ptr<char[]> FArena; // the slots' rows, back to back
    int FBoundSlot = -1;            // without offsets: the slot the columns are bound to
    bool FDriverEnded = false;
    std::exception_ptr FFailed; // the fetch failure that ended the result

    // Slots are free, filled (waiting for their records to be built) or held by one thread. The
    // fields below are shared with the worker under the lock.
    std::vector<TSlot> FSlots;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<int> FFree, FFilled;
    bool FEnded = false; // the result has no more rows
    std::exception_ptr FFailure;
    bool FStopAsked = false;
    bool FRunning = false;
    bool FWorkerWaiting = false, FMainWaiting = false;
    std::thread FWorker;
};

} // namespace zarn
