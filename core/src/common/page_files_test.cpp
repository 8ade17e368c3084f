/*
 * Tests page_relative_path on plain, encoded, doubled-slash and escaping request paths, and
 * mime_for on letter case and unknown extensions.
 */
#include "common/page_files.hpp"

#include <gtest/gtest.h>

namespace vuzi {
namespace {

TEST(PageFiles, RequestPathsMapOntoTheRootOnly) {
  struct Case {
    const char* path;
    const char* rel;  // nullptr: refused
  } cases[] = {
      {"/", ""},
      {"", ""},
      {"/index.html", "index.html"},
      {"/assets//./app.js", "assets/app.js"},
      {"/%69ndex.html", "index.html"},
      {"/a%2Fb", "a/b"},
      {"/../index.html", nullptr},
      {"/assets/%2e%2e/index.html", nullptr},
      {"/assets/..%5c..%5cx", nullptr},
      {"/index.html%00.js", nullptr},
      {"/%zz", nullptr},
      {"/%", nullptr},
      {"/a/..b/c", "a/..b/c"},
  };
  // For example "/assets/%2e%2e/index.html" decodes to a ".." segment and is refused, while
  // "/a/..b/c" passes unchanged.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = page_relative_path(c.path);
    if (!c.rel) {
      EXPECT_FALSE(r);
    } else {
      // ASSERT stops this case before an empty result is dereferenced.
      ASSERT_TRUE(r);
      EXPECT_EQ(*r, c.rel);
    }
  }
}

TEST(PageFiles, MimeTypes) {
  // The extension matches regardless of letter case.
  EXPECT_EQ(mime_for("a/b/App.JS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(mime_for("x.woff2"), "font/woff2");
  EXPECT_EQ(mime_for("x.map"), "application/json");
  EXPECT_EQ(mime_for("noext"), "application/octet-stream");
}

}  // namespace
}  // namespace vuzi
