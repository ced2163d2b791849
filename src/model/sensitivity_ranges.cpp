// Sensitivity ranges of an optimal basic solution of a linear model: how far
// each right-hand side, objective coefficient and column bound may move
// before the optimal basis changes, by ratio tests over solves with the
// final basis.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "env/param_records.h"
#include "model/basis_services.h"
#include "model/model.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;
constexpr double kPivTol = 1e-7;

double clean(double v) { return std::fabs(v) < 1e-6 ? 0.0 : v; }

int print_level(ZQmodel *model) {
  int a = 0, b = 0;
  model_get_int_param(model, ZQ_IPARAM_LP_PRINTLEVEL, &a);
  model_get_int_param(model, ZQ_IPARAM_NLP_PRINTLEVEL, &b);
  return std::max(a, b);
}

char row_type(const ZQmodel *model, int i) {
  char t = model->contype[i];
  if (t >= 'a' && t <= 'z') t = static_cast<char>(t - 'a' + 'A');
  return t;
}

int col_len(const ZQmodel *model, int j) {
  return model->acol_len ? model->acol_len[j] : model->acol_beg[j + 1] - model->acol_beg[j];
}

// Common frame: checks, the resident basis and the two log lines. The
// range-analysis marker is held for the call and put back as it was, so an
// analysis nested in the nonlinear mode keeps the outer call marked.
struct range_call {
  ZQmodel *model;
  const char *what;
  int plevel = 0;
  int saved_mark = 0;
  glp *g = nullptr;
  range_call(ZQmodel *md, const char *w, const char *start) : model(md), what(w) {
    // The model is under range analysis for the whole call: a re-solve it
    // needs is a nested solve.
    if (model->SplexPam_) {
      saved_mark = model->SplexPam_->inRanges;
      model->SplexPam_->inRanges = 1;
    }
    plevel = print_level(model);
    if (plevel > 0) ZQlogmod(model, 1, "%s", start);
  }
  ~range_call() {
    if (model->SplexPam_) model->SplexPam_->inRanges = saved_mark;
  }
  range_call(const range_call &) = delete;
  range_call &operator=(const range_call &) = delete;
  int finish(int rc) {
    if (plevel > 0) ZQlogmod(model, 1, "%s %s (%d)\n", what, rc ? "FAILED" : "SUCCEEDED", rc);
    return rc;
  }
  int prepare() {
    const ZQsol *s = model->sol;
    if (!s || s->model_status != 2 || s->basic_status != 2 || !s->x || !s->y || !s->slack ||
        !s->cbas || !s->rbas)
      return ZQERR_INFO_NOT_AVAILABLE;
    int err = 0;
    g = bs_resident_record(model, &err);
    if (!g) return err == ZQERR_OUT_OF_MEMORY ? err : ZQERR_NUMERIC_INSTABILITY;
    return 0;
  }
};

// Where a range call goes: the ratio tests on the final basis, the
// nonlinear mode (linearise, re-solve, then the ratio tests), or nowhere.
enum class range_path { linear, nonlinear, refused };

range_path choose_path(const ZQmodel *model) {
  const bool blackbox = model->nnlp_nnz > 0 || model->nnlp_obj_nnz > 0;
  if (model->nqc_nnz > 0) return range_path::nonlinear;
  if (model->ncones > 0) return blackbox ? range_path::nonlinear : range_path::refused;
  if (!blackbox || (model->NLPPam_ && model->NLPPam_->nlp_solve_as_lp)) return range_path::linear;
  return range_path::nonlinear;
}

// Column with entries in the nonlinear part of the rows or of the objective.
bool nonlinear_col(const ZQmodel *model, int j) {
  return (model->nlp_len && model->nlp_len[j] > 0) ||
         (model->nlp_obj_mark && model->nlp_obj_mark[j] > 0);
}

bool nonlinear_row(const ZQmodel *model, int r) {
  return model->nlp_rowcnt && model->nlp_rowcnt[r] > 0;
}

