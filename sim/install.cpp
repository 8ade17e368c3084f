// Installation on the core service (port 5050): "/download/?device=" starts it, "/progress"
// tells how far it is. The drone asks the workspace service which build is assigned to it
// (its fleet entry's "service"; without one it installs its "install_build"), downloads,
// unpacks and installs it, restarts, and then runs and reports the new build.
#include <sodium.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cctype>
#include <iostream>

#include "drone_auth.hpp"
#include "drone_state.hpp"
#include "service_client.hpp"

namespace vuzi::sim {

namespace asio = boost::asio;
namespace json = boost::json;

namespace {

using Awaitable = asio::awaitable<httpd::Response>;
using std::chrono::milliseconds;

// A failure stays on /progress this long, then the drone reports nothing again.
constexpr milliseconds kFailureShown{15000};

// Accepts a leading ISO "YYYY-MM-DD" or a capitalised month abbreviation followed by a space, as
// in "Mon DD YYYY …". A name like "x 1.2" matches neither. The size check guards the reads of t[4]
// and t[7].
bool starts_with_date(const std::string& t) {
  auto digit = [&](size_t i) { return i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); };
  if (t.size() >= 10 && t[4] == '-' && t[7] == '-' && digit(0) && digit(1) && digit(2) && digit(3) && digit(5) &&
      digit(6) && digit(8) && digit(9))
    return true;
  static const char* months[] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                 "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};
  for (const char* m : months)
    if (t.rfind(m, 0) == 0) return true;
  return false;
}

}  // namespace

// For example, name "x 1.2" with released "YYYY-MM-DDThh:mm" gives "YYYY-MM-DD x 1.2". A released
// text shorter than ten characters, including an empty one, leaves the name as it is.
std::string build_text(const std::string& name, const std::string& released) {
  if (starts_with_date(name) || released.size() < 10) return name;
  return released.substr(0, 10) + " " + name;
}

