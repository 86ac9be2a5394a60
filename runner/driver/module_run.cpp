#include "runner/driver/module_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/constants.h"
#include "hostsim/hostsim.h"
#include "hostsim/session.h"
#include "runner/base/failure.h"
#include "runner/driver/adjacency_capture.h"
#include "runner/base/elapsed.h"
#include "runner/base/paths.h"
#include "runner/base/same_bits.h"
#include "runner/base/vector_text.h"

namespace runner {

namespace {

std::string Hex(uint32_t value) {
  char text[16];
  // Eight hex digits with the "0x" prefix and the terminator take 11 of the 16 bytes.
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

// What the stand-in host saw go wrong so far, as a note for a message.
std::string SeenByHost() {
  std::string first = hostsim::FirstViolation();
  // An empty first violation adds nothing to the message.
  return first.empty() ? std::string() : " (the stand-in host saw: " + first + ")";
}

// Undoes the run's step and compares every point with the input bit for bit.
void CheckUndo(hostsim::SimDocument* document, hostsim::SimObject* object, const Job& job) {
  // False here means there was no undo step to take back.
  if (!hostsim::Undo(document))
    throw ModuleError("--check-undo: the command left no closed undo step for " + job.name);
  std::vector<Vector> restored = hostsim::PointsOf(object);
  const std::vector<Vector>& original = job.mesh->points;
  if (restored.size() != original.size())
    throw ModuleError("--check-undo: after undo " + job.name + " has " +
                      std::to_string(restored.size()) + " points, it had " +
                      std::to_string(original.size()));
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < original.size(); ++i) {
    // Bit comparison: a zero that came back as minus zero counts as differing, and a not-a-number
    // value counts as equal only with the same bits.
    if (SameBits(restored[i], original[i])) continue;
    if (differing++ == 0) first = i;
  }
  if (differing > 0)
    throw ModuleError("--check-undo: undo left point " + std::to_string(first) + " of " + job.name +
                      " at " + VectorText(restored[first]) + "; it was " +
                      VectorText(original[first]) + " (" + std::to_string(differing) +
                      " points differ)");
}

class Driver {
 public:
  explicit Driver(const std::string& path) : session_(path), path_(path) {}

  ModuleRunResult Run(const std::vector<Job>& jobs, bool checkUndo) {
    ModuleRunResult result;
    Clock::time_point start = Clock::now();
    StartUp();
    // Start-up time covers loading, start, the resource message and plug-in start, measured on the
    // wall clock.
    result.startSeconds = SecondsSince(start);
    for (const Job& job : jobs) result.jobs.push_back(RunJob(job, checkUndo));
    ShutDown();
    // The host is checked only after unloading, so resources the module still holds at that point
    // are reported.
    CheckHost();
    return result;
  }

  // After a failure part way: end what was started, ignoring the answers.
  void Abandon() {
    // The flags track what succeeded, so only the steps that were reached get undone; Unload is
    // always tried.
    if (registered_) session_.Release();
    if (started_) session_.End();
    session_.Unload();
  }

 private:
  void StartUp() {
    if (!session_.Load()) throw ModuleError(session_.Error());
    int32_t r = session_.Start();
    // started_ is set before the result is checked, so that a refused start still leaves Abandon
    // to decide on End from the actual result.
    started_ = r == kResultOk;
    if (r == kResultRefusedHost)
      throw ModuleError(path_ + " refused the host: tarvik_main returned -3 on start for "
                        "interface version " + std::to_string(kInterfaceVersion));
    if (r != kResultOk)
      throw ModuleError(path_ + ": tarvik_main returned " + std::to_string(r) +
                        " on start (1 expected)");
    r = session_.Message(kMessageLoadResource);
    if (r != kResultOk)
      throw ModuleError(path_ + " could not load its resource (its load message returned " +
                        std::to_string(r) + "); it reads " + hostsim::kResourceFile +
                        " in the module's folder");
    r = session_.PluginStart();
    // registered_ follows whether a record exists, even when plug-in start reported failure, so
    // Abandon releases whatever was registered.
    registered_ = session_.Registered() != nullptr;
    if (r != kResultOk)
      throw ModuleError(path_ + ": registration failed (tarvik_main returned " +
                        std::to_string(r) + " on plug-in start)");
    const hostsim::RegisteredPlugin* plugin = session_.Registered();
    if (plugin == nullptr)
      throw ModuleError(path_ + " registered no command with id " + std::to_string(kCommandId));
    hostabi_CommandPluginRecord record = plugin->Record();
    // Execute and QueryState are both called through the record in every job; a record missing
    // either is refused here, before any job runs.
    if (record.execute == nullptr || record.queryState == nullptr)
      throw ModuleError(path_ + ": the registered record has no " +
                        (record.execute == nullptr ? "Execute" : "QueryState") + " forwarder");
  }

