// Keeps a copy of the neighbour table the module builds during Execute, so
// that the report's regions come from exactly the table the command walked,
// without building it a second time. The runner wraps the stand-in host's
// AdjacencyBuild and AdjacencyFree cells: the module's calls reach the host
// unchanged, and just before the module frees the table it built, the
// runner reads its records through the host's own AdjacencyPolygonInfo.
// The wrapped AdjacencyBuild is also where the host's build is timed.
#pragma once

#include <cstdint>

#include "hostsim/hostsim.h"

namespace runner {

class AdjacencyCapture {
 public:
  AdjacencyCapture();   // installs the wrappers
  ~AdjacencyCapture();  // puts the host's cells back
  AdjacencyCapture(const AdjacencyCapture&) = delete;
  AdjacencyCapture& operator=(const AdjacencyCapture&) = delete;

  // The next table the module frees has records for polygonCount polygons.
  void Expect(int32_t polygonCount);
  // True when a table was copied since Expect.
  bool Captured() const { return captured_; }
  hostsim::AdjacencyEntries Take();
  // Time spent copying, which lies within the Execute call.
  double CopySeconds() const { return copySeconds_; }
  // Wall time the host spent building tables since Expect.
  double BuildSeconds() const { return buildSeconds_; }

 private:
  static AdjacencyCapture* active_;
  static HostAdjacency* Build(int32_t pointCount, const Polygon* polygons, int32_t polygonCount,
                              HostSelection* selection);
  static void Free(HostAdjacency* table);

  HostAdjacency* (*hostBuild_)(int32_t, const Polygon*, int32_t, HostSelection*) = nullptr;
  void (*hostFree_)(HostAdjacency*) = nullptr;
  HostAdjacency* built_ = nullptr;  // the table the module built last and has not freed
  int32_t expected_ = 0;
  bool captured_ = false;
  double copySeconds_ = 0;
  double buildSeconds_ = 0;
  hostsim::AdjacencyEntries entries_;
};

}  // namespace runner
