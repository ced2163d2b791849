// Dual fixing in the MIP presolve. After a fresh column classification a
// column whose every row only an increase can violate (class 3) never
// loses feasibility going down: with a cost that does not favour going up
// it is fixed at its lower bound; the mirror case (class 4) fixes at the
// upper bound. Semi-free rows (rows that bound only through columns with a
// definite direction) get the same argument with the rows' cost ratios
// taken into account. Inequality rows that some optimum keeps tight (the
// classification marks them) become equalities where a singleton
// continuous column can then absorb them, and a continuous singleton column
// whose row bounds it gets that bound. Every fixing goes through the
// kernel, so it is pushed for the postsolve and leaves the row sums.
#include "mip/presolve/mip_dual_fixing.h"

#include <algorithm>
#include <cmath>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_bin_round.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

// Bounds at or beyond this magnitude are infinite for the fixing tests.
constexpr double kHuge = 1e28;
// Column classes of the classification that this pass reads and writes.
constexpr int kClsDown = 3;        // only an increase violates a row: may go down
constexpr int kClsUp = 4;          // only a decrease violates a row: may go up
constexpr int kClsPlain = 6;
constexpr int kClsEqRow = 7;       // column of a row made an equality here
constexpr int kClsSemiDown = 17;   // as 3, relative to the non-semi-free rows
constexpr int kClsSemiUp = 18;     // as 4
constexpr int kClsSemiLast = 20;
// Longest row the singleton-row check examines in the cascades.
constexpr int kCascadeMaxLen = 20;

struct dctx {
  predata *pd;
  presize *ps;
  dual_fix_work &w;
  int no_eq;
  poststack *st;
  const prepar *par;
  int changed = 0;
  int compact = 0;  // a singleton rounding rewrote a column: compact at the end
};

double min_cost(const predata *pd, int j) { return pd->cost[j] * pd->lp->objsign; }
bool sc_col(const lpdata *lp, int j) { return lp->colflags && (lp->colflags[j] & COLF_SEMICONT); }
int cls(const lpdata *lp, int j) { return lp->colclass[j]; }

// A column of a nonlinear row or with nonlinear terms of its own is left
// alone: its direction is not read from the linear coefficients.
bool linear_col(const lpdata *lp, int j) {
  if (col_nl(lp, j) || sc_col(lp, j)) return false;
  const lmat *A = lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p)
    if (A->values[p] != 0.0 && row_live(lp, A->indices[p]) && row_nl(lp, A->indices[p]))
      return false;
  return true;
}

// First live entry of column j; false when it has none.
bool first_live(const predata *pd, int j, int *r, double *a) {
  const lmat *A = pd->lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p)
    if (A->values[p] != 0.0 && row_live(pd->lp, A->indices[p])) {
      *r = A->indices[p], *a = A->values[p];
      return true;
    }
  return false;
}

// Row i becomes an equality: its slack term leaves the counts.
void make_equality(lpdata *lp, int i) {
  if (lp->rowtype[i] == LPD_ROW_LE) --lp->row_nmin[i];
  if (lp->rowtype[i] == LPD_ROW_GE) --lp->row_nmax[i];
  --lp->row_nnz[i];
  lp->rowtype[i] = LPD_ROW_EQ;
}
// Undoes make_equality for a row that had sense `type`.
void undo_equality(lpdata *lp, int i, int type) {
  lp->rowtype[i] = type;
  ++lp->row_nnz[i];
  if (type == LPD_ROW_LE) ++lp->row_nmin[i];
  if (type == LPD_ROW_GE) ++lp->row_nmax[i];
}
void mark_row_columns(predata *pd, int i, int c) {
  const lmat *R = pd->lp->arow;
  for (int q = R->starts[i]; q < R->starts[i + 1]; ++q)
    if (R->values[q] != 0.0 && pd->colcnt[R->indices[q]] >= 0) pd->lp->colclass[R->indices[q]] = c;
}

