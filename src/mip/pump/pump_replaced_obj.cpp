// The replaced-objective heuristic (bnb_fake_obj_heu): the relaxation is
// solved under an objective built for the purpose (make_new_cost_func: the
// fractional parts of one-sided columns, the sides the GUB rows and the
// two-entry columns prefer, or the rows' own coefficients) instead of the
// model's; an integral point goes to the incumbent update, a fractional one
// to the rounding dispatcher, a new incumbent is improved with the integers
// fixed, and when the replaced point is much less fractional than the
// relaxation point the feasibility pump runs from it. An unbounded replaced
// relaxation gets one more solve under an objective-bound cut. Models marked
// for it get rounding against zero alone. Objective, constant, cuts and
// basis are given back on every way out. Quadratic models without cones are
// left alone; conic models whose semi-continuous links cover half the
// integer columns get either one pump run with their semi-free rows made
// free (the rows' type letters put back after it) or an indicator
// objective built from the rounded relaxation point and those links.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/cuts/cuts.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "mip/pump/pump_internal.h"
#include "mip/tree/solution.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr int kRowFlagSemiFree = 0x2000;  // semi-free row
constexpr int kGubModeMin = 10;           // two-entry columns the GUB mode needs beyond
constexpr double kHalf = 0.5;             // a member this far on counts as chosen
constexpr double kMarginMin = 100;        // objective-bound cut: least margin over the bound
constexpr double kMarginShare = 5;        // ... and its share of the bound's size
constexpr int kRowClassSet = 1, kRowClassKnap4 = 4,
              kRowClassKnap22 = 22;          // rows of two-entry columns
constexpr int kGubPlus = 3, kGubMinus = 15;  // GUB rows of either orientation
constexpr int kRowClassSkipA = 16, kRowClassSkipB = 18,
              kRowClassSkipC = 24;  // rows the row case skips

bool one_sided_class(int c) { return c == 3 || c == 4 || c == 17 || c == 18 || c == 21 || c == 22; }
bool falls_class(int c) { return c == 3 || c == 17 || c == 21; }
bool unfixed_int(const bnbdata *bnb, int p) { return bnb->ip.ilb[p] != bnb->ip.iub[p]; }
bool in_gub(const bnbdata *bnb, int j) { return bnb->colrow_work && bnb->colrow_work[j] != 0; }
bool free_row(const bnbdata *bnb, int i) { return bnb->lp.rowtype[i] == -2; }

// Locks of column j: two per equality entry, one per inequality entry.
int locks(const bnbdata *bnb, int j) {
  const pump_span c = pump_col(bnb, j);
  int k = 0;
  for (int t = c.b; t < c.e; ++t) {
    const int ty = bnb->lp.rowtype[c.idx[t]];
    k += ty == 0 ? 2 : (ty == -2 ? 0 : 1);
  }
  return k;
}

// The row of a two-entry column that decides its side: the first non-free
// row of class 1, 4 or 22; -1 none (also for other columns).
int two_entry_row(const bnbdata *bnb, int j, double *coef) {
  const pump_span c = pump_col(bnb, j);
  if (c.e - c.b != 2 || locks(bnb, j) != 2) return -1;
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t], cls = pump_rowclass(bnb, i);
    if (!free_row(bnb, i) &&
        (cls == kRowClassSet || cls == kRowClassKnap4 || cls == kRowClassKnap22))
      return *coef = c.val[t], i;
  }
  return -1;
}

bool all_one_sided(const bnbdata *bnb) {
  for (int p = 0; p < bnb->ip.nint; ++p)
    if (unfixed_int(bnb, p) && !one_sided_class(pump_colclass(bnb, bnb->ip.intlist[p])))
      return false;
  return true;
}

// Value A of an entry of a GUB row of orientation h: x, or 1 - x for a
// member the row counts complemented.
double gub_value(double h, double a, double x) { return h * a < 0 ? 1 - x : x; }

