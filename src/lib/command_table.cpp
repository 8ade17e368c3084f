// The one list of commands. Each entry names the command, its argument struct (through
// its handler), the writer of its result, the result's shape and whether only the desktop
// window has it.
#include <boost/json/array.hpp>
#include <boost/json/string.hpp>
#include <memory>
#include <type_traits>

#include "lib/handlers.hpp"
#include "lib/window_host.hpp"

namespace vuzi::app {

namespace json = boost::json;

namespace {

// ---- result writers --------------------------------------------------------------

json::value null_result(const Unit&) { return nullptr; }
// Result writers for the handlers' plain result types. command() requires each writer to be
// callable with a const reference to its handler's result type and to return a JSON value.
json::value as_text(const std::string& s) { return json::string(s); }
// An empty optional becomes JSON null, which is what a nullable(text()) result shape allows; "x"
// comes out as the string "x".
json::value text_or_null(const std::optional<std::string>& s) { return s ? json::value(json::string(*s)) : nullptr; }
// Same rule for a flag: nullopt gives null, and true or false pass through as JSON booleans.
json::value flag_or_null(const std::optional<bool>& b) { return b ? json::value(*b) : nullptr; }
// Copies the strings in their order. An empty vector gives [] rather than null, matching a
// list(text()) shape.
json::value as_text_list(const std::vector<std::string>& items) {
  json::array a;
  for (const auto& s : items) a.emplace_back(json::string(s));
  return a;
}
// The subsystem's own writer of a record.
template <class T>
json::value record(const T& r) {
  // The call is unqualified, so argument-dependent lookup can find to_json in the record type's
  // own namespace; each record type named in the table needs such an overload.
  return to_json(r);
}

// ---- result shapes ---------------------------------------------------------------

using namespace shape;

// Builds an object shape whose first member is `key`, limited to the single text `value`, followed
// by `rest`. For example, tagged("kind", "failed", {detail}) describes
// {"kind":"failed","detail":<text>}. Inserting at the front keeps the tag ahead of the other
// members.
Shape tagged(std::string_view key, std::string_view value, std::vector<Shape::Member> rest = {}) {
  rest.insert(rest.begin(), member(key, one_of_texts({value})));
  return object(std::move(rest));
}

Shape drone_summary() {
  // One route to a drone. The medium member is limited to four listed names rather than any text.
  Shape route = object({member("address", text()), member("latency_ms", number()), member("reachable", boolean()),
                        member("iface", text()),
                        member("medium", one_of_texts({"ethernet", "wifi", "public", "unknown"}))});
  // Used both as discover_drone's result and as the element of list_drones' "drones" list, so the
  // two commands describe a drone the same way.
  return object({member("hkey", text()), member("routes", list(std::move(route))), member("online", boolean()),
                 member("last_seen_s", number())});
}

// One poll of a drone: its status record, tagged "ok", or why there is none.
Shape poll_outcome() {
  // Members wrapped in nullable may hold null. The rest are declared with a plain type: reporting,
  // mavlink, camera, camera_streaming, predicted and the three text lists.
  Shape status = object({
      member("reporting", boolean()),
      member("build", nullable(text())),
      member("build_tag", nullable(text())),
      member("pack_attached", nullable(boolean())),
      member("battery_pct", nullable(number())),
      member("battery_v", nullable(number())),
      member("current_a", nullable(number())),
      member("cpu_pct", nullable(number())),
      member("temp_c", nullable(number())),
      member("free_gb", nullable(number())),
      member("altitude_m", nullable(number())),
      member("climb_ms", nullable(number())),
      member("roll_deg", nullable(number())),
      member("pitch_deg", nullable(number())),
      member("heading_deg", nullable(number())),
      member("flight_mode", nullable(text())),
      member("build_date", nullable(text())),
      member("mavlink", boolean()),
      member("sd_locked", nullable(boolean())),
      member("password_set", nullable(boolean())),
      member("camera", boolean()),
      member("camera_streaming", boolean()),
      member("lat", nullable(number())),
      member("lng", nullable(number())),
      member("predicted", boolean()),
      member("errors", list(text())),
      member("warnings", list(text())),
      member("notes", list(text())),
  });
  // The ok variant merges the tag into the status object, so an ok answer is the whole status
  // record plus "kind":"ok". The needs_password and unreachable variants carry the tag alone.
  return one_of({merged(tagged("kind", "ok"), status), tagged("kind", "needs_password"), tagged("kind", "unreachable")});
}

Shape op_outcome() {
  // Three outcomes told apart by "kind"; only "failed" carries extra data, a detail text.
  return one_of({tagged("kind", "done"), tagged("kind", "needs_password"),
                 tagged("kind", "failed", {member("detail", text())})});
}

Shape provision_outcome() {
  // Same three kinds as op_outcome, but "done" also carries a proof text and a handover that may
  // be null.
  return one_of({tagged("kind", "done", {member("proof", text()), member("handover", nullable(text()))}),
                 tagged("kind", "needs_password"), tagged("kind", "failed", {member("detail", text())})});
}

Shape settings_read() {
  // Schema entry for one setting. Every descriptive member may be null, "variants" when present
  // maps names to text, and "value" may be any JSON.
  Shape field = object({member("label", nullable(text())), member("description", nullable(text())),
                        member("value_type", nullable(text())), member("reference", nullable(text())),
                        member("variants", nullable(map(text()))), member("value", any())});
  // "values" maps each setting name to its text, "schema" maps names to the field shape above, and
  // "fingerprint" is the same member read_setting_values returns.
  return object({member("values", map(text())), member("schema", map(std::move(field))), member("fingerprint", text())});
}

Shape install_progress() {
  // The stages with no extra data share one object variant whose "stage" is one of five texts.
  // downloading, failed and other are separate tagged variants that carry pct, message or line.
  return one_of({object({member("stage", one_of_texts({"idle", "installing", "restarting", "done", "unreachable"}))}),
                 tagged("stage", "downloading", {member("pct", nullable(number()))}),
                 tagged("stage", "failed", {member("message", text())}),
                 tagged("stage", "other", {member("line", text())})});
}

Shape saved_area() {
  // Shared by offline_areas' two lists and offline_finish's answer. bounds is a tuple of exactly
  // four numbers.
  return object({member("id", text()), member("name", text()),
                 member("bounds", tuple({number(), number(), number(), number()})), member("min_zoom", number()),
                 member("max_zoom", number()), member("imagery_max_zoom", number()), member("created", text()),
                 member("bytes", number()), member("stored", number()), member("planned", number())});
}

// ---- entries -----------------------------------------------------------------------

template <class F>
struct HandlerTraits;
// Only a plain function pointer taking its argument struct by value and AppState& and returning
// Task<Out> matches. Any other handler signature hits the undefined primary template and fails to
// compile.
template <class A, class Out>
struct HandlerTraits<Task<Out> (*)(A, AppState&)> {
  using Args = A;
  using Result = Out;
};

// One instantiation per pairing of handler and writer. It decodes the arguments, awaits the
// handler, and sends either the handler's error as a failure or its value through Write.
template <auto Run, auto Write>
boost::asio::awaitable<CommandResult> run_typed(const json::object& o, AppState& state) {
  using T = HandlerTraits<decltype(Run)>;
  // Runs only after call_command's check_args, so the object has already met the specs that
  // command() took from this same argument type.
  typename T::Args args = decode_args<typename T::Args>(o);
  auto result = co_await Run(std::move(args), state);
  // A handler error ends the command with that error's message; Write is never called.
  if (!result) co_return fail(result.error());
  co_return Write(*result);
}

// A command that runs as a task of the backend; `Write` turns its typed result into JSON.
template <auto Run, auto Write>
Command command(std::string_view name, Shape result, bool window_only = false) {
  using T = HandlerTraits<decltype(Run)>;
  // Rejects at compile time a writer that cannot take the handler's result type, such as as_text
  // paired with an optional<string> handler.
  static_assert(std::is_invocable_r_v<json::value, decltype(Write), const typename T::Result&>);
  // run is set and window_run is null, so command_table() keeps these commands. The argument specs
  // come from the argument struct's type.
  return Command{name, window_only, specs_of<typename T::Args>(), std::move(result), &run_typed<Run, Write>, nullptr};
}

// Like run_typed, but the JSON the subsystem wrote is checked against the declared shape before it
// leaves. A malformed answer becomes a failure that names the command.
template <auto Run>
boost::asio::awaitable<CommandResult> run_plain(const json::object& o, AppState& state,
                                                std::shared_ptr<const Shape> shape, std::string_view name) {
  using T = HandlerTraits<decltype(Run)>;
  typename T::Args args = decode_args<typename T::Args>(o);
  auto result = co_await Run(std::move(args), state);
  if (!result) co_return fail(result.error());
  co_return through_shape(name, *shape, std::move(*result));
}

// A command whose subsystem writes its JSON itself: the answer goes out through its shape.
template <auto Run>
Command plain(std::string_view name, Shape result) {
  // plain accepts only handlers whose result is already a JSON value.
  static_assert(std::is_same_v<typename HandlerTraits<decltype(Run)>::Result, json::value>);
  // The shape is copied into shared storage because the Handler lambda is copied along with the
  // Command and outlives this call. The original `result` is then moved into the Command's own
  // field.
  auto shape = std::make_shared<const Shape>(result);
  // `name` is captured as a string_view; every name the table passes is a string literal, so it
  // stays valid.
  Handler run = [shape, name](const json::object& o, AppState& state) { return run_plain<Run>(o, state, shape, name); };
  return Command{name, false, specs_of<typename HandlerTraits<decltype(Run)>::Args>(), std::move(result), std::move(run),
                 nullptr};
}

// A command that only the window carries out, on its main loop.
Command window_command(std::string_view name, WindowRun run, Shape result = shape::null()) {
  // No argument specs, so check_args only refuses arguments that are neither an object nor null.
  // run is null, so call_command refuses these commands and command_table() leaves them out.
  return Command{name, true, {}, std::move(result), nullptr, run};
}

// Answers with JSON null, which is window_command's default null() result shape.
void reply_null(const Reply& reply) { reply(json::value(nullptr)); }

std::vector<Command> make_table() {
  // Table order becomes the order of commands() and of the contract. Names must differ, because
  // find_command returns the first match.
  return {
      command<cmd_discover_drone, record<discovery::DroneSummary>>("discover_drone", drone_summary()),
      plain<cmd_list_drones>("list_drones",
                             object({member("subnets", list(text())), member("drones", list(drone_summary()))})),
      plain<cmd_poll_drone>("poll_drone", poll_outcome()),
      command<cmd_sd_locked, flag_or_null>("sd_locked", nullable(boolean())),
      command<cmd_wait_sd_locked, null_result>("wait_sd_locked", null()),
      command<cmd_run_op, record<ops::OpOutcome>>("run_op", op_outcome()),
      command<cmd_pub_status, record<ops::PubStatus>>(
          "pub_status", object({member("active", boolean()), member("host", text()),
                                member("expires_in_s", nullable(number())), member("ssh_port", nullable(number()))})),
      command<cmd_probe_modules, record<modules::ProbeAnswer>>(
          "probe_modules", object({member("ids", list(text())), member("probed", boolean())})),
      command<cmd_open_module, as_text>("open_module", text()),
      plain<cmd_read_settings>("read_settings", settings_read()),
      plain<cmd_read_setting_values>("read_setting_values",
                                     object({member("fingerprint", text()), member("values", map(text()))})),
      command<cmd_write_settings, null_result>("write_settings", null()),
      command<cmd_copy_settings, record<settings::CopyResult>>(
          "copy_settings",
          object({member("results", list(object({member("address", text()), member("ok", boolean()),
                                                 member("error", text())}))),
                  member("copied", number()), member("held", list(text()))})),
      command<cmd_install_devices, as_text_list>("install_devices", list(text())),
      command<cmd_install_default_device, text_or_null>("install_default_device", nullable(text())),
      command<cmd_install_start, null_result>("install_start", null()),
      plain<cmd_install_progress>("install_progress", install_progress()),
      command<cmd_provision_drone, record<install::ProvisionOutcome>>("provision_drone", provision_outcome()),
      command<cmd_open_flight_records, as_text>("open_flight_records", text()),
      command<cmd_open_portal_link, as_text>("open_portal_link", text()),
      plain<cmd_app_info>("app_info", object({member("name", text()), member("version", text()),
                                              member("platform", text())})),
      // The window sets how the program restarts; elsewhere the command says it cannot.
      command<cmd_restart_app, null_result>("restart_app", null(), /*window_only=*/true),
      // Map areas saved for use without the tile services.
      plain<cmd_offline_areas>("offline_areas",
                               object({member("areas", list(saved_area())), member("unfinished", list(saved_area()))})),
      command<cmd_offline_begin, as_text>("offline_begin", text()),
      command<cmd_offline_put, null_result>("offline_put", null()),
      command<cmd_offline_missing, as_text_list>("offline_missing", list(text())),
      plain<cmd_offline_finish>("offline_finish", saved_area()),
      command<cmd_offline_cancel, null_result>("offline_cancel", null()),
      command<cmd_offline_rename, null_result>("offline_rename", null()),
      command<cmd_offline_delete, null_result>("offline_delete", null()),
      window_command("window_minimize", [](WindowHost& w, Reply r, EventSink) { w.minimize(), reply_null(r); }),
      window_command("window_toggle_maximize",
                     [](WindowHost& w, Reply r, EventSink) { w.toggle_maximize(), reply_null(r); }),
      // Closing answers first: the answer must reach the page before the window goes.
      window_command("window_close", [](WindowHost& w, Reply r, EventSink) { reply_null(r), w.close(); }),
      window_command("window_start_drag", [](WindowHost& w, Reply r, EventSink) { w.start_drag(), reply_null(r); }),
      // Null when the running version is the newest.
      window_command("updater_check", [](WindowHost& w, Reply r, EventSink) { w.check_update(std::move(r)); },
                     nullable(object({member("version", text()), member("notes", text()),
                                      member("date", nullable(text()))}))),
      window_command("updater_download",
                     [](WindowHost& w, Reply r, EventSink e) { w.download_update(std::move(e), std::move(r)); }),
      window_command("updater_install", [](WindowHost& w, Reply r, EventSink) { w.install_update(std::move(r)); }),
  };
}

}  // namespace

std::span<const Command> commands() {
  // Built once, on the first call, under the language's rules for function-local statics. The
  // returned span points into that static vector and stays valid for the rest of the run.
  static const std::vector<Command> table = make_table();
  return table;
}

const std::vector<Command>& command_table() {
  // Copies, in order, every command that has a run, and leaves out the seven window controls and
  // updater steps. restart_app has a run, so it stays in even though it is marked window_only.
  static const std::vector<Command> tasks = [] {
    std::vector<Command> out;
    for (const auto& c : commands())
      if (c.run) out.push_back(c);
    return out;
  }();
  return tasks;
}

}  // namespace vuzi::app
