// Global branch and bound for models whose nonlinear part is quadratic. One
// relaxation (convex parts kept, nonconvex terms replaced by auxiliary
// columns under secant and McCormick rows) serves every box: each box is
// installed in it, solved for a bound, and closed, dropped or split; local
// solves from the relaxed points supply incumbents. Every incumbent is
// checked against the model and priced by the model's own objective before
// it is taken, and the reported bound is the least bound of the closed and
// open boxes, so a status of 1 always comes with a proven gap.
#include <algorithm>
#include <utility>
#include <cmath>
#include <vector>

#include "env/param_records.h"
#include "global/qpbox/qpbox.h"
#include "instruct/opcode_classes.h"
#include "env/env.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

// Activity of row r (-1 the objective) at x, quadratic terms included.
double activity(const ZQmodel *m, int r, const double *x, const std::vector<double> &lin) {
  double a = r < 0 ? m->objconst : lin[r];
  if (r < 0)
    for (int j = 0; j < m->nvars; ++j) a += m->cost[j] * x[j];
  for (int b = 0; b < m->nqcrows; ++b) {
    if (m->qc_row[b] != r) continue;
    for (int t = m->qc_beg[b]; t < m->qc_beg[b] + m->qc_cnt[b]; ++t) {
      const int i = m->qc_col1[t], j = m->qc_col2[t];
      a += (i == j ? 0.5 : 1.0) * m->qc_val[t] * x[i] * x[j];
    }
  }
  return a;
}

}  // namespace

bool gopquad_point_feasible(const ZQmodel *m, const double *x, double tol, double *obj) {
  const int n = m->nvars;
  for (int j = 0; j < n; ++j) {
    if (!std::isfinite(x[j])) return false;
    if (x[j] < m->lb[j] - tol * (1 + std::fabs(m->lb[j])) || x[j] > m->ub[j] + tol * (1 + std::fabs(m->ub[j])))
      return false;
    const char t = m->vartype ? m->vartype[j] : 'C';
    if ((t == 'B' || t == 'I') && std::fabs(x[j] - std::round(x[j])) > 1e-6) return false;
  }
  std::vector<double> lin(m->ncons, 0.0);
  for (int j = 0; j < n; ++j)
    for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p) lin[m->arow[p]] += m->acoef[p] * x[j];
  for (int r = 0; r < m->ncons; ++r) {
    const double a = activity(m, r, x, lin), b = m->rhs[r], e = tol * (1 + std::fabs(b));
    const char s = m->contype[r];
    if ((s == 'L' && a > b + e) || (s == 'G' && a < b - e) || (s == 'E' && std::fabs(a - b) > e)) return false;
  }
  *obj = activity(m, -1, x, lin);
  return true;
}

// Takes x as the incumbent when it is feasible and better than the one held.
bool gopquad_offer(ZQmodel *model, const double *x, double *closing, lt_time start) {
  ZQgopsol *g = model->gopsol;
  const GOPPam &p = *model->GOPPam_;
  const int s = model->objsense == ZQ_MAX ? -1 : 1;
  double v = 0;
  if (!gopquad_point_feasible(model, x, 1e-6, &v)) return false;
  const double relopt = model->env && model->env->gopPam ? model->env->gopPam->gop_relopttol : p.gop_relopttol;
  if (g->gop_obj * s < 1e29 && calc_gap(p.gop_optchkmd, g->gop_obj * s, v * s, p.gop_flttol) < relopt)
    return false;
  g->gop_obj = v;
  if (s * v < s * *closing || *closing * s <= -1e29) *closing = v;
  std::copy(x, x + model->nvars, g->gop_x);
  // The solution blocks carry the incumbent too, so a mapping that reads
  // them sees the point just taken (a continuous model gets its block here
  // when no local solve gave it one).
  if (!model->sol && !model->mipsol) ZQallocateSolution(model);
  if (model->sol && model->sol->x && model->sol->ncols >= model->nvars && model->sol->x != x)
    std::copy(x, x + model->nvars, model->sol->x);
  if (model->mipsol && model->mipsol->mip_x && model->mipsol->mip_x != x)
    std::copy(x, x + model->nvars, model->mipsol->mip_x);
  g->GOPstatus = ZQ_STATUS_FEASIBLE;
  g->best_time = get_time_used(start);
  if (g->first_time < 0) g->first_time = g->best_time;
  return true;
}

