/*
 * Defines the global host table pointer, which starts out null.
 */
#include "host/host.h"

HostTable* HostTablePointer = nullptr;
