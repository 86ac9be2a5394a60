/*
 * Session drives a loaded module through the host's actions by forwarding each call to the
 * module's main entry. After every call into the module, RethrowEscaped lets a C++ exception that
 * a host cell caught surface in the caller. Registrations come from the global list, but only
 * those made since the latest Load count: releasedIndex_ marks where they begin, and released_
 * lets the command's release cell run once per load. StartUp and ShutDown chain the steps in the
 * host's order, and StartUp stops at the first step that is not kResultOk.
 */
#include "hostsim/session.h"

namespace hostsim {

bool Session::Load() {
  released_ = false;
  // With three plug-ins already registered this is 3, and Registered then looks only from index 3
  // on.
  releasedIndex_ = RegisteredPlugins().size();
  return module_.Open(path_);
}

bool Session::Unload() { return module_.Close(); }

int32_t Session::Call(int32_t action, void* p1, void* p2, void* p3) {
  if (!module_.IsOpen()) return kResultUnhandled;
  const int32_t result = module_.Main()(action, p1, p2, p3);
  RethrowEscaped();
  return result;
}

int32_t Session::StartWithPath(const std::string& path) {
  HostPath modulePath;
  HostConstructPath(&modulePath, path);
  int32_t result = Call(kActionStart, Table(), nullptr, &modulePath);
  HostDestructPath(&modulePath);
  return result;
}

int32_t Session::Start() { return StartWithPath(path_); }

int32_t Session::Message(int32_t id, void* data) {
  return Call(kActionMessage, reinterpret_cast<void*>(static_cast<intptr_t>(id)), data);
}

const RegisteredPlugin* Session::Registered(int32_t id) const {
  const std::vector<RegisteredPlugin>& all = RegisteredPlugins();
  // Scans from the newest entry down to releasedIndex_, so the latest registration with the id
  // wins; an empty range finds nothing.
  for (size_t i = all.size(); i-- > releasedIndex_;)
    if (all[i].id == id) return &all[i];
  return nullptr;
}

int32_t Session::Execute(SimDocument* document) {
  const RegisteredPlugin* plugin = Registered();
  if (plugin == nullptr) return 0;
  hostabi_CommandPluginRecord record = plugin->Record();
  if (record.execute == nullptr) return 0;
  const int32_t result = record.execute(record.command, AsCommandArgument(document));
  RethrowEscaped();
  return result;
}

int32_t Session::QueryState(SimDocument* document) {
  const RegisteredPlugin* plugin = Registered();
  if (plugin == nullptr) return 0;
  hostabi_CommandPluginRecord record = plugin->Record();
  if (record.queryState == nullptr) return 0;
  const int32_t result = record.queryState(record.command, AsCommandArgument(document));
  RethrowEscaped();
  return result;
}

bool Session::Release() {
  const RegisteredPlugin* plugin = Registered();
  if (plugin == nullptr || released_) return false;
  hostabi_CommandPluginRecord record = plugin->Record();
  // Counted as released even when the record has no release cell.
  released_ = true;
  if (record.release == nullptr) return false;
  record.release(record.command);
  RethrowEscaped();
  return true;
}

bool Session::StartUp() {
  if (!module_.IsOpen() && !Load()) return false;
  if (Start() != kResultOk) return false;
  if (Message(kMessageLoadResource) != kResultOk) return false;
  return PluginStart() == kResultOk;
}

void Session::ShutDown() {
  Release();
  End();
  Unload();
}

}  // namespace hostsim
