#include "runner/split/face_split.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "runner/split/corner_tree.h"
#include "runner/split/max_tree.h"
#include "runner/base/progress.h"

namespace runner {

namespace {

// Below this sine a corner's angle counts as degenerate: its triangle's
// normal would be decided by rounding, and the module weighs every
// polygon's unit normal alike.
constexpr double kDegenerateSine = 1e-9;

constexpr uint32_t kNone = UINT32_MAX;

// Clipped corners between two looks at the clock of the progress line.
constexpr uint32_t kProgressStep = 4096;

bool Same(const Point2& a, const Point2& b) { return a.x == b.x && a.y == b.y; }

// The ring's corners on its own plane, counter-clockwise seen from its
// Newell normal: relative to the first corner, so the numbers stay small.
std::vector<Point2> OnPlane(const std::vector<int32_t>& ring, const std::vector<Vector>& points) {
  const size_t n = ring.size();
  const Vector& o = points[size_t(ring[0])];
  std::vector<double> x(n), y(n), z(n);
  for (size_t i = 0; i < n; ++i) {
    const Vector& p = points[size_t(ring[i])];
    x[i] = double(p.x) - o.x, y[i] = double(p.y) - o.y, z[i] = double(p.z) - o.z;
  }
  double nx = 0, ny = 0, nz = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t j = (i + 1) % n;
    nx += (y[i] - y[j]) * (z[i] + z[j]);
    ny += (z[i] - z[j]) * (x[i] + x[j]);
    nz += (x[i] - x[j]) * (y[i] + y[j]);
  }
  double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(length > 0)) nx = 0, ny = 0, nz = 1, length = 1;  // collapsed: any plane will do
  nx /= length, ny /= length, nz /= length;
  // A unit vector in the plane (e1), and e2 = normal x e1, so that (e1, e2,
  // normal) is right-handed and the ring runs counter-clockwise.
  double ex, ey, ez;
  if (std::fabs(nx) <= std::fabs(ny) && std::fabs(nx) <= std::fabs(nz))
    ex = 0, ey = nz, ez = -ny;
  else if (std::fabs(ny) <= std::fabs(nz))
    ex = -nz, ey = 0, ez = nx;
  else
    ex = ny, ey = -nx, ez = 0;
  double e = std::sqrt(ex * ex + ey * ey + ez * ez);
  ex /= e, ey /= e, ez /= e;
  const double fx = ny * ez - nz * ey, fy = nz * ex - nx * ez, fz = nx * ey - ny * ex;
  std::vector<Point2> flat(n);
  for (size_t i = 0; i < n; ++i)
    flat[i] = Point2{x[i] * ex + y[i] * ey + z[i] * ez, x[i] * fx + y[i] * fy + z[i] * fz};
  return flat;
}

// The sine of the corner's angle, signed: positive when convex.
double CornerSine(const Point2& a, const Point2& b, const Point2& c) {
  const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
  const double lengths = std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy);
  return lengths > 0 ? (ux * vy - uy * vx) / lengths : 0.0;
}

// The ring as ear clipping starts from it, made before the clipper that
// keeps it: each corner's neighbours and sine, and the corners that can
// block an ear, by their position.
//
// Only corners that were not convex at the start can block an ear: in a face
// that does not cross itself, a triangle of a convex corner that holds any
// other corner holds one whose angle is 180 degrees or more, and clipping
// ears only makes angles smaller.
struct StartingRing {
  std::vector<uint32_t> next, prev;
  std::vector<double> sine;
  // One blocking corner per position, the members of the tree of boxes:
  // whether a corner lies in a triangle depends only on where it is, and a
  // face may pass through one point many times.
  std::vector<uint32_t> spots;
  // spot[k]: a blocking corner's position, as its member of the tree (kNone:
  // k does not block); blockersAt[spot]: the blocking corners there.
  std::vector<uint32_t> spot, blockersAt;
  double margin = 0;  // a corner rounded onto a triangle's side must still be found in its cell
};

