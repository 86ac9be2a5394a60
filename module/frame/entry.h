// The module's one export. Its life cycle state (start count, plug-in
// folder) lives in host/module_state.h.
#pragma once

#include <stdint.h>

extern "C" __attribute__((visibility("default"))) int32_t tarvik_main(int32_t action, void* p1,
                                                                      void* p2, void* p3);
