#pragma once
#include "DataSet.h"

#include <QList>
#include <QSet>

namespace zarn
{

// A list of selected records of a data set (the result grid's multi-row selection), kept in record
// order and without duplicates.
class TRecordSelection
{
public:
    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.isEmpty(); }
    const QList<TBookmark> &Items() const { return FItems; }
    bool Contains(const TBookmark &bookmark) const { return FIds.contains(bookmark.Id); }
    // Adds BOOKMARK (a record of DATASET) at its place in record order; nothing when present.
    void Select(const TDataSet *dataSet, const TBookmark &bookmark);
    // Adds or removes BOOKMARK (Ctrl+click on a record's indicator cell).
    void Toggle(const TDataSet *dataSet, const TBookmark &bookmark);
    // Makes BOOKMARK the only selected record (a plain click on an indicator cell).
    void SelectOnly(const TBookmark &bookmark);
    void Remove(const TBookmark &bookmark);
    void Clear();
    // Drops the records that no longer exist in DATASET (deleted, or the data set closed).
    void Purge(const TDataSet *dataSet);

private:
    QList<TBookmark> FItems;
    QSet<quint64> FIds;
};

} // namespace zarn
