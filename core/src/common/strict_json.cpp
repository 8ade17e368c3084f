#include "common/strict_json.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value_stack.hpp>
#include <string>
#include <vector>

namespace vuzi {

namespace json = boost::json;

namespace {

class CheckedHandler {
 public:
  constexpr static std::size_t max_object_size = json::object::max_size();
  constexpr static std::size_t max_array_size = json::array::max_size();
  constexpr static std::size_t max_key_size = json::string::max_size();
  constexpr static std::size_t max_string_size = json::string::max_size();

  explicit CheckedHandler(unsigned unique_depths) : unique_(unique_depths) { st.reset(); }

  json::value_stack st;
  std::string duplicate;

  bool on_document_begin(boost::system::error_code&) { return true; }
  bool on_document_end(boost::system::error_code&) { return true; }
  bool on_object_begin(boost::system::error_code&) {
    frames_.push_back(Frame{(unique_ & depth_bit(unsigned(frames_.size() + 1))) != 0, {}});
    return true;
  }
  bool on_object_end(std::size_t n, boost::system::error_code&) {
    frames_.pop_back();
    st.push_object(n);
    return true;
  }
  bool on_array_begin(boost::system::error_code&) {
    frames_.push_back(Frame{false, {}});
    return true;
  }
  bool on_array_end(std::size_t n, boost::system::error_code&) {
    frames_.pop_back();
    st.push_array(n);
    return true;
  }
  bool on_key_part(std::string_view s, std::size_t, boost::system::error_code&) {
    key_.append(s);
    st.push_chars(s);
    return true;
  }
  bool on_key(std::string_view s, std::size_t, boost::system::error_code& ec) {
    st.push_key(s);
    Frame& f = frames_.back();
    if (f.check) {
      key_.append(s);
      for (const auto& k : f.names)
        if (k == key_) {
          duplicate = key_;
          ec = make_error_code(boost::system::errc::invalid_argument);
          return false;
        }
      f.names.push_back(std::move(key_));
    }
    key_.clear();
    return true;
  }
  bool on_string_part(std::string_view s, std::size_t, boost::system::error_code&) {
    st.push_chars(s);
    return true;
  }
  bool on_string(std::string_view s, std::size_t, boost::system::error_code&) {
    st.push_string(s);
    return true;
  }
  bool on_number_part(std::string_view, boost::system::error_code&) { return true; }
  bool on_int64(std::int64_t i, std::string_view, boost::system::error_code&) {
    st.push_int64(i);
    return true;
  }
  bool on_uint64(std::uint64_t u, std::string_view, boost::system::error_code&) {
    st.push_uint64(u);
    return true;
  }
  bool on_double(double d, std::string_view, boost::system::error_code&) {
    st.push_double(d);
    return true;
  }
  bool on_bool(bool b, boost::system::error_code&) {
    st.push_bool(b);
    return true;
  }
  bool on_null(boost::system::error_code&) {
    st.push_null();
    return true;
  }
  bool on_comment_part(std::string_view, boost::system::error_code&) { return true; }
  bool on_comment(std::string_view, boost::system::error_code&) { return true; }

 private:
  struct Frame {
    bool check;
    std::vector<std::string> names;
  };
  unsigned unique_;
  std::vector<Frame> frames_;
  std::string key_;
};

}  // namespace

Result<json::value> parse_json_checked(std::string_view text, unsigned unique_depths) {
  json::basic_parser<CheckedHandler> p(json::parse_options{}, unique_depths);
  boost::system::error_code ec;
  const std::size_t n = p.write_some(false, text.data(), text.size(), ec);
  if (!p.handler().duplicate.empty()) return fail("duplicate field `" + p.handler().duplicate + "`");
  if (ec) return fail(ec.message());
  if (n != text.size() || !p.done()) return fail("trailing characters after the JSON value");
  return p.handler().st.release();
}

}  // namespace vuzi
