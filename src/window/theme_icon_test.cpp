/*
 * Tests the icon choice against a table of scheme outputs and present files, and runs the real
 * query against a stub settings tool placed on PATH.
 */
#include "window/theme_icon.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <set>

namespace vuzi::shell {
namespace {

TEST(ThemeIcon, ChoiceFollowsTheColourScheme) {
  const std::filesystem::path dir = "/opt/vuzi";
  const std::set<std::string> all{"icon-white.ico", "icon-black.ico", "icon.ico"};
  struct Case {
    const char* name;
    std::optional<std::string> output;
    std::set<std::string> present;
    const char* chosen;  // nullptr: keep the embedded icon
  } cases[] = {
      {"dark", std::string("'prefer-dark'\n"), all, "icon-white.ico"},
      {"light", std::string("'prefer-light'\n"), all, "icon-black.ico"},
      {"default", std::string("'default'\n"), all, "icon-black.ico"},
      {"empty output", std::string(""), all, "icon-black.ico"},
      {"tool failed", std::nullopt, all, "icon-black.ico"},
      {"not UTF-8", std::string("'prefer-dark'\xff\xfe"), all, "icon-black.ico"},
      {"dark, white missing", std::string("'prefer-dark'"), {"icon-black.ico", "icon.ico"}, "icon.ico"},
      {"light, black missing", std::string("'default'"), {"icon-white.ico", "icon.ico"}, "icon.ico"},
      {"dark, only black", std::string("'prefer-dark'"), {"icon-black.ico"}, nullptr},
      {"nothing beside the program", std::string("'prefer-dark'"), {}, nullptr},
  };
  for (const auto& c : cases) {
    // Only files under dir that the case lists count as present, so no real filesystem is touched.
    auto got = choose_theme_icon(c.output, dir, [&](const std::filesystem::path& p) {
      return p.parent_path() == dir && c.present.count(p.filename().string()) > 0;
    });
    if (!c.chosen) {
      EXPECT_FALSE(got) << c.name;
    } else {
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(*got, dir / c.chosen) << c.name;
    }
  }
}

// The real query runs the settings tool found on PATH, without a shell.
TEST(ThemeIcon, QueryRunsTheSettingsTool) {
  // g_mkdtemp replaces the XXXXXX in place, so the template must be a writable array.
  char tmpl[] = "/tmp/vuzi-gsettings-XXXXXX";
  std::filesystem::path dir = g_mkdtemp(tmpl);
  const auto tool = dir / "gsettings";
  FILE* f = std::fopen(tool.c_str(), "w");
  ASSERT_TRUE(f);
  // The stub prints the dark value only when given exactly the three expected arguments. A wrongly
  // built command line therefore yields no dark answer.
  std::fputs("#!/bin/sh\n[ \"$1 $2 $3\" = \"get org.gnome.desktop.interface color-scheme\" ] && echo \"'prefer-dark'\"\n", f);
  std::fclose(f);
  // owner_all makes the stub executable; without it the tool cannot be run.
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  const std::string old_path = g_getenv("PATH") ? g_getenv("PATH") : "";
  g_setenv("PATH", dir.c_str(), TRUE);
  auto dark = query_color_scheme();
  // With no tool on PATH the query gives nothing rather than empty output.
  g_setenv("PATH", "/nonexistent", TRUE);
  auto missing = query_color_scheme();
  g_setenv("PATH", old_path.c_str(), TRUE);
  // PATH is restored and the folder removed before the assertions, so a failed ASSERT cannot leave
  // either behind.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(dark);
  EXPECT_EQ(*dark, "'prefer-dark'\n");
  EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace vuzi::shell
