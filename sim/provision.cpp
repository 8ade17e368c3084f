// Provisioning on the core service (port 5050): a desktop that reaches the drone hands it
// the credential its workspace issued. The drone takes it only with its management
// password when it has one, keeps it across restarts, and answers proofs that the desktop
// relays to the service: the new credential signed, and the handover signed with the one
// it held, which only the drone can give.
#include <sodium.h>
#include <sys/stat.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "drone_auth.hpp"
#include "drone_state.hpp"

namespace vuzi::sim {

namespace json = boost::json;

namespace {

// Guards only credential_folder; readers copy the folder under the lock and do their file work
// outside it.
std::mutex folder_mu;
// Empty means credentials are neither stored nor loaded.
std::string credential_folder;

// Lowercase hex, two characters per byte: {0x0f, 0xa0} gives "0fa0".
std::string hex(const unsigned char* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(digits[p[i] >> 4]);
    out.push_back(digits[p[i] & 15]);
  }
  return out;
}

// The length must lie within [min, max] inclusive, and only letters, digits, '-' and '_' are
// allowed; an empty string fails whenever min > 0.
bool plain_token(const std::string& t, std::size_t min, std::size_t max) {
  if (t.size() < min || t.size() > max) return false;
  for (unsigned char c : t)
    if (!std::isalnum(c) && c != '-' && c != '_') return false;
  return true;
}

std::string file_of(const std::string& folder, const std::string& hkey) { return folder + "/" + hkey + ".credential"; }

// Written beside and renamed over, so a crash leaves the old credential or the new one.
void store_credential(const std::string& hkey, const std::string& credential) {
  std::string folder;
  {
    std::lock_guard l(folder_mu);
    folder = credential_folder;
  }
  if (folder.empty()) return;
  // The file is named after the normalised hkey, so each drone has one file, and a new credential
  // replaces the old one.
  const std::string path = file_of(folder, hkey), tmp = path + ".tmp";
  // A umask of 077 makes the temporary file readable by its owner only, and the rename keeps those
  // permissions.
  const mode_t old = ::umask(077);
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << credential << "\n";
  }
  ::umask(old);
  std::rename(tmp.c_str(), path.c_str());
}

// Drops all whitespace and lowercases, so " AB CD" and "abcd" give the same key for the file name
// and the claim text.
std::string key_of(const DroneConfig& c) {
  std::string k;
  for (char ch : c.hkey)
    if (!std::isspace(static_cast<unsigned char>(ch))) k.push_back(char(std::tolower(static_cast<unsigned char>(ch))));
  return k;
}

}  // namespace

// The HMAC key is the SHA-256 of the credential, a fixed 32 bytes, and it is wiped after use. The
// result is 64 hex characters, or empty if libsodium fails to initialise.
std::string credential_hmac(const std::string& credential, const std::string& text) {
  if (sodium_init() < 0) return {};
  unsigned char key[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(key, reinterpret_cast<const unsigned char*>(credential.data()), credential.size());
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, key, sizeof key);
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  crypto_auth_hmacsha256_final(&st, mac);
  sodium_memzero(key, sizeof key);
  return hex(mac, sizeof mac);
}

// Claims and signed requests start with different tags, so a claim MAC and a request MAC never
// cover the same text.
std::string claim_text(const std::string& hkey, const std::string& nonce) { return "VUZI-CLAIM-1\n" + hkey + "\n" + nonce; }

// The body enters only as its SHA-256 hex, and the time as the decimal text sent in X-Vuzi-Time,
// so a verifier can rebuild this string from the headers and the body.
std::string request_text(const std::string& method, const std::string& target, const std::string& hkey,
                         const std::string& time, const std::string& nonce, const std::string& body) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body.data()), body.size());
  return "VUZI-DRONE-1\n" + method + "\n" + target + "\n" + hkey + "\n" + time + "\n" + nonce + "\n" +
         hex(digest, sizeof digest);
}

std::vector<std::pair<std::string, std::string>> drone_auth_headers(const std::string& credential,
                                                                    const std::string& hkey, const std::string& method,
                                                                    const std::string& target, const std::string& body,
                                                                    long long time, const std::string& nonce) {
  // The time is converted once, so the header and the signed text carry the same digits.
  const std::string t = std::to_string(time);
  return {{"X-Vuzi-Drone", hkey},
          {"X-Vuzi-Time", t},
          {"X-Vuzi-Nonce", nonce},
          {"X-Vuzi-Signature", credential_hmac(credential, request_text(method, target, hkey, t, nonce, body))}};
}

// Unequal lengths fail at once; for equal lengths, sodium_memcmp takes the same time whatever the
// contents.
bool same_secret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

void set_credential_folder(std::string folder) {
  std::lock_guard l(folder_mu);
  credential_folder = std::move(folder);
}

// Only the first line is read. A missing file, or a line that is not a plain token of 16 to 200
// characters, gives empty, which means no credential.
std::string load_credential(const std::string& hkey) {
  std::string folder;
  {
    std::lock_guard l(folder_mu);
    folder = credential_folder;
  }
  if (folder.empty()) return {};
  std::ifstream in(file_of(folder, hkey));
  std::string c;
  std::getline(in, c);
  return plain_token(c, 16, 200) ? c : std::string();
}

void register_provisioning(Routes& routes) {
  routes.add(5050, "/provision", [](Drone& d, const httpd::Request& req) -> boost::asio::awaitable<httpd::Response> {
    if (req.method != "POST") co_return httpd::text_response(405, "use POST\n");
    boost::system::error_code ec;
    auto doc = json::parse(req.body, ec);
    // Malformed JSON or a non-object leaves `o` null, so every field reads as empty and the token
    // check below answers 400.
    const json::object* o = !ec && doc.is_object() ? &doc.get_object() : nullptr;
    auto text = [&](const char* name) -> std::string {
      const json::value* v = o ? o->if_contains(name) : nullptr;
      return v && v->is_string() ? std::string(v->get_string()) : std::string();
    };
    const std::string credential = text("credential"), nonce = text("nonce"), password = text("password");
    // The credential must be 16 to 200 characters and the nonce 8 to 64, from the plain-token
    // alphabet.
    if (!plain_token(credential, 16, 200) || !plain_token(nonce, 8, 64))
      co_return httpd::json_response(400, R"({"error":"credential and nonce required"})");
    DroneState& s = state_of(d);
    const std::string hkey = key_of(d.config);
    std::string held;
    {
      std::lock_guard l(d.mu);
      // The password itself, as its digest: an unlocked address is not enough to give the drone away.
      if (s.password_digest && !same_secret(*s.password_digest, password))
        co_return httpd::json_response(403, R"({"error":"password"})");
      // The swap happens under d.mu, so with two concurrent provisions the second one holds the
      // credential the first one wrote.
      held = s.credential;
      s.credential = credential;
    }
    // The credential is written after the lock is released; without a state folder this does
    // nothing.
    store_credential(hkey, credential);
    json::object a;
    a["hkey"] = hkey;
    a["proof"] = credential_hmac(credential, claim_text(hkey, nonce));
    // With no earlier credential there is nothing to hand over. Otherwise the same claim text is
    // signed with the old credential.
    if (held.empty()) a["handover"] = nullptr;
    else a["handover"] = credential_hmac(held, claim_text(hkey, nonce));
    co_return httpd::json_response(200, json::serialize(a));
  });
}

}  // namespace vuzi::sim
