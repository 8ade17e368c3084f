#include "lib/commands.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/detached.hpp>
#include <boost/json/array.hpp>
#include <boost/json/string.hpp>
#include <cmath>
#include <exception>
#include <limits>

#include "common/runtime.hpp"
#include "lib/app_state.hpp"

namespace vuzi::app {

namespace json = boost::json;

const std::vector<std::string_view> kOperationNames = {"passwordUnlock", "passwordSet", "passwordClear",
                                                        "pubOpen",        "pubClose",    "sdLock",
                                                        "sdUnlock",       "reboot",      "shutdown"};

namespace {

// A JSON number that is a whole number within [lo, hi].
std::optional<std::int64_t> whole_number(const json::value& v, std::int64_t lo, std::int64_t hi) {
  if (v.is_int64()) {
    auto n = v.get_int64();
    if (n >= lo && n <= hi) return n;
  } else if (v.is_uint64()) {
    auto n = v.get_uint64();
    if (n <= std::uint64_t(hi) && std::int64_t(n) >= lo) return std::int64_t(n);
  } else if (v.is_double()) {
    double d = v.get_double();
    if (std::isfinite(d) && std::floor(d) == d && d >= double(lo) && d <= double(hi)) return std::int64_t(d);
  }
  return std::nullopt;
}

std::string kind_expectation(ArgKind kind) {
  switch (kind) {
    case ArgKind::Text: return "expected a string";
    case ArgKind::TextList: return "expected a list of strings";
    case ArgKind::Boolean: return "expected true or false";
    case ArgKind::TextObject: return "expected an object whose values are all strings";
    case ArgKind::Port: return "expected a whole number from 0 to 65535";
    case ArgKind::OptionalText: return "expected a string or null";
    case ArgKind::OptionalU32: return "expected a whole number from 0 to 4294967295, or null";
    case ArgKind::OpName: break;
  }
  std::string names;
  for (auto n : kOperationNames) names += (names.empty() ? "" : ", ") + std::string(n);
  return "expected one of " + names;
}

bool matches(ArgKind kind, const json::value& v) {
  switch (kind) {
    case ArgKind::Text: return v.is_string();
    case ArgKind::TextList:
      if (!v.is_array()) return false;
      for (const auto& e : v.get_array())
        if (!e.is_string()) return false;
      return true;
    case ArgKind::Boolean: return v.is_bool();
    case ArgKind::TextObject:
      if (!v.is_object()) return false;
      for (const auto& m : v.get_object())
        if (!m.value().is_string()) return false;
      return true;
    case ArgKind::Port: return whole_number(v, 0, 65535).has_value();
    case ArgKind::OpName:
      if (!v.is_string()) return false;
      for (auto n : kOperationNames)
        if (v.get_string() == n) return true;
      return false;
    case ArgKind::OptionalText: return v.is_null() || v.is_string();
    case ArgKind::OptionalU32: return v.is_null() || whole_number(v, 0, std::numeric_limits<std::uint32_t>::max());
  }
  return false;
}

bool optional_kind(ArgKind k) { return k == ArgKind::OptionalText || k == ArgKind::OptionalU32; }

}  // namespace

std::string Args::text(std::string_view key) const { return std::string(o_.at(key).get_string()); }

std::vector<std::string> Args::text_list(std::string_view key) const {
  std::vector<std::string> out;
  for (const auto& e : o_.at(key).get_array()) out.emplace_back(e.get_string());
  return out;
}

bool Args::boolean(std::string_view key) const { return o_.at(key).get_bool(); }

std::vector<std::pair<std::string, std::string>> Args::text_object(std::string_view key) const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& m : o_.at(key).get_object()) out.emplace_back(std::string(m.key()), std::string(m.value().get_string()));
  return out;
}

std::int64_t Args::number(std::string_view key) const {
  return *whole_number(o_.at(key), std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

std::optional<std::string> Args::optional_text(std::string_view key) const {
  auto it = o_.find(key);
  if (it == o_.end() || it->value().is_null()) return std::nullopt;
  return std::string(it->value().get_string());
}

std::optional<std::uint32_t> Args::optional_u32(std::string_view key) const {
  auto it = o_.find(key);
  if (it == o_.end() || it->value().is_null()) return std::nullopt;
  return std::uint32_t(*whole_number(it->value(), 0, std::numeric_limits<std::uint32_t>::max()));
}

const Command* find_command(std::string_view name) {
  for (const auto& c : command_table())
    if (c.name == name) return &c;
  return nullptr;
}

Status check_args(const Command& command, const json::value& args) {
  const std::string cmd(command.name);
  if (!args.is_object()) {
    // No arguments at all reads as an empty object.
    if (!args.is_null()) return fail("invalid arguments for command `" + cmd + "`: expected an object of named arguments");
  }
  static const json::object empty;
  const json::object& o = args.is_object() ? args.get_object() : empty;
  for (const auto& want : command.args) {
    const std::string prefix = "invalid argument `" + std::string(want.key) + "` for command `" + cmd + "`: ";
    auto it = o.find(want.key);
    if (it == o.end()) {
      if (optional_kind(want.kind)) continue;
      return fail(prefix + "missing required key");
    }
    if (!matches(want.kind, it->value())) {
      if (want.kind == ArgKind::OpName && it->value().is_string())
        return fail(prefix + "unknown operation \"" + std::string(it->value().get_string()) + "\", " +
                    kind_expectation(want.kind));
      return fail(prefix + kind_expectation(want.kind));
    }
  }
  return success();
}

boost::asio::awaitable<CommandResult> call_command(AppState& state, std::string name, json::value args) {
  const Command* command = find_command(name);
  if (!command) co_return fail("unknown command: " + name);
  if (auto ok = check_args(*command, args); !ok) co_return fail(ok.error());
  if (!args.is_object()) args = json::object();
  try {
    Args view(args.get_object());
    co_return co_await command->run(view, state);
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
        if (e) {
          done(fail("the command ended unexpectedly"));
          return;
        }
        done(std::move(r));
      });
}

}  // namespace vuzi::app
