// Everything the module keeps from one host call to the next, in one place.
// All of it is zero when the module is loaded; tarvik_main and the parts it
// starts are the only writers.
#pragma once

#include "host/host_table.h"

// The plug-in's resource, loaded from the module's folder on
// kMessageLoadResource.
struct PluginResourceState {
  HostResource* resourceHandle;  // null when none is held
  int32_t loadAttempted;         // 1 once ResourceLoad has been called; never cleared
  HostPath* loadFolder;          // heap path the resource was loaded from, or null
};

// The heap blocks BlockAlloc can serve at once before the host table is
// known. The module allocates nothing before the table arrives, so a few
// slots are plenty; when they are taken BlockAlloc reports null as for a
// failed heap.
enum { kFallbackBlockCapacity = 16 };

struct ModuleState {
  // The host's table, stored by the first kActionStart that passes one;
  // never cleared afterwards.
  HostTable* hostTable;
  // kActionStart calls not yet matched by kActionEnd.
  int32_t startCount;
  // Copy of the path the host passed with the first kActionStart, or null.
  HostPath* pluginFolder;
  PluginResourceState resource;
  // 1 once BlockAlloc has served a block from the standard heap (only
  // possible before the host table is known); never cleared.
  int32_t fallbackUsed;
  // The standard-heap blocks currently served, null in free slots. BlockFree
  // recognises a heap block by this list, not by reading the word in front
  // of it: in front of a host block that word lies outside the block.
  void* fallbackBlocks[kFallbackBlockCapacity];
  // The table of the parameter-id library, kept after the first lookup that
  // finds it; null until then.
  LibraryTable* parameterIdLibrary;
};

extern ModuleState Module;
