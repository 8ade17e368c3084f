// Telemetry depends on the device client and on common: these includes compile.
#include "telemetry/status.hpp"
#include "device/client.hpp"
#include "common/result.hpp"
