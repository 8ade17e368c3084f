#pragma once
// The update channel: check the signed release manifest, download the new executable
// with progress events, install it in place of the running one.
//
// Runs on the GLib main context it is created on; every callback comes back there.
// The settings are fixed by whoever builds the Updater: the program passes its build
// settings, the tests their own (there is no way to change them from outside).
#include <boost/json/fwd.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/result.hpp"

namespace vuzi::updater {

struct UpdaterSettings {
  std::string endpoint;         // URL of the release manifest
  std::string public_key;       // base64 text of the minisign public-key file
  std::string current_version;  // the running program's version
  std::string platform_key;     // the manifest's member for this build, "linux-x86_64"
  std::filesystem::path target; // the executable that an install replaces
  std::uint64_t max_download = std::uint64_t(512) << 20;
};

class Updater {
 public:
  using Done = std::function<void(Result<boost::json::value>)>;
  using OnEvent = std::function<void(boost::json::value)>;

  explicit Updater(UpdaterSettings settings);
  ~Updater();  // abandons running requests; their callbacks are not called
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // null when the manifest offers no newer version, else {version, notes, date};
  // a newer release is held for download.
  void check(Done done);
  // Downloads the held release: {"event":"Started","data":{"contentLength":N|null}},
  // {"event":"Progress","data":{"chunkLength":N}} per chunk, {"event":"Finished"}; then null.
  void download(OnEvent on_event, Done done);
  // Verifies the downloaded executable's signature and replaces the target with it
  // atomically; on any failure the target is left as it was. Resolves with null.
  void install(Done done);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// Writes `data` as the new content of `target` by renaming a fully written temporary
// file in the same folder over it, keeping the target's permission bits.
Status replace_file_atomically(const std::filesystem::path& target, const std::string& data);

}  // namespace vuzi::updater
