#pragma once
// The deadline of the calls a connection makes to its server (not part of the public interface).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarn {

// The process's open sockets (file descriptors).
std::vector<int> OpenSockets();

// Ends a call that gets no answer within its time-out. Half a second after the time-out it asks the
// driver to cancel the statement, on a thread of its own, so that a cancel that waits on the server
// too (a stopped server) holds nothing up; when the call has not returned half a second later, it
// shuts the connection's sockets, which ends the call and the session. A cancel still waiting then
// has its own socket to the server shut as well.
//
// One call is watched at a time (one thread at a time uses a connection). Arming and disarming
// cost a lock and a clock reading; the watching thread wakes only for a deadline.
class TWatchdog {
public:
    TWatchdog() = default;
    ~TWatchdog();
    TWatchdog(const TWatchdog &) = delete;
    TWatchdog &operator=(const TWatchdog &) = delete;

    // The sockets of the watched connection (shut when a call does not end).
    void SetSockets(std::vector<int> sockets);
    // Watches a call on STMT (null: a call on the connection, which only the cut ends) that may
    // take SECONDS (0: no limit).
    void Arm(void *stmt, int seconds);
    // Ends the watch; true when the deadline passed during the call, which then ended by the
    // cancel or the cut. Waits for a cancel still under way (the statement must outlive it).
    bool Disarm();
    // True once the sockets were shut: the session is gone.
    bool Cut() const;
    // Ends the watching thread (the connection closes).
    void Stop();

    // The delays: from the time-out to the cancel, from the cancel to the cut, and from the cut to
    // shutting the socket of a cancel still waiting.
    static constexpr std::chrono::milliseconds CancelAfter{500};
    static constexpr std::chrono::milliseconds CutAfter{500};
    static constexpr std::chrono::milliseconds CancelCutAfter{300};

private:
    using TClock = std::chrono::steady_clock;
    void Run();
    void Fire(std::unique_lock<std::mutex> &lock);

    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::thread FThread;
    std::vector<int> FSockets;
    std::vector<std::string> FPeers; // the server addresses of the sockets
    bool FQuit = false;
    bool FArmed = false;
    void *FStmt = nullptr;
    unsigned long long FCall = 0;      // number of the call armed last
    unsigned long long FFiredCall = 0; // number of the call whose deadline passed
    TClock::time_point FDeadline;
    TClock::time_point FWaitingUntil = TClock::time_point::max(); // the watcher's wake-up
    bool FCancelling = false;
    bool FCut = false;
};

} // namespace zarn
