// Propagation over the linear rows and the objective cut of a box: every
// row (and the objective against the incumbent) is evaluated over the box
// with one variable taken out, and the bound that follows for that variable
// is rounded outward and intersected with its range. Passes repeat while a
// pass still narrows some variable noticeably; the box is proved empty when
// a range crosses or a row's range misses its side.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "funcs/interval.h"
#include "global/propagate/propagate.h"
#include "instruct/store.h"

namespace {

constexpr double kBig = 1e300;                     // derived bounds are clipped here
constexpr double kTiny = 2.2250738585072014e-308;  // smallest normal number
constexpr double kUlpUp = 1.0000000000000004;      // two units in the last place, up
constexpr double kUlpDown = 0.9999999999999996;    // two units in the last place, down
constexpr double kZeroCoef = 5e-15;                // coefficients this small count as zero
constexpr int kReformRow = 0x40;                   // rows added beside a row of the model
constexpr double kRecoverAt = 1e16;                // an infinite bound comes back above this
constexpr int kPollEvery = 1000;                   // variables between two polls

// What one call works on: the box arrays, the model and its tolerances.
struct LinCtx {
  ZQmodel *m;
  Box *box;
  double *lb, *ub, *pt;
  int n;
  double flttol, feastol, bndlim, ratio, min_width;
  std::vector<int> vmark, rmark;
  lt_time start;
};

// The range of the objective over the box (interpreter for a nonlinear
// objective, interval sum of the linear terms otherwise); 3 when empty.
int objective_range(LinCtx &c, double *lo, double *hi) {
  const Instruction &st = *c.m->instr;
  if (st.obj.nrows > 0 && st.obj.cls[0] != 0)
    return ZQexecuteInstruct(c.m, -1, 0, 0, 0, 0, 0, c.pt, c.lb, c.ub, nullptr, nullptr, lo, hi);
  double a = c.m->objconst, b = c.m->objconst;
  for (int j = 0; j < std::min(c.n, c.m->nvars); ++j) {
    const double cj = c.m->cost ? c.m->cost[j] : 0;
    if (cj == 0) continue;
    double tl = 0, th = 0;
    IntervalMultiply(&tl, &th, cj, cj, c.lb[j], c.ub[j]);
    IntervalPlus(&a, &b, a, b, tl, th);
  }
  *lo = a, *hi = b;
  return 0;
}

int row_range(LinCtx &c, int r, double *lo, double *hi) {
  return ZQexecuteInstruct(c.m, -1, 1, r, 0, 0, 0, c.pt, c.lb, c.ub, nullptr, nullptr, lo, hi);
}

// Takes variable j out of the box (its point and bounds 0), runs f, and
// puts it back.
template <typename F>
int without_var(LinCtx &c, int j, F f) {
  const double x = c.pt[j], l = c.lb[j], u = c.ub[j];
  c.pt[j] = c.lb[j] = c.ub[j] = 0;
  const int rc = f();
  c.pt[j] = x, c.lb[j] = l, c.ub[j] = u;
  return rc;
}

// Settles variable j at [L, U] derived from [l, u]; false when it is empty.
bool settle(LinCtx &c, int j, double L, double U) {
  const double l = c.lb[j], u = c.ub[j];
  if (U < L && calc_gap(2, U, L, c.flttol) >= -c.feastol) U = L;
  bound_recover(&L, &U, l, u, kRecoverAt, c.flttol);
  c.lb[j] = L, c.ub[j] = U;
  return L <= U;
}

// The objective cut on every marked variable; 1 when the box is empty.
int objective_cut(LinCtx &c, int sense, double B, int *infeasible) {
  for (int i = 0; i < std::min(c.n, c.m->nvars); ++i) {
    const double ci = c.m->cost ? c.m->cost[i] : 0;
    if (std::fabs(ci) <= kZeroCoef || c.ub[i] - c.lb[i] < c.min_width || !c.vmark[i]) continue;
    if (i > 0 && i % kPollEvery == 0)
      if (int rc = gop_plain_callback(c.m, c.start, __FILE__, __LINE__, c.m->SolverPam_->solver_timlmt))
        return rc;
    double Rl = 0, Rh = 0;
    const int rc = without_var(c, i, [&] { return objective_range(c, &Rl, &Rh); });
    if (rc == kPropEmpty) return *infeasible = 1, 0;
    if (rc) continue;
    double L = c.lb[i], U = c.ub[i];
    // Every bound the cut derives is rounded outward, the maximisation ones too.
    const double y = sense == 1 ? -(Rl - B) / ci : -(Rh - B) / ci;
    if ((sense == 1) == (ci > 0))
      U = std::min(U, prop_round_up(y));
    else
      L = std::max(L, prop_round_down(y));
    if (!settle(c, i, L, U)) return *infeasible = 1, 0;
  }
  return 0;
}

// Projects every marked row on variable j; 1 in *infeasible when empty.
int project_column(LinCtx &c, int j, int *infeasible) {
  const Instruction &st = *c.m->instr;
  if (j >= c.m->nvars || !c.m->acol_beg) return 0;
  const int b = c.m->acol_beg[j], e = b + c.m->acol_len[j];
  for (int k = b; k < e; ++k) {
    const int r = c.m->arow[k];
    const double a = c.m->acoef[k];
    if (r < 0 || r >= st.con.nrows || !c.rmark[r] || std::fabs(a) <= kZeroCoef) continue;
    if (st.con.flags[static_cast<size_t>(r)] & kReformRow) continue;
    double Gl = 0, Gh = 0;
    const int rc = without_var(c, j, [&] { return row_range(c, r, &Gl, &Gh); });
    if (rc == kPropEmpty) return *infeasible = 1, 0;
    if (rc) continue;
    double L = c.lb[j], U = c.ub[j];
    const char t = st.con.type[static_cast<size_t>(r)];
    if (t == 'L' || t == 'E') {
      const double y = -Gl / a;
      if (a > 0) U = std::min(U, prop_round_up(y));
      else L = std::max(L, prop_round_down(y));
    }
    if (t == 'G' || t == 'E') {
      const double y = -Gh / a;
      if (a > 0) L = std::max(L, prop_round_down(y));
      else U = std::min(U, prop_round_up(y));
    }
    if (!settle(c, j, L, U)) return *infeasible = 1, 0;
  }
  return 0;
}

// Marks the variables that narrowed noticeably, then the rows holding them;
// true when some variable is marked.
bool change_test(LinCtx &c, const VariableTable &prev, int extended) {
  std::fill(c.vmark.begin(), c.vmark.end(), 0);
  std::fill(c.rmark.begin(), c.rmark.end(), 0);
  bool any = false;
  for (int i = 0; i < c.n; ++i) {
    const char t = prev.types[static_cast<size_t>(i)];
    if (t != 'C') round_int_intvl(&c.lb[i], &c.ub[i], t, c.lb[i], c.ub[i]);
    const double l = c.lb[i], u = c.ub[i];
    const double l0 = prev.lb[static_cast<size_t>(i)], u0 = prev.ub[static_cast<size_t>(i)];
    if (!(u - l > c.min_width)) continue;
    bool mark = (u - l) / (u0 - l0) < c.ratio;
    if (extended)
      mark = mark || (std::fabs(l) < 0.1 * c.bndlim && std::fabs(l - l0) > c.min_width) ||
             (l0 == 0 && l != l0) ||
             (std::fabs(u) < 0.1 * c.bndlim && std::fabs(u - u0) > c.min_width) ||
             (u0 == 0 && u != u0);
    if (mark) c.vmark[static_cast<size_t>(i)] = 1, any = true;
  }
  for (int j = 0; j < std::min(c.n, c.m->nvars) && c.m->acol_beg; ++j) {
    if (!c.vmark[static_cast<size_t>(j)]) continue;
    for (int k = c.m->acol_beg[j]; k < c.m->acol_beg[j] + c.m->acol_len[j]; ++k)
      if (c.m->arow[k] >= 0 && c.m->arow[k] < static_cast<int>(c.rmark.size()))
        c.rmark[static_cast<size_t>(c.m->arow[k])] = 1;
  }
  return any;
}

// The box's point widened into (pt_stat 4) or moved into the box.
void fit_point(LinCtx &c) {
  if (c.box->pt_stat[0] == 4)
    for (int i = 0; i < c.n; ++i) {
      if (c.pt[i] > c.ub[i])
        c.ub[i] = c.pt[i];
      else
        c.lb[i] = std::min(c.pt[i], c.lb[i]);
    }
  set_point_in_box(c.box);
}

// One pass: the objective test and cut, then the rows; 1 in *infeasible
// when the box is empty.
int one_pass(LinCtx &c, int sense, double B, bool *cut, int *infeasible) {
  double Fl = 0, Fh = 0;
  const int rc = objective_range(c, &Fl, &Fh);
  if (rc == kPropEmpty) return *infeasible = 1, 0;
  if (rc == 0) {
    if (sense == 1) {
      if (B < Fl) return *infeasible = 1, 0;
      *cut = Fh > B && Fh < 1e30;
    } else if (sense == -1) {
      if (Fh < B) return *infeasible = 1, 0;
      *cut = Fl < B && Fl > -1e30;
    } else {
      *cut = false;
    }
  }
  if (*cut && c.m->nvars > 0)
    if (int e = objective_cut(c, sense, B, infeasible); e || *infeasible) return e;
  for (int j = 0; j < c.n; ++j) {
    if (c.ub[j] - c.lb[j] < c.min_width) continue;
    if (int e = project_column(c, j, infeasible); e || *infeasible) return e;
    if (j > 0 && j % kPollEvery == 0)
      if (int e = gop_plain_callback(c.m, c.start, __FILE__, __LINE__, c.m->SolverPam_->solver_timlmt))
        return e;
  }
  return 0;
}

}  // namespace

