// The explicit dual of a linear model: building it, deriving its starting
// basis from the primal's, and solving a model through it.
//
// The primal P has m rows and n columns; the dual D has one row per column
// of P and one column per row of P, plus one bound column for every finite
// nonzero bound (YL for a lower, YU for an upper bound).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "optimize/optimize.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;
constexpr size_t kMaxNameLen = 64;

bool opt_finite(double v) { return v > -kInf && v < kInf; }

// The bound class of a column of P, in the order of the dual's table.
enum OptBoundClass {
  OPT_BC_NONNEG,   // [0, inf)
  OPT_BC_NONPOS,   // (-inf, 0]
  OPT_BC_FREE,     // (-inf, inf)
  OPT_BC_ZERO,     // [0, 0]
  OPT_BC_ZERO_UP,  // [0, u], u finite nonzero
  OPT_BC_LO_ZERO,  // [l, 0], l finite nonzero
  OPT_BC_LO_INF,   // [l, inf), l finite nonzero
  OPT_BC_INF_UP,   // (-inf, u], u finite nonzero
  OPT_BC_BOXED,    // [l, u], both finite nonzero
  OPT_BC_OTHER     // anything else (cannot occur with the cases above)
};

OptBoundClass opt_bound_class(double L, double U) {
  const bool lfin = opt_finite(L), ufin = opt_finite(U);
  if (L == 0 && U >= kInf) return OPT_BC_NONNEG;
  if (L <= -kInf && U == 0) return OPT_BC_NONPOS;
  if (L <= -kInf && U >= kInf) return OPT_BC_FREE;
  if (L == 0 && U == 0) return OPT_BC_ZERO;
  if (L == 0 && ufin) return OPT_BC_ZERO_UP;
  if (lfin && U == 0) return OPT_BC_LO_ZERO;
  if (lfin && U >= kInf) return OPT_BC_LO_INF;
  if (L <= -kInf && ufin) return OPT_BC_INF_UP;
  if (lfin && ufin) return OPT_BC_BOXED;
  return OPT_BC_OTHER;
}

char opt_dual_row_type(OptBoundClass c) {
  switch (c) {
    case OPT_BC_NONNEG:
    case OPT_BC_ZERO_UP:
      return 'L';
    case OPT_BC_NONPOS:
    case OPT_BC_LO_ZERO:
      return 'G';
    default:
      return 'E';
  }
}

bool opt_has_yl(OptBoundClass c) {
  return c == OPT_BC_ZERO || c == OPT_BC_LO_ZERO || c == OPT_BC_LO_INF || c == OPT_BC_BOXED;
}
bool opt_has_yu(OptBoundClass c) {
  return c == OPT_BC_ZERO || c == OPT_BC_ZERO_UP || c == OPT_BC_INF_UP || c == OPT_BC_BOXED;
}

std::string opt_cut_name(std::string s) {
  if (s.size() > kMaxNameLen) s.resize(kMaxNameLen);
  return s;
}

std::string opt_col_name(ZQmodel *P, int j, bool have) {
  char buf[512];
  if (have && ZQgetVariableNamej(P, j, buf) == 0) return buf;
  std::snprintf(buf, sizeof buf, "X%07d", j);
  return buf;
}

// Where the bound columns of column j of P sit in D (-1 when absent).
struct OptBoundCols {
  std::vector<int> yl, yu;
};

OptBoundCols opt_bound_columns(const ZQmodel *P) {
  OptBoundCols bc;
  bc.yl.assign(P->nvars, -1);
  bc.yu.assign(P->nvars, -1);
  int next = P->ncons;
  for (int j = 0; j < P->nvars; ++j) {
    const OptBoundClass c = opt_bound_class(P->lb[j], P->ub[j]);
    if (opt_has_yl(c)) bc.yl[j] = next++;
    if (opt_has_yu(c)) bc.yu[j] = next++;
  }
  return bc;
}

void opt_dual_log(ZQmodel *P, const char *text) {
  if (P->SplexPam_ && P->SplexPam_->lp_printlevel > 0 && P->cb_log_dispatch)
    P->cb_log_dispatch(P, text, P->cb_log_data);
}

int opt_warn_level(const ZQmodel *P) {
  return P->SplexPam_ && P->SplexPam_->lp_printlevel > 0 ? 1 : 0;
}

}  // namespace

