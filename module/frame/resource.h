// The plug-in's resource, loaded from the module's folder, and the folder
// query.
#pragma once

#include "host/host_table.h"
#include "host/module_state.h"

// Loads the resource once; true when a handle is held afterwards.
bool LoadResource();

// Frees the handle and the folder; loadAttempted stays set.
void ReleaseResource();

// Host-owned text of string id (DefaultText when no resource is held). The
// caller copies it and never destructs it.
const HostString* ResourceText(int32_t id);

// Constructs in storage the path of the module's folder (empty when unknown).
HostPath* ModuleFolder(HostPath* storage);
