#include "runner/measures/plane_distance.h"

namespace runner {

namespace {

// Cyclic Jacobi rotations on a symmetric 3x3 matrix a (a scatter matrix:
// its diagonal is not negative); v collects the eigenvectors as columns.
// The sweeps end when what is off the diagonal is below 2^-60 of the trace:
// it then turns an eigenvector by less than rounding does, where the
// eigenvalues are apart. Waiting for exact zeros instead ran all 50 sweeps
// on most noisy point sets, as the rotations' rounding kept the last bits
// off the diagonal alive (6 us per quad, against 0.4 us). The fixed sweep
// limit is far more than the quadratic convergence needs for 3x3.
void Eigen(double a[3][3], double v[3][3]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) v[i][j] = i == j ? 1.0 : 0.0;
  for (int sweep = 0; sweep < 50; ++sweep) {
    const double off = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
    if (off == 0.0 || off <= 0x1p-60 * (a[0][0] + a[1][1] + a[2][2])) return;
    for (int p = 0; p < 2; ++p) {
      for (int q = p + 1; q < 3; ++q) {
        if (a[p][q] == 0.0) continue;
        double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 3; ++k) {  // columns p and q
          double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 3; ++k) {  // rows p and q
          double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < 3; ++k) {
          double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
    }
  }
}

}  // namespace

Point3 LeastSquaresNormal(const double scatter[3][3]) {
  double a[3][3], v[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) a[r][c] = scatter[r][c];
  Eigen(a, v);
  int smallest = 0;
  for (int k = 1; k < 3; ++k)
    if (a[k][k] < a[smallest][smallest]) smallest = k;
  Point3 n{v[0][smallest], v[1][smallest], v[2][smallest]};
  double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (double& x : n) x /= length;
  return n;
}

}  // namespace runner
