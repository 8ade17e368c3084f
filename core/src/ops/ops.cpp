/*
 * Runs the drone's management operations as single GET requests and reads the public-address
 * status. Each Op has a name in kOpNames (kept in enum order), a path from op_path and a service.
 * The lock, unlock, reboot and shutdown operations go to the core service with a 3 s limit, and
 * the rest go to the module service with 8 s. run_op turns the answer into an OpOutcome, reading a
 * web page in place of an answer as a request for the password. After a password is set or given,
 * run_op asks the module service whether this workstation is let in.
 */
#include "ops/ops.hpp"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "common/md5.hpp"
#include "common/strict_json.hpp"
#include "common/text.hpp"
#include "device/service_url.hpp"

namespace vuzi::ops {

namespace asio = boost::asio;
namespace json = boost::json;

namespace {

constexpr device::Millis kModuleOpLimit{8000};
constexpr device::Millis kCoreOpLimit{3000};

bool on_core_service(Op op) {
  return op == Op::SdLock || op == Op::SdUnlock || op == Op::Reboot || op == Op::Shutdown;
}

bool success_status(unsigned s) { return s >= 200 && s <= 299; }

OpOutcome done() { return {OpOutcome::Kind::Done, {}}; }
OpOutcome needs_password() { return {OpOutcome::Kind::NeedsPassword, {}}; }
OpOutcome failed(std::string detail) { return {OpOutcome::Kind::Failed, std::move(detail)}; }

// After the drone took a password: does it let this workstation in now?
asio::awaitable<OpOutcome> unlock_check(device::DeviceClient& client, const std::string& address) {
  // A web page from /localsettings means the service still asks for the password. Any other body
  // counts as done, whatever its status.
  auto url = device::service_url(address, device::kModuleServicePort, "/localsettings");
  if (!url) co_return failed(url.error());
  auto answer = co_await client.get(std::move(*url));
  if (!answer) co_return failed(answer.error());
  co_return is_web_page(device::lossy_utf8(answer->body)) ? needs_password() : done();
}

}  // namespace

namespace {

// Names and operations in one table, in the order of the Op enumeration.
constexpr std::string_view kOpNames[] = {"passwordUnlock", "passwordSet", "passwordClear", "pubOpen", "pubClose",
                                         "sdLock",         "sdUnlock",    "reboot",        "shutdown"};
// This ties the table length to the last enumerator, so adding an operation without a name fails
// to compile.
static_assert(std::size(kOpNames) == std::size_t(Op::Shutdown) + 1);

}  // namespace

std::span<const std::string_view> op_names() { return kOpNames; }

// This is a linear search whose index is cast straight to Op, which only works because kOpNames
// follows the enumeration order.
std::optional<Op> op_from_name(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kOpNames); ++i)
    if (kOpNames[i] == name) return Op(i);
  return std::nullopt;
}

json::value to_json(const OpOutcome& o) {
  json::object j;
  switch (o.kind) {
    case OpOutcome::Kind::Done: j["kind"] = "done"; break;
    case OpOutcome::Kind::NeedsPassword: j["kind"] = "needs_password"; break;
    case OpOutcome::Kind::Failed:
      j["kind"] = "failed";
      j["detail"] = o.detail;
      break;
  }
  return j;
}

// A missing arg is hashed as the empty string. ttl_min is given in minutes and sent in seconds
// through a 64-bit product, so 30 becomes "?ttl=1800" without overflow; zero or none leaves out
// the query.
std::string op_path(Op op, const std::optional<std::string>& arg, std::optional<std::uint32_t> ttl_min) {
  switch (op) {
    case Op::PasswordUnlock: return "/pass/" + md5_hex(arg.value_or(""));
    case Op::PasswordSet: return "/setpass/" + md5_hex(arg.value_or(""));
    case Op::PasswordClear: return "/removepass";
    case Op::PubOpen:
      if (ttl_min && *ttl_min > 0) return "/pubaddr/start?ttl=" + std::to_string(std::uint64_t(*ttl_min) * 60);
      return "/pubaddr/start";
    case Op::PubClose: return "/pubaddr/stop";
    case Op::SdLock: return "/lock";
    case Op::SdUnlock: return "/unlock";
    case Op::Reboot: return "/reboot";
    case Op::Shutdown: return "/shutdown";
  }
  return "/";
}

