#include "frame/entry.h"

#include "frame/registration.h"
#include "frame/resource.h"
#include "host/constants.h"
#include "host/host.h"


namespace {

// The count moves by one per kActionStart or kActionEnd; wrapping keeps a
// host that never balances its calls from reaching signed overflow.
void MoveStartCount(int32_t step) {
  Module.startCount = static_cast<int32_t>(static_cast<uint32_t>(Module.startCount) + static_cast<uint32_t>(step));
}

// Registers the command. Without a host table (kActionPluginStart before any
// kActionStart handed one over) there is nothing to register with.
bool StartHook() {
  if (Module.hostTable == nullptr) return false;
  return RegisterFlatten() != 0;
}

// Message data is never read.
bool MessageHook(int32_t id, void* data) {
  (void)data;
  if (id == kMessageQuery) return true;
  if (id == kMessageLoadResource) return Module.hostTable != nullptr && LoadResource();
  return false;
}

void EndHook() {}

// kActionStart. Only the first of nested calls does work; the count stays
// raised even when the host is refused, so the matching kActionEnd still
// balances it.
int32_t SystemStart(HostTable* table, const HostPath* modulePath) {
  MoveStartCount(1);
  if (Module.startCount != 1) return kResultOk;

  // A null table is refused like an old host; the table once stored is kept.
  if (table == nullptr) return kResultRefusedHost;
  Module.hostTable = table;
  if (static_cast<int32_t>(table->version) < kInterfaceVersion) return kResultRefusedHost;
  if (modulePath == nullptr) return kResultRefusedHost;

  // Without storage for the folder the module still starts; the folder
  // query then yields an empty path.
  const PathTable& paths = *table->path;
  HostPath* folder = paths.PathAlloc();
  if (folder == nullptr) {
    Module.pluginFolder = nullptr;
    return kResultOk;
  }
  paths.PathConstruct(folder);
  Module.pluginFolder = folder;
  paths.PathCopy(modulePath, folder);
  return kResultOk;
}

// kActionEnd. The last one releases the resource and the folder.
int32_t SystemEnd() {
  MoveStartCount(-1);
  if (Module.startCount != 0) return kResultOk;
  EndHook();
  ReleaseResource();
  if (Module.pluginFolder != nullptr) {
    // The folder only exists after a table was stored.
    Host().path->PathDestruct(Module.pluginFolder);
    Host().path->PathFree(Module.pluginFolder);
  }
  Module.pluginFolder = nullptr;
  return kResultOk;
}

// Registered by the run-time start-up when the module is loaded; at unload it
// releases the resource once more. After the last kActionEnd nothing is left.
// The plug-in folder is left alone.
__attribute__((destructor)) void ReleaseAtUnload() { ReleaseResource(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t tarvik_main(int32_t action, void* p1,
                                                                      void* p2, void* p3) {
  switch (action) {
    case kActionStart:
      return SystemStart(static_cast<HostTable*>(p1), static_cast<const HostPath*>(p3));
    case kActionPluginStart:
      return StartHook() ? kResultOk : kResultFailed;
    case kActionEnd:
      return SystemEnd();
    case kActionQuery:
      return kResultQuery;
    case kActionMessage: {
      // The message id travels in the low 32 bits of p1.
      const int32_t id = static_cast<int32_t>(reinterpret_cast<intptr_t>(p1));
      return MessageHook(id, p2) ? kResultOk : kResultUnhandled;
    }
    default:
      return kResultUnhandled;
  }
}
