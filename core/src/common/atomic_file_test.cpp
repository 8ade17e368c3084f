/*
 * Tests write_file_atomically in a fresh temporary folder: the content and mode, leaving another
 * writer's temporary file alone, and failures leaving nothing behind.
 */
#include "common/atomic_file.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace vuzi {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's with a unique suffix and creates the folder.
    char tmpl[] = "/tmp/vuzi-atomic-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  // Counts every name in the folder, so a leftover temporary file would show up.
  std::size_t entries() const { return std::size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
  fs::path dir;
};

TEST_F(AtomicFile, ReplacesTheContentWithTheModeAndLeavesNothingElse) {
  const auto file = dir / "discovery-routes.json";
  ASSERT_FALSE(write_file_atomically(file, "one", 0644));
  ASSERT_FALSE(write_file_atomically(file, "two, longer", 0600));
  EXPECT_EQ(read(file), "two, longer");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Only the permission bits are compared; the second write's 0600 replaces the first's 0644.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFile, AnotherWritersTemporaryFileIsNeverTouched) {
  // A fixed temporary name let two processes truncate and rename each other's file.
  const auto file = dir / "discovery-routes.json";
  const auto theirs = dir / "discovery-routes.json.tmp";
  std::ofstream(theirs) << "another process is writing this";
  ASSERT_FALSE(write_file_atomically(file, "ours", 0644));
  EXPECT_EQ(read(file), "ours");
  EXPECT_EQ(read(theirs), "another process is writing this");
}

TEST_F(AtomicFile, FailuresLeaveNoTrace) {
  // The parent folder is missing, so the failure comes before any content is written and renaming
  // stays false.
  auto missing = write_file_atomically(dir / "no-folder" / "x", "data", 0644);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->renaming);
  EXPECT_EQ(entries(), 0u);
  fs::create_directory(dir / "a-folder");
  // Here the content is written but cannot be renamed over a folder; the one entry left is that
  // folder.
  auto onto_folder = write_file_atomically(dir / "a-folder", "data", 0644);
  ASSERT_TRUE(onto_folder);
  EXPECT_TRUE(onto_folder->renaming);
  EXPECT_TRUE(fs::is_directory(dir / "a-folder"));
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace vuzi
