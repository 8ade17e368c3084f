#pragma once
// The process's descriptor limit. A fleet of thousands of drones, each with a kept
// connection or two per service, and a sweep of a thousand sockets at once need far more
// descriptors than the common soft limit of 1024.
namespace vuzi {

// Raises the soft limit to the hard one (to a million when the hard one is unlimited).
void raise_descriptor_limit();

}  // namespace vuzi
