#pragma once
// Software-pack installation: the drone downloads, installs and restarts by itself; the
// desktop asks it to start and reads its progress text.
#include <boost/asio/awaitable.hpp>
#include <boost/json/fwd.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/client.hpp"

namespace vuzi::install {

inline constexpr device::Millis kDevicesLimit{15000};
inline constexpr device::Millis kStartLimit{60000};
inline constexpr std::size_t kMinDeviceLength = 17;  // "00:00:00:00:00:00"

// "/devices" body -> identifiers of at least 17 bytes; empty for an unusable body.
std::vector<std::string> device_list_from_body(std::string_view body);
std::optional<std::string> default_device(const std::vector<std::string>& devices);

// The number before the last "%", capped at 100.
std::optional<std::uint32_t> progress_percentage(std::string_view text);
// The install progress record for one "/progress" body; nothing = the request failed.
boost::json::value classify_progress(const std::optional<std::string>& body);

// The start request's path and query for a device text.
std::string start_path(std::string_view device);

// Provisioning: the desktop hands a drone the credential its workspace issued when the
// workspace claims it (POST "/provision" on the core service). The drone wants its
// management password, as the password digest, when it has one, and answers two proofs
// that the page relays to the workspace service.
inline constexpr device::Millis kProvisionLimit{10000};

struct ProvisionOutcome {
  enum class Kind { Done, NeedsPassword, Failed } kind = Kind::Done;
  std::string proof;                    // for Done: the new credential's proof
  std::optional<std::string> handover;  // for Done: signed with the credential the drone held, if any
  std::string detail;                   // for Failed
  bool operator==(const ProvisionOutcome&) const = default;
};
boost::json::value to_json(const ProvisionOutcome& o);

// The request body: the credential, the claim's nonce, and the password digest when given.
std::string provision_body(const std::string& credential, const std::string& nonce,
                           const std::optional<std::string>& password);
// The outcome of the drone's answer (status and body).
ProvisionOutcome provision_outcome(unsigned status, std::string_view body);

boost::asio::awaitable<ProvisionOutcome> provision_drone(device::DeviceClient& client, std::string address,
                                                         std::string credential, std::string nonce,
                                                         std::optional<std::string> password);

boost::asio::awaitable<std::vector<std::string>> fetch_devices(device::DeviceClient& client, std::string address);
boost::asio::awaitable<Status> install_start(device::DeviceClient& client, std::string address, std::string device);
boost::asio::awaitable<boost::json::value> install_progress(device::DeviceClient& client, std::string address);

}  // namespace vuzi::install
