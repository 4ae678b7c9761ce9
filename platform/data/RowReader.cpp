/*
 * Reads the rows of an executed ODBC statement in one of two ways. With bound rows, BindRows lays
 * the columns out in a row and sizes slots kept in one arena. Fill fetches row sets into a slot
 * and reads truncated values again in full, and a worker thread (Start, Run, Stop) may fill free
 * slots ahead while Next hands filled ones to the caller, who gives each back with Release.
 * Without binding, FetchRow reads every column with SQLGetData into Scratch. The free and filled
 * queues and the end and failure flags are shared under FLock and FChanged, and BindRows must come
 * before Start and Next.
 */
#include "RowReader.h"

#include "Connection.h"
#include "Waiting.h"
#include <algorithm>
#include <chrono>
#include <cstring>

namespace zarn {

using namespace odbc;

namespace {

// A function-local static built on first use; while it is empty, Start makes a plain std::thread.
TRowReader::TThreadStarter &Starter()
{
    static TRowReader::TThreadStarter starter;
    return starter;
}

} // namespace

char *TScratch::Reserve(size_t extra)
{
    if (Size + extra > Capacity) {
        // Grows to the bytes needed, or to double plus 256 when that is more: from Capacity 0,
        // Reserve(10) gives 256; at Size 200 and Capacity 256, Reserve(100) gives max(300, 768) =
        // 768. Size is not advanced here, so the caller adds what it wrote.
        size_t cap = std::max(Size + extra, Capacity * 2 + 256);
        std::unique_ptr<char[]> bigger(new char[cap]);
        // Only the Size bytes in use are kept; on the first growth nothing is copied.
        if (Size)
            std::memcpy(bigger.get(), Data.get(), Size);
        Data = std::move(bigger);
        Capacity = cap;
    }
    return Data.get() + Size;
}

void TScratch::Append(const char *p, size_t n)
{
    std::memcpy(Reserve(n), p, n);
    Size += n;
}

void AppendUtf8(TScratch &out, const char16_t *s, size_t n)
{
    // Three bytes per UTF-16 unit covers the worst case: a BMP character needs at most 3, and a
    // surrogate pair needs 4 for its two units.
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
        // A high surrogate followed by a low one forms one code point of four bytes: D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
            continue;
        }
        // A surrogate without its partner is written as U+FFFD, in three bytes like any other unit
        // from 0x800 up.
        if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        *o++ = char(0xE0 | (c >> 12));
        *o++ = char(0x80 | ((c >> 6) & 0x3F));
        *o++ = char(0x80 | (c & 0x3F));
    }
    // Size is advanced once, by the bytes actually written, which may be fewer than were reserved.
    out.Size += size_t(o - begin);
}

void TRowReader::SetThreadStarter(TThreadStarter starter) { Starter() = std::move(starter); }

bool TRowReader::BindRows(bool block)
{
    SQLHSTMT h = Stmt;
    SQLLEN at = 0;
    for (TColumn &c : Columns) {
        // Each value is followed by its indicator, aligned to 8 bytes: widths 10 and 4 put the
        // first value at 0 and its indicator at 16, then the second value at 24 and its indicator
        // at 32, so a row is 40 bytes.
        c.DataAt = at;
        at = (at + c.Width + 7) & ~SQLLEN(7);
        c.IndAt = at;
        at += SQLLEN(sizeof(SQLLEN));
    }
    FRowBytes = at;
    // A power of two, so that row sets divide the driver's own fetch size.
    SQLULEN rows = 16;
    // The row count starts at 16 and doubles up to 256 while the doubled set fits in 256 KiB:
    // 40-byte rows give 256, and 4000-byte rows give 64, since 128 rows would need 512000 bytes.
    while (rows < 256 && SQLLEN(rows * 2) * FRowBytes <= 256 * 1024)
        rows *= 2;
    // Row-wise binding takes the row size as its bind type; with block off, the driver fetches one
    // row at a time.
    if (!Ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQLULEN(FRowBytes)), 0)) ||
        !Ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(block ? rows : 1), 0)))
        return false;
    SQLULEN actual = 0;
    // The driver may keep an array size of its own, so the one it kept is read back; 0 is taken as
    // 1.
    SQLGetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, &actual, 0, nullptr);
    FRowsetSize = actual ? actual : 1;
    FFetchStatus.assign(FRowsetSize, SQL_ROW_NOROW);
    // The driver keeps the addresses of FFetched and of FFetchStatus's buffer, so neither may move
    // or be resized while the statement fetches.
    SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &FFetched, 0);
    SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, FFetchStatus.data(), 0);
    // With offsets a slot gathers several of the driver's row sets (a driver that fetches one
    // row at a time still hands over rows in batches).
    FOffsets = Ok(SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_OFFSET_PTR, &FBindOffset, 0));
    // With offsets, a slot holds the largest multiple of the row set that fits in the row count,
    // and at least one row set: 256 rows with a row set of 100 give 200, and with a row set of 1
    // they give 256.
    FSlotRows = FOffsets ? std::max<SQLULEN>(FRowsetSize, rows / FRowsetSize * FRowsetSize) : FRowsetSize;
    // One slot to start with; Start grows the arena to ReadAheadSlots.
    Grow(1);
    Bound = true;
    return true;
}

