#include "runner/driver/adjacency_capture.h"

#include "hostsim/hostsim.h"

namespace runner {

// Build and Free are plain function pointers with no context, so they reach the capture through
// this pointer.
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

void AdjacencyCapture::Expect(int32_t polygonCount, const std::vector<Segment>* segments) {
  expected_ = polygonCount;
  segments_ = segments;
  captured_ = false;
  label_ = ServiceCost{};
  build_ = ServiceCost{};
  free_ = ServiceCost{};
  labels_ = RegionLabels{};
}

RegionLabels AdjacencyCapture::Take() {
  captured_ = false;
  return std::move(labels_);
}

HostAdjacency* AdjacencyCapture::Build(int32_t pointCount, const Polygon* polygons,
                                       int32_t polygonCount, HostSelection* selection) {
  const CostMeter meter;
  HostAdjacency* table = active_->hostBuild_(pointCount, polygons, polygonCount, selection);
  active_->build_ += meter.Elapsed();
  active_->built_ = table;
  return table;
}

void AdjacencyCapture::Free(HostAdjacency* table) {
  AdjacencyCapture& self = *active_;
  // Only a live table the module built is read: anything else goes to the
  // host untouched, which judges it.
  if (table != nullptr && table == self.built_) {
    const CostMeter meter;
    auto info = hostsim::Table()->adjacency->AdjacencyPolygonInfo;
    static const std::vector<Segment> kNone;
    try {
      // A negative expected count labels zero polygons, and null segments are read as none.
      self.labels_ = LabelRegions(self.expected_ > 0 ? self.expected_ : 0,
                                  self.segments_ != nullptr ? *self.segments_ : kNone,
                                  [&](int32_t p) -> const int32_t* {
                                    const PolygonAdjacency* record = info(table, p);
                                    return record != nullptr ? record->neighbours : nullptr;
                                  });
      self.captured_ = true;
    } catch (...) {
      // Not through the module: held, as the host's own cells do, and
      // thrown again once Execute has returned.
      hostsim::HoldEscaped(std::current_exception());
    }
    // Cleared so that a later table at the same address is not taken for this one.
    self.built_ = nullptr;
    self.label_ += meter.Elapsed();
  }
  const CostMeter meter;
  self.hostFree_(table);
  self.free_ += meter.Elapsed();
}

}  // namespace runner