  JobResult RunJob(const Job& job, bool checkUndo) {
    JobResult result;
    hostsim::SimDocument* document = hostsim::NewDocument();
    document->parameters[kEnablingParameter] = kEnablingParameterValue;
    hostsim::SimObject* object =
        hostsim::NewPolygonObject(job.mesh->points, job.mesh->polygons, job.segments);
    object->matrix = job.matrix;
    document->active = object;

    uint32_t state = uint32_t(session_.QueryState(document));
    if (state != kCommandStateEnabled)
      throw ModuleError("the command reports state " + Hex(state) + " for " + job.name +
                        ", not available (" + Hex(kCommandStateEnabled) +
                        "), although the document's parameter 1019 is 7");

    // Expect must come before Execute: the capture labels the table the module frees during the
    // call, and needs the polygon count and selection for it.
    capture_.Expect(int32_t(job.mesh->polygons.size()), &job.segments);
    // Sums from the previous job are cleared so each job's host costs cover only its own Execute.
    services_.Reset();
    const CostMeter meter;
    int32_t ok = session_.Execute(document);
    ExecuteCosts& costs = result.costs;
    costs.execute = meter.Elapsed();
    costs.regionLabels = capture_.LabelCost();
    // Labelling runs inside the Execute call, in the capture's wrapper, so it is taken out of the
    // measured total: 2.0 s measured with 0.3 s of labelling leaves 1.7 s.
    costs.execute.seconds -= costs.regionLabels.seconds;
    costs.execute.pageFaults -= costs.regionLabels.pageFaults;
    costs.neighbourBuild = capture_.BuildCost();
    costs.neighbourFree = capture_.FreeCost();
    costs.host = services_.Costs();
    // The costs are filled in before this check, but a false result throws and they are never
    // returned.
    if (ok == 0)
      throw ModuleError("the command's Execute returned false for " + job.name + SeenByHost());
    // The regions come from the table the command walked; a command that
    // built none gets the host's table for its selection, built outside the
    // module's call log.
    result.regions =
        capture_.Captured()
            ? capture_.Take()
            : LabelRegions(hostsim::BuildAdjacencyEntries(int32_t(job.mesh->points.size()),
                                                          job.mesh->polygons, &object->selection),
                           job.segments);
    // Points are read before any undo check, so the result holds the command's output, not the
    // restored input.
    result.points = hostsim::PointsOf(object);
    if (checkUndo) {
      CheckUndo(document, object, job);
      result.undoChecked = true;
    }
    return result;
  }

  void ShutDown() {
    bool released = session_.Release();
    // The flag is cleared whatever Release answered, so Abandon never releases a second time after
    // this throw.
    registered_ = false;
    if (!released)
      throw ModuleError(path_ + ": the registered record has no release forwarder");
    int32_t r = session_.End();
    // Cleared whatever End returned, so a failing End is not repeated by Abandon.
    started_ = false;
    if (r != kResultOk)
      throw ModuleError(path_ + ": tarvik_main returned " + std::to_string(r) +
                        " on end (1 expected)");
    if (!session_.Unload()) throw ModuleError(session_.Error());
  }

  // The stand-in host's verdict once the module is gone: no misuse, and
  // nothing the module acquired is still held.
  void CheckHost() {
    const std::vector<std::string>& violations = hostsim::Violations();
    if (!violations.empty())
      throw ModuleError("the stand-in host saw misuse by " + path_ + ": " + violations.front() +
                        (violations.size() > 1
                             ? " (and " + std::to_string(violations.size() - 1) + " more)"
                             : ""));
    std::string held = hostsim::LedgerReport();
    if (!held.empty())
      throw ModuleError(path_ + " still holds host resources after unloading: " + held);
  }

  hostsim::Session session_;
  // capture_ and services_ replace the host's cells when the Driver is built and put them back
  // when it is destroyed, so every job of the run is measured through them.
  AdjacencyCapture capture_;
  HostServiceClock services_;
  std::string path_;
  bool started_ = false;
  bool registered_ = false;
};

}  // namespace

ServiceCost ExecuteCosts::HostServices() const {
  ServiceCost sum = neighbourBuild;
  sum += neighbourFree;
  sum += host.undoSnapshot;
  sum += host.writeChecks;
  return sum;
}

ServiceCost ExecuteCosts::ModuleOwn() const {
  const ServiceCost services = HostServices();
  // Execute already has the labelling removed; with 1.7 s left and 0.5 s of host services, the
  // module's own time is 1.2 s.
  return ServiceCost{execute.seconds - services.seconds, execute.pageFaults - services.pageFaults};
}

std::string DefaultModulePath() { return RunnerFolder() + "flatten.so"; }

std::string AbsoluteModulePath(const std::string& path) {
  const std::string resolved = ResolvedPath(path);
  // A bare file name gets "./": dlopen searches the library path for a name with no slash, so
  // "flatten.so" becomes "./flatten.so".
  return resolved.find('/') == std::string::npos ? "./" + resolved : resolved;
}

void CheckModuleFile(const std::string& modulePath) {
  const auto refuse = [&](const std::string& why) {
    throw InputError("cannot use the module '" + modulePath + "': " + why);
  };
  // Tried first so that a missing or unreadable file is reported with the system's reason.
  if (access(modulePath.c_str(), R_OK) != 0) refuse(std::strerror(errno));
  // Loading opens and reads the file: a FIFO would block until some
  // writer came, a device would be read without end.
  struct stat info {};
  if (stat(modulePath.c_str(), &info) != 0) refuse(std::strerror(errno));
  if (!S_ISREG(info.st_mode))
    refuse(std::string("it is ") +
           (S_ISDIR(info.st_mode)    ? "a directory"
            : S_ISFIFO(info.st_mode) ? "a FIFO"
            : S_ISCHR(info.st_mode)  ? "a character device"
            : S_ISBLK(info.st_mode)  ? "a block device"
            : S_ISSOCK(info.st_mode) ? "a socket"
                                     : "not a regular file") +
           ", not a shared library file");
}

ModuleRunResult RunModule(const std::string& modulePath, const std::vector<Job>& jobs,
                          bool checkUndo) {
  // Host state from any earlier run, violations and ledger among them, is cleared first, so the
  // final verdict covers only this module.
  hostsim::Reset();
  // The runner reads no call log; recording would only cost time.
  hostsim::SetRecording(false);
  Driver driver(modulePath);
  try {
    return driver.Run(jobs, checkUndo);
  } catch (...) {
    // Abandon cleans up after any exception, whichever step threw, and the original exception is
    // rethrown unchanged.
    driver.Abandon();
    throw;
  }
}

}  // namespace runner
