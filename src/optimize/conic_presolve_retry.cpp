// Retry of a conic barrier solve that failed numerically: the column bounds
// are tightened, cones whose members are fixed are resolved into bounds,
// fixed columns and rows left without columns are removed, and what is left
// is solved as a fresh model whose solution is mapped back onto the model.
// The model's own data never change; only its solution block is written.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/model_access.h"
#include "global/bnb/gop.h"
#include "global/propagate/propagate.h"
#include "linalg/triplet_buffers.h"
#include "model/model.h"
#include "optimize/conic_presolve_retry.h"
#include "optimize/mosek.h"
#include "tarvo.h"

int (*conic_first_solve_seam)(ZQmodel *, int, int) = nullptr;

namespace {

constexpr int kConeReductionBit = 0x80;  // presolve level bit that allows the retry

struct pre_ctx {
  ZQmodel *m;
  std::vector<double> lb, ub;
  std::vector<char> required;
  double fixtol = 1e-10, feastol = 1e-6;
  bool conflict = false;
  bool fixed(int j) const { return std::fabs(ub[j] - lb[j]) < fixtol; }
  void raise_lb(int j, double v) { lb[j] = std::max(lb[j], v); }
  void lower_ub(int j, double v) { ub[j] = std::min(ub[j], v); }
  // fixes column j at 0, or proves a conflict when 0 is outside its box
  void fix_zero(int j) {
    if (lb[j] > feastol || ub[j] < -feastol) conflict = true;
    lb[j] = ub[j] = 0.0;
  }
};

int cone_size(const ZQmodel *m, int k) {
  return m->cone_cnt ? m->cone_cnt[k] : m->cone_beg[k + 1] - m->cone_beg[k];
}

// A quadratic or rotated cone whose head is fixed at 0 forces the other
// members (the third on for 'R') to 0; a head fixed below 0 is a conflict.
bool second_order_head(pre_ctx &c, const int *x, int n, int heads) {
  for (int h = 0; h < heads && h < n; ++h) {
    if (!c.fixed(x[h])) continue;
    if (c.ub[x[h]] < -c.feastol) {
      c.conflict = true;
      return true;
    }
    if (c.ub[x[h]] < c.fixtol) {
      for (int k = heads; k < n; ++k) c.fix_zero(x[k]);
      return true;  // dropped: what remains are bounds
    }
  }
  return false;
}

// x1 >= x2 exp(x3 / x2), with its closure x1 >= 0, x3 <= 0 at x2 = 0.
bool exponential(pre_ctx &c, const int *x) {
  const int x1 = x[0], x2 = x[1], x3 = x[2];
  if (c.fixed(x2) && c.fixed(x3)) {
    const double a = c.lb[x2], b = c.lb[x3];
    double v;
    if (a > 0) v = a * std::exp(b / a);
    else if (a == 0 && b <= 0) v = 0.0;
    else {
      c.conflict = true;
      return true;
    }
    if (v > c.ub[x1] + c.feastol) c.conflict = true;
    else c.raise_lb(x1, v);
    return true;
  }
  if (c.fixed(x1) && c.fixed(x2)) {
    const double a = c.lb[x1], b = c.lb[x2];
    if (b == 0) {
      if (a < -c.feastol) c.conflict = true;
      else c.lower_ub(x3, 0.0);  // closure: x3 <= 0
      return true;
    }
    if (a <= 0 || b < 0) {
      c.conflict = true;
      return true;
    }
    const double v = b * std::log(a / b);
    if (c.lb[x3] > v + c.feastol) c.conflict = true;
    else c.lower_ub(x3, v);
    return true;
  }
  return false;
}

bool power(pre_ctx &c, const int *x, double a) {
  const int x1 = x[0], x2 = x[1], x3 = x[2];
  if (c.fixed(x1) && c.fixed(x2)) {
    const double v = std::pow(c.lb[x1], a) * std::pow(c.lb[x2], 1 - a);
    c.raise_lb(x3, -v), c.lower_ub(x3, v);
    if (c.lb[x3] > c.ub[x3] + c.feastol) c.conflict = true;
    return true;
  }
  if (c.fixed(x3) && (c.fixed(x1) != c.fixed(x2))) {
    const bool free1 = !c.fixed(x1);
    const int mcol = free1 ? x1 : x2, f = free1 ? x2 : x1;
    const double e = free1 ? a : 1 - a;
    const double v = std::pow(std::fabs(c.lb[x3]) / std::pow(c.lb[f], 1 - e), 1 / e);
    if (v > c.ub[mcol] + c.feastol) c.conflict = true;
    else c.raise_lb(mcol, v);
    return true;
  }
  return false;
}

// The cone pass; kept cones go to keep_cone and mark their members.
int cone_pass(pre_ctx &c, int *keep_cone) {
  const ZQmodel *m = c.m;
  int kept = 0;
  for (int k = 0; k < m->ncones && !c.conflict; ++k) {
    const int *x = m->cone_col + m->cone_beg[k];
    const int n = cone_size(m, k);
    const char t = m->cone_type[k];
    bool dropped = false;
    if (t == 'Q') dropped = second_order_head(c, x, n, 1);
    else if (t == 'R') dropped = second_order_head(c, x, n, 2);
    else if (t == 'E' && n >= 3) dropped = exponential(c, x);
    else if (t == 'P' && n >= 3) dropped = power(c, x, m->cone_alpha ? m->cone_alpha[k] : 0.5);
    if (dropped) continue;
    keep_cone[kept++] = k;
    for (int p = 0; p < n; ++p) c.required[x[p]] = 1;
  }
  return kept;
}

}  // namespace

