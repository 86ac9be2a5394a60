// The float operation order here is fixed: the normal and centre sums run in
// region order, each vector expression is evaluated left to right as written,
// and square roots go through Normalize. Both variants produce the same bits
// only as long as that order is kept.
//
// The per-polygon arithmetic runs four lanes at a time (lane_math.h on the
// lane layer, lanes.h): the fit takes four polygons of the region at once,
// and the projection a polygon's four corners. Each lane does exactly what
// the scalar helpers would, so the bits are those of one polygon or one
// corner at a time.
#include "command/plane_fit.h"

#include "geometry/lane_math.h"
#include "geometry/vector_math.h"
#include "host/host.h"

namespace {

// The frame order the plane frame is built with: roll, then pitch, then yaw.
const int32_t kPlaneFrameOrder = 3;

// Polygons per group of the fit: one per lane.
const int32_t kLanes = 4;

// A polygon with any corner outside the point array is left out of the fit
// (not counted in the mean) and of the projection.
inline bool CornersInside(const Polygon& polygon, int32_t pointCount) {
  const uint32_t limit = static_cast<uint32_t>(pointCount);
  return static_cast<uint32_t>(polygon.a) < limit && static_cast<uint32_t>(polygon.b) < limit &&
         static_cast<uint32_t>(polygon.c) < limit && static_cast<uint32_t>(polygon.d) < limit;
}

// The region lists its polygons in walk order, which jumps across the
// arrays (a walk up a grid column skips a whole row of polygons and points
// per step). The polygon kPolygonLead entries ahead is requested early, and
// the points of the one kPointLead ahead, whose record is then in cache.
const int32_t kPolygonLead = 16;
const int32_t kPointLead = 8;

// Both prefetch helpers are forced inline: a separate function that does
// nothing but prefetch is judged free of effects by the optimiser, and its
// calls are then deleted before they could be inlined.
__attribute__((always_inline)) inline void PrefetchAhead(const Polygon* polygons,
                                                         const Vector* points, int32_t pointCount,
                                                         const IndexList& region, int32_t k) {
  if (k + kPolygonLead < region.count) __builtin_prefetch(&polygons[region.data[k + kPolygonLead]]);
  if (k + kPointLead < region.count) {
    const Polygon& ahead = polygons[region.data[k + kPointLead]];
    // A hint only, but never an address outside the point array.
    if (CornersInside(ahead, pointCount)) {
      __builtin_prefetch(&points[ahead.a]);
      __builtin_prefetch(&points[ahead.b]);
      __builtin_prefetch(&points[ahead.c]);
      __builtin_prefetch(&points[ahead.d]);
    }
  }
}

// The steady-state hints above start kPolygonLead and kPointLead entries
// late, and a small region (a patch of a few dozen polygons) is cold when its
// fit begins: the records and points of its first entries are requested
// together here, so their misses overlap instead of following one another.
__attribute__((always_inline)) inline void PrefetchRegionStart(const Polygon* polygons,
                                                               const Vector* points,
                                                               int32_t pointCount,
                                                               const IndexList& region) {
  const int32_t polygonEnd = region.count < kPolygonLead ? region.count : kPolygonLead;
  for (int32_t k = 0; k < polygonEnd; ++k) __builtin_prefetch(&polygons[region.data[k]]);
  const int32_t pointEnd = region.count < kPointLead ? region.count : kPointLead;
  for (int32_t k = 0; k < pointEnd; ++k) {
    const Polygon& polygon = polygons[region.data[k]];
    if (CornersInside(polygon, pointCount)) {
      __builtin_prefetch(&points[polygon.a]);
      __builtin_prefetch(&points[polygon.b]);
      __builtin_prefetch(&points[polygon.c]);
      __builtin_prefetch(&points[polygon.d]);
    }
  }
}

// The unit normal and the centre of each polygon of group, as rows
// (x, y, z, 0) in lane order. All four entries are computed; the caller
// uses those it filled.
void FitGroup(const LaneMatrix& world, const Vector* points, const Polygon group[kLanes],
              lanes::Float4 normals[kLanes], lanes::Float4 centres[kLanes]) {
  const Polygon& p0 = group[0];
  const Polygon& p1 = group[1];
  const Polygon& p2 = group[2];
  const Polygon& p3 = group[3];
  const LaneVector wa =
      TransformPoint(world, LoadLanes(points[p0.a], points[p1.a], points[p2.a], points[p3.a]));
  const LaneVector wb =
      TransformPoint(world, LoadLanes(points[p0.b], points[p1.b], points[p2.b], points[p3.b]));
  const LaneVector wc =
      TransformPoint(world, LoadLanes(points[p0.c], points[p1.c], points[p2.c], points[p3.c]));
  const LaneVector wd =
      TransformPoint(world, LoadLanes(points[p0.d], points[p1.d], points[p2.d], points[p3.d]));
  // Diagonals b->d and a->c; for a triangle (c == d) the first is the edge
  // b->c. A zero diagonal gives a zero normal: the polygon adds nothing to
  // the normal but still counts in the centre.
  const LaneVector u = Normalize(Subtract(wd, wb));
  const LaneVector v = Normalize(Subtract(wc, wa));
  LanesToRows(Normalize(Cross(v, u)), normals);
  // A triangle's centre is the mean of three corners, a quad's of four.
  const LaneVector three = Add(Add(wb, wa), wc);
  const LaneVector triangleCentre = Divide(three, lanes::Set1(3.0f));
  const LaneVector quadCentre = Scale(Add(three, wd), lanes::Set1(0.25f));
  const int32_t cs[kLanes] = {p0.c, p1.c, p2.c, p3.c};
  const int32_t ds[kLanes] = {p0.d, p1.d, p2.d, p3.d};
  const lanes::Float4 triangle = lanes::EqualMaskInt(cs, ds);
  LanesToRows(Select(triangle, triangleCentre, quadCentre), centres);
}

// Adds the first count rows to sum, in order.
inline lanes::Float4 SumRows(lanes::Float4 sum, const lanes::Float4 rows[kLanes], int32_t count) {
  for (int32_t i = 0; i < count; ++i) sum = lanes::Add(sum, rows[i]);
  return sum;
}

inline Vector RowVector(lanes::Float4 row) {
  float values[4];
  lanes::Store(values, row);
  const Vector v = {values[0], values[1], values[2]};
  return v;
}

// The plane frame of the region: axisZ the unit normal, offset the centre.
// Counts the polygons that take part into used.
Matrix FitPlane(const Matrix& world, const Polygon* polygons, const Vector* points,
                int32_t pointCount, const IndexList& region, int32_t* used) {
  const LaneMatrix worldLanes = BroadcastMatrix(world);
  // Polygons that take part are gathered in walk order, four at a time; one
  // that is left out takes no lane, so the sums see the same sequence of
  // terms as a polygon-by-polygon loop.
  Polygon group[kLanes];
  int32_t filled = 0;
  lanes::Float4 normals[kLanes];
  lanes::Float4 centres[kLanes];
  lanes::Float4 normalSum = lanes::Zero();
  lanes::Float4 centreSum = lanes::Zero();
  int32_t m = 0;
  PrefetchRegionStart(polygons, points, pointCount, region);
  for (int32_t k = 0; k < region.count; ++k) {
    PrefetchAhead(polygons, points, pointCount, region, k);
    const Polygon polygon = polygons[region.data[k]];
    if (!CornersInside(polygon, pointCount)) continue;
    group[filled++] = polygon;
    ++m;
    if (filled < kLanes) continue;
    FitGroup(worldLanes, points, group, normals, centres);
    normalSum = SumRows(normalSum, normals, kLanes);
    centreSum = SumRows(centreSum, centres, kLanes);
    filled = 0;
  }
  if (filled != 0) {
    // The unfilled lanes repeat a polygon of this group: their results are
    // computed from points that exist and then left out of the sums.
    for (int32_t i = filled; i < kLanes; ++i) group[i] = group[0];
    FitGroup(worldLanes, points, group, normals, centres);
    normalSum = SumRows(normalSum, normals, filled);
    centreSum = SumRows(centreSum, centres, filled);
  }

  // A normal sum of length 0 gives the zero vector, whose angles point the
  // frame's axisZ down the world's y axis: the plane is then horizontal.
  const Vector normal = Normalize(RowVector(normalSum));
  Vector centre = {0.0f, 0.0f, 0.0f};
  if (m != 0) {
    const Vector sum = RowVector(centreSum);
    const float count = static_cast<float>(m);
    centre = {sum.x / count, sum.y / count, sum.z / count};
  }
  Vector angles;
  DirectionToAngles(&angles, &normal);
  Matrix frame;
  AnglesToMatrix(&frame, &angles, kPlaneFrameOrder);
  frame.offset = centre;
  *used = m;
  return frame;
}

// The plane points of four world positions: their frame coordinates with
// the third one dropped, taken back to world space. The 0 * axisZ term
// stays: it decides the bits of -0.0 and of non-numbers.
inline LaneVector ProjectWorld(const LaneMatrix& frame, const LaneMatrix& toFrame,
                               const LaneVector& w) {
  // Only the first two frame coordinates are needed; each is evaluated as
  // TransformPoint evaluates it.
  const LaneVector inPlane = {
      TransformComponent(w, toFrame.axisXx, toFrame.offsetX, toFrame.axisYx, toFrame.axisZx),
      TransformComponent(w, toFrame.axisXy, toFrame.offsetY, toFrame.axisYy, toFrame.axisZy),
      lanes::Zero()};
  return TransformPoint(frame, inPlane);
}

}  // namespace