StartingRing StartRing(const std::vector<Point2>& flat) {
  const uint32_t n = uint32_t(flat.size());
  StartingRing ring;
  ring.next.resize(n), ring.prev.resize(n), ring.sine.resize(n);
  ring.spot.assign(n, kNone), ring.blockersAt.assign(n, 0);
  std::vector<uint32_t> blockers;
  for (uint32_t i = 0; i < n; ++i) {
    ring.next[i] = i + 1 == n ? 0 : i + 1, ring.prev[i] = i == 0 ? n - 1 : i - 1;
    ring.sine[i] = CornerSine(flat[ring.prev[i]], flat[i], flat[ring.next[i]]);
    if (!(ring.sine[i] > kDegenerateSine)) blockers.push_back(i);
  }
  std::sort(blockers.begin(), blockers.end(), [&](uint32_t p, uint32_t q) {
    const Point2 &a = flat[p], &b = flat[q];
    return a.x < b.x || (a.x == b.x && (a.y < b.y || (a.y == b.y && p < q)));
  });
  for (uint32_t k : blockers) {
    if (ring.spots.empty() || !Same(flat[ring.spots.back()], flat[k])) ring.spots.push_back(k);
    ring.spot[k] = ring.spots.back();
    ++ring.blockersAt[ring.spots.back()];
  }
  double extent = 0;
  for (const Point2& p : flat) extent = std::max(extent, std::max(std::fabs(p.x), std::fabs(p.y)));
  ring.margin = extent * 1e-9;
  return ring;
}

// The corners each blocking position holds back: a corner's ear waits on
// one position (its witness), and each position lists the corners waiting
// on it, linked through the corners themselves.
class Watchers {
 public:
  explicit Watchers(uint32_t n) : corners_(n) {}

  // The first corner waiting on position k, or kNone.
  uint32_t FirstOn(uint32_t k) const { return corners_[k].first; }

  void Watch(uint32_t v, uint32_t blocker) {
    Corner& corner = corners_[v];
    const uint32_t first = corners_[blocker].first;
    corner.witness = blocker;
    corner.next = first, corner.prev = kNone;
    if (first != kNone) corners_[first].prev = v;
    corners_[blocker].first = v;
  }

  void Unwatch(uint32_t v) {
    Corner& corner = corners_[v];
    if (corner.witness == kNone) return;
    if (corner.prev != kNone)
      corners_[corner.prev].next = corner.next;
    else
      corners_[corner.witness].first = corner.next;
    if (corner.next != kNone) corners_[corner.next].prev = corner.prev;
    corner.witness = kNone;
  }

 private:
  struct Corner {
    uint32_t witness = kNone;  // the position (its member of the tree) blocking this corner's ear
    uint32_t first = kNone;    // as a position: the first corner it blocks
    uint32_t next = kNone, prev = kNone;  // the other corners waiting on this one's witness
  };
  std::vector<Corner> corners_;
};

// Ear clipping that keeps every corner's state up to date, so that the next
// ear is found without scanning: a convex corner is an ear, or it records one
// corner lying in its triangle (its witness) and is judged again only when
// that corner is clipped or its own neighbours change. The first ear at or
// after a place in the ring is then a look-up, as is the most convex corner.
// The corners that can block an ear are kept in a tree of boxes.
class EarClipper {
 public:
  EarClipper(const std::vector<Point2>& flat, SplitProgress* progress)
      : EarClipper(flat, StartRing(flat), progress) {}

  template <typename Piece>
  void Run(Piece emit) {
    uint32_t left = n_, v = 0, clipped = 0;
    while (left > 3) {
      uint32_t ear = NextEar(v);
      if (ear == kNone) ear = MostConvex(v);
      const uint32_t a = prev_[ear], c = next_[ear];
      emit(a, ear, c);
      const uint32_t emptied = Clip(ear);
      if (--left > 3) {
        Judge(a);
        Judge(c);
        // The corners whose triangle the clipped one's position blocked.
        if (emptied != kNone)
          while (watchers_.FirstOn(emptied) != kNone) Judge(watchers_.FirstOn(emptied));
      }
      v = c;
      if (progress_ != nullptr && ++clipped % kProgressStep == 0)
        progress_->shown.Update(progress_->done + clipped);
    }
    emit(prev_[v], v, next_[v]);
  }

 private:
  EarClipper(const std::vector<Point2>& flat, StartingRing&& ring, SplitProgress* progress)
      : flat_(flat),
        n_(uint32_t(flat.size())),
        next_(std::move(ring.next)),
        prev_(std::move(ring.prev)),
        sine_(std::move(ring.sine)),
        spot_(std::move(ring.spot)),
        blockersAt_(std::move(ring.blockersAt)),
        watchers_(uint32_t(flat.size())),
        ears_(flat.size(), 0),
        blockers_(flat, std::move(ring.spots), ring.margin),
        progress_(progress) {
    for (uint32_t i = 0; i < n_; ++i) Judge(i);
  }

