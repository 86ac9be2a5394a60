// The lane layer: the build's own form (SSE2, NEON, or the plain one) beside
// the plain four-float form, which is compiled here on every CPU. Every
// operation of both runs on the same awkward inputs (signed zeros,
// subnormals, the largest floats, infinities, NaNs with payloads), lane
// values differing within each call, and the results must agree bit for
// bit: a NaN from arithmetic compares as any NaN (which NaN comes out of two
// NaN operands is the CPU's choice), while masks and bitwise results must
// match exactly. On x86 this is what keeps the plain form, used by CPUs we
// do not build for here, honest.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <climits>
#include <string>
#include <vector>

#include "geometry/lanes.h"
#include "geometry/lanes_scalar.h"
#include "tests/support/float_bits.h"

namespace {

using test_support::Bits;
using test_support::FromBits;

struct Four {
  float v[4];
};

// Both forms behind the same static names, so that one template drives them.
#define FLATTEN_LANE_FORM(Name, ns)                                                      \
  struct Name {                                                                          \
    typedef ns::Float4 F;                                                                \
    /* Lane i from the x of row i: built with the form's own loads and transpose. */     \
    static F Make(const Four& f) {                                                       \
      const float rows[4][3] = {                                                         \
          {f.v[0], 1.0f, 2.0f}, {f.v[1], 1.0f, 2.0f}, {f.v[2], 1.0f, 2.0f}, {f.v[3], 1.0f, 2.0f}}; \
      F x, y, z;                                                                         \
      ns::RowsToLanes(ns::LoadPoint(rows[0]), ns::LoadPoint(rows[1]), ns::LoadPoint(rows[2]), \
                      ns::LoadPoint(rows[3]), &x, &y, &z);                               \
      return x;                                                                          \
    }                                                                                    \
    static Four Out(F x) {                                                               \
      Four r;                                                                            \
      ns::Store(r.v, x);                                                                 \
      return r;                                                                          \
    }                                                                                    \
    static Four Binary(int op, const Four& a, const Four& b) {                           \
      const F x = Make(a), y = Make(b);                                                  \
      switch (op) {                                                                      \
        case kAdd: return Out(ns::Add(x, y));                                            \
        case kSub: return Out(ns::Sub(x, y));                                            \
        case kMul: return Out(ns::Mul(x, y));                                            \
        case kDiv: return Out(ns::Div(x, y));                                            \
        case kEqualMask: return Out(ns::EqualMask(x, y));                                \
        case kAnd: return Out(ns::And(x, y));                                            \
        case kAndNot: return Out(ns::AndNot(x, y));                                      \
        default: return Out(ns::Or(x, y));                                               \
      }                                                                                  \
    }                                                                                    \
    static Four Sqrt(const Four& a) { return Out(ns::Sqrt(Make(a))); }                   \
    static Four Set1(float f) { return Out(ns::Set1(f)); }                               \
    static Four Zero() { return Out(ns::Zero()); }                                       \
    static Four EqualInt(const int32_t a[4], const int32_t b[4]) {                       \
      return Out(ns::EqualMaskInt(a, b));                                                \
    }                                                                                    \
  }

enum { kAdd, kSub, kMul, kDiv, kEqualMask, kAnd, kAndNot, kOr };
const char* const kBinaryNames[] = {"Add", "Sub", "Mul", "Div", "EqualMask", "And", "AndNot", "Or"};

FLATTEN_LANE_FORM(Native, lanes);
FLATTEN_LANE_FORM(Plain, scalar_lanes);

const float kAwkward[] = {
    0.0f, -0.0f, 1.0f, -1.0f, 3.0f, 0.25f, 1.0f / 3.0f, -7.1e-5f, 16777217.0f, 0.1f,
    FromBits(0x00000001u),  // the smallest subnormal
    FromBits(0x807FFFFFu),  // the largest subnormal, negative
    FromBits(0x00800000u),  // the smallest normal
    FromBits(0x7F7FFFFFu),  // the largest float
    FromBits(0xFF7FFFFFu), 1.5e19f, 3.0e-20f,
    FromBits(0x7F800000u), FromBits(0xFF800000u),  // infinities
    FromBits(0x7FC00001u), FromBits(0xFFC12345u),  // quiet NaNs with payloads
};
const size_t kAwkwardCount = sizeof kAwkward / sizeof kAwkward[0];

std::string Show(const Four& f) {
  char text[96];
  snprintf(text, sizeof text, "{0x%08X, 0x%08X, 0x%08X, 0x%08X}", Bits(f.v[0]), Bits(f.v[1]),
           Bits(f.v[2]), Bits(f.v[3]));
  return text;
}

// Exact bits, or a NaN in both where nanMatches says a NaN's bits are free.
bool Same(const Four& a, const Four& b, bool nanMatches) {
  for (int i = 0; i < 4; ++i) {
    if (nanMatches && isnan(a.v[i]) && isnan(b.v[i])) continue;
    if (Bits(a.v[i]) != Bits(b.v[i])) return false;
  }
  return true;
}

bool IsMask(const Four& f) {
  for (int i = 0; i < 4; ++i)
    if (Bits(f.v[i]) != 0u && Bits(f.v[i]) != 0xFFFFFFFFu) return false;
  return true;
}

// Every ordered pair of inputs, four pairs per call in changing lanes.
TEST(GeometryLanes, BinaryOperationsMatchThePlainForm) {
  std::vector<float> left, right;
  for (size_t i = 0; i < kAwkwardCount; ++i)
    for (size_t j = 0; j < kAwkwardCount; ++j) {
      left.push_back(kAwkward[i]);
      right.push_back(kAwkward[j]);
    }
  while (left.size() % 4 != 0) {
    left.push_back(2.0f);
    right.push_back(5.0f);
  }
  // The masks the bitwise operations meet in the module, beside the floats.
  const Four set = {{FromBits(~0u), FromBits(0u), FromBits(~0u), FromBits(0u)}};
  for (int op = kAdd; op <= kOr; ++op) {
    const bool bitwise = op == kAnd || op == kAndNot || op == kOr;
    for (size_t k = 0; k < left.size(); k += 4) {
      Four a, b;
      memcpy(a.v, &left[k], sizeof a.v);
      memcpy(b.v, &right[k], sizeof b.v);
      const Four native = Native::Binary(op, a, b);
      const Four plain = Plain::Binary(op, a, b);
      EXPECT_TRUE(Same(native, plain, !bitwise && op != kEqualMask))
          << kBinaryNames[op] << " of " << Show(a) << " and " << Show(b) << ": native "
          << Show(native) << ", plain " << Show(plain);
      if (op == kEqualMask) {
        EXPECT_TRUE(IsMask(native)) << Show(native);
      }
      if (bitwise) {
        const Four nativeMasked = Native::Binary(op, set, b);
        const Four plainMasked = Plain::Binary(op, set, b);
        EXPECT_TRUE(Same(nativeMasked, plainMasked, false))
            << kBinaryNames[op] << " of mask " << Show(set) << " and " << Show(b)
            << ": native " << Show(nativeMasked) << ", plain " << Show(plainMasked);
      }
    }
  }
}

TEST(GeometryLanes, SquareRootSetAndZeroMatchThePlainForm) {
  for (size_t k = 0; k < kAwkwardCount; ++k) {
    const Four a = {{kAwkward[k], kAwkward[(k + 5) % kAwkwardCount],
                     kAwkward[(k + 11) % kAwkwardCount], kAwkward[(k + 17) % kAwkwardCount]}};
    EXPECT_TRUE(Same(Native::Sqrt(a), Plain::Sqrt(a), true))
        << "Sqrt of " << Show(a) << ": native " << Show(Native::Sqrt(a)) << ", plain "
        << Show(Plain::Sqrt(a));
    EXPECT_TRUE(Same(Native::Set1(kAwkward[k]), Plain::Set1(kAwkward[k]), false))
        << "Set1 of 0x" << std::hex << Bits(kAwkward[k]);
  }
  const Four zero = {{0.0f, 0.0f, 0.0f, 0.0f}};
  EXPECT_TRUE(Same(Native::Zero(), zero, false)) << Show(Native::Zero());
  EXPECT_TRUE(Same(Plain::Zero(), zero, false)) << Show(Plain::Zero());
}

// The triangle test of the plane fit: c == d as int32, per lane.
TEST(GeometryLanes, IntegerEqualityMasksPerLane) {
  const int32_t values[] = {0, -1, 1, INT_MIN, INT_MAX, 7, 0x7F800000, -0x7F800000};
  const size_t count = sizeof values / sizeof values[0];
  for (size_t i = 0; i < count; ++i)
    for (size_t j = 0; j < count; ++j) {
      const int32_t a[4] = {values[i], values[j], values[i], values[j]};
      const int32_t b[4] = {values[j], values[j], values[i], values[i]};
      const Four native = Native::EqualInt(a, b);
      const Four plain = Plain::EqualInt(a, b);
      for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(Bits(native.v[lane]), a[lane] == b[lane] ? 0xFFFFFFFFu : 0u)
            << "lane " << lane << ": " << a[lane] << " vs " << b[lane];
      EXPECT_TRUE(Same(native, plain, false)) << Show(native) << " vs " << Show(plain);
    }
}

// Points are read and written as exactly three floats, at any 4-byte
// address: the words around them stay as they were, lane 3 reads as +0, and
// a transpose there and back gives the rows again, NaN payloads included.
template <class Form>
void CheckPointsAndTransposes(const char* name) {
  SCOPED_TRACE(name);
  // Three points packed back to back from an odd word: none is 8- or
  // 16-byte aligned in every case, and the guard words around them must
  // not change.
  const uint32_t guard = 0xA5A5A5A5u;
  uint32_t words[1 + 4 * 3 + 1];
  words[0] = guard;
  words[13] = guard;
  const uint32_t pattern[12] = {0x3F800000u, 0x80000000u, 0x00000001u, 0x7FC00001u,
                                0xFF800000u, 0x7F7FFFFFu, 0x00000000u, 0xFFC12345u,
                                0x807FFFFFu, 0x40490FDBu, 0xC0000000u, 0x3EAAAAABu};
  memcpy(&words[1], pattern, sizeof pattern);
  float* points = reinterpret_cast<float*>(&words[1]);
  typename Form::F rows[4];
  for (int p = 0; p < 4; ++p) rows[p] = Form::LoadPointOf(points + 3 * p);
  for (int p = 0; p < 4; ++p) {
    const Four row = Form::Out(rows[p]);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Bits(row.v[c]), pattern[3 * p + c]) << p << "," << c;
    EXPECT_EQ(Bits(row.v[3]), 0u) << "lane 3 of point " << p;
  }
  typename Form::F x, y, z;
  Form::RowsToLanesOf(rows, &x, &y, &z);
  const Four columns[3] = {Form::Out(x), Form::Out(y), Form::Out(z)};
  for (int c = 0; c < 3; ++c)
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(Bits(columns[c].v[p]), pattern[3 * p + c]) << "lane " << p << " of column " << c;
  typename Form::F back[4];
  Form::LanesToRowsOf(x, y, z, back);
  uint32_t out[1 + 4 * 3 + 1];
  out[0] = guard;
  out[13] = guard;
  memset(&out[1], 0x5A, 4 * 3 * sizeof(uint32_t));
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(Bits(Form::Out(back[p]).v[3]), 0u) << "lane 3 of row " << p;
    Form::StorePointOf(reinterpret_cast<float*>(&out[1]) + 3 * p, back[p]);
  }
  EXPECT_EQ(out[0], guard);
  EXPECT_EQ(out[13], guard);
  EXPECT_EQ(memcmp(&out[1], pattern, sizeof pattern), 0);
}

