/*
 * Walks the selected segments face by face, measuring each face once and keeping those beyond the
 * tolerance with their measures. All kept faces are then located in one call. Regions are checked
 * afterwards against their recorded distance moved.
 */
#include "runner/check/planarity_check.h"

namespace runner {

PlanarityCheck CheckPlanarity(double tolerance, const Mesh& mesh, const Matrix& matrix,
                              const std::vector<Segment>& segments,
                              const std::vector<RegionRecord>& regions, const char* begin,
                              const char* end) {
  PlanarityCheck check;
  check.tolerance = tolerance;
  const ToWorld world(matrix);
  std::vector<int32_t> faces;
  std::vector<FaceFlatness> measures;
  int32_t last = -1;  // segments are ascending and hold whole faces
  for (const Segment& s : segments) {
    // A segment whose first lies after its second selects nothing.
    if (s.first > s.second) continue;
    for (int32_t face = mesh.FaceOf(s.first), lastFace = mesh.FaceOf(s.second); face <= lastFace;
         ++face) {
      // Faces come ascending, so one at or below last was already counted by an earlier segment;
      // last starts at -1 so face 0 passes.
      if (face <= last) continue;
      last = face;
      ++check.facesChecked;
      const FaceFlatness flatness = MeasureFace(mesh, face, world);
      if (!Beyond(flatness.distance, tolerance)) continue;
      faces.push_back(face);
      measures.push_back(flatness);
    }
  }
  // LocateFaces returns locations in the order of faces, which keeps located[i] paired with
  // measures[i].
  std::vector<FaceLocation> located = LocateFaces(mesh, begin, end, faces);
  for (size_t i = 0; i < faces.size(); ++i)
    check.facesBeyond.push_back(FaceBeyond{std::move(located[i]), measures[i]});

  check.regionsChecked = int64_t(regions.size());
  for (size_t r = 0; r < regions.size(); ++r)
    if (Beyond(regions[r].distanceMoved, tolerance))
      check.regionsBeyond.push_back(RegionBeyond{int32_t(r), regions[r].seed,
                                                 regions[r].distanceMoved,
                                                 regions[r].distanceBefore});
  return check;
}

}  // namespace runner
