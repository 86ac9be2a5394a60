// Drives a module as the host does: load, kActionStart with the host table
// and the module's path, kMessageLoadResource, kActionPluginStart, the
// registered command's cells, release, kActionEnd, unload. Used by the tests
// and the runner.
#pragma once

#include <string>

#include "host/constants.h"
#include "hostsim/hostsim.h"
#include "hostsim/module_loader.h"
#include "hostsim/platform.h"

namespace hostsim {

class Session {
 public:
  // The module path in the form the host names the files it loads (the
  // complete path on Windows), as Start hands it to the module.
  explicit Session(const std::string& modulePath) : path_(platform::HostFormOfPath(modulePath)) {}
  ~Session() { Unload(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Loads the module file; false with Error() set.
  bool Load();
  // Unloads the module file (its exit routines run); releases nothing itself.
  bool Unload();
  const std::string& Error() const { return module_.Error(); }
  LoadedModule& Module() { return module_; }

  // tarvik_main as is.
  int32_t Call(int32_t action, void* p1 = nullptr, void* p2 = nullptr, void* p3 = nullptr);
  // kActionStart with Table() as p1 and, as p3, a path the host constructs for
  // the call holding the module's path, ended right after the call: the
  // module must copy it. StartWithPath hands over another path instead.
  int32_t Start();
  int32_t StartWithPath(const std::string& path);
  // kActionMessage with the message id as p1.
  int32_t Message(int32_t id, void* data = nullptr);
  int32_t PluginStart() { return Call(kActionPluginStart); }
  int32_t End() { return Call(kActionEnd); }

  // The last plug-in registered with id (by default the command), or null.
  const RegisteredPlugin* Registered(int32_t id = kCommandId) const;
  // The record's cells; 0 when nothing is registered.
  int32_t Execute(SimDocument* document);
  int32_t QueryState(SimDocument* document);
  // The record's release cell on its command object, once; later calls do
  // nothing. True when a release was called.
  bool Release();

  // Load, kActionStart, kMessageLoadResource, kActionPluginStart: true when
  // each gave kResultOk.
  bool StartUp();
  // Release (if registered), kActionEnd, unload.
  void ShutDown();

 private:
  std::string path_;
  LoadedModule module_;
  bool released_ = false;
  size_t releasedIndex_ = 0;  // registrations already released
};

}  // namespace hostsim