// Fixes column j at its upper (up) or lower bound. 1 done, 3 push failed.
int fix_column(dctx &c, int j, bool up, int propagate) {
  predata *pd = c.pd;
  if (up) set_lb(pd, j, pd->ub[j]);
  else set_ub(pd, j, pd->lb[j]);
  mip_mark_rows_j(pd, j);
  const int ok = is_int(pd, j) ? remove_fixe_int(pd, c.st, j, c.ps, propagate, "dual fix")
                               : remove_fixe_cont(pd, c.st, j, c.ps);
  if (!ok) return PRESOLVE_PASS_NOMEM;
  c.changed = 1;
  return 1;
}

// Singleton-row check over the rows of every listed column, the list
// growing with the columns those checks remove. Starts from the first
// `count` entries of w.list.
int cascade(dctx &c, int count) {
  predata *pd = c.pd;
  const lmat *A = pd->lp->acol;
  const int n = pd->lp->n;
  int *list = c.w.list.data();
  const int cap = static_cast<int>(c.w.list.size());
  for (int k = 0; k < count; ++k) {
    // A call appends at most one entry per present column.
    if (cap - count < n + 1) break;
    const int j = list[k];
    const int b = A->starts[j], len = A->starts[j + 1] - b;
    const int s = check_sing_rows(pd, c.st, c.par, c.ps, -1, len, A->indices + b, A->values + b,
                                  nullptr, nullptr, &count, list, c.w.scratch.data(),
                                  static_cast<int>(c.w.scratch.size()), 0, kCascadeMaxLen, 0);
    if (presolve_stops(s)) return s;
    if (s) c.changed = 1;
  }
  return 0;
}

// ---- Semi-free rows ---------------------------------------------------------

bool semi_free(const lpdata *lp, int i) {
  return row_live(lp, i) && (lp->rowflags[i] & ROWF_SEMIFREE);
}

// Per semi-free inequality row: the integer count of its class 3/4 columns
// (in marks) and the largest cost ratio among them (in rowval).
void semi_free_row_values(dctx &c) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const lmat *R = lp->arow;
  std::fill(c.w.marks.begin(), c.w.marks.end(), 0);
  std::fill(c.w.rowval.begin(), c.w.rowval.end(), 0.0);
  for (int i = 0; i < lp->m; ++i) {
    const int s = lp->rowtype[i];
    if (!semi_free(lp, i) || (s != 1 && s != -1)) continue;
    bool first = true;
    for (int q = R->starts[i]; q < R->starts[i + 1]; ++q) {
      const int k = R->indices[q];
      const double a = R->values[q];
      if (a == 0.0 || pd->colcnt[k] < 0 || (cls(lp, k) != kClsDown && cls(lp, k) != kClsUp))
        continue;
      if (is_int(pd, k)) ++c.w.marks[i];
      const double v = -s * lp->objsign * pd->cost[k] / a;
      if (first || v > c.w.rowval[i]) c.w.rowval[i] = v;
      first = false;
    }
  }
}

// 1 up, -1 down, 0 when column j does not qualify.
int semi_free_direction(const dctx &c, int j) {
  const predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const int k = cls(lp, j);
  // A column named by a conflict edge that holds for one optimum only is
  // bound by more than its rows show: it is not fixed here.
  if (pd->colcnt[j] < 0 || col_dual_marked(pd, j) || (k != kClsSemiUp && k != kClsSemiDown) ||
      !linear_col(lp, j))
    return 0;
  const lmat *A = lp->acol;
  double sum = 0.0;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const int i = A->indices[p];
    if (A->values[p] == 0.0 || !semi_free(lp, i)) continue;
    if (c.w.marks[i] > 0) return 0;
    sum += std::fabs(A->values[p]) * std::max(c.w.rowval[i], 0.0);
  }
  const double cj = min_cost(pd, j);
  if (k == kClsSemiUp) return cj <= 0 && sum <= -cj ? 1 : 0;
  return cj >= 0 && sum <= cj ? -1 : 0;
}

