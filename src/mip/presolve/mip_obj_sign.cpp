// Objective-sign fixing for models whose only nonlinear part is a
// quadratic objective. Over the bound box, the objective's derivative in a
// column has a fixed sign when its linear cost and every quadratic term
// q x_i x_k agree (the term's derivative q x_k has the sign of q times the
// partner's bounds). When the objective always prefers the column small
// (large) and each of its rows is an inequality that a smaller (larger)
// value only loosens, some optimum has the column at that bound: it is
// fixed there. Cone and semidefinite-block members are left alone (their
// rows are not all in the matrix), and so are bounds of 1e8 and more.
#include <cmath>
#include <new>
#include <vector>

#include "mip/presolve/mip_obj_steps.h"
#include "mip/presolve/mip_red_util.h"
#include "tarvo/errors.h"
#include "tarvo/model.h"

using namespace mipred;

namespace {

constexpr double kBigBound = 1e8;  // never fix at a bound this large
constexpr int kRowMinusTerm = -1;  // row index of the objective's quadratic terms

// Derivative sign over the box: known positive, known negative, mixed, or
// not yet known (a zero cost and no term so far).
enum class dsign { pos, neg, mixed, unknown };

dsign cost_sign(double c) { return c > 0 ? dsign::pos : c < 0 ? dsign::neg : dsign::unknown; }

// The sign of the derivative q x_k over k's bounds.
dsign term_sign(double q, double lo, double hi) {
  const double s_lo = q * lo, s_hi = q * hi;  // the derivative's values at k's ends
  if (s_lo >= 0 && s_hi >= 0) return dsign::pos;
  if (s_lo <= 0 && s_hi <= 0) return dsign::neg;
  return dsign::mixed;
}

// Combines a column's sign with one term's. A zero term changes nothing.
dsign combine(dsign s, dsign t) {
  if (s == dsign::mixed || t == dsign::mixed) return dsign::mixed;
  if (s == dsign::unknown) return t;
  return s == t ? s : dsign::mixed;
}

bool objective_quadratic_only(const predata *pd, int nterms, int nqc) {
  const lpdata *lp = pd->lp;
  if (nqc <= 0 || nterms != nqc || lp->obj_nlin != nqc) return false;
  for (int i = 0; i < lp->m; ++i)
    if (lp->rowflags[i] & ROWF_NONLINEAR) return false;
  return true;
}

// Whether every row of j is an inequality that a move of j in direction
// dir (+1 up, -1 down) only loosens.
bool rows_loosen(const predata *pd, int j, int dir) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const int i = a->indices[p];
    if (a->values[p] == 0.0 || !row_live(lp, i)) continue;
    const int sense = lp->rowtype[i];  // +1 "<=", -1 ">=", 0 equality
    if (sense == LPD_ROW_EQ || dir * sense * a->values[p] >= 0) return false;
  }
  return true;
}

bool fixable(const predata *pd, int j) {
  const int skip = COLF_CONEHEAD | COLF_CONEMEM | COLF_POSD;
  return pd->colcnt[j] >= 0 && !(pd->lp->colflags[j] & skip) && pd->lb[j] < pd->ub[j];
}

}  // namespace

int obj_bound_tighten_terms(predata *pd, const obj_qterm *terms, int nterms, int nqc) {
  if (!objective_quadratic_only(pd, nterms, nqc)) return 0;
  const int n = pd->lp->n;
  std::vector<dsign> sign(n);
  for (int j = 0; j < n; ++j) sign[j] = cost_sign(pd->cost[j]);
  for (int t = 0; t < nterms; ++t) {
    const obj_qterm &e = terms[t];
    if (e.q == 0.0 || e.i < 0 || e.k < 0 || e.i >= n || e.k >= n) continue;
    sign[e.i] = combine(sign[e.i], term_sign(e.q, pd->lb[e.k], pd->ub[e.k]));
    if (e.k != e.i) sign[e.k] = combine(sign[e.k], term_sign(e.q, pd->lb[e.i], pd->ub[e.i]));
  }
  int nfixed = 0;
  const int osense = pd->lp->objsense;
  for (int j = 0; j < n; ++j) {
    if (sign[j] == dsign::mixed || sign[j] == dsign::unknown || !fixable(pd, j)) continue;
    const int d = osense * (sign[j] == dsign::pos ? 1 : -1);
    if (d > 0 && pd->lb[j] > -kBigBound && rows_loosen(pd, j, -1)) {
      set_ub(pd, j, pd->lb[j]);
    } else if (d < 0 && pd->ub[j] < kBigBound && rows_loosen(pd, j, 1)) {
      set_lb(pd, j, pd->ub[j]);
    } else {
      continue;
    }
    nfixed += is_int(pd, j) ? 1 : 0;
  }
  return nfixed;
}

int mip_pre_obj_bound_tightening(predata *pd, ZQmodel *model, int *err) {
  *err = 0;
  const lpdata *lp = pd->lp;
  if (lp->nqc <= 0 || lp->obj_nlin != lp->nqc) return 0;
  int count = 0;
  if (ZQgetQCDatai(model, kRowMinusTerm, &count, nullptr, nullptr, nullptr) != 0 || count <= 0)
    return 0;
  std::vector<int> c1, c2;
  std::vector<double> q;
  try {
    c1.resize(count), c2.resize(count), q.resize(count);
  } catch (const std::bad_alloc &) {
    *err = ZQERR_OUT_OF_MEMORY;
    return 0;
  }
  if (ZQgetQCDatai(model, kRowMinusTerm, &count, c1.data(), c2.data(), q.data()) != 0) return 0;
  std::vector<obj_qterm> terms(count);
  for (int t = 0; t < count; ++t) terms[t] = {c1[t], c2[t], q[t]};
  return obj_bound_tighten_terms(pd, terms.data(), count, lp->nqc);
}
