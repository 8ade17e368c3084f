#pragma once
// The command table: every command the page may call, with its argument keys and kinds.
// Arguments are checked before a command runs; a command then runs as one task on the
// runtime and resolves with a JSON value or rejects with a user message.
#include <boost/asio/awaitable.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace vuzi::app {

struct AppState;

enum class ArgKind {
  Text,          // string
  TextList,      // array of strings
  Boolean,       // true or false
  TextObject,    // object whose members are all strings
  Port,          // whole number 0..65535
  OpName,        // one of the operation names
  OptionalText,  // string, null or missing
  OptionalU32,   // whole number 0..2^32-1, null or missing
};

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
};

// Read access to arguments that have already been checked against the command's specs.
class Args {
 public:
  explicit Args(const boost::json::object& o) : o_(o) {}
  std::string text(std::string_view key) const;
  std::vector<std::string> text_list(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::vector<std::pair<std::string, std::string>> text_object(std::string_view key) const;
  std::int64_t number(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  std::optional<std::uint32_t> optional_u32(std::string_view key) const;

 private:
  const boost::json::object& o_;
};

using CommandResult = Result<boost::json::value>;
using Handler = std::function<boost::asio::awaitable<CommandResult>(const Args&, AppState&)>;

struct Command {
  std::string_view name;
  std::vector<ArgSpec> args;
  Handler run;
};

// The operation names accepted by run_op, in the order the refusal lists them.
extern const std::vector<std::string_view> kOperationNames;

const std::vector<Command>& command_table();
const Command* find_command(std::string_view name);

// Checks a call's arguments; the message names the command and the key.
Status check_args(const Command& command, const boost::json::value& args);

// Looks the command up, checks its arguments and runs it to completion as a task.
boost::asio::awaitable<CommandResult> call_command(AppState& state, std::string name, boost::json::value args);

// Starts call_command on the runtime; `done` is called on a runtime thread with the result.
void invoke(AppState& state, std::string name, boost::json::value args, std::function<void(CommandResult)> done);

}  // namespace vuzi::app