int semi_free_fixing(dctx &c) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  semi_free_row_values(c);
  int count = 0;
  for (int j = 0; j < lp->n; ++j) {
    const int d = semi_free_direction(c, j);
    if (d == 0) continue;
    if (d > 0 ? up_fin(pd, j) : lo_fin(pd, j)) {
      const int r = fix_column(c, j, d > 0, 0);
      if (r != 1) return r;
    }
    c.w.list[count++] = j;
  }
  std::fill(c.w.marks.begin(), c.w.marks.end(), 0);
  const int s = cascade(c, count);
  for (int j = 0; j < lp->n; ++j)
    if (cls(lp, j) >= kClsSemiDown && cls(lp, j) <= kClsSemiLast) lp->colclass[j] = kClsPlain;
  return s;
}

// ---- Trial equalities -------------------------------------------------------

// Singleton columns whose row may be an equality: the row is made one on
// trial and the singleton-column reduction offered it. 1 when a reduction
// took it (the row stays an equality), 0 none did, or a status.
int singleton_trials(dctx &c, int *eqcount) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  for (int j = 0; j < lp->n; ++j) {
    if (pd->colcnt[j] != 1 || pd->lb[j] == pd->ub[j] || col_nl(lp, j)) continue;
    int r = -1;
    double a = 0.0;
    if (!first_live(pd, j, &r, &a)) continue;
    const int type = lp->rowtype[r];
    const bool trial = (lp->rowflags[r] & ROWF_EQLIKE) && type != LPD_ROW_EQ &&
                       type != LPD_ROW_FREE;
    if (trial) make_equality(lp, r), *eqcount = 0;
    const int s = mip_check_singleton_col(pd, c.st, c.par, c.ps, 1, j, 0, 0, nullptr, nullptr,
                                          nullptr);
    if (presolve_stops(s)) return s;
    if (s > 0) return 1;
    if (trial) undo_equality(lp, r, type), *eqcount = 0;
  }
  return 0;
}

// Marked rows of two structural terms become equalities.
void three_term_equalities(dctx &c) {
  lpdata *lp = c.pd->lp;
  for (int i = 0; i < lp->m; ++i) {
    const int type = lp->rowtype[i];
    if (!row_live(lp, i) || !(lp->rowflags[i] & ROWF_EQLIKE) || type == LPD_ROW_EQ ||
        type == LPD_ROW_FREE || lp->row_nnz[i] != 3)
      continue;
    make_equality(lp, i);
    mark_row_columns(c.pd, i, kClsEqRow);
  }
}

// ---- Column loop ------------------------------------------------------------

// Rows of class 14 holding column j alone go with its fixing; delete_row
// takes the counts of the live columns only.
void drop_lone_precedence_rows(dctx &c, int j) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const lmat *A = lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const int i = A->indices[p];
    if (lp->rowclass[i] == RCLS_PRECEDENCE && lp->row_nnz[i] == 2 && row_live(lp, i))
      delete_row(i, pd, c.ps, 0, 0, nullptr, nullptr, nullptr, 0, "dual fix");
  }
}

// Fixing of a class 3 (down) or class 4 (up) column. 1 fixed, 0 not
// fixable, 3 push failed, -3 unbounded direction.
int fix_directed(dctx &c, int j, bool up) {
  predata *pd = c.pd;
  const double cj = min_cost(pd, j), z = c.par->ztol;
  const bool costed = std::fabs(pd->cost[j]) > z;
  const bool fin = up ? pd->ub[j] < kHuge : pd->lb[j] > -kHuge;
  if ((up ? cj > z : cj < -z) || !(fin || costed) || col_dual_marked(pd, j)) return 0;
  if (!(up ? up_fin(pd, j) : lo_fin(pd, j))) return PRESOLVE_PASS_INFORUNB;
  if (is_int(pd, j)) drop_lone_precedence_rows(c, j);
  return fix_column(c, j, up, 1);
}

// Column j's singleton row with j's own terms taken out.
struct tail_row {
  int r = -1;
  double a = 0.0;
  row_wo o{};
  int N = 0;
};

bool tail_row_of(dctx &c, int j, bool refresh, tail_row *t) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  if (!first_live(pd, j, &t->r, &t->a)) return false;
  const int f = lp->rowflags[t->r];
  if (refresh && (f & ROWF_UNSAFE) && !(f & ROWF_NONLINEAR)) refresh_row(pd, t->r);
  if (lp->rowflags[t->r] & (ROWF_UNSAFE | ROWF_NONLINEAR)) return false;
  if (!lo_fin(pd, j)) return false;
  t->o = row_without(pd, t->r, j, t->a);
  t->N = lp->row_nnz[t->r];
  return true;
}

