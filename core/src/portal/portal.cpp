#include "portal/portal.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/md5.hpp"
#include "common/text.hpp"

extern char** environ;

namespace vuzi::portal {

Result<std::string> check_portal_link(std::string_view url, std::string_view base) {
  if (url.size() > base.size() && url.starts_with(base) && url[base.size()] == '/') return std::string(url);
  return fail("not the customer portal: " + std::string(url));
}

std::string login_stamp(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  auto secs = duration_cast<seconds>(now.time_since_epoch()).count();
  if (secs < 0) secs = 0;
  const sys_days day{days{secs / 86400}};
  const long rest = long(secs % 86400);
  const year_month_day ymd{day};
  char out[16];
  std::snprintf(out, sizeof out, "%02d%02u%02u%02ld%02ld%02ld", int(ymd.year()) % 100, unsigned(ymd.month()),
                unsigned(ymd.day()), rest / 3600, (rest / 60) % 60, rest % 60);
  return out;
}

namespace {

std::string query_component(std::string_view s) {
  return percent_encode(s);
}

}  // namespace

std::string flight_records_link(std::string_view client_id, std::string_view stamp, std::string_view base,
                                std::string_view source_tag) {
  std::string keyed(client_id);
  keyed += source_tag;
  keyed += stamp;
  return std::string(base) + "/login/?key=" + md5_hex(keyed) + "&fid=" + query_component(source_tag) +
         "&stamp=" + std::string(stamp);
}

Result<std::string> open_in_browser(std::string url) {
  // The desktop's own opener, found on PATH like any program the user starts.
  const std::string program = "xdg-open";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The opener gets no terminal input and cannot write into our own output.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Sockets of ours (the bridge's listener, drone connections) must not live on in a browser.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  std::string arg0 = program;
  char* argv[] = {arg0.data(), url.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail("could not open a browser: " + std::string(std::strerror(rc)));
  // Not waited for by the caller; a detached reaper keeps it from lingering as a zombie.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return url;
}

Result<std::string> open_portal_link(std::string url) {
  auto checked = check_portal_link(url);
  if (!checked) return checked;
  return open_in_browser(std::move(url));
}

Result<std::string> open_flight_records(std::string client_id) {
  if (trim_ws(client_id).empty()) return fail("enter a customer id to open the flight records");
  const std::string stamp = login_stamp(std::chrono::system_clock::now());
  std::string link = flight_records_link(client_id, stamp);
  auto checked = check_portal_link(link);
  if (!checked) return checked;
  return open_in_browser(std::move(link));
}

}  // namespace vuzi::portal
