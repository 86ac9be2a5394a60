#include "frame/resource.h"

#include "frame/entry.h"
#include "frame/paths.h"
#include "host/host.h"


bool LoadResource() {
  // Without the host table there is nobody to load from; the entry point
  // refuses such calls too, this keeps every other caller safe.
  if (Module.hostTable == nullptr) return false;
  const HostTable& host = Host();

  HostPath folder;
  ModuleFolder(&folder);

  // The folder is kept before the first load is attempted. When its storage
  // cannot be had, nothing is attempted, so a later call tries again.
  if (Module.resource.loadFolder == nullptr) {
    HostPath* stored = host.path->PathAlloc();
    if (stored == nullptr) {
      host.path->PathDestruct(&folder);
      return false;
    }
    Module.resource.loadFolder = PathCopyOf(stored, &folder);
  }

  // The host is asked once per module life: a failed load stays failed.
  bool held;
  if (Module.resource.loadAttempted != 0) {
    held = Module.resource.resourceHandle != nullptr;
  } else {
    Module.resource.resourceHandle = host.resource->ResourceLoad(&folder);
    Module.resource.loadAttempted = 1;
    held = Module.resource.resourceHandle != nullptr;
  }

  host.path->PathDestruct(&folder);
  return held;
}

void ReleaseResource() {
  // Anything held was obtained through the host table, so it is set here.
  if (Module.resource.resourceHandle != nullptr) {
    Host().resource->ResourceFree(Module.resource.resourceHandle);
    Module.resource.resourceHandle = nullptr;
  }
  if (Module.resource.loadFolder != nullptr) {
    Host().path->PathDestruct(Module.resource.loadFolder);
    Host().path->PathFree(Module.resource.loadFolder);
    Module.resource.loadFolder = nullptr;
  }
}

const HostString* ResourceText(int32_t id) {
  if (Module.resource.resourceHandle == nullptr) return Host().text->DefaultText;
  return Host().resource->ResourceString(Module.resource.resourceHandle, id);
}

HostPath* ModuleFolder(HostPath* storage) {
  const PathTable& paths = *Host().path;
  HostPath local;
  paths.PathConstruct(&local);
  // An unknown module path or a path without parent leaves the folder empty.
  if (Module.pluginFolder != nullptr) {
    HostPath* parent = paths.PathParentOf(Module.pluginFolder);
    if (parent != nullptr) {
      paths.PathCopy(parent, &local);
      paths.PathFree(parent);
    }
  }
  PathCopyOf(storage, &local);
  paths.PathDestruct(&local);
  return storage;
}
