#include "bridge.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string_view>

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
  // Where the system lets a plain user make symbolic links: one leading out of the folder.
  std::error_code link_error;
  fs::create_symlink(root.parent_path() / "vuzi-outside.txt", root / "link.txt", link_error);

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
    EXPECT_EQ(within_folder(fs::path(root.string() + sep), c.path), c.within);
  }
}

}  // namespace
}  // namespace vuzi::bridge
