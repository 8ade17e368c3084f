#pragma once
// The nine drone operations and the public-address status.
#include <boost/asio/awaitable.hpp>
#include <boost/json/fwd.hpp>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "device/client.hpp"

namespace vuzi::ops {

enum class Op { PasswordUnlock, PasswordSet, PasswordClear, PubOpen, PubClose, SdLock, SdUnlock, Reboot, Shutdown };

// The operation names, in the order every listing of them uses.
std::span<const std::string_view> op_names();
std::optional<Op> op_from_name(std::string_view name);

struct OpOutcome {
  enum class Kind { Done, NeedsPassword, Failed } kind = Kind::Done;
  std::string detail;  // for Failed
  bool operator==(const OpOutcome&) const = default;
};
boost::json::value to_json(const OpOutcome& o);

// The path (with query) an operation requests; `arg` is the password of the password
// operations, `ttl_min` the public-address lifetime in minutes.
std::string op_path(Op op, const std::optional<std::string>& arg, std::optional<std::uint32_t> ttl_min);

boost::asio::awaitable<OpOutcome> run_op(device::DeviceClient& client, std::string address, Op op,
                                         std::optional<std::string> arg, std::optional<std::uint32_t> ttl_min);

// The public access record.
struct PubStatus {
  bool active = false;
  std::string host;
  std::optional<std::uint64_t> expires_in_s;
  std::optional<std::uint16_t> ssh_port;
  bool operator==(const PubStatus&) const = default;
};
// "/pubaddr/status" body -> record; the inactive record when the answer is unusable.
PubStatus pub_status_from_body(std::string_view body);
boost::json::value to_json(const PubStatus& p);

boost::asio::awaitable<PubStatus> pub_status(device::DeviceClient& client, std::string address);

}  // namespace vuzi::ops
