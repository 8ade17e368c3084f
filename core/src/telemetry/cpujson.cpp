/*
 * Parses a telemetry JSON object into a CpuJson record in one streaming pass:
 * boost::json::basic_parser calls the Handler's callbacks instead of building a tree. kMembers
 * maps each JSON name to a pointer to a record member, and the pointer's type decides which JSON
 * kind is accepted. The Handler tracks the depth, the known member whose value is due, whether it
 * is inside a list, a bitmask of members seen and a set of unknown names seen. A type mismatch, a
 * repeated top-level key or a non-finite number makes a callback fail, and parse_cpujson then
 * returns no record; unknown members may hold any value and are skipped.
 */
#include "telemetry/cpujson.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <variant>

#include "common/json_feed.hpp"

namespace vuzi::telemetry {

namespace {

using Number = std::optional<double> CpuJson::*;
using Flag = std::optional<bool> CpuJson::*;
using Text = std::optional<std::string> CpuJson::*;
using List = std::vector<std::string> CpuJson::*;
using Slot = std::variant<Number, Flag, Text, List>;

struct Member {
  std::string_view name;
  Slot slot;
};

// Every member of the record: its JSON name and where its value goes. Its kind follows
// from the member's type.
const Member kMembers[] = {
    {"cpu_temp", &CpuJson::cpu_temp},
    {"cpu_usage", &CpuJson::cpu_usage},
    {"fc_temperature", &CpuJson::fc_temperature},
    {"free_space_gb", &CpuJson::free_space_gb},
    {"free_memory_mb", &CpuJson::free_memory_mb},
    {"battery_voltage", &CpuJson::battery_voltage},
    {"battery_percent", &CpuJson::battery_percent},
    {"battery_current", &CpuJson::battery_current},
    {"gps_present", &CpuJson::gps_present},
    {"gps_lat", &CpuJson::gps_lat},
    {"gps_lon", &CpuJson::gps_lon},
    {"gps_alt", &CpuJson::gps_alt},
    {"vis_lat", &CpuJson::vis_lat},
    {"vis_lon", &CpuJson::vis_lon},
    {"baro_height", &CpuJson::baro_height},
    {"lidar_height", &CpuJson::lidar_height},
    {"lidar_active", &CpuJson::lidar_active},
    {"climb_rate", &CpuJson::climb_rate},
    {"roll", &CpuJson::roll},
    {"pitch", &CpuJson::pitch},
    {"yaw", &CpuJson::yaw},
    {"flight_mode", &CpuJson::flight_mode},
    {"mavlink_live", &CpuJson::mavlink_live},
    {"compass", &CpuJson::compass},
    {"locked", &CpuJson::locked},
    {"camera_valid", &CpuJson::camera_valid},
    {"camera_id", &CpuJson::camera_id},
    {"camera_fov", &CpuJson::camera_fov},
    {"camera_fps", &CpuJson::camera_fps},
    {"camera_width", &CpuJson::camera_width},
    {"camera_height", &CpuJson::camera_height},
    {"errors", &CpuJson::errors},
    {"warnings", &CpuJson::warnings},
    {"notes", &CpuJson::notes},
    {"build", &CpuJson::build},
};
constexpr int kMemberCount = int(std::size(kMembers));
// seen_ keeps one bit per table index in a 64-bit mask, so the table can hold at most 64 members;
// the count is pinned at 35, so any table edit must update it.
static_assert(kMemberCount == 35 && kMemberCount <= 64);

int member_index(std::string_view key) {
  // A linear scan over the names; -1 marks a key the record does not read.
  for (int i = 0; i < kMemberCount; ++i)
    if (kMembers[i].name == key) return i;
  return -1;
}

template <class T>
bool holds(int i) {
  return std::holds_alternative<T>(kMembers[i].slot);
}

// Reads straight into the record without building a JSON tree. Depth 1 is the top
// object; a known member's value sits at depth 1 as scalar, or opens depth 2 as a list.
class Handler {
 public:
  // basic_parser reads these limits from its handler; the largest size_t sets no limit beyond the
  // parser's own.
  constexpr static std::size_t max_object_size = std::size_t(-1);
  constexpr static std::size_t max_array_size = std::size_t(-1);
  constexpr static std::size_t max_key_size = std::size_t(-1);
  constexpr static std::size_t max_string_size = std::size_t(-1);

  CpuJson record;

  bool on_document_begin(boost::system::error_code&) { return true; }
  bool on_document_end(boost::system::error_code&) { return true; }

