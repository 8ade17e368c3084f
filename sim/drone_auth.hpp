#pragma once
// The drone's credential from its workspace: taken over the drone's own network when a
// workspace claims it, kept across restarts, and used to sign what the drone tells the
// workspace service. The key both sides sign with is the SHA-256 of the credential text.
#include <string>
#include <utility>
#include <vector>

#include "sim.hpp"

namespace vuzi::sim {

// Lower-case hex HMAC-SHA256 of `text`, keyed by the SHA-256 of `credential`.
std::string credential_hmac(const std::string& credential, const std::string& text);

// What the drone signs when it takes a credential: with the new one (the proof) and with
// the one it held (the handover).
std::string claim_text(const std::string& hkey, const std::string& nonce);

// The signed lines of one request to the service.
std::string request_text(const std::string& method, const std::string& target, const std::string& hkey,
                         const std::string& time, const std::string& nonce, const std::string& body);

// The four headers that prove a request, for `target` exactly as sent, at Unix time `time`.
std::vector<std::pair<std::string, std::string>> drone_auth_headers(const std::string& credential,
                                                                    const std::string& hkey, const std::string& method,
                                                                    const std::string& target, const std::string& body,
                                                                    long long time, const std::string& nonce);

// Equal texts, compared without an early exit.
bool same_secret(const std::string& a, const std::string& b);

// Where credentials are kept between runs (one file per drone, readable by its owner only);
// empty keeps them in memory. Set once at start.
void set_credential_folder(std::string folder);
// The stored credential of a drone, or empty.
std::string load_credential(const std::string& hkey);

// Provisioning on the core service (port 5050): POST "/provision".
void register_provisioning(Routes& routes);

}  // namespace vuzi::sim
