#include "results/FetchRecords.h"

#include "results/ProgressScope.h"

namespace zarn
{

int FetchAllRecords(TDataSet *dataSet, TProgress *progress)
{
    if (!dataSet || !dataSet->Active())
        return 0;
    if (dataSet->AllFetched())
        return dataSet->LoadedCount();
    TProgressScope run(progress, QStringLiteral("レコード読込中"), -1);
    TControlsDisabled hold(dataSet);
    while (!dataSet->AllFetched()) {
        run.Step(dataSet->LoadedCount() + 1);
        dataSet->FetchMore(FetchAllBatch);
    }
    return dataSet->LoadedCount();
}

} // namespace zarn
