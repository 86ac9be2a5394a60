#include "runner/driver/host_service_clock.h"

#include <sys/resource.h>
#include <time.h>

#include "hostsim/hostsim.h"

namespace runner {

namespace {

int64_t MinorFaults(int who) {
  rusage usage{};
  // A failed query counts as zero faults, so a meter then reports zero rather than failing.
  if (getrusage(who, &usage) != 0) return 0;
  return usage.ru_minflt;
}

int64_t Nanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Example: 2 s and 500 ns become 2000000500 ns.
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

int64_t ThreadPageFaults() { return MinorFaults(RUSAGE_THREAD); }
int64_t ProcessPageFaults() { return MinorFaults(RUSAGE_SELF); }

CostMeter::CostMeter() : startNanoseconds_(Nanoseconds()), startFaults_(ThreadPageFaults()) {}

ServiceCost CostMeter::Elapsed() const {
  return ServiceCost{double(Nanoseconds() - startNanoseconds_) * 1e-9,
                     ThreadPageFaults() - startFaults_};
}

HostServiceClock* HostServiceClock::active_ = nullptr;

HostServiceClock::HostServiceClock() {
  HostTable* table = hostsim::Table();
  // The whole tables are copied before any cell is replaced, so the wrappers and the destructor
  // keep the host's own functions.
  hostGeometry_ = *table->geometry;
  hostDocument_ = *table->document;
  table->geometry->TagDataWritable = &TagDataWritable;
  table->document->UndoBegin = &UndoBegin;
  table->document->UndoAdd = &UndoAdd;
  table->document->UndoEnd = &UndoEnd;
  // The wrappers are plain function pointers with no context argument, so they reach this object
  // through active_.
  active_ = this;
}

HostServiceClock::~HostServiceClock() {
  HostTable* table = hostsim::Table();
  // Only the four replaced cells are restored; the rest of each table was never changed.
  table->geometry->TagDataWritable = hostGeometry_.TagDataWritable;
  table->document->UndoBegin = hostDocument_.UndoBegin;
  table->document->UndoAdd = hostDocument_.UndoAdd;
  table->document->UndoEnd = hostDocument_.UndoEnd;
  active_ = nullptr;
}

void* HostServiceClock::TagDataWritable(HostObject* object, int32_t type, int32_t index) {
  const CostMeter meter;
  void* data = active_->hostGeometry_.TagDataWritable(object, type, index);
  // The wrapper's own timing overhead is counted in the sum along with the host's call.
  active_->costs_.writeChecks += meter.Elapsed();
  return data;
}

int32_t HostServiceClock::UndoBegin(HostDocument* document) {
  const CostMeter meter;
  const int32_t done = active_->hostDocument_.UndoBegin(document);
  active_->costs_.writeChecks += meter.Elapsed();
  return done;
}

int32_t HostServiceClock::UndoAdd(HostDocument* document, int32_t kind, HostObject* object) {
  const CostMeter meter;
  const int32_t done = active_->hostDocument_.UndoAdd(document, kind, object);
  active_->costs_.undoSnapshot += meter.Elapsed();
  return done;
}

int32_t HostServiceClock::UndoEnd(HostDocument* document) {
  const CostMeter meter;
  const int32_t done = active_->hostDocument_.UndoEnd(document);
  active_->costs_.writeChecks += meter.Elapsed();
  return done;
}

}  // namespace runner