namespace {

// Matches case-insensitively. Any other name counts as a flight-software build and replaces
// corvel_build.
bool is_wendra(std::string name) {
  for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name.find("wendra") != std::string::npos;
}

// Uses the same normalisation as init in drone_state.cpp, so the key sent to the service is the
// key the credential was looked up by.
std::string key_of(const DroneConfig& c) {
  std::string k;
  for (char ch : c.hkey)
    if (!std::isspace(static_cast<unsigned char>(ch))) k.push_back(char(std::tolower(static_cast<unsigned char>(ch))));
  return k;
}

// Signs a request with the drone's credential, at the time it leaves.
RequestSigner signer(std::string credential, std::string hkey) {
  return [credential = std::move(credential), hkey = std::move(hkey)](const std::string& method,
                                                                      const std::string& target,
                                                                      const std::string& body) {
    // Each signing draws a fresh 16-byte nonce, 32 hex characters, and reads the clock again. If
    // libsodium cannot initialise, the signer returns no headers.
    unsigned char raw[16];
    if (sodium_init() < 0) return std::vector<std::pair<std::string, std::string>>{};
    randombytes_buf(raw, sizeof raw);
    static const char* digits = "0123456789abcdef";
    std::string nonce;
    for (unsigned char c : raw) {
      nonce.push_back(digits[c >> 4]);
      nonce.push_back(digits[c & 15]);
    }
    // The time is in Unix seconds from the system clock, as drone_auth_headers expects, and not
    // from the steady Clock.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    return drone_auth_headers(credential, hkey, method, target, body, now, nonce);
  };
}

// A non-empty failure means stop. On success, build is non-empty and released may be empty.
struct Assignment {
  std::string build, released, failure;
};

// Asks the service which build is assigned to this drone.
asio::awaitable<Assignment> fetch_assignment(const std::string& service, const std::string& hkey,
                                             const std::string& credential) {
  Assignment a;
  // Without a credential the service is not asked at all.
  if (credential.empty()) {
    a.failure = "Install failed: no workspace has claimed this drone";
    co_return a;
  }
  auto r = co_await service_request("GET", service, "/api/v1/builds/assignment/?hkey=" + hkey, "",
                                    std::chrono::seconds(10), signer(credential, hkey));
  if (!r.ok) {
    a.failure = "Install failed: the build service did not answer (" + r.error + ")";
    co_return a;
  }
  boost::system::error_code ec;
  auto doc = json::parse(r.body, ec);
  const json::object* o = !ec && doc.is_object() ? &doc.get_object() : nullptr;
  // A 401 is reported as an unknown credential whatever its body says. Any other status than 200,
  // or a 200 whose body is not a JSON object, counts as a refusal and quotes the status.
  if (r.status == 401) {
    a.failure = "Install failed: the build service does not know this drone's credential";
    co_return a;
  }
  if (r.status != 200 || !o) {
    a.failure = "Install failed: the build service refused the request (status " + std::to_string(r.status) + ")";
    co_return a;
  }
  if (auto* b = o->if_contains("build"); b && b->is_string()) a.build = std::string(b->get_string());
  if (auto* d = o->if_contains("released"); d && d->is_string()) a.released = std::string(d->get_string());
  // A 200 object without a string "build" counts as no assignment.
  if (a.build.empty()) a.failure = "Install failed: no build is assigned to this drone";
  co_return a;
}

// Tells the service the drone now runs `build`; a few tries, as a drone on a poor link would.
asio::awaitable<void> report_installed(const std::string& service, const std::string& hkey, const std::string& name,
                                       const std::string& build, const std::string& credential) {
  json::object body;
  body["hkey"] = hkey;
  body["build"] = build;
  asio::steady_timer pause(co_await asio::this_coro::executor);
  // Makes up to five tries, 2 s apart. A 2xx ends the loop. A 4xx ends it with a message, since
  // the same request would be refused again. Transport failures and other statuses are retried.
  for (int attempt = 1; attempt <= 5; ++attempt) {
    // Signed afresh each time: the service refuses a request it has seen.
    auto r = co_await service_request("POST", service, "/api/v1/builds/assignment/installed/", json::serialize(body),
                                      std::chrono::seconds(10), signer(credential, hkey));
    if (r.ok && r.status >= 200 && r.status < 300) co_return;
    if (r.ok && r.status >= 400 && r.status < 500) {
      std::cerr << "vuzi-sim: " << name << ": the service did not take the install report (" << r.status << ")\n";
      co_return;
    }
    pause.expires_after(std::chrono::seconds(2));
    co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
  }
  std::cerr << "vuzi-sim: " << name << ": could not report the installed build\n";
}

asio::awaitable<void> run_install(Drone& d) {
  DroneState& s = state_of(d);
  asio::steady_timer timer(co_await asio::this_coro::executor);
  auto sleep = [&timer](milliseconds ms) {
    timer.expires_after(ms);
    return timer.async_wait(asio::as_tuple(asio::use_awaitable));
  };
  std::string service, hkey = key_of(d.config), build, released, credential;
  milliseconds step;
  {
    std::lock_guard l(d.mu);
    service = s.service_url;
    credential = s.credential;
    // Values are copied under the lock, so the service calls below run without d.mu. The step is
    // at least 1 ms.
    step = std::max(s.install_step, milliseconds(1));
    build = s.install_build;
  }
  auto set = [&](std::string text) {
    std::lock_guard l(d.mu);
    s.progress = std::move(text);
  };
  auto fail = [&](std::string text) {
    std::lock_guard l(d.mu);
    s.progress = std::move(text);
    // Unlike set, fail also ends the install and schedules the text to be cleared. A new
    // /download/ is accepted right after a failure.
    s.progress_clear_at = Clock::now() + kFailureShown;
    s.installing = false;
  };
  if (!service.empty()) {
    // Asking takes a step however quickly the service answers, as it does on a real link.
    const auto asked = Clock::now();
    Assignment a = co_await fetch_assignment(service, hkey, credential);
    if (!a.failure.empty()) {
      fail(a.failure);
      co_return;
    }
    build = a.build;
    released = a.released;
    const auto spent = std::chrono::duration_cast<milliseconds>(Clock::now() - asked);
    // Pads the asking to a full step. With a 1500 ms step and a 400 ms answer, the code waits 1100
    // ms more.
    if (spent < step) co_await sleep(step - spent);
  }
  // There are five stages, 0 to 100 in steps of 25, each one step long. Power-off and the failure
  // switch are read fresh at each stage. The switch fires only at 50%, after 0% and 25% have been
  // shown.
  for (int pct = 0; pct <= 100; pct += 25) {
    bool off, broken;
    {
      std::lock_guard l(d.mu);
      off = d.powered_off;
      broken = pct == 50 && s.install_fail == "download";
    }
    if (off) {
      fail("Install failed: interrupted by a power-off");
      co_return;
    }
    if (broken) {
      fail("Download failed at 50%: the connection to the build server was lost");
      co_return;
    }
    set("Downloading pack " + std::to_string(pct) + "%");
    co_await sleep(step);
  }
  set("Unzip pack");
  co_await sleep(step);
  set("Installing pack");
  co_await sleep(step);
  set("Restarting to finish install");
  co_await sleep(step);
  {
    std::lock_guard l(d.mu);
    // The drone is unreachable for one step and forgets its unlocked clients. The next sleep waits
    // this out before success is reported.
    restart_now(d, s, step);
  }
  co_await sleep(step);
  {
    std::lock_guard l(d.mu);
    // The reported build carries the release date through build_text.
    if (is_wendra(build)) s.wendra_build = build_text(build, released);
    else s.corvel_build = build_text(build, released);
    s.progress = "Install success";
    // installing is cleared only here, so /download/ answers 409 through the whole install,
    // restart included.
    s.installing = false;
  }
  // Success is already shown before the report. A failed report is only logged.
  if (!service.empty()) co_await report_installed(service, hkey, d.config.name, build, credential);
}

}  // namespace

