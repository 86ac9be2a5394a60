// The command's Execute through the real entry point, on generated meshes,
// against the floor kernel measured in the same iterations.
//
// Per scenario: the module is loaded from FLATTEN_MODULE_PATH and started as
// the host starts it (kActionStart, kMessageLoadResource, kActionPluginStart);
// every iteration runs Execute through the registered record's forwarder with
// the stand-in's call recording and write checks off. The points are restored after each
// iteration by undoing the run's step in the stand-in (outside the measured
// time), so every Execute flattens the same noisy mesh.
//
// Times are the thread's processor time (CLOCK_THREAD_CPUTIME_ID): on a
// machine shared with other work the wall clock also counts the time other
// processes held the core. The benchmark's own time column is Execute's wall
// time, for comparison.
//
// Counters (per iteration, medians over repetitions are the figures to read):
//   total_ns   Execute per selected polygon
//   nb_ns      the stand-in's neighbour build within it, per selected polygon
//   undo_ns    the stand-in's UndoAdd within it (a copy of all the points)
//   own_ns     total_ns - nb_ns - undo_ns: the module's own work, with the
//              stand-in's cheap per-call cells (neighbour lookups, matrix,
//              memory blocks)
//   floor_ns   the floor kernel on the same polygons, per selected polygon
//   own/floor  own_ns / floor_ns, from the same iterations
//   nb/own     the neighbour build relative to the module's own work
//   B/poly     the module's peak host memory per polygon of the object
//   B/sel      the same per selected polygon
//
// Minor page faults (the thread's ru_minflt: first touches of fresh pages),
// per selected polygon and Execute:
//   flt        all of Execute's
//   flt_nb     within the stand-in's neighbour build
//   flt_undo   within its undo cells (the snapshot; write checks are off)
//   flt_host   within the host cells that hold the host's large arrays:
//              the two above, UndoBegin/UndoEnd (write checks) and
//              AdjacencyFree
//   flt_mod    flt - flt_host: the module's, its first writes to the blocks
//              the memory cells handed it (marks, collection stack; an
//              uncleared block's fill pattern counts here too)
//   flt1_*     the same for the first Execute of the repetition alone,
//              the one a single run of the runner makes
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sys/resource.h>
#include <time.h>
#include <string>
#include <type_traits>

#include "bench/floor_kernel.h"
#include "bench/meshes.h"
#include "hostsim/hostsim.h"
#include "hostsim/session.h"

namespace {

// A rotated, scaled and moved object: the world transforms do real work.
const Matrix kWorld = {{10.0f, -2.0f, 3.5f},
                       {0.8660254f, 0.0f, -0.5f},
                       {0.0f, 1.25f, 0.0f},
                       {0.5f, 0.0f, 0.8660254f}};

double ThreadCpuNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// The thread's minor page faults so far.
double ThreadMinorFaults() {
  rusage usage;
  getrusage(RUSAGE_THREAD, &usage);
  return double(usage.ru_minflt);
}

// The host's own costs within Execute, timed by wrapping the stand-in's
// cell: while a CellTimer lives, the module's calls of the cell reach the
// stand-in unchanged and the thread's processor time and minor page faults
// spent in them add up.
// Cell is the cell's member of its sub-table (one timer per cell at a time).
template <auto Cell>
class CellTimer;

template <typename Table, typename Result, typename... Args, Result (*Table::*Cell)(Args...)>
class CellTimer<Cell> {
 public:
  explicit CellTimer(Table* table) : table_(table) {
    host_ = table->*Cell;
    table->*Cell = &Timed;
    nanoseconds_ = 0;
    faults_ = 0;
  }
  ~CellTimer() { table_->*Cell = host_; }
  CellTimer(const CellTimer&) = delete;
  CellTimer& operator=(const CellTimer&) = delete;

  double Nanoseconds() const { return nanoseconds_; }
  double Faults() const { return faults_; }

 private:
  static Result Timed(Args... args) {
    const double faultsBefore = ThreadMinorFaults();
    const double started = ThreadCpuNanoseconds();
    if constexpr (std::is_void_v<Result>) {
      host_(args...);
      nanoseconds_ += ThreadCpuNanoseconds() - started;
      faults_ += ThreadMinorFaults() - faultsBefore;
    } else {
      Result result = host_(args...);
      nanoseconds_ += ThreadCpuNanoseconds() - started;
      faults_ += ThreadMinorFaults() - faultsBefore;
      return result;
    }
  }

