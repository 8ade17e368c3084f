// The update channel's release manifest.
#include "fuzz_support.hpp"
#include "updater/manifest.hpp"

// Feeds the same arbitrary text to the manifest parser, for one fixed platform, and to the version
// parser.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = vuzi::fuzz::text_of(data, size);
  (void)vuzi::updater::parse_manifest(text, "linux-x86_64");
  (void)vuzi::updater::parse_version(text);
  return 0;
}
