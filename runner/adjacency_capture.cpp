/*
 * While an instance lives, the simulated host's adjacency build and free cells point at its static
 * forwarders, which reach it through active_. Build passes the call to the host's builder, times
 * it and remembers the table. Free copies each polygon's four neighbours before handing the table
 * to the host's free. Expected order: construct, Expect with the polygon count, run the module,
 * Take.
 */
#include "runner/adjacency_capture.h"

#include <chrono>

#include "hostsim/hostsim.h"

namespace runner {

// Set by the constructor and cleared by the destructor; the forwarders dereference it without a
// check.
AdjacencyCapture* AdjacencyCapture::active_ = nullptr;

AdjacencyCapture::AdjacencyCapture() {
  AdjacencyTable* cells = hostsim::Table()->adjacency;
  hostBuild_ = cells->AdjacencyBuild;
  hostFree_ = cells->AdjacencyFree;
  cells->AdjacencyBuild = &Build;
  cells->AdjacencyFree = &Free;
  active_ = this;
}

AdjacencyCapture::~AdjacencyCapture() {
  AdjacencyTable* cells = hostsim::Table()->adjacency;
  cells->AdjacencyBuild = hostBuild_;
  cells->AdjacencyFree = hostFree_;
  active_ = nullptr;
}

void AdjacencyCapture::Expect(int32_t polygonCount) {
  expected_ = polygonCount;
  captured_ = false;
  copySeconds_ = 0;
  buildSeconds_ = 0;
  // Resets between runs; the two timings accumulate over every build and free until then.
  entries_.clear();
}

hostsim::AdjacencyEntries AdjacencyCapture::Take() {
  captured_ = false;
  return std::move(entries_);
}

HostAdjacency* AdjacencyCapture::Build(int32_t pointCount, const Polygon* polygons,
                                       int32_t polygonCount, HostSelection* selection) {
  const auto start = std::chrono::steady_clock::now();
  HostAdjacency* table = active_->hostBuild_(pointCount, polygons, polygonCount, selection);
  active_->buildSeconds_ +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  active_->built_ = table;
  return table;
}

void AdjacencyCapture::Free(HostAdjacency* table) {
  AdjacencyCapture& self = *active_;
  // Only a live table the module built is read: anything else goes to the
  // host untouched, which judges it.
  if (table != nullptr && table == self.built_) {
    auto start = std::chrono::steady_clock::now();
    auto info = hostsim::Table()->adjacency->AdjacencyPolygonInfo;
    // A zero or negative expected count leaves no entries; a count of 3 gives three rows of four.
    self.entries_.resize(size_t(self.expected_ > 0 ? self.expected_ : 0));
    for (int32_t i = 0; i < self.expected_; ++i) {
      const PolygonAdjacency* record = info(table, i);
      for (int j = 0; j < 4; ++j)
        self.entries_[size_t(i)][size_t(j)] = record != nullptr ? record->neighbours[j] : -1;
    }
    self.captured_ = true;
    // Cleared so that a repeated free of the same pointer is not copied again.
    self.built_ = nullptr;
    self.copySeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  self.hostFree_(table);
}

}  // namespace runner
