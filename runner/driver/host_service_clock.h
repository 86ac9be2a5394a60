// Whose time and whose first touches lie within Execute: the stand-in host
// serves the module inside the call (the neighbour table, the undo
// snapshot, the checks of the module's point writes),
// and that is the host's cost, not the module's. The runner wraps those
// cells of the host table, as AdjacencyCapture wraps the neighbour table's:
// the module's calls reach the host unchanged, and each one is timed and
// its minor page faults counted on the calling thread.
//
// The cells the module calls per polygon, per segment or per region (a
// neighbour record, a selection segment, its memory blocks) stay unwrapped:
// timing them would cost more than they do (metering the memory cells made
// Execute ten times slower on 300,000 one-face regions), and they count as
// the module's own time, as in the bench.
#pragma once

#include <cstdint>

#include "host/host_table.h"

namespace runner {

// Wall time and minor page faults of the calling thread.
struct ServiceCost {
  double seconds = 0;
  int64_t pageFaults = 0;
  ServiceCost& operator+=(const ServiceCost& other) {
    seconds += other.seconds;
    pageFaults += other.pageFaults;
    return *this;
  }
};

// The thread's minor page faults so far (getrusage, RUSAGE_THREAD).
int64_t ThreadPageFaults();
// The process's minor page faults so far (RUSAGE_SELF).
int64_t ProcessPageFaults();

// Measures the time and page faults of a stretch of the calling thread.
class CostMeter {
 public:
  CostMeter();
  ServiceCost Elapsed() const;

 private:
  int64_t startNanoseconds_;
  int64_t startFaults_;
};

struct HostServiceCosts {
  ServiceCost undoSnapshot;  // UndoAdd: the snapshot, and its check of the points before it
  ServiceCost writeChecks;  // TagDataWritable, UndoBegin, UndoEnd: hashing the points
};

class HostServiceClock {
 public:
  HostServiceClock();   // installs the wrappers
  ~HostServiceClock();  // puts the host's cells back
  HostServiceClock(const HostServiceClock&) = delete;
  HostServiceClock& operator=(const HostServiceClock&) = delete;

  void Reset() { costs_ = HostServiceCosts{}; }
  const HostServiceCosts& Costs() const { return costs_; }

 private:
  static HostServiceClock* active_;
  static void* TagDataWritable(HostObject* object, int32_t type, int32_t index);
  static int32_t UndoBegin(HostDocument* document);
  static int32_t UndoAdd(HostDocument* document, int32_t kind, HostObject* object);
  static int32_t UndoEnd(HostDocument* document);

  GeometryTable hostGeometry_{};
  DocumentTable hostDocument_{};
  HostServiceCosts costs_;
};

}  // namespace runner