void FlattenRegion(HostObject* object, const Polygon* polygons, Vector* points,
                   int32_t pointCount, const IndexList& region) {
  // Fetched once per region: the matrix is the same for all its corners.
  const Matrix world = Host().geometry->ObjectGlobalMatrix(object);
  if (points == nullptr || pointCount < 0) pointCount = 0;

  int32_t used = 0;
  const Matrix frame = FitPlane(world, polygons, points, pointCount, region, &used);
  if (used == 0) return;

  // Both inverses are constant over the region; computing them once gives
  // the same values as computing them per corner.
  Matrix toFrame;
  InvertMatrix(&toFrame, &frame);
  Matrix toObject;
  InvertMatrix(&toObject, &world);
  const LaneMatrix worldLanes = BroadcastMatrix(world);
  const LaneMatrix frameLanes = BroadcastMatrix(frame);
  const LaneMatrix toFrameLanes = BroadcastMatrix(toFrame);
  const LaneMatrix toObjectLanes = BroadcastMatrix(toObject);

  for (int32_t k = 0; k < region.count; ++k) {
    PrefetchAhead(polygons, points, pointCount, region, k);
    const Polygon polygon = polygons[region.data[k]];
    if (!CornersInside(polygon, pointCount)) continue;
    // The four corners, one per lane, are all read before any is written: a
    // polygon that names one point twice (a triangle's c and d) sees it
    // unmoved both times. A later polygon reads what this one wrote.
    const LaneVector corners = LoadLanes(points[polygon.a], points[polygon.b],
                                         points[polygon.c], points[polygon.d]);
    const LaneVector inWorld = TransformPoint(worldLanes, corners);
    lanes::Float4 rows[kLanes];
    LanesToRows(TransformPoint(toObjectLanes, ProjectWorld(frameLanes, toFrameLanes, inWorld)), rows);
    StorePoint(&points[polygon.a], rows[0]);
    StorePoint(&points[polygon.b], rows[1]);
    StorePoint(&points[polygon.c], rows[2]);
    StorePoint(&points[polygon.d], rows[3]);
  }
}
