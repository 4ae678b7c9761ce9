#include "results/FetchRecords.h"

#include "results/ProgressScope.h"

namespace zarn
{

int FetchAllRecords(TDataSet *dataSet, TProgress *progress, const QString &caption)
{
    if (!dataSet || !dataSet->Active())
        return 0;
    if (dataSet->AllFetched())
        return dataSet->LoadedCount();
    TProgressScope run(progress, caption, -1);
    TControlsDisabled hold(dataSet);
    TReadAhead ahead(dataSet);
    while (!dataSet->AllFetched()) {
        run.Step(dataSet->LoadedCount() + 1);
        dataSet->FetchMore(FetchAllBatch);
    }
    return dataSet->LoadedCount();
}

} // namespace zarn
