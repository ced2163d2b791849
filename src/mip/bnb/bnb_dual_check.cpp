// Dual checks of a relaxation answer. A simplex answer may come back with a
// dual infeasibility above the tolerance although its bound is sound: the
// infeasibility is often an artefact of scaling (a large cost divided by a
// small column scale) or sits on columns whose finite bound absorbs it. The
// search must neither throw such an answer away nor trust a wrong one, so the
// dual solution is measured again here in the model's own units:
//  - make_dual_feas recomputes the dual bound from the reduced costs and row
//    duals, moving each reduced cost onto the bound it rests on; the answer is
//    confirmed when the recomputed bound matches the primal objective (or
//    already reaches the cutoff);
//  - cal_rel_dual_feas measures the wrong-signed reduced costs by the basis
//    statuses, relative to the cost size;
//  - cal_bTy is the dual bound b'y of the last solve and whether it may be
//    used.
#include <cmath>

#include "mip/bnb/bnb_dual_check.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"
#include "mip/mip_state.h"

namespace {

bool is_finite_bound(double v) { return std::fabs(v) < BNB_INF; }

// Wrong-signed row duals (free rows any sign, G rows negative, L rows
// positive in minimisation sense); each raises h to its size. Adds the rows'
// share of the dual objective to *dobj when asked.
void row_duals(const bnbdata *bnb, double e, double &h, double *dobj) {
  const ZQmodel *m = bnb->model;
  const double s = bnb_sense(bnb);
  const double *y = m->sol->y;
  for (int i = 0; i < m->ncons; ++i) {
    const double Y = s * y[i];
    const char t = m->contype ? m->contype[i] : 'E';
    if (t == 'N' && std::fabs(Y) > e) h = std::fmax(h, std::fabs(Y));
    if (t == 'G' && Y < -e) h = std::fmax(h, -Y);
    if (t == 'L' && Y > e) h = std::fmax(h, Y);
    if (dobj) *dobj += m->rhs[i] * Y;
  }
}

// Scaled size of a violation v of a column with cost c: relative to the
// cost when the cost is large.
void scaled_violation(double v, double c, int n, double &F) {
  const double ac = std::fabs(c);
  if (ac < 1) F = std::fmax(F, v);
  else if (v > 1e-11 * ac) F = std::fmax(F, v / std::fmax(1.0, std::sqrt(ac / n)));
}

}  // namespace

int make_dual_feas(bnbdata *bnb, double *dual_bound, double *dual_infeas, int cutoff_active,
                   double C) {
  const ZQmodel *m = bnb->model;
  const ZQsol *sol = m->sol;
  if (bnb->is_nlp || !sol || !sol->dj || !sol->y) return 0;
  const double e = std::fmin(bnb->feas_tol, 1e-7), s = bnb_sense(bnb);
  const int n = m->nvars;
  double dobj = 0, H = 0, V = 0, F = 0;
  for (int j = 0; j < n; ++j) {
    if (std::fabs(sol->dj[j]) <= e) continue;
    const double d = s * sol->dj[j], l = m->lb[j], u = m->ub[j];
    const double c = m->cost ? m->cost[j] : 0.0;
    double viol = 0, bound = 0;
    if (is_finite_bound(l) && is_finite_bound(u)) {
      dobj += d < 0 ? d * u : d * l;
    } else if (is_finite_bound(l)) {
      if (d >= 0) dobj += d * l;
      else viol = -d, bound = l;
    } else if (is_finite_bound(u)) {
      if (d <= 0) dobj += d * u;
      else viol = d, bound = u;
    } else {
      H = std::fmax(H, std::fabs(d));
    }
    if (viol > 0) {
      H = std::fmax(H, viol);
      V += std::fabs(d * bound);
      scaled_violation(viol, c, n, F);
    }
  }
  if (F <= e && V <= 1e-8 * std::fabs(sol->pobj)) H = F;
  if (H <= e) row_duals(bnb, e, H, &dobj);
  const double D = s * dobj + bnb->lp.objconst;
  if (dual_bound) *dual_bound = D;
  if (dual_infeas) *dual_infeas = H;
  if (!(H < e)) return 0;
  return std::fabs(D - sol->pobj) <= (std::fabs(sol->pobj) + 1) * bnb->relopttol ||
         (cutoff_active && s * D >= s * C);
}

double cal_rel_dual_feas(bnbdata *bnb) {
  const ZQmodel *m = bnb->model;
  const ZQsol *sol = m->sol;
  if (bnb->is_nlp || !sol || !sol->dj || !sol->cbas) return bnb->lp_dual_infeas;
  const double e = std::fmin(bnb->feas_tol, 1e-7), s = bnb_sense(bnb);
  const int n = m->nvars;
  double V = 0, F = 0;
  for (int j = 0; j < n; ++j) {
    if (std::fabs(sol->dj[j]) <= e) continue;
    const double d = s * sol->dj[j], l = m->lb[j], u = m->ub[j];
    const int st = sol->cbas[j];
    const bool at_lo = st == ZQ_BASTYPE_ATLO, at_up = st == ZQ_BASTYPE_ATUP;
    bool wrong = false;
    double bound = 0;
    if (is_finite_bound(l) && is_finite_bound(u)) {
      wrong = (at_lo && d < 0) || (at_up && d > 0);
      bound = at_lo ? l : u;
    } else if (is_finite_bound(u)) {
      wrong = at_lo ? d < 0 : d > 0;
      bound = u;
    } else if (is_finite_bound(l)) {
      wrong = d < 0;
      bound = l;
    } else {
      wrong = true;
    }
    if (!wrong) continue;
    if (st < 0) V += std::fabs(d * bound);
    scaled_violation(std::fabs(d), m->cost ? m->cost[j] : 0.0, n, F);
  }
  if (F <= e && sol->y) row_duals(bnb, e, F, nullptr);
  return V < 1e-8 * std::fabs(sol->pobj) ? std::fmax(bnb->lp_opttol, F) : bnb->lp_dual_infeas;
}

double cal_bTy(bnbdata *bnb, int *invalid, int status) {
  const ZQmodel *m = bnb->model;
  const ZQsol *sol = m->sol;
  *invalid = 1;
  if (!sol || !sol->dj) return -BNB_INF;
  (void)status;
  // Whether the bound may be used is settled first: no reader takes an
  // unusable one, so its sum over the columns is not made (pooled cuts, on
  // nearly every solve of the tree, make it unusable).
  if (bnb->check_rhs_changes && bnb->rhs)
    for (int i = 0; i < bnb->lp.m && i < m->ncons; ++i)
      if (m->rhs[i] != bnb->rhs[i]) return -BNB_INF;
  // Pooled cuts make the bound unusable: their rows carry duals that the
  // bound over the record's rows does not account for.
  if (m->mip->cutpool && m->mip->cutpool->ncuts > 0) return -BNB_INF;
  if (bnb->check_cut_duals && sol->y)
    for (int i = 0; i < bnb->lp.m && i < m->ncons; ++i)
      if ((bnb->lp.rowflags[i] & ROWF_COEFCHG) && std::fabs(sol->y[i]) > bnb->zero_tol)
        return -BNB_INF;
  const double s = bnb_sense(bnb);
  double v = sol->pobj;
  for (int j = 0; j < m->nvars; ++j) {
    const double d = sol->dj[j];
    if (d == 0.0) continue;
    if (s * d < 0 && m->ub[j] < BNB_INF) v -= d * m->ub[j];
    else if (s * d >= 0 && m->lb[j] > -BNB_INF) v -= d * m->lb[j];
  }
  *invalid = 0;
  return v;
}