void TRowReader::Grow(size_t count)
{
    const size_t before = FSlots.size();
    const size_t slotBytes = FSlotRows * size_t(FRowBytes);
    // The new arena keeps the rows of the existing slots; the indices of the new slots join the
    // free queue.
    std::unique_ptr<char[]> arena(new char[count * slotBytes]);
    if (before)
        std::memcpy(arena.get(), FArena.get(), before * slotBytes);
    FArena = std::move(arena);
    FSlots.resize(count);
    for (size_t k = 0; k < count; ++k) {
        FSlots[k].Status.resize(FSlotRows);
        if (k >= before)
            FFree.push_back(int(k));
    }
    // The arena moved, so the bound addresses are stale and the next Fill binds again; pointers
    // from RowAt taken earlier are stale too.
    FBoundSlot = -1;
}

void TRowReader::BindTo(char *base)
{
    // Each column is bound at its offset in the row at BASE, with its indicator; the driver steps
    // FRowBytes per row of a row set and, with offsets, adds FBindOffset to every address.
    for (size_t i = 0; i < Columns.size(); ++i)
        Stmt.Check(SQLBindCol(Stmt, SQLUSMALLINT(i + 1), Narrow ? SQL_C_CHAR : SQL_C_WCHAR,
                              base + Columns[i].DataAt, Columns[i].Width,
                              reinterpret_cast<SQLLEN *>(base + Columns[i].IndAt)),
                   "SQLBindCol");
}