extern "C" ZQ_API int ZQgetDualModel(ZQmodel *P, ZQmodel *D) {
  if (!P || !D) return ZQERR_ILLEGAL_NULL_POINTER;
  if (P->status == ZQ_STATUS_UNLOADED || P->cb_access < 0 || !P->SplexPam_)
    return model_fail(P, ZQERR_INFO_NOT_AVAILABLE);
  if (D == P || D->env != P->env) {
    ZQlogmod(P, 1, "\nThe dual must be built into another model of the same environment.");
    return ZQERR_ERROR_IN_INPUT;
  }
  if (D->status != ZQ_STATUS_UNLOADED) return model_fail(D, ZQERR_MODEL_ALREADY_LOADED);
  if (P->objsense != 1 && P->objsense != -1) return model_fail(P, ZQERR_BAD_OBJECTIVE_SENSE);
  opt_dual_log(P, "\nConstructing the explicit dual model...");
  const int m = P->ncons, n = P->nvars;
  try {
    // The row-wise copy of P's matrix gives D's first m columns.
    std::vector<int> rcount(m + 1, 0);
    for (int j = 0; j < n; ++j) {
      const int b = P->acol_beg[j], len = P->acol_len ? P->acol_len[j] : P->acol_beg[j + 1] - b;
      for (int k = b; k < b + len; ++k) ++rcount[P->arow[k] + 1];
    }
    for (int i = 0; i < m; ++i) rcount[i + 1] += rcount[i];
    const int nnz = rcount[m];
    const OptBoundCols bc = opt_bound_columns(P);
    int nbound = 0;
    for (int j = 0; j < n; ++j) nbound += (bc.yl[j] >= 0) + (bc.yu[j] >= 0);
    const int ncols = m + nbound, total = nnz + nbound;

    std::vector<int> beg(ncols + 1), idx(std::max(total, 1));
    std::vector<double> val(std::max(total, 1)), cost(std::max(ncols, 1)), lo(std::max(ncols, 1)),
        up(std::max(ncols, 1)), rhs(std::max(n, 1));
    std::vector<char> rtype(n + 1, 0);
    {
      std::vector<int> pos(rcount.begin(), rcount.end() - 1);
      for (int j = 0; j < n; ++j) {
        const int b = P->acol_beg[j], len = P->acol_len ? P->acol_len[j] : P->acol_beg[j + 1] - b;
        for (int k = b; k < b + len; ++k) {
          const int p = pos[P->arow[k]]++;
          idx[p] = j;
          val[p] = P->acoef[k];
        }
      }
    }
    for (int i = 0; i <= m; ++i) beg[i] = rcount[i];
    for (int i = 0; i < m; ++i) {
      cost[i] = P->rhs[i];
      const char t = P->contype[i];
      lo[i] = t == 'G' ? 0 : -kInf;
      up[i] = t == 'L' ? 0 : kInf;
    }
    int col = m, nz = nnz;
    for (int j = 0; j < n; ++j) {
      rhs[j] = P->cost[j];
      const OptBoundClass c = opt_bound_class(P->lb[j], P->ub[j]);
      rtype[j] = opt_dual_row_type(c);
      if (bc.yl[j] >= 0) {
        cost[col] = P->lb[j];
        lo[col] = 0;
        up[col] = kInf;
        idx[nz] = j;
        val[nz] = 1.0;
        beg[++col] = ++nz;
      }
      if (bc.yu[j] >= 0) {
        cost[col] = P->ub[j];
        lo[col] = -kInf;
        up[col] = 0;
        idx[nz] = j;
        val[nz] = 1.0;
        beg[++col] = ++nz;
      }
    }
    if (P->objsense == -1) {
      for (int j = 0; j < n; ++j)
        rtype[j] = rtype[j] == 'L' ? 'G' : rtype[j] == 'G' ? 'L' : rtype[j];
      for (int k = 0; k < ncols; ++k) {
        const double l = lo[k];
        lo[k] = -up[k];
        up[k] = -l;
      }
    }
    std::vector<int> len(std::max(ncols, 1));
    for (int k = 0; k < ncols; ++k) len[k] = beg[k + 1] - beg[k];

    // Settings taken over from P before the load.
    D->cb_progress = P->cb_progress;
    D->cb_progress_data = P->cb_progress_data;
    D->cb_log = P->cb_log;
    D->cb_log_dispatch = P->cb_log_dispatch;
    D->cb_log_data = P->cb_log_data;
    if (P->SolverPam_ && D->SolverPam_) *D->SolverPam_ = *P->SolverPam_;
    if (P->SplexPam_ && D->SplexPam_) *D->SplexPam_ = *P->SplexPam_;
    if (P->BandBPam_ && D->BandBPam_) *D->BandBPam_ = *P->BandBPam_;
    if (P->NLPPam_ && D->NLPPam_) *D->NLPPam_ = *P->NLPPam_;
    if (P->GOPPam_ && D->GOPPam_) *D->GOPPam_ = *P->GOPPam_;
    if (P->IISPam_ && D->IISPam_) *D->IISPam_ = *P->IISPam_;
    if (P->SPPam_ && D->SPPam_) *D->SPPam_ = *P->SPPam_;
    run_settings_copy_into(P, D, true);
    if (D->SplexPam_) D->SplexPam_->prob_to_solve = 1;

    if (int rc = ZQloadLPData(D, n, ncols, -P->objsense, 0.0, cost.data(), rhs.data(), rtype.data(),
                              total, beg.data(), len.data(), val.data(), idx.data(), lo.data(),
                              up.data()))
      return rc;

    // Names: D's rows carry P's column names, its columns P's row names and
    // the bound columns names derived from the column they bound.
    const bool prow = P->rowname_buf != nullptr, pcol = P->colname_buf != nullptr;
    std::vector<std::string> rn, cn;
    std::vector<char *> rnp, cnp;
    if (pcol) {
      rn.resize(n);
      for (int j = 0; j < n; ++j) rn[j] = opt_cut_name(opt_col_name(P, j, true));
    }
    if (prow) {
      cn.resize(ncols);
      char buf[512];
      for (int i = 0; i < m; ++i)
        cn[i] =
            opt_cut_name(ZQgetConstraintNamei(P, i, buf) == 0 ? std::string(buf) : std::string());
      for (int j = 0; j < n; ++j) {
        const std::string base = opt_col_name(P, j, pcol);
        if (bc.yl[j] >= 0) cn[bc.yl[j]] = opt_cut_name("YL_" + base);
        if (bc.yu[j] >= 0) cn[bc.yu[j]] = opt_cut_name("YU_" + base);
      }
    }
    for (auto &s : rn) rnp.push_back(s.data());
    for (auto &s : cn) cnp.push_back(s.data());
    if (P->title || pcol || prow)
      ZQloadNameData(D, P->title, nullptr, nullptr, nullptr, nullptr, pcol ? rnp.data() : nullptr,
                     prow ? cnp.data() : nullptr, nullptr);

    std::string ctypes(ncols, 'C');
    if (ncols > 0) {
      if (int rc = ZQloadVarType(D, ctypes.c_str())) return rc;
    }
  } catch (const std::bad_alloc &) {
    return model_fail(P, ZQERR_OUT_OF_MEMORY);
  }
  int rc = dual_basis_build(P, D);
  return rc == ZQERR_INFO_NOT_AVAILABLE ? 0 : rc;
}