  // An ear at v: convex, not degenerate, and holding no blocker that is not
  // at one of its own corners' positions.
  void Judge(uint32_t v) {
    watchers_.Unwatch(v);
    const uint32_t a = prev_[v], c = next_[v];
    const Point2 &pa = flat_[a], &pv = flat_[v], &pc = flat_[c];
    sine_[v] = CornerSine(pa, pv, pc);
    if (mostConvex_ != nullptr) mostConvex_->Set(v, Convexity(v));
    bool ear = false;
    if (sine_[v] > kDegenerateSine) {
      // A corner at one of the triangle's own corners' positions (those
      // corners themselves included) does not block it.
      const uint32_t blocker = blockers_.Find(pa, pv, pc, [&](uint32_t k) {
        const Point2& p = flat_[k];
        return !Same(p, pa) && !Same(p, pv) && !Same(p, pc);
      });
      if (blocker == kNone)
        ear = true;
      else
        watchers_.Watch(v, blocker);
    }
    ears_.Set(v, ear ? 1 : 0);  // an unchanged value stops at the first parent
  }

  // Takes the ear out of the ring; returns its position's member of the
  // tree when no blocking corner is left there, else kNone.
  uint32_t Clip(uint32_t ear) {
    const uint32_t a = prev_[ear], c = next_[ear];
    next_[a] = c, prev_[c] = a;
    watchers_.Unwatch(ear);
    ears_.Set(ear, 0);
    if (mostConvex_ != nullptr) mostConvex_->Set(ear, kGone);
    const uint32_t spot = spot_[ear];
    if (spot == kNone || --blockersAt_[spot] > 0) return kNone;
    blockers_.Remove(spot);
    return spot;
  }

  uint32_t NextEar(uint32_t from) const {
    size_t ear = ears_.FirstAtLeast(from, 1);
    if (ear == ears_.kNone) ear = ears_.FirstAtLeast(0, 1);
    return ear == ears_.kNone ? kNone : uint32_t(ear);
  }

  // The corner of the largest sine, the first of equals from `from` on;
  // the tree of sines is made the first time a face needs it.
  uint32_t MostConvex(uint32_t from) {
    if (mostConvex_ == nullptr) {
      mostConvex_ = std::make_unique<MaxTree<double>>(n_, kGone);
      for (uint32_t i = 0; i < n_; ++i)
        if (next_[prev_[i]] == i) mostConvex_->Set(i, Convexity(i));  // still in the ring
    }
    const double after = mostConvex_->Max(from, n_), before = mostConvex_->Max(0, from);
    return uint32_t(after >= before ? mostConvex_->FirstAtLeast(from, after)
                                    : mostConvex_->FirstAtLeast(0, before));
  }

  // A sine that is not a number counts below every other.
  double Convexity(uint32_t v) const { return sine_[v] == sine_[v] ? sine_[v] : -1.5; }

  static constexpr double kGone = -std::numeric_limits<double>::infinity();

  const std::vector<Point2>& flat_;
  const uint32_t n_;
  std::vector<uint32_t> next_, prev_;
  std::vector<double> sine_;
  std::vector<uint32_t> spot_, blockersAt_;  // as StartingRing's
  Watchers watchers_;
  MaxTree<uint8_t> ears_;
  CornerTree blockers_;
  std::unique_ptr<MaxTree<double>> mostConvex_;
  SplitProgress* progress_;
};

}  // namespace

void SplitFace(const int32_t* corners, size_t count, const std::vector<Vector>& points,
               std::vector<Polygon>& out, SplitProgress* progress) {
  std::vector<int32_t> ring;
  ring.reserve(count);
  for (size_t i = 0; i < count; ++i)
    if (ring.empty() || ring.back() != corners[i]) ring.push_back(corners[i]);
  while (ring.size() > 1 && ring.back() == ring.front()) ring.pop_back();
  if (ring.size() > 4) {
    const std::vector<Point2> flat = OnPlane(ring, points);
    EarClipper clipper(flat, progress);
    clipper.Run([&](uint32_t a, uint32_t b, uint32_t c) {
      out.push_back(Polygon{ring[a], ring[b], ring[c], ring[c]});
    });
  } else if (ring.size() == 4) {
    out.push_back(Polygon{ring[0], ring[1], ring[2], ring[3]});
  } else {
    const int32_t a = ring[0], b = ring.size() > 1 ? ring[1] : a, c = ring.size() > 2 ? ring[2] : b;
    out.push_back(Polygon{a, b, c, c});
  }
  if (progress != nullptr) progress->done += count;
}

}  // namespace runner
