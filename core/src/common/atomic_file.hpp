#pragma once
// Replacing a file so that it always holds one complete version: the new content goes to
// a temporary file of a unique name beside it (two processes writing the same file never
// share one), is flushed to disk, renamed over the file, and the folder is flushed so
// that the new name lasts.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vuzi {

struct FileWriteFailure {
  bool renaming = false;  // the new content was written; putting it in place failed
  std::string reason;     // the system's description
};

// `mode`: the permission bits the file gets. Nothing on success; on failure the target
// is as it was and no temporary file is left.
std::optional<FileWriteFailure> write_file_atomically(const std::filesystem::path& target, std::string_view data,
                                                      mode_t mode);

// Puts what was written to `path` (a file, or a folder's names with `folder`) on disk
// before returning; false when the system could not.
bool flush_to_disk(const std::filesystem::path& path, bool folder);

}  // namespace vuzi
