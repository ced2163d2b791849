// The primal and dual simplex behind the work record's method table.
//
// The methods run on their own record (`pglp`). It is built once per work
// record from the record's computational form and stays attached for warm
// re-solves: each run refreshes its costs, bounds, right-hand sides, limits
// and starting basis from the work record, runs, and writes the exit status,
// basis, basic values, duals and reduced costs back in the work record's
// scaled space. The work record's own factorisation is then rebuilt for the
// final basis, so its accessors (FTRAN/BTRAN, duals, ranges) answer for the
// basis the run left.
//
// The attached record lives in one of two spaces, fixed when it is built:
// - unscaled: the row and column factors are taken out (every factor is a
//   power of two, so this is exact);
// - scaled: the matrix, bounds and right-hand sides are taken as the work
//   record stores them, so the methods iterate on the scaled problem and
//   their results need no mapping on the way back. The solution installed
//   in the model is unscaled on the way out (install_sol), and the solve
//   wrapper checks a scaled optimum against the tolerances in unscaled space.
//   The costs keep the record's objective factor, which the attached record
//   carries as its `oscale` (it divides objective values and duals by it).
// Records are built in unscaled space unless glp_bridge_set_scaled chose the
// scaled one; a record whose scaling was taken out is always unscaled.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <atomic>
#include <new>
#include <utility>
#include <string>
#include <vector>

#include "lu/slu.h"
#include "model/model.h"
#include "simplex/dual.h"
#include "simplex/glp.h"
#include "simplex/primal.h"

