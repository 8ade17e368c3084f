#pragma once
// The lab's control of a running fleet (see control.cpp for its requests).
#include <memory>
#include <string>
#include <vector>

#include "sim.hpp"

namespace vuzi::sim {

// Listens on address:port (0: any free port) and answers the bound port.
unsigned short serve_control(boost::asio::io_context& io, const std::string& address, unsigned short port,
                             std::vector<std::shared_ptr<Drone>> drones);

}  // namespace vuzi::sim
