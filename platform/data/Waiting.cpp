#include "Waiting.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace zarn {

namespace {

thread_local TWaitPump *Innermost = nullptr;
thread_local bool InPump = false;

// The thread that runs the pumped calls: one call at a time, for the life of the process.
class THelper {
public:
    static THelper &Instance()
    {
        static THelper *helper = new THelper; // never destroyed: the thread outlives static clean-up
        return *helper;
    }

    // Starts CALL; false when the helper is busy (or cannot be started), so the caller runs it
    // itself.
    bool Start(const std::function<void()> *call)
    {
        std::lock_guard<std::mutex> hold(FLock);
        if (FCall || !EnsureThread())
            return false;
        FCall = call;
        FDone = false;
        FChanged.notify_all();
        return true;
    }
    // Waits up to MS milliseconds (forever when negative) for the started call; true once it has
    // returned.
    bool Wait(int ms)
    {
        std::unique_lock<std::mutex> hold(FLock);
        auto done = [&] { return FDone; };
        if (ms < 0)
            FChanged.wait(hold, done);
        else if (!FChanged.wait_for(hold, std::chrono::milliseconds(ms), done))
            return false;
        FCall = nullptr;
        return true;
    }

private:
    bool EnsureThread()
    {
        if (FStarted)
            return true;
        try {
            std::thread([this] { Run(); }).detach();
        } catch (...) {
            return false;
        }
        FStarted = true;
        return true;
    }
    void Run()
    {
        std::unique_lock<std::mutex> hold(FLock);
        for (;;) {
            FChanged.wait(hold, [&] { return FCall && !FDone; });
            const std::function<void()> *call = FCall;
            hold.unlock();
            (*call)();
            hold.lock();
            FDone = true;
            FChanged.notify_all();
        }
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    const std::function<void()> *FCall = nullptr;
    bool FDone = false;
    bool FStarted = false;
};

} // namespace

TWaitPump::TWaitPump(TFunction pump) : FPump(std::move(pump)), FOuter(Innermost)
{
    Innermost = this;
}

TWaitPump::~TWaitPump()
{
    Innermost = FOuter;
}

bool TWaitPump::Active()
{
    return Innermost && !InPump;
}

bool TWaitPump::Pumping()
{
    return InPump;
}

void TWaitPump::Run()
{
    if (!Innermost || InPump || !Innermost->FPump)
        return;
    InPump = true;
    struct TBack {
        ~TBack() { InPump = false; }
    } back;
    Innermost->FPump();
}

void RunPumped(const std::function<void()> &call, const std::function<void()> &cancel)
{
    THelper &helper = THelper::Instance();
    if (!helper.Start(&call)) {
        call();
        return;
    }
    if (helper.Wait(WaitPumpAfter))
        return;
    std::exception_ptr failure;
    for (;;) {
        try {
            TWaitPump::Run();
        } catch (...) {
            failure = std::current_exception();
            break;
        }
        if (helper.Wait(WaitPumpPeriod))
            return;
    }
    // The window stays alive until the call has returned; the pump's error (STOP) is raised once.
    if (cancel)
        cancel();
    while (!helper.Wait(WaitPumpPeriod)) {
        try {
            TWaitPump::Run();
        } catch (...) {
        }
    }
    std::rethrow_exception(failure);
}

} // namespace zarn
