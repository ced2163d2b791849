// Trilinear facets when one or two factors cross zero. The one-signed
// factors are reflected to be nonnegative and take the x (and y) roles, the
// mixed ones the z (and y) roles; each row is the plane through four
// vertices of the box, so it is exact there and valid over the box. With
// two mixed factors the order of y and z and the choice between two sets of
// concave facets follow the vertex sums.
#include <utility>

#include "global/multilinear/tlt.h"

namespace {

struct Row {
  double ca, cb, cc, d;
  char type;
};

// Roles (x, y, z) by the index of the mixed factors, in list order.
void roles(int P, int *ix, int *iy, int *iz) {
  switch (P) {
    case 1: case 3: *ix = 2, *iy = 1, *iz = 0; return;
    case 2: *ix = 0, *iy = 2, *iz = 1; return;
    case 5: *ix = 1, *iy = 0, *iz = 2; return;
    default: *ix = 0, *iy = 1, *iz = 2; return;  // 4 and 6
  }
}

int add_rows(ZQmodel *model, const TltFactor &x, const TltFactor &y, const TltFactor &z, int w,
             const Row *rows, int n) {
  for (int k = 0; k < n; ++k)
    if (int rc = tlt_facet(model, x, y, z, w, rows[k].ca, rows[k].cb, rows[k].cc, rows[k].d,
                           rows[k].type))
      return rc;
  return 0;
}

}  // namespace

int tlt_one_mixed(ZQmodel *model, int w, TltFactor f[3], int P) {
  int ix = 0, iy = 0, iz = 0;
  roles(P, &ix, &iy, &iz);
  TltFactor x = f[ix], y = f[iy], z = f[iz];
  tlt_reflect(x), tlt_reflect(y);
  const double xL = x.L, xU = x.U, yL = y.L, yU = y.U, zL = z.L, zU = z.U;
  const double t3 = xL * yU * zU + xU * yL * zU - xL * yL * zU - xU * yU * zL;
  const double t4 = xL * yL * zL + xU * yU * zU - xU * yL * zL - xL * yU * zL;
  const double c5 = t3 / (zU - zL), c11 = t4 / (zU - zL);
  const Row rows[12] = {
      {yU * zU, xU * zU, xU * yU, 2 * xU * yU * zU, 'L'},
      {yU * zL, xL * zU, xL * yU, xL * yU * zL + xL * yU * zU, 'L'},
      {yU * zL, xL * zL, xL * yL, xL * yL * zL + xL * yU * zL, 'L'},
      {yL * zU, xU * zL, xU * yL, xU * yL * zL + xU * yL * zU, 'L'},
      {yL * zL, xU * zL, xL * yL, xL * yL * zL + xU * yL * zL, 'L'},
      {yL * zU, xL * zU, c5, xL * yL * zU + zU * c5, 'L'},
      {yU * zL, xU * zL, xU * yU, 2 * xU * yU * zL, 'G'},
      {yL * zL, xU * zU, xU * yL, xU * yL * zL + xU * yL * zU, 'G'},
      {yU * zU, xL * zU, xL * yL, xL * yL * zU + xL * yU * zU, 'G'},
      {yU * zU, xL * zL, xL * yU, xL * yU * zL + xL * yU * zU, 'G'},
      {yL * zU, xU * zU, xL * yL, xL * yL * zU + xU * yL * zU, 'G'},
      {yL * zL, xL * zL, c11, xL * yL * zL + zL * c11, 'G'},
  };
  return add_rows(model, x, y, z, w, rows, 12);
}

int tlt_two_mixed(ZQmodel *model, int w, TltFactor f[3], int P) {
  int ix = 0, iy = 0, iz = 0;
  roles(P, &ix, &iy, &iz);
  TltFactor x = f[ix], y = f[iy], z = f[iz];
  tlt_reflect(x);
  // The vertex sums of the two tests, taken before the exchange (which
  // moves them with the factors).
  const double a1 = x.L * y.L * z.U + x.U * y.U * z.L, a2 = x.L * y.U * z.L + x.U * y.L * z.U;
  const double b1 = x.L * y.L * z.L + x.U * y.U * z.U, b2 = x.L * y.U * z.U + x.U * y.L * z.L;
  if (a1 > a2) std::swap(y, z);
  const double xL = x.L, xU = x.U, yL = y.L, yU = y.U, zL = z.L, zU = z.U;
  const double t3 = xL * yU * zU + xU * yL * zU - xL * yL * zU - xU * yU * zL;
  const double t5 = xL * yL * zU + xU * yU * zL - xL * yL * zL - xU * yL * zU;
  const double t6 = xL * yL * zL + xU * yU * zU - xU * yL * zL - xL * yL * zU;
  const double t7 = xL * yU * zL + xU * yU * zU - xL * yU * zU - xU * yL * zL;
  const double t8 = xL * yL * zU + xU * yU * zU - xL * yU * zU - xU * yL * zL;
  const double c4 = t5 / (yU - yL), c5 = t3 / (zU - zL);
  const Row convex[6] = {
      {yU * zU, xU * zU, xU * yU, 2 * xU * yU * zU, 'L'},
      {yL * zL, xU * zL, xU * yL, 2 * xU * yL * zL, 'L'},
      {yU * zL, xL * zU, xL * yU, xL * yU * zL + xL * yU * zU, 'L'},
      {yU * zL, xL * zL, xL * yL, xL * yL * zL + xL * yU * zL, 'L'},
      {yL * zU, c4, xL * yL, xL * yL * zU + yL * c4, 'L'},
      {yL * zU, xL * zU, c5, xL * yL * zU + zU * c5, 'L'},
  };
  if (int rc = add_rows(model, x, y, z, w, convex, 6)) return rc;
  // The exchange moved the sums with the factors: b1 and b2 keep their sense.
  const bool set2 = b1 < b2;
  const double c10 = t6 / (yU - yL), c9 = t7 / (yU - yL), c10b = t8 / (zU - zL);
  const Row set_one[5] = {
      {yL * zU, xU * zU, xU * yL, 2 * xU * yL * zU, 'G'},
      {yU * zL, xU * zL, xU * yU, 2 * xU * yU * zL, 'G'},
      {yU * zU, xL * zU, xL * yL, xL * yL * zU + xL * yU * zU, 'G'},
      {yU * zU, xL * zL, xL * yU, xL * yU * zL + xL * yU * zU, 'G'},
      {yL * zL, c10, xL * yL, yU * c10 + xU * yL * zL + xL * yL * zU - xU * yU * zU, 'G'},
  };
  const Row set_two[5] = {
      {yL * zU, xU * zU, xU * yL, 2 * xU * yL * zU, 'G'},
      {yU * zL, xU * zL, xU * yU, 2 * xU * yU * zL, 'G'},
      {yL * zL, xL * zU, xL * yL, xL * yL * zL + xL * yL * zU, 'G'},
      {yU * zU, c9, xL * yU, xL * yU * zU + yU * c9, 'G'},
      {yU * zU, xL * zU, c10b, xL * yU * zU + zU * c10b, 'G'},
  };
  return add_rows(model, x, y, z, w, set2 ? set_two : set_one, 5);
}
