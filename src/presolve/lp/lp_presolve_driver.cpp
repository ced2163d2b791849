// The LP presolve driver: presolves one linear model, judges whether the
// reduction is worth it, solves the presolved LP and maps the basis and the
// values back to the full model, or hands the presolved LP out as a model.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "model/model.h"
#include "presolve/lp/lp_presolve.h"
#include "presolve/lp/lp_presolve_driver.h"
#include "tarvo.h"

namespace {

// Exit statuses of a simplex run as the driver reports them.
constexpr int kXstatOpt = 2, kXstatInf = 3, kXstatInfOrUnb = 4, kXstatUnb = 5, kXstatIterLim = 6,
              kXstatTimeLim = 8, kXstatCutoff = 10;

// Statuses of the model's solution block; a negative value leaves that
// status alone. The block is allocated when the model has none yet.
void set_statuses(ZQmodel *model, int mstat, int pstat, int dstat, int bstat) {
  if (!model->sol && ZQallocateSolution(model) != 0) return;
  model->sol->model_status = mstat;
  if (pstat >= 0) model->sol->primal_status = pstat;
  if (dstat >= 0) model->sol->dual_status = dstat;
  if (bstat >= 0) model->sol->basic_status = bstat;
}

// Entries of column j (the model's columns may have gaps behind them).
int col_len(const ZQmodel *model, int j) {
  return model->acol_len ? model->acol_len[j] : model->acol_beg[j + 1] - model->acol_beg[j];
}

int int_param(ZQmodel *model, int id) {
  int v = 0;
  model_get_int_param(model, id, &v);
  return v;
}

double dou_param(ZQmodel *model, int id, double fallback) {
  double v = fallback;
  if (model_get_dou_param(model, id, &v) != 0) v = fallback;
  return v;
}

// The presolve works on L, G, E and N rows of a linear model: ranged rows
// and quadratic, conic or nonlinear terms are left to the full solve.
bool presolvable(const ZQmodel *model) {
  if (model->nqc_nnz > 0 || model->ncone_nnz > 0 || model->nnlp_nnz > 0 || model->nnlp_obj_nnz > 0)
    return false;
  if (model->rng_val)
    for (int i = 0; i < model->ncons; ++i)
      if (model->rng_val[i] != 0.0) return false;
  return true;
}

// The presolved LP as a model of its own (columns and rows in presolved
// order) with the parameters and log of the model. Its own LP presolve is
// off, so that solving it does not presolve again.
ZQmodel *blp_to_model(ZQmodel *model, const blp &b, int *err) {
  ZQmodel *child = ZQcreateModel(model->env, err);
  if (!child) return nullptr;
  std::vector<char> ctype(static_cast<size_t>(b.m));
  for (int i = 0; i < b.m; ++i) ctype[i] = b.rowtype[i] == 1 ? 'L' : 'E';
  std::vector<int> collen(static_cast<size_t>(b.n));
  for (int j = 0; j < b.n; ++j) collen[j] = b.colbeg[j + 1] - b.colbeg[j];
  *err = ZQcopyParam(model, child, 0);
  if (*err == 0) {
    child->cb_progress = nullptr;
    child->cb_progress_data = nullptr;
    child->cb_userinstruct = nullptr;
    child->cb_userinstruct_data = nullptr;
    if (child->SplexPam_) child->SplexPam_->lp_prelevel = 0;
    *err = ZQloadLPData(child, b.m, b.n, model->objsense == -1 ? -1 : 1, b.objconst, b.cost, b.rhs,
                        ctype.data(), b.colbeg[b.n], b.colbeg, collen.data(), b.values, b.rowidx,
                        b.lb, b.ub);
  }
  if (*err) {
    ZQdeleteModel(&child);
    return nullptr;
  }
  return child;
}

int xstat_of(int model_status) {
  switch (model_status) {
    case ZQ_STATUS_BASIC_OPTIMAL:
    case ZQ_STATUS_OPTIMAL:
      return kXstatOpt;
    case ZQ_STATUS_INFEASIBLE:
      return kXstatInf;
    case ZQ_STATUS_UNBOUNDED:
      return kXstatUnb;
    case ZQ_STATUS_INFORUNB:
      return kXstatInfOrUnb;
    case ZQ_STATUS_CUTOFF:
      return kXstatCutoff;
    default:
      return 0;
  }
}

// Nonbasic status of a value against the model's bounds: at lower, at
// upper, free at zero, or superbasic when it sits at none of them.
int nonbasic_status(double v, double l, double u, double tol) {
  const bool hl = l > -1e30, hu = u < 1e30;
  if (hl && std::fabs(v - l) <= tol * (1 + std::fabs(l))) return ZQ_BASTYPE_ATLO;
  if (hu && std::fabs(v - u) <= tol * (1 + std::fabs(u))) return ZQ_BASTYPE_ATUP;
  if (!hl && !hu && std::fabs(v) <= tol) return ZQ_BASTYPE_FNUL;
  return ZQ_BASTYPE_SBAS;
}

// Basis statuses and values of the full model from the presolved solve
// (statuses as the model's basis statuses: >= 0 basic in that row position,
// -1 at lower, -2 at upper, -3 free, -4 superbasic; columns first, then one
// logical per row whose value is the slack rhs - a x).
void map_back(const ZQmodel *model, const rinfo &info, const std::vector<int> &cbas,
              const std::vector<int> &rbas, const std::vector<double> &xr, double tol, int *bas,
              double *val) {
  const int m = model->ncons, n = model->nvars;
  std::vector<int> rowof;  // presolved row -> model row
  for (int i = 0; i < m; ++i)
    if (info.rowmap[i] >= 0) {
      if (static_cast<int>(rowof.size()) <= info.rowmap[i]) rowof.resize(info.rowmap[i] + 1);
      rowof[info.rowmap[i]] = i;
    }
  auto pos = [&](int s) { return s >= 0 && s < static_cast<int>(rowof.size()) ? rowof[s] : -1; };
  for (int j = 0; j < n; ++j) val[j] = info.colmap[j] >= 0 ? xr[info.colmap[j]] : 0.0;
  prep_apply_records(&info, val);
  for (int j = 0; j < n; ++j) {
    const int c = info.colmap[j];
    if (c >= 0 && cbas[c] >= 0)
      bas[j] = pos(cbas[c]);
    else if (c <= -3)
      bas[j] = -3 - c;  // basic in the position of its pivot row
    else
      bas[j] = nonbasic_status(val[j], model->lb[j], model->ub[j], tol);
  }
  for (int i = 0; i < m; ++i) {
    const int r = info.rowmap[i];
    if (r >= 0)
      bas[n + i] = rbas[r] >= 0 ? pos(rbas[r]) : ZQ_BASTYPE_ATLO;
    else
      bas[n + i] = r <= -3 ? ZQ_BASTYPE_ATLO : i;
    val[n + i] = model->rhs[i];
  }
  for (int j = 0; j < n; ++j)
    for (int k = model->acol_beg[j]; k < model->acol_beg[j] + col_len(model, j); ++k)
      val[n + model->arow[k]] -= model->acoef[k] * val[j];
  // A column left between its bounds rests on a bound the presolve derived
  // from its rows; one of them is tight at the point. The column takes the
  // basis position of such a row's basic logical, which leaves at its bound:
  // the point stays as it is and the basis keeps one variable per row. A
  // kept column with no such row keeps the side the presolved solve left it
  // on: the basis only carries statuses to the finishing solve, which would
  // otherwise put it on the bound nearer zero (on the chain LP that side is
  // wrong for the columns resting on a tightened upper bound, and the
  // finishing primal starts with more infeasibilities).
  for (int j = 0; j < n; ++j) {
    if (bas[j] != ZQ_BASTYPE_SBAS) continue;
    int best = -1;
    double amax = 0;
    for (int k = model->acol_beg[j]; k < model->acol_beg[j] + col_len(model, j); ++k) {
      const int i = model->arow[k];
      const double a = std::fabs(model->acoef[k]);
      if (bas[n + i] < 0 || model->contype[i] == 'N' || a <= amax) continue;
      if (std::fabs(val[n + i]) > tol * (1 + std::fabs(model->rhs[i]))) continue;
      best = i;
      amax = a;
    }
    if (best < 0) {
      const int c = info.colmap[j];
      if (c < 0) continue;
      if (cbas[c] == ZQ_BASTYPE_ATUP && model->ub[j] < 1e30) bas[j] = ZQ_BASTYPE_ATUP;
      if (cbas[c] == ZQ_BASTYPE_ATLO && model->lb[j] > -1e30) bas[j] = ZQ_BASTYPE_ATLO;
      continue;
    }
    bas[j] = bas[n + best];
    bas[n + best] = ZQ_BASTYPE_ATLO;
  }
}

// Row duals and reduced costs of the full model (in the model's sense) from
// the duals yc of the presolved LP: kept rows keep theirs, removed rows have
// none, and the pivot rows of the substitutions get theirs from the
// substituted columns, newest first; reduced costs come from the model's
// own data.
void map_duals(const ZQmodel *model, const rinfo &info, const std::vector<double> &yc, double *y,
               double *dj) {
  const int m = model->ncons, n = model->nvars;
  const double sense = model->objsense == -1 ? -1.0 : 1.0;
  std::vector<double> yk(static_cast<size_t>(m), 0.0);  // the kernel's rows, minimisation form
  for (int i = 0; i < m; ++i)
    if (info.rowmap[i] >= 0) yk[i] = sense * yc[info.rowmap[i]];
  for (int k = info.nsub - 1; k >= 0; --k) {
    const int t0 = info.subbeg[k];
    double s = info.subcost[k];
    for (int t = t0 + 1; t < info.subbeg[k + 1]; ++t) s -= info.subval[t] * yk[info.subrow[t]];
    yk[info.subrow[t0]] = s / info.subval[t0];
  }
  for (int i = 0; i < m; ++i) {
    const char t = model->contype[i];
    const double ymin = (t == 'G' ? -1.0 : 1.0) * yk[i];  // "G" rows were negated
    yk[i] = ymin;
    y[i] = sense * ymin;
  }
  for (int j = 0; j < n; ++j) {
    double d = sense * model->cost[j];
    for (int k = model->acol_beg[j]; k < model->acol_beg[j] + col_len(model, j); ++k)
      d -= model->acoef[k] * yk[model->arow[k]];
    dj[j] = sense * d;
  }
}

// Checks that the mapped statuses, values and duals form an optimal basic
// solution of the full model: every bound and row holds, each nonbasic
// variable sits at its bound with a reduced cost of the right sign, basic
// ones have none, and the basis has one variable per row. Writes the
// relative primal and the absolute dual violation maxima.
bool optimal_basis(const ZQmodel *model, const int *bas, const double *val, const double *y,
                   const double *dj, double ptol, double dtol, double *pinf, double *dinf) {
  const int m = model->ncons, n = model->nvars;
  const double sense = model->objsense == -1 ? -1.0 : 1.0;
  bool ok = true;
  int nbasic = 0;
  double prel = 0, dabs = 0;
  auto viol = [&](double v, double w) {
    prel = std::max(prel, v / (1 + std::fabs(w)));
    if (v > ptol * (1 + std::fabs(w))) ok = false;
  };
  auto dviol = [&](double v, double scale) {
    dabs = std::max(dabs, v);
    if (v > dtol * (1 + scale)) ok = false;
  };
  for (int j = 0; j < n; ++j) {
    const double l = model->lb[j], u = model->ub[j], x = val[j], d = sense * dj[j];
    const bool hl = l > -1e30, hu = u < 1e30, fixed = hl && hu && l == u;
    double scale = std::fabs(model->cost[j]);
    for (int k = model->acol_beg[j]; k < model->acol_beg[j] + col_len(model, j); ++k)
      scale = std::max(scale, std::fabs(model->acoef[k] * y[model->arow[k]]));
    if (hl && x < l) viol(l - x, l);
    if (hu && x > u) viol(x - u, u);
    const int s = bas[j];
    if (s >= 0) {
      ++nbasic;
      dviol(std::fabs(d), scale);
    } else if (s == ZQ_BASTYPE_ATLO && hl) {
      viol(std::fabs(x - l), l);
      if (!fixed) dviol(std::max(0.0, -d), scale);
    } else if (s == ZQ_BASTYPE_ATUP && hu) {
      viol(std::fabs(x - u), u);
      if (!fixed) dviol(std::max(0.0, d), scale);
    } else if (s == ZQ_BASTYPE_FNUL && !hl && !hu) {
      viol(std::fabs(x), 0);
      dviol(std::fabs(d), scale);
    } else {
      ok = false;
    }
  }
  for (int i = 0; i < m; ++i) {
    const char t = model->contype[i];
    const double slack = val[n + i], b = model->rhs[i], ym = sense * y[i];
    if (t == 'L' && slack < 0) viol(-slack, b);
    if (t == 'G' && slack > 0) viol(slack, b);
    if (t == 'E') viol(std::fabs(slack), b);
    const int s = bas[n + i];
    if (s >= 0) {
      ++nbasic;
      dviol(std::fabs(ym), 0);
    } else if (s == ZQ_BASTYPE_ATLO && t != 'N') {
      viol(std::fabs(slack), b);
      if (t == 'L') dviol(std::max(0.0, ym), 0);
      if (t == 'G') dviol(std::max(0.0, -ym), 0);
    } else {
      ok = false;
    }
  }
  *pinf = prel;
  *dinf = dabs;
  return ok && nbasic == m;
}

}  // namespace

