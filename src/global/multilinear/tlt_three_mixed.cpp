// Trilinear facets when all three factors cross zero. Signs alone do not
// fix the envelope's shape, so sums of the eight vertex products choose one
// of three convex and one of three concave facet sets; before the third set
// of a side two factors may exchange roles so one table serves the three
// symmetric situations. Every row is the plane through four vertices.
#include <cmath>
#include <utility>

#include "global/multilinear/tlt.h"

namespace {

// A box with its roles and the eight vertex products, whose names give the bound taken by x, y and
// z in that order: LUL is xL·yU·zL. Factors and products must move together, or the tests and the
// facet tables would describe different boxes.
struct Box {
  TltFactor x, y, z;
  double LLL, LLU, ULL, ULU, LUL, LUU, UUL, UUU;  // vertex products (x, y, z bounds)
};

// LLL, LLU, UUL and UUU take the same bound for x and y, so only the other four products change
// places.
void swap_xy(Box &b) {
  std::swap(b.x, b.y);
  std::swap(b.ULU, b.LUU), std::swap(b.ULL, b.LUL);
}
void swap_xz(Box &b) {
  std::swap(b.x, b.z);
  std::swap(b.UUL, b.LUU), std::swap(b.ULL, b.LLU);
}

struct Row {
  double ca, cb, cc, d;
};

// Stops at the first nonzero code; rows added before it stay in the model.
int emit(ZQmodel *model, const Box &b, int w, const Row *rows, int n, char type) {
  for (int k = 0; k < n; ++k)
    if (int rc = tlt_facet(model, b.x, b.y, b.z, w, rows[k].ca, rows[k].cb, rows[k].cc, rows[k].d,
                           type))
      return rc;
  return 0;
}

// Adds the rows w >= plane. Takes the box by reference, so an exchange made here is still in force
// when concave_side runs; that does no harm, since each coefficient is written for the variable
// now in its role.
int convex_side(ZQmodel *model, Box &b, int w) {
  const bool t1 = b.LLL + 2 * b.UUU >= b.UUL + b.ULU + b.LUU;
  const bool t2 = t1 && b.LUU + 2 * b.ULL >= b.ULU + b.UUL + b.LLL;
  const bool t3 = t2 && b.ULU + 2 * b.LUL >= b.UUL + b.LLL + b.LUU;
  const bool t4 = t3 && b.UUL + 2 * b.LLU >= b.ULU + b.LLL + b.LUU;
  if (!t4 && !(b.UUL + b.ULU + b.LUU >= b.LLL + 2 * b.UUU)) {
    // Set C is written for a box that fails the t2 test. Failure of the t3 test turns into failure
    // of t2 when x and y are exchanged, and failure of t4 when x and z are; with neither, the
    // factors already stand as the table needs.
    if (b.UUL + b.LLL + b.LUU >= 2 * b.LUL + b.ULU) swap_xy(b);
    else if (b.ULU + b.LLL + b.LUU >= 2 * b.LLU + b.UUL) swap_xz(b);
  }
  // Read after the exchange, since the bounds move with the roles.
  const double xL = b.x.L, xU = b.x.U, yL = b.y.L, yU = b.y.U, zL = b.z.L, zU = b.z.U;
  if (t4) {
    // The widths here and below are positive because each factor has L below zero and U above it,
    // so no division needs a guard.
    const double a = (b.ULU + b.UUL - b.LUU - b.LLL) / (2 * (xU - xL));
    const double c = (b.UUL + b.LUU - b.ULU - b.LLL) / (2 * (yU - yL));
    const double e = (b.ULU + b.LUU - b.UUL - b.LLL) / (2 * (zU - zL));
    // A row with d twice a vertex product is exact at that vertex and its three neighbours. The
    // last row passes through LLL, UUL, ULU and LUU: on [-1, 1]^3 its slopes are 0 and d is 1,
    // which gives w >= -1.
    const Row A[5] = {{yU * zL, xL * zL, xL * yU, 2 * b.LUL},
                      {yL * zU, xL * zU, xL * yL, 2 * b.LLU},
                      {yU * zU, xU * zU, xU * yU, 2 * b.UUU},
                      {yL * zL, xU * zL, xU * yL, 2 * b.ULL},
                      {a, c, e, xL * a + yL * c + zL * e - b.LLL}};
    return emit(model, b, w, A, 5, 'L');
  }
  // An exchange only permutes the three products on the left, so this is the same question as
  // before it.
  if (b.UUL + b.ULU + b.LUU >= b.LLL + 2 * b.UUU) {
    const double a = (b.ULU + b.UUL - b.LLL - b.UUU) / (xU - xL);
    const double c = (b.UUL + b.LUU - b.LLL - b.UUU) / (yU - yL);
    const double e = (b.ULU + b.LUU - b.LLL - b.UUU) / (zU - zL);
    // The last three rows share the vertices LLL and UUU. With all factors in [-3, 1], a is (-3 -
    // 3 + 27 - 1) / 4 = 5 and the fourth row is w >= 5x + y + z - 6, exact with 1 at the upper
    // corner and -27 at the lower one.
    const Row B[6] = {{yU * zL, xL * zL, xL * yU, 2 * b.LUL},
                      {yL * zU, xL * zU, xL * yL, 2 * b.LLU},
                      {yL * zL, xU * zL, xU * yL, 2 * b.ULL},
                      {a, xU * zU, xU * yU, xL * a - b.LLL + b.UUL + b.ULU},
                      {yU * zU, c, xU * yU, yL * c - b.LLL + b.UUL + b.LUU},
                      {yU * zU, xU * zU, e, zL * e - b.LLL + b.ULU + b.LUU}};
    return emit(model, b, w, B, 6, 'L');
  }
  const double a = (b.UUL - b.ULL + b.ULU - b.LUU) / (xU - xL);
  const double c = (b.ULU + b.LLL - b.ULL - b.LUU) / (yL - yU);
  const double e = (b.LLL - b.ULL + b.UUL - b.LUU) / (zL - zU);
  // The last three rows share the opposite vertices ULL and LUU, the pair that t2 weighs.
  const Row C[6] = {{yU * zL, xL * zL, xL * yU, 2 * b.LUL},
                    {yL * zU, xL * zU, xL * yL, 2 * b.LLU},
                    {yU * zU, xU * zU, xU * yU, 2 * b.UUU},
                    {a, xU * zL, xU * yL, b.UUL + b.ULU - b.LUU + xL * a},
                    {yL * zL, c, xU * yL, b.ULU + b.LLL - b.LUU + yU * c},
                    {yL * zL, xU * zL, e, b.UUL + b.LLL - b.LUU + zU * e}};
  return emit(model, b, w, C, 6, 'L');
}

// Mirrors convex_side with the rows w <= plane. The product names refer to the roles as
// convex_side left them, not to the list order.
int concave_side(ZQmodel *model, Box &b, int w) {
  const bool t1 = b.ULL + b.LUL + b.LLU >= b.UUU + 2 * b.LLL;
  const bool t2 = t1 && b.LUL + b.UUU + b.LLU >= b.ULL + 2 * b.LUU;
  const bool t3 = t2 && b.LLU + b.ULL + b.UUU >= b.LUL + 2 * b.ULU;
  const bool t4 = t3 && b.LUL + b.ULL + b.UUU >= b.LLU + 2 * b.UUL;
  const bool e_test = b.UUU + 2 * b.LLL >= b.ULL + b.LUL + b.LLU;
  if (!t4 && !e_test) {
    // As on the convex side, the exchange turns a failed t3 or t4 into a failed t2, the case set F
    // is written for.
    if (2 * b.ULU + b.LUL >= b.LLU + b.ULL + b.UUU) swap_xy(b);
    else if (2 * b.UUL + b.LLU >= b.ULL + b.UUU + b.LUL) swap_xz(b);
  }
  const double xL = b.x.L, xU = b.x.U, yL = b.y.L, yU = b.y.U, zL = b.z.L, zU = b.z.U;
  if (t4) {
    const double a = (b.ULL + b.UUU - b.LUL - b.LLU) / (2 * (xU - xL));
    const double c = (b.LUL + b.UUU - b.ULL - b.LLU) / (2 * (yU - yL));
    const double e = (b.LLU + b.UUU - b.ULL - b.LUL) / (2 * (zU - zL));
    // The last row passes through UUU, LLU, LUL and ULL; on [-1, 1]^3 it is w <= 1.
    const Row D[5] = {{yL * zL, xL * zL, xL * yL, 2 * b.LLL},
                      {yU * zL, xU * zL, xU * yU, 2 * b.UUL},
                      {yL * zU, xU * zU, xU * yL, 2 * b.ULU},
                      {yU * zU, xL * zU, xL * yU, 2 * b.LUU},
                      {a, c, e, xU * a + yU * c + zU * e - b.UUU}};
    return emit(model, b, w, D, 5, 'G');
  }
  if (e_test) {
    const double a = (b.LUL + b.LLU - b.LLL - b.UUU) / (xL - xU);
    const double c = (b.LLU + b.ULL - b.LLL - b.UUU) / (yL - yU);
    const double e = (b.ULL + b.LUL - b.LLL - b.UUU) / (zL - zU);
    const Row E[6] = {{yU * zL, xU * zL, xU * yU, 2 * b.UUL},
                      {yL * zU, xU * zU, xU * yL, 2 * b.ULU},
                      {yU * zU, xL * zU, xL * yU, 2 * b.LUU},
                      {a, xL * zL, xL * yL, xU * a - b.UUU + b.LUL + b.LLU},
                      {yL * zL, c, xL * yL, b.LLU + yU * c - b.UUU + b.ULL},
                      {yL * zL, xL * zL, e, b.LUL + zU * e - b.UUU + b.ULL}};
    return emit(model, b, w, E, 6, 'G');
  }
  const double a = (b.LLU - b.ULL + b.LUL - b.LUU) / (xL - xU);
  const double c = (b.LUL + b.UUU - b.ULL - b.LUU) / (yU - yL);
  const double e = (b.LLU + b.UUU - b.ULL - b.LUU) / (zU - zL);
  // The last three rows share LUU and ULL; in set E the shared pair is LLL and UUU.
  const Row F[6] = {{yL * zL, xL * zL, xL * yL, 2 * b.LLL},
                    {yU * zL, xU * zL, xU * yU, 2 * b.UUL},
                    {yL * zU, xU * zU, xU * yL, 2 * b.ULU},
                    {a, xL * zU, xL * yU, xU * a - b.ULL + b.LUL + b.LLU},
                    {yU * zU, c, xL * yU, b.LUL + b.UUU - b.ULL + yL * c},
                    {yU * zU, xL * zU, e, b.LLU + b.UUU - b.ULL + zL * e}};
  return emit(model, b, w, F, 6, 'G');
}

}  // namespace

// Works on copies of the factors, so exchanges do not reach the caller's array. No factor is
// reflected, as none has a single sign. The products must be filled in before either side runs,
// because every choice of a facet set rests on them.
int tlt_three_mixed(ZQmodel *model, int w, TltFactor f[3]) {
  Box b{f[0], f[1], f[2], 0, 0, 0, 0, 0, 0, 0, 0};
  const double xL = b.x.L, xU = b.x.U, yL = b.y.L, yU = b.y.U, zL = b.z.L, zU = b.z.U;
  b.LLL = zL * (xL * yL), b.LLU = zU * (xL * yL), b.ULL = zL * (xU * yL), b.ULU = zU * (xU * yL);
  b.LUL = zL * (xL * yU), b.LUU = zU * (xL * yU), b.UUL = zL * (xU * yU), b.UUU = zU * (xU * yU);
  if (int rc = convex_side(model, b, w)) return rc;
  return concave_side(model, b, w);
}
