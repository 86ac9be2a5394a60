// Four single-precision lanes: the one place where the module reaches for a
// CPU's vector instructions. lane_math.h and the plane fit use only the names
// of the namespace `lanes`, which is one of
//   sse2_lanes    x86, 64- and 32-bit (lanes_sse2.h)
//   neon_lanes    64-bit ARM (lanes_neon.h)
//   scalar_lanes  any other CPU, four plain floats (lanes_scalar.h)
// Every form gives the same bits: each lane of an add, subtract, multiply,
// divide or square root is one correctly rounded single-precision operation,
// and nothing is contracted, estimated or reordered. Defining
// FLATTEN_SCALAR_LANES selects the plain form on any CPU.
//
// Each form offers:
//   Float4                     four floats; a mask has all bits of a lane
//                              set or none
//   Set1(f), Zero()            f, or +0, in every lane
//   Add, Sub, Mul, Div, Sqrt   lane by lane, rounded to single precision
//   EqualMask(a, b)            lanes where a == b as floats (-0 == +0, NaN
//                              equals nothing)
//   EqualMaskInt(a, b)         lanes where the int32 a[i] == b[i]
//   And(a, b), Or(a, b)        bitwise
//   AndNot(mask, b)            bitwise ~mask & b
//   LoadPoint(xyz)             (x, y, z, 0) of three floats, read as 8 + 4
//                              bytes: no alignment, nothing past z
//   StorePoint(xyz, row)       lanes 0 to 2 of row, written as 8 + 4 bytes
//   RowsToLanes(r0..r3, x, y, z)  lanes 0 to 2 of four rows, transposed
//   LanesToRows(x, y, z, rows) rows[i] = (x[i], y[i], z[i], 0)
//   Store(out, v)              the four lanes into out[0..3]
#pragma once

#if defined(FLATTEN_SCALAR_LANES)
#include "geometry/lanes_scalar.h"
namespace lanes = scalar_lanes;
#elif defined(__SSE2__)
#include "geometry/lanes_sse2.h"
namespace lanes = sse2_lanes;
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include "geometry/lanes_neon.h"
namespace lanes = neon_lanes;
#else
#include "geometry/lanes_scalar.h"
namespace lanes = scalar_lanes;
#endif