namespace {

// Space in which records built from now on run (process-wide).
std::atomic<bool> g_scaled_mode{true};

// The solver record of the work record freed last on this thread during a
// MIP solve, kept for the next work record built: a MIP solve builds its
// work record again and again, often over the very matrix the record before
// it had (an edit the resident record cannot take drops it, and the next
// solve builds it anew), and the attach then renews the kept record, whose
// columns it compares entry for entry, instead of copying and transposing
// the matrix again. Only records of moderate size are kept.
constexpr int kSpareMaxEntries = 1 << 18;

struct spare_record {
  pglp *p = nullptr;
  ~spare_record() {
    if (p) primal_freeglp(p);
  }
};
thread_local spare_record g_spare;
thread_local long g_spare_takes = 0;

bool in_scaled_space(const pglp *p) { return p->scaled_space; }

bool scaled(const glp *g) { return g->scale && g->rscal && g->cscal; }

// Factors between the work record and its attached record: the record's own
// factors when the attached record is unscaled, 1 when it runs on the scaled
// problem.
struct space {
  const glp *g;
  bool ident;
  double row(int i) const { return !ident && scaled(g) ? g->rscal[i] : 1.0; }
  double col(int j) const { return !ident && scaled(g) ? g->cscal[j] : 1.0; }
  // Objective factor taken out of the costs on the way in (none in scaled
  // space, where the attached record carries it as its own `oscale`).
  double obj() const { return ident || !(g->oscal > 0) ? 1.0 : g->oscal; }
  double own_obj() const { return ident && g->oscal > 0 ? g->oscal : 1.0; }
  // Every row and column factor is 1 here: a value passes as it stands
  // (v * 1 and v / 1 are v).
  bool unit() const { return ident || !scaled(g); }
  // Attached-record value of variable k from the work record's (structurals
  // x = s x', slacks s = s' / r), and back.
  double unscale_var(int k, double v) const {
    if (std::fabs(v) >= g->inf) return v;
    return k < g->n ? v * col(k) : v / row(k - g->n);
  }
  double scale_var(int k, double v) const {
    if (std::fabs(v) >= g->inf) return v;
    return k < g->n ? v / col(k) : v * row(k - g->n);
  }
};

// Slack coefficient of row i (the slack column's single entry).
double slack_coef(const glp *g, int i) {
  const lu_spcol &c = g->col[g->n + i];
  return c.len > 0 ? c.val[0] : 1.0;
}

// The kind of a row whose slack enters with +1, by the slack's bounds l, u:
// 'N' for a free slack, 'E' for one fixed at zero and 'L' otherwise.
char kind_by_slack_bounds(double l, double u, double inf) {
  if (l <= -inf && u >= inf) return 'N';
  if (l == 0 && u == 0) return 'E';
  return 'L';
}

// The kind a build gives row i: 'G' where the slack enters with -1, else
// as its slack's bounds give it.
char built_row_kind(const glp *g, int i) {
  const int k = g->n + i;
  if (slack_coef(g, i) < 0) return 'G';
  return kind_by_slack_bounds(g->clb[k], g->cub[k], g->inf);
}

// Whether the attached record's rows carry the slack signs the work record
// has now. The attached record keeps the matrix of its build, logical
// columns included, and each run only refreshes bounds, costs and
// right-hand sides; a row whose slack changed sign in place since (a cut
// row switched to or from 'G') would be solved with the old sign, that is
// as the old row.
bool slack_signs_match(const glp *g, const pglp *p) {
  if (static_cast<int>(p->rtype.size()) != g->m) return false;
  for (int i = 0; i < g->m; ++i)
    if ((slack_coef(g, i) < 0) != (p->rtype[i] == 'G')) return false;
  return true;
}

// Whether column j of the two records is the same entry for entry and bit
// for bit.
bool same_column(const glp *g, const pglp *p, int j) {
  const lu_spcol &c = g->col[j];
  const int b = p->colbeg[j];
  if (p->colbeg[j + 1] - b != c.len) return false;
  if (c.len == 0) return true;
  // Equal bytes are equal bits (the values' signs and NaNs included).
  const size_t len = static_cast<size_t>(c.len);
  return std::memcmp(p->colind.data() + b, c.ind, len * sizeof(int)) == 0 &&
         std::memcmp(p->colval.data() + b, c.val, len * sizeof(double)) == 0;
}

// Whether the attached record's columns, slacks included, are the work
// record's. Columns that lie back to back in both records (the work record keeps them
// in one buffer, with gaps where its build dropped zeros) are compared as
// one run of entries, which same_column would compare column by column.
bool same_columns(const glp *g, const pglp *p) {
  const int N = g->n + g->m;
  if (!g->col || static_cast<int>(p->colbeg.size()) != N + 1) return false;
  const int *colbeg = p->colbeg.data(), *colind = p->colind.data();
  const double *colval = p->colval.data();
  const lu_spcol *col = g->col;
  const int *run_ind = nullptr;
  const double *run_val = nullptr;
  int run_beg = 0, run_len = 0;
  // Equal bytes are equal bits (the values' signs and NaNs included).
  const auto run_same = [&]() {
    const size_t len = static_cast<size_t>(run_len);
    return run_len == 0 || (std::memcmp(colind + run_beg, run_ind, len * sizeof(int)) == 0 &&
                            std::memcmp(colval + run_beg, run_val, len * sizeof(double)) == 0);
  };
  for (int j = 0; j < N; ++j) {
    const lu_spcol &c = col[j];
    const int b = colbeg[j];
    if (colbeg[j + 1] - b != c.len) return false;
    if (c.len == 0) continue;
    if (run_len > 0 && b == run_beg + run_len && c.ind == run_ind + run_len &&
        c.val == run_val + run_len) {
      run_len += c.len;
      continue;
    }
    if (!run_same()) return false;
    run_ind = c.ind;
    run_val = c.val;
    run_beg = b;
    run_len = c.len;
  }
  return run_same();
}

// The unit slack entries of the two records still agree (the work record's
// may change in place when a cut row changes sense).
bool same_slacks(const glp *g, const pglp *p) {
  // Each slack is one entry: its row and the bits of its value, read once
  // per row without a pass over a column.
  const int n = g->n;
  const lu_spcol *col = g->col + n;
  const int *colbeg = p->colbeg.data() + n;
  const int *colind = p->colind.data();
  const double *colval = p->colval.data();
  for (int i = 0; i < g->m; ++i) {
    const lu_spcol &c = col[i];
    const int b = colbeg[i];
    if (c.len != 1 || colbeg[i + 1] - b != 1 || colind[b] != c.ind[0] ||
        std::bit_cast<uint64_t>(colval[b]) != std::bit_cast<uint64_t>(c.val[0]))
      return false;
  }
  return true;
}

// One factorisation for both records. The work record's factors follow the
// basis each run ends with (its accessors and its bound edits read them),
// and each run starts by factorising the basis it starts from, which is
// the work record's. When the two records hold the same columns and their
// engines the same parameters and pivot tolerance, a clean factorisation
// (one attempt, no update since) made by either is exactly what the other
// would make of the same heading, so it changes hands instead of being made
// again: the work record takes the run's factors of its final basis, and a
// run that starts from the work record's basis takes them back.
// The slacks' comparison is the one part that reads the rows: a run that
// asks at its start and at its end, with neither record's columns changed
// in between, passes `slacks` (-1 until the first answer) to make it once.
bool shares_factors(const glp *g, const pglp *p, int *slacks = nullptr) {
  if (!(p->cols_as_record && g->lucore == LU_CORE_SLU && p->lucore == LU_CORE_SLU && g->slu &&
        p->slu && g->m == p->m && g->m > 0))
    return false;
  if (!slacks) return same_slacks(g, p);
  if (*slacks < 0) *slacks = same_slacks(g, p) ? 1 : 0;
  return *slacks == 1;
}

// The work record takes the run's factors of the heading it now holds (the
// run's final one). False when they are not a clean factorisation of it.
bool record_takes_run_factors(glp *g, pglp *p, int *slacks) {
  if (g->objhook || !shares_factors(g, p, slacks)) return false;
  if (p->nobasis || p->fresh_head.empty() || p->fresh_head != p->head || p->nupd != 0 ||
      p->lu_pending || ZQI_lu_eta_size(p) != 0)
    return false;
  if (!std::equal(p->head.begin(), p->head.end(), g->rbas)) return false;
  if (slu_take_factors(g->slu, p->slu, g->rbas) != 0) return false;
  // What the record's own factorisation leaves (spx_factor, ZQI_lu_fact).
  g->factor_head.assign(g->rbas, g->rbas + g->m);
  g->nobasis = 0;
  ++g->nfact;
  g->nupd = 0;
  g->fiter = 0;
  g->recompute = 0;
  g->cond2est = ZQI_lu_get_condest(g, 2);
  g->cond4_due = g->cond4_read;
  // The run's record holds the factors no more: its own estimate is not
  // read before it makes or takes factors again.
  p->cond4_due = 0;
  g->rcond = ZQI_lu_get_rcond(g);
  double piv = g->mkweps;
  if (ZQI_lu_get_dpar(g, 1103, &piv) == 0) g->mkweps = piv;
  p->fresh_head.clear();
  return true;
}

// A run about to start from the work record's heading takes the record's
// factors when they are a clean factorisation of it and the run holds none
// of its own; the record's factors are then due again (`wfact`), and the
// run's end gives it the final ones. Until then the record answers no basis
// solve (its exit status is that of a run going on), so nothing reads the
// factors it gave away; an objective hook, which may read the record during
// the run, keeps them where they are.
void run_takes_record_factors(glp *g, pglp *p, int *slacks = nullptr) {
  if (g->objhook || !shares_factors(g, p, slacks)) return;
  if (!p->fresh_head.empty() && p->fresh_head == p->head) return;
  if (g->wfact != WFACT_NO || g->nobasis || g->nupd != 0 || g->recompute ||
      ZQI_lu_eta_size(g) != 0)
    return;
  // The factors are of the heading the record holds: a basis change made
  // by hand (a forced pivot) leaves them behind it.
  if (g->factor_head.size() != p->head.size() ||
      !std::equal(p->head.begin(), p->head.end(), g->rbas) ||
      !std::equal(p->head.begin(), p->head.end(), g->factor_head.begin()))
    return;
  p->rbas = p->head.data();
  if (slu_take_factors(p->slu, g->slu, p->rbas) != 0) return;
  p->fresh_head.assign(p->head.begin(), p->head.end());
  double thr = 0;
  ZQI_lu_get_dpar(p, 1103, &thr);
  int cand = 0;
  ZQI_lu_get_ipar(p, 1000, &cand);
  p->fresh_thr = thr;
  p->fresh_cand = cand;
  p->cond2est = g->cond2est;
  ZQI_lu_hand_cond4est(p, g);
  p->rcond = g->rcond;
  p->mkweps = g->mkweps;
  g->wfact = WFACT_INIT;
  g->xstat = XSTAT_CONT;
  g->factor_head.clear();
}

// Storage for `count` values left as allocated (null for none, as an empty
// vector's data would be): for arrays their user writes in full.
template <typename T>
std::unique_ptr<T[]> unfilled(size_t count) {
  return count > 0 ? std::make_unique_for_overwrite<T[]>(count) : nullptr;
}

// The attached record is built through the primal's own builder from a model
// shell that carries the work record's problem in the chosen space (unscaled,
// or scaled as the record stores it): the flipped columns
// come in already negated (lower bound finite), the rows as 'G' where the
// slack enters with -1, the costs in minimisation form.
pglp *build(glp *g, bool scaled_space, int *error) {
  const int m = g->m, n = g->n;
  // Every entry of the column starts, lengths, costs, bounds, right-hand
  // sides and of the matrix copy is written below before the shell is read:
  // these are sized once and not cleared (only the ranges and the row types,
  // written for some rows, start filled).
  size_t total = 0;
  for (int j = 0; j < n; ++j) total += static_cast<size_t>(g->col[j].len);
  const auto beg = unfilled<int>(static_cast<size_t>(n) + 1);
  const auto len = unfilled<int>(static_cast<size_t>(n));
  const auto rows = unfilled<int>(total);
  const auto vals = unfilled<double>(total);
  const auto cost = unfilled<double>(static_cast<size_t>(n));
  const auto lb = unfilled<double>(static_cast<size_t>(n));
  const auto ub = unfilled<double>(static_cast<size_t>(n));
  const auto rhs = unfilled<double>(static_cast<size_t>(m));
  std::vector<double> rng(static_cast<size_t>(m), 0.0);
  std::string rtype(static_cast<size_t>(m), 'L');
  const space sp{g, scaled_space};
  const double os = sp.obj();
  // The row factors as sp.row gives them, looked up once: the stores of the
  // copy could otherwise alias the record's fields, which each entry would
  // then read again.
  const double *const rs = !sp.ident && scaled(g) ? g->rscal : nullptr;
  int *const rw = rows.get();
  double *const vl = vals.get();
  int at = 0;
  for (int j = 0; j < n; ++j) {
    const lu_spcol &c = g->col[j];
    beg[j] = at;
    const double cs = sp.col(j);
    const int *const ind = c.ind;
    const double *const val = c.val;
    const int cl = c.len;
    if (rs) {
      for (int e = 0; e < cl; ++e) {
        rw[at + e] = ind[e];
        vl[at + e] = val[e] / (rs[ind[e]] * cs);
      }
    } else {
      const double one = 1.0;
      for (int e = 0; e < cl; ++e) {
        rw[at + e] = ind[e];
        vl[at + e] = val[e] / (one * cs);
      }
    }
    at += cl > 0 ? cl : 0;
    len[j] = c.len;
    cost[j] = g->objv[j] / (cs * os);
    lb[j] = sp.unscale_var(j, g->clb[j]);
    ub[j] = sp.unscale_var(j, g->cub[j]);
  }
  beg[n] = at;
  for (int i = 0; i < m; ++i) {
    const int k = n + i;
    rhs[i] = g->rhs[i] / sp.row(i);
    const double l = g->clb[k], u = g->cub[k];
    if (slack_coef(g, i) < 0)
      rtype[i] = 'G';
    else if (l <= -g->inf && u >= g->inf)
      rtype[i] = 'N';
    else if (l == 0 && u == 0)
      rtype[i] = 'E';
    if (rtype[i] != 'N' && rtype[i] != 'E' && u < g->inf) rng[i] = sp.unscale_var(k, u);
  }
  ZQmodel shell{};
  ZQmodel *md = g->model;
  shell.ncons = m;
  shell.nvars = n;
  shell.objsense = 1;
  shell.objconst = g->objconst;
  shell.cost = cost.get();
  shell.acol_beg = beg.get();
  shell.acol_len = len.get();
  shell.arow = rows.get();
  shell.acoef = vals.get();
  shell.lb = lb.get();
  shell.ub = ub.get();
  shell.rhs = rhs.get();
  shell.contype = rtype.data();
  shell.rng_val = rng.data();
  shell.SplexPam_ = md ? md->SplexPam_ : nullptr;
  shell.SolverPam_ = md ? md->SolverPam_ : nullptr;
  pglp *p = primal_lpini(&shell, error);
  if (!p) return nullptr;
  p->mdl = md;
  p->oscale = sp.own_obj();
  p->osense = g->objsense == -1 ? -1 : 1;
  for (int j = 0; j < n; ++j) {
    p->mirror[j] = g->cflip && g->cflip[j] ? 1 : 0;
    if (md && md->vartype && j < md->nvars && md->vartype[j]) p->ctype[j] = md->vartype[j];
  }
  return p;
}

// Costs, bounds, right-hand sides, limits and the starting basis from the
// work record.
// The work record's costs, in the attached record's space, as the solver's costs.
void copy_costs(const glp *g, pglp *p) {
  const int n = g->n, N = n + g->m;
  const space sp{g, in_scaled_space(p)};
  const double os = sp.obj();
  // The dual may run a stretch with the objective factor taken out of its
  // costs (its `oscale` then 1): costs taken over then follow suit.
  const double f = p->oscale / sp.own_obj();
  if (sp.unit() && os == 1.0 && f == 1.0) {
    std::copy(g->objv, g->objv + N, p->cost.begin());
    return;
  }
  for (int j = 0; j < N; ++j)
    p->cost[j] = (j < n ? g->objv[j] / (sp.col(j) * os) : g->objv[j] / os) * f;
}

// The work record's objective hook, called by the solver during its run:
// the hook rewrites the record's costs, which the solver then takes over.
int run_objhook(pglp *p, int mode) {
  auto *g = static_cast<glp *>(p->dynobj_data);
  if (!g || !g->objhook) return 0;
  const int rc = g->objhook(g, mode);
  copy_costs(g, p);
  return rc;
}

void push(glp *g, pglp *p) {
  const int m = g->m, n = g->n, N = n + m;
  const space sp{g, in_scaled_space(p)};
  p->oscale = sp.own_obj();
  copy_costs(g, p);
  p->dynobj = g->objhook ? run_objhook : nullptr;
  p->dynobj_data = g->objhook ? g : nullptr;
  if (sp.unit()) {
    std::copy(g->clb, g->clb + N, p->lb.begin());
    std::copy(g->cub, g->cub + N, p->ub.begin());
    std::copy(g->rhs, g->rhs + m, p->rhs.begin());
  } else {
    for (int j = 0; j < N; ++j) {
      p->lb[j] = sp.unscale_var(j, g->clb[j]);
      p->ub[j] = sp.unscale_var(j, g->cub[j]);
    }
    for (int i = 0; i < m; ++i) p->rhs[i] = g->rhs[i] / sp.row(i);
  }
  p->lb0 = p->lb;
  p->ub0 = p->ub;
  // The rows' kinds as a build would give them now: the solution install
  // reads the kinds for the row slacks and violations, and a cut row's
  // slack may have changed the kind of its bounds since the build ('L' to
  // 'N' or 'E' and back) with the record kept. The record's 'G' rows are
  // those whose slack enters with -1 (the attach builds or renews it when a
  // slack's sign changed): the other rows take their kind from their
  // slack's bounds.
  {
    const double *sl = g->clb + n, *su = g->cub + n;
    char *rt = p->rtype.data();
    for (int i = 0; i < m; ++i)
      if (rt[i] != 'G') rt[i] = kind_by_slack_bounds(sl[i], su[i], g->inf);
  }
  // With the objective row switched on the constant keeps the model's sense.
  p->objconst = g->objrowon && g->objsense == -1 ? -g->objconst : g->objconst;
  p->osense = g->objsense == -1 ? -1 : 1;
  if (!g->nobasis && g->cbas && g->rbas) {
    bool valid = true;
    for (int i = 0; i < m && valid; ++i) {
      int v = g->rbas[i];
      valid = v >= 0 && v < N && g->cbas[v] == i;
    }
    if (valid) {
      for (int j = 0; j < N; ++j) p->cbas[j] = g->cbas[j];
      for (int i = 0; i < m; ++i) p->head[i] = g->rbas[i];
    } else {
      // Statuses without a consistent heading: positions in index order.
      int pos = 0;
      for (int j = 0; j < N; ++j) {
        int s = g->cbas[j];
        if (s >= 0) {
          p->cbas[j] = pos < m ? pos : -1;
          if (pos < m) p->head[pos] = j;
          ++pos;
        } else {
          p->cbas[j] = s < -4 ? -1 : s;
        }
      }
    }
    p->coldstart = 0;
  } else {
    p->coldstart = 1;
  }
  p->iter = g->iter;
  p->iter0 = 0;
  p->ilim = g->itrlim;
  p->tlim = g->timlim;
  p->tstart = g->tstart;
  p->pprice = g->ppricing;
  p->ppartial = g->ppartial;
  p->dpswitch = g->dpswitch;
  p->hiuflag = g->iusol;
  p->prtfg = g->prtfg;
  p->pord = g->dualmode ? 1 : 0;
  p->xstat = g->xstat;
  if (g->state & GLP_STATE_REOPT)
    p->spxflags |= PSPX_REOPT;
  else
    p->spxflags &= ~PSPX_REOPT;
}

// Exit status, basis, values, duals and reduced costs back into the work
// record's scaled space.
// `slacks` as for shares_factors, from the run's start.
void pull(glp *g, pglp *p, int *slacks = nullptr) {
  const int m = g->m, n = g->n, N = n + m;
  const space sp{g, in_scaled_space(p)};
  const double os = sp.obj();
  g->xstat = p->xstat;
  g->iter = p->iter;
  g->dualmode = p->pord ? 1 : 0;
  for (int j = 0; j < N; ++j) {
    int s = p->cbas[j];
    g->cbas[j] = s < -4 ? s + 5 : s;
  }
  std::copy(p->head.begin(), p->head.begin() + m, g->rbas);
  if (sp.unit() && os == 1.0) {
    std::copy(p->xb.begin(), p->xb.begin() + m, g->xbar);
    std::copy(p->dj.begin(), p->dj.begin() + n, g->rdc);
    // A slack's entry holds the dual of its row.
    std::copy(p->dual.begin(), p->dual.begin() + m, g->rdc + n);
  } else {
    for (int i = 0; i < m; ++i) g->xbar[i] = sp.scale_var(p->head[i], p->xb[i]);
    for (int j = 0; j < n; ++j) g->rdc[j] = p->dj[j] * sp.col(j) * os;
    // A slack's entry holds the dual of its row.
    for (int i = 0; i < m; ++i) g->rdc[n + i] = p->dual[i] * os / sp.row(i);
  }
  g->nsbas = 0;
  g->nobasis = 0;
  g->objval = g->pobj = g->dobj = p->objval;
  g->npinf = p->npinf;
  g->npinf_due = 0;
  g->ndinf = p->ndinf;
  g->sumpinf = p->sumpinf;
  g->sumdinf = p->sumdinf;
  g->maxpinf = p->maxpinf;
  g->maxdinf = p->maxdinf;
  g->nrdcdiff = p->nrdcdiff;
  g->nfullprice = p->npricer;
  g->pcollen_sum = p->pcollen_sum;
  g->pivj_xray = p->pivj_xray;
  // Sparse and dense use of the entering-column vector, for the statistics.
  if (g->svec_m1 && p->sv_col) {
    g->svec_m1->nsparse = p->sv_col->nsparse;
    g->svec_m1->ndense = p->sv_col->ndense;
  }
  compsol(g, g->xbar, g->x);
  // The work record's own factors follow the final basis; a run that hands
  // the record to the other method leaves them to that run's end when its
  // caller asked so and no objective hook looks at the basis in between
  // (the factors stay due: `wfact` WFACT_INIT).
  g->wfact = WFACT_INIT;
  if (g->defer_factor == 1 && p->xstat == PXSTAT_SWITCH && !g->objhook) {
    g->defer_factor = 2;
  } else {
    if (g->defer_factor == 2) g->defer_factor = 0;
    if (m > 0 && (record_takes_run_factors(g, p, slacks) || spx_factor(g) == 0))
      g->wfact = WFACT_NO;
  }
  g->nfact = std::max(g->nfact, p->nfactor);
}

enum { kPrimal, kPhase1, kDual };

int run(glp *g, int which) {
  int err = 0;
  pglp *p = glp_bridge_attach(g, &err);
  if (!p) return 2;
  int rc;
  // The run changes the columns of neither record: the slacks compared at
  // its start are those its end would compare.
  int slacks = -1;
  try {
    push(g, p);
    run_takes_record_factors(g, p, &slacks);
    p->xstat = PXSTAT_CONT;  // a run starts iterating whatever the record last held
    if (which == kDual)
      rc = dsimplex(p);
    else if (which == kPhase1)
      rc = psimplex_phase1_mode(p);
    else
      rc = psimplex(p);
  } catch (const std::bad_alloc &) {
    rc = 2;
  }
  pull(g, p, &slacks);
  // The dynamic-objective hook of the objective handling sees the basis the
  // run ends with (its result is not used).
  if (g->objhook) g->objhook(g, 0);
  return rc;
}

int m_psimplex(glp *g) { return run(g, kPrimal); }
int m_phase1(glp *g) { return run(g, kPhase1); }
int m_dsimplex(glp *g) { return run(g, kDual); }

// The solver record a previous run left attached, or a new (or renewed) one
// loaded from the work record's current state; null when it cannot be built.
pglp *attached_or_pushed(glp *g) {
  if (g->solver && !g->solver_renew) return g->solver;
  int err = 0;
  pglp *p = glp_bridge_attach(g, &err);
  if (p) push(g, p);
  return p;
}

// The switch loop continues on the attached record as the last run left it
// (its widened tolerances go to the next method).
int m_switch_loop(glp *g, int) {
  pglp *p = attached_or_pushed(g);
  if (!p) return ZQERR_OUT_OF_MEMORY;
  int err = 0;
  p->xstat = g->xstat;
  p->pord = g->dualmode ? 1 : 0;
  p->coldstart = 0;
  run_takes_record_factors(g, p);
  try {
    err = zqi_spx_switch_loop(p);
  } catch (const std::bad_alloc &) {
    err = ZQERR_OUT_OF_MEMORY;
  }
  pull(g, p);
  return err;
}

// Whether every row and column factor is a power of two (as the scalers
// make them): then a division by a factor is the multiplication by its
// inverse, bit for bit. With it, in the same pass, whether every row factor
// and the factors of the first `ncols` columns lie within [2^-64, 2^64)
// (`moderate`), as the install's use of the kept reduced costs asks.
struct factor_test {
  bool powers_of_two = false, moderate = false;
};

factor_test test_factors(const glp *g, int ncols) {
  // A positive normal number with an empty mantissa: no sign bit, no
  // mantissa bit, and an exponent field neither all zeros nor all ones.
  // The test runs after every solve and nearly always passes, so it is
  // made without a branch per factor, and in shifts, masks and sums alone
  // so that the pass is widened: with the sign clear, the exponent field e
  // is 0 or 0x7ff exactly when (e + 1) & 0x7fe is 0, which a subtraction
  // of one turns into the top bit (a set sign is a flaw by the first term).
  // Of a power of two, e - (1023 - 64) wraps to 2^7 or more exactly when it
  // lies outside the 128 binades.
  auto flaw = [](uint64_t b) {
    const uint64_t ends = ((b >> 52) + 1) & 0x7fe;
    return (b & ~(uint64_t{0x7ff} << 52)) | ((ends - 1) >> 63);
  };
  auto far = [](uint64_t b) { return (((b >> 52) & 0x7ff) - (1023 - 64)) >> 7; };
  uint64_t bad = 0, wide = 0;
  for (int i = 0; i < g->m; ++i) {
    const uint64_t b = std::bit_cast<uint64_t>(g->rscal[i]);
    bad |= flaw(b);
    wide |= far(b);
  }
  const int nc = std::clamp(ncols, 0, g->n);
  for (int j = 0; j < nc; ++j) {
    const uint64_t b = std::bit_cast<uint64_t>(g->cscal[j]);
    bad |= flaw(b);
    wide |= far(b);
  }
  for (int j = nc; j < g->n; ++j) bad |= flaw(std::bit_cast<uint64_t>(g->cscal[j]));
  return {bad == 0, bad == 0 && wide == 0};
}

// Takes a scaled-space record to unscaled space (`out`) or back, in place:
// the structural matrix entries, bounds, right-hand sides, costs, basic
// values, duals and reduced costs, for factors that are not all powers of
// two (with those the install reads the record through its factors). The
// slack columns keep their unit entries in both spaces.
void map_space_general(const glp *g, pglp *p, bool out) {
  const int m = g->m, n = g->n, N = n + m;
  // The way back need not restore the matrix bit for bit: the factors no
  // longer count as those of the stored matrix.
  p->fresh_head.clear();
  p->cols_as_record = false;
  // Values kept from the dual's recomputes belong to the matrix as it was.
  dual_known_clear(p->dualkeep);
  p->colvals_tame = -1;
  // Value factor of variable k: x = f x' (structurals f = s, slacks 1/r).
  auto vf = [g, n](int k) { return k < n ? g->cscal[k] : 1.0 / g->rscal[k - n]; };
  auto apply = [out](double &v, double f) { v = out ? v * f : v / f; };
  for (int j = 0; j < n; ++j) {
    const double cs = g->cscal[j];
    for (int e = p->colbeg[j]; e < p->colbeg[j + 1]; ++e)
      apply(p->colval[e], 1.0 / (g->rscal[p->colind[e]] * cs));
  }
  for (int k = 0; k < N; ++k) {
    const double f = vf(k);
    for (double *b : {&p->lb[k], &p->ub[k], &p->lb0[k], &p->ub0[k]})
      if (std::fabs(*b) < p->lpinf) apply(*b, f);
    apply(p->cost[k], 1.0 / f);
    apply(p->dj[k], 1.0 / f);
  }
  for (int i = 0; i < m; ++i) {
    apply(p->rhs[i], 1.0 / g->rscal[i]);
    apply(p->dual[i], g->rscal[i]);
    const int v = p->head[i];
    if (v >= 0 && v < N && std::fabs(p->xb[i]) < p->lpinf) apply(p->xb[i], vf(v));
  }
}

int m_install(glp *g, ZQmodel *model) {
  // When nothing ran on this record, the exit status alone is installed.
  pglp *p = attached_or_pushed(g);
  if (!p) return ZQERR_OUT_OF_MEMORY;
  p->xstat = g->xstat;
  // The model hears the solution in its own (unscaled) space. With
  // power-of-two factors the install reads the record through them, which
  // gives the bits a mapping of the whole record out and back would give;
  // other factors map the record.
  const bool unscale = in_scaled_space(p) && scaled(g);
  const factor_test ft =
      unscale ? test_factors(g, model ? std::min(p->n, model->nvars) : p->n) : factor_test{};
  const bool through = ft.powers_of_two;
  const bool unmap = unscale && !through;
  if (unmap) map_space_general(g, p, true);
  int rc;
  try {
    rc = through ? zqi_spx_install_sol_scaled(p, model, g->cscal, g->rscal, ft.moderate)
                 : zqi_spx_install_sol(p, model);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (unmap) map_space_general(g, p, false);
  return rc;
}

// ---------------------------------------------------------------------------
// A forced pivot (the objective handling brings one variable into the basis
// by hand): the entering column and the basic values on a fresh
// factorisation of the work record's basis, a ratio test that keeps the
// basic variables within their bounds, and the exchange.

// Basic values of the current heading: B x_B = b - N x_N.
void basic_values(pglp *p) {
  const int m = p->m, N = p->n + m;
  std::vector<double> r(p->rhs.begin(), p->rhs.end());
  for (int k = 0; k < N; ++k) {
    if (p->cbas[k] >= 0) continue;
    const double v = primal_nbval(p, k);
    if (v == 0.0) continue;
    for (int e = p->colbeg[k]; e < p->colbeg[k + 1]; ++e) r[p->colind[e]] -= v * p->colval[e];
  }
  primal_ftran_dense(p, r.data(), p->xb.data());
}

// Entering column B^-1 a_j (dense in aq) and its direction: a variable at
// its upper bound decreases, any other increases.
int m_pgetcol(glp *g, int j) {
  int err = 0;
  pglp *p = glp_bridge_attach(g, &err);
  if (!p || j < 0 || j >= g->n + g->m) return -1;
  try {
    push(g, p);
    // The entering column is written into the primal's own pivot column.
    primal_own_work(p);
    p->primal_work_set = false;
    if (p->m > 0 && primal_refactor(p) != 0) return -1;
    basic_values(p);
    std::vector<double> a(static_cast<size_t>(p->m), 0.0);
    for (int e = p->colbeg[j]; e < p->colbeg[j + 1]; ++e) a[p->colind[e]] = p->colval[e];
    primal_ftran_dense(p, a.data(), p->aq.data());
  } catch (const std::bad_alloc &) {
    return -1;
  }
  p->pivj = j;
  p->pdir = g->cbas[j] == -2 ? 1 : 0;
  return 0;
}

// Ratio test: the first basic variable that reaches a bound as the entering
// one moves (ties go to the larger pivot). Returns the basis position, -2
// when nothing blocks, -3 without a prepared column.
int m_pchuzr2(glp *g) {
  pglp *p = g->solver;
  if (!p || p->pivj < 0) return -3;
  try {
    primal_own_work(p);
  } catch (const std::bad_alloc &) {
    return -3;
  }
  const double sgn = p->pdir == 1 ? -1.0 : 1.0;
  const double tol = p->pvteps > 0 ? p->pvteps : 1e-9;
  int best = -2;
  double ratio = g->inf, piv = 0;
  for (int i = 0; i < p->m; ++i) {
    const double delta = -sgn * p->aq[i];  // change of x_B(i) per unit step
    if (std::fabs(delta) <= tol) continue;
    const int v = p->head[i];
    double t;
    if (delta < 0) {
      if (p->lb[v] <= -p->lpinf) continue;
      t = (p->xb[i] - p->lb[v]) / -delta;
    } else {
      if (p->ub[v] >= p->lpinf) continue;
      t = (p->ub[v] - p->xb[i]) / delta;
    }
    t = std::max(t, 0.0);
    if (t < ratio - 1e-12 || (t <= ratio + 1e-12 && std::fabs(delta) > piv)) {
      best = i;
      ratio = t;
      piv = std::fabs(delta);
    }
  }
  p->pivi = best;
  p->dstep = ratio;
  g->pivi = best;
  g->mrat = best >= 0 ? space{g, in_scaled_space(p)}.scale_var(p->pivj, ratio) : g->inf;
  return best;
}

// The exchange found by the ratio test; the leaving variable takes the bound
// it reached.
void m_ppivot(glp *g) {
  pglp *p = g->solver;
  if (!p || p->pivj < 0 || p->pivi < 0) return;
  try {
    primal_own_work(p);
  } catch (const std::bad_alloc &) {
    return;
  }
  const int r = p->pivi, j = p->pivj, v = p->head[r];
  const double delta = -(p->pdir == 1 ? -1.0 : 1.0) * p->aq[r];
  int s = delta < 0 ? -1 : -2;
  if (p->lb[v] == p->ub[v]) s = -4;
  p->cbas[v] = s;
  p->cbas[j] = r;
  p->head[r] = j;
  g->cbas[v] = s;
  g->cbas[j] = r;
  g->rbas[r] = j;
  g->vleave = v;
  g->pivbas = s;
  if (g->rhsf) g->rhsf[r] = 'N';
  p->pivj = -1;
}

// The old record's factors, taken over by the renewed one when they are
// exactly what the renewed record's own first factorisation would make: a
// clean factorisation of the old record's last heading with no update since,
// made in one attempt by an engine with the same parameters and pivot
// tolerance as the new one (the columns are the same). The run's first
// factorisation then finds them current when it starts from that heading,
// as a dive's next node does; from any other heading it factorises.
void take_factors(pglp *p, pglp *old) {
  if (p->lucore != LU_CORE_SLU || old->lucore != LU_CORE_SLU || !p->slu || !old->slu) return;
  if (old->fresh_head.empty() || old->nobasis || old->nupd != 0 || old->lu_pending ||
      ZQI_lu_eta_size(old) != 0)
    return;
  if (slu_take_factors(p->slu, old->slu, p->rbas) != 0) return;
  p->fresh_head = std::move(old->fresh_head);
  p->fresh_thr = old->fresh_thr;
  p->fresh_cand = old->fresh_cand;
  p->cond2est = old->cond2est;
  ZQI_lu_hand_cond4est(p, old);
  p->rcond = old->rcond;
  p->mkweps = old->mkweps;
}

// The rows whose slack a record built now would give the other sign than
// `old` holds (the record's slack entries are +1, or -1 in its 'G' rows),
// into `flips`. False when a record built now would differ from `old` in
// more than these entries: other dimensions or space, another structural
// column, or a column whose bounds a build would mirror (`old` holds every
// structural column as the work record does, so it mirrored none).
bool only_slack_signs_differ(const glp *g, const pglp *old, std::vector<int> &flips) {
  flips.clear();
  const int m = g->m, n = g->n;
  if (old->m != m || old->n != n || !old->cols_as_record || !g->col || !g->clb || !g->cub ||
      static_cast<int>(old->rtype.size()) != m ||
      static_cast<int>(old->colbeg.size()) != n + m + 1 ||
      static_cast<int>(old->rowbeg.size()) != m + 1 ||
      old->scaled_space != (g_scaled_mode.load() && scaled(g)))
    return false;
  const space sp{g, old->scaled_space};
  const ZQmodel *md = g->model;
  if (static_cast<int>(old->mirror.size()) != n || static_cast<int>(old->ctype.size()) != n)
    return false;
  for (int j = 0; j < n; ++j) {
    if (!same_column(g, old, j)) return false;
    // The build's test for a column it mirrors (the model shell's bounds).
    const double l = sp.unscale_var(j, g->clb[j]), u = sp.unscale_var(j, g->cub[j]);
    if (l <= -1e30 && u < 1e30) return false;
    // The flags and types the build copies from the work record and model.
    if (old->mirror[j] != (g->cflip && g->cflip[j] ? 1 : 0)) return false;
    const char t = md && md->vartype && j < md->nvars && md->vartype[j] ? md->vartype[j] : 'C';
    if (old->ctype[j] != t) return false;
  }
  const int *colbeg = old->colbeg.data(), *colind = old->colind.data();
  for (int i = 0; i < m; ++i) {
    const lu_spcol &c = g->col[n + i];
    const int b = colbeg[n + i];
    if (c.len != 1 || c.ind[0] != i || colbeg[n + i + 1] - b != 1 || colind[b] != i) return false;
    // The slack's entry closes its row in the row copy (rows in column
    // order, the slack the row's last variable).
    const int pos = old->rowbeg[i + 1] - 1;
    if (pos < old->rowbeg[i] || old->rowcol[pos] != n + i ||
        std::bit_cast<uint64_t>(old->rowval[pos]) != std::bit_cast<uint64_t>(old->colval[b]))
      return false;
    const bool neg = slack_coef(g, i) < 0;
    const double want = neg ? -1.0 : 1.0;
    if (neg == (old->rtype[i] == 'G')) {
      if (std::bit_cast<uint64_t>(old->colval[b]) != std::bit_cast<uint64_t>(want)) return false;
      continue;
    }
    flips.push_back(i);
  }
  return true;
}

// Whether a slack of the rows in `flips` is in the heading of the record's
// factors: those factors are then not the ones a record with the new sign
// would make.
bool flipped_slack_basic(const pglp *old, const std::vector<int> &flips) {
  const int n = old->n;
  for (const int i : flips)
    if (std::find(old->fresh_head.begin(), old->fresh_head.end(), n + i) != old->fresh_head.end())
      return true;
  return false;
}

// The dual's kept row copy of `old` after the slack entries of the rows in
// `flips` took their new value `val` (one per row): the entries patched in
// the copy as built (its value table when packed, the copy dropped when the
// table lacks the value), and every derived form dropped (the partition
// kept with the copy, the run storage's list of moves, the values of the
// recomputes).
void flip_kept_rows(pglp *old, const std::vector<int> &flips, const std::vector<double> &val) {
  dual_keep *k = old->dualkeep;
  if (!k) return;
  dual_known_clear(k);
  k->split_valid = false;
  k->spare.moves_listed = false;
  if (!k->valid) return;
  const int n = old->n;
  const int nz = static_cast<int>(k->rpos.size());
  for (size_t t = 0; t < flips.size(); ++t) {
    const int e = old->colbeg[n + flips[t]];
    const int pos = e >= 0 && e < nz ? k->rpos[e] : -1;
    if (pos < 0 || pos >= nz) {
      k->valid = false;
      return;
    }
    if (k->rcolbits) {
      const uint64_t b = std::bit_cast<uint64_t>(val[t]);
      int idx = -1;
      for (int v = 0; v < static_cast<int>(k->rvals.size()); ++v)
        if (std::bit_cast<uint64_t>(k->rvals[v]) == b) idx = v;
      if (idx < 0) {
        k->valid = false;
        return;
      }
      const std::uint32_t mask = (1u << k->rcolbits) - 1;
      k->rpk[pos] = (k->rpk[pos] & mask) | (static_cast<std::uint32_t>(idx) << k->rcolbits);
    } else {
      k->rdat[pos].val = val[t];
    }
  }
}

// `old` made the record a build would make now, whose slacks in the rows of
// `flips` have the other sign: their entries in the columns, in the row copy
// and in the dual's kept copy.
void flip_slacks(const glp *g, pglp *old, const std::vector<int> &flips) {
  const int n = old->n;
  std::vector<double> val;
  val.reserve(flips.size());
  for (const int i : flips) {
    const bool neg = slack_coef(g, i) < 0;
    const double v = neg ? -1.0 : 1.0;
    val.push_back(v);
    old->colval[old->colbeg[n + i]] = v;
    old->rowval[old->rowbeg[i + 1] - 1] = v;
  }
  flip_kept_rows(old, flips, val);
}

// A new attached record over the columns of the old one, for a run after
// the work record's column bounds moved (nothing else did). A record built
// anew would hold the same computational form: the bounds keep their kinds,
// so no column changes its mirroring, and the rows are as they were. What a
// run leaves behind for the next one on the same problem (superbasic values,
// bound shifts and perturbations, saved bases, widened tolerances, the spent
// cutoff, pricing state) belongs to the old bounds and is not taken over:
// the new record starts as a built one does, without the matrix being copied
// and transposed again. What depends on the columns alone comes along: the
// dual's row copy and array storage, and the factors when they are exactly
// those the new record would make (take_factors). Null when the old record
// cannot be taken over.
// With `flips` the renewal stands in for a build after a release: the rows
// listed there (possibly none) get their slacks' new signs, and the
// factors come along only when no slack of those rows is in their heading.
pglp *renew(glp *g, pglp *old, int *error, const std::vector<int> *flips = nullptr) {
  ZQmodel *md = g->model;
  const bool scaled_space = g_scaled_mode.load() && scaled(g);
  if (!md || old->scaled_space != scaled_space) return nullptr;
  if (flips && !flips->empty()) flip_slacks(g, old, *flips);
  auto *p = new pglp();
  p->mdl = md;
  p->m = old->m;
  p->n = old->n;
  p->osense = old->osense;
  p->objconst = old->objconst;
  p->nonz = old->nonz;
  p->maxoc = old->maxoc;
  p->colbeg = std::move(old->colbeg);
  p->colind = std::move(old->colind);
  p->colval = std::move(old->colval);
  p->colvals_tame = old->colvals_tame;
  p->inst_x = std::move(old->inst_x);
  p->inst_y = std::move(old->inst_y);
  p->inst_rinv = std::move(old->inst_rinv);
  p->cols = std::move(old->cols);
  p->rowbeg = std::move(old->rowbeg);
  p->rowcol = std::move(old->rowcol);
  p->rowval = std::move(old->rowval);
  p->cost = std::move(old->cost);
  p->lb = std::move(old->lb);
  p->ub = std::move(old->ub);
  p->rhs = std::move(old->rhs);
  // The rows' kinds are those of a build again at the run's start (push),
  // which reads the rows' 'G' kinds as they are here. A record renewed in
  // place of a build takes the largest cost a build finds (the costs may
  // have changed since).
  p->rtype = std::move(old->rtype);
  if (flips) {
    for (const int i : *flips) p->rtype[i] = built_row_kind(g, i);
    const space sp{g, scaled_space};
    const double os = sp.obj();
    double maxoc = 0;
    for (int j = 0; j < p->n; ++j) maxoc = std::max(maxoc, std::fabs(g->objv[j] / (sp.col(j) * os)));
    p->maxoc = maxoc;
  }
  p->mirror = std::move(old->mirror);
  p->ctype = std::move(old->ctype);
  p->col = p->cols.data();
  p->nnz = old->nnz;
  p->scaled_space = scaled_space;
  p->cols_as_record = old->cols_as_record;
  // The work arrays keep their storage; primal_size_work sets every entry
  // as a new record has it (or finds it so).
  p->cbas = std::move(old->cbas);
  p->head = std::move(old->head);
  p->xb = std::move(old->xb);
  p->dual = std::move(old->dual);
  p->dj = std::move(old->dj);
  p->rowmark = std::move(old->rowmark);
  p->colflag = std::move(old->colflag);
  p->aq = std::move(old->aq);
  p->aqind = std::move(old->aqind);
  p->rho = std::move(old->rho);
  p->rhoind = std::move(old->rhoind);
  p->alphar = std::move(old->alphar);
  p->alpharind = std::move(old->alpharind);
  p->dwork = std::move(old->dwork);
  p->iwork = std::move(old->iwork);
  p->scratch_m = std::move(old->scratch_m);
  p->rcand_i = std::move(old->rcand_i);
  p->rcand_r = std::move(old->rcand_r);
  p->plist = std::move(old->plist);
  p->pkey = std::move(old->pkey);
  p->pweight = std::move(old->pweight);
  p->pshiftrhs = std::move(old->pshiftrhs);
  p->shiftamt = std::move(old->shiftamt);
  p->shiftflag = std::move(old->shiftflag);
  p->lb0 = std::move(old->lb0);
  p->ub0 = std::move(old->ub0);
  p->simhist = std::move(old->simhist);
  p->simhist2 = std::move(old->simhist2);
  // The primal's own arrays come as they are: primal_size_work sets them
  // again only when a primal step wrote them since they were set.
  p->primal_work_set = old->primal_work_set;
  // What the dual keeps belongs to the columns taken over (its row copy is
  // that of these columns; its other arrays are sized anew by each run).
  p->dualkeep = old->dualkeep;
  old->dualkeep = nullptr;
  // So do the LU vectors (of the same order) and the engine's work storage:
  // the new record's engine takes it over as its own storage, cleared.
  // The old engine keeps its factors for take_factors.
  p->sv_in = old->sv_in;
  p->sv_out = old->sv_out;
  p->sv_col = old->sv_col;
  old->sv_in = old->sv_out = old->sv_col = nullptr;
  old->svec_m1 = nullptr;
  p->slu_donor = old->slu;
  try {
    primal_size_work(p);
    *error = primal_take_settings(p, md);
  } catch (const std::bad_alloc &) {
    *error = ZQERR_OUT_OF_MEMORY;
  }
  p->slu_donor = nullptr;
  if (*error) {
    primal_freeglp(p);
    return nullptr;
  }
  p->oscale = space{g, scaled_space}.own_obj();
  p->osense = g->objsense == -1 ? -1 : 1;
  if (!flips || !flipped_slack_basic(old, *flips)) take_factors(p, old);
  return p;
}

}  // namespace

pglp *glp_bridge_attach(glp *g, int *error) {
  int dummy = 0;
  if (!error) error = &dummy;
  *error = 0;
  if (!g) {
    *error = ZQERR_ILLEGAL_NULL_POINTER;
    return nullptr;
  }
  pglp *p = g->solver;
  // A record of other dimensions (the objective row came or went) is rebuilt,
  // and so is one whose slack signs no longer match the work record's,
  // unless the signs are all that changed: then the record is renewed with
  // the new signs, which is the record a build would make.
  if (p && (p->m != g->m || p->n != g->n || !slack_signs_match(g, p))) {
    g->solver = nullptr;
    // A slack changed sign in place: the record's factors may hold the old one.
    g->factor_head.clear();
    g->solver_renew = 0;
    if (g->parked) primal_freeglp(g->parked);
    g->parked = p;
    p = nullptr;
  }
  bool from_spare = false;
  if (!p && !g->parked && g_spare.p) {
    g->parked = g_spare.p;
    g_spare.p = nullptr;
    from_spare = true;
  }
  if (!p && g->parked) {
    pglp *old = g->parked;
    g->parked = nullptr;
    std::vector<int> flips;
    bool renewable = false;
    try {
      renewable = only_slack_signs_differ(g, old, flips);
    } catch (const std::bad_alloc &) {
    }
    if (renewable) {
      pglp *q = nullptr;
      try {
        q = renew(g, old, error, &flips);
      } catch (const std::bad_alloc &) {
        q = nullptr;
      }
      // The structural columns were found the work record's, and the
      // slacks now have the signs a build gives them.
      if (q && *error == 0) q->cols_as_record = same_slacks(g, q);
      if (q && *error) {
        primal_freeglp(q);
        q = nullptr;
      }
      *error = 0;
      p = q;
    }
    primal_freeglp(old);
    if (p) {
      if (from_spare) ++g_spare_takes;
      g->solver_renew = 0;
      g->solver = p;
      p->record_nfact = g->nfact;
      return p;
    }
  }
  if (p && g->solver_renew) {
    g->solver_renew = 0;
    pglp *q = renew(g, p, error);
    primal_freeglp(p);
    g->solver = p = q;
    *error = 0;
  }
  if (p) {
    p->record_nfact = g->nfact;
    return p;
  }
  const bool scaled_space = g_scaled_mode.load() && scaled(g);
  try {
    p = build(g, scaled_space, error);
  } catch (const std::bad_alloc &) {
    p = nullptr;
    *error = ZQERR_OUT_OF_MEMORY;
  }
  if (!p && !*error) *error = ZQERR_OUT_OF_MEMORY;
  if (p) {
    p->scaled_space = scaled_space;
    p->cols_as_record = same_columns(g, p);
  }
  if (p) p->record_nfact = g->nfact;
  g->solver = p;
  return p;
}

void glp_bridge_release(glp *g) {
  // A release follows a change of the record's matrix (a slack sign, the
  // scaling taken out): its factors are handed to no run before the record
  // factorises again.
  if (g) g->solver_renew = 0, g->factor_head.clear(), g->services_nfact = -1;
  if (!g || !g->solver) return;
  // The record waits for the next attach, which renews it when the matrix
  // differs by slack signs alone and frees it otherwise.
  if (g->parked) primal_freeglp(g->parked);
  g->parked = g->solver;
  g->solver = nullptr;
}

void glp_bridge_drop(glp *g) {
  glp_bridge_release(g);
  if (!g || !g->parked) return;
  primal_freeglp(g->parked);
  g->parked = nullptr;
}

void glp_bridge_retire(glp *g) {
  glp_bridge_release(g);
  if (!g || !g->parked) return;
  pglp *p = g->parked;
  g->parked = nullptr;
  const ZQmodel *md = g->model;
  if (!(md && md->SplexPam_ && md->SplexPam_->inMIP) || p->nnz > kSpareMaxEntries) {
    primal_freeglp(p);
    return;
  }
  if (g_spare.p) primal_freeglp(g_spare.p);
  // The model may go before the record is taken: nothing reads it until a
  // renewal names the new one.
  p->mdl = nullptr;
  g_spare.p = p;
}

void glp_bridge_spare_fit(int m, int n) {
  pglp *p = g_spare.p;
  if (!p || (p->m == m && p->n == n)) return;
  g_spare.p = nullptr;
  primal_freeglp(p);
}

const pglp *glp_bridge_spare() { return g_spare.p; }

long glp_bridge_spare_takes() { return g_spare_takes; }

void glp_bridge_spare_forget() {
  if (g_spare.p) primal_freeglp(g_spare.p);
  g_spare.p = nullptr;
}

void glp_bridge_set_scaled(bool on) { g_scaled_mode.store(on); }

bool glp_bridge_scaled() { return g_scaled_mode.load(); }

bool glp_bridge_runs_scaled(const glp *g) { return g && g->solver && in_scaled_space(g->solver); }

// The work record's methods are the solver record's, bound at compile time
// (constant initialisation: no start-up code); tests swap entries to script
// a run and put the table back.
spx_method_table spx_methods = {
    .psimplex = m_psimplex,
    .psimplex_phase1_mode = m_phase1,
    .dsimplex = m_dsimplex,
    .switch_loop = m_switch_loop,
    .install_sol = m_install,
    .reset_nnb = nullptr,
    .unreject_allrow = nullptr,
    .pgetcol = m_pgetcol,
    .pchuzr2 = m_pchuzr2,
    .ppivot = m_ppivot,
};
