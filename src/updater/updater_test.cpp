// The updater against a release server on loopback, with a key made by `minisign`.
#include "updater/updater.hpp"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <sys/stat.h>

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <map>
#include <random>

#include "updater/manifest.hpp"
#include "updater/test_signing.hpp"

namespace vuzi::updater {
namespace {
namespace json = boost::json;
namespace fs = std::filesystem;
using testing::read_file;
using testing::TestKey;
using testing::write_file;

// A tiny HTTP server on 127.0.0.1 serving fixed answers by path.
class ReleaseServer {
 public:
  // One canned reply: a status, a body, and whether to send it with chunked encoding instead of a
  // Content-Length.
  struct Answer {
    guint status = 200;
    std::string body;
    bool chunked = false;  // no length announced
  };
  // Port 0 lets the system choose a free port, which is read back from the first listening URI. A
  // failure to listen throws, so the fixture fails to construct.
  ReleaseServer() {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, &ReleaseServer::handle, this, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      std::string why = error->message;
      g_clear_error(&error);
      throw std::runtime_error(why);
    }
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~ReleaseServer() { g_object_unref(server_); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void set(const std::string& path, Answer a) { answers_[path] = std::move(a); }

 private:
  // Looks up the exact request path; an unknown path gets 404 with no body.
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self) {
    auto& answers = static_cast<ReleaseServer*>(self)->answers_;
    auto it = answers.find(path);
    if (it == answers.end()) {
      soup_server_message_set_status(msg, 404, nullptr);
      return;
    }
    soup_server_message_set_status(msg, it->second.status, nullptr);
    // Chunked encoding sends no Content-Length, so the updater sees no length and reports
    // contentLength as null.
    if (it->second.chunked) {
      SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
      soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
      SoupMessageBody* body = soup_server_message_get_response_body(msg);
      soup_message_body_append(body, SOUP_MEMORY_COPY, it->second.body.data(), it->second.body.size());
      soup_message_body_complete(body);
      return;
    }
    soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_COPY, it->second.body.data(),
                                     it->second.body.size());
  }
  SoupServer* server_ = nullptr;
  int port_ = 0;
  std::map<std::string, Answer> answers_;
};

// Runs the main context until the callback has been called.
template <class Start>
Result<json::value> wait_for(Start start) {
  // Set by the callback from inside the main-context loop below.
  std::optional<Result<json::value>> out;
  start([&](Result<json::value> r) { out = std::move(r); });
  // Gives up after 20 seconds, so a request that never calls back fails the test instead of
  // hanging it.
  const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!out && g_get_monotonic_time() < deadline) {
    // Iterates without blocking; when nothing was dispatched it sleeps one millisecond instead of
    // spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  if (!out) return fail("timed out");
  return std::move(*out);
}

// Produces bytes that pass the ELF check in install: the four header bytes followed by bytes from
// a seeded generator. The same seed always gives the same content and different seeds differ. A
// size below 4 still returns the four header bytes.
std::string program_bytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s = "\x7f" "ELF";
  while (s.size() < size) s.push_back(char(gen() & 0xff));
  return s;
}

// Builds a manifest with an entry for another platform next to the linux-x86_64 one, so choosing
// the platform_key member is exercised.
std::string manifest(const std::string& version, const std::string& signature, const std::string& url) {
  json::object entry{{"signature", signature}, {"url", url}};
  json::object m{{"version", version},
                 {"notes", "Faster discovery"},
                 {"pub_date", "2026-12-10T09:00:00Z"},
                 {"platforms", json::object{{"windows-x86_64", json::object{{"signature", "x"}, {"url", "y"}}},
                                            {"linux-x86_64", std::move(entry)}}}};
  return json::serialize(m);
}

class UpdaterTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder holding the old program at mode 0755, and install must
  // keep that mode.
  void SetUp() override {
    char tmpl[] = "/tmp/vuzi-update-XXXXXX";
    dir_ = g_mkdtemp(tmpl);
    target_ = dir_ / "norvale-vuzi";
    write_file(target_, old_program_);
    ::chmod(target_.c_str(), 0755);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The current version is 0.1.38, so 0.1.39 and 0.1.40 count as newer.
  UpdaterSettings settings(const std::string& public_key) const {
    UpdaterSettings s;
    s.endpoint = server_.url("/latest.json");
    s.public_key = public_key;
    s.current_version = "0.1.38";
    s.platform_key = "linux-x86_64";
    s.target = target_;
    return s;
  }
  // Publishes `served` as the download, with `signature` in the manifest.
  void publish(const std::string& version, const std::string& signature, const std::string& served) {
    server_.set("/latest.json", {200, manifest(version, signature, server_.url("/vuzi-new"))});
    server_.set("/vuzi-new", {200, served});
  }
  // Used to check that no temporary file is left next to the target.
  std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    return names;
  }

  ReleaseServer server_;
  TestKey key_;
  fs::path dir_, target_;
  // Initialised before SetUp runs, which writes it to the target.
  const std::string old_program_ = program_bytes(1000, 1);
};