  bool on_object_begin(boost::system::error_code& ec) {
    if (depth_ == 0) {
      ++depth_;
      return true;
    }
    // An object is allowed only as the top value or inside an unknown member's value, and on_key
    // ignores the keys nested there.
    if (depth_ == 1 && member_ >= 0) return reject(ec);  // no known member holds an object
    if (in_list_) return reject(ec);
    ++depth_;
    return true;
  }
  bool on_object_end(std::size_t, boost::system::error_code&) {
    --depth_;
    if (depth_ == 1) member_ = -1;
    return true;
  }
  bool on_array_begin(boost::system::error_code& ec) {
    if (depth_ == 0) return reject(ec);  // the top value must be an object
    // A known list member opens its list at depth 2 and its vector is cleared first. Arrays inside
    // that list, and a top-level array, are refused, while arrays in an unknown member's value are
    // skipped.
    if (depth_ == 1 && member_ >= 0) {
      if (!holds<List>(member_)) return reject(ec);
      in_list_ = true;
      (record.*std::get<List>(kMembers[member_].slot)).clear();
    } else if (in_list_) {
      return reject(ec);
    }
    ++depth_;
    return true;
  }
  bool on_array_end(std::size_t, boost::system::error_code&) {
    --depth_;
    // Coming back to depth 1 means the member's value is complete, so the pending member and the
    // list flag are reset.
    if (depth_ == 1) {
      member_ = -1;
      in_list_ = false;
    }
    return true;
  }
  bool on_key_part(std::string_view s, std::size_t, boost::system::error_code&) {
    // Key parts below the top object are not collected, since only depth-1 keys are matched.
    if (depth_ == 1) buf_.append(s);
    return true;
  }
  bool on_key(std::string_view s, std::size_t, boost::system::error_code& ec) {
    if (depth_ != 1) return true;
    // When the key arrived in pieces, the final piece completes buf_; otherwise the callback's
    // view is used directly, with no copy.
    if (!buf_.empty()) buf_.append(s);
    const std::string_view name = buf_.empty() ? s : std::string_view(buf_);
    const int i = member_index(name);
    if (i >= 0) {
      // A repeated known key fails: a second "cpu_temp" finds bit 0 already set.
      if (seen_ & (std::uint64_t(1) << i)) return reject(ec);
      seen_ |= std::uint64_t(1) << i;
    } else if (!unknown_.emplace(name).second) {
      // A repeated name is refused even for members this program does not read; a set
      // keeps that check linear in the number of members.
      return reject(ec);
    }
    buf_.clear();
    member_ = i;
    return true;
  }
  bool on_string_part(std::string_view s, std::size_t, boost::system::error_code&) {
    // Only strings that will be stored are buffered, so an unknown member's long string costs no
    // memory.
    if (wants_string()) buf_.append(s);
    return true;
  }
  bool on_string(std::string_view s, std::size_t, boost::system::error_code& ec) {
    if (depth_ == 0) return reject(ec);
    if (depth_ == 1) {
      if (member_ < 0) return true;
      if (!holds<Text>(member_)) return reject(ec);
      record.*std::get<Text>(kMembers[member_].slot) = take(s);
      member_ = -1;
      return true;
    }
    // Strings deeper inside an unknown member's containers are ignored.
    if (in_list_ && depth_ == 2) (record.*std::get<List>(kMembers[member_].slot)).push_back(take(s));
    return true;
  }
  bool on_number_part(std::string_view, boost::system::error_code&) { return true; }
  // Integers become doubles, so every numeric member goes through the same number() path.
  bool on_int64(std::int64_t v, std::string_view, boost::system::error_code& ec) { return number(double(v), ec); }
  bool on_uint64(std::uint64_t v, std::string_view, boost::system::error_code& ec) { return number(double(v), ec); }
  bool on_double(double v, std::string_view, boost::system::error_code& ec) { return number(v, ec); }
  bool on_bool(bool v, boost::system::error_code& ec) {
    if (in_list_ || depth_ == 0) return reject(ec);
    if (depth_ != 1 || member_ < 0) return true;
    if (!holds<Flag>(member_)) return reject(ec);
    record.*std::get<Flag>(kMembers[member_].slot) = v;
    member_ = -1;
    return true;
  }
  bool on_null(boost::system::error_code& ec) {
    if (in_list_ || depth_ == 0) return reject(ec);
    if (depth_ != 1 || member_ < 0) return true;
    if (holds<List>(member_)) return reject(ec);  // a list may not be null
    member_ = -1;  // null is the same as a missing member
    return true;
  }
  bool on_comment_part(std::string_view, boost::system::error_code&) { return true; }
  bool on_comment(std::string_view, boost::system::error_code&) { return true; }

 private:
  static bool reject(boost::system::error_code& ec) {
    // Any nonzero code stops the parser; invalid_argument is used for every rejection.
    ec = make_error_code(boost::system::errc::invalid_argument);
    return false;
  }
  bool wants_string() const { return (depth_ == 1 && member_ >= 0) || (in_list_ && depth_ == 2); }
  std::string take(std::string_view tail) {
    if (buf_.empty()) return std::string(tail);
    buf_.append(tail);
    // The moved-from buffer is cleared so it is known to be empty for the next key or string.
    std::string s = std::move(buf_);
    buf_.clear();
    return s;
  }
  bool number(double v, boost::system::error_code& ec) {
    if (in_list_ || depth_ == 0) return reject(ec);
    if (depth_ != 1 || member_ < 0) return true;
    // A number too large for a double (1e400) is no more usable than a string would be.
    if (!holds<Number>(member_) || !std::isfinite(v)) return reject(ec);
    record.*std::get<Number>(kMembers[member_].slot) = v;
    member_ = -1;
    return true;
  }

  int depth_ = 0;
  int member_ = -1;  // known member whose value comes next (at depth 1)
  bool in_list_ = false;
  // Bit i set means kMembers[i] has already appeared.
  std::uint64_t seen_ = 0;
  std::string buf_;
  // The set holds copies, because the key views the parser passes are valid only during the
  // callback.
  std::unordered_set<std::string> unknown_;
};

}  // namespace

std::optional<CpuJson> parse_cpujson(std::string_view text, Deadline deadline) {
  // With default parse_options the parser itself refuses comments, so the comment callbacks exist
  // only because the handler interface requires them.
  boost::json::basic_parser<Handler> p(boost::json::parse_options{});
  boost::system::error_code ec;
  // Anything short of Done yields no record, so a partly filled record is never returned.
  if (feed_json(p, text, deadline, ec) != FeedOutcome::Done) return std::nullopt;
  return std::move(p.handler().record);
}

}  // namespace vuzi::telemetry
