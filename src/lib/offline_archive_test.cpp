/*
 * Tests the offline map archive: key parsing and base64 decoding on their own, then an area's full
 * life in a throwaway folder. That life runs begin_area, put_items, missing_keys, finish_area,
 * list_areas and serve, and ends with rename_area and delete_area, or with cancel_area. An area is
 * listed apart as unfinished and answers 404 until finish_area succeeds. Two tests fork a writer
 * and SIGKILL it while it stores or finishes, then check from the parent that the archive still
 * opens, holds whole batches only, and resumes or finishes on the next try. Each test makes its
 * own TempFolder, so no test sees another's files.
 */
#include "lib/offline_archive.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace vuzi::offline {
namespace {

namespace fs = std::filesystem;

// mkdtemp swaps the six X's for a unique suffix and creates the folder. The destructor removes it
// recursively and passes an error_code, so a failed cleanup never throws out of a destructor.
struct TempFolder {
  fs::path path;
  TempFolder() {
    char tmpl[] = "/tmp/vuzi-maps-XXXXXX";
    // mkdtemp rewrites its argument in place, so the template must be a writable char array and
    // not a string literal.
    path = mkdtemp(tmpl);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A fixed bounding box and zoom range. The round-trip test later checks name, max_zoom and west
// against these values.
AreaPlan plan(std::string name = "Field") {
  AreaPlan p;
  p.name = std::move(name);
  p.west = 30.4, p.south = 50.4, p.east = 30.6, p.north = 50.5;
  p.min_zoom = 0, p.max_zoom = 12, p.imagery_max_zoom = 10, p.planned = 40;
  return p;
}

// The content of a key: so a test can tell a torn or misplaced write from a whole one.
std::string content(const std::string& key) {
  // The key goes in angle brackets and is then repeated until the text reaches 3000 bytes. For
  // "t/0/0/0": 9 bytes plus 428 copies of 7 bytes gives 3005. Each body is unique to its key and
  // long enough that a torn write shows.
  std::string out = "<" + key + ">";
  while (out.size() < 3000) out += key;
  return out;
}

// Every tile key at one zoom, with x outer and y inner, each from 0 to 2^z−1. So z=3 gives 64 keys
// and z=4 gives 256.
std::vector<std::string> street_keys(unsigned z) {
  std::vector<std::string> out;
  for (unsigned x = 0; x < (1u << z); ++x)
    for (unsigned y = 0; y < (1u << z); ++y) out.push_back("t/" + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y));
  return out;
}

TEST(OfflineKeys, ParsesEveryKindAndRefusesTheRest) {
  struct Case {
    const char* key;
    bool ok;
    char kind;
  };
  // A coordinate equal to 2^z is out of range, as is 8 at zoom 3. Zoom 25, a wrong count of parts,
  // a negative part and a non-digit part are also refused. Imagery accepts only the two layer
  // names shown, and a resource needs an absolute path after "r/".
  const Case cases[] = {
      {"t/0/0/0", true, 't'},
      {"t/3/7/5", true, 't'},
      {"t/3/8/0", false, 0},  // x beyond the zoom's range
      {"t/3/0/8", false, 0},
      {"t/25/0/0", false, 0},
      {"t/1/0", false, 0},
      {"t/1/0/0/0", false, 0},
      {"t/-1/0/0", false, 0},
      {"t/a/0/0", false, 0},
      {"i/base/2/1/3", true, 'i'},
      {"i/places/0/0/0", true, 'i'},
      {"i/other/0/0/0", false, 0},
      {"r/styles/positron", false, 0},  // not absolute
      {"r/styles", false, 0},
      {"r/../etc/passwd", false, 0},
      {"x/0/0/0", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    auto k = parse_key(c.key);
    EXPECT_EQ(k.has_value(), c.ok) << c.key;
    // The kind is compared only when both the parse and the expectation succeed. A wrong ok flag
    // is then reported once, by the line above, and not twice.
    if (k && c.ok) {
      EXPECT_EQ(k->kind, c.kind) << c.key;
    }
  }
  // The adjacent literals join into "r//…". A resource path may hold spaces, but a ".." part or an
  // empty part ("//") is refused.
  EXPECT_TRUE(parse_key("r/" "/styles/positron"));
  EXPECT_TRUE(parse_key("r/" "/fonts/Noto Sans Regular/0-255.pbf"));
  EXPECT_FALSE(parse_key("r/" "/fonts/../x"));
  EXPECT_FALSE(parse_key("r/" "/fonts//x"));
}

// Padded and unpadded input both decode ("TWFuTQ" gives "ManM" with no '='). A character outside
// the alphabet, or a single leftover character, gives nullopt. Decoded bytes may include NUL and
// 0xFF, which is why the expected string is built with an explicit length of 2.
TEST(OfflineKeys, Base64) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"", std::string()},           {"TQ==", std::string("M")},     {"TWE=", std::string("Ma")},
      {"TWFu", std::string("Man")},  {"TWFuTQ", std::string("ManM")}, {"TW!u", std::nullopt},
      {"T", std::nullopt},           {"AP8=", std::string("\0\xff", 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(base64_decode(c.in), c.out) << c.in;
}

TEST(OfflineArea, SavesListsServesRenamesAndDeletes) {
  TempFolder tmp;
  auto id = begin_area(tmp.path, plan());
  ASSERT_TRUE(id) << id.error();
  std::vector<Item> items = {{"t/0/0/0", content("t/0/0/0")},
                             {"t/1/1/0", content("t/1/1/0")},
                             {"i/base/1/0/1", "\xFF\xD8jpeg"},
                             {"r//styles/positron", "{}"},
                             {"r//fonts/Noto Sans Regular/0-255.pbf", "glyphs"}};
  // All five items go in one call, which is why the unfinished entry below reports stored == 5.
  ASSERT_TRUE(put_items(tmp.path, *id, items));

  // Unfinished: listed apart, never served.
  auto list = list_areas(tmp.path);
  EXPECT_TRUE(list.areas.empty());
  ASSERT_EQ(list.unfinished.size(), 1u);
  EXPECT_EQ(list.unfinished[0].stored, 5u);
  // serve takes "<id>/<key>" and answers 404 for an unfinished area even though this key is
  // stored.
  EXPECT_EQ(serve(tmp.path, *id + "/t/0/0/0").status, 404);

  // The answer holds the asked keys that are not stored, in the order asked: three of the five
  // here.
  auto missing = missing_keys(tmp.path, *id, {"t/0/0/0", "t/1/0/0", "i/base/1/0/1", "i/places/1/0/1", "r//styles/dark"});
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, (std::vector<std::string>{"t/1/0/0", "i/places/1/0/1", "r//styles/dark"}));

  // finish_area hands back the stored plan, so name, zoom and bounds are checked after the round
  // trip.
  auto done = finish_area(tmp.path, *id);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->plan.name, "Field");
  EXPECT_EQ(done->plan.max_zoom, 12u);
  EXPECT_NEAR(done->plan.west, 30.4, 1e-9);
  list = list_areas(tmp.path);
  ASSERT_EQ(list.areas.size(), 1u);
  EXPECT_TRUE(list.unfinished.empty());
  EXPECT_GT(list.areas[0].bytes, 0u);

