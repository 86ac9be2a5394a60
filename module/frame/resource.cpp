#include "frame/resource.h"

#include "frame/entry.h"
#include "frame/paths.h"
#include "host/holders.h"
#include "host/host.h"

bool LoadResource() {
  // Without the host table there is nobody to load from; the entry point
  // refuses such calls too, this keeps every other caller safe.
  if (Module.hostTable == nullptr) return false;
  const HostTable& host = Host();

  LocalPath folder;
  ModuleFolder(folder.Construct());

  // The folder is kept before the first load is attempted. When its storage
  // cannot be had, nothing is attempted, so a later call tries again.
  if (Module.resource.loadFolder == nullptr) {
    HostPath* stored = host.path->PathAlloc();
    if (stored == nullptr) return false;
    Module.resource.loadFolder = PathCopyOf(stored, folder.get());
  }

  // The host is asked once per module life: a failed load stays failed.
  if (Module.resource.loadAttempted == 0) {
    Module.resource.resourceHandle = host.resource->ResourceLoad(folder.get());
    Module.resource.loadAttempted = 1;
  }
  return Module.resource.resourceHandle != nullptr;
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
  LocalPath local;
  paths.PathConstruct(local.Construct());
  // An unknown module path or a path without parent leaves the folder empty.
  if (Module.pluginFolder != nullptr) {
    HostPath* parent = paths.PathParentOf(Module.pluginFolder);
    if (parent != nullptr) {
      paths.PathCopy(parent, local.get());
      paths.PathFree(parent);
    }
  }
  return PathCopyOf(storage, local.get());
}