// The chosen entry of a GUB row: the first with the largest positive A
// among the columns with different bounds (the first entry when none).
int chosen_entry(const bnbdata *bnb, int i, double h, const double *x) {
  const pump_span r = pump_row(bnb, i);
  int best = r.b;
  double A = 0;
  for (int t = r.b; t < r.e; ++t) {
    const int j = r.idx[t];
    if (bnb->lb[j] == bnb->ub[j]) continue;
    const double v = gub_value(h, r.val[t], x[j]);
    if (v > A) A = v, best = t;
  }
  return best;
}

double row_orientation(const bnbdata *bnb, int i) {
  const int cls = pump_rowclass(bnb, i);
  return cls == kGubPlus ? 1.0 : (cls == kGubMinus ? -1.0 : 0.0);
}

void one_sided_costs(const bnbdata *bnb, const double *x, double *cost, const double *c) {
  const double sense = pump_sense(bnb);
  for (int p = 0; p < bnb->ip.nint; ++p) {
    if (!unfixed_int(bnb, p)) continue;
    const int j = bnb->ip.intlist[p];
    double whole = 0;
    const double f = std::modf(x[j], &whole);
    cost[j] = falls_class(pump_colclass(bnb, j)) ? -sense * f : sense * (1 - f);
  }
  if (c)
    for (int j = 0; j < bnb->lp.n; ++j) cost[j] += c[j];
}

void gub_costs(const bnbdata *bnb, const double *x, double *cost) {
  const double sense = pump_sense(bnb);
  for (int p = 0; p < bnb->ip.nint; ++p) {
    const int j = bnb->ip.intlist[p];
    double a = 0;
    const int i = unfixed_int(bnb, p) && !in_gub(bnb, j) ? two_entry_row(bnb, j, &a) : -1;
    cost[j] = i < 0 ? 0.0 : (bnb->lp.rowtype[i] * a > 0 ? sense : -sense);
  }
  if (!x) return;
  for (int i = 0; i < bnb->lp.m; ++i) {
    const double h = row_orientation(bnb, i);
    if (h == 0) continue;
    const int pick = chosen_entry(bnb, i, h, x);
    const pump_span r = pump_row(bnb, i);
    for (int t = r.b; t < r.e; ++t) {
      const int j = r.idx[t];
      if (bnb->ip.intmap[j] < 0 || bnb->lb[j] == bnb->ub[j]) continue;
      const double ha = h * r.val[t];
      const bool takes =
          t == pick && (gub_value(h, r.val[t], x[j]) >= kHalf || bnb->lp.rowtype[i] == 0);
      cost[j] = takes ? (ha > 0 ? -sense : sense) : (ha > 0 ? sense : -sense);
    }
  }
}

void inequality_row_costs(const bnbdata *bnb, int i, const double *x, double *cost) {
  const double sense = pump_sense(bnb), t = bnb->lp.rowtype[i];
  const pump_span r = pump_row(bnb, i);
  if (row_orientation(bnb, i) != 0) {
    if (!x) return;
    for (int u = r.b; u < r.e; ++u) {
      const int j = r.idx[u];
      if (bnb->ip.intmap[j] < 0 || bnb->lb[j] == bnb->ub[j]) continue;
      if (gub_value(t, r.val[u], x[j]) < kHalf) cost[j] += sense * t * r.val[u];
    }
    return;
  }
  double H = 1;
  for (int u = r.b; u < r.e; ++u) H = std::fmax(H, std::fabs(r.val[u]));
  for (int u = r.b; u < r.e; ++u)
    if (bnb->ip.intmap[r.idx[u]] >= 0) cost[r.idx[u]] += sense * t * r.val[u] / H;
}

void equality_row_costs(const bnbdata *bnb, int i, const double *x, double *cost, int eq_mode) {
  const double sense = pump_sense(bnb), h = row_orientation(bnb, i);
  const int pick = chosen_entry(bnb, i, h, x);
  const pump_span r = pump_row(bnb, i);
  for (int u = r.b; u < r.e; ++u) {
    const int j = r.idx[u];
    if (bnb->ip.intmap[j] < 0 || bnb->lb[j] == bnb->ub[j]) continue;
    const double A = gub_value(h, r.val[u], x[j]), B = sense * h * r.val[u];
    if (u == pick && (A >= kHalf || eq_mode)) cost[j] -= B;
    else if (A < kHalf) cost[j] += B;
  }
}