asio::awaitable<OpOutcome> run_op(device::DeviceClient& client, std::string address, Op op,
                                  std::optional<std::string> arg, std::optional<std::uint32_t> ttl_min) {
  const bool core = on_core_service(op);
  const std::string path = op_path(op, arg, ttl_min);
  auto url = device::service_url(address, core ? device::kCorePort : device::kModuleServicePort, path);
  if (!url) co_return failed(url.error());
  std::optional<device::Millis> limit = core ? kCoreOpLimit : kModuleOpLimit;
  auto answer = co_await client.get(std::move(*url), limit);
  if (!answer) {
    // The drone may drop the connection while it locks, reboots or powers off.
    if (core) co_return done();
    co_return failed(answer.error());
  }
  const unsigned status = answer->status;
  // For these four operations the web page check runs before the status check, so a web page means
  // a password is needed even when its status is not 2xx.
  if (op == Op::PasswordSet || op == Op::PasswordClear || op == Op::PubOpen || op == Op::PubClose) {
    if (is_web_page(device::lossy_utf8(answer->body))) co_return needs_password();
  }
  if (!success_status(status)) co_return failed(device::status_text(status));
  if (op == Op::PasswordSet) {
    // Setting a password locks the service; unlock it for this workstation with the new one.
    auto unlock_url = device::service_url(address, device::kModuleServicePort, "/pass/" + md5_hex(arg.value_or("")));
    std::optional<device::Millis> unlock_limit = kModuleOpLimit;
    // This second request sends the new password's digest, and the outcome then depends on
    // unlock_check, which makes a third request.
    auto unlocked = co_await client.get(std::move(*unlock_url), unlock_limit);
    if (!unlocked) co_return failed(unlocked.error());
  }
  // PasswordUnlock also ends with unlock_check, so a 2xx answer alone does not mean the
  // workstation was let in.
  if (op == Op::PasswordSet || op == Op::PasswordUnlock) co_return co_await unlock_check(client, address);
  co_return done();
}

// A present field of the wrong type, a negative expires_in or an ssh_port above 65535 gives a
// default PubStatus. Null fields and unknown keys are skipped.
PubStatus pub_status_from_body(std::string_view body) {
  auto v = parse_json_checked(body, depth_bit(1));
  if (!v || !v->is_object()) return {};
  std::optional<std::string> state, host;
  PubStatus p;
  for (const auto& m : v->get_object()) {
    const auto& val = m.value();
    if (m.key() == "state" || m.key() == "host") {
      if (val.is_null()) continue;
      if (!val.is_string()) return {};
      (m.key() == "state" ? state : host) = std::string(val.get_string());
    } else if (m.key() == "expires_in") {
      if (val.is_null()) continue;
      // Both integer kinds are accepted because a parsed non-negative number may be stored as
      // either int64 or uint64.
      if (val.is_uint64()) p.expires_in_s = val.get_uint64();
      else if (val.is_int64() && val.get_int64() >= 0) p.expires_in_s = std::uint64_t(val.get_int64());
      else return {};
    } else if (m.key() == "ssh_port") {
      if (val.is_null()) continue;
      if (val.is_int64() && val.get_int64() >= 0 && val.get_int64() <= 65535) p.ssh_port = std::uint16_t(val.get_int64());
      else if (val.is_uint64() && val.get_uint64() <= 65535) p.ssh_port = std::uint16_t(val.get_uint64());
      else return {};
    }
  }
  p.host = host.value_or("");
  // active needs a state of exactly "active" and a non-empty host, so a missing host reads as
  // inactive.
  p.active = state == "active" && !p.host.empty();
  return p;
}

json::value to_json(const PubStatus& p) {
  json::object o;
  o["active"] = p.active;
  o["host"] = p.host;
  // Absent values serialize as null rather than being left out, so the record always has all four
  // keys.
  o["expires_in_s"] = p.expires_in_s ? json::value(*p.expires_in_s) : json::value(nullptr);
  o["ssh_port"] = p.ssh_port ? json::value(*p.ssh_port) : json::value(nullptr);
  return o;
}

// A bad URL or a transport error gives the default, inactive status. The HTTP status is not
// checked, and any answer body is parsed.
asio::awaitable<PubStatus> pub_status(device::DeviceClient& client, std::string address) {
  auto url = device::service_url(address, device::kModuleServicePort, "/pubaddr/status");
  if (!url) co_return PubStatus{};
  auto answer = co_await client.get(std::move(*url));
  if (!answer) co_return PubStatus{};
  co_return pub_status_from_body(answer->body);
}

}  // namespace vuzi::ops
