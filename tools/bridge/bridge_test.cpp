/*
 * Tests the bridge's standalone helpers with GoogleTest. They cover the meta elements inject_token
 * writes into a page's head, the length and freshness of random tokens, how asset_path keeps
 * requests inside the page folder, how within_folder compares paths, and the message parse_batch
 * gives for each kind of malformed batch. The filesystem tests build their own folders under the
 * system temp folder and remove them at the end.
 */
#include "bridge.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string_view>

namespace vuzi::bridge {
namespace {

namespace fs = std::filesystem;

// Each meta element goes in directly after <head>, so the token, injected last, comes first, then
// the service URL, then the two map origins with street before satellite.
TEST(InjectToken, GoesIntoHead) {
  const app::MapOrigins maps{"https://s.example", "http://127.0.0.1:9000"};
  const std::string map_metas =
      "<meta name=\"vuzi-map-street-origin\" content=\"https://s.example\">"
      "<meta name=\"vuzi-map-satellite-origin\" content=\"http://127.0.0.1:9000\">";
  EXPECT_EQ(inject_token("<html><head><title>x</title></head></html>", "abc", std::nullopt, maps),
            "<html><head><meta name=\"vuzi-bridge-token\" content=\"abc\">" + map_metas + "<title>x</title></head></html>");
  // A quote in the service URL is written as &quot; so it cannot close the content attribute.
  EXPECT_EQ(inject_token("<head></head>", "abc", std::string("http://127.0.0.1:9/a?\"b"), maps),
            "<head><meta name=\"vuzi-bridge-token\" content=\"abc\">"
            "<meta name=\"vuzi-service-url\" content=\"http://127.0.0.1:9/a?&quot;b\">" + map_metas + "</head>");
  // Without others, the build's own tile services.
  const auto built = app::built_map_origins();
  // With the defaults, no service URL meta is added and the map metas carry built_map_origins.
  const auto page = inject_token("<head></head>", "abc");
  EXPECT_NE(page.find("<meta name=\"vuzi-map-street-origin\" content=\"" + built.street + "\">"), std::string::npos);
  EXPECT_NE(page.find("<meta name=\"vuzi-map-satellite-origin\" content=\"" + built.satellite + "\">"), std::string::npos);
}

// The default of 32 random bytes gives 64 hex characters, and two fresh tokens must differ.
TEST(RandomToken, LongAndDifferent) {
  auto a = random_token(), b = random_token();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
}

TEST(AssetPath, StaysInsideTheFolder) {
  // The outside file sits next to root, one level up, which is where a climb out of root would
  // land.
  fs::path root = fs::temp_directory_path() / ("vuzi-assets-" + random_token().substr(0, 8));
  fs::create_directories(root / "assets");
  std::ofstream(root / "index.html") << "i";
  std::ofstream(root / "assets" / "app.js") << "j";
  std::ofstream(root.parent_path() / "vuzi-outside.txt") << "secret";
  // Where the system lets a plain user make symbolic links: one leading out of the folder.
  std::error_code link_error;
  // The error is captured instead of thrown; where the link could not be made, the /link.txt case
  // is skipped below.
  fs::create_symlink(root.parent_path() / "vuzi-outside.txt", root / "link.txt", link_error);

  // Each case gives a request path and the file it must map to. Accepted forms (a doubled
  // separator, a dot segment) and refused ones (plain and percent-escaped dot segments, escaped
  // backslashes, a link leading out, a missing file) are all checked the same way.
  struct Case {
    const char* path;
    const char* file;  // relative to root, or nullptr for refused
  } cases[] = {
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"/assets/app.js", "assets/app.js"},
      {"/assets//./app.js", "assets/app.js"},
      {"/../vuzi-outside.txt", nullptr},
      {"/assets/%2e%2e/%2e%2e/vuzi-outside.txt", nullptr},
      {"/link.txt", nullptr},
      {"/missing.js", nullptr},
      {"/assets/..%5c..%5cvuzi-outside.txt", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (link_error && std::string_view(c.path) == "/link.txt") continue;
    auto p = asset_path(root, c.path);
    if (c.file) {
      ASSERT_TRUE(p);
      // asset_path returns a weakly canonical path, so the expected file is canonicalised too; a
      // temp folder reached through a symbolic link would otherwise compare unequal.
      EXPECT_EQ(*p, fs::canonical(root / c.file));
    } else {
      EXPECT_FALSE(p);
    }
  }
  fs::remove_all(root);
  fs::remove(root.parent_path() / "vuzi-outside.txt");
}

// The folder given as the system writes it (on Windows "C:\\Users\\op\\assets", with its
// own separators), with or without a separator at its end.
TEST(AssetPath, ServesFromAFolderWrittenInTheSystemsForm) {
  const fs::path root = fs::temp_directory_path() / ("vuzi-page-" + random_token().substr(0, 8));
  fs::create_directories(root / "assets");
  std::ofstream(root / "index.html") << "i";
  std::ofstream(root / "assets" / "app.js") << "j";
  // native is root as the system writes it; trailing adds the preferred separator, which
  // within_folder must skip as an empty last part.
  const fs::path native = root.string();
  const fs::path trailing = root.string() + static_cast<char>(fs::path::preferred_separator);
  for (const auto& given : {native, trailing}) {
    SCOPED_TRACE(given.string());
    auto index = asset_path(given, "/");
    ASSERT_TRUE(index);
    EXPECT_EQ(*index, fs::canonical(root / "index.html"));
    auto script = asset_path(given, "/assets/app.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(*script, fs::canonical(root / "assets" / "app.js"));
  }
  fs::remove_all(root);
}

// The "-old" case shares root's text as a prefix but not its last part, so only a comparison by
// whole parts refuses it.
TEST(WithinFolder, ComparesWholeParts) {
  const fs::path root = fs::temp_directory_path() / "page";
  const auto sep = static_cast<char>(fs::path::preferred_separator);
  struct Case {
    fs::path path;
    bool within;
  } cases[] = {
      {root, true},
      {root / "index.html", true},
      {root / "assets" / "app.js", true},
      {fs::path(root.string() + sep + "index.html"), true},
      {fs::path(root.string() + "-old") / "index.html", false},
      {root.parent_path() / "secret.txt", false},
      {root.parent_path(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(within_folder(root, c.path), c.within);
    // Every case is checked again with root ending in a separator, which must not change the
    // answer.
    EXPECT_EQ(within_folder(fs::path(root.string() + sep), c.path), c.within);
  }
}

TEST(ParseBatch, ReadsCallsInOrderAndNamesWhatIsWrong) {
  std::string why;
  auto calls = parse_batch(R"({"calls":[{"cmd":"app_info"},{"cmd":"poll_drone","args":{"addresses":["10.0.0.1"]}}]})", why);
  ASSERT_TRUE(calls) << why;
  ASSERT_EQ(calls->size(), 2u);
  EXPECT_EQ((*calls)[0].cmd, "app_info");
  // A call without args gets an empty object, not null.
  EXPECT_EQ((*calls)[0].args, boost::json::value(boost::json::object()));
  EXPECT_EQ((*calls)[1].cmd, "poll_drone");
  EXPECT_EQ((*calls)[1].args.at("addresses").at(0), "10.0.0.1");

  std::string many = R"({"calls":[)";
  // kBatchMaxCalls plus one calls, 1025 in all, one over the limit.
  for (std::size_t i = 0; i <= kBatchMaxCalls; ++i) many += std::string(i ? "," : "") + R"({"cmd":"app_info"})";
  many += "]}";
  struct Case {
    std::string body;
    const char* why;
  } refused[] = {
      {"", "the batch is not a JSON object"},
      {"[1]", "the batch is not a JSON object"},
      {R"({"calls":{}})", "the batch has no array \"calls\""},
      {R"({"calls":[]})", "the batch has no calls"},
      {R"({"calls":[{"cmd":"app_info"},{"args":{}}]})", "call 1 has no string \"cmd\""},
      {R"({"calls":[{"cmd":7}]})", "call 0 has no string \"cmd\""},
      {R"({"calls":["app_info"]})", "call 0 has no string \"cmd\""},
      {R"({"calls":[{"cmd":"app_info","args":[1]}]})", "call 0: \"args\" is not an object"},
      {many, "a batch holds at most 1024 calls"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.body.substr(0, 60));
    // why is cleared so that each message comes from this call alone.
    why.clear();
    EXPECT_FALSE(parse_batch(c.body, why));
    EXPECT_EQ(why, c.why);
  }
}

}  // namespace
}  // namespace vuzi::bridge