double prop_round_up(double y) {
  if (y <= -kBig) return -kBig;
  if (y >= kBig) return kBig;
  if (y == 0) return 0;
  const double t = y < 0 ? y * kUlpDown + kTiny : y * kUlpUp + kTiny;
  return (t == 0 || (t < 0) != (y < 0)) ? 0 : t;
}

double prop_round_down(double y) {
  if (y <= -kBig) return -kBig;
  if (y >= kBig) return kBig;
  if (y == 0) return 0;
  const double t = y < 0 ? y * kUlpUp - kTiny : y * kUlpDown - kTiny;
  return (t == 0 || (t < 0) != (y < 0)) ? 0 : t;
}

void bound_recover(double *lo, double *up, double old_lo, double old_up, double threshold,
                   double tol) {
  if (old_up >= 1e30 && *up > threshold) *up = 1e30;
  if (old_up == 0 && *up > -tol) *up = 0;
  if (old_lo <= -1e30 && *lo < -threshold) *lo = -1e30;
  if (old_lo == 0 && *lo < tol) *lo = 0;
}

int cons_prob(ZQmodel *model, Box *box, int sense, const double *bound, int *infeasible,
              int extended, double min_width) {
  *infeasible = 0;
  Instruction *st = model->instr;
  if (!st) return ZQERR_INSTRUCT_NOT_LOADED;
  VariableTable &v = st->vars;
  LinCtx c{model, box, box->box_lb, box->box_ub, box->box_pt, v.count,
           model->GOPPam_->gop_flttol, model->SplexPam_->solver_feastol,
           model->GOPPam_->gop_bndlim, model->GOPPam_->gop_prop_ratio, min_width, {}, {},
           lt_get_cputime()};
  try {
    c.vmark.assign(static_cast<size_t>(c.n), 1);
    c.rmark.assign(static_cast<size_t>(st->con.nrows), 1);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  const double b = bound ? *bound : 1e30;
  const double B = sense == 1 ? b + c.flttol : -(b + c.flttol);
  bool cut = false;
  for (int pass = 0; pass < c.n + 1; ++pass) {
    if (int rc = one_pass(c, sense, B, &cut, infeasible); rc || *infeasible) return rc;
    fit_point(c);
    const bool more = change_test(c, v, extended);
    for (int i = 0; i < c.n; ++i) {
      const size_t k = static_cast<size_t>(i);
      v.lb[k] = c.lb[i], v.ub[k] = c.ub[i], v.start[k] = c.pt[i];
    }
    if (int rc = gop_plain_callback(model, c.start, __FILE__, __LINE__, model->SolverPam_->solver_timlmt))
      return rc;
    if (!more) break;
  }
  for (int j = 0; j < std::min(model->nvars, c.n); ++j) {
    if (model->lb) model->lb[j] = c.lb[j];
    if (model->ub) model->ub[j] = c.ub[j];
    if (model->var_start) model->var_start[j] = c.pt[j];
  }
  return 0;
}
