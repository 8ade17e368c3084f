// Drone status, operations and modules: arguments -> subsystem -> JSON.
#include <boost/json/value.hpp>

#include "lib/app_state.hpp"
#include "lib/handlers.hpp"
#include "modules/modules.hpp"
#include "ops/ops.hpp"
#include "telemetry/poll.hpp"

namespace vuzi::app {

namespace json = boost::json;

HandlerResult cmd_poll_drone(const Args& args, AppState& state) {
  auto addresses = args.text_list("addresses");
  co_return co_await telemetry::poll_drone(state.device_client, std::move(addresses));
}

HandlerResult cmd_sd_locked(const Args& args, AppState& state) {
  auto address = args.text("address");
  auto locked = co_await telemetry::sd_locked(state.device_client, std::move(address));
  co_return locked ? json::value(*locked) : json::value(nullptr);
}

HandlerResult cmd_wait_sd_locked(const Args& args, AppState& state) {
  auto address = args.text("address");
  telemetry::WaitTiming timing;
  auto done = co_await telemetry::wait_sd_locked(state.device_client, std::move(address), args.boolean("expected"),
                                                 timing);
  if (!done) co_return fail(done.error());
  co_return json::value(nullptr);
}

HandlerResult cmd_run_op(const Args& args, AppState& state) {
  const auto op = ops::op_from_name(args.text("op"));
  if (!op) co_return fail("unknown operation: " + args.text("op"));  // the argument check refuses it first
  auto address = args.text("address");
  auto arg = args.optional_text("arg");
  const auto ttl_min = args.optional_u32("ttlMin");
  auto outcome = co_await ops::run_op(state.device_client, std::move(address), *op, std::move(arg), ttl_min);
  co_return ops::to_json(outcome);
}

HandlerResult cmd_pub_status(const Args& args, AppState& state) {
  auto address = args.text("address");
  auto status = co_await ops::pub_status(state.device_client, std::move(address));
  co_return ops::to_json(status);
}

HandlerResult cmd_probe_modules(const Args& args, AppState& state) {
  auto addresses = args.text_list("addresses");
  auto probe = co_await modules::probe_modules(state.device_client, std::move(addresses));
  co_return modules::to_json(probe);
}

HandlerResult cmd_open_module(const Args& args, AppState&) {
  auto url = modules::open_module(args.text("address"), args.number("port"));
  if (!url) co_return fail(url.error());
  co_return json::value(json::string(*url));
}

}  // namespace vuzi::app