// Follows one release through check, download with progress events, and install.
TEST_F(UpdaterTest, NewerReleaseIsOfferedDownloadedWithProgressAndInstalled) {
  const std::string fresh = program_bytes(300 * 1024, 2);
  publish("0.1.39", key_.sign(fresh), fresh);
  Updater updater(settings(key_.public_key()));

  auto offered = wait_for([&](auto done) { updater.check(done); });
  ASSERT_TRUE(offered.ok()) << offered.error();
  EXPECT_EQ(json::serialize(*offered),
            R"({"version":"0.1.39","notes":"Faster discovery","date":"2026-12-10T09:00:00Z"})");

  std::vector<json::value> events;
  auto downloaded = wait_for([&](auto done) { updater.download([&](json::value e) { events.push_back(e); }, done); });
  ASSERT_TRUE(downloaded.ok()) << downloaded.error();
  EXPECT_TRUE(downloaded->is_null());
  // A 300 KiB body read in pieces of at most 64 KiB gives at least five Progress events, so four
  // events in all is a safe lower bound.
  ASSERT_GE(events.size(), 4u);  // started, several chunks, finished
  EXPECT_EQ(json::serialize(events.front()), R"({"event":"Started","data":{"contentLength":)" +
                                                 std::to_string(fresh.size()) + "}}");
  EXPECT_EQ(json::serialize(events.back()), R"({"event":"Finished"})");
  std::uint64_t received = 0;
  // Every event between Started and Finished must be Progress, and their lengths must add up to
  // the whole file.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    ASSERT_EQ(events[i].at("event"), "Progress");
    received += events[i].at("data").at("chunkLength").to_number<std::uint64_t>();
  }
  EXPECT_EQ(received, fresh.size());
  EXPECT_EQ(read_file(target_), old_program_);  // nothing changes before the install

  auto installed = wait_for([&](auto done) { updater.install(done); });
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(read_file(target_), fresh);
  struct stat st {};
  ASSERT_EQ(::stat(target_.c_str(), &st), 0);
  // The install kept the permission bits the target had before.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // Only the target remains, so the temporary file was renamed over it rather than left behind.
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"norvale-vuzi"});
}

// First a download without a length that still installs, then the size limit both with and without
// a Content-Length.
TEST_F(UpdaterTest, DownloadWithoutALengthAndOneTooLarge) {
  const std::string fresh = program_bytes(100 * 1024, 8);
  publish("0.1.39", key_.sign(fresh), fresh);
  server_.set("/vuzi-new", {200, fresh, true});
  {
    Updater updater(settings(key_.public_key()));
    ASSERT_TRUE(wait_for([&](auto done) { updater.check(done); }).ok());
    std::vector<json::value> events;
    auto r = wait_for([&](auto done) { updater.download([&](json::value e) { events.push_back(e); }, done); });
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(json::serialize(events.front()), R"({"event":"Started","data":{"contentLength":null}})");
    ASSERT_TRUE(wait_for([&](auto done) { updater.install(done); }).ok());
    EXPECT_EQ(read_file(target_), fresh);
  }
  // Restores the old program, which the first block replaced.
  write_file(target_, old_program_);
  for (bool chunked : {false, true}) {
    server_.set("/vuzi-new", {200, fresh, chunked});
    auto s = settings(key_.public_key());
    // One byte below the file size: 102,400 bytes against a cap of 102,399. The Content-Length
    // check refuses the plain answer in on_start, and the running total refuses the chunked one in
    // on_chunk.
    s.max_download = fresh.size() - 1;
    Updater updater(s);
    ASSERT_TRUE(wait_for([&](auto done) { updater.check(done); }).ok());
    auto r = wait_for([&](auto done) { updater.download([](json::value) {}, done); });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "the update is too large");
    // download cleared the held bytes before it failed, so install finds nothing to install.
    auto i = wait_for([&](auto done) { updater.install(done); });
    EXPECT_FALSE(i.ok());
    EXPECT_EQ(read_file(target_), old_program_);
  }
}

// Equal, older, prefixed and pre-release versions all give null, and with nothing held the
// download that follows fails.
TEST_F(UpdaterTest, OlderOrEqualVersionsAreNotOffered) {
  const std::string fresh = program_bytes(2000, 3);
  for (const char* version : {"0.1.38", "0.1.37", "v0.1.38", "0.1.38-rc.2", "0.0.99"}) {
    publish(version, key_.sign(fresh), fresh);
    Updater updater(settings(key_.public_key()));
    auto r = wait_for([&](auto done) { updater.check(done); });
    ASSERT_TRUE(r.ok()) << version << ": " << r.error();
    EXPECT_TRUE(r->is_null()) << version;
    auto d = wait_for([&](auto done) { updater.download([](json::value) {}, done); });
    EXPECT_FALSE(d.ok()) << version;
  }
  // "No content" from the server means no update too.
  server_.set("/latest.json", {204, ""});
  // The 204 answer gives null because on_end checks no_content before it would parse the empty
  // body.
  Updater updater(settings(key_.public_key()));
  auto r = wait_for([&](auto done) { updater.check(done); });
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->is_null());
}

