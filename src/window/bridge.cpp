/*
 * Implements the command bridge: an injected script that gives the page window.__VUZI__.invoke,
 * parsing of the messages that script posts, and the scripts that settle its promises or forward
 * events. Each invoke stores its callbacks under a new numeric id. parse_call reads that id back,
 * and reply_script and event_script address the same id, so one reply resolves or rejects a call
 * while any number of events may arrive before it.
 */
#include "window/bridge.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cmath>

namespace vuzi::shell {
namespace json = boost::json;

// Running twice does nothing, and without the vuzi handler no __VUZI__ is defined. The three
// globals are non-writable and non-configurable, so page code cannot replace them.
const char* const kBridgeScript = R"JS((function () {
  'use strict';
  if (window.__VUZI__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.vuzi;
  if (!channel) return;
  var pending = new Map();
  var nextId = 1;
  function invoke(cmd, args, onEvent) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject, onEvent: typeof onEvent === 'function' ? onEvent : null });
      try {
        channel.postMessage({ id: id, cmd: String(cmd), args: args === undefined ? {} : args });
      } catch (e) {
        pending.delete(id);
        reject(String((e && e.message) || e));
      }
    });
  }
  function settle(id, ok, payload) {
    var call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(payload); else call.reject(payload);
  }
  function event(id, payload) {
    var call = pending.get(id);
    if (call && call.onEvent) {
      try { call.onEvent(payload); } catch (e) { setTimeout(function () { throw e; }); }
    }
  }
  var hidden = { configurable: false, enumerable: false, writable: false };
  Object.defineProperty(window, '__VUZI_SETTLE__', Object.assign({ value: settle }, hidden));
  Object.defineProperty(window, '__VUZI_EVENT__', Object.assign({ value: event }, hidden));
  Object.defineProperty(window, '__VUZI__', Object.assign({ value: Object.freeze({ desktop: true, invoke: invoke }) }, hidden));
})();)JS";

namespace {

// JSON is valid script text except for two line terminators older engines reject.
std::string as_script_literal(const json::value& v) {
  std::string s = json::serialize(v);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Each UTF-8 encoded separator becomes its six-character escape, and the index skips the
    // separator's other two bytes.
    if (s.compare(i, 3, "\xE2\x80\xA8") == 0) {
      out += "\\u2028";
      i += 2;
    } else if (s.compare(i, 3, "\xE2\x80\xA9") == 0) {
      out += "\\u2029";
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string id_text(double id) {
  // Whole ids within the bound print as plain integers, so 3.0 becomes 3 rather than a
  // floating-point form; other ids keep the JSON number text.
  if (std::trunc(id) == id && std::fabs(id) < 9007199254740992.0) return std::to_string(static_cast<long long>(id));
  return json::serialize(json::value(id));
}

}  // namespace

Result<BridgeCall> parse_call(std::string_view message_json) {
  boost::system::error_code ec;
  json::value v = json::parse(message_json, ec);
  if (ec || !v.is_object()) return fail("not a call");
  auto& o = v.get_object();
  auto id = o.find("id");
  if (id == o.end() || !id->value().is_number()) return fail("a call without an id");
  BridgeCall call;
  call.id = id->value().to_number<double>();
  // An id that is not finite could not be written back as a number in the reply script.
  if (!std::isfinite(call.id)) return fail("a call without an id");
  if (auto cmd = o.find("cmd"); cmd != o.end() && cmd->value().is_string()) call.cmd = std::string(cmd->value().get_string());
  if (auto args = o.find("args"); args != o.end()) call.args = std::move(args->value());
  return call;
}

std::string reply_script(double id, const Result<json::value>& result) {
  // A rejection carries the error message as a JSON string.
  const json::value payload = result ? *result : json::value(result.error());
  return "window.__VUZI_SETTLE__&&window.__VUZI_SETTLE__(" + id_text(id) + "," + (result ? "true" : "false") + "," +
         as_script_literal(payload) + ");";
}

std::string event_script(double id, const json::value& event) {
  return "window.__VUZI_EVENT__&&window.__VUZI_EVENT__(" + id_text(id) + "," + as_script_literal(event) + ");";
}

}  // namespace vuzi::shell