int MOSEKoptimize_pre_setup(ZQmodel **copy, ZQmodel *model, double *fixed, int *keep_col,
                            int *keep_row, int *keep_cone, int *colpos, int *status) {
  ZQmodel *m = model;
  *status = 0;
  if ((m->ncones > 0 || m->nPOSD > 0) && m->nqc_nnz > 0) return ZQERR_NOT_SUPPORTED;
  pre_ctx c{m, {m->lb, m->lb + m->nvars}, {m->ub, m->ub + m->nvars}, {}};
  model_get_dou_param(m, ZQ_DPARAM_GOP_FLTTOL, &c.fixtol);
  model_get_dou_param(m, ZQ_DPARAM_NLP_FEASTOL, &c.feastol);
  int inf = 0;
  if (int rc = bound_reduction_LP(m, c.lb.data(), c.ub.data(), &inf)) return rc;
  if (inf) {
    *status = ZQ_STATUS_INFEASIBLE;
    return 0;
  }
  c.required.assign(m->nvars, 0);
  const int ncone = cone_pass(c, keep_cone);
  if (c.conflict) {
    *status = ZQ_STATUS_INFEASIBLE;
    return 0;
  }
  for (int b = 0; b < m->nPOSD; ++b)
    for (int k = 0; k < m->posd_blocks[b].ntri; ++k)
      if (m->posd_blocks[b].var[k] >= 0) c.required[m->posd_blocks[b].var[k]] = 1;
  double objconst = m->objconst;
  std::vector<double> cost, lb, ub;
  std::string types;
  int nc = 0;
  for (int j = 0; j < m->nvars; ++j) {
    if (c.fixed(j) && !c.required[j]) {
      colpos[j] = -1, fixed[j] = c.lb[j];
      objconst += m->cost[j] * c.lb[j];
      continue;
    }
    fixed[j] = 0.0;
    colpos[j] = nc, keep_col[nc++] = j;
    cost.push_back(m->cost[j]), lb.push_back(c.lb[j]), ub.push_back(c.ub[j]);
    types.push_back(m->vartype ? m->vartype[j] : 'C');
  }
  std::vector<std::vector<std::pair<int, double>>> rows(m->ncons);
  for (int j = 0; j < m->nvars; ++j)
    for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p)
      rows[m->arow[p]].emplace_back(j, m->acoef[p]);
  std::vector<int> tr, tc;
  std::vector<double> tv, rhs;
  std::string sense;
  int nr = 0;
  for (int r = 0; r < m->ncons; ++r) {
    double b = m->rhs[r];
    const size_t t0 = tr.size();
    for (const auto &[j, a] : rows[r]) {
      if (colpos[j] < 0) b -= a * fixed[j];
      else tr.push_back(nr), tc.push_back(colpos[j]), tv.push_back(a);
    }
    if (tr.size() == t0) continue;
    keep_row[nr++] = r;
    rhs.push_back(b), sense.push_back(m->contype[r]);
  }
  std::vector<int> cbeg, ccols;
  std::vector<char> ctypes;
  std::vector<double> calpha;
  cbeg.push_back(0);
  for (int q = 0; q < ncone; ++q) {
    const int k = keep_cone[q];
    for (int p = 0; p < cone_size(m, k); ++p) ccols.push_back(colpos[m->cone_col[m->cone_beg[k] + p]]);
    cbeg.push_back(static_cast<int>(ccols.size()));
    ctypes.push_back(m->cone_type[k]);
    calpha.push_back(m->cone_alpha ? m->cone_alpha[k] : 0.0);
  }
  int nnz = static_cast<int>(tr.size());
  std::vector<int> beg(nc + 1), ind(std::max(nnz, 1)), cnt(nc, 0);
  std::vector<double> val(std::max(nnz, 1));
  if (int rc = triplet2CCS(nr, nc, &nnz, tr.data(), tc.data(), tv.data(), beg.data(), ind.data(),
                           cnt.data(), val.data()))
    return rc;
  int rc = 0;
  ZQmodel *s = ZQcreateModel(m->env, &rc);
  if (!s || rc) {
    if (s) ZQdeleteModel(&s);
    return ZQERR_OUT_OF_MEMORY;
  }
  ZQcopyAllPam(m, s);
  if (m->cb_log) ZQsetModelLogfunc(s, m->cb_log, m->cb_log_data);
  if (m->cb_progress)
    ZQsetCallback(s, reinterpret_cast<ZQ_CALLBACK_FUNC>(m->cb_progress), m->cb_progress_data);
  if (m->task_file && m->task_file[0]) rc = ZQsetTaskFile(s, m->task_file);
  if (!rc)
    rc = ZQloadLPData(s, nr, nc, m->objsense, objconst, cost.data(), rhs.data(), sense.c_str(), nnz,
                      beg.data(), cnt.data(), val.data(), ind.data(), lb.data(), ub.data());
  if (!rc && nc) rc = ZQloadVarType(s, types.c_str());
  if (!rc && ncone)
    rc = ZQloadConeData(s, ncone, ctypes.data(), m->cone_alpha ? calpha.data() : nullptr,
                        cbeg.data(), ccols.data());
  if (!rc && m->nPOSD > 0) {
    s->posd_blocks = static_cast<ZQposd_block *>(std::calloc(m->nPOSD, sizeof(ZQposd_block)));
    if (!s->posd_blocks) rc = ZQERR_OUT_OF_MEMORY;
    for (int b = 0; !rc && b < m->nPOSD; ++b) {
      s->posd_blocks[b].dim = m->posd_blocks[b].dim;
      s->posd_blocks[b].ntri = m->posd_blocks[b].ntri;
      s->posd_blocks[b].var = static_cast<int *>(std::malloc(sizeof(int) * std::max(1, m->posd_blocks[b].ntri)));
      if (!s->posd_blocks[b].var) rc = ZQERR_OUT_OF_MEMORY;
      for (int k = 0; !rc && k < m->posd_blocks[b].ntri; ++k) {
        const int v = m->posd_blocks[b].var[k];
        s->posd_blocks[b].var[k] = v < 0 ? v : colpos[v];
      }
    }
    if (!rc) s->nPOSD = m->nPOSD;
  }
  if (rc) {
    ZQdeleteModel(&s);
    return rc;
  }
  *copy = s;
  return 0;
}