int putsolution2(ZQmodel *model, const double *val, const int *bas, const double *y,
                 const double *dj, double pinf, double dinf, double iters) {
  if (!model || !val || !bas || !y || !dj) return ZQERR_ILLEGAL_NULL_POINTER;
  const int m = model->ncons, n = model->nvars;
  // Row statuses first: a refused basis leaves the solution block alone.
  for (int i = 0; i < m; ++i) {
    const int s = bas[n + i];
    const char t = model->contype[i];
    if (s >= 0 || s == ZQ_BASTYPE_ATLO || (s == ZQ_BASTYPE_FNUL && t == 'N') ||
        (s == ZQ_BASTYPE_ATUP && t == 'E'))
      continue;
    return ZQERR_INTERNAL_ERROR;
  }
  if (!model->sol || model->sol->ncols < n || model->sol->nrows < m)
    if (int rc = ZQallocateSolution(model)) return rc;
  ZQsol *sol = model->sol;
  double obj = model->objconst;
  for (int j = 0; j < n; ++j) {
    sol->x[j] = val[j];
    sol->dj[j] = dj[j];
    sol->cbas[j] = bas[j];
    obj += model->cost[j] * val[j];
  }
  for (int i = 0; i < m; ++i) {
    sol->slack[i] = val[n + i];
    sol->y[i] = y[i];
    sol->rbas[i] = bas[n + i] >= 0 ? bas[n + i] : ZQ_BASTYPE_ATLO;
  }
  sol->pobj = sol->dobj = obj;
  sol->pinfeas = pinf;
  sol->dinfeas = dinf;
  sol->sim_iter = iters;
  sol->model_status = ZQ_STATUS_BASIC_OPTIMAL;
  sol->primal_status = ZQ_STATUS_BASIC_OPTIMAL;
  sol->dual_status = ZQ_STATUS_OPTIMAL;
  sol->basic_status = ZQ_STATUS_BASIC_OPTIMAL;
  return 0;
}

