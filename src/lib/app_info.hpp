#pragma once
// Fixed configuration of the product.
namespace vuzi::app {
inline constexpr const char* kProductName = "NORVALE Vuzi";
inline constexpr const char* kVersion = "0.1.38";
inline constexpr const char* kPlatform = "linux";
inline constexpr const char* kAppId = VUZI_APP_ID;
}  // namespace vuzi::app
