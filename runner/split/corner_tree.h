// The corners of a face on its plane that may block an ear, in a tree of
// boxes (each box split in two at the median of its longer side, down to a
// few corners): a triangle visits only the boxes that meet it, so a long
// thin triangle costs about the boxes along its sides, not its length or
// its bounding box. Removing a corner empties boxes, which are then skipped.
#pragma once

#include <cstdint>
#include <vector>

namespace runner {

struct Point2 {
  double x, y;
};

inline double Cross(const Point2& o, const Point2& a, const Point2& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// p inside the triangle abc (counter-clockwise) or on its boundary.
inline bool InTriangleOrOnIt(const Point2& p, const Point2& a, const Point2& b, const Point2& c) {
  return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

class CornerTree {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // members: indices into points. margin widens every box, so that a corner
  // on a triangle's side is found whatever the rounding.
  CornerTree(const std::vector<Point2>& points, std::vector<uint32_t> members, double margin);

  void Remove(uint32_t corner);

  // The first member in the triangle abc (counter-clockwise) or on it for
  // which accept(member) is true, or kNone.
  template <typename Accept>
  uint32_t Find(const Point2& a, const Point2& b, const Point2& c, Accept accept) const;

 private:
  struct Box {
    double x0, y0, x1, y1;
  };
  static constexpr uint32_t kLeafSize = 8;

  Box LeafBox(uint32_t node) const;  // of the members still there
  static Box Union(const Box& l, const Box& r);
  // A triangle's box and sides, worked out once per search.
  struct Triangle {
    Box box;
    Point2 from[3];
    double dx[3], dy[3];
  };
  static Triangle Sides(const Point2& a, const Point2& b, const Point2& c);
  bool Meets(const Box& box, const Triangle& t) const;
  bool IsLeaf(uint32_t node) const { return end_[node] - begin_[node] <= kLeafSize; }

  double margin_;
  std::vector<uint32_t> members_;  // in tree order: every node holds a range
  std::vector<uint32_t> place_;    // a corner's place in members_, or kNone when gone
  std::vector<Point2> at_;         // members' points in tree order, not numbers when gone
  // Nodes 1, 2, 3, ...: node k's halves are 2k and 2k + 1.
  std::vector<uint32_t> begin_, end_, left_;  // left_: members still there
  std::vector<Box> box_;
};

template <typename Accept>
uint32_t CornerTree::Find(const Point2& a, const Point2& b, const Point2& c, Accept accept) const {
  if (members_.empty()) return kNone;
  uint32_t stack[64];  // a balanced tree of 2^32 members is 32 deep
  uint32_t depth = 0;
  stack[depth++] = 1;
  const Triangle triangle = Sides(a, b, c);
  while (depth > 0) {
    const uint32_t node = stack[--depth];
    if (left_[node] == 0 || !Meets(box_[node], triangle)) continue;
    if (IsLeaf(node)) {
      // A gone member's point is not a number and never in a triangle.
      for (uint32_t i = begin_[node]; i < end_[node]; ++i)
        if (InTriangleOrOnIt(at_[i], a, b, c) && accept(members_[i])) return members_[i];
    } else {
      stack[depth++] = 2 * node + 1;
      stack[depth++] = 2 * node;
    }
  }
  return kNone;
}

}  // namespace runner
