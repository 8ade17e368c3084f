#pragma once
// Checked JSON reading: exactly one value with only white space around it, and objects
// at chosen depths may not repeat a member name (the library's own parse silently keeps
// the last one). A number too large for a double is refused: no value read here can ever
// be written back as something that is not JSON.
#include <boost/json/value.hpp>
#include <cstdint>
#include <string_view>

#include "common/deadline.hpp"
#include "common/result.hpp"

namespace vuzi {

using DepthSet = std::uint64_t;
// Objects can be checked at depths 1 to kMaxCheckedDepth (the reader nests 32 deep at most).
inline constexpr unsigned kMaxCheckedDepth = 63;

// Bit d of unique_depths (1 <= d <= kMaxCheckedDepth) set: objects at depth d must have
// distinct member names; the top value is at depth 1, its members' values at depth 2. The
// failure text is the reader's description ("duplicate field `x`", "syntax error"...).
// Reading stops with "operation timed out" once the deadline has passed.
Result<boost::json::value> parse_json_checked(std::string_view text, DepthSet unique_depths,
                                              Deadline deadline = kNoDeadline);

inline constexpr DepthSet depth_bit(unsigned d) { return d <= kMaxCheckedDepth ? DepthSet(1) << d : 0; }

// Every object at every depth must have distinct member names.
inline constexpr DepthSet kAllDepths = ~DepthSet(1);

}  // namespace vuzi
