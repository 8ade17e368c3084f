// The atomic replace on Windows: a unique temporary file beside the target, flushed, then
// moved over it with write-through so that the move itself is on disk when it returns.
#include "common/atomic_file.hpp"

#include <windows.h>

#include "common/random.hpp"
#include "text.hpp"

namespace vuzi {

std::optional<FileWriteFailure> write_file_atomically(const std::filesystem::path& target, std::string_view data,
                                                      mode_t) {
  // Windows files have no permission bits; the data folder's own access list applies.
  const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  unsigned char salt[6];
  fill_random(salt, sizeof salt);
  std::wstring name = L"." + target.filename().wstring() + L".";
  for (unsigned char b : salt) {
    name.push_back(L"0123456789abcdef"[b >> 4]);
    name.push_back(L"0123456789abcdef"[b & 15]);
  }
  const std::wstring temp = (folder / name).wstring();
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FileWriteFailure{false, win::error_text(GetLastError())};
  auto give_up = [&](bool renaming, DWORD e) {
    DeleteFileW(temp.c_str());
    return FileWriteFailure{renaming, win::error_text(e)};
  };
  for (std::size_t done = 0; done < data.size();) {
    const DWORD chunk = DWORD(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, data.data() + done, chunk, &written, nullptr)) {
      const DWORD e = GetLastError();
      CloseHandle(file);
      return give_up(false, e);
    }
    done += written;
  }
  // The data must be on disk before the move makes it the file.
  if (!FlushFileBuffers(file)) {
    const DWORD e = GetLastError();
    CloseHandle(file);
    return give_up(false, e);
  }
  CloseHandle(file);
  if (!MoveFileExW(temp.c_str(), target.wstring().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return give_up(true, GetLastError());
  return std::nullopt;
}

bool flush_to_disk(const std::filesystem::path& path, bool folder) {
  // A folder's names are the file system's own journal on Windows; there is no handle to
  // flush them through, and renames that must last use write-through themselves.
  if (folder) return true;
  HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = FlushFileBuffers(file) != 0;
  CloseHandle(file);
  return ok;
}

}  // namespace vuzi
