// vuzi-bridge: the application's commands over loopback HTTP, for browser tests,
// development and acceptance checks. Listens on 127.0.0.1 only.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <boost/asio/io_context.hpp>
#include <boost/json/serialize.hpp>

#include "bridge.hpp"
#include "common/runtime.hpp"
#include "device/client.hpp"
#include "lib/app_state.hpp"
#include "lib/commands.hpp"
#include "lib/map_origins.hpp"
#include "lib/service_url.hpp"
#include "lib/startup.hpp"

namespace {

// Prints the reason and the usage line to standard error and exits with status 2, which --help
// also takes.
[[noreturn]] void usage(const char* why) {
  std::cerr << "vuzi-bridge: " << why
            << "\nusage: vuzi-bridge [--port N] [--assets DIR] [--service-url URL] [--map-street-origin URL]"
               " [--map-satellite-origin URL] | --commands\n";
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vuzi;
  // Port 0 lets the system choose a free port; the port actually bound is printed once serve
  // returns.
  long port = 0;
  bool port_given = false;
  bridge::Config config;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtol(argv[++i], &end, 10);
      // end must reach the end of the text, so "80x" is refused, and the range is checked before
      // the narrowing cast at serve.
      if (*end || port < 0 || port > 65535) usage("the port must be a number from 0 to 65535");
      port_given = true;
    } else if (a == "--assets" && i + 1 < argc) {
      std::filesystem::path dir = argv[++i];
      if (!std::filesystem::is_directory(dir)) usage("the assets folder does not exist");
      // Stored canonical, because asset_path compares canonical paths against it.
      config.assets = std::filesystem::canonical(dir);
    } else if (a == "--service-url" && i + 1 < argc) {
      config.service_url = app::checked_service_url(argv[++i]);
      if (!config.service_url) usage("the service URL must be an http or https URL without credentials, query or fragment");
    } else if (a == "--commands") {
      // The command table for the page's contract test; nothing listens.
      std::cout << boost::json::serialize(app::commands_contract()) << std::endl;
      return 0;
    } else if ((a == "--map-street-origin" || a == "--map-satellite-origin") && i + 1 < argc) {
      auto origin = app::checked_origin(argv[++i]);
      if (!origin) usage("a tile service origin must be an http or https URL with a host and no path, credentials, query or fragment");
      (a == "--map-street-origin" ? config.map_origins.street : config.map_origins.satellite) = *origin;
    } else if (a == "--help" || a == "-h") {
      usage("headless command bridge");
    } else {
      usage(("unknown option " + a).c_str());
    }
  }
  if (!port_given) port = 0;

  httpd::block_stop_signals();

  const char* env_token = std::getenv("VUZI_BRIDGE_TOKEN");
  const bool token_from_env = env_token && *env_token;
  // A non-empty VUZI_BRIDGE_TOKEN is used as given; otherwise a random token of 64 hex characters
  // is made, and only that one is printed once listening.
  config.token = token_from_env ? env_token : bridge::random_token();

  Runtime runtime;
  auto client = device::make_http_client(device::kDefaultLimit);
  app::AppState state{runtime, *client, std::nullopt, nullptr};
  bridge::PageOpener opener;
  // The page opens links itself, so link commands get an opener that launches nothing; it is set
  // before startup runs.
  state.opener = &opener;
  app::run_startup(state);

  unsigned short bound = 0;
  try {
    // serve returns the bound port; failing to listen throws, and the program then ends with
    // status 1.
    bound = httpd::serve(runtime.io(), {"127.0.0.1", static_cast<unsigned short>(port)},
                         bridge::make_handler(state, config));
  } catch (const std::exception& e) {
    std::cerr << "vuzi-bridge: cannot listen on 127.0.0.1:" << port << ": " << e.what() << "\n";
    return 1;
  }
  // The handler reads this atomic to check the Host and Origin headers, so it holds the real port
  // only from here on.
  config.port = bound;
  std::cout << "listening on http://127.0.0.1:" << bound << std::endl;
  if (!token_from_env) std::cout << "token " << config.token << std::endl;

  httpd::wait_for_stop_signal();
  // Background work is cancelled and waited for; then the runtime stops.
  state.shutdown();
  runtime.stop();
  return 0;
}
