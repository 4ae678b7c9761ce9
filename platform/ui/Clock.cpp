/*
 * Gives a wrapping millisecond tick from the steady clock, unless a test has set another source
 * through SetTickSource.
 */
#include "platform/ui/Clock.h"

#include <chrono>

namespace zarn {

namespace {
std::function<uint32_t()> &Source()
{
    static std::function<uint32_t()> source;
    return source;
}
} // namespace

uint32_t GetTickCount()
{
    if (Source())
        return Source()();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // Truncating to 32 bits wraps about every 49.7 days (2^32 ms); TickDiff's unsigned subtraction
    // absorbs that.
    return static_cast<uint32_t>(ms.count());
}

void SetTickSource(std::function<uint32_t()> source) { Source() = std::move(source); }

} // namespace zarn