// Ratio test over a solved column d (by basis position): the largest moves
// down and up before a basic variable reaches a bound. A basic variable
// with a nonlinear part on the way (a column with nonlinear entries, the
// slack of a nonlinear row) leaves the linear model without a valid range:
// both limits are 0.
void ratio_scan(const ZQmodel *model, const glp *g, const std::vector<double> &d, double *dec,
                double *inc) {
  const int n = model->nvars;
  const ZQsol *s = model->sol;
  for (int i = 0; i < g->m; ++i) {
    double di = d[i];
    if (std::fabs(di) <= kPivTol) continue;
    int j = g->rbas[i];
    if (j < n ? nonlinear_col(model, j) : nonlinear_row(model, j - n)) {
      *dec = 0;
      *inc = 0;
      return;
    }
    double lo, up, t;
    if (j < n) {
      lo = model->lb[j];
      up = model->ub[j];
      t = s->x[j];
    } else {
      int r = j - n;
      t = s->slack[r];
      switch (row_type(model, r)) {
        case 'E':
          *dec = 0;
          *inc = 0;
          continue;
        case 'G':
          lo = -kInf;
          up = 0;
          di = -di;
          break;
        case 'N':
          lo = -kInf;
          up = kInf;
          break;
        default:
          lo = 0;
          up = kInf;
          break;
      }
    }
    if (lo <= -kInf && up >= kInf) continue;
    double C = lo <= -kInf ? kInf : (t - lo) / std::fabs(di);
    double W = up >= kInf ? kInf : (up - t) / std::fabs(di);
    if (di < 0) {
      *dec = std::min(*dec, C);
      *inc = std::min(*inc, W);
    } else {
      *inc = std::min(*inc, C);
      *dec = std::min(*dec, W);
    }
  }
}

}  // namespace

// Ratio test of row `item` (>= 0) or of the bounds of column -1-item.
int clsrngr(ZQmodel *model, int item, double *dec, double *inc, std::vector<double> &work) {
  const int m = model->ncons;
  std::vector<double> rhs(m, 0.0);
  *dec = kInf;
  *inc = kInf;
  if (item >= 0) {
    rhs[item] = -1.0;
  } else {
    int j = -1 - item;
    const ZQsol *s = model->sol;
    double l = model->lb[j], u = model->ub[j], x = s->x[j];
    int st = s->cbas[j];
    if (st >= 0 || st == -3) {
      *dec = u >= kInf ? kInf : u - x;
      *inc = l <= -kInf ? kInf : x - l;
      return 0;
    }
    if (st == -1 || st == -4) *inc = u >= kInf ? kInf : u - l;
    if (st == -2) *dec = l <= -kInf ? kInf : u - l;
    for (int k = model->acol_beg[j]; k < model->acol_beg[j] + col_len(model, j); ++k)
      rhs[model->arow[k]] += model->acoef[k];
  }
  work.assign(m, 0.0);
  int rc = ZQdoDenseFTRAN(model, rhs.data(), work.data());
  if (rc) {
    *dec = *inc = 0;
    return rc;
  }
  ratio_scan(model, model->glp_, work, dec, inc);
  return 0;
}

