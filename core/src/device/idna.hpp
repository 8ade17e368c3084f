#pragma once
// The system's IDNA conversion of a host name to its ASCII form (UTS 46, non-transitional
// first, transitional when that refuses the name), and its IPv6 text forms.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vuzi::device {

// The ASCII form of a name given as Unicode code points (never as a C string: a NUL stays
// part of the name). Nothing when the system refuses the name.
std::optional<std::string> idna_to_ascii(const std::vector<std::uint32_t>& code_points);

}  // namespace vuzi::device
