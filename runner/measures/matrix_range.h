// Whether the command can invert an object matrix in its float arithmetic.
// It takes flattened points back to object space through the inverse it
// computes in float: the determinant a . (b x c), its reciprocal (through
// double), and the adjugate's rows b x c, c x a, a x b times the reciprocal.
// A determinant that is not a normal float (it rounds to 0, loses its
// precision as a subnormal, or overflows so that the inverse becomes 0) or
// an inverse with an infinite entry makes every moved point wrong, whatever
// the mesh.
#pragma once

#include <string>

#include "host/host_types.h"

namespace runner {

// Empty when the command's float inverse of m is usable; otherwise why not,
// as the message of a usage error.
std::string FloatInverseProblem(const Matrix& m);

}  // namespace runner
