#pragma once
// Feeds a Boost.JSON basic_parser in slices and gives up when the deadline passes, so that
// reading a large answer counts against the limit of the request that brought it.
#include <boost/json/basic_parser.hpp>
#include <string_view>

#include "common/deadline.hpp"

namespace vuzi {

enum class FeedOutcome {
  Done,      // exactly one JSON value, white space around it allowed
  Invalid,   // not JSON, or the handler refused it: `ec` says which
  Trailing,  // something other than white space after the value
  TimedOut,
};

template <class Handler>
FeedOutcome feed_json(boost::json::basic_parser<Handler>& p, std::string_view text, Deadline deadline,
                      boost::system::error_code& ec) {
  constexpr std::size_t kSlice = 64 * 1024;
  while (text.size() > kSlice) {
    if (passed(deadline)) return FeedOutcome::TimedOut;
    const std::size_t n = p.write_some(true, text.data(), kSlice, ec);
    if (ec) return FeedOutcome::Invalid;
    if (n != kSlice) return FeedOutcome::Trailing;  // the value ended inside this slice
    text.remove_prefix(kSlice);
  }
  if (passed(deadline)) return FeedOutcome::TimedOut;
  const std::size_t n = p.write_some(false, text.data(), text.size(), ec);
  if (ec) return FeedOutcome::Invalid;
  if (n != text.size() || !p.done()) return FeedOutcome::Trailing;
  return FeedOutcome::Done;
}

}  // namespace vuzi
