#pragma once
// Checked JSON reading: exactly one value with only white space around it, and objects
// at chosen depths may not repeat a member name (the library's own parse silently keeps
// the last one).
#include <boost/json/value.hpp>
#include <string_view>

#include "common/result.hpp"

namespace vuzi {

// Bit d of unique_depths (d >= 1) set: objects at depth d must have distinct member
// names; the top value is at depth 1, its members' values at depth 2. The failure text
// is the reader's description ("duplicate field `x`", "syntax error"...).
Result<boost::json::value> parse_json_checked(std::string_view text, unsigned unique_depths);

inline constexpr unsigned depth_bit(unsigned d) { return 1u << d; }

}  // namespace vuzi
