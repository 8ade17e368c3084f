#pragma once
// Numbers as written into answers. JSON has no token for infinity or NaN (Boost.JSON
// would write a bare Infinity), so a value that is not finite is written as null, like
// any other value that is not there.
#include <boost/json/value.hpp>
#include <cmath>
#include <optional>

namespace vuzi {

inline boost::json::value json_number(double d) {
  return std::isfinite(d) ? boost::json::value(d) : boost::json::value(nullptr);
}
inline boost::json::value json_number(const std::optional<double>& d) {
  return d ? json_number(*d) : boost::json::value(nullptr);
}

// The same for every number inside a value.
inline void make_finite(boost::json::value& v) {
  if (v.is_double() && !std::isfinite(v.get_double())) {
    v = nullptr;
  } else if (v.is_array()) {
    for (auto& e : v.get_array()) make_finite(e);
  } else if (v.is_object()) {
    for (auto& m : v.get_object()) make_finite(m.value());
  }
}

}  // namespace vuzi
