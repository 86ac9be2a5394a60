// The module's access to the host: the table handed over with the first
// kActionStart, kept for the module's life in the module's state.
#pragma once

#include "host/host_table.h"
#include "host/module_state.h"

// The host table. Only valid once Module.hostTable is set; every caller runs
// after kActionStart (or checks Module.hostTable itself).
inline const HostTable& Host() { return *Module.hostTable; }
