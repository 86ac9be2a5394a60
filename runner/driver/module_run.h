// Runs the flatten command of a module on meshes in the stand-in host, as a
// host application does: dlopen, kActionStart with the module's path,
// kMessageLoadResource, kActionPluginStart, the registered record, and per
// mesh QueryState and Execute through the record's forwarders; then release,
// kActionEnd and dlclose. The stand-in host checks the module's every call on
// the way.
#pragma once

#include <string>
#include <vector>

#include "runner/driver/host_service_clock.h"
#include "runner/mesh/mesh.h"
#include "runner/measures/region_measures.h"
#include "runner/mesh/selection.h"

namespace runner {

struct Job {
  std::string name;  // for messages and the report
  const Mesh* mesh;
  Matrix matrix;
  std::vector<Segment> segments;
};

// Whose time and page faults lie within one Execute call.
struct ExecuteCosts {
  ServiceCost execute;         // the call, less the runner's labelling within it
  ServiceCost neighbourBuild;  // the stand-in host's services within it: ...
  ServiceCost neighbourFree;
  HostServiceCosts host;       // ... undo snapshot, write checks, memory blocks
  ServiceCost regionLabels;    // the runner's own work within it

  ServiceCost HostServices() const;
  // The call less the host's services: the module's own work, with the
  // host's cheap per-call cells.
  ServiceCost ModuleOwn() const;
};

struct JobResult {
  std::vector<Vector> points;  // after Execute
  RegionLabels regions;        // on the host's table over the job's selection
  ExecuteCosts costs;
  bool undoChecked = false;     // undone, and every point came back bit for bit
};

struct ModuleRunResult {
  double startSeconds = 0;  // dlopen, kActionStart, kMessageLoadResource, kActionPluginStart
  std::vector<JobResult> jobs;
};

// The module beside the running executable: "<folder of /proc/self/exe>/flatten.so".
std::string DefaultModulePath();

// The module path as the host hands it over: absolute, so that the module's
// folder is known and dlopen never searches the library path for it.
std::string AbsoluteModulePath(const std::string& path);

// Throws Failure (kExitInput) when the module file cannot be read: a usage
// error, found before any input is loaded.
void CheckModuleFile(const std::string& modulePath);

// Throws Failure (kExitModuleFailed) for everything the module does wrong,
// a file that cannot be loaded among them: whether it can be read at all is
// CheckModuleFile's question, asked once, before any input is loaded.
ModuleRunResult RunModule(const std::string& modulePath, const std::vector<Job>& jobs,
                          bool checkUndo);

}  // namespace runner
