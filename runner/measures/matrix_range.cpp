/*
 * Repeats, in float and in the command's own evaluation order, the command's inverse of an object
 * matrix, and reports the first step that would fail. FloatInverseProblem checks the determinant
 * first, then the inverse's axes, then its offset; Cross, Dot and Finite serve those steps. It
 * returns an empty string when every check passes.
 */
#include "runner/measures/matrix_range.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace runner {

namespace {

// Each expression is evaluated in float in the order the command evaluates
// it (the build never contracts to fused multiply-adds), so the checks see
// the command's own numbers.
Vector Cross(const Vector& u, const Vector& v) {
  return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

float Dot(const Vector& u, const Vector& v) { return (u.x * v.x + u.y * v.y) + u.z * v.z; }

bool Finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::string Number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", x);
  return text;
}

}  // namespace

std::string FloatInverseProblem(const Matrix& m) {
  const Vector a = m.axisX, b = m.axisY, c = m.axisZ;
  // This grouping expands a . (b x c) differently from the textbook order, and the checks need the
  // command's exact float rounding. The double value below only serves the message, where the
  // float value may already be infinite or 0.
  const float det = (b.x * (a.z * c.y - a.y * c.z) + a.x * (b.y * c.z - b.z * c.y)) +
                    c.x * (a.y * b.z - a.z * b.y);
  // The same determinant in double, for the message.
  const double exact = double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
                       double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                       double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
  const std::string prefix = "--matrix: the command inverts the matrix in float to take flattened "
                             "points back to object space, and ";
  if (std::isinf(det))
    return prefix + "the axes' determinant (" + Number(exact) +
           ") overflows float (largest " + Number(FLT_MAX) +
           "): the inverse would be 0 and take every flattened point to the object's origin. "
           "The axes are too long (a uniform scale must be at most about 6.98e+12)";
  // A uniform scale s gives det = s^3, so (6.98e12)^3 is about 3.4e38 (FLT_MAX) and (2^-42)^3 is
  // 2^-126 (FLT_MIN).
  if (std::fabs(det) < FLT_MIN)
    return prefix + "the axes' determinant (" + Number(exact) + ") is below the smallest normal "
           "float (" + Number(FLT_MIN) + "): " +
           (det == 0 ? "it rounds to 0, and the inverse would be the identity"
                     : "it keeps too few bits, and the inverse would be wrong") +
           ". The axes are too short (a uniform scale must be at least 2^-42, about 2.274e-13)";
  const float r = float(1.0 / double(det));
  const Vector k1 = Cross(b, c), k2 = Cross(c, a), k3 = Cross(a, b);
  // The inverse's rows are k1, k2 and k3 scaled by r, so its axis j gathers component j of each;
  // for example, axisX is (k1.x, k2.x, k3.x) r.
  const Vector axisX = {k1.x * r, k2.x * r, k3.x * r};
  const Vector axisY = {k1.y * r, k2.y * r, k3.y * r};
  const Vector axisZ = {k1.z * r, k2.z * r, k3.z * r};
  if (!Finite(axisX) || !Finite(axisY) || !Finite(axisZ))
    return prefix + "the inverse's axes overflow float (largest " + Number(FLT_MAX) +
           "): the axes' lengths are too far apart";
  const Vector& o = m.offset;
  // The inverse offset is minus the inverse applied to o, with each row's dot product scaled by r.
  const Vector offset = {-Dot(k1, o) * r, -Dot(k2, o) * r, -Dot(k3, o) * r};
  if (!Finite(offset))
    return prefix + "the inverse's offset overflows float (largest " + Number(FLT_MAX) +
           ") on the way: the offset is too large for axes of these lengths";
  return std::string();
}

}  // namespace runner