void MOSEKoptimize_pre_post(ZQmodel *copy, ZQmodel *model, const double *fixed,
                            const int *keep_col, const int *keep_row, const int *) {
  ZQsol *d = model->sol, *s = copy->sol;
  d->model_status = s->model_status, d->basic_status = s->basic_status;
  d->ipm_status = s->ipm_status, d->primal_status = s->primal_status;
  d->dual_status = s->dual_status;
  d->pobj = s->pobj, d->pinfeas = s->pinfeas, d->dinfeas = s->dinfeas, d->dobj = s->dobj;
  const int n = model->nvars, m = model->ncons;
  for (int j = 0; j < n; ++j) d->x[j] = fixed[j], d->dj[j] = 0.0, d->cbas[j] = 0;
  for (int k = 0; k < copy->nvars; ++k)
    d->x[keep_col[k]] = s->x[k], d->dj[keep_col[k]] = s->dj[k], d->cbas[keep_col[k]] = s->cbas[k];
  for (int r = 0; r < m; ++r) d->slack[r] = 0.0, d->y[r] = 0.0, d->rbas[r] = 0;
  for (int k = 0; k < copy->ncons; ++k)
    d->slack[keep_row[k]] = s->slack[k], d->y[keep_row[k]] = s->y[k], d->rbas[keep_row[k]] = s->rbas[k];
  // dropped rows get their slack b - a x; removed columns their reduced cost c - A'y
  std::vector<char> kept_row(m, 0), kept_col(n, 0);
  for (int k = 0; k < copy->ncons; ++k) kept_row[keep_row[k]] = 1;
  for (int k = 0; k < copy->nvars; ++k) kept_col[keep_col[k]] = 1;
  std::vector<double> ax(m, 0.0);
  for (int j = 0; j < n; ++j)
    for (int p = model->acol_beg[j]; p < model->acol_beg[j] + model->acol_len[j]; ++p)
      ax[model->arow[p]] += model->acoef[p] * d->x[j];
  for (int r = 0; r < m; ++r)
    if (!kept_row[r]) d->slack[r] = model->rhs[r] - ax[r];
  for (int j = 0; j < n; ++j) {
    if (kept_col[j]) continue;
    double v = model->cost[j];
    for (int p = model->acol_beg[j]; p < model->acol_beg[j] + model->acol_len[j]; ++p)
      v -= model->acoef[p] * d->y[model->arow[p]];
    d->dj[j] = v;
  }
  if (model->ncones > 0 && d->dj_cone) {
    for (int j = 0; j < n; ++j) d->dj_cone[j] = 0.0;
    if (copy->ncones > 0 && s->dj_cone)
      for (int k = 0; k < copy->nvars; ++k) d->dj_cone[keep_col[k]] = s->dj_cone[k];
  }
  if (model->nPOSD > 0 && d->posd_x && s->posd_x && s->posd_s && d->posd_s) {
    const int len = std::min(d->nposd_vals, s->nposd_vals);
    std::copy(s->posd_x, s->posd_x + len, d->posd_x);
    std::copy(s->posd_s, s->posd_s + len, d->posd_s);
  }
}

