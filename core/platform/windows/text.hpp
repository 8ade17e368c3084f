#pragma once
// UTF-8 and UTF-16 text at the edge of the Windows API, and the system's message for an
// error code. Shared by the Windows implementations only.
#include <string>
#include <string_view>

namespace vuzi::win {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
std::string error_text(unsigned long code);

}  // namespace vuzi::win
