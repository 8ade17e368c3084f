#pragma once
// Tests only: a throwaway minisign key made with the real `minisign` tool, and helpers
// to sign files with it, so signatures come from the reference implementation.
#include <glib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vuzi::updater::testing {

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

inline std::string base64(const std::string& data) {
  gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(data.data()), data.size());
  std::string s(b);
  g_free(b);
  return s;
}

inline void run(std::vector<std::string> argv) {
  std::vector<gchar*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, args.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr, nullptr, nullptr, &status,
                    &error) ||
      !g_spawn_check_wait_status(status, nullptr)) {
    g_clear_error(&error);
    throw std::runtime_error("command failed: " + argv[0]);
  }
}

// A fresh key pair in its own temporary folder (removed with the object).
class TestKey {
 public:
  TestKey() {
    char tmpl[] = "/tmp/vuzi-key-XXXXXX";
    dir_ = g_mkdtemp(tmpl);
    run({"minisign", "-G", "-W", "-f", "-p", (dir_ / "key.pub").string(), "-s", (dir_ / "key.sec").string()});
  }
  ~TestKey() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // The setting value: base64 text of the public-key file.
  std::string public_key() const { return base64(read_file(dir_ / "key.pub")); }
  // The manifest value: base64 text of the .minisig file for `data`.
  std::string sign(const std::string& data, bool legacy = false) const {
    const auto file = dir_ / "data.bin";
    write_file(file, data);
    std::vector<std::string> argv{"minisign", "-S", "-s", (dir_ / "key.sec").string(), "-m", file.string(), "-x",
                                  (dir_ / "data.minisig").string(), "-t", "test release"};
    if (legacy) argv.push_back("-l");
    run(argv);
    return base64(read_file(dir_ / "data.minisig"));
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace vuzi::updater::testing