int prepOptimize(ZQmodel *model, int method, int **bas, double **x, int *done, int *prestat,
                 ZQmodel **outmodel, prep_control *ctl) {
  if (!model || !ctl || !done) return ZQERR_ILLEGAL_NULL_POINTER;
  *done = 0;
  const int m = model->ncons, n = model->nvars;
  const int printlevel = int_param(model, ZQ_IPARAM_LP_PRINTLEVEL);
  const int prtfg = int_param(model, ZQ_IPARAM_LP_PRTFG);
  const lt_time t0 = lt_get_realtime();
  auto seconds = [&]() {
    lt_time now = lt_get_realtime();
    lt_time el = lt_diff_time(&now, &t0);
    return lt_get_hsec(el) / 100.0;
  };

  // Coefficient ranges, for judging a proof from a badly scaled LP.
  double amax = 0, amin = 1e-100, cmax = 0, cmin = 1e-100;
  int nnz = 0;
  for (int j = 0; j < n; ++j) {
    const double c = std::fabs(model->cost[j]);
    if (c > 0 && c < 1e30) {
      cmax = std::max(cmax, c);
      cmin = cmin == 1e-100 ? c : std::min(cmin, c);
    }
    for (int k = model->acol_beg[j]; k < model->acol_beg[j] + col_len(model, j); ++k) {
      const double a = std::fabs(model->acoef[k]);
      if (a == 0) continue;
      ++nnz;
      amax = std::max(amax, a);
      amin = amin == 1e-100 ? a : std::min(amin, a);
    }
  }
  if (printlevel) {
    ZQlogmod(model, 1, "\nPresolving in low memory mode ...\n");
    ZQlogmod(model, 1, "\ntpre       ncons      nvars         nnzA      time");
    ZQlogmod(model, 1, "\n %s      %6u     %6u     %8u      %.2f", "ini", m, n, nnz, 0.0);
  }
  if (ctl->prelp == 0) return 0;
  // The presolved sizes of this solve; they stay 0 unless a presolved LP is solved.
  if (!outmodel) model->rs_red_dims[0] = model->rs_red_dims[1] = model->rs_red_dims[2] = 0;
  if (!presolvable(model)) {
    ctl->prelp = 0;
    return 0;
  }

  const double sense = model->objsense == -1 ? -1.0 : 1.0;
  const double feastol = model->SplexPam_ ? run_solver_feastol(model) : 1e-7;
  const double opttol = dou_param(model, ZQ_DPARAM_SOLVER_OPTTOL, 1e-7);
  blp out{};
  rinfo info{};
  int result = 0;
  try {
    std::vector<int> colbeg{0}, rowidx, rowtype(m);
    std::vector<double> values, cost(n);
    for (int j = 0; j < n; ++j) {
      cost[j] = sense * model->cost[j];
      for (int k = model->acol_beg[j]; k < model->acol_beg[j] + col_len(model, j); ++k) {
        rowidx.push_back(model->arow[k]);
        values.push_back(model->acoef[k]);
      }
      colbeg.push_back(static_cast<int>(rowidx.size()));
    }
    for (int i = 0; i < m; ++i) {
      const char t = model->contype[i];
      rowtype[i] = t == 'L' ? 1 : t == 'G' ? -1 : t == 'N' ? -2 : 0;
    }
    prepinput in{m,
                 n,
                 cost.data(),
                 sense * model->objconst,
                 colbeg.data(),
                 rowidx.data(),
                 values.data(),
                 model->rhs,
                 model->lb,
                 model->ub,
                 rowtype.data()};
    prepset set{dou_param(model, ZQ_DPARAM_LP_INFINITY, 1e30),
                feastol,
                opttol,
                dou_param(model, ZQ_DPARAM_LP_AIJ_ZEROTOL, 1e-12),
                ctl->prefill,
                ctl->prefree,
                ctl->predual,
                ctl->prebnd};
    const int rc = ZQprep(model, &in, &set, &out, &info);
    if (prtfg) ZQlogmod(model, 1, "\nPreprocessing retval:%d", rc);
    if (rc == 2 * (m + n) && rc != 0) {
      freeblp(&out);
      freerinfo(&info);
      set_statuses(model, ZQ_STATUS_UNKNOWN, -1, -1, -1);
      return ZQERR_OUT_OF_MEMORY;
    }
    if (rc != 0 && int_param(model, ZQ_IPARAM_SOLVER_IUSOL) == 0) {
      // A contradiction: with the dual-side pass the presolve cannot tell
      // infeasible from unbounded.
      freeblp(&out);
      freerinfo(&info);
      if (ctl->predual)
        set_statuses(model, ZQ_STATUS_INFORUNB, ZQ_STATUS_INFORUNB, ZQ_STATUS_INFORUNB,
                     ZQ_STATUS_UNLOADED);
      else
        set_statuses(model, ZQ_STATUS_INFEASIBLE, ZQ_STATUS_INFEASIBLE, ZQ_STATUS_UNBOUNDED,
                     ZQ_STATUS_UNLOADED);
      *done = 1;
      return 0;
    }
    // Nothing left, a proof to ignore, or too little gained: solve the full model.
    const int keptnnz = out.n > 0 ? out.colbeg[out.n] : 0;
    if (rc != 0 || out.m == 0 || out.n == 0 ||
        (out.n > 0.9 * n && out.m > 0.95 * m && keptnnz > 0.9 * nnz)) {
      freeblp(&out);
      freerinfo(&info);
      ctl->prelp = 0;
      return 0;
    }
    for (int j = 0; j < out.n; ++j) out.cost[j] *= sense;
    out.objconst *= sense;
    if (printlevel)
      ZQlogmod(model, 1, "\n %s      %6u     %6u     %8u      %.2f\n", "end", out.m, out.n, keptnnz,
               seconds());

    int err = 0;
    ZQmodel *child = blp_to_model(model, out, &err);
    if (!child) {
      set_statuses(model, ZQ_STATUS_UNKNOWN, -1, -1, -1);
      result = err ? err : ZQERR_OUT_OF_MEMORY;
    } else if (outmodel) {
      *outmodel = child;
    } else {
      model->rs_red_dims[0] = out.m;
      model->rs_red_dims[1] = out.n;
      model->rs_red_dims[2] = keptnnz;
      const int srv = ZQsplexOptimize(child, method == 2 ? 2 : 1);
      int cstat = 0;
      model_get_info(child, ZQ_IINFO_MODEL_STATUS, &cstat);
      const double citer = child->sol ? child->sol->sim_iter : 0.0;
      const int xstat = srv == ZQERR_ITER_LIMIT   ? kXstatIterLim
                        : srv == ZQERR_TIME_LIMIT ? kXstatTimeLim
                                                  : xstat_of(cstat);
      if (prestat) *prestat = xstat;
      if (prtfg > 1)
        ZQlogmod(model, 1, "\nExit status=%d, (#pivots=%d)\n", xstat, static_cast<int>(citer));
      const double ratio = (cmax == 0 || amax == 0) ? 1.0 : std::min(cmin / cmax, amin / amax);
      const bool hiu = int_param(model, ZQ_IPARAM_SOLVER_IUSOL) != 0;
      if (srv != 0 && srv != ZQERR_ITER_LIMIT && srv != ZQERR_TIME_LIMIT) {
        result = srv;
      } else if ((xstat == kXstatInf || xstat == kXstatUnb) && !hiu && ratio > 1e-8) {
        if (ctl->predual)
          set_statuses(model, ZQ_STATUS_INFORUNB, ZQ_STATUS_INFORUNB, ZQ_STATUS_INFORUNB, -1);
        else if (xstat == kXstatInf)
          set_statuses(model, ZQ_STATUS_INFEASIBLE, ZQ_STATUS_INFEASIBLE, ZQ_STATUS_UNBOUNDED, -1);
        else
          set_statuses(model, ZQ_STATUS_UNBOUNDED, ZQ_STATUS_UNBOUNDED, ZQ_STATUS_INFEASIBLE, -1);
        *done = 1;
      } else if (xstat == kXstatIterLim || xstat == kXstatTimeLim) {
        set_statuses(model, ZQ_STATUS_LOADED, -1, -1, -1);
        result = xstat == kXstatIterLim ? ZQERR_ITER_LIMIT : ZQERR_TIME_LIMIT;
        model->err_optim = result;
        *done = 1;
      } else if (xstat == kXstatCutoff) {
        set_statuses(model, ZQ_STATUS_CUTOFF, -1, -1, -1);
        *done = 1;
      } else if (!child->sol || !child->sol->cbas) {
        result = ZQERR_INFO_NOT_AVAILABLE;
      } else {
        std::vector<int> cbas(out.n), rbas(out.m);
        std::vector<double> xr(out.n), yc(out.m);
        std::copy(child->sol->cbas, child->sol->cbas + out.n, cbas.begin());
        std::copy(child->sol->rbas, child->sol->rbas + out.m, rbas.begin());
        std::copy(child->sol->x, child->sol->x + out.n, xr.begin());
        std::copy(child->sol->y, child->sol->y + out.m, yc.begin());
        int *b = static_cast<int *>(std::malloc(sizeof(int) * (n + m + 1)));
        double *v = static_cast<double *>(std::malloc(sizeof(double) * (n + m + 1)));
        if (!b || !v) {
          std::free(b);
          std::free(v);
          set_statuses(model, ZQ_STATUS_UNKNOWN, -1, -1, -1);
          result = ZQERR_OUT_OF_MEMORY;
        } else {
          map_back(model, info, cbas, rbas, xr, 10 * feastol, b, v);
          // Installing directly needs an optimal presolved solve whose
          // mapped point, duals and basis prove optimal on the full model;
          // anything less goes back to the caller for a finishing solve.
          bool installed = false;
          if (ctl->prelp == 1 && xstat == kXstatOpt) {
            std::vector<double> y(static_cast<size_t>(m)), dj(static_cast<size_t>(n));
            map_duals(model, info, yc, y.data(), dj.data());
            double pinf = 0, dinf = 0;
            if (optimal_basis(model, b, v, y.data(), dj.data(), 10 * feastol, 10 * opttol, &pinf,
                              &dinf) &&
                putsolution2(model, v, b, y.data(), dj.data(), pinf, dinf, citer) == 0) {
              installed = true;
              *done = 1;
            } else if (prtfg) {
              ZQlogmod(model, 1,
                       "\nMapped basis is not optimal on the full model (pinf=%g, dinf=%g)", pinf,
                       dinf);
            }
          }
          if (installed) {
            std::free(b);
            std::free(v);
          } else if (bas && x) {
            // The iterations of the presolved solve count for this solve.
            if (model->sol || ZQallocateSolution(model) == 0) model->sol->sim_iter = citer;
            *bas = b;
            *x = v;
          } else {
            std::free(b);
            std::free(v);
          }
        }
      }
      ZQdeleteModel(&child);
    }
  } catch (const std::bad_alloc &) {
    set_statuses(model, ZQ_STATUS_UNKNOWN, -1, -1, -1);
    result = ZQERR_OUT_OF_MEMORY;
  }
  freeblp(&out);
  freerinfo(&info);
  return result;
}