void row_costs(const bnbdata *bnb, const double *x, double *cost, int eq_mode) {
  for (int i = 0; i < bnb->lp.m; ++i) {
    const int type = bnb->lp.rowtype[i], cls = pump_rowclass(bnb, i);
    if (type == 1 || type == -1) {
      if (cls == kRowClassSkipA || cls == kRowClassSkipB || cls == kRowClassSkipC) continue;
      if (pump_rowflags(bnb, i) & kRowFlagSemiFree) continue;
      inequality_row_costs(bnb, i, x, cost);
    } else if (type == 0 && row_orientation(bnb, i) != 0 && x) {
      equality_row_costs(bnb, i, x, cost, eq_mode);
    }
  }
}

}  // namespace

void make_new_cost_func(bnbdata *bnb, const double *x, double *cost, const double *c,
                        int *one_sided, int gub_mode, int eq_mode) {
  std::fill(cost, cost + bnb->lp.n, 0.0);
  *one_sided = 0;
  const bool sided = all_one_sided(bnb);
  if (sided && x) {
    *one_sided = 1;
    one_sided_costs(bnb, x, cost, c);
    return;
  }
  if (gub_mode) {
    gub_costs(bnb, x, cost);
    return;
  }
  row_costs(bnb, x, cost, eq_mode);
  if (sided && c)
    for (int j = 0; j < bnb->lp.n; ++j) cost[j] += c[j];
}

int bnb_add_bound_obj_cut(bnbdata *bnb, int *index, double *rhs, const double *c) {
  *index = -1;
  const double s = pump_sense(bnb);
  const double base = bnb->best_bound - bnb->lp.objconst * s;
  const double r = base + std::fmax(kMarginMin, kMarginShare * std::fabs(base));
  std::vector<int> ind;
  std::vector<double> val;
  for (int j = 0; j < bnb->lp.n; ++j)
    if (c[j] != 0) ind.push_back(j), val.push_back(s * c[j]);
  if (ind.empty()) return 0;
  int before = 0;
  ZQgetCutsInfo(bnb->model, &before, nullptr);
  // Filed as a row only: a one-term objective never becomes a bound, so the
  // clean-up's deletion of this row gives the model back whole.
  if (!pump_file_cut(bnb, 1, static_cast<int>(ind.size()), ind.data(), val.data(), r, "OBJ", 1))
    return 0;
  int after = 0;
  ZQgetCutsInfo(bnb->model, &after, nullptr);
  if (after != before + 1) return 0;
  const int rc = bnb_increase_work(bnb);
  *rhs = r;
  *index = after - 1;
  return rc;
}

