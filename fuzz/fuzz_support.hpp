#pragma once
// What every fuzz target shares: the input as text, and the one property every record
// writer must keep whatever a drone sent: its output is JSON that reads back.
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace vuzi::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline void expect_json(const boost::json::value& v) {
  const std::string out = boost::json::serialize(v);
  boost::system::error_code ec;
  (void)boost::json::parse(out, ec);
  if (ec) std::abort();
}

}  // namespace vuzi::fuzz
