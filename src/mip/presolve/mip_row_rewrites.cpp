// Rewrites of all-integer equality rows. In an equality whose columns are
// integer and, shifted to their bounds, carry weights that are multiples of
// a common divisor e apart from one unit column z, the shifted z equals the
// right-hand side minus a multiple of e: it is at least the residue of the
// right-hand side modulo e, which moves z's bound.
#include <algorithm>
#include <cmath>

#include "foundation/sort_kernels.h"
#include "mip/presolve/mip_coef_stages.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

namespace {

constexpr double kFarBound = 1e8;   // bounds beyond it end the rewrite
constexpr double kGcdTol = 1e-7;    // tolerance of the real common divisor

struct unit_scan {
  int z = -1;         // the unit column
  double za = 0.0;    // its coefficient
  double g = 0.0;     // right-hand side minus the shifts
  double e = 0.0;     // common divisor of the other weights
  bool ok = false;
};

unit_scan scan_equality(const predata *pd, int i) {
  unit_scan s;
  const lmat *ar = pd->lp->arow;
  s.g = pd->rhs[i];
  int units = 0, others = 0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || pd->colcnt[j] < 0) continue;
    if (!is_int(pd, j)) return s;
    const double bound = a > 0 ? pd->lb[j] : pd->ub[j];
    if (a > 0 ? bound < -kFarBound : bound > kFarBound) return s;
    s.g -= a * bound;
    const double w = std::fabs(a);
    if (w == 1.0) {
      ++units, s.z = j, s.za = a;
      continue;
    }
    s.e = others++ ? zqgcdf(s.e, w, kGcdTol) : w;
  }
  s.ok = units == 1 && others > 0 && s.e > 0.0;
  return s;
}

}  // namespace

int zq_try_tight_row_eq(predata *pd, presize * /*ps*/, int i) {
  if (pd->lp->rowtype[i] != LPD_ROW_EQ || !row_live(pd->lp, i) || row_nl(pd->lp, i)) return 0;
  const unit_scan s = scan_equality(pd, i);
  if (!s.ok) return 0;
  const double c = std::max(1e-6, pd->par.feastol);
  double m = std::round(s.g / s.e);
  if (m > s.g / s.e + c) m -= 1;
  double o = std::round(s.g - s.e * m);
  if (s.g - s.e * m - c > o) o += 1;
  if (!(o > 0)) return 0;
  if (pd->ub[s.z] - pd->lb[s.z] < o) return PRESOLVE_PASS_INFEASIBLE;  // z has no such value
  if (s.za > 0) set_lb(pd, s.z, pd->lb[s.z] + o);
  else set_ub(pd, s.z, pd->ub[s.z] - o);
  return 1;
}
