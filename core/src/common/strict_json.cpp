/*
 * Parses JSON text into a value, refusing a member name repeated within one object at the depths
 * the caller picks, and any number that reads as infinite. As basic_parser reports each token, the
 * handler pushes it onto a value_stack and keeps a frame per open object or array, holding the
 * object's check flag and names seen. feed_json drives the parser against the deadline;
 * parse_json_checked turns its outcome, or the handler's refusal, into a Result.
 */
#include "common/strict_json.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value_stack.hpp>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/json_feed.hpp"

namespace vuzi {

namespace json = boost::json;

namespace {

class CheckedHandler {
 public:
  // basic_parser reads these limits from its handler; here they are the containers' own maxima.
  constexpr static std::size_t max_object_size = json::object::max_size();
  constexpr static std::size_t max_array_size = json::array::max_size();
  constexpr static std::size_t max_key_size = json::string::max_size();
  constexpr static std::size_t max_string_size = json::string::max_size();

  // The value_stack must be reset before the first push.
  explicit CheckedHandler(DepthSet unique_depths) : unique_(unique_depths) { st.reset(); }

  json::value_stack st;
  std::string refusal;  // why the handler stopped the parse, when it did

  bool on_document_begin(boost::system::error_code&) { return true; }
  bool on_document_end(boost::system::error_code&) { return true; }
  bool on_object_begin(boost::system::error_code&) {
    // depth_bit is 0 beyond the depths a set can hold: never a shift past its width.
    const auto depth = unsigned(frames_.size() + 1);
    // A top-level object has depth 1; arrays count too, so in {"a":[{}]} the inner object has
    // depth 3.
    frames_.push_back(Frame{(unique_ & depth_bit(depth)) != 0, {}});
    return true;
  }
  bool on_object_end(std::size_t n, boost::system::error_code&) {
    frames_.pop_back();
    st.push_object(n);
    return true;
  }
  bool on_array_begin(boost::system::error_code&) {
    // Arrays never check names but still push a frame so that depths below them stay right.
    frames_.push_back(Frame{false, {}});
    return true;
  }
  bool on_array_end(std::size_t n, boost::system::error_code&) {
    frames_.pop_back();
    st.push_array(n);
    return true;
  }
  // A long key arrives in parts before on_key; key_ gathers them so the full name can be compared.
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
      // A set of the names seen: linear in the number of members, however many there are.
      if (!f.names.insert(key_).second) return refuse("duplicate field `" + key_ + "`", ec);
    }
    // Cleared for unchecked frames too, since their parts were also gathered.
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
  bool on_double(double d, std::string_view, boost::system::error_code& ec) {
    // 1e400 reads as infinity, which no JSON writer can write back.
    if (!std::isfinite(d)) return refuse("number out of range", ec);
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
  // Setting ec makes the parser stop and feed_json report Invalid; the stored reason is then shown
  // instead of the generic message.
  bool refuse(std::string why, boost::system::error_code& ec) {
    refusal = std::move(why);
    ec = make_error_code(boost::system::errc::invalid_argument);
    return false;
  }

  struct Frame {
    bool check;
    // Names of this object only; each nested object has its own frame.
    std::unordered_set<std::string> names;
  };
  DepthSet unique_;
  std::vector<Frame> frames_;
  std::string key_;
};

}  // namespace

Result<json::value> parse_json_checked(std::string_view text, DepthSet unique_depths, Deadline deadline) {
  json::basic_parser<CheckedHandler> p(json::parse_options{}, unique_depths);
  boost::system::error_code ec;
  switch (feed_json(p, text, deadline, ec)) {
    case FeedOutcome::Done: return p.handler().st.release();
    case FeedOutcome::TimedOut: return fail("operation timed out");
    case FeedOutcome::Trailing: return fail("trailing characters after the JSON value");
    case FeedOutcome::Invalid: break;
  }
  // A non-empty refusal means the handler, not the syntax, stopped the parse.
  if (!p.handler().refusal.empty()) return fail(p.handler().refusal);
  return fail(ec.message());
}

}  // namespace vuzi
