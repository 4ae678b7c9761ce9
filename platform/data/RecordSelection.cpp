/*
 * Keeps a multi-row selection as bookmarks ordered by record index, with a set of their ids for
 * fast membership; each change updates both in step. Select places a bookmark by binary search on
 * the data set's index, Toggle and SelectOnly build on it, and Purge drops bookmarks the data set
 * no longer accepts.
 */
#include "RecordSelection.h"

#include <algorithm>

namespace zarn
{

void TRecordSelection::Select(const TDataSet *dataSet, const TBookmark &bookmark)
{
    // Null bookmarks are ignored; the id set keeps duplicates out.
    if (bookmark.IsNull() || FIds.contains(bookmark.Id))
        return;
    const int index = dataSet->IndexOfBookmark(bookmark);
    // Records usually arrive in order (select all, clicks downwards): append without a search.
    if (FItems.isEmpty() || dataSet->IndexOfBookmark(FItems.constLast()) < index) {
        FItems.append(bookmark);
    } else {
        // Relies on FItems staying sorted by index: with indexes 2, 5, 9, index 4 goes before 5.
        auto at = std::lower_bound(FItems.begin(), FItems.end(), index, [dataSet](const TBookmark &b, int i) {
            return dataSet->IndexOfBookmark(b) < i;
        });
        FItems.insert(at, bookmark);
    }
    FIds.insert(bookmark.Id);
}

void TRecordSelection::Toggle(const TDataSet *dataSet, const TBookmark &bookmark)
{
    if (FIds.contains(bookmark.Id))
        Remove(bookmark);
    else
        Select(dataSet, bookmark);
}

void TRecordSelection::SelectOnly(const TBookmark &bookmark)
{
    Clear();
    if (bookmark.IsNull())
        return;
    FItems.append(bookmark);
    FIds.insert(bookmark.Id);
}

void TRecordSelection::Remove(const TBookmark &bookmark)
{
    if (FIds.remove(bookmark.Id))
        FItems.removeOne(bookmark);
}

void TRecordSelection::Clear()
{
    FItems.clear();
    FIds.clear();
}

void TRecordSelection::Purge(const TDataSet *dataSet)
{
    FItems.removeIf([&](const TBookmark &b) {
        // A null data set drops every bookmark.
        if (dataSet && dataSet->BookmarkValid(b))
            return false;
        FIds.remove(b.Id);
        return true;
    });
}

} // namespace zarn