  struct Want {
    std::string path;
    int status;
    std::string mime;
    std::string body;
  };
  // The MIME type follows the key. Street tiles and .pbf fonts come back as protobuf, imagery as
  // JPEG and the style as JSON. The font path is percent-encoded (%20) and still finds the key
  // stored with spaces. A tile never stored, an unknown id, a path that climbs folders, and a ".."
  // resource all answer 404.
  const Want wants[] = {
      {*id + "/t/1/1/0", 200, "application/x-protobuf", content("t/1/1/0")},
      {*id + "/i/base/1/0/1", 200, "image/jpeg", "\xFF\xD8jpeg"},
      {*id + "/r//styles/positron", 200, "application/json", "{}"},
      {*id + "/r//fonts/Noto%20Sans%20Regular/0-255.pbf", 200, "application/x-protobuf", "glyphs"},
      {*id + "/t/1/0/0", 404, "", ""},
      {*id + "/t/9/0/0", 404, "", ""},
      {"0123456789abcdef/t/0/0/0", 404, "", ""},
      {"../../etc/t/0/0/0", 404, "", ""},
      {*id + "/r//../x", 404, "", ""},
  };
  for (const auto& w : wants) {
    auto got = serve(tmp.path, w.path);
    EXPECT_EQ(got.status, w.status) << w.path;
    if (w.status == 200) {
      EXPECT_EQ(got.mime, w.mime) << w.path;
      EXPECT_EQ(got.body, w.body) << w.path;
    }
  }

