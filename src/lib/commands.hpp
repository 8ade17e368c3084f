#pragma once
// The command table: every command the page may call, declared once with its typed
// arguments, its result writer, the shape of its result and whether only the desktop
// window can carry it out.
// Arguments are checked before a command runs; a command then runs as one task on the
// runtime (or, for the window's own commands, on the window's main loop) and resolves
// with a JSON value or rejects with a user message.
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
#include "lib/result_shape.hpp"

namespace vuzi::app {

struct AppState;
class WindowHost;

// Argument kinds, named as the page's command contract names them.
enum class ArgType { Text, TextList, Boolean, TextObject, Port, OpName, U32 };
std::string_view arg_type_name(ArgType type);

struct ArgSpec {
  std::string_view key;
  ArgType type = ArgType::Text;
  bool optional = false;                     // may be missing or null
  std::span<const std::string_view> values;  // the accepted names of an op_name argument
  bool (*accepts)(const boost::json::value&) = nullptr;
};

using CommandResult = Result<boost::json::value>;
using Reply = std::function<void(CommandResult)>;
using EventSink = std::function<void(boost::json::value)>;
// A command's body on the runtime; its arguments have been checked against its specs.
using Handler = std::function<boost::asio::awaitable<CommandResult>(const boost::json::object&, AppState&)>;
// The body of a command that only the window carries out, run on the window's main loop.
using WindowRun = void (*)(WindowHost&, Reply, EventSink);

struct Command {
  std::string_view name;
  bool window_only = false;
  std::vector<ArgSpec> args;
  Shape result;                    // what it resolves with
  Handler run;                     // absent for the window's own controls and its updater
  WindowRun window_run = nullptr;  // present for exactly those
};

// Every command, in table order.
std::span<const Command> commands();
// The commands that run as tasks of the backend (every one but the window's own), in
// table order.
const std::vector<Command>& command_table();
const Command* find_command(std::string_view name);

// The table as the page's contract test reads it:
// {"commands":[{"name","window_only","args":[{"key","type","optional"[,"values"]}],"result":SHAPE}]}
// (SHAPE as shape_json prints it).
boost::json::value commands_contract();

// A plain-JSON answer on its way out: the answer when it has the declared shape, otherwise a
// failure that names the command and where the answer departs from it.
CommandResult through_shape(std::string_view command, const Shape& shape, boost::json::value answer);

// Checks a call's arguments; the message names the command and the key.
Status check_args(const Command& command, const boost::json::value& args);

// Looks the command up, checks its arguments and runs it to completion as a task.
// A command only the window can carry out is refused.
boost::asio::awaitable<CommandResult> call_command(AppState& state, std::string name, boost::json::value args);

// Starts call_command on the runtime; `done` is called on a runtime thread with the result.
void invoke(AppState& state, std::string name, boost::json::value args, std::function<void(CommandResult)> done);

// A call from the page of the desktop window, made on the window's main loop: the
// window's own commands run right there with `window`, every other one as a task (its
// `done` is then called on a runtime thread).
void invoke_in_window(AppState& state, WindowHost& window, std::string name, boost::json::value args, Reply done,
                      EventSink events);

}  // namespace vuzi::app
