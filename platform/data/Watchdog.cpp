/*
 * Watches one server call at a time against a deadline on a thread started by the first Arm. Arm
 * records the statement, a new call number and the deadline; Run sleeps until the deadline passes,
 * and Fire then cancels the statement on a thread of its own. When the call is still not disarmed
 * after CutAfter, Fire shuts the connection's sockets, and when the cancel is still running after
 * CancelCutAfter it also shuts any new socket to the same server. Disarm compares call numbers to
 * learn whether the deadline fired. All shared state is guarded by FMutex and signalled through
 * FChanged.
 */
#include "Watchdog.h"

#include <QDir>
#include <algorithm>
#include <cstring>
#include <string>
#include <sql.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zarn {

namespace {

// The address of the peer of socket FD; empty when it has none.
std::string PeerOf(int fd)
{
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len) != 0)
        return {};
    // The peer is kept as the raw sockaddr bytes of the length getpeername reports, so peers are
    // compared byte for byte.
    return std::string(reinterpret_cast<const char *>(&peer), len);
}

} // namespace

std::vector<int> OpenSockets()
{
    std::vector<int> fds;
    const QDir dir(QStringLiteral("/proc/self/fd"));
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray path = dir.filePath(name).toLocal8Bit();
        // readlink does not add a terminator; the zeroed buffer and the size less one leave one,
        // and a socket's link reads "socket:[...]".
        if (::readlink(path.constData(), target, sizeof target - 1) > 0 &&
            std::strncmp(target, "socket:", 7) == 0)
            fds.push_back(name.toInt());
    }
    return fds;
}

TWatchdog::~TWatchdog() { Stop(); }

void TWatchdog::SetSockets(std::vector<int> sockets)
{
    std::lock_guard lock(FMutex);
    // The peers are read now, while the sockets are known to be the connection's own, so that Fire
    // can later recognise a cancel's new socket; FCut is reset for the new session.
    FSockets = std::move(sockets);
    FPeers.clear();
    for (int fd : FSockets) {
        std::string peer = PeerOf(fd);
        if (!peer.empty())
            FPeers.push_back(std::move(peer));
    }
    FCut = false;
}

void TWatchdog::Arm(void *stmt, int seconds)
{
    if (seconds <= 0)
        return;
    std::lock_guard lock(FMutex);
    FArmed = true;
    FStmt = stmt;
    // A new call number keeps a deadline that fired for an earlier call from counting for this
    // one.
    ++FCall;
    // E.g. a 30-second time-out asks for the cancel 30.5 seconds after the arm.
    FDeadline = TClock::now() + std::chrono::seconds(seconds) + CancelAfter;
    if (!FThread.joinable())
        FThread = std::thread([this] { Run(); });
    else if (FDeadline < FWaitingUntil)
        FChanged.notify_all();
}

bool TWatchdog::Disarm()
{
    std::unique_lock lock(FMutex);
    if (!FArmed)
        return false;
    FArmed = false;
    const bool fired = FFiredCall == FCall;
    if (fired) {
        FChanged.notify_all();
        // Wakes Fire's waits, then waits for the canceller, so that the statement outlives
        // SQLCancel.
        FChanged.wait(lock, [this] { return !FCancelling; });
    }
    return fired;
}

bool TWatchdog::Cut() const
{
    std::lock_guard lock(FMutex);
    return FCut;
}

void TWatchdog::Stop()
{
    {
        std::lock_guard lock(FMutex);
        FQuit = true;
    }
    FChanged.notify_all();
    if (FThread.joinable())
        FThread.join();
    std::lock_guard lock(FMutex);
    // After the join FThread is no longer joinable, so a later Arm starts a new watcher.
    FQuit = false;
    FArmed = false;
}

void TWatchdog::Run()
{
    std::unique_lock lock(FMutex);
    while (!FQuit) {
        if (!FArmed) {
            // Set to the maximum so that any Arm's deadline is earlier and Arm wakes the watcher.
            FWaitingUntil = TClock::time_point::max();
            FChanged.wait(lock);
            continue;
        }
        // A wake-up before the deadline (an earlier deadline, a disarm or a spurious one) loops to
        // check again.
        if (TClock::now() < FDeadline) {
            FWaitingUntil = FDeadline;
            FChanged.wait_until(lock, FDeadline);
            continue;
        }
        Fire(lock);
    }
}

void TWatchdog::Fire(std::unique_lock<std::mutex> &lock)
{
    // Copied under the lock, since Arm and SetSockets may change these once it is released.
    const unsigned long long call = FCall;
    void *const stmt = FStmt;
    FFiredCall = call;
    FCancelling = true;
    const std::vector<int> sockets = FSockets;
    const std::vector<std::string> peers = FPeers;
    lock.unlock();
    // The cancel runs apart: the driver's cancel may itself wait on a server that does not answer.
    const std::vector<int> before = OpenSockets();
    std::thread canceller([this, stmt] {
        if (stmt)
            SQLCancel(stmt);
        std::lock_guard hold(FMutex);
        FCancelling = false;
        FChanged.notify_all();
    });
    lock.lock();
    auto ended = [&] { return FQuit || !FArmed || FCall != call; };
    // A false result is a time-out: the call was not disarmed within CutAfter. With no sockets
    // known there is nothing to cut.
    if (!FChanged.wait_for(lock, CutAfter, ended) && !sockets.empty()) {
        for (int fd : sockets)
            ::shutdown(fd, SHUT_RDWR);
        FCut = true;
    }
    if (!FChanged.wait_for(lock, CancelCutAfter, [this] { return !FCancelling; })) {
        // The cancel's own connection to the server: a socket opened since it began, to the same peer.
        for (int fd : OpenSockets())
            if (std::find(before.begin(), before.end(), fd) == before.end() &&
                std::find(peers.begin(), peers.end(), PeerOf(fd)) != peers.end())
                ::shutdown(fd, SHUT_RDWR);
    }
    // Released for the join because the canceller takes FMutex before it ends.
    lock.unlock();
    canceller.join();
    lock.lock();
    FCancelling = false;
    FChanged.notify_all();
    // Until the call returns, its deadline stays passed: wait for the disarm.
    FChanged.wait(lock, ended);
}

} // namespace zarn
