#pragma once
#include "results/RecordOps.h"
#include "results/ProgressWindow.h"

#include <QList>
#include <QStringList>

// The progress protocol on the real progress window, for tests of long loops.
namespace ZarnTest
{

// Drives TForm7 under a test clock that stands still, so that no step is due for a refresh,
// except step STOPAT (when given): that step is due, and STOP is pressed during its refresh, so
// the next step raises. Records what the loop reported.
class TWindowProgress : public zarn::TProgress
{
public:
    explicit TWindowProgress(int stopAt = 0);
    ~TWindowProgress() override;
    void Start(const QString &caption, int total) override;
    void Step(int count) override;
    void End() override;

    QStringList Captions;
    QList<int> Totals;
    QList<int> Steps;
    int Ends = 0;

private:
    TForm7 FForm;
    int FStopAt;
    uint32_t FNow = 0;
};

} // namespace ZarnTest
