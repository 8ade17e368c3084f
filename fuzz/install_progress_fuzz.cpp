// The install service's answers: its device list and its progress text.
#include "fuzz_support.hpp"
#include "install/install.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = vuzi::fuzz::text_of(data, size);
  vuzi::fuzz::expect_json(vuzi::install::classify_progress(std::string(text)));
  if (auto p = vuzi::install::progress_percentage(text); p && *p > 100) std::abort();
  const auto devices = vuzi::install::device_list_from_body(text);
  (void)vuzi::install::default_device(devices);
  return 0;
}
