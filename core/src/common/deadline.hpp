#pragma once
// A point in time by which a piece of work must be done. Reading an answer counts against
// the same limit as fetching it, so readers take the deadline too.
#include <chrono>

namespace vuzi {

using Deadline = std::chrono::steady_clock::time_point;
inline constexpr Deadline kNoDeadline = Deadline::max();

inline bool passed(Deadline d) { return d != kNoDeadline && std::chrono::steady_clock::now() >= d; }

}  // namespace vuzi