#define FLATTEN_LANE_MOVES(Name, Base, ns)                                                \
  struct Name : Base {                                                                    \
    static F LoadPointOf(const float* p) { return ns::LoadPoint(p); }                     \
    static void StorePointOf(float* p, F row) { ns::StorePoint(p, row); }                 \
    static void RowsToLanesOf(const F rows[4], F* x, F* y, F* z) {                        \
      ns::RowsToLanes(rows[0], rows[1], rows[2], rows[3], x, y, z);                       \
    }                                                                                     \
    static void LanesToRowsOf(F x, F y, F z, F rows[4]) { ns::LanesToRows(x, y, z, rows); } \
  }

FLATTEN_LANE_MOVES(NativeMoves, Native, lanes);
FLATTEN_LANE_MOVES(PlainMoves, Plain, scalar_lanes);

TEST(GeometryLanes, PointsAndTransposesKeepEveryBit) {
  CheckPointsAndTransposes<NativeMoves>("native");
  CheckPointsAndTransposes<PlainMoves>("plain");
}

// The last point of a host array ends the allocation: a load or store of it
// must not reach past its 12 bytes (AddressSanitizer sees any access there).
TEST(GeometryLanes, LastPointOfAnExactArray) {
  std::vector<float> point = {1.5f, -2.5f, 4.0f};
  const Four native = Native::Out(lanes::LoadPoint(point.data()));
  const Four plain = Plain::Out(scalar_lanes::LoadPoint(point.data()));
  EXPECT_TRUE(Same(native, plain, false)) << Show(native) << " vs " << Show(plain);
  lanes::StorePoint(point.data(), lanes::Set1(8.0f));
  scalar_lanes::StorePoint(point.data(), scalar_lanes::Set1(8.0f));
  EXPECT_EQ(point, (std::vector<float>{8.0f, 8.0f, 8.0f}));
}

}  // namespace
