#pragma once
// One run of the progress protocol for the export and import loops.
#include "results/RecordOps.h"

#include <vector>

namespace zarn
{

// Starts the progress when made and ends it however the loop is left; remembers whether a step
// raised, so that the loop's error path can tell STOP from other failures.
class TProgressScope
{
public:
    TProgressScope(TProgress *progress, const QString &caption, int total) : FProgress(progress)
    {
        if (FProgress)
            FProgress->Start(caption, total);
    }
    ~TProgressScope() { End(); }
    TProgressScope(const TProgressScope &) = delete;
    TProgressScope &operator=(const TProgressScope &) = delete;

    void Step(int count)
    {
        if (!FProgress)
            return;
        try {
            FProgress->Step(count);
        } catch (...) {
            FStopped = true;
            throw;
        }
    }
    void Wait(int count)
    {
        if (!FProgress)
            return;
        try {
            FProgress->Wait(count);
        } catch (...) {
            FStopped = true;
            throw;
        }
    }
    // Ends the progress once; errors of hiding a window are dropped so that they cannot replace
    // the error that ends the loop.
    void End()
    {
        if (!FProgress || FEnded)
            return;
        FEnded = true;
        try {
            FProgress->End();
        } catch (...) {
        }
    }
    bool Stopped() const { return FStopped; }

private:
    TProgress *FProgress;
    bool FEnded = false;
    bool FStopped = false;
};

// Positions of the fields whose grid columns are visible, in grid order.
inline std::vector<int> VisibleFieldPositions(const TDataSet *dataSet, const TColumnVisible &visible)
{
    std::vector<int> fields;
    const int count = dataSet ? dataSet->FieldCount() : 0;
    for (int k = 0; k < count; ++k)
        if (!visible || visible(k))
            fields.push_back(k);
    return fields;
}

} // namespace zarn
