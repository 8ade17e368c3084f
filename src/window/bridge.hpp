#pragma once
// The command bridge's wire format between the page and the program.
//
// The page posts one message per call, {id, cmd, args}, to the "vuzi" script message
// handler; the program answers every call by evaluating a small script that settles
// the call's promise, and sends updater progress events to the call that asked for them.
#include <boost/json/value.hpp>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vuzi::shell {

// The script injected at document start in the main frame: defines window.__VUZI__.
extern const char* const kBridgeScript;
inline constexpr const char* kMessageHandler = "vuzi";

struct BridgeCall {
  double id = 0;
  std::string cmd;
  boost::json::value args;  // as sent; the command table checks it
};

// Reads one posted message. Fails when there is no usable id (nothing to answer) ;
// a call with an id but no command name is returned with an empty `cmd`.
Result<BridgeCall> parse_call(std::string_view message_json);

// Settles call `id`: resolved with the JSON value or rejected with the message.
std::string reply_script(double id, const Result<boost::json::value>& result);
// Hands `event` to the onEvent callback of call `id`.
std::string event_script(double id, const boost::json::value& event);

}  // namespace vuzi::shell
