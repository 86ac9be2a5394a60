/*
 * Rejects a run whose result holds any point with an infinite or not-a-number coordinate, before
 * anything is written. For each job, CheckJob first marks the bad points; only when there is one
 * does it map them to the report's regions through the polygons' corners and the region label of
 * each polygon, then throws one ModuleError that names the first bad point, its region and how
 * many more regions and points are affected.
 */
#include "runner/driver/finite_result.h"

#include <cmath>
#include <string>

#include "runner/base/failure.h"
#include "runner/base/vector_text.h"

namespace runner {

namespace {

bool Finite(const Vector& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

void CheckJob(const Job& job, const JobResult& done) {
  const std::vector<Vector>& points = done.points;
  std::vector<bool> bad(points.size(), false);
  size_t badCount = 0, first = points.size();
  for (size_t i = 0; i < points.size(); ++i) {
    if (Finite(points[i])) continue;
    bad[i] = true;
    // first keeps the lowest bad index: with points 5, 9 and 12 bad, first is 5 and badCount ends
    // at 3.
    if (badCount++ == 0) first = i;
  }
  if (badCount == 0) return;

  // The regions holding such points, in the report's numbering.
  const std::vector<Polygon>& polygons = job.mesh->polygons;
  const std::vector<int32_t>& label = done.regions.of;
  std::vector<bool> regionHit(done.regions.Count(), false);
  int32_t firstRegion = -1;
  // Stops at the shorter of the polygon and label lists; a negative label leaves the polygon
  // outside every region.
  for (size_t p = 0; p < polygons.size() && p < label.size(); ++p) {
    if (label[p] < 0) continue;
    for (int32_t corner : {polygons[p].a, polygons[p].b, polygons[p].c, polygons[p].d}) {
      // Corners out of range are skipped, and the repeated corner of a triangle stored as a quad
      // only sets the same flag again.
      if (corner < 0 || size_t(corner) >= points.size() || !bad[size_t(corner)]) continue;
      regionHit[size_t(label[p])] = true;
      // The region of the first bad point comes from the lowest-numbered polygon that uses it.
      if (size_t(corner) == first && firstRegion < 0) firstRegion = label[p];
    }
  }
  size_t regionsHit = 0;
  for (bool hit : regionHit) regionsHit += hit;

  std::string where;
  if (firstRegion >= 0) {
    where = "in region " + std::to_string(firstRegion + 1) + " (seed face " +
            std::to_string(job.mesh->FaceOf(done.regions.seeds[size_t(firstRegion)])) + ")";
    if (regionsHit > 1)
      where += " and " + std::to_string(regionsHit - 1) + " more " +
               (regionsHit == 2 ? "region" : "regions");
  } else {
    where = "outside every region";
  }
  throw ModuleError(job.name + ": the command's result is not finite " + where + ": point " +
                    std::to_string(first) + " became " + VectorText(points[first]) +
                    (badCount > 1 ? " (" + std::to_string(badCount) + " points are not finite)"
                                  : std::string()) +
                    "; nothing was written");
}

}  // namespace

void CheckFiniteResult(const std::vector<Job>& jobs, const ModuleRunResult& result) {
  // Jobs beyond the shorter of the two lists are not checked.
  for (size_t i = 0; i < jobs.size() && i < result.jobs.size(); ++i) CheckJob(jobs[i], result.jobs[i]);
}

}  // namespace runner