namespace {

// The three analyses on the final basis of the model as it stands.
int constraint_ranges_lp(ZQmodel *model, double *dec, double *inc) {
  range_call call(model, "Constraint range analysis", "\nPerforming constraint range analysis\n");
  int rc = call.prepare();
  if (rc) return call.finish(rc);
  try {
    std::vector<double> work;
    for (int i = 0; i < model->ncons && rc == 0; ++i) {
      double d = 0, u = 0;
      rc = clsrngr(model, i, &d, &u, work);
      if (rc == 0) {
        dec[i] = clean(d);
        inc[i] = clean(u);
      }
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return call.finish(rc);
}

int bound_ranges_lp(ZQmodel *model, double *dec, double *inc) {
  range_call call(model, "Bound range analysis", "\nPerforming bound range analysis\n");
  // Bounds of a model solved through its presolved child are ranged only
  // when the solution was mapped back onto the original model.
  const SplexPam *sp = model->SplexPam_;
  if (model->prep_model && !(sp && sp->solver_iusol)) return call.finish(ZQERR_INFO_NOT_AVAILABLE);
  int rc = call.prepare();
  if (rc) return call.finish(rc);
  try {
    std::vector<double> work;
    for (int j = 0; j < model->nvars && rc == 0; ++j) {
      double d = 0, u = 0;
      rc = clsrngr(model, -1 - j, &d, &u, work);
      if (rc == 0) {
        dec[j] = clean(d);
        inc[j] = clean(u);
      }
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return call.finish(rc);
}

int objective_ranges_lp(ZQmodel *model, double *dec, double *inc) {
  range_call call(model, "Objective range analysis", "\nPerforming objective range analysis\n");
  int rc = call.prepare();
  if (rc) return call.finish(rc);
  const int m = model->ncons, n = model->nvars;
  const ZQsol *s = model->sol;
  const double sigma = model->objsense == -1 ? -1.0 : 1.0;
  try {
    // Reduced costs c - A^T y.
    std::vector<double> d(n);
    for (int j = 0; j < n; ++j) {
      double v = model->cost[j];
      for (int k = model->acol_beg[j]; k < model->acol_beg[j] + col_len(model, j); ++k) {
        double y = s->y[model->arow[k]];
        if (std::fabs(y) >= 1e-14) v -= y * model->acoef[k];
      }
      d[j] = v;
    }
    std::vector<double> e(m, 0.0), rho(m, 0.0);
    for (int j = 0; j < n && rc == 0; ++j) {
      int st = s->cbas[j];
      const double l = model->lb[j], u = model->ub[j];
      if (st == -4) {
        dec[j] = inc[j] = 0;
        continue;
      }
      if (st < 0) {
        double t = sigma * d[j];
        if (st == -2 || st == -3) t = -t;
        if (l == u) t = std::fabs(t);
        bool dec_side = (sigma > 0 && st == -1) || (sigma < 0 && (st == -2 || st == -3));
        if (dec_side) {
          dec[j] = clean(t);
          inc[j] = kInf;
        } else {
          inc[j] = clean(t);
          dec[j] = kInf;
        }
        continue;
      }
      // Basic column: ratios over its tableau row.
      std::fill(e.begin(), e.end(), 0.0);
      e[st] = 1.0;
      rc = ZQdoDenseBTRAN(model, e.data(), rho.data());
      if (rc) break;
      double W = kInf, H = -kInf;
      bool stop = false, zero = false;
      auto take = [&](double a, double r) {
        if (a > kPivTol)
          W = std::min(W, r / a);
        else if (a < -kPivTol)
          H = std::max(H, r / a);
        if (H > -1e-6 && W < 1e-6) stop = true;
      };
      for (int k = 0; k < n && !stop; ++k) {
        int sk = s->cbas[k];
        if (sk >= 0) continue;
        double a = 0;
        for (int q = model->acol_beg[k]; q < model->acol_beg[k] + col_len(model, k); ++q)
          a += rho[model->arow[q]] * model->acoef[q];
        double r = sigma * d[k];
        if (sk == -4) {
          if (std::fabs(a) >= kPivTol) stop = zero = true;
          continue;
        }
        if (sk == -2 || ((sk == -1 || sk == -3) && model->lb[k] == model->ub[k] && r < 0)) {
          a = -a;
          r = -r;
        }
        take(a, r);
      }
      for (int q = 0; q < m && !stop; ++q) {
        int sq = s->rbas[q];
        if (sq >= 0) continue;
        char t = row_type(model, q);
        double a = rho[q], r = -sigma * s->y[q];
        if (t == 'E') a = r = 0;
        if (sq == -4) {
          if (std::fabs(rho[q]) >= kPivTol) stop = zero = true;
          continue;
        }
        if ((t == 'G' && sq == -1) || (t == 'E' && sq == -1 && r <= 0)) {
          a = -a;
          r = -r;
        }
        take(a, r);
      }
      if (zero) {
        dec[j] = inc[j] = 0;
        continue;
      }
      if (W >= -1e-4 && W < 0) W = 0;
      double V = -H;
      if (V >= -1e-4 && V < 0) V = 0;
      if (sigma > 0) {
        inc[j] = clean(W);
        dec[j] = clean(V);
      } else {
        inc[j] = clean(V);
        dec[j] = clean(W);
      }
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return call.finish(rc);
}

}  // namespace

namespace {

bool is_nonbasic(int status) { return status < 0; }

// Everything the nonlinear mode changes on the model, with the way back.
// The LP solution block, the presolved child and its postsolve record, and
// the resident simplex work record are detached while a temporary solution
// block holds the re-solve of the linearised model; the bounds, right-hand
// sides, row types, start point and solve settings are copied. `restore`
// puts all of it back and runs on every path once the detach is done.
struct nlp_range_state {
  ZQmodel *model;
  ZQsol *sol = nullptr;
  ZQmodel *prep_model = nullptr;
  void *prep_stack = nullptr;
  glp *work = nullptr;
  int status = 0, err_optim = 0, mip_status = 0;
  bool detached = false, data_read = false, settings_saved = false;
  bool had_start = false;
  std::vector<double> start, rhs, lb, ub;
  std::vector<char> types;
  int as_lp = 0, iusol = 0, lp_print = 0;
  double feastol = 0;

  explicit nlp_range_state(ZQmodel *md) : model(md) {}
  nlp_range_state(const nlp_range_state &) = delete;
  nlp_range_state &operator=(const nlp_range_state &) = delete;

  int detach() {
    const int n = model->nvars;
    had_start = model->var_start != nullptr;
    if (had_start) start.assign(model->var_start, model->var_start + n);
    status = model->status;
    err_optim = model->err_optim;
    if (model->mipsol) mip_status = model->mipsol->MIPstatus;
    sol = model->sol;
    prep_model = model->prep_model;
    prep_stack = model->prep_stack;
    work = model->glp_;
    model->sol = nullptr;
    model->prep_model = nullptr;
    model->prep_stack = nullptr;
    model->glp_ = nullptr;
    detached = true;
    return ZQallocateSolution(model);
  }

  int read_data() {
    const int m = model->ncons, n = model->nvars;
    rhs.resize(m);
    types.resize(m);
    lb.resize(n);
    ub.resize(n);
    if (ZQgetLPData(model, nullptr, nullptr, nullptr, rhs.data(), types.data(), nullptr, nullptr,
                    nullptr, nullptr, lb.data(), ub.data()))
      return ZQERR_INTERNAL_ERROR;
    data_read = true;
    return 0;
  }

  void save_settings() {
    model_get_int_param(model, ZQ_IPARAM_NLP_SOLVE_AS_LP, &as_lp);
    model_get_int_param(model, ZQ_IPARAM_SOLVER_IUSOL, &iusol);
    model_get_int_param(model, ZQ_IPARAM_LP_PRINTLEVEL, &lp_print);
    model_get_dou_param(model, ZQ_DPARAM_SOLVER_FEASTOL, &feastol);
    settings_saved = true;
  }

  void restore() {
    if (!detached) return;
    ZQfreeSolverMemory(model);
    if (data_read) {
      const int m = model->ncons, n = model->nvars;
      std::vector<int> idx;
      try {
        idx.resize(std::max(m, n));
        for (size_t k = 0; k < idx.size(); ++k) idx[k] = static_cast<int>(k);
        ZQmodifyRHS(model, m, idx.data(), rhs.data());
        ZQmodifyConstraintType(model, m, idx.data(), types.data());
        ZQmodifyUpperBounds(model, n, idx.data(), ub.data());
        ZQmodifyLowerBounds(model, n, idx.data(), lb.data());
      } catch (const std::bad_alloc &) {
      }
      // The change functions keep an external back end in step; the copies
      // then make the model's own arrays exact whatever those functions
      // refused (a row type they do not take) or clamped.
      std::copy(rhs.begin(), rhs.end(), model->rhs);
      std::copy(types.begin(), types.end(), model->contype);
      std::copy(ub.begin(), ub.end(), model->ub);
      std::copy(lb.begin(), lb.end(), model->lb);
    }
    if (settings_saved) {
      ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_SOLVE_AS_LP, as_lp);
      ZQsetModelIntParameter(model, ZQ_IPARAM_SOLVER_IUSOL, iusol);
      ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, lp_print);
      ZQsetModelDouParameter(model, ZQ_DPARAM_SOLVER_FEASTOL, feastol);
    }
    ZQdeleteSolution(&model->sol);
    ZQfreeSolverMemory(model);
    // The start point goes back before the postsolve record is re-attached:
    // loading a point drops a resident presolve.
    ZQloadVarStartPoint(model, had_start ? start.data() : nullptr);
    model->sol = sol;
    model->prep_model = prep_model;
    model->prep_stack = prep_stack;
    model->glp_ = work;
    model->status = status;
    model->err_optim = err_optim;
    if (model->mipsol) model->mipsol->MIPstatus = mip_status;
    detached = false;
  }
};

// Turns the model into one of deviations from the solution x: nonbasic
// columns are held at 0, basic columns may move as far as their bounds
// allow, and every row keeps its slack as right-hand side, as an equality
// where the slack was at a bound.
int linearise_at_solution(ZQmodel *model, const ZQsol *old, const nlp_range_state &st) {
  const int m = model->ncons, n = model->nvars;
  std::vector<int> idx(std::max(m, n));
  for (size_t k = 0; k < idx.size(); ++k) idx[k] = static_cast<int>(k);
  std::vector<double> lo(n), up(n), rhs(m);
  std::vector<int> to_eq;
  for (int j = 0; j < n; ++j) {
    if (is_nonbasic(old->cbas[j])) {
      lo[j] = up[j] = 0;
      continue;
    }
    const double x = old->x[j], l = st.lb[j], u = st.ub[j];
    lo[j] = l > -kInf ? -std::fabs(x - l) : -kInf;
    up[j] = u < kInf ? std::fabs(u - x) : kInf;
  }
  for (int i = 0; i < m; ++i) {
    const double s = old->slack[i];
    const int bs = old->rbas[i];
    rhs[i] = s;
    if (row_type(model, i) == 'E') {
      if (std::fabs(s) > 1e-8) rhs[i] = 0;
    } else if (bs == -4) {
      rhs[i] = 0;
      to_eq.push_back(i);
    } else if (bs == -1 || bs == -2 || bs == -3) {
      to_eq.push_back(i);
    }
  }
  const std::vector<char> eq(to_eq.size(), 'E');
  if (int rc = ZQmodifyLowerBounds(model, n, idx.data(), lo.data())) return rc;
  if (int rc = ZQmodifyUpperBounds(model, n, idx.data(), up.data())) return rc;
  if (int rc = ZQmodifyRHS(model, m, idx.data(), rhs.data())) return rc;
  return ZQmodifyConstraintType(model, static_cast<int>(to_eq.size()), to_eq.data(), eq.data());
}

// Statuses of the new basis as the objective and bound analyses read them:
// a variable nonbasic now keeps its old nonbasic status, or counts as fixed
// when it was basic before; a row made an equality only to pin its slack is
// an inequality again.
void carry_old_statuses(ZQmodel *model, const ZQsol *old, const std::vector<char> &old_types) {
  ZQsol *s = model->sol;
  for (int j = 0; j < model->nvars; ++j)
    if (is_nonbasic(s->cbas[j])) s->cbas[j] = is_nonbasic(old->cbas[j]) ? old->cbas[j] : -4;
  for (int i = 0; i < model->ncons; ++i) {
    if (!is_nonbasic(s->rbas[i])) continue;
    s->rbas[i] = is_nonbasic(old->rbas[i]) ? old->rbas[i] : -4;
    char was = old_types[i];
    if (was >= 'a' && was <= 'z') was = static_cast<char>(was - 'a' + 'A');
    if (was != 'E' && row_type(model, i) == 'E') model->contype[i] = 'L';
  }
}

int nlp_ranges(ZQmodel *model, int *status, double *rdec, double *rinc, double *odec, double *oinc,
               double *bdec, double *binc) {
  const ZQsol *old = model->sol;
  const int ps = old ? old->primal_status : 0, bs = old ? old->basic_status : 0;
  if (!old || !(ps == 1 || ps == 5 || ps == 7 || ps == 8) || !(bs == 1 || bs == 2 || bs == 14) ||
      !old->x || !old->slack || !old->cbas || !old->rbas || old->ncols_alloc < model->nvars ||
      old->nrows_alloc < model->ncons)
    return ZQERR_INFO_NOT_AVAILABLE;

  nlp_range_state st(model);
  int rc = 0;
  try {
    rc = st.detach();
    if (!rc) rc = ZQloadVarStartPoint(model, old->x);
    if (!rc) rc = st.read_data();
    if (!rc) rc = linearise_at_solution(model, old, st);
    if (!rc) {
      st.save_settings();
      double nlp_feastol = 0;
      model_get_dou_param(model, ZQ_DPARAM_NLP_FEASTOL, &nlp_feastol);
      ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_SOLVE_AS_LP, 1);
      ZQsetModelIntParameter(model, ZQ_IPARAM_SOLVER_IUSOL, 1);
      ZQsetModelDouParameter(model, ZQ_DPARAM_SOLVER_FEASTOL, 2 * nlp_feastol);
      ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, 0);
      int nbasic = 0;
      for (int j = 0; j < model->nvars; ++j) nbasic += !is_nonbasic(old->cbas[j]);
      for (int i = 0; i < model->ncons; ++i) nbasic += !is_nonbasic(old->rbas[i]);
      // A basis the checks refuse only costs the warm start.
      if (nbasic == model->ncons) ZQloadBasis(model, old->cbas, old->rbas);
      int solved = 0;
      rc = ZQoptimize(model, 0, &solved);
    }
    if (!rc) {
      const int ms = model->sol ? model->sol->model_status : 0;
      if (status) *status = ms;
      if (ms == 1 || ms == 2) {
        int rrc = 0;
        if (rdec && rinc) rrc = constraint_ranges_lp(model, rdec, rinc);
        carry_old_statuses(model, old, st.types);
        int orc = 0, brc = 0;
        if (!rrc && odec && oinc) orc = objective_ranges_lp(model, odec, oinc);
        if (!rrc && !orc && bdec && binc) brc = bound_ranges_lp(model, bdec, binc);
        rc = rrc ? rrc : orc ? orc : brc;
      } else if (ms != 10) {
        rc = ZQERR_NUMERIC_INSTABILITY;
      }
    }
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  st.restore();
  return rc;
}

}  // namespace

extern "C" ZQ_API int ZQgetNLPRanges(ZQmodel *model, int *status, double *rdec, double *rinc,
                                     double *odec, double *oinc, double *bdec, double *binc) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int saved_mark = 0;
  if (model->SplexPam_) {
    saved_mark = model->SplexPam_->inRanges;
    model->SplexPam_->inRanges = 1;
  }
  int a = 0, b = 0;
  int rc = model_get_int_param(model, ZQ_IPARAM_LP_PRINTLEVEL, &a);
  if (!rc) rc = model_get_int_param(model, ZQ_IPARAM_NLP_PRINTLEVEL, &b);
  if (!rc) {
    if (std::max(a, b) > 0) ZQlogmod(model, 1, "Range analysis is switching to NLP/QP mode\n");
    if (status) *status = 0;
    rc = nlp_ranges(model, status, rdec, rinc, odec, oinc, bdec, binc);
  }
  if (model->SplexPam_) model->SplexPam_->inRanges = saved_mark;
  return rc;
}

extern "C" ZQ_API int ZQgetConstraintRanges(ZQmodel *model, double *dec, double *inc) {
  if (!model || !dec || !inc) return ZQERR_ILLEGAL_NULL_POINTER;
  switch (choose_path(model)) {
    case range_path::linear:
      return constraint_ranges_lp(model, dec, inc);
    case range_path::nonlinear:
      return ZQgetNLPRanges(model, nullptr, dec, inc, nullptr, nullptr, nullptr, nullptr);
    default: {
      range_call call(model, "Constraint range analysis",
                      "\nPerforming constraint range analysis\n");
      return call.finish(ZQERR_INFO_NOT_AVAILABLE);
    }
  }
}

extern "C" ZQ_API int ZQgetObjectiveRanges(ZQmodel *model, double *dec, double *inc) {
  if (!model || !dec || !inc) return ZQERR_ILLEGAL_NULL_POINTER;
  switch (choose_path(model)) {
    case range_path::linear:
      return objective_ranges_lp(model, dec, inc);
    case range_path::nonlinear:
      return ZQgetNLPRanges(model, nullptr, nullptr, nullptr, dec, inc, nullptr, nullptr);
    default: {
      range_call call(model, "Objective range analysis", "\nPerforming objective range analysis\n");
      return call.finish(ZQERR_INFO_NOT_AVAILABLE);
    }
  }
}

extern "C" ZQ_API int ZQgetBoundRanges(ZQmodel *model, double *dec, double *inc) {
  if (!model || !dec || !inc) return ZQERR_ILLEGAL_NULL_POINTER;
  const range_path path = choose_path(model);
  if (path == range_path::linear) return bound_ranges_lp(model, dec, inc);
  // Bounds of a model solved through its presolved child are ranged only
  // when the solution was mapped back onto the original model.
  const SplexPam *sp = model->SplexPam_;
  if (path == range_path::nonlinear && (!model->prep_model || (sp && sp->solver_iusol)))
    return ZQgetNLPRanges(model, nullptr, nullptr, nullptr, nullptr, nullptr, dec, inc);
  range_call call(model, "Bound range analysis", "\nPerforming bound range analysis\n");
  return call.finish(ZQERR_INFO_NOT_AVAILABLE);
}
