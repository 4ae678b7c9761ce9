#include "results/FetchRecords.h"

#include "platform/data/Waiting.h"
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
    // While the rows are waited for, the window stays alive and STOP ends the wait.
    int next = dataSet->LoadedCount() + 1;
    TWaitPump pump([&] { run.Wait(next); });
    while (!dataSet->AllFetched()) {
        next = dataSet->LoadedCount() + 1;
        run.Step(next);
        dataSet->FetchMore(FetchAllBatch);
    }
    return dataSet->LoadedCount();
}

} // namespace zarn
