#include "telemetry/cpujson.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <cstdint>

namespace vuzi::telemetry {

namespace {

enum class Kind : std::uint8_t { Number, Flag, Text, List };

// Member table; the index is the slot number used by the handler.
constexpr std::string_view kNames[] = {
    "cpu_temp",      "cpu_usage",      "fc_temperature", "free_space_gb", "free_memory_mb", "battery_voltage",
    "battery_percent", "battery_current", "gps_present", "gps_lat",       "gps_lon",        "gps_alt",
    "vis_lat",       "vis_lon",        "baro_height",    "lidar_height",  "lidar_active",   "climb_rate",
    "roll",          "pitch",          "yaw",            "flight_mode",   "mavlink_live",   "compass",
    "locked",        "camera_valid",   "camera_id",      "camera_fov",    "camera_fps",     "camera_width",
    "camera_height", "errors",         "warnings",       "notes",         "build"};
constexpr int kMemberCount = int(std::size(kNames));
static_assert(kMemberCount == 35);

constexpr Kind kind_of(int i) {
  switch (i) {
    case 8: case 16: case 22: case 23: case 24: case 25: return Kind::Flag;
    case 21: case 26: case 34: return Kind::Text;
    case 31: case 32: case 33: return Kind::List;
    default: return Kind::Number;
  }
}

std::optional<double>* number_slot(CpuJson& r, int i) {
  switch (i) {
    case 0: return &r.cpu_temp;
    case 1: return &r.cpu_usage;
    case 2: return &r.fc_temperature;
    case 3: return &r.free_space_gb;
    case 4: return &r.free_memory_mb;
    case 5: return &r.battery_voltage;
    case 6: return &r.battery_percent;
    case 7: return &r.battery_current;
    case 9: return &r.gps_lat;
    case 10: return &r.gps_lon;
    case 11: return &r.gps_alt;
    case 12: return &r.vis_lat;
    case 13: return &r.vis_lon;
    case 14: return &r.baro_height;
    case 15: return &r.lidar_height;
    case 17: return &r.climb_rate;
    case 18: return &r.roll;
    case 19: return &r.pitch;
    case 20: return &r.yaw;
    case 27: return &r.camera_fov;
    case 28: return &r.camera_fps;
    case 29: return &r.camera_width;
    case 30: return &r.camera_height;
  }
  return nullptr;
}
std::optional<bool>* flag_slot(CpuJson& r, int i) {
  switch (i) {
    case 8: return &r.gps_present;
    case 16: return &r.lidar_active;
    case 22: return &r.mavlink_live;
    case 23: return &r.compass;
    case 24: return &r.locked;
    case 25: return &r.camera_valid;
  }
  return nullptr;
}
std::optional<std::string>* text_slot(CpuJson& r, int i) {
  switch (i) {
    case 21: return &r.flight_mode;
    case 26: return &r.camera_id;
    case 34: return &r.build;
  }
  return nullptr;
}
std::vector<std::string>* list_slot(CpuJson& r, int i) {
  switch (i) {
    case 31: return &r.errors;
    case 32: return &r.warnings;
    case 33: return &r.notes;
  }
  return nullptr;
}

int member_index(std::string_view key) {
  for (int i = 0; i < kMemberCount; ++i)
    if (kNames[i].size() == key.size() && kNames[i] == key) return i;
  return -1;
}

// Reads straight into the record without building a JSON tree. Depth 1 is the top
// object; a known member's value sits at depth 1 as scalar, or opens depth 2 as a list.
class Handler {
 public:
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
    if (depth_ == 1 && member_ >= 0) {
      if (kind_of(member_) != Kind::List) return reject(ec);
      in_list_ = true;
      list_slot(record, member_)->clear();
    } else if (in_list_) {
      return reject(ec);
    }
    ++depth_;
    return true;
  }
  bool on_array_end(std::size_t, boost::system::error_code&) {
    --depth_;
    if (depth_ == 1) {
      member_ = -1;
      in_list_ = false;
    }
    return true;
  }
  bool on_key_part(std::string_view s, std::size_t, boost::system::error_code&) {
    if (depth_ == 1) buf_.append(s);
    return true;
  }
  bool on_key(std::string_view s, std::size_t, boost::system::error_code& ec) {
    if (depth_ != 1) return true;
    if (!buf_.empty()) buf_.append(s);
    int i = member_index(buf_.empty() ? s : std::string_view(buf_));
    if (i >= 0) {
      if (seen_ & (std::uint64_t(1) << i)) return reject(ec);
      seen_ |= std::uint64_t(1) << i;
    } else {
      // A repeated name is refused even for members this program does not read.
      std::string name = buf_.empty() ? std::string(s) : buf_;
      for (const auto& u : unknown_)
        if (u == name) return reject(ec);
      unknown_.push_back(std::move(name));
    }
    buf_.clear();
    member_ = i;
    return true;
  }
  bool on_string_part(std::string_view s, std::size_t, boost::system::error_code&) {
    if (wants_string()) buf_.append(s);
    return true;
  }
  bool on_string(std::string_view s, std::size_t, boost::system::error_code& ec) {
    if (depth_ == 0) return reject(ec);
    if (depth_ == 1) {
      if (member_ < 0) return true;
      if (kind_of(member_) != Kind::Text) return reject(ec);
      *text_slot(record, member_) = take(s);
      member_ = -1;
      return true;
    }
    if (in_list_ && depth_ == 2) list_slot(record, member_)->push_back(take(s));
    return true;
  }
  bool on_number_part(std::string_view, boost::system::error_code&) { return true; }
  bool on_int64(std::int64_t v, std::string_view, boost::system::error_code& ec) { return number(double(v), ec); }
  bool on_uint64(std::uint64_t v, std::string_view, boost::system::error_code& ec) { return number(double(v), ec); }
  bool on_double(double v, std::string_view, boost::system::error_code& ec) { return number(v, ec); }
  bool on_bool(bool v, boost::system::error_code& ec) {
    if (in_list_ || depth_ == 0) return reject(ec);
    if (depth_ != 1 || member_ < 0) return true;
    if (kind_of(member_) != Kind::Flag) return reject(ec);
    *flag_slot(record, member_) = v;
    member_ = -1;
    return true;
  }
  bool on_null(boost::system::error_code& ec) {
    if (in_list_ || depth_ == 0) return reject(ec);
    if (depth_ != 1 || member_ < 0) return true;
    if (kind_of(member_) == Kind::List) return reject(ec);  // a list may not be null
    member_ = -1;  // null is the same as a missing member
    return true;
  }
  bool on_comment_part(std::string_view, boost::system::error_code&) { return true; }
  bool on_comment(std::string_view, boost::system::error_code&) { return true; }