int dual_basis_build(ZQmodel *P, ZQmodel *D) {
  const ZQsol *ps = P->sol;
  if (!ps || !ps->cbas || !ps->rbas) return ZQERR_INFO_NOT_AVAILABLE;
  const int bs = ps->basic_status;
  if (!(bs == 2 || bs == 3 || bs == 4 || bs == 5 || bs == 14)) return ZQERR_INFO_NOT_AVAILABLE;
  if (!D->sol) {
    if (int rc = ZQallocateSolution(D)) return rc;
  }
  ZQsol *ds = D->sol;
  const int m = P->ncons, n = P->nvars;
  const OptBoundCols bc = opt_bound_columns(P);
  for (int i = 0; i < D->ncons; ++i) ds->rbas[i] = -5;
  for (int k = 0; k < D->nvars; ++k) ds->cbas[k] = -5;
  const double opttol = P->SplexPam_ ? P->SplexPam_->solver_opttol : 1e-7;
  for (int j = 0; j < n; ++j) {
    const OptBoundClass c = opt_bound_class(P->lb[j], P->ub[j]);
    const int v = ps->cbas[j];
    int row = -5, yl = -5, yu = -5;
    switch (c) {
      case OPT_BC_NONNEG:
        row = v >= 0 ? -1 : (v == -1 || v == -4) ? 0 : -5;
        break;
      case OPT_BC_NONPOS:
        row = v >= 0 ? -1 : v == -2 ? 0 : -5;
        break;
      case OPT_BC_FREE:
        row = v >= 0 ? -1 : (v >= -4 ? 0 : -5);
        break;
      case OPT_BC_ZERO:
        if (v >= 0) {
          row = -1, yl = -1, yu = -2;
        } else if (v == -1 || v == -2 || v == -4) {
          row = -1;
          const bool neg = ps->dj && ps->dj[j] <= -opttol / 10;
          yl = neg ? -1 : 0;
          yu = neg ? 0 : -2;
        }
        break;
      case OPT_BC_ZERO_UP:
        if (v >= 0)
          row = -1, yu = -2;
        else if (v == -1)
          row = 0, yu = -2;
        else if (v == -2)
          row = -1, yu = 0;
        break;
      case OPT_BC_LO_ZERO:
        if (v >= 0)
          row = -1, yl = -1;
        else if (v == -1)
          row = -1, yl = 0;
        else if (v == -2)
          row = 0, yl = -1;
        break;
      case OPT_BC_LO_INF:
        if (v >= 0)
          row = -1, yl = -1;
        else if (v == -1)
          row = -1, yl = 0;
        break;
      case OPT_BC_INF_UP:
        if (v >= 0)
          row = -1, yu = -2;
        else if (v == -2)
          row = -1, yu = 0;
        break;
      case OPT_BC_BOXED:
        if (v >= 0)
          row = -1, yl = -1, yu = -2;
        else if (v == -1)
          row = -1, yl = 0, yu = -2;
        else if (v == -2)
          row = -1, yl = -1, yu = 0;
        break;
      default:
        break;
    }
    ds->rbas[j] = row;
    if (bc.yl[j] >= 0) ds->cbas[bc.yl[j]] = yl;
    if (bc.yu[j] >= 0) ds->cbas[bc.yu[j]] = yu;
  }
  for (int i = 0; i < m; ++i) {
    const int r = ps->rbas[i];
    const char t = P->contype[i];
    if (t == 'G')
      ds->cbas[i] = r == -1 ? 0 : -1;
    else if (t == 'L')
      ds->cbas[i] = r == -1 ? 0 : -2;
    else if (t == 'E')
      ds->cbas[i] = r == -1 ? 0 : -3;
  }
  ds->basic_status = ZQ_STATUS_LOADED;
  opt_dual_log(P, "\nComputed a dual basis from the primal basis...\n");
  return 0;
}

