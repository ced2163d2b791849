// Shared pieces of the trilinear facets: a factor with its bounds and
// reflection, the reflection of a one-signed factor below zero, and the
// facet row w >= (or <=) ca·x + cb·y + cc·z - d written in the reflected
// variables. Used by the facet files of each sign case.
#pragma once

#include "global/relax/ops/product.h"

constexpr double kTltEps = 2.220446049250313e-16;  // 2^-52: sign tolerance of a bound

struct TltFactor {
  int var;
  double L, U;
  bool reflected = false;
};

inline bool tlt_mixed(double L, double U) { return L < -kTltEps && U > kTltEps; }

// [L, U] becomes [-U, -L] when the factor lies at or below zero.
inline void tlt_reflect(TltFactor &f) {
  if (f.U > kTltEps) return;
  const double L = f.L;
  f.L = -f.U, f.U = -L, f.reflected = true;
}

// One facet; 'L' convex (w above the plane), 'G' concave.
int tlt_facet(ZQmodel *model, const TltFactor &x, const TltFactor &y, const TltFactor &z, int w,
              double ca, double cb, double cc, double d, char type);

// The rows of a term with one (P = 1, 2, 4) or two (P = 3, 5, 6) factors
// of mixed sign; f holds the factors in list order.
int tlt_one_mixed(ZQmodel *model, int w, TltFactor f[3], int P);
int tlt_two_mixed(ZQmodel *model, int w, TltFactor f[3], int P);
// The rows of a term whose three factors all cross zero.
int tlt_three_mixed(ZQmodel *model, int w, TltFactor f[3]);