 private:
  static bool reject(boost::system::error_code& ec) {
    ec = make_error_code(boost::system::errc::invalid_argument);
    return false;
  }
  bool wants_string() const {
    return (depth_ == 1 && member_ >= 0) || (in_list_ && depth_ == 2);
  }
  std::string take(std::string_view tail) {
    if (buf_.empty()) return std::string(tail);
    buf_.append(tail);
    std::string s = std::move(buf_);
    buf_.clear();
    return s;
  }
  bool number(double v, boost::system::error_code& ec) {
    if (in_list_ || depth_ == 0) return reject(ec);
    if (depth_ != 1 || member_ < 0) return true;
    if (kind_of(member_) != Kind::Number) return reject(ec);
    *number_slot(record, member_) = v;
    member_ = -1;
    return true;
  }

  int depth_ = 0;
  int member_ = -1;  // known member whose value comes next (at depth 1)
  bool in_list_ = false;
  std::uint64_t seen_ = 0;
  std::string buf_;
  std::vector<std::string> unknown_;
};

}  // namespace

std::optional<CpuJson> parse_cpujson(std::string_view text) {
  boost::json::basic_parser<Handler> p(boost::json::parse_options{});
  boost::system::error_code ec;
  const std::size_t n = p.write_some(false, text.data(), text.size(), ec);
  if (ec || n != text.size() || !p.done()) return std::nullopt;
  return std::move(p.handler().record);
}

}  // namespace vuzi::telemetry