// The row becomes an equality when no_eq allows it; every live column of
// it is then class 7 and the row is class 9.
void tail_equality(dctx &c, int r) {
  if (c.no_eq) return;
  lpdata *lp = c.pd->lp;
  make_equality(lp, r);
  mark_row_columns(c.pd, r, kClsEqRow);
  lp->rowclass[r] = RCLS_MIXED;
  c.changed = 1;
}

// Fixes j when its bounds met within the zero tolerance. 0 or 3.
int fix_if_met(dctx &c, int j) {
  predata *pd = c.pd;
  if (std::fabs(pd->ub[j] - pd->lb[j]) >= c.par->ztol) return 0;
  if (!remove_fixe_cont(pd, c.st, j, c.ps)) return PRESOLVE_PASS_NOMEM;
  c.changed = 1;
  return 0;
}

// Continuous singleton of a class 4 column (positive cost: it sits as low
// as its row lets it).
int tail_up(dctx &c, int j) {
  predata *pd = c.pd;
  tail_row t;
  if (is_int(pd, j) || !tail_row_of(c, j, false, &t)) return 0;
  const int s = pd->lp->rowtype[t.r];
  if (s != LPD_ROW_LE && s != LPD_ROW_GE) return 0;
  const double a = t.a, l = pd->lb[j], u = pd->ub[j];
  if ((a > 0 && t.o.nmax + 1 == t.N && l < t.o.maxres / a) ||
      (a < 0 && t.o.nmin + 1 == t.N && l < t.o.minres / a)) {
    tail_equality(c, t.r);
    return 0;
  }
  double b = u;
  if (a > 0 && t.o.nmin + 1 == t.N && u > t.o.minres / a) b = t.o.minres / a;
  else if (a < 0 && t.o.nmax + 1 == t.N && u > t.o.maxres / a) b = t.o.maxres / a;
  if (b == u) return 0;
  set_ub(pd, j, std::max(b, l));
  return fix_if_met(c, j);
}

// Continuous singleton of a class 3 column (negative cost: it sits as high
// as its row lets it).
int tail_down(dctx &c, int j) {
  predata *pd = c.pd;
  tail_row t;
  if (!tail_row_of(c, j, true, &t) || is_int(pd, j)) return 0;
  const double a = t.a, l = pd->lb[j], u = pd->ub[j], cj = min_cost(pd, j);
  if (cj <= 0 && ((a < 0 && t.o.nmax + 1 == t.N && u >= t.o.maxres / a) ||
                  (a > 0 && t.o.nmin + 1 == t.N && u >= t.o.minres / a))) {
    tail_equality(c, t.r);
    return 0;
  }
  double b = l;
  if (a < 0 && t.o.nmin + 1 == t.N && t.o.minres / a > l) b = t.o.minres / a;
  else if (a > 0 && t.o.nmax + 1 == t.N && t.o.maxres / a > l) b = t.o.maxres / a;
  if (b == l) return 0;
  set_lb(pd, j, std::min(b, u));
  return fix_if_met(c, j);
}

// A directed binary the dual argument cannot fix, in one or two rows:
// the rounding of binaries decides it from those rows. 0, 1 or 3.
int round_binary(dctx &c, int j, bool up) {
  predata *pd = c.pd;
  const int cnt = pd->colcnt[j];
  if (cnt != 1 && cnt != 2) return 0;
  const bin_round_work bw{c.w.marks.data(), static_cast<int>(c.w.marks.size()),
                          c.w.touched_rows.data(), c.w.touched_vals.data(),
                          static_cast<int>(c.w.touched_rows.size())};
  const int r = cnt == 1 ? check_sing_round(pd, j, c.st, c.par, c.ps, bw)
                         : check_doubleton_round(pd, j, c.st, c.par, c.ps, bw);
  if (r == 1) {
    c.changed = 1;
    if (cnt == 1 && up) c.compact = 1;
  }
  return r;
}

