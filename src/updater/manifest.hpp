#pragma once
// The release manifest of the update channel and the version order used to decide
// whether a release is newer than the running program.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vuzi::updater {

// The failure of every check whose answer is not a usable manifest.
inline constexpr const char* kInvalidManifest = "Could not fetch a valid release JSON from the remote";

struct Release {
  std::string version;
  std::string notes;                    // empty when absent
  std::optional<std::string> pub_date;  // as written in the manifest
  std::string signature;                // base64 text of the minisign signature file
  std::string url;                      // where the new executable is fetched
};

// Reads a manifest and picks the member of `platform_key` ("linux-x86_64").
// Any problem (not JSON, repeated member, wrong kinds, version that is not a version,
// no entry for this platform) fails with kInvalidManifest.
Result<Release> parse_manifest(std::string_view body, std::string_view platform_key);

// Semantic-version order: "MAJOR.MINOR.PATCH[-PRE][+BUILD]", an optional leading "v".
// Nothing when the text is not such a version.
struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::string pre;  // dot-separated identifiers; empty for a release
};
std::optional<Version> parse_version(std::string_view text);
// < 0, 0 or > 0 like strcmp, by semantic-version precedence.
int compare_versions(const Version& a, const Version& b);

}  // namespace vuzi::updater