namespace {

struct fake_run {
  bnbdata *bnb;
  int n;
  std::vector<double> c, cost, xr, x, slack;
  std::vector<int> idx, cbas, rbas;
  bool basis_saved;
  int cut;            // the objective-bound cut, -1 none
  double c0;          // objective constant at entry
  double inc0;        // incumbent objective at entry
  double work0;       // work measure at entry (-1 without a work limit)
  solution sol;
  const lt_time *t0;  // start of the call, from which its pump runs are timed
};

bool incumbent_changed(const fake_run &F) { return F.bnb->best_obj != F.inc0; }

double work_left(const fake_run &F, double work_limit) {
  return work_limit < 0 ? -1.0 : std::fmax(0.0, F.work0 + work_limit - pump_work_now(F.bnb));
}

// The replaced relaxation: the cost installed as it stands and solved.
int project(fake_run &F, double time_limit, double work_limit, proj_out *out) {
  proj_args a{};
  a.c = F.c.data(), a.nu = a.alpha = a.delta = 1.0;
  a.time_left = time_limit, a.work_start = pump_work_now(F.bnb),
  a.work_limit = work_left(F, work_limit);
  a.cost = F.cost.data(), a.idx = F.idx.data(), a.recompute = 0;
  std::vector<double> none(static_cast<size_t>(F.bnb->ip.nint) + 1, 0.0);
  a.xr = none.data();
  return compute_new_x_install_ncost(F.bnb, &F.sol, a, out);
}

// Census of step 4: the GUB mode holds when every unfixed integer lies in
// a GUB set or is a two-entry column of a set or knapsack row, more than
// ten of them the latter.
bool gub_mode(const bnbdata *bnb, int *L1, int *U) {
  int K = 0, J = 0;
  *L1 = *U = 0;
  for (int p = 0; p < bnb->ip.nint; ++p) {
    if (!unfixed_int(bnb, p)) continue;
    const int j = bnb->ip.intlist[p];
    ++*U;
    double a = 0;
    if (in_gub(bnb, j)) ++K;
    else if (two_entry_row(bnb, j, &a) >= 0) ++J;
    *L1 += pump_lock_free(pump_colclass(bnb, j));
  }
  return J + K == *U && J > kGubModeMin;
}

bool equality_mode(const bnbdata *bnb) {
  int E = 0, EG = 0;
  for (int i = 0; i < bnb->lp.m; ++i) {
    if (bnb->lp.rowtype[i] != 0) continue;
    ++E;
    EG += row_orientation(bnb, i) != 0;
  }
  return E == EG;
}

double fractionality(const bnbdata *bnb, const double *x, std::vector<double> &xr) {
  bnb_round_x(const_cast<bnbdata *>(bnb), x, xr.data(), 1, ROUND_NEAREST, PUMP_HALF_START, nullptr,
              nullptr);
  return calcul_sum_frac(bnb, x, xr.data(), nullptr, 1);
}

void put_objective_back(fake_run &F) { modify_obj(F.bnb, F.c.data(), F.idx.data(), F.c0); }

// The pump from the replaced point, timed from this call's start: its time
// is counted with this call's.
int run_pump(fake_run &F, const double *start, double tl, double st, double wl, double sw) {
  int status = 0;
  return pump_choose(F.bnb)(F.bnb, &status, start, 1, 2, 0, tl, st, wl, sw, 0, 0, nullptr, 1,
                            F.t0);
}

// Steps 10c and 11 of the linear course; the result code.
int replaced_course(fake_run &F, int *found, double tl, double st, double wl, double sw) {
  bnbdata *bnb = F.bnb;
  int L1 = 0, U = 0;
  const bool gm = gub_mode(bnb, &L1, &U);
  F.xr.assign(static_cast<size_t>(bnb->ip.nint) + 1, 0.0);
  const double S0 = fractionality(bnb, bnb->relax.x, F.xr);
  int one_sided = 0;
  make_new_cost_func(bnb, bnb->relax.x, F.cost.data(), F.c.data(), &one_sided, gm,
                     equality_mode(bnb));
  proj_out out{};
  int rc = project(F, tl, wl, &out);
  if (rc == 0 && out.outcome == PROJ_UNBOUNDED) {
    if (F.basis_saved) ZQloadBasis(bnb->model, F.cbas.data(), F.rbas.data()), bnb->start_state = 1;
    double rhs = 0;
    if (bnb_add_bound_obj_cut(bnb, &F.cut, &rhs, F.c.data()) == 0 && F.cut >= 0)
      rc = project(F, tl, wl, &out);
  }
  const int o = out.outcome;
  double S1 = 0;
  if (rc == 0 && o >= 0 && !one_sided && L1 < U) S1 = fractionality(bnb, F.sol.x, F.xr);
  if (o > 0 || (bnb->bnb_status == BNB_INCUMBENT && incumbent_changed(F))) *found = 1;
  if (incumbent_changed(F)) {
    if (rc) return rc;
    put_objective_back(F);
    int flag = 0;
    rc = bnb_fixe_ints_opt(bnb, 1, &flag, bnb->iwork, bnb->dwork, bnb->iwork_len, tl,
                           pump_work_now(bnb), work_left(F, wl), bnb->dwork_len);
  }
  double gap = 0, left = 0;
  if (rc == 0 && o >= 0 && !one_sided && !bnb_check_approx_opt(bnb, &gap, &left) &&
      (S1 > bnb->feas_tol || bnb->bnb_status != BNB_INCUMBENT) && S0 > 2 * S1) {
    put_objective_back(F);
    std::vector<double> start(F.sol.x, F.sol.x + F.n);
    rc = run_pump(F, start.data(), tl, st, wl, sw);
    if (*found == 0 && bnb->bnb_status == BNB_INCUMBENT && incumbent_changed(F)) *found = 1;
  }
  return rc;
}

// Step 10a through bnb_free_row_pump; *found becomes 2 when the incumbent
// changed.
int free_row_course(fake_run &F, int *found, double tl, double st, double wl, double sw) {
  const int rc = bnb_free_row_pump(F.bnb, pump_choose(F.bnb), tl, st, wl, sw, F.t0);
  if (F.bnb->bnb_status == BNB_INCUMBENT && incumbent_changed(F)) *found = 2;
  return rc;
}

// Step 10b: the indicator objective of a conic model: binaries pushed to
// the side their rounding takes, switches of semi-continuous columns to the
// share their column reaches.
void indicator_costs(fake_run &F) {
  bnbdata *bnb = F.bnb;
  std::fill(F.cost.begin(), F.cost.end(), 0.0);
  for (int p = 0; p < bnb->ip.nint; ++p) {
    const int j = bnb->ip.intlist[p];
    if (bnb->lb[j] != 0 || bnb->ub[j] != 1) continue;
    F.cost[static_cast<size_t>(j)] = F.xr[static_cast<size_t>(p)] == 1 ? -1.0 : 1.0;
  }
  const double tol = bnb->feas_tol;
  for (int k = 0; k < bnb->sclist.count; ++k) {
    const SClink &e = bnb->sclist.entries[k];
    const int b = e.ycol, z = e.xcol;
    const int p = bnb->ip.intmap[b];
    const double xz = bnb->relax.x[z];
    if (bnb->lb[z] != 0 || pump_col(bnb, b).e - pump_col(bnb, b).b != 2 || xz <= tol || p < 0)
      continue;
    if (bnb->ip.ilb[p] != 0 || bnb->ip.iub[p] != 1 || e.ratio <= 0) continue;
    F.cost[static_cast<size_t>(b)] = xz >= e.ratio - 100 * tol ? -1.0 : 1 + 4 * xz / e.ratio;
  }
}

// Step 10 for a model with cones: the free-row pump when many rows are
// free or semi-free, else the indicator objective.
int conic_course(fake_run &F, int *found, double tl, double st, double wl, double sw) {
  bnbdata *bnb = F.bnb;
  if (2 * bnb->sclist.count < bnb->ip.nint) return 0;
  int free_rows = 0, gub_eq = 0;
  const int m = bnb->lp.m;
  for (int i = 0; i < m; ++i) {
    const int f = bnb->lp.rowflags ? bnb->lp.rowflags[i] : 0;
    free_rows += (f & kRowFlagSemiFree) || free_row(bnb, i);
    gub_eq += bnb->lp.rowtype[i] == LPD_ROW_EQ && row_orientation(bnb, i) < 0;
  }
  const bool many_free = free_rows < m && ((gub_eq > 10 && 4 * free_rows > m) || 2 * free_rows > m);
  if (many_free) return free_row_course(F, found, tl, st, wl, sw);
  F.xr.assign(static_cast<size_t>(bnb->ip.nint) + 1, 0.0);
  fractionality(bnb, bnb->relax.x, F.xr);
  indicator_costs(F);
  proj_out out{};
  const int rc = project(F, tl, wl, &out);
  if (out.outcome > 0 || (bnb->bnb_status == BNB_INCUMBENT && incumbent_changed(F))) *found = 1;
  return rc;
}

void clean_up(fake_run &F) {
  bnbdata *bnb = F.bnb;
  if (F.cut >= 0) {
    int ncuts = 0;
    ZQgetCutsInfo(bnb->model, &ncuts, nullptr);
    // The objective-bound cut is the last one; nothing else is deleted.
    if (ncuts == F.cut + 1) {
      cut_ctx ctx;
      cut_ctx_init(&ctx, bnb, 0);
      int buf[2] = {0, 0};
      delete_cuts(&ctx, 1, buf);
    }
  }
  put_objective_back(F);
  if (F.basis_saved) ZQloadBasis(bnb->model, F.cbas.data(), F.rbas.data());
  bnb->start_state = F.basis_saved ? 1 : 0;
}

}  // namespace