int column_turn(dctx &c, int j) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const int k = cls(lp, j);
  if ((k == kClsUp || k == kClsDown) && linear_col(lp, j)) {
    const bool up = k == kClsUp;
    const int f = fix_directed(c, j, up);
    if (f < 0 || f > 1) return f;
    if (f == 0) {
      const int b = round_binary(c, j, up);
      if (b == PRESOLVE_PASS_NOMEM) return b;
    }
    const double cj = min_cost(pd, j), z = c.par->ztol;
    if (f == 0 && pd->colcnt[j] == 1) {
      const int r = up ? (cj > -z ? tail_up(c, j) : 0) : (cj < z ? tail_down(c, j) : 0);
      if (r) return r;
    }
  }
  if (pd->colcnt[j] >= 0) return 0;
  c.w.list[0] = j;
  return cascade(c, 1);
}

void size_work(const predata *pd, dual_fix_work &w) {
  const size_t n = static_cast<size_t>(pd->lp->n), m = static_cast<size_t>(pd->lp->m);
  // Only the marks and the singleton-row list area must start at zero; the
  // other areas are written before they are read.
  w.marks.assign(std::max(n, m) + 1, 0);
  w.list.resize(2 * n + 2);
  w.scratch.assign(n + m + 2, 0);
  w.cla_out.resize(2 * n + m + 2);
  w.rowval.resize(m + 1);
  w.touched_rows.resize(m + 1);
  w.touched_vals.resize(m + 1);
}

// Row classes of the live linear rows from their present state. The row
// pass between two rounds removes columns and rows without reclassing the
// rows it leaves, and the tightness test below reads the classes: a row
// still classed as a cover after its columns were fixed would pass for a
// tight one. False when a row cannot be met.
bool refresh_row_classes(dctx &c) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  for (int i = 0; i < lp->m; ++i) {
    if (!row_live(lp, i) || row_nl(lp, i)) continue;
    int infeasible = 0, intflag = 0;
    const int k = mip_rowclass_irow(pd, c.par, &infeasible, &intflag, i);
    if (infeasible) return false;
    lp->rowclass[i] = static_cast<char>(k);
  }
  return true;
}

int reclassify(dctx &c, int *eqcount, int *nsemi) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  ZQmodel *model = c.ps ? c.ps->model : nullptr;
  if (!refresh_row_classes(c)) return PRESOLVE_PASS_INFEASIBLE;
  lpdata_colcla(model, lp, lp->colclass, lp->rowclass, pd->ip->intmap, pd->colcnt, pd->lb, pd->ub,
                pd->cost, pd->rhs, c.w.cla_out.data(), 1, 1);
  lpdata_rowcla_eq(lp, lp->rowclass, lp->colclass, pd->ip->nint, c.par->ztol, pd->ip->intmap,
                   pd->ip->intlist, eqcount, pd->colcnt, pd->cost, pd->lb, pd->ub, pd->rhs,
                   c.w.cla_out.data());
  *nsemi = lpdata_set_semi_free_row(model, lp, lp->colclass, lp->rowclass, pd->colcnt, pd->lb,
                                    pd->ub, pd->cost);
  return 0;
}

}  // namespace

int mip_dual_fixing(predata *pd, presize *ps, dual_fix_work &w, int no_equalities) {
  lpdata *lp = pd->lp;
  if (!lp->colclass || !lp->rowclass || !lp->acol || !lp->arow) return 0;
  size_work(pd, w);
  dctx c{pd, ps, w, no_equalities, &pd->prestate.stack, &pd->par};
  int eqcount = 0, nsemi = 0;
  PRESOLVE_TRY(reclassify(c, &eqcount, &nsemi));
  if (nsemi > 0) PRESOLVE_TRY(semi_free_fixing(c));
  const int t = singleton_trials(c, &eqcount);
  if (t != 0) return t;
  if (eqcount > 0) three_term_equalities(c);
  for (int j = 0; j < lp->n; ++j) {
    if (pd->colcnt[j] < 0) continue;
    PRESOLVE_TRY(column_turn(c, j));
  }
  if (c.compact) remove_zeros_a(lp, pd->colcnt, 1, "dual fix");
  return c.changed;
}
