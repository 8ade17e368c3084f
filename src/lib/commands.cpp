/*
 * Drives a call from the page through the command table. find_command looks the name up and
 * check_args tests the raw JSON against the command's argument specs. call_command then awaits the
 * command's handler and turns handler errors and thrown exceptions into failure messages. invoke
 * starts call_command on a fresh strand of the runtime and hands the result to a callback, while
 * invoke_in_window runs the window's own commands directly on the caller's loop and passes every
 * other name to invoke. commands_contract prints the whole table, and through_shape checks a plain
 * JSON answer against its declared shape.
 */
#include "lib/commands.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/json/array.hpp>
#include <boost/json/string.hpp>
#include <cmath>
#include <exception>

#include "common/runtime.hpp"
#include "device/client.hpp"
#include "lib/app_state.hpp"
#include "lib/command_args.hpp"
#include "lib/window_host.hpp"

namespace vuzi::app {

namespace json = boost::json;

// Accepts any JSON number that holds a whole value within [lo, hi], whatever kind it is stored as.
// For example, 8080.0 gives 8080, while 1.5, and 70000 with hi 65535, give nothing. Strings never
// pass.
std::optional<std::int64_t> whole_number(const json::value& v, std::int64_t lo, std::int64_t hi) {
  if (v.is_int64()) {
    auto n = v.get_int64();
    if (n >= lo && n <= hi) return n;
  } else if (v.is_uint64()) {
    auto n = v.get_uint64();
    // The upper bound is checked in unsigned first, so a value above the int64 range is rejected
    // before the cast.
    if (n <= std::uint64_t(hi) && std::int64_t(n) >= lo) return std::int64_t(n);
  } else if (v.is_double()) {
    double d = v.get_double();
    // isfinite rejects NaN and the infinities; floor(d) == d rejects fractions such as 1.5.
    if (std::isfinite(d) && std::floor(d) == d && d >= double(lo) && d <= double(hi)) return std::int64_t(d);
  }
  return std::nullopt;
}

// These are the names the contract prints under "type" for each argument.
std::string_view arg_type_name(ArgType type) {
  switch (type) {
    case ArgType::Text: return "text";
    case ArgType::TextList: return "text_list";
    case ArgType::Boolean: return "boolean";
    case ArgType::TextObject: return "text_object";
    case ArgType::Port: return "port";
    case ArgType::OpName: return "op_name";
    case ArgType::U32: return "u32";
  }
  // Reached only for a value outside the enum's listed members.
  return "text";
}

namespace {

// Builds the part of check_args' message that follows the prefix. Only Text and U32 mention null
// when the argument is optional.
std::string expectation(const ArgSpec& spec) {
  switch (spec.type) {
    case ArgType::Text: return spec.optional ? "expected a string or null" : "expected a string";
    case ArgType::TextList: return "expected a list of strings";
    case ArgType::Boolean: return "expected true or false";
    case ArgType::TextObject: return "expected an object whose values are all strings";
    case ArgType::Port: return "expected a whole number from 0 to 65535";
    case ArgType::U32:
      return spec.optional ? "expected a whole number from 0 to 4294967295, or null"
                           : "expected a whole number from 0 to 4294967295";
    // op_name falls through to list the accepted names from the spec, joined by ", " in spec
    // order, as in "expected one of passwordUnlock, passwordSet, …".
    case ArgType::OpName: break;
  }
  std::string names;
  for (auto n : spec.values) names += (names.empty() ? "" : ", ") + std::string(n);
  return "expected one of " + names;
}

}  // namespace

const Command* find_command(std::string_view name) {
  // Linear search over all commands, window ones included. The comparison is case-sensitive, so
  // "List_drones" finds nothing.
  for (const auto& c : commands())
    if (c.name == name) return &c;
  return nullptr;
}

json::value commands_contract() {
  json::array list;
  for (const auto& c : commands()) {
    json::array args;
    for (const auto& a : c.args) {
      json::object arg;
      arg["key"] = a.key;
      arg["type"] = arg_type_name(a.type);
      arg["optional"] = a.optional;
      // Only op_name arguments get a "values" list; the other kinds carry just key, type and
      // optional.
      if (a.type == ArgType::OpName) {
        json::array values;
        for (auto v : a.values) values.emplace_back(v);
        arg["values"] = std::move(values);
      }
      args.emplace_back(std::move(arg));
    }
    json::object entry;
    entry["name"] = c.name;
    entry["window_only"] = c.window_only;
    entry["args"] = std::move(args);
    entry["result"] = shape_json(c.result);
    list.emplace_back(std::move(entry));
  }
  json::object o;
  o["commands"] = std::move(list);
  return o;
}

CommandResult through_shape(std::string_view command, const Shape& shape, json::value answer) {
  // A departure is the backend's own fault: it is reported as one, not handed to the page.
  if (auto bad = shape_mismatch(shape, answer))
    return fail(std::string(command) + " gave an answer of an unexpected form (" + *bad + ")");
  return answer;
}

// Null arguments count as an empty object, so a command whose arguments are all optional accepts
// null. Keys that no spec names are ignored, so {"address":"x","extra":1} passes. Checking stops
// at the first failing spec, in spec order.
Status check_args(const Command& command, const json::value& args) {
  const std::string cmd(command.name);
  if (!args.is_object() && !args.is_null())
    return fail("invalid arguments for command `" + cmd + "`: expected an object of named arguments");
  // Static so the reference taken below stays valid for the whole loop.
  static const json::object empty;
  const json::object& o = args.is_object() ? args.get_object() : empty;
  for (const auto& want : command.args) {
    const std::string prefix = "invalid argument `" + std::string(want.key) + "` for command `" + cmd + "`: ";
    auto it = o.find(want.key);
    if (it == o.end()) {
      // A missing optional key is skipped. Whether an explicit null passes is decided by the
      // spec's accepts, as with provision_drone's password.
      if (want.optional) continue;
      return fail(prefix + "missing required key");
    }
    if (!want.accepts(it->value())) {
      // A string that names no listed operation is quoted in the message ahead of the list of
      // names.
      if (want.type == ArgType::OpName && it->value().is_string())
        return fail(prefix + "unknown operation \"" + std::string(it->value().get_string()) + "\", " +
                    expectation(want));
      return fail(prefix + expectation(want));
    }
  }
  return success();
}

boost::asio::awaitable<CommandResult> call_command(AppState& state, std::string name, json::value args) {
  const Command* command = find_command(name);
  // Refusals come in this order: unknown name, then a command with no run, then bad arguments.
  if (!command) co_return fail("unknown command: " + name);
  if (!command->run) co_return fail(name + " is available only in the desktop window");
  if (auto ok = check_args(*command, args); !ok) co_return fail(ok.error());
  // Replaces null with an empty object so get_object below is valid; check_args has already
  // rejected every other non-object.
  if (!args.is_object()) args = json::object();
  try {
    co_return co_await command->run(args.get_object(), state);
  } catch (const device::LocalExhaustion& e) {
    device::log_once(e);
    co_return fail(e.what());
  } catch (const std::exception& e) {
    co_return fail(std::string(command->name) + " failed unexpectedly: " + e.what());
  }
}

void invoke(AppState& state, std::string name, json::value args, std::function<void(CommandResult)> done) {
  // Each call runs on a strand of its own: its requests to drones then need no hand-over
  // between threads, and several calls still run at once.
  boost::asio::co_spawn(
      boost::asio::make_strand(state.runtime.executor()), call_command(state, std::move(name), std::move(args)),
      [done = std::move(done)](std::exception_ptr e, CommandResult r) {
        // e is set only when something other than a std::exception escapes call_command. done
        // still gets a failure, so it is called for every call.
        if (e) {
          done(fail("the command ended unexpectedly"));
          return;
        }
        done(std::move(r));
      });
}

void invoke_in_window(AppState& state, WindowHost& window, std::string name, json::value args, Reply done,
                      EventSink events) {
  const Command* command = find_command(name);
  // Unknown names and commands that have a run go to invoke. invoke reports unknown names itself
  // and runs the others as tasks.
  if (!command || !command->window_run) return invoke(state, std::move(name), std::move(args), std::move(done));
  // Window commands have no specs, so this only rejects arguments that are neither an object nor
  // null.
  if (auto ok = check_args(*command, args); !ok) return done(fail(ok.error()));
  // events reaches only the window commands; the task path drops it.
  command->window_run(window, std::move(done), std::move(events));
}

}  // namespace vuzi::app
