#pragma once
// Keeping a window alive while the database is waited for: a call that may wait on the server runs
// on a helper thread while the thread that made it runs its wait pump, which lets the windows'
// events run (repaints, resizes) and may end the wait (STOP).
#include <functional>

namespace zarn {

// Installs a wait pump for the calling thread for the life of the object; pumps nest, the
// innermost runs. While one is installed, the connection's calls that wait on the server run on a
// helper thread and the pump is called every few milliseconds (see RunPumped), as it is while a
// query's reader waits for the rows read ahead. A pump that raises ends the wait: the statement
// is cancelled, and the error passes to the caller once the call has returned.
class TWaitPump {
public:
    using TFunction = std::function<void()>;
    explicit TWaitPump(TFunction pump);
    ~TWaitPump();
    TWaitPump(const TWaitPump &) = delete;
    TWaitPump &operator=(const TWaitPump &) = delete;

    // True when the calling thread has a pump and is not running it now: its waits pump.
    static bool Active();
    // True while the calling thread runs its pump (the events of a wait are being processed).
    static bool Pumping();
    // Runs the calling thread's innermost pump once (not while it runs already); raises what it
    // raises.
    static void Run();

private:
    TFunction FPump;
    TWaitPump *FOuter;
};

// How long a wait lasts before its first pump, and the time between pumps, in milliseconds: a
// call that returns sooner costs no event processing.
constexpr int WaitPumpAfter = 20;
constexpr int WaitPumpPeriod = 10;

// Runs CALL on the helper thread and returns when it has returned; meanwhile the calling thread
// runs its pump (TWaitPump::Active() must be true). When the pump raises, CANCEL is called (it
// asks the driver to end the call), the call is waited for without pumping, and the pump's error
// is raised. CALL itself must not raise.
void RunPumped(const std::function<void()> &call, const std::function<void()> &cancel);

} // namespace zarn
