#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace zarn {

// Memory for the records fetched into one data set, taken in large chunks and given back all at
// once when the data set closes: no allocation per row.
class TRecordPool {
public:
    void *Allocate(size_t bytes)
    {
        bytes = (bytes + 7) & ~size_t(7);
        if (FLeft < bytes) {
            size_t size = std::max(bytes, ChunkBytes);
            FChunks.emplace_back(new char[size]);
            FNext = FChunks.back().get();
            FLeft = size;
        }
        void *p = FNext;
        FNext += bytes;
        FLeft -= bytes;
        return p;
    }
    void Clear()
    {
        FChunks.clear();
        FNext = nullptr;
        FLeft = 0;
    }

private:
    static constexpr size_t ChunkBytes = 1 << 20;
    std::vector<std::unique_ptr<char[]>> FChunks;
    char *FNext = nullptr;
    size_t FLeft = 0;
};

// One stored record: a single allocation holding a small header, one end offset per column and the
// column values back to back (text as UTF-8, binary as bytes). Offsets are 16-bit when the values
// fit in 32 KB, else 32-bit; the top bit of an offset marks NULL.
struct TRecord {
    quint32 Id;
    quint16 Count;
    quint8 Wide;
    quint8 Pooled; // allocated from a TRecordPool: freed with the pool
    quint32 Size;

    // A record of COUNT columns; VALUE(i, bytes, len) must return false for NULL, else set the
    // value's bytes. Called twice per column (size, then copy).
    template <typename Fn> static TRecord *Build(quint32 id, int count, Fn value, TRecordPool *pool = nullptr)
    {
        quint32 size = 0;
        for (int i = 0; i < count; ++i) {
            const char *p;
            qsizetype n;
            if (value(i, p, n))
                size += quint32(n);
        }
        bool wide = size >= 0x8000;
        TRecord *r = Allocate(count, size, wide, pool);
        r->Id = id;
        quint32 end = 0;
        char *data = r->Data();
        for (int i = 0; i < count; ++i) {
            const char *p;
            qsizetype n;
            bool present = value(i, p, n);
            if (present) {
                if (n)
                    std::memcpy(data + end, p, size_t(n));
                end += quint32(n);
            }
            r->SetEnd(i, end, !present);
        }
        return r;
    }
    static TRecord *Copy(const TRecord &other, quint32 id)
    {
        size_t bytes = other.Bytes();
        TRecord *r = static_cast<TRecord *>(::operator new(bytes));
        std::memcpy(static_cast<void *>(r), &other, bytes);
        r->Id = id;
        r->Pooled = 0;
        return r;
    }
    static void Destroy(TRecord *r)
    {
        if (r && !r->Pooled)
            ::operator delete(r);
    }

    bool IsNull(int i) const { return Wide ? (Ends32()[i] & 0x80000000u) : (Ends16()[i] & 0x8000u); }
    const char *Value(int i, qsizetype &len) const
    {
        quint32 b = i ? End(i - 1) : 0;
        len = qsizetype(End(i) - b);
        return Data() + b;
    }
    QByteArray Bytes(int i) const
    {
        qsizetype n;
        const char *p = Value(i, n);
        return QByteArray(p, n);
    }

private:
    static size_t HeaderBytes(int count, bool wide) { return sizeof(TRecord) + size_t(count) * (wide ? 4 : 2); }
    static TRecord *Allocate(int count, quint32 size, bool wide, TRecordPool *pool)
    {
        size_t bytes = HeaderBytes(count, wide) + size;
        TRecord *r = static_cast<TRecord *>(pool ? pool->Allocate(bytes) : ::operator new(bytes));
        r->Count = quint16(count);
        r->Wide = wide;
        r->Pooled = pool != nullptr;
        r->Size = size;
        return r;
    }
    size_t Bytes() const { return HeaderBytes(Count, Wide) + Size; }
    quint16 *Ends16() { return reinterpret_cast<quint16 *>(this + 1); }
    quint32 *Ends32() { return reinterpret_cast<quint32 *>(this + 1); }
    const quint16 *Ends16() const { return reinterpret_cast<const quint16 *>(this + 1); }
    const quint32 *Ends32() const { return reinterpret_cast<const quint32 *>(this + 1); }
    char *Data() { return reinterpret_cast<char *>(this + 1) + size_t(Count) * (Wide ? 4 : 2); }
    const char *Data() const { return reinterpret_cast<const char *>(this + 1) + size_t(Count) * (Wide ? 4 : 2); }
    quint32 End(int i) const { return Wide ? (Ends32()[i] & 0x7fffffffu) : (Ends16()[i] & 0x7fffu); }
    void SetEnd(int i, quint32 end, bool null)
    {
        if (Wide)
            Ends32()[i] = end | (null ? 0x80000000u : 0);
        else
            Ends16()[i] = quint16(end | (null ? 0x8000u : 0));
    }
};

} // namespace zarn