namespace {

// Seconds left of P's time limit counted from `since` (negative: no
// limit).
double dual_time_left(const ZQmodel *P, const lt_time &since) {
  const double limit = run_solver_timlmt(P);
  if (limit < 0) return limit;
  const lt_time now = lt_get_realtime();
  return std::max(0.0, limit - lt_get_dsec(lt_diff_time(&now, &since)));
}

}  // namespace

int ZQIoptimizeDual(ZQmodel *P, int method, int *status) {
  if (!P) return ZQERR_ILLEGAL_NULL_POINTER;
  if (P->status == ZQ_STATUS_UNLOADED || !P->SplexPam_)
    return model_fail(P, ZQERR_MODEL_NOT_LOADED);
  if (status) *status = ZQ_STATUS_UNKNOWN;
  SplexPam *sp = P->SplexPam_;
  const lt_time tstart = lt_get_realtime();
  // The limit runs from the start of the host's call when P is solved for
  // the host; a nested solve hands P the limit left at this call.
  const lt_time limit_start = opt_is_top_level(P) && P->sol ? P->sol->solve_time : tstart;
  const int saved_inDual = sp->inDual;
  sp->inDual = 1;
  // The call solves the explicit dual of P; its reoptimization of P runs
  // without presolve and scaling. Both are handed down, P's parameters stay.
  lp_run_settings dual_settings;
  dual_settings.prob_to_solve = 1;
  const run_settings_scope dual_scope(P, dual_settings);
  const double feastol = run_solver_feastol(P);
  int rc = 0;
  int dual_method = 0;
  bool reopt_ran = false;
  lt_time dual_time = {0, 0};
  ZQmodel *D = nullptr;
  const int m = P->ncons, n = P->nvars;
  try {
    D = ZQcreateModel(P->env, &rc);
    if (!D || rc) {
      if (!rc) rc = ZQERR_OUT_OF_MEMORY;
      goto done;
    }
    if ((rc = ZQgetDualModel(P, D))) goto done;
    {
      D->SplexPam_->solver_iusol = 0;
      // D's solve and P's reoptimization share P's time limit: D gets what
      // building it left, not the whole limit again.
      if (const double left = dual_time_left(P, limit_start); left >= 0 && D->SolverPam_)
        D->SolverPam_->solver_timlmt = left;
      int s = 0;
      rc = ZQoptimize(D, method, &s);
      if (D->sol) {
        dual_method = D->sol->method;
        dual_time = D->sol->solve_time;
      }
      if (!P->sol && (rc == 0)) rc = ZQallocateSolution(P);
      // The dual's counts are carried into the primal's running totals, from
      // which its reoptimization continues (or which are the call's counts
      // when there is none, as when the dual stops at a limit).
      if (P->sol && D->sol) {
        P->sol->run_sim_iter += D->sol->sim_iter;
        P->sol->run_bar_iter += D->sol->bar_iter;
        P->sol->run_nlp_iter += D->sol->nlp_iter;
        P->sol->run_nfact_ok += D->sol->nfact_ok;
        P->sol->run_nfact_stb += D->sol->nfact_stb;
        P->sol->run_nfact += D->sol->nfact;
      }
      if (rc) goto done;
      P->sol->method = dual_method;
      if (s < 1 || s > 6) {
        // Without a usable dual status there is nothing to derive the
        // primal solution from; say so rather than report success.
        ZQlogmod(P, 1, "\nThe explicit dual ended with status %d; no primal solution derived.", s);
        rc = ZQERR_NUMERIC_INSTABILITY;
        goto done;
      }
      const bool dual_basis = D->sol && D->sol->basic_status != ZQ_STATUS_UNLOADED;
      if (s == 1 && !dual_basis) {
        rc = ZQERR_BAD_SOLVER_TYPE;
        goto done;
      }
      if (s == 2) P->sol->model_status = D->sol->model_status;
      // An infeasible dual leaves the primal infeasible or unbounded: only a
      // feasible primal point would make it unbounded.
      if (s == 3 || s == 4 || s == 6)
        P->sol->primal_status = P->sol->model_status = ZQ_STATUS_INFORUNB;
      if ((s == 3 || s == 4 || s == 6) && !dual_basis && !sp->solver_iusol) goto done;

      // A primal basis from the dual's.
      std::vector<int> dc(std::max(D->nvars, 1)), dr(std::max(D->ncons, 1));
      std::vector<double> xj(std::max(D->ncons, 1));
      const int wl = opt_warn_level(P);
      int brc = ZQgetBasis(D, dc.data(), dr.data());
      if (brc == 0) brc = ZQgetDualSolution(D, xj.data());
      if (brc) {
        ZQlogmod(P, wl, "\nWarning: failed to retrieve the dual basis (error %d).", brc);
        ZQlogmod(P, wl, "\nWarning: warm start is not available for primal problem.");
      } else {
        std::vector<int> pc(std::max(n, 1), -5), pr(std::max(m, 1), -5);
        const double t = 10 * feastol;
        const OptBoundCols bc = opt_bound_columns(P);
        for (int i = 0; i < m; ++i) {
          if (dc[i] < 0) {
            pr[i] = 0;
          } else {
            pr[i] = -1;
            if (dc[i] < n) pc[dc[i]] = 10;
          }
        }
        auto classify = [&](int j) {
          const double x = xj[j], L = P->lb[j], U = P->ub[j];
          if (std::fabs(std::fabs(x) - std::fabs(L)) < t)
            pc[j] = -1;
          else if (std::fabs(std::fabs(x) - std::fabs(U)) < t)
            pc[j] = -2;
          else if (L <= -kInf && U >= kInf && std::fabs(x) < t)
            pc[j] = -3;
        };
        for (int j = 0; j < n; ++j) {
          const bool yl_basic = bc.yl[j] >= 0 && dc[bc.yl[j]] >= 0;
          const bool yu_basic = bc.yu[j] >= 0 && dc[bc.yu[j]] >= 0;
          if (yl_basic || yu_basic) classify(j);
        }
        for (int j = 0; j < n; ++j) {
          if (dr[j] < 0) {
            if (pc[j] == -5) pc[j] = 20;
          } else {
            classify(j);
          }
        }
        opt_dual_log(P, "\n\nConstructing a primal basis from the explicit dual...\n");
        const int lrc = ZQloadBasis(P, pc.data(), pr.data());
        if (lrc) {
          ZQlogmod(P, wl, "\nWarning: failed to load the primal basis (error %d).", lrc);
          ZQlogmod(P, wl, "\nWarning: warm start is not available for primal problem.");
        }
      }
      ZQdeleteModel(&D);
      if (s == 1 || s == 2 || sp->solver_iusol) {
        lp_run_settings reopt_settings;
        reopt_settings.lp_prelevel = 0;
        reopt_settings.lp_scale = 0;
        if (const double left = dual_time_left(P, limit_start); left >= 0)
          reopt_settings.solver_timlmt = left;
        const run_settings_scope reopt_scope(P, reopt_settings);
        // The reoptimization's own error is the call's result.
        reopt_ran = true;
        rc = ZQoptimize(P, method, status);
        if (P->sol) dual_method = P->sol->method;
        // IUSOL settles an undecided outcome: the primal (in its phase-1
        // mode) tells an infeasible model from an unbounded one.
        if (rc == 0 && sp->solver_iusol && P->sol && P->sol->model_status == ZQ_STATUS_INFORUNB) {
          rc = ydo_the_lp_opt(P, OPT_METHOD_PSIMPLEX);
          if (P->sol) dual_method = P->sol->method;
        }
      }
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
done:
  sp->inDual = saved_inDual;
  if (P->sol) {
    // Without a reoptimization (the dual stopped at a limit, or undecided)
    // nothing took the running totals into the counts: the dual's own work
    // is then the call's.
    if (!reopt_ran) {
      ZQsol *ps = P->sol;
      ps->sim_iter += ps->run_sim_iter, ps->bar_iter += ps->run_bar_iter;
      ps->nlp_iter += ps->run_nlp_iter;
      ps->nfact_ok += ps->run_nfact_ok, ps->nfact_stb += ps->run_nfact_stb;
      ps->nfact += ps->run_nfact;
    }
    opt_totals_zero(P->sol);
    P->sol->solve_time = lt_add_time(&P->sol->solve_time, &dual_time);
    if (dual_method) P->sol->method = dual_method;
    if (status) *status = P->sol->model_status;
  }
  if (P->cb_progress) {
    const int loc = dual_method == OPT_METHOD_BARRIER + 1    ? 2
                    : dual_method == OPT_METHOD_DSIMPLEX + 1 ? 1
                                                             : 0;
    timelapsed(P, tstart, loc, opt_is_top_level(P) ? 1 : 0, -1.0);
  }
  if (D) ZQdeleteModel(&D);
  return rc;
}

int ZQI_choose_orient(ZQmodel *model, int method) {
  const SplexPam *sp = model->SplexPam_;
  if (!sp) return 0;
  const int p = run_prob_to_solve(model);
  if ((method == OPT_METHOD_BARRIER || sp->splex_use_external) && p == 0) return 0;
  if (p == 2) return method == OPT_METHOD_BARRIER ? 0 : 1;
  if (p != 0) return 0;
  const int m = model->ncons, n = model->nvars;
  if (m <= 2500) return 0;
  if (!model->stats || !model->stats->complete) ZQI_LoadBaseStats(model);
  const ZQstats *st = model->stats;
  if (!st) return 0;
  const double dr = n > 0 ? static_cast<double>(st->max_row_nz) / n : 0;
  const double dc = m > 0 ? static_cast<double>(st->max_col_nz) / m : 0;
  int d = 0;
  if (m > 3.0 * n) {
    d = 1;
  } else if (n > 100000) {
    const double lhs = static_cast<double>(m) - st->ncol_2nz - st->nrow_1nz - st->nrow_2nz;
    const double rhs = 2.0 * (static_cast<double>(n) - st->ncol_1nz - st->ncol_2nz - st->nrow_2nz);
    if (lhs > rhs) {
      d = 1;
      if (st->ncol_bx + st->ncol_fx + st->nrow_rng > n) d = m >= 1.5 * n ? 1 : 0;
    }
  }
  bool dual = false;
  if (0.9 * m < n && n < 1.1 * m) {
    if (d == 1)
      dual = !(dc > 0.1 && dc > 10 * dr);
    else
      dual = !(dr <= 0.1 || dr <= 10 * dc);
  } else {
    dual = d == 1;
  }
  if (!dual) return 0;
  return method == OPT_METHOD_BARRIER ? 0 : 1;
}
