#include "runner/split/corner_tree.h"

#include <algorithm>
#include <cmath>

namespace runner {

CornerTree::CornerTree(const std::vector<Point2>& points, std::vector<uint32_t> members,
                       double margin)
    : margin_(margin), members_(std::move(members)), place_(points.size(), kNone) {
  if (members_.empty()) return;
  // Node k splits its range at the middle, so a node's range follows from
  // its number alone and the tree needs no pointers; nodes are made in
  // order of their numbers, each parent before its halves.
  size_t nodes = 2;
  while (nodes < 2 * (members_.size() / kLeafSize + 1)) nodes *= 2;
  nodes *= 2;
  begin_.assign(nodes, 0), end_.assign(nodes, 0), left_.assign(nodes, 0);
  box_.assign(nodes, Box{0, 0, 0, 0});
  begin_[1] = 0, end_[1] = uint32_t(members_.size());
  for (uint32_t node = 1; node < nodes / 2; ++node) {
    const uint32_t begin = begin_[node], end = end_[node];
    if (end - begin <= kLeafSize) continue;
    Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (uint32_t i = begin; i < end; ++i) box = Union(box, Box{points[members_[i]].x, points[members_[i]].y,
                                                                points[members_[i]].x, points[members_[i]].y});
    const bool alongX = box.x1 - box.x0 >= box.y1 - box.y0;
    const uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(members_.begin() + begin, members_.begin() + middle, members_.begin() + end,
                     [&](uint32_t p, uint32_t q) {
                       return alongX ? points[p].x < points[q].x : points[p].y < points[q].y;
                     });
    begin_[2 * node] = begin, end_[2 * node] = middle;
    begin_[2 * node + 1] = middle, end_[2 * node + 1] = end;
  }
  at_.resize(members_.size());
  for (uint32_t i = 0; i < members_.size(); ++i) place_[members_[i]] = i, at_[i] = points[members_[i]];
  // Boxes and counts from the leaves up.
  for (uint32_t node = uint32_t(nodes) - 1; node >= 1; --node) {
    if (end_[node] == begin_[node] && node != 1) continue;
    if (IsLeaf(node)) {
      box_[node] = LeafBox(node);
      left_[node] = end_[node] - begin_[node];
    } else {
      box_[node] = Union(box_[2 * node], box_[2 * node + 1]);
      left_[node] = left_[2 * node] + left_[2 * node + 1];
    }
  }
}

void CornerTree::Remove(uint32_t corner) {
  if (corner >= place_.size() || place_[corner] == kNone) return;
  const uint32_t place = place_[corner];
  place_[corner] = kNone;
  at_[place] = Point2{NAN, NAN};
  uint32_t node = 1;
  for (;; node = place < end_[2 * node] ? 2 * node : 2 * node + 1) {
    --left_[node];
    if (IsLeaf(node)) break;
  }
  // The boxes on the way shrink to the corners still there, so that a
  // triangle passing where corners have gone is not sent down to them.
  box_[node] = LeafBox(node);
  for (node /= 2; node >= 1; node /= 2) {
    const uint32_t l = 2 * node, r = 2 * node + 1;
    box_[node] = left_[l] == 0 ? box_[r] : left_[r] == 0 ? box_[l] : Union(box_[l], box_[r]);
  }
}

CornerTree::Box CornerTree::LeafBox(uint32_t node) const {
  Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (uint32_t i = begin_[node]; i < end_[node]; ++i)
    if (place_[members_[i]] != kNone) box = Union(box, Box{at_[i].x, at_[i].y, at_[i].x, at_[i].y});
  return box;
}

CornerTree::Box CornerTree::Union(const Box& l, const Box& r) {
  return Box{std::min(l.x0, r.x0), std::min(l.y0, r.y0), std::max(l.x1, r.x1), std::max(l.y1, r.y1)};
}

CornerTree::Triangle CornerTree::Sides(const Point2& a, const Point2& b, const Point2& c) {
  Triangle t;
  t.box = Box{std::min(a.x, std::min(b.x, c.x)), std::min(a.y, std::min(b.y, c.y)),
              std::max(a.x, std::max(b.x, c.x)), std::max(a.y, std::max(b.y, c.y))};
  const Point2* ends[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
  for (int i = 0; i < 3; ++i) {
    t.from[i] = *ends[i][0];
    t.dx[i] = ends[i][1]->x - ends[i][0]->x, t.dy[i] = ends[i][1]->y - ends[i][0]->y;
  }
  return t;
}

bool CornerTree::Meets(const Box& box, const Triangle& t) const {
  const double x0 = box.x0 - margin_, y0 = box.y0 - margin_, x1 = box.x1 + margin_,
               y1 = box.y1 + margin_;
  if (t.box.x1 < x0 || t.box.x0 > x1 || t.box.y1 < y0 || t.box.y0 > y1) return false;
  // Apart when the whole box lies beyond one side (right of it, as the
  // triangle turns counter-clockwise): its corner farthest to the left is.
  for (int i = 0; i < 3; ++i) {
    const double dx = t.dx[i], dy = t.dy[i];
    const double x = dy > 0 ? x0 : x1, y = dx > 0 ? y1 : y0;  // farthest to the left
    if (dx * (y - t.from[i].y) - dy * (x - t.from[i].x) < 0) return false;
  }
  return true;
}

}  // namespace runner
