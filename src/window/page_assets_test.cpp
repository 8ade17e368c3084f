/*
 * Tests for the page's asset server and the Content-Security-Policy it sends. Each body is read
 * back as text and compared with expected HTML, policy strings, status codes and MIME types. The
 * service URL and the map origins are process-wide settings, so each test that changes them
 * restores them before it checks anything. Otherwise later tests would see the overridden values.
 */
#include "window/page_assets.hpp"

#include <gtest/gtest.h>

namespace vuzi::shell {
namespace {

// Copies the answer's GBytes body into a std::string, taking the byte count from g_bytes_get_data
// so that embedded bytes are kept.
std::string text_of(const PageAnswer& a) {
  gsize size = 0;
  auto* p = static_cast<const char*>(g_bytes_get_data(a.body.get(), &size));
  return std::string(p, size);
}

TEST(PagePolicy, FiveDirectivesInOrderWithTheMapOrigins) {
  // The two arguments are the street and satellite origins. They appear in this order in both
  // img-src and connect-src, after the fixed sources of each directive.
  EXPECT_EQ(content_security_policy("https://tiles.example", "https://imagery.example"),
            "default-src 'self'; "
            "img-src 'self' vuzi: data: blob: http: https://tiles.example https://imagery.example; "
            "style-src 'self' 'unsafe-inline'; "
            "font-src 'self' data:; "
            "connect-src 'self' ipc: http://ipc.localhost https://tiles.example https://imagery.example "
            "http://127.0.0.1:* http://localhost:* https:");
  // The build's own policy carries the build's map origins.
  EXPECT_NE(page_policy().find(VUZI_MAP_STREET_ORIGIN), std::string::npos);
  EXPECT_NE(page_policy().find(VUZI_MAP_SATELLITE_ORIGIN), std::string::npos);
}

TEST(PageAssets, TheStartPageIsToldWhereTheServiceIs) {
  // Pages served while a service URL is set carry it in a meta tag. Both an explicit file and an
  // extensionless route get it, and it is cleared again before checking.
  set_service_url(std::string("https://ws.norvale.example/base"));
  const auto index = serve_page("/index.html");
  const auto route = serve_page("/settings");
  set_service_url(std::nullopt);
  for (const auto* a : {&index, &route}) {
    const std::string html = text_of(*a);
    EXPECT_NE(html.find("<meta name=\"vuzi-service-url\" content=\"https://ws.norvale.example/base\">"), std::string::npos);
  }
  // With the URL cleared, the start page has no service meta tag at all.
  EXPECT_EQ(text_of(serve_page("/index.html")).find("vuzi-service-url"), std::string::npos);
  set_service_url(std::string("https://ws.norvale.example/base"));
  const std::string policy = page_policy();
  set_service_url(std::nullopt);
  EXPECT_NE(policy.find("connect-src 'self'"), std::string::npos);
  EXPECT_EQ(policy.substr(policy.size() - 27), " https://ws.norvale.example");
}

TEST(PageAssets, TheStartPageIsToldTheMapsTileServicesThatThePolicyAllows) {
  const std::string built = text_of(serve_page("/index.html"));
  EXPECT_NE(built.find(std::string("<meta name=\"vuzi-map-street-origin\" content=\"") + VUZI_MAP_STREET_ORIGIN + "\">"),
            std::string::npos);
  EXPECT_NE(built.find(std::string("<meta name=\"vuzi-map-satellite-origin\" content=\"") + VUZI_MAP_SATELLITE_ORIGIN + "\">"),
            std::string::npos);
  // The overriding origins replace the built ones in both the meta tags and the policy. The page
  // and the policy are captured first and the built origins restored at once, so a failing check
  // cannot leak the override into other tests.
  set_map_origins({"http://10.0.0.5:8080", "https://imagery.example"});
  const std::string html = text_of(serve_page("/map"));
  const std::string policy = page_policy();
  set_map_origins(app::built_map_origins());
  EXPECT_NE(html.find("<meta name=\"vuzi-map-street-origin\" content=\"http://10.0.0.5:8080\">"), std::string::npos);
  EXPECT_NE(html.find("<meta name=\"vuzi-map-satellite-origin\" content=\"https://imagery.example\">"), std::string::npos);
  EXPECT_NE(policy.find("img-src 'self' vuzi: data: blob: http: http://10.0.0.5:8080 https://imagery.example;"), std::string::npos);
  EXPECT_NE(policy.find("connect-src 'self' ipc: http://ipc.localhost http://10.0.0.5:8080 https://imagery.example "),
            std::string::npos);
  // The built street origin is expected to be gone from the policy, so the override replaces the
  // origins rather than adding to them.
  EXPECT_EQ(policy.find(VUZI_MAP_STREET_ORIGIN), std::string::npos);
  // The layout check page is not the app's start page.
  EXPECT_EQ(text_of(serve_page("/lab-ua.html")).find("vuzi-map-street-origin"), std::string::npos);
}

TEST(PageAssets, Serves) {
  const auto index = serve_page("/index.html");
  ASSERT_EQ(index.status, 200);
  ASSERT_NE(text_of(index).find("<html"), std::string::npos);
  struct Case {
    const char* path;
    int status;
    const char* mime;     // nullptr: not checked
    bool is_index;        // the body is the start page
  } cases[] = {
      {"/index.html", 200, "text/html; charset=utf-8", true},
      {"/", 200, "text/html; charset=utf-8", true},
      {"", 200, "text/html; charset=utf-8", true},
      {"/overview", 200, "text/html; charset=utf-8", true},          // a route of the page
      {"/drones/abc/config", 200, "text/html; charset=utf-8", true},
      {"/%69ndex.html", 200, "text/html; charset=utf-8", true},      // percent-encoded
      {"/missing.js", 404, "text/plain; charset=utf-8", false},
      {"/assets/missing.woff2", 404, "text/plain; charset=utf-8", false},
      {"/../index.html", 400, nullptr, false},
      {"/assets/%2e%2e/index.html", 400, nullptr, false},
      {"/index.html%00.js", 400, nullptr, false},
      {"/%zz", 400, nullptr, false},
  };
  // Routes without a file extension fall back to the start page. A missing file with an extension
  // is a plain-text 404. Paths with "..", a percent-encoded "..", an encoded NUL or a malformed
  // escape are rejected with 400. Every answer, including the errors, still carries a body.
  for (const auto& c : cases) {
    auto a = serve_page(c.path);
    EXPECT_EQ(a.status, c.status) << c.path;
    if (c.mime) {
      EXPECT_EQ(a.mime, c.mime) << c.path;
    }
    ASSERT_TRUE(a.body) << c.path;
    // is_index is checked both ways. Start-page cases must match it byte for byte, and every other
    // case must differ from it.
    EXPECT_EQ(text_of(a) == text_of(index), c.is_index) << c.path;
  }
}

TEST(PageAssets, NotFoundIsPlainText) {
  auto a = page_not_found();
  EXPECT_EQ(a.status, 404);
  EXPECT_EQ(text_of(a), "not found");
}

TEST(PageAssets, MimeTypes) {
  struct Case {
    const char* path;
    const char* mime;
  } cases[] = {
      {"a.js", "text/javascript; charset=utf-8"}, {"a.CSS", "text/css; charset=utf-8"},
      {"f.woff2", "font/woff2"},                  {"i.svg", "image/svg+xml"},
      {"i.png", "image/png"},                     {"d.json", "application/json"},
      {"x.bin", "application/octet-stream"},      {"noext", "application/octet-stream"},
  };
  // The extension match ignores case: "a.CSS" gets text/css. Unknown extensions and names with
  // none fall back to application/octet-stream.
  for (const auto& c : cases) EXPECT_EQ(mime_for(c.path), c.mime) << c.path;
}

TEST(PageAssets, EmbeddedIconIsA256PixelPng) {
  auto png = embedded_icon_png();
  ASSERT_TRUE(png);
  gsize size = 0;
  auto* p = static_cast<const unsigned char*>(g_bytes_get_data(png.get(), &size));
  ASSERT_GT(size, 24u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p) + 1, 3), "PNG");
  // Reads a big-endian 32-bit value, as PNG stores integers. In the IHDR chunk after the 8-byte
  // signature, width is at offset 16, height at 20 and the colour type at 25.
  auto be32 = [&](int at) { return (p[at] << 24) | (p[at + 1] << 16) | (p[at + 2] << 8) | p[at + 3]; };
  EXPECT_EQ(be32(16), 256);  // IHDR width
  EXPECT_EQ(be32(20), 256);  // IHDR height
  EXPECT_EQ(p[25], 6);       // colour type: RGBA
}

}  // namespace
}  // namespace vuzi::shell
