// The theme through the registry tool, `reg query`, its output read through a pipe.
#include <windows.h>

#include "lib/theme.hpp"
#include "platform/utf8.hpp"

namespace vuzi::app {

// Runs the registry tool with stdout on an anonymous pipe and stdin and stderr on NUL, then reads
// all of its output; nothing comes back only when the pipe or the process cannot be created.
std::optional<std::string> query_theme_setting() {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return std::nullopt;
  // Keeps the read end out of the child, which gets only the write end through hStdOutput.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE null_device = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                   OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = null_device;
  start.hStdOutput = write_end;
  start.hStdError = null_device;  // its complaints are not part of the answer
  // A fixed command line: nothing from outside goes into it.
  std::wstring command =
      L"reg query \"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize\" /v SystemUsesLightTheme";
  PROCESS_INFORMATION process{};
  const BOOL ran = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                  nullptr, &start, &process);
  // The parent's copy of the write end must be closed, or ReadFile would never see end of output
  // after the child exits.
  CloseHandle(write_end);
  if (null_device != INVALID_HANDLE_VALUE) CloseHandle(null_device);
  std::optional<std::string> result;
  if (ran) {
    std::string text;
    char buf[512];
    DWORD n = 0;
    while (ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    result = std::move(text);
  }
  CloseHandle(read_end);
  return result;
}

// Dark when the output holds 0x0, a zero SystemUsesLightTheme; no output, or text without it,
// counts as not dark.
bool theme_output_is_dark(const std::optional<std::string>& output) {
  return output && is_utf8(*output) && output->find("0x0") != std::string::npos;
}

}  // namespace vuzi::app
