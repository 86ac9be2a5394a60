// Finds the regions on the neighbour table the module builds during
// Execute, so that the report's regions come from exactly the table the
// command walked, without building it a second time or copying it. The
// runner wraps the stand-in host's AdjacencyBuild and AdjacencyFree cells:
// the module's calls reach the host unchanged, and just before the module
// frees the table it built, the runner labels the regions on it, reading its
// records through the host's own AdjacencyPolygonInfo.
#pragma once

#include <cstdint>
#include <exception>

#include "runner/driver/host_service_clock.h"
#include "runner/measures/region_measures.h"

namespace runner {

class AdjacencyCapture {
 public:
  AdjacencyCapture();   // installs the wrappers
  ~AdjacencyCapture();  // puts the host's cells back
  AdjacencyCapture(const AdjacencyCapture&) = delete;
  AdjacencyCapture& operator=(const AdjacencyCapture&) = delete;

  // The next table the module frees has records for polygonCount polygons,
  // of which segments are selected (kept by the caller until then).
  void Expect(int32_t polygonCount, const std::vector<Segment>* segments);
  // True when regions were labelled since Expect.
  bool Captured() const { return captured_; }
  RegionLabels Take();
  // Labelling, which lies within the Execute call: the runner's own work.
  const ServiceCost& LabelCost() const { return label_; }
  // The host building tables since Expect, and freeing them.
  const ServiceCost& BuildCost() const { return build_; }
  const ServiceCost& FreeCost() const { return free_; }

 private:
  static AdjacencyCapture* active_;
  static HostAdjacency* Build(int32_t pointCount, const Polygon* polygons, int32_t polygonCount,
                              HostSelection* selection);
  static void Free(HostAdjacency* table);

  HostAdjacency* (*hostBuild_)(int32_t, const Polygon*, int32_t, HostSelection*) = nullptr;
  void (*hostFree_)(HostAdjacency*) = nullptr;
  HostAdjacency* built_ = nullptr;  // the table the module built last and has not freed
  int32_t expected_ = 0;
  const std::vector<Segment>* segments_ = nullptr;
  bool captured_ = false;
  ServiceCost label_, build_, free_;
  RegionLabels labels_;
};

}  // namespace runner
