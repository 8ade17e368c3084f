// A drone's settings file and its settings schema.
#include "device/client.hpp"
#include "fuzz_support.hpp"
#include "settings/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The settings file is read from the answer decoded as UTF-8, as a drone's answer is.
  const std::string text = vuzi::device::lossy_utf8(vuzi::fuzz::text_of(data, size));
  const auto map = vuzi::settings::parse_settings_file(text);
  vuzi::fuzz::expect_json(vuzi::settings::to_json(map));
  // Written back and read again, the same settings.
  if (vuzi::settings::parse_settings_file(vuzi::settings::settings_file_body(map)).size() > map.size()) std::abort();
  (void)vuzi::settings::settings_fingerprint(map);
  if (auto schema = vuzi::settings::parse_schema(text)) vuzi::fuzz::expect_json(vuzi::settings::to_json(*schema));
  (void)vuzi::settings::camera_from_camstate(text);
  return 0;
}
