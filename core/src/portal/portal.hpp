#pragma once
// Customer portal links and the system browser.
#include <chrono>
#include <string>
#include <string_view>

#include "common/opener.hpp"
#include "common/result.hpp"

namespace vuzi::portal {

// Build settings of the product.
inline constexpr std::string_view kPortalBase = VUZI_PORTAL_BASE;
inline constexpr std::string_view kSourceTag = VUZI_PORTAL_SOURCE_TAG;

// The URL when it lies under the portal (base URL then "/", byte-wise), else the user message.
Result<std::string> check_portal_link(std::string_view url, std::string_view base = kPortalBase);

// UTC time as YYMMDDhhmmss; a clock before the epoch counts as the epoch.
std::string login_stamp(std::chrono::system_clock::time_point now);

// The signed flight-records login link for a client identifier (hashed as received).
std::string flight_records_link(std::string_view client_id, std::string_view stamp,
                                std::string_view base = kPortalBase, std::string_view source_tag = kSourceTag);

// The two commands' work: the link checked, then handed to the browser. The link on success.
Result<std::string> open_portal_link(BrowserOpener& opener, std::string url);
Result<std::string> open_flight_records(BrowserOpener& opener, std::string client_id);

}  // namespace vuzi::portal
