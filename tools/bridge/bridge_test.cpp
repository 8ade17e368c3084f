#include "bridge.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vuzi::bridge {
namespace {

namespace fs = std::filesystem;

TEST(InjectToken, GoesIntoHead) {
  const app::MapOrigins maps{"https://s.example", "http://127.0.0.1:9000"};
  const std::string map_metas =
      "<meta name=\"vuzi-map-street-origin\" content=\"https://s.example\">"
      "<meta name=\"vuzi-map-satellite-origin\" content=\"http://127.0.0.1:9000\">";
  EXPECT_EQ(inject_token("<html><head><title>x</title></head></html>", "abc", std::nullopt, maps),
            "<html><head><meta name=\"vuzi-bridge-token\" content=\"abc\">" + map_metas + "<title>x</title></head></html>");
  EXPECT_EQ(inject_token("<head></head>", "abc", std::string("http://127.0.0.1:9/a?\"b"), maps),
            "<head><meta name=\"vuzi-bridge-token\" content=\"abc\">"
            "<meta name=\"vuzi-service-url\" content=\"http://127.0.0.1:9/a?&quot;b\">" + map_metas + "</head>");
  // Without others, the build's own tile services.
  const auto built = app::built_map_origins();
  const auto page = inject_token("<head></head>", "abc");
  EXPECT_NE(page.find("<meta name=\"vuzi-map-street-origin\" content=\"" + built.street + "\">"), std::string::npos);
  EXPECT_NE(page.find("<meta name=\"vuzi-map-satellite-origin\" content=\"" + built.satellite + "\">"), std::string::npos);
}

TEST(RandomToken, LongAndDifferent) {
  auto a = random_token(), b = random_token();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
}

TEST(AssetPath, StaysInsideTheFolder) {
  fs::path root = fs::temp_directory_path() / ("vuzi-assets-" + random_token().substr(0, 8));
  fs::create_directories(root / "assets");
  std::ofstream(root / "index.html") << "i";
  std::ofstream(root / "assets" / "app.js") << "j";
  std::ofstream(root.parent_path() / "vuzi-outside.txt") << "secret";
  fs::create_symlink(root.parent_path() / "vuzi-outside.txt", root / "link.txt");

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
    auto p = asset_path(root, c.path);
    if (c.file) {
      ASSERT_TRUE(p);
      EXPECT_EQ(*p, fs::canonical(root / c.file));
    } else {
      EXPECT_FALSE(p);
    }
  }
  fs::remove_all(root);
  fs::remove(root.parent_path() / "vuzi-outside.txt");
}

}  // namespace
}  // namespace vuzi::bridge
