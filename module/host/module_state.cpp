/*
 * Holds the one ModuleState instance; its initializer zeroes every field at load.
 */
#include "host/module_state.h"

ModuleState Module = {};
