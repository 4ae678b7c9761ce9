#pragma once
// Reading the rest of a result set under the progress window, for a move to its last record.
#include "results/RecordOps.h"

namespace zarn
{

// Records read per step of FetchAllRecords.
constexpr int FetchAllBatch = 4096;

// Reads every record of DATASET not yet held, FetchAllBatch at a time, inside a progress run with
// CAPTION and no total; each step reports the number of the first record it
// is about to read. The data set's controls are held meanwhile and the current record stays.
// Returns the number of records held. STOP's error and the driver's errors pass to the caller;
// the records read before stay.
int FetchAllRecords(TDataSet *dataSet, TProgress *progress,
                    const QString &caption = QStringLiteral("レコード読込中"));

} // namespace zarn
