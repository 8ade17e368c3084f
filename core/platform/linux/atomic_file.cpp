/*
 * Replaces a file as a whole. The data goes into a unique hidden temporary file beside the target.
 * That file is written in full, given its mode, synced and closed, then renamed over the target,
 * and the folder is synced so the new name lasts. On any failure the temporary is unlinked, and
 * the returned FileWriteFailure says whether the rename was the failing step and carries the
 * strerror text. flush_to_disk syncs one existing file or folder by itself.
 */
#include "common/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vuzi {

namespace {

std::string system_text(int e) { return std::strerror(e); }

}  // namespace

std::optional<FileWriteFailure> write_file_atomically(const std::filesystem::path& target, std::string_view data,
                                                      mode_t mode) {
  const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // The template is folder/.name.XXXXXX, for example ./.state.json.XXXXXX; mkostemp replaces the
  // X's in place and creates the file exclusively, so temp then holds the real name used by unlink
  // and rename.
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return FileWriteFailure{false, system_text(errno)};
  auto give_up = [&](bool renaming, int e) {
    ::unlink(temp.c_str());
    return FileWriteFailure{renaming, system_text(e)};
  };
  // write may accept fewer bytes than asked, so the loop resumes at done; EINTR retries the same
  // chunk.
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return give_up(false, e);
    }
    done += std::size_t(n);
  }
  // The data must be on disk before the rename makes it the file, or a crash could leave
  // an empty file under the real name.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
    const int e = errno;
    ::close(fd);
    return give_up(false, e);
  }
  // close can still report a deferred write error, so it is checked before the rename publishes
  // the file.
  if (::close(fd) != 0) return give_up(false, errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return give_up(true, errno);
  // The folder sync is best effort: failing to open or sync the folder still returns success.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

bool flush_to_disk(const std::filesystem::path& path, bool folder) {
  // fsync needs a descriptor; a folder can only be opened read-only as a directory, a file is
  // opened read-write.
  const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace vuzi