int MOSEKoptimize_pre(ZQmodel *model, int print_level, int flags) {
  if (!(flags & kConeReductionBit) || model->ncones <= 0) return -1;
  try {
    const int n = std::max(model->nvars, 1), m = std::max(model->ncons, 1);
    std::vector<int> keep_col(n), colpos(n), keep_row(m), keep_cone(std::max(model->ncones, 1));
    std::vector<double> fixed(n);
    if (!model->sol)
      if (int rc = ZQallocateSolution(model)) return rc;
    model->sol->model_status = ZQ_STATUS_UNKNOWN;
    ZQmodel *copy = nullptr;
    int status = 0;
    if (int rc = MOSEKoptimize_pre_setup(&copy, model, fixed.data(), keep_col.data(),
                                         keep_row.data(), keep_cone.data(), colpos.data(), &status))
      return rc;
    if (status == ZQ_STATUS_INFEASIBLE) {
      model->sol->model_status = ZQ_STATUS_INFEASIBLE;
      return 0;
    }
    const int rc = MOSEKoptimize(copy, print_level, flags & ~kConeReductionBit);
    if (copy->sol) {
      accum_sol2sol(copy->sol, model->sol);
      if (gop_status_accepted(copy->sol->model_status))
        MOSEKoptimize_pre_post(copy, model, fixed.data(), keep_col.data(), keep_row.data(),
                               keep_cone.data());
    }
    ZQdeleteModel(&copy);
    return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