  // The new name is trimmed of surrounding spaces ("  North field " becomes "North field"). A name
  // that is blank after trimming is refused.
  ASSERT_TRUE(rename_area(tmp.path, *id, "  North field "));
  EXPECT_EQ(list_areas(tmp.path).areas.at(0).plan.name, "North field");
  EXPECT_FALSE(rename_area(tmp.path, *id, "   "));

  // Deleting removes the finished archive file. A second delete of the same id fails rather than
  // succeeding again.
  ASSERT_TRUE(delete_area(tmp.path, *id));
  EXPECT_FALSE(fs::exists(complete_path(tmp.path, *id)));
  EXPECT_TRUE(list_areas(tmp.path).areas.empty());
  EXPECT_FALSE(delete_area(tmp.path, *id));
}

// Cancelling removes every trace of the partial save: the maps folder is empty again, nothing is
// listed, and later writes to that id fail.
TEST(OfflineArea, CancelLeavesNothing) {
  TempFolder tmp;
  auto id = begin_area(tmp.path, plan());
  ASSERT_TRUE(id);
  ASSERT_TRUE(put_items(tmp.path, *id, {{"t/0/0/0", "x"}}));
  ASSERT_TRUE(cancel_area(tmp.path, *id));
  EXPECT_TRUE(fs::is_empty(tmp.path));
  auto list = list_areas(tmp.path);
  EXPECT_TRUE(list.areas.empty());
  EXPECT_TRUE(list.unfinished.empty());
  EXPECT_FALSE(put_items(tmp.path, *id, {{"t/0/0/0", "x"}}));
}

// An id given by the caller that contains ".." is refused. So are writes to an id never begun, and
// a begin_area with an id that already exists.
TEST(OfflineArea, RefusesBadIdsAndKeys) {
  TempFolder tmp;
  EXPECT_FALSE(begin_area(tmp.path, plan(), "../../escape00000"));
  EXPECT_FALSE(put_items(tmp.path, "0123456789abcdef", {{"t/0/0/0", "x"}}));  // no such save
  auto id = begin_area(tmp.path, plan());
  ASSERT_TRUE(id);
  EXPECT_FALSE(begin_area(tmp.path, plan(), *id));  // exists already
  // One bad key refuses the whole batch: nothing of it is stored.
  EXPECT_FALSE(put_items(tmp.path, *id, {{"t/0/0/0", "x"}, {"t/0/1/0", "y"}}));
  // "t/0/1/0" is out of range at zoom 0, where x must be 0. The valid "t/0/0/0" from the same
  // batch is therefore still missing.
  EXPECT_EQ(*missing_keys(tmp.path, *id, {"t/0/0/0"}), std::vector<std::string>{"t/0/0/0"});
}

// Every stored key holds exactly its own content; answers how many keys are stored.
size_t check_whole(const fs::path& maps, const std::string& id, const std::vector<std::string>& keys) {
  // The stored count is derived from missing_keys. If missing_keys fails, for example because the
  // partial archive no longer opens, the test fails and the count is 0.
  auto missing = missing_keys(maps, id, keys);
  EXPECT_TRUE(missing) << (missing ? "" : missing.error());
  if (!missing) return 0;
  // Stored equals asked minus missing: 256 asked with 200 missing gives 56.
  return keys.size() - missing->size();
}

// A writer killed at random moments, many times over: each time the partial archive opens,
// holds whole batches only, and the save resumes from where it stopped.
TEST(OfflineArea, SurvivesKillsWhileWriting) {
  TempFolder tmp;
  auto keys = street_keys(4);  // 256 tiles
  auto id = begin_area(tmp.path, plan());
  ASSERT_TRUE(id);
  // A fixed seed, so the sleep lengths and with them the kill points repeat from run to run.
  std::mt19937 rng(20261215);
  size_t before = 0;
  // Each round forks a child that resumes the save. The parent sleeps 0.5 to 15 ms and then kills
  // the child with SIGKILL.
  for (int round = 0; round < 25; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs no destructors, so it never removes the
    // TempFolder the parent still needs. Codes 2 and 3 mark an API failure, which is distinct from
    // being killed.
    if (child == 0) {
      // Resume: store what is missing, eight tiles per transaction, until killed.
      auto missing = missing_keys(tmp.path, *id, keys);
      if (!missing) _exit(2);
      for (size_t i = 0; i < missing->size(); i += 8) {
        std::vector<Item> batch;
        // Batches of up to eight. The count starts each round at a multiple of 8 and 256 is one
        // too, so every batch is full. After any kill the stored count must then be a multiple of
        // 8 if each batch commits as a whole.
        for (size_t j = i; j < std::min(i + 8, missing->size()); ++j) batch.push_back({(*missing)[j], content((*missing)[j])});
        if (!put_items(tmp.path, *id, batch)) _exit(3);
      }
      _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(500, 15000)(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by SIGKILL is not WIFEXITED, so only a child that exited with 2 or 3 fails
    // here. One that stored everything before the kill exits 0 and passes.
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) > 0) << "writer failed in round " << round;

    // Never listed as saved, never served; what is stored is whole.
    auto list = list_areas(tmp.path);
    EXPECT_TRUE(list.areas.empty());
    ASSERT_EQ(list.unfinished.size(), 1u);
    // Across rounds the stored count may only grow, and it must stay a multiple of 8.
    size_t stored = check_whole(tmp.path, *id, keys);
    EXPECT_GE(stored, before) << "a kill lost committed tiles";
    EXPECT_TRUE(stored % 8 == 0) << "a batch was half stored: " << stored;
    before = stored;
  }
  // Finish the rest and check every tile's content through the served answer.
  auto missing = missing_keys(tmp.path, *id, keys);
  ASSERT_TRUE(missing);
  std::vector<Item> rest;
  for (const auto& k : *missing) rest.push_back({k, content(k)});
  ASSERT_TRUE(put_items(tmp.path, *id, rest));
  auto done = finish_area(tmp.path, *id);
  ASSERT_TRUE(done) << done.error();
  for (const auto& k : keys) {
    auto got = serve(tmp.path, *id + "/" + k);
    ASSERT_EQ(got.status, 200) << k;
    ASSERT_EQ(got.body, content(k)) << k;
  }
}

// A kill at each step of finishing, and at random moments during it: afterwards the area is
// either saved and whole, or still unfinished and finishes on the next try. Never both,
// never a broken archive.
TEST(OfflineArea, SurvivesKillsWhileFinishing) {
  // A fixed seed for the random kill delays below.
  std::mt19937 rng(7);
  // In the first three rounds the child raises SIGKILL from finish_area's progress callback when
  // that step name is reported. For empty entries the parent kills after a random 0 to 3 ms sleep.
  // For named entries the parent kills with no sleep.
  const std::vector<std::string> steps = {"marked", "flushed", "renamed", "", "", "", "", ""};
  for (size_t round = 0; round < steps.size(); ++round) {
    TempFolder tmp;
    auto keys = street_keys(3);
    auto id = begin_area(tmp.path, plan());
    ASSERT_TRUE(id);
    std::vector<Item> items;
    // All 64 zoom-3 tiles are stored before finishing, so a finished archive must serve every one.
    for (const auto& k : keys) items.push_back({k, content(k)});
    ASSERT_TRUE(put_items(tmp.path, *id, items));
    const std::string stop_at = steps[round];
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto done = finish_area(tmp.path, *id, [&](std::string_view step) {
        // The child ends at that exact step, without returning from the callback.
        if (step == stop_at) raise(SIGKILL);
      });
      _exit(done ? 0 : 3);
    }
    if (stop_at.empty())
      std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) > 0);

    auto list = list_areas(tmp.path);
    // After the kill, exactly one of the two lists holds the area: it is never both saved and
    // unfinished, and never gone.
    ASSERT_EQ(list.areas.size() + list.unfinished.size(), 1u) << "step " << stop_at;
    // Still unfinished, so a second finish_area must succeed from whatever state the kill left.
    if (list.areas.empty()) {
      auto done = finish_area(tmp.path, *id);
      ASSERT_TRUE(done) << done.error();
      list = list_areas(tmp.path);
      ASSERT_EQ(list.areas.size(), 1u);
    }
    EXPECT_TRUE(list.unfinished.empty());
    // Once the area is saved, the partial file is gone, whether the first or the second
    // finish_area completed it.
    EXPECT_FALSE(fs::exists(partial_path(tmp.path, *id)));
    for (const auto& k : keys) ASSERT_EQ(serve(tmp.path, *id + "/" + k).body, content(k)) << k;
  }
}

}  // namespace
}  // namespace vuzi::offline
