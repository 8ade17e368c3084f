#pragma once
// A drone's interface listing ("/ifconfig"): which interface each of its addresses sits on,
// and the networks the drone itself is on.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/network.hpp"

namespace vuzi::discovery {

struct InterfaceListing {
  std::map<std::string, std::string> iface_of;  // address text -> interface name
  std::vector<Cidr> networks;                   // insertion order, each once
};

// Reads ifconfig-style text, possibly wrapped in an HTML <pre> block.
InterfaceListing parse_interface_listing(std::string_view text);

// "ethernet", "wifi" or "unknown" from an interface name.
std::string medium_of_interface(std::string_view name);

}  // namespace vuzi::discovery
