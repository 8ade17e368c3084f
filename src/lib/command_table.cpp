// The one list of commands. Each entry names the command, its argument struct (through
// its handler), the writer of its result and whether only the desktop window has it.
#include <boost/json/array.hpp>
#include <boost/json/string.hpp>
#include <type_traits>

#include "lib/handlers.hpp"
#include "lib/window_host.hpp"

namespace vuzi::app {

namespace json = boost::json;

namespace {

// ---- result writers --------------------------------------------------------------

json::value as_is(const json::value& v) { return v; }
json::value null_result(const Unit&) { return nullptr; }
json::value text(const std::string& s) { return json::string(s); }
json::value text_or_null(const std::optional<std::string>& s) { return s ? json::value(json::string(*s)) : nullptr; }
json::value flag_or_null(const std::optional<bool>& b) { return b ? json::value(*b) : nullptr; }
json::value text_list(const std::vector<std::string>& list) {
  json::array a;
  for (const auto& s : list) a.emplace_back(json::string(s));
  return a;
}
// The subsystem's own writer of a record.
template <class T>
json::value record(const T& r) {
  return to_json(r);
}

// ---- entries -----------------------------------------------------------------------

template <class F>
struct HandlerTraits;
template <class A, class Out>
struct HandlerTraits<Task<Out> (*)(A, AppState&)> {
  using Args = A;
  using Result = Out;
};

template <auto Run, auto Write>
boost::asio::awaitable<CommandResult> run_typed(const json::object& o, AppState& state) {
  using T = HandlerTraits<decltype(Run)>;
  typename T::Args args = decode_args<typename T::Args>(o);
  auto result = co_await Run(std::move(args), state);
  if (!result) co_return fail(result.error());
  co_return Write(*result);
}

// A command that runs as a task of the backend.
template <auto Run, auto Write>
Command command(std::string_view name, bool window_only = false) {
  using T = HandlerTraits<decltype(Run)>;
  static_assert(std::is_invocable_r_v<json::value, decltype(Write), const typename T::Result&>);
  return Command{name, window_only, specs_of<typename T::Args>(), &run_typed<Run, Write>, nullptr};
}

// A command that only the window carries out, on its main loop.
Command window_command(std::string_view name, WindowRun run) { return Command{name, true, {}, nullptr, run}; }

void reply_null(const Reply& reply) { reply(json::value(nullptr)); }

std::vector<Command> make_table() {
  return {
      command<cmd_discover_drone, record<discovery::DroneSummary>>("discover_drone"),
      command<cmd_list_drones, as_is>("list_drones"),
      command<cmd_poll_drone, as_is>("poll_drone"),
      command<cmd_sd_locked, flag_or_null>("sd_locked"),
      command<cmd_wait_sd_locked, null_result>("wait_sd_locked"),
      command<cmd_run_op, record<ops::OpOutcome>>("run_op"),
      command<cmd_pub_status, record<ops::PubStatus>>("pub_status"),
      command<cmd_probe_modules, record<modules::ProbeAnswer>>("probe_modules"),
      command<cmd_open_module, text>("open_module"),
      command<cmd_read_settings, as_is>("read_settings"),
      command<cmd_read_setting_values, as_is>("read_setting_values"),
      command<cmd_write_settings, null_result>("write_settings"),
      command<cmd_copy_settings, record<settings::CopyResult>>("copy_settings"),
      command<cmd_install_devices, text_list>("install_devices"),
      command<cmd_install_default_device, text_or_null>("install_default_device"),
      command<cmd_install_start, null_result>("install_start"),
      command<cmd_install_progress, as_is>("install_progress"),
      command<cmd_provision_drone, record<install::ProvisionOutcome>>("provision_drone"),
      command<cmd_open_flight_records, text>("open_flight_records"),
      command<cmd_open_portal_link, text>("open_portal_link"),
      command<cmd_app_info, as_is>("app_info"),
      // The window sets how the program restarts; elsewhere the command says it cannot.
      command<cmd_restart_app, null_result>("restart_app", /*window_only=*/true),
      // Map areas saved for use without the tile services.
      command<cmd_offline_areas, as_is>("offline_areas"),
      command<cmd_offline_begin, text>("offline_begin"),
      command<cmd_offline_put, null_result>("offline_put"),
      command<cmd_offline_missing, text_list>("offline_missing"),
      command<cmd_offline_finish, as_is>("offline_finish"),
      command<cmd_offline_cancel, null_result>("offline_cancel"),
      command<cmd_offline_rename, null_result>("offline_rename"),
      command<cmd_offline_delete, null_result>("offline_delete"),
      window_command("window_minimize", [](WindowHost& w, Reply r, EventSink) { w.minimize(), reply_null(r); }),
      window_command("window_toggle_maximize",
                     [](WindowHost& w, Reply r, EventSink) { w.toggle_maximize(), reply_null(r); }),
      // Closing answers first: the answer must reach the page before the window goes.
      window_command("window_close", [](WindowHost& w, Reply r, EventSink) { reply_null(r), w.close(); }),
      window_command("window_start_drag", [](WindowHost& w, Reply r, EventSink) { w.start_drag(), reply_null(r); }),
      window_command("updater_check", [](WindowHost& w, Reply r, EventSink) { w.check_update(std::move(r)); }),
      window_command("updater_download",
                     [](WindowHost& w, Reply r, EventSink e) { w.download_update(std::move(e), std::move(r)); }),
      window_command("updater_install", [](WindowHost& w, Reply r, EventSink) { w.install_update(std::move(r)); }),
  };
}

}  // namespace

std::span<const Command> commands() {
  static const std::vector<Command> table = make_table();
  return table;
}

const std::vector<Command>& command_table() {
  static const std::vector<Command> tasks = [] {
    std::vector<Command> out;
    for (const auto& c : commands())
      if (c.run) out.push_back(c);
    return out;
  }();
  return tasks;
}

}  // namespace vuzi::app
