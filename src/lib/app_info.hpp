#pragma once
// Fixed configuration of the product.
namespace vuzi::app {
inline constexpr const char* kProductName = "NORVALE Vuzi";
inline constexpr const char* kVersion = "0.1.38";
// The system the program was built for ("linux" or "windows").
inline constexpr const char* kPlatform = VUZI_PLATFORM;
inline constexpr const char* kAppId = VUZI_APP_ID;
}  // namespace vuzi::app