int bnb_free_row_pump(bnbdata *bnb, pump_fn pump, double tl, double st, double wl, double sw,
                      const lt_time *since) {
  ZQmodel *m = bnb->model;
  std::vector<int> rows;
  std::string letters;
  for (int i = 0; i < bnb->lp.m && i < m->ncons; ++i) {
    const int f = bnb->lp.rowflags ? bnb->lp.rowflags[i] : 0;
    if (!(f & kRowFlagSemiFree) || (f & ROWF_EQLIKE) || free_row(bnb, i)) continue;
    rows.push_back(i);
    letters.push_back(m->contype[i]);
  }
  const int k = static_cast<int>(rows.size());
  if (k == 0) return 0;
  const std::string none(static_cast<size_t>(k), 'N');
  if (int rc = ZQmodifyConstraintType(m, k, rows.data(), none.c_str())) return rc;
  int status = 0;
  const int rc =
      pump(bnb, &status, nullptr, 1, 1, 0, tl, st, wl, sw, 0, k, rows.data(), 1, since);
  ZQmodifyConstraintType(m, k, rows.data(), letters.c_str());
  return rc;
}

int bnb_fake_obj_heu(bnbdata *bnb, int *found, int, int, double time_limit, double stall_time,
                     double work_limit, double stall_work) {
  *found = 0;
  if (!bnb || !bnb->model || !pump_has_matrix(bnb) || bnb->ip.nint == 0 || !bnb->lb) return 0;
  ZQmodel *mm = bnb->model;
  const bool cones = mm->ncones > 0;
  if ((bnb->is_nlp || bnb->lp.is_nonlinear) && !cones) return 0;
  const lt_time t0 = lt_get_realtime(), shown0 = pump_shown_heu_time(bnb);
  ZQmodel *m = bnb->model;
  fake_run F{};
  F.t0 = &t0;
  F.bnb = bnb, F.n = bnb->lp.n, F.cut = -1, F.inc0 = bnb->best_obj;
  F.work0 = work_limit > -1 ? pump_work_now(bnb) : -1.0;
  int rc = 0;
  if (bnb->int_eq_tried) {
    bnb_round_against_zero_heu(bnb);
    if (incumbent_changed(F)) *found = 1;
  } else {
    int ncuts = 0;
    ZQgetCutsInfo(m, &ncuts, nullptr);
    F.c.assign(m->cost, m->cost + F.n);
    F.c0 = m->objconst;
    F.cost.assign(static_cast<size_t>(F.n), 0.0);
    F.idx.resize(static_cast<size_t>(F.n));
    for (int j = 0; j < F.n; ++j) F.idx[static_cast<size_t>(j)] = j;
    F.cbas.assign(static_cast<size_t>(F.n) + 1, 0),
        F.rbas.assign(static_cast<size_t>(m->ncons + ncuts) + 1, 0);
    F.basis_saved = ZQgetBasis(m, F.cbas.data(), F.rbas.data()) == 0;
    if (solution_initialize(&F.sol, F.n, m->ncons, 0, 0) == 0) {
      rc = cones ? conic_course(F, found, time_limit, stall_time, work_limit, stall_work)
                 : replaced_course(F, found, time_limit, stall_time, work_limit, stall_work);
      clean_up(F);
      solution_unload(&F.sol);
    }
  }
  pump_count_heu_time(bnb, t0, shown0);
  return rc;
}