  static inline Result (*host_)(Args...) = nullptr;
  static inline double nanoseconds_ = 0;
  static inline double faults_ = 0;
  Table* table_;
};

double NanosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void RunScenario(benchmark::State& state, const std::function<bench::Mesh()>& make) {
  hostsim::Reset();
  hostsim::SetRecording(false);
  hostsim::SetWriteChecks(false);
  // The stand-in's neighbour build and its UndoAdd (a copy of the object's
  // points for the undo step) are the host's cost, timed apart.
  const CellTimer<&AdjacencyTable::AdjacencyBuild> adjacencyBuild(hostsim::Table()->adjacency);
  const CellTimer<&DocumentTable::UndoAdd> undoAdd(hostsim::Table()->document);
  // The other host cells that may touch fresh memory, for the page faults.
  // The memory cells are not wrapped: the module calls them per region (a
  // wrapper's clock reads would dwarf the patches' work), and the pages of
  // the blocks they hand out are first touched by the module anyway.
  const CellTimer<&DocumentTable::UndoBegin> undoBegin(hostsim::Table()->document);
  const CellTimer<&DocumentTable::UndoEnd> undoEnd(hostsim::Table()->document);
  const CellTimer<&AdjacencyTable::AdjacencyFree> adjacencyFree(hostsim::Table()->adjacency);
  const auto hostFaults = [&] {
    return adjacencyBuild.Faults() + undoAdd.Faults() + undoBegin.Faults() + undoEnd.Faults() +
           adjacencyFree.Faults();
  };
  hostsim::Session session(FLATTEN_MODULE_PATH);
  if (!session.StartUp()) {
    state.SkipWithError(("module start failed: " + session.Error()).c_str());
    hostsim::Reset();
    return;
  }

  bench::Segments segments;
  int64_t objectPolygons = 0;
  hostsim::SimObject* object = nullptr;
  {
    bench::Mesh mesh = make();
    segments = mesh.segments;
    objectPolygons = int64_t(mesh.polygons.size());
    object = hostsim::NewPolygonObject(mesh.points, mesh.polygons, mesh.segments);
  }  // the generator's copy goes before the runs
  object->matrix = kWorld;
  hostsim::SimDocument* document = hostsim::NewDocument();
  document->active = object;
  const double selected = double(bench::SelectedCount(segments));

  double totalNs = 0, floorNs = 0;
  double faults = 0, firstFaults = -1, firstHostFaults = 0, firstNbFaults = 0, firstUndoFaults = 0;
  size_t peak = 0;
  for (auto _ : state) {
    const size_t before = hostsim::CurrentBytes();
    hostsim::ResetPeak();
    const auto started = std::chrono::steady_clock::now();
    const double faultsStarted = ThreadMinorFaults();
    const double cpuStarted = ThreadCpuNanoseconds();
    const int32_t result = session.Execute(document);
    const double executeNs = ThreadCpuNanoseconds() - cpuStarted;
    faults += ThreadMinorFaults() - faultsStarted;
    if (firstFaults < 0) {
      firstFaults = faults;
      firstHostFaults = hostFaults();
      firstNbFaults = adjacencyBuild.Faults();
      firstUndoFaults = undoAdd.Faults() + undoBegin.Faults() + undoEnd.Faults();
    }
    state.SetIterationTime(NanosecondsSince(started) * 1e-9);
    if (result != 1) {
      state.SkipWithError("Execute failed");
      break;
    }
    totalNs += executeNs;
    peak = std::max(peak, hostsim::PeakBytes() - before);

    // The floor on the same polygons (now flat: the arithmetic is the same),
    // then the run undone so the next iteration starts from the noisy mesh.
    const double floorStarted = ThreadCpuNanoseconds();
    bench::FloorFlatten(object->matrix, object->polygons.data.get(), object->points.data.get(),
                        segments);
    benchmark::ClobberMemory();
    floorNs += ThreadCpuNanoseconds() - floorStarted;
    if (!hostsim::Undo(document)) {
      state.SkipWithError("the run left no undo step");
      break;
    }
  }

  const double runs = double(state.iterations()) * selected;
  const double adjacencyBuildNs = adjacencyBuild.Nanoseconds();
  const double undoAddNs = undoAdd.Nanoseconds();
  if (runs > 0) {
    const double own = (totalNs - adjacencyBuildNs - undoAddNs) / runs;
    state.counters["total_ns"] = totalNs / runs;
    state.counters["nb_ns"] = adjacencyBuildNs / runs;
    state.counters["undo_ns"] = undoAddNs / runs;
    state.counters["own_ns"] = own;
    state.counters["floor_ns"] = floorNs / runs;
    state.counters["own/floor"] = own / (floorNs / runs);
    state.counters["nb/own"] = (adjacencyBuildNs / runs) / own;
    state.counters["B/poly"] = double(peak) / double(objectPolygons);
    state.counters["B/sel"] = double(peak) / selected;
    state.counters["selected"] = selected;
    const double undoFaults = undoAdd.Faults() + undoBegin.Faults() + undoEnd.Faults();
    state.counters["flt"] = faults / runs;
    state.counters["flt_nb"] = adjacencyBuild.Faults() / runs;
    state.counters["flt_undo"] = undoFaults / runs;
    state.counters["flt_host"] = hostFaults() / runs;
    state.counters["flt_mod"] = (faults - hostFaults()) / runs;
    state.counters["flt1"] = firstFaults / selected;
    state.counters["flt1_nb"] = firstNbFaults / selected;
    state.counters["flt1_undo"] = firstUndoFaults / selected;
    state.counters["flt1_host"] = firstHostFaults / selected;
    state.counters["flt1_mod"] = (firstFaults - firstHostFaults) / selected;
  }
  if (!hostsim::Violations().empty()) state.SkipWithError(hostsim::FirstViolation().c_str());
  session.ShutDown();
  hostsim::Reset();
}

void QuadGrid1M(benchmark::State& state) { RunScenario(state, [] { return bench::NoisyQuadGrid(1000); }); }
void QuadGrid4M(benchmark::State& state) { RunScenario(state, [] { return bench::NoisyQuadGrid(2000); }); }
void Patches1M(benchmark::State& state) {
  RunScenario(state, [] { return bench::CheckerboardGrid(1000, 8); });
}
void Strip10M(benchmark::State& state) { RunScenario(state, [] { return bench::NoisyStrip(10000000); }); }
void Triangles1M(benchmark::State& state) {
  RunScenario(state, [] { return bench::NoisyTriangleGrid(707); });
}

// Fixed iteration counts: each repetition builds its mesh and starts the
// module once.
BENCHMARK(QuadGrid1M)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(QuadGrid4M)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Patches1M)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Strip10M)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Triangles1M)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