// Fills slot K; false when the result has no more rows. Raises the driver's error (after the rows
// read before it, which stay in the slot for the caller), and again on every later call.
bool TRowReader::Fill(int k)
{
    // A stored failure is raised again before the slot is touched, so after a failed fetch every
    // call raises the same error.
    if (FFailed)
        std::rethrow_exception(FFailed);
    TSlot &slot = FSlots[size_t(k)];
    slot.Count = 0;
    slot.Long.clear();
    slot.RowDiag.clear();
    if (FDriverEnded)
        return false;
    SQLHSTMT h = Stmt;
    try {
        // With offsets, the columns stay bound to the arena's start and only FBindOffset moves;
        // otherwise they are bound again whenever the slot changes.
        if (FOffsets) {
            if (FBoundSlot != 0) {
                BindTo(FArena.get());
                FBoundSlot = 0;
            }
        } else if (FBoundSlot != k) {
            BindTo(RowAt(k, 0));
            FBoundSlot = k;
        }
    } catch (...) {
        // A binding error ends the result just as a fetch error does.
        FFailed = std::current_exception();
        throw;
    }
    QString text;
    QByteArray bytes;
    // Row sets are fetched while a whole one still fits in the slot.
    while (slot.Count + FRowsetSize <= FSlotRows) {
        if (FOffsets)
            FBindOffset = (size_t(k) * FSlotRows + slot.Count) * size_t(FRowBytes);
        FFetched = 0;
        // Entries that the driver leaves unwritten count as fetched rows.
        std::fill(FFetchStatus.begin(), FFetchStatus.end(), SQLUSMALLINT(SQL_ROW_SUCCESS));
        try {
            SQLRETURN rc = Stmt.FetchNext();
            if (rc == SQL_NO_DATA) {
                FDriverEnded = true;
                break;
            }
            Stmt.Check(rc, "SQLFetch");
        } catch (...) {
            FFailed = std::current_exception();
            // Rows already in the slot are delivered first; the next call raises the stored
            // failure at its start.
            if (!slot.Count)
                throw;
            break;
        }
        // Only the row set's own entries are read, even when the driver reports more rows.
        const SQLULEN n = std::min(FFetched, FRowsetSize);
        for (SQLULEN j = 0; j < n; ++j) {
            const SQLULEN r = slot.Count + j;
            slot.Status[r] = FFetchStatus[j];
            // Only the first failing row's message is kept for the slot.
            if (FFetchStatus[j] == SQL_ROW_ERROR && slot.RowDiag.isEmpty())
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
                // A value is whole when its indicator is below the bound width. An indicator equal
                // to the width, or SQL_NO_TOTAL, means the value was cut, because the buffer also
                // holds the terminator: a 10-byte value in a 10-byte buffer keeps only 9.
                if (ind == SQL_NULL_DATA || (ind != SQL_NO_TOTAL && ind < Columns[i].Width))
                    continue;
                // The driver under-reported the column's size: read the whole value.
                TSlot::TLong value{r, int(i), {}};
                try {
                    // SQLGetData reads the current row, so within a row set of several rows the
                    // cursor is first moved to row j + 1, counted from 1.
                    if (FRowsetSize > 1)
                        Stmt.Check(SQLSetPos(h, SQLSETPOSIROW(j + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE),
                                   "SQLSetPos");
                    // When the read gives no value, Bytes stays empty and the entry is still
                    // added.
                    if (Narrow) {
                        if (GetUtf8(h, int(i) + 1, bytes))
                            value.Bytes = bytes;
                    } else if (GetText(h, int(i) + 1, text)) {
                        TScratch utf8;
                        // Wide text is converted so that every long value is held as UTF-8.
                        AppendUtf8(utf8, reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
                        value.Bytes = QByteArray(utf8.Data.get(), qsizetype(utf8.Size));
                    }
                } catch (...) {
                    // A failed reread raises at once, and the current row set is not counted in
                    // the slot.
                    FFailed = std::current_exception();
                    throw;
                }
                slot.Long.push_back(std::move(value));
            }
        }
        slot.Count += n;
    }
    // True when any row set gave rows, including when the result ended or failed during this call.
    return slot.Count > 0;
}

// The worker: fills free slots until the result ends, the driver fails or it is asked to stop.
// Waking a thread is costly here: each side sleeps until half the slots are ready for it, and is
// woken only when it sleeps.
void TRowReader::Run()
{
    for (;;) {
        int k;
        {
            std::unique_lock<std::mutex> hold(FLock);
            // The worker sleeps only when no slot is free, and then until half the slots are free
            // or it is told to stop.
            if (FFree.empty()) {
                FWorkerWaiting = true;
                FChanged.wait(hold, [&] { return FStopAsked || FFree.size() >= Half(); });
                FWorkerWaiting = false;
            }
            // A stop is seen only between slots, so a Fill in progress finishes first.
            if (FStopAsked)
                break;
            k = FFree.front();
            FFree.pop_front();
        }
        bool more = false;
        std::exception_ptr failure;
        try {
            // The slot is filled outside the lock, so the caller can take and release slots
            // meanwhile.
            more = Fill(k);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> hold(FLock);
        if (more) {
            FFilled.push_back(k);
            // The caller is woken only when it sleeps and half the slots are ready.
            if (FMainWaiting && FFilled.size() >= Half())
                FChanged.notify_all();
            continue;
        }
        FFree.push_front(k);
        if (failure)
            FFailure = failure;
        else
            FEnded = true;
        break;
    }
    std::lock_guard<std::mutex> hold(FLock);
    // FRunning is cleared under the lock and everyone is woken, so a waiting Next sees the end or
    // the failure.
    FRunning = false;
    FChanged.notify_all();
}

void TRowReader::Start()
{
    if (!Bound)
        return;
    {
        std::lock_guard<std::mutex> hold(FLock);
        // Nothing to do while a worker runs, or once the result has ended or failed.
        if (FRunning || FEnded || FFailure)
            return;
    }
    // A worker that has already finished is joined before a new one is made.
    if (FWorker.joinable())
        FWorker.join();
    // Grows only while no filled slot is waiting; growth reallocates both the arena and FSlots.
    if (FSlots.size() < ReadAheadSlots && FFilled.empty())
        Grow(ReadAheadSlots);
    FStopAsked = false;
    FRunning = true;
    try {
        // A starter that raises leaves no worker, and Next then fills slots on the calling thread.
        FWorker = Starter() ? Starter()([this] { Run(); }) : std::thread([this] { Run(); });
    } catch (...) {
        FRunning = false; // no thread: the rows are read on demand
    }
}

void TRowReader::Stop()
{
    if (!FWorker.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(FLock);
        // FStopAsked is set under the lock so that the worker's wait predicate sees it.
        FStopAsked = true;
    }
    FChanged.notify_all();
    FWorker.join();
    FRunning = false;
}

int TRowReader::Next()
{
    {
        std::unique_lock<std::mutex> hold(FLock);
        // The caller waits only for a running worker that has filled nothing yet.
        if (FFilled.empty() && FRunning) {
            FMainWaiting = true;
            auto half = [&] { return !FRunning || FFilled.size() >= Half(); };
            // Without a wait pump, the caller sleeps until half the slots are filled or the worker
            // ends; with one, it first waits WaitPumpAfter ms for that.
            if (!TWaitPump::Active()) {
                FChanged.wait(hold, half);
            } else if (!FChanged.wait_for(hold, std::chrono::milliseconds(WaitPumpAfter), half)) {
                // A long wait: the window stays alive meanwhile and the first slot filled is
                // taken. When the pump raises (STOP), the worker's fetch is asked to end (a driver
                // may finish it first), and the window stays alive until the worker has ended.
                TConnection::TWaitScope waiting(Stmt.Connection());
                // After the first wait, a single filled slot is enough.
                auto any = [&] { return !FRunning || !FFilled.empty(); };
                while (!FChanged.wait_for(hold, std::chrono::milliseconds(WaitPumpPeriod), any)) {
                    // The lock is released while the pump runs, so the worker can hand over slots.
                    hold.unlock();
                    try {
                        TWaitPump::Run();
                    } catch (...) {
                        // The statement's fetch is asked to end and the worker is told to stop;
                        // further pump errors are ignored while it ends.
                        SQLCancel(Stmt);
                        hold.lock();
                        FMainWaiting = false;
                        FStopAsked = true;
                        FChanged.notify_all();
                        auto ended = [&] { return !FRunning; };
                        while (!FChanged.wait_for(hold, std::chrono::milliseconds(WaitPumpPeriod), ended)) {
                            hold.unlock();
                            try {
                                TWaitPump::Run();
                            } catch (...) {
                            }
                            hold.lock();
                        }
                        hold.unlock();
                        // Joins the finished worker before the pump's error is raised again.
                        Stop();
                        throw;
                    }
                    hold.lock();
                }
            }
            FMainWaiting = false;
        }
        // Filled slots are handed out in the order they were filled, before any end or failure is
        // reported.
        if (!FFilled.empty()) {
            const int k = FFilled.front();
            FFilled.pop_front();
            return k;
        }
        if (FFailure)
            std::rethrow_exception(FFailure);
        if (FEnded)
            return -1;
    }
    // No worker runs, so the slot at the front of the free queue is filled here.
    if (FWorker.joinable())
        FWorker.join();
    const int k = FFree.front();
    if (!Fill(k)) {
        // At the end, or when Fill raises, the slot stays in the free queue.
        FEnded = true;
        return -1;
    }
    FFree.pop_front();
    return k;
}

void TRowReader::Release(int k)
{
    std::lock_guard<std::mutex> hold(FLock);
    FFree.push_back(k);
    // The worker is woken only when it sleeps and half the slots are free.
    if (FWorkerWaiting && FFree.size() >= Half())
        FChanged.notify_all();
}

bool TRowReader::FetchRow()
{
    // As in Fill, a stored failure is raised again on every later call, and the end stays final.
    if (FFailed)
        std::rethrow_exception(FFailed);
    if (FDriverEnded)
        return false;
    SQLHSTMT h = Stmt;
    const int cols = int(Columns.size());
    Ends.resize(size_t(cols));
    Nulls.resize(size_t(cols));
    QString text;
    QByteArray bytes;
    try {
        SQLRETURN rc = Stmt.Fetch();
        if (rc == SQL_NO_DATA) {
            FDriverEnded = true;
            return false;
        }
        Stmt.Check(rc, "SQLFetch");
        // Scratch is emptied only after a successful fetch, so a failure leaves the previous row's
        // values in place.
        Scratch.Size = 0;
        for (int i = 0; i < cols; ++i) {
            const TColumn &c = Columns[size_t(i)];
            bool present;
            // Binary columns are kept as raw bytes; text is kept as UTF-8, converted from UTF-16
            // unless Narrow.
            if (IsBinaryFieldType(c.Type)) {
                present = GetBytes(h, i + 1, bytes);
                if (present)
                    Scratch.Append(bytes.constData(), size_t(bytes.size()));
            } else if (Narrow) {
                present = GetUtf8(h, i + 1, bytes);
                if (present)
                    Scratch.Append(bytes.constData(), size_t(bytes.size()));
            } else {
                present = GetText(h, i + 1, text);
                if (present)
                    AppendUtf8(Scratch, reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
            }
            Nulls[size_t(i)] = !present;
            // Each value starts at the previous end, or at 0: "ab", NULL, "xyz" give Ends 2, 2, 5
            // and Nulls 0, 1, 0.
            Ends[size_t(i)] = qsizetype(Scratch.Size);
        }
    } catch (...) {
        FFailed = std::current_exception();
        throw;
    }
    return true;
}

} // namespace zarn
