// Telemetry does not depend on discovery: this include must not compile.
#include "telemetry/status.hpp"
#include "discovery/records.hpp"
