// --check TOL: is every selected face flat within TOL, and does the command
// move no point of any region by more than TOL? Both in world units (after
// --matrix). A face's measure is the largest distance of its corners to
// their least-squares plane (see face_flatness.h); a region's, the largest
// distance the command moved a point that it left where it is (a point a
// later region moved again counts for the later one), as the region
// measures find it (RegionRecord::distanceMoved).
#pragma once

#include <cstdint>
#include <vector>

#include "runner/check/face_flatness.h"
#include "runner/check/face_location.h"
#include "runner/mesh/mesh.h"
#include "runner/measures/region_measures.h"
#include "runner/mesh/selection.h"

namespace runner {

struct FaceBeyond {
  FaceLocation location;
  FaceFlatness flatness;
};

struct RegionBeyond {
  int32_t region = 0;  // 0-based, in the command's order
  int32_t seed = 0;    // its first face
  double distanceMoved = 0;
  double distanceBefore = 0;  // its points' largest distance to their plane
};

struct PlanarityCheck {
  double tolerance = 0;
  int64_t facesChecked = 0;    // the selected faces
  int64_t regionsChecked = 0;
  std::vector<FaceBeyond> facesBeyond;      // ascending by face
  std::vector<RegionBeyond> regionsBeyond;  // ascending by region
  bool Passed() const { return facesBeyond.empty() && regionsBeyond.empty(); }
};

// Whether a measure is beyond the tolerance: above it, or no number.
inline bool Beyond(double measure, double tolerance) { return !(measure <= tolerance); }

// Checks the faces of mesh that segments select, placed by matrix, and the
// regions measured. The faces beyond are located in the OBJ text [begin,
// end) that gave the mesh (begin null: none, as for the demo).
PlanarityCheck CheckPlanarity(double tolerance, const Mesh& mesh, const Matrix& matrix,
                              const std::vector<Segment>& segments,
                              const std::vector<RegionRecord>& regions, const char* begin,
                              const char* end);

}  // namespace runner
