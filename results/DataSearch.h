#pragma once
// The data search of the result grid: column names, the current record's values, or the values of
// every record from the current one on. Works on the result data set alone; the main window passes
// in the criteria of the search dialog, the current column and the progress window.
#include "results/RecordOps.h"

#include <QString>

namespace zarn
{

// Where the search looks.
enum TFindArea { faColumnNames = 0, faCurrentRecord = 1, faAllRecords = 2 };

// The criteria of the search dialog.
struct TDataSearchCriteria {
    QString FindText;         // empty: every search does nothing
    int FindArea = faColumnNames;
    bool MatchCase = false;   // letter case must match
    bool ExactMatch = false;  // the whole text must equal the search text
    bool SelectedOnly = false; // all records only: the current column alone
};

// TEXT in upper case as the code page's upper-casing gives it: each character on its own, so the
// length never changes (full-width letters too, double-byte characters stay whole).
QString AnsiUpperCase(const QString &text);

// Whether TEXT matches PATTERN (both already in the case the search compares): equal with EXACT,
// else containing it. An empty text never matches a non-empty pattern.
bool SearchTextMatches(const QString &text, const QString &pattern, bool exact);

// Searches DATASET from column CURRENTCOLUMN (0-based position; column k shows field k) forward
// (to the right, then down) or backward, never wrapping and never testing the current cell. Scope 2
// moves the data set record by record inside a progress run with the caption "データ検索中" and no
// total; without a hit it is left on the last record visited. Returns the column of the first hit,
// or -1. The progress run's STOP error and the data set's errors pass to the caller.
int SearchData(TDataSet *dataSet, const TDataSearchCriteria &criteria, int currentColumn, bool forward,
               TProgress *progress);

} // namespace zarn
