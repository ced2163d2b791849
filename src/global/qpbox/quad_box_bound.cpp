// Box steps of the quadratic branch and bound. A box is installed in the
// relaxation by moving its bounds onto the model columns and re-tightening
// the secant and McCormick rows of every recorded term to them, so the
// relaxation is valid for exactly that box. Reduced costs of the box's
// relaxed optimum shrink the box where a column sits at a bound; the
// branching column is the one whose terms the relaxation misses most
// (McCormick gap at the point) or whose integer value is most fractional,
// and a split never makes a child outside the box nor splits a fixed column.
#include <algorithm>
#include <cmath>
#include <vector>

#include "env/param_records.h"
#include "global/propagate/propagate.h"
#include "global/qpbox/qpbox.h"
#include "model/model.h"
#include "tarvo.h"

int gopquad_modify_model(ZQmodel *relax, const Box *box, const dsave *d) {
  const int n = box->nvars;
  const double *l = box->box_lb, *u = box->box_ub;
  std::vector<int> cols(n), rows;
  std::vector<double> rhs;
  for (int j = 0; j < n; ++j) cols[j] = j;
  if (int rc = ZQmodifyLowerBounds(relax, n, cols.data(), l)) return rc;
  if (int rc = ZQmodifyUpperBounds(relax, n, cols.data(), u)) return rc;
  for (int t = 0; t < d->count; ++t) {
    const int i = d->col1[t], j = d->col2[t], r = d->first_row[t];
    if (i == j) {
      const double a = -(l[i] + u[i]);
      if (int rc = ZQmodifyAj(relax, i, 1, &r, &a)) return rc;
      rows.push_back(r), rhs.push_back(-(l[i] * u[i]));
      continue;
    }
    const int rr[4] = {r, r + 1, r + 2, r + 3};
    const double ai[4] = {-l[j], -u[j], -l[j], -u[j]};
    const double aj[4] = {-l[i], -u[i], -u[i], -l[i]};
    if (int rc = ZQmodifyAj(relax, i, 4, rr, ai)) return rc;
    if (int rc = ZQmodifyAj(relax, j, 4, rr, aj)) return rc;
    const double b[4] = {-l[i] * l[j], -u[i] * u[j], -u[i] * l[j], -l[i] * u[j]};
    for (int k = 0; k < 4; ++k) rows.push_back(rr[k]), rhs.push_back(b[k]);
  }
  return ZQmodifyRHS(relax, static_cast<int>(rows.size()), rows.data(), rhs.data());
}

void gopquad_reduce_bound(ZQmodel *model, Box *box, const double *dj, double *ratio) {
  const int s = model->objsense == ZQ_MAX ? -1 : 1;
  const double best = model->gopsol ? model->gopsol->gop_obj : 1e30 * s;
  const double g = (best - box->box_bnd[0]) * s;
  const double tol = model->GOPPam_->gop_relopttol;
  *ratio = 0;
  if (!(g >= 0) || g >= 1e29) return;  // no incumbent or no bound: nothing to prove
  for (int j = 0; j < box->nvars; ++j) {
    double &l = box->box_lb[j], &u = box->box_ub[j];
    const double x = box->box_pt[j], dd = dj[j];
    if (u - x <= tol && dd < -tol) {
      const double nl = u + g / dd;
      if (nl > l) l = nl;
    } else if (x - l <= tol && dd > tol) {
      const double nu = l + g / dd;
      if (nu < u) u = nu;
    }
  }
}

int gopquad_branch(ZQmodel *model, const Box *box, const dsave *d, int *column) {
  const int n = box->nvars;
  const double *l = box->box_lb, *u = box->box_ub, *x = box->box_pt;
  std::vector<double> score;
  try {
    score.assign(n, 0.0);
  } catch (...) {
    return 2001;
  }
  for (int j = 0; j < n; ++j)
    if (model->vartype && model->vartype[j] != 'C')
      score[j] = 100 * std::min(x[j] - std::floor(x[j]), std::ceil(x[j]) - x[j]);
  for (int t = 0; t < d->count; ++t) {
    const int i = d->col1[t], j = d->col2[t];
    const double gi = std::fabs((u[i] - x[i]) * (x[i] - l[i]));
    if (i == j) {
      score[i] += 2 * d->weight[t] * gi;
    } else {
      const double gap = d->weight[t] * std::sqrt(gi * std::fabs((u[j] - x[j]) * (x[j] - l[j])));
      score[i] += gap, score[j] += gap;
    }
  }
  // A fixed column cannot be split; all scores 0 means the relaxation is
  // exact at the point and nothing needs branching (-1).
  int best = -1;
  for (int j = 0; j < n; ++j)
    if (u[j] > l[j] && score[j] > 0 && (best < 0 || score[j] > score[best])) best = j;
  *column = best;
  return 0;
}

int gopquad_decomp_box(Box *pool, Box *box, int column, char type, double boxtol) {
  if (column < 0 || column >= box->nvars) return put_box(pool, box, 1);
  double &l = box->box_lb[column], &u = box->box_ub[column];
  const double x = box->box_pt[column];
  if (!(u > l)) return put_box(pool, box, 1);  // a fixed column has nothing to split
  double c = x;
  if (x <= l + boxtol || x >= u - boxtol) c = 0.5 * (l + u);
  const double lo = l, up = u;
  double lo1 = lo, up1 = c, lo2 = c, up2 = up;
  if (type == 'B') up1 = 0, lo2 = 1;
  else if (type == 'I') up1 = std::floor(c), lo2 = std::floor(c) + 1;
  // Children keep inside the box: a child that would leave it is not made.
  const double clo[2] = {lo1, lo2}, cup[2] = {std::min(up1, up), std::min(up2, up)};
  int rc = 0;
  for (int k = 0; k < 2 && !rc; ++k) {
    const double a = std::max(clo[k], lo), b = cup[k];
    if (a > b) continue;
    l = a, u = b;
    rc = put_box(pool, box, 1);
  }
  l = lo, u = up;
  return rc;
}