int gopquad_local_fix_int_var(ZQmodel *model, const double *x) {
  if (!model->vartype) return 0;
  const double tol = model->BandBPam_ ? model->BandBPam_->mip_inttol : 1e-6;
  std::vector<int> cols;
  std::vector<double> lo, up;
  for (int j = 0; j < model->nvars; ++j) {
    if (model->vartype[j] == 'C') continue;
    const double v = std::floor(x[j] + 0.5 + tol);
    cols.push_back(j), lo.push_back(std::max(model->lb[j], v)), up.push_back(std::min(model->ub[j], v));
  }
  if (cols.empty()) return 0;
  const int k = static_cast<int>(cols.size());
  if (int rc = ZQmodifyLowerBounds(model, k, cols.data(), lo.data())) return rc;
  return ZQmodifyUpperBounds(model, k, cols.data(), up.data());
}

namespace {

bool model_is_mip(const ZQmodel *m) {
  if (m->nsets > 0 || m->nsc > 0) return true;
  for (int j = 0; m->vartype && j < m->nvars; ++j)
    if (m->vartype[j] != 'C') return true;
  return false;
}

int local_on_copy(ZQmodel *c, const double *pt, bool mip, ZQgopsol *g, const double **x) {
  int st = 12, rc = 0;
  *x = nullptr;
  if (mip && !pt) {
    g->mip_count += 1;
    rc = gopsub_zqsolvemip(c, &st);
    if (c->mipsol) accum_mipsol2gopsol(c->mipsol, g);
    st = c->mipsol ? c->mipsol->MIPstatus : 12;
    if (c->mipsol && (st == 1 || st == 5 || st == 8)) *x = c->mipsol->mip_x;
  } else {
    if (pt) {
      if (mip && (rc = gopquad_local_fix_int_var(c, pt))) return rc;
      ZQsetModelIntParameter(c, ZQ_IPARAM_NLP_STARTPOINT, 1);
      ZQloadVarStartPoint(c, pt);
    }
    g->nlp_count += 1;
    rc = gopsub_zqoptimize(c, ZQ_METHOD_NLP, &st);
    if (c->sol) accum_sol2gopsol(c->sol, g);
    st = c->sol ? c->sol->model_status : 12;
    if (c->sol && (st == 1 || st == 2 || st == 5 || st == 8)) *x = c->sol->x;
  }
  if (rc == 2015 || rc == 2019) return rc;
  // Other failures of a local solve only mean no incumbent from it.
  return 0;
}

}  // namespace

int gopquad_local_solve(ZQmodel *model, lt_time start, const double *pt, int *found, double *closing) {
  *found = 0;
  int rc = 0;
  ZQmodel *c = ZQcopyModel(model, &rc);
  if (!c) return rc ? rc : 2001;
  ZQsetModelIntParameter(c, ZQ_IPARAM_NLP_FEASCHK, 1);
  const double *x = nullptr;
  rc = local_on_copy(c, pt, model_is_mip(model), model->gopsol, &x);
  if (!rc && x && gopquad_offer(model, x, closing, start)) {
    *found = 1;
    // The solve that found the incumbent gives the model its solution block.
    if (c->mipsol && x == c->mipsol->mip_x) std::swap(model->mipsol, c->mipsol);
    else std::swap(model->sol, c->sol);
  }
  ZQdeleteModel(&c);
  return rc;
}
