/*
 * Feeds the progress protocol to a real TForm7 while controlling the clock it reads. The
 * constructor installs a tick source returning FNow and the destructor removes it. Start resets
 * FNow, and the stop step jumps it forward and queues a click on BitBtn1, which then runs during
 * the window's refresh.
 */
#include "WindowProgress.h"

#include "platform/ui/Clock.h"

#include <QPushButton>

namespace ZarnTest
{

TWindowProgress::TWindowProgress(int stopAt) : FStopAt(stopAt)
{
    zarn::SetTickSource([this] { return FNow; });
}

TWindowProgress::~TWindowProgress()
{
    zarn::SetTickSource({});
}

void TWindowProgress::Start(const QString &caption, int total)
{
    FNow = 0;
    Captions << caption;
    Totals << total;
    FForm.StartProgress(caption, total);
}

void TWindowProgress::Step(int count)
{
    Steps << count;
    if (count == FStopAt) {
        FNow = 10000;
        QMetaObject::invokeMethod(FForm.findChild<QPushButton *>("BitBtn1"), "click", Qt::QueuedConnection);
    }
    FForm.StepProgress(count);
}

void TWindowProgress::End()
{
    ++Ends;
    FForm.EndProgress();
}

} // namespace ZarnTest
