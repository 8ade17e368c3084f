// The bridge's way to a browser on Windows: the shell opens the URL with the user's
// default browser.
#include <windows.h>
#include <shellapi.h>

#include "system_opener.hpp"

namespace vuzi::bridge {

namespace {

class ShellOpener final : public BrowserOpener {
 public:
  Status open(const std::string& url) override {
    std::wstring wide(std::size_t(MultiByteToWideChar(CP_UTF8, 0, url.data(), int(url.size()), nullptr, 0)), L'\0');
    if (!url.empty()) MultiByteToWideChar(CP_UTF8, 0, url.data(), int(url.size()), wide.data(), int(wide.size()));
    // The URL is one argument of the shell's "open", never a command line.
    const auto rc = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (rc <= 32) return fail("could not open a browser: shell error " + std::to_string(rc));
    return success();
  }
};

}  // namespace

std::unique_ptr<BrowserOpener> make_system_opener() { return std::make_unique<ShellOpener>(); }

}  // namespace vuzi::bridge
