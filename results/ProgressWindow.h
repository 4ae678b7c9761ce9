#pragma once
#include <QTime>
#include <QWidget>
#include <cstdint>

namespace Ui
{
class TForm7;
}

// The progress window of long operations on the result set. A loop calls StartProgress, then
// StepProgress once per item, and EndProgress in its clean-up. The window stays hidden for the
// first 2000 ms; after that each due step refreshes it and lets pending events run, which is
// when its STOP button can be pressed; the next step then raises "<n>件目で処理を中断しました".
class TForm7 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm7(QWidget *parent = nullptr);
    ~TForm7() override;

    // TOTAL is the number of items, or 0 or -1 when it is not known.
    void StartProgress(const QString &caption, int total);
    // Reports that item COUNT (1, 2, 3 ...) is about to be processed; raises EZarnError after STOP.
    void StepProgress(int count);
    void ShowProgress();
    void EndProgress();
    // Called while the loop waits on the database before item COUNT: raises after STOP as a step
    // does, also for a STOP pressed during this call's own refresh; a due refresh shows the window
    // and lets every event run, otherwise only the events that are no user input run (repaints,
    // resizes), so the hidden window's owner stays alive.
    void WaitProgress(int count);

    // One long operation: starts the progress in its constructor and ends it in its destructor,
    // and while it exists Busy() is true. Entry points of other long operations, new runs,
    // disconnecting and closing the main window check Busy() first (RefuseWhileBusy), because
    // the events processed at a refresh may reach any of them.
    class TRun
    {
    public:
        // Raises EZarnError when another run is in progress.
        TRun(TForm7 &form, const QString &caption, int total);
        ~TRun();
        TRun(const TRun &) = delete;
        TRun &operator=(const TRun &) = delete;

    private:
        TForm7 &FForm;
    };
    bool Busy() const { return FBusy; }
    // True while a long operation runs; then also beeps and brings the progress window forward,
    // so the caller can simply return.
    bool RefuseWhileBusy();

public slots:
    void BitBtn1Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    Ui::TForm7 *ui;
    int FCount = 0;
    int FTotal = 0;
    QTime FStartTime;
    uint32_t FStartTick = 0;
    bool FRunning = false;
    uint32_t FNextTick = 0;
    bool FFramed = false;    // painted at least once in this run
    uint32_t FFrameTick = 0; // when the window was last painted
    bool FBusy = false;
};

extern TForm7 *Form7;
