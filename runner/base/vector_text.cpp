/*
 * Formats a vector as "(x, y, z)", each float given nine significant digits.
 */
#include "runner/base/vector_text.h"

#include <cmath>
#include <cstdio>

namespace runner {

namespace {

std::string NumberText(float x) {
  // NaN is caught before snprintf, which could print a sign.
  if (std::isnan(x)) return "nan";
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", double(x));
  return text;
}

}  // namespace

std::string VectorText(const Vector& v) {
  return "(" + NumberText(v.x) + ", " + NumberText(v.y) + ", " + NumberText(v.z) + ")";
}

}  // namespace runner
