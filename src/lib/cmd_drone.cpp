// Drone status, operations and modules: arguments -> subsystem.
#include "lib/app_state.hpp"
#include "lib/handlers.hpp"
#include "lib/offload.hpp"
#include "telemetry/poll.hpp"

namespace vuzi::app {

namespace json = boost::json;

// Polls every given address in one call through the shared device client, and the JSON answer is
// whatever telemetry::poll_drone builds.
Task<json::value> cmd_poll_drone(AddressesArg args, AppState& state) {
  co_return co_await telemetry::poll_drone(state.device_client, std::move(args.addresses));
}

// An empty optional goes out as the contract's null, so the page can tell an unknown lock state
// from true or false.
Task<std::optional<bool>> cmd_sd_locked(AddressArg args, AppState& state) {
  co_return co_await telemetry::sd_locked(state.device_client, std::move(args.address));
}

// Waits with a default WaitTiming until the lock state equals args.expected. A failed wait becomes
// the command's error message, and success carries no value.
Task<Unit> cmd_wait_sd_locked(WaitSdLockedArgs args, AppState& state) {
  telemetry::WaitTiming timing;
  auto done = co_await telemetry::wait_sd_locked(state.device_client, std::move(args.address), args.expected, timing);
  if (!done) co_return fail(done.error());
  co_return Unit{};
}

// The optional arg and ttl_min are passed on as they came, so absent ones stay empty.
Task<ops::OpOutcome> cmd_run_op(RunOpArgs args, AppState& state) {
  co_return co_await ops::run_op(state.device_client, std::move(args.address), args.op, std::move(args.arg),
                                 args.ttl_min);
}

Task<ops::PubStatus> cmd_pub_status(AddressArg args, AppState& state) {
  co_return co_await ops::pub_status(state.device_client, std::move(args.address));
}

Task<modules::ProbeAnswer> cmd_probe_modules(AddressesArg args, AppState& state) {
  co_return co_await modules::probe_modules(state.device_client, std::move(args.addresses));
}

Task<std::string> cmd_open_module(OpenModuleArgs args, AppState& state) {
  // Without an opener the command is refused at once, and nothing is offloaded.
  if (!state.opener) co_return fail(kNoBrowser);
  // The desktop may take its time to start a browser: not on an I/O thread.
  auto work = [opener = state.opener, address = std::move(args.address), port = args.port.value] {
    return modules::open_module(*opener, address, port);
  };
  // offload runs the work away from the I/O threads and resumes here with open_module's string.
  co_return co_await offload(state, std::move(work));
}

}  // namespace vuzi::app
