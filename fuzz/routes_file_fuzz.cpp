// The known routes file in the data folder: another process or a damaged disk may have
// written anything there.
#include "discovery/known_routes.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto routes = vuzi::discovery::parse_routes_file(vuzi::fuzz::text_of(data, size));
  if (routes) {
    // What was read is written back as a file that reads the same.
    const std::string text = vuzi::discovery::format_routes_file(*routes);
    auto again = vuzi::discovery::parse_routes_file(text);
    if (!again || again->size() != routes->size()) std::abort();
    (void)vuzi::discovery::prune_routes(*routes, 1'700'000'000);
  }
  return 0;
}