// Every case downloads successfully, since checks happen only at install, and must end with the
// old program in place and no stray file.
TEST_F(UpdaterTest, RefusedInstallsLeaveTheOldProgram) {
  TestKey other;
  const std::string fresh = program_bytes(50 * 1024, 4);
  const std::string not_a_program = "#!/bin/sh\necho hi\n";
  struct Case {
    const char* name;
    std::string signature;
    std::string served;
    const char* message;
  } cases[] = {
      {"signed by another key", other.sign(fresh), fresh, "the update was signed with another key"},
      {"tampered download", key_.sign(fresh), program_bytes(50 * 1024, 5),
       "the update signature does not match the download"},
      {"truncated download", key_.sign(fresh), fresh.substr(0, fresh.size() - 1),
       "the update signature does not match the download"},
      {"signature is not a signature", testing::base64("hello"), fresh, "the update signature is not valid"},
      {"signed but not a program", key_.sign(not_a_program), not_a_program,
       "the update is not a program for this system"},
  };
  // A fresh Updater per case, so nothing held or downloaded carries over from one case to the
  // next.
  for (const auto& c : cases) {
    publish("0.1.40", c.signature, c.served);
    Updater updater(settings(key_.public_key()));
    ASSERT_TRUE(wait_for([&](auto done) { updater.check(done); }).ok()) << c.name;
    ASSERT_TRUE(wait_for([&](auto done) { updater.download([](json::value) {}, done); }).ok()) << c.name;
    auto r = wait_for([&](auto done) { updater.install(done); });
    ASSERT_FALSE(r.ok()) << c.name;
    // Each failing step has its own message; the signed shell script gets past the signature and
    // stops at the ELF check.
    EXPECT_EQ(r.error(), c.message) << c.name;
    EXPECT_EQ(read_file(target_), old_program_) << c.name;
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"norvale-vuzi"}) << c.name;
  }
}

// Whatever goes wrong while getting the manifest, whether status, body or content, the page sees
// the same kInvalidManifest message.
TEST_F(UpdaterTest, ManifestThatIsNotValidGivesTheMessage) {
  const std::string fresh = program_bytes(2000, 6);
  const std::string sig = key_.sign(fresh);
  struct Case {
    const char* name;
    ReleaseServer::Answer answer;
  } cases[] = {
      {"web page", {200, "<html><body>Not here</body></html>"}},
      {"server error", {500, manifest("0.1.39", sig, "http://127.0.0.1:1/x")}},
      {"not found", {404, ""}},
      {"no entry for this platform", {200, R"({"version":"0.1.39","platforms":{"windows-x86_64":{"signature":"s","url":"u"}}})"}},
      {"version is not a version", {200, manifest("soon", sig, "http://127.0.0.1:1/x")}},
  };
  // The 500 and 404 cases are refused in on_start, before any body is read.
  for (const auto& c : cases) {
    server_.set("/latest.json", c.answer);
    Updater updater(settings(key_.public_key()));
    auto r = wait_for([&](auto done) { updater.check(done); });
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), kInvalidManifest) << c.name;
  }
  // Nobody listening at the endpoint reads the same.
  auto s = settings(key_.public_key());
  // Port 1 has no listener here, so the send itself fails and on_end maps that error to the same
  // message.
  s.endpoint = "http://127.0.0.1:1/latest.json";
  Updater unreachable(s);
  auto r = wait_for([&](auto done) { unreachable.check(done); });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kInvalidManifest);
}

// install without a held release fails at once, and an empty public key makes check fail before
// any request is made.
TEST_F(UpdaterTest, InstallNeedsADownloadAndUpdatesNeedAKey) {
  Updater updater(settings(key_.public_key()));
  auto r = wait_for([&](auto done) { updater.install(done); });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no update has been downloaded");

  const std::string fresh = program_bytes(2000, 7);
  publish("0.1.39", key_.sign(fresh), fresh);
  Updater keyless(settings(""));
  auto c = wait_for([&](auto done) { keyless.check(done); });
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error(), "updates are not set up in this build");
}

// A missing parent folder fails before anything is written. A folder at the target path fails
// without being removed and without leaving a temporary file beside it.
TEST(ReplaceFile, FailureLeavesNoTrace) {
  char tmpl[] = "/tmp/vuzi-replace-XXXXXX";
  fs::path dir = g_mkdtemp(tmpl);
  auto r = replace_file_atomically(dir / "missing-folder" / "prog", "data");
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(fs::is_empty(dir));
  // Replacing a path that is a folder fails and keeps the folder.
  fs::create_directory(dir / "prog");
  EXPECT_FALSE(replace_file_atomically(dir / "prog", "data").ok());
  EXPECT_TRUE(fs::is_directory(dir / "prog"));
  // Exactly one entry remains: the folder itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vuzi::updater
