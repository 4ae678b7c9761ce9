#pragma once
#include <cstdint>
#include <functional>

namespace zarn {

// Millisecond tick count that wraps at 2^32, like the system tick it stands for. Elapsed times are
// always TickDiff(now, start), which stays right across a wrap.
uint32_t GetTickCount();
// Replaces the tick source (tests); an empty function restores the real clock.
void SetTickSource(std::function<uint32_t()> source);
inline uint32_t TickDiff(uint32_t now, uint32_t start) { return now - start; }

} // namespace zarn