namespace {

bool relax_is_mip(ZQmodel *r) {
  if (r->nsets > 0 || r->nsc > 0 || !r->vartype) return r->nsets > 0 || r->nsc > 0;
  for (int j = 0; j < r->nvars; ++j)
    if (r->vartype[j] != 'C') return true;
  return false;
}

// Solves the relaxation; status, and in *bound a proven bound in the model's
// sense (the dual side of a continuous solve, the search bound of a MIP).
int solve_relaxation(ZQmodel *model, ZQmodel *r, bool mip, int *status, double *bound,
                     const double **x, const double **dj) {
  ZQgopsol *g = model->gopsol;
  int st = 12, rc = 0;
  *x = *dj = nullptr;
  if (mip) {
    if ((rc = ZQsetModelIntParameter(r, ZQ_IPARAM_MIP_TOPOPT, 3))) return rc;
    g->mip_count += 1;
    rc = gopsub_zqsolvemip(r, &st);
    if (rc == 2019) {
      ZQsetModelIntParameter(r, ZQ_IPARAM_MIP_TOPOPT, 4);
      g->mip_count += 1;
      rc = gopsub_zqsolvemip(r, &st);
    }
    if (r->mipsol) accum_mipsol2gopsol(r->mipsol, g);
    st = r->mipsol ? r->mipsol->MIPstatus : 12;
    if (r->mipsol && gop_status_accepted(st))
      *bound = r->mipsol->mip_bestbound, *x = r->mipsol->mip_x, *dj = r->mipsol->mip_dj;
  } else {
    g->lp_count += 1;
    rc = gopsub_zqoptimize(r, ZQ_METHOD_BARRIER, &st);
    if (r->sol) accum_sol2gopsol(r->sol, g);
    st = r->sol ? r->sol->model_status : 12;
    if (st != 1 && st != 2 && st != 8 && st != 3) st = 12;
    if (rc == 2019 || st == 12) {
      g->nlp_count += 1;
      rc = gopsub_zqoptimize(r, ZQ_METHOD_NLP, &st);
      st = r->sol ? r->sol->model_status : 12;
      if (st == 9) st = 3;
    }
    if (r->sol && gop_status_accepted(st)) {
      // The primal objective of an interior solve may sit above the optimum
      // by the solver's gap; the dual objective bounds it from the safe side.
      const int s = model->objsense == ZQ_MAX ? -1 : 1;
      double b = r->sol->pobj;
      const double dob = r->sol->dobj;
      if (std::fabs(dob) < 1e29 && std::fabs(dob - b) <= 1e-4 * (1 + std::fabs(b)))
        b = s * std::min(s * b, s * dob);
      *bound = b, *x = r->sol->x, *dj = r->sol->dj;
    }
  }
  *status = st;
  return rc;
}

// Bound reduction of the box under the incumbent's objective cut.
void reduce_box(ZQmodel *model, Box *box, int *infeasible) {
  bound_reduction_LP(model, box->box_lb, box->box_ub, infeasible);
}

}  // namespace

int gopquad_lowerbnd(ZQmodel *model, Box *box, int iter, dsave *d, int *branch, double *closing) {
  (void)iter;
  *branch = -1;
  ZQmodel *r = d->relaxation;
  if (!r) return 2010;
  const GOPPam &p = *model->GOPPam_;
  const int s = model->objsense == ZQ_MAX ? -1 : 1;
  const bool mip = relax_is_mip(r);
  int infeasible = 0;
  reduce_box(model, box, &infeasible);
  if (infeasible) return *branch = -3, 0;
  if (int rc = gopquad_modify_model(r, box, d)) return rc;
  int st = 12;
  double bnd = box->box_bnd[0];
  const double *x = nullptr, *dj = nullptr;
  if (int rc = solve_relaxation(model, r, mip, &st, &bnd, &x, &dj)) return rc;
  if (gop_status_accepted(st) && x) {
    for (int j = 0; j < box->nvars; ++j) box->box_pt[j] = x[j];
    // A child's bound never falls below its parent's.
    box->box_bnd[0] = s * std::max(s * box->box_bnd[0], s * bnd);
  }
  if (st == 3) return *branch = -3, 0;
  if (st == 4 || st == 6) return *branch = -4, 0;
  // Without a solution the box keeps its bound and is split as it stands.
  const double best = model->gopsol->gop_obj;
  if (gop_status_accepted(st) &&
      check_gap(p.gop_optchkmd, best * s, box->box_bnd[0] * s, p.gop_absopttol, p.gop_relopttol,
                p.gop_flttol)) {
    if (s * box->box_bnd[0] < s * *closing) *closing = box->box_bnd[0];
    return *branch = -2, 0;
  }
  double ratio = 0;
  if (dj && gop_status_accepted(st)) gopquad_reduce_bound(model, box, dj, &ratio);
  return gopquad_branch(model, box, d, branch);
}