void register_install_service(Routes& routes) {
  routes.add(5050, "/download/", [](Drone& d, const httpd::Request& req) -> Awaitable {
    DroneState& s = state_of(d);
    const std::string device = req.query_param("device");
    {
      std::lock_guard l(d.mu);
      bool known = false;
      // The device must match a listed entry exactly, for example "lo" from the defaults.
      for (const auto& dev : s.devices) known = known || dev == device;
      if (!known) co_return httpd::text_response(400, "unknown device\n");
      // The check and the setting of installing happen under one lock, so two requests arriving
      // together cannot both start an install.
      if (s.installing) co_return httpd::text_response(409, "an install is running\n");
      s.installing = true;
      // Sets fresh text before the install starts and cancels any pending clear from an earlier
      // failure.
      s.progress = s.service_url.empty() ? "Downloading pack 0%" : "Fetching the assigned build";
      s.progress_clear_at.reset();
    }
    // The install outlives this request: it runs on its own, on this connection's strand.
    asio::co_spawn(co_await asio::this_coro::executor, run_install(d), asio::detached);
    co_return httpd::text_response(200, "install started\n");
  });
  routes.add(5050, "/progress", [](Drone& d, const httpd::Request&) -> Awaitable {
    DroneState& s = state_of(d);
    std::lock_guard l(d.mu);
    // The text is cleared lazily, on read, once its deadline has passed. Success text has no
    // deadline and stays.
    if (s.progress_clear_at && Clock::now() >= *s.progress_clear_at) {
      s.progress.clear();
      s.progress_clear_at.reset();
    }
    co_return httpd::text_response(200, s.progress + "\n");
  });
}

}  // namespace vuzi::sim
