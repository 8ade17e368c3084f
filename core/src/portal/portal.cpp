/*
 * Builds and checks customer-portal links and hands them to a BrowserOpener. Both commands follow
 * one order: build or take the link, require it to lie under the portal base, and only then open
 * it, so a rejected link never reaches the browser. The flight-records link is signed by hashing
 * the client id, the source tag and a UTC login stamp together.
 */
#include "portal/portal.hpp"

#include <cstdio>

#include "common/md5.hpp"
#include "common/text.hpp"

namespace vuzi::portal {

Result<std::string> check_portal_link(std::string_view url, std::string_view base) {
  if (url.size() > base.size() && url.starts_with(base) && url[base.size()] == '/') return std::string(url);
  return fail("not the customer portal: " + std::string(url));
}

std::string login_stamp(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  auto secs = duration_cast<seconds>(now.time_since_epoch()).count();
  // The clamp keeps the remainders below non-negative; a negative count would give a negative
  // second-of-day and a day before the epoch.
  if (secs < 0) secs = 0;
  const sys_days day{days{secs / 86400}};
  const long rest = long(secs % 86400);
  const year_month_day ymd{day};
  char out[16];
  // Only the last two year digits are printed, so 2100 prints as "00". Each field is padded to two
  // digits, and the 12 characters fit the 16-byte buffer.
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
  // The key hashes the id, then the tag, then the stamp, with the id untrimmed. Only the digest of
  // the id appears in the link.
  std::string keyed(client_id);
  keyed += source_tag;
  keyed += stamp;
  return std::string(base) + "/login/?key=" + md5_hex(keyed) + "&fid=" + query_component(source_tag) +
         "&stamp=" + std::string(stamp);
}

Result<std::string> open_portal_link(BrowserOpener& opener, std::string url) {
  auto checked = check_portal_link(url);
  if (!checked) return checked;
  if (auto opened = opener.open(url); !opened) return fail(opened.error());
  return url;
}

Result<std::string> open_flight_records(BrowserOpener& opener, std::string client_id) {
  // Only a trimmed view is tested for blankness; the id is hashed as given, spaces included.
  if (trim_ws(client_id).empty()) return fail("enter a customer id to open the flight records");
  const std::string stamp = login_stamp(std::chrono::system_clock::now());
  std::string link = flight_records_link(client_id, stamp);
  auto checked = check_portal_link(link);
  if (!checked) return checked;
  if (auto opened = opener.open(link); !opened) return fail(opened.error());
  return link;
}

}  // namespace vuzi::portal
