// The structural test of implied integrality: continuous columns left over
// by the row propagation are marked when the rows they sit in are integral
// apart from them and the columns form a tree over those rows (so an
// integral optimum exists), or when a lone slack-like column with integral
// bounds closes an integral inequality. Rows with one unmarked column are
// first shifted or scaled so that more of them qualify.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/sort_kernels.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

namespace {

struct zq_ctx {
  predata *pd;
  poststack *st;
  const prepar *par;
  presize *ps;
  char *impint;
  int *cnt;                   // per row: unmarked terms
  int mode;
  double z;
  // 0 means no verdict, 1 an integral row that admits only columns with coefficient +1 or -1, 2 a
  // row that also admits its column with another coefficient, and -1 a row spoiled by a rejected
  // column.
  std::vector<int> rstat;     // per row: 0, 1, 2 or -1
  // 0 is undecided, -1 rejected, 1 a lone slack-like column, 2 a column sharing no row with
  // another undecided one, 3 a leaf sharing exactly one such row.
  std::vector<int> state;     // per column
  std::vector<char> scaled;   // per column: scaled before
  int scaled_out = 0;
};

bool integral(double v, double z) { return std::fabs(v - std::round(v)) <= z; }
// Bounds must be exactly integral, without the tolerance used for coefficients, and a magnitude
// from 1e8 on counts as infinite.
bool int_or_inf(double b) { return std::fabs(b) >= 1e8 || b == std::round(b); }

bool unmarked(const zq_ctx &c, int j) { return c.pd->colcnt[j] >= 0 && !c.impint[j]; }

double smallest_in_col(const predata *pd, int j) {
  const lmat *ac = pd->lp->acol;
  double s = 1e300;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->values[p] != 0.0 && row_live(pd->lp, ac->indices[p]))
      s = std::min(s, std::fabs(ac->values[p]));
  return s;
}

// Column p of row i was shifted or scaled: the verdicts already given to
// its other rows read its old coefficient and their old right-hand sides,
// so they are withdrawn (such a row no longer qualifies p).
void withdraw_other_rows(zq_ctx &c, int p, int i) {
  const lmat *ac = c.pd->lp->acol;
  for (int q = ac->starts[p]; q < ac->starts[p + 1]; ++q)
    if (ac->indices[q] != i && ac->values[q] != 0.0) c.rstat[ac->indices[q]] = 0;
}

// Row i with one unmarked column p (step 2). Returns 3 on a failed push.
int examine(zq_ctx &c, int i) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  // Each shift or scaling changes the row's data, so the row is read again from the start. A row
  // still being changed in the third round gets no verdict.
  for (int round = 0; round < 3; ++round) {
    const lmat *ar = lp->arow;
    int p = -1, nfrac = 0;
    double ap = 0, X = 1e300, Y = 0;
    bool first = true, cint = true;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
      const int k = ar->indices[q];
      const double a = ar->values[q];
      if (a == 0.0 || pd->colcnt[k] < 0) continue;
      if (unmarked(c, k)) {
        p = k, ap = a;
        continue;
      }
      const double aa = std::fabs(a);
      if (!integral(aa, c.z)) ++nfrac, cint = false;
      X = std::min(X, aa);
      Y = first ? aa : (Y != 0 ? zqgcdf(Y, aa, 1e-7) : 0);
      first = false;
    }
    if (p < 0) return 0;
    const double v = std::fabs(ap), b = pd->rhs[i];
    // Taking v into the common step keeps it at or below v, so the factor w / v further down does
    // not exceed 1 for a small coefficient.
    if (c.scaled[p] || v < 1) Y = first ? v : (Y != 0 ? zqgcdf(Y, v, 1e-7) : 0);
    // A vanishing or tiny common divisor is replaced by the trial step 0.1; the ratio tests below
    // still refuse rows that do not fit it.
    if (Y < 0.01) Y = 0.1;
    const bool rint = integral(b, c.z);
    // Only the right-hand side is fractional, so a shift of p absorbs the fraction. With b = 7.25
    // and ap = 2 the shift is 0.125, and the new right-hand side is 7.25 - 2 * 0.125 = 7.
    if (!rint && nfrac == 0 && integral(v, c.z) && std::fabs(b) < 1e8) {
      if (move_mul_j(pd, p, lp, pd->ip, pd->rhs, pd->cost, (std::round(b) - b) / -ap, 1.0, pd->lb,
                     pd->ub, pd->colcnt, c.par, c.st) != 0)
        return 3;
      withdraw_other_rows(c, p, i);
      continue;
    }
    const bool multiples = [&] {
      for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
        const int k = ar->indices[q];
        if (ar->values[q] == 0.0 || k == p || pd->colcnt[k] < 0) continue;
        if (!integral(ar->values[q] / v, c.z)) return false;
      }
      return true;
    }();
    // A column in one row only can be scaled to coefficient +1 or -1 without disturbing other
    // rows. In 3x + 2y = 5 the ratio 2 / 3 is not integral, but the scaled column 3x equals 5 - 2y
    // and is.
    if (rint && nfrac == 0 && pd->colcnt[p] == 1 && v < 1000 && !c.scaled[p] && !multiples &&
        (smallest_in_col(pd, p) / v > 0.001 || 1 / v >= 1)) {
      c.scaled[p] = 1;
      if (move_mul_j(pd, p, lp, pd->ip, pd->rhs, pd->cost, 0.0, 1.0 / v, pd->lb, pd->ub,
                     pd->colcnt, c.par, c.st) != 0)
        return 3;
      withdraw_other_rows(c, p, i);
      continue;
    }
    if (c.mode == 1 && X > 1e-5 && Y != 0 && !col_nl(lp, p) && (!rint || nfrac > 0 || v < 1)) {
      // Scaling p to coefficient w makes the row an integral one times w. For 0.5y + 0.3x = 1.5
      // the step w is 0.1, and the scaled column equals 15 - 5y, integral for integral y.
      const double w = std::min(X, Y), s = w / v;
      bool ok = integral(b / w, c.z) && s > 0.01 && s < 10000 && !c.scaled[p] &&
                (s < 1 || std::fabs(pd->cost[p] * s) < 1e7);
      for (int q = ar->starts[i]; q < ar->starts[i + 1] && ok; ++q) {
        const int k = ar->indices[q];
        if (ar->values[q] == 0.0 || k == p || pd->colcnt[k] < 0) continue;
        const double r = std::fabs(ar->values[q] / w);
        ok = r <= 1e8 && integral(r, c.z);
      }
      if (ok) {
        // A column is scaled at most once, so a later row cannot undo the coefficient an earlier
        // row relied on.
        c.scaled[p] = 1;
        if (s != 1 && (smallest_in_col(pd, p) * s >= 0.001 || s >= 1)) {
          if (move_mul_j(pd, p, lp, pd->ip, pd->rhs, pd->cost, 0.0, s, pd->lb, pd->ub, pd->colcnt,
                         c.par, c.st) != 0)
            return 3;
          withdraw_other_rows(c, p, i);
          c.scaled_out = 1;
        }
        c.rstat[i] = 2;
        return 0;
      }
    }
    if (nfrac == 0 && rint)
      c.rstat[i] = std::fabs(v - 1) <= c.z || (integral(b / v, c.z) && multiples && cint) ? 2 : 1;
    return 0;
  }
  return 0;
}

void set_rows(zq_ctx &c, int j, int value) {
  const lmat *ac = c.pd->lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->values[p] != 0.0 && row_live(c.pd->lp, ac->indices[p])) c.rstat[ac->indices[p]] = value;
}

// Column fixpoint (step 3).
void column_states(zq_ctx &c) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  // Rejecting a column spoils its rows, which can reject columns already passed over, so the sweep
  // repeats until nothing changes. It ends because a state leaves 0 only once.
  for (bool changed = true; changed;) {
    changed = false;
    for (int j = 0; j < lp->n; ++j) {
      if (!unmarked(c, j) || c.state[j] != 0) continue;
      const bool bnds = int_or_inf(pd->lb[j]) && int_or_inf(pd->ub[j]);
      if (pd->colcnt[j] == 1) {
        int r = -1;
        double a = 0;
        for (int p = ac->starts[j]; p < ac->starts[j + 1] && r < 0; ++p)
          if (ac->values[p] != 0.0 && row_live(lp, ac->indices[p]))
            r = ac->indices[p], a = ac->values[p];
        if (r >= 0 && c.rstat[r] == 2 && std::abs(lp->rowtype[r]) == 1 &&
            std::fabs(std::fabs(a) - 1) <= c.z) {
          // g is the cost in the minimizing sense. A fractional bound is tolerated only on the
          // side the cost does not pull towards and the row does not press against; the opposite
          // bound is still checked in mark_columns.
          const double g = pd->cost[j] * lp->objsense;
          const bool lok = int_or_inf(pd->lb[j]) || (a * lp->rowtype[r] > 0 && g <= 0);
          const bool uok = int_or_inf(pd->ub[j]) || (a * lp->rowtype[r] < 0 && g >= 0);
          c.state[j] = lok && uok ? 1 : -1;
          if (c.state[j] < 0) c.rstat[r] = -1;
          changed = true;
          continue;
        }
      }
      bool ok = bnds;
      for (int p = ac->starts[j]; p < ac->starts[j + 1] && ok; ++p) {
        const int r = ac->indices[p];
        if (ac->values[p] == 0.0 || !row_live(lp, r)) continue;
        const int need = std::fabs(std::fabs(ac->values[p]) - 1) <= c.z ? 1 : 2;
        ok = c.rstat[r] >= need;
      }
      if (!ok) {
        c.state[j] = -1;
        set_rows(c, j, -1);
        changed = true;
      }
    }
  }
}

// Tree check (step 4).
void tree_check(zq_ctx &c) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  // Per row, the number of undecided columns still in it; columns accepted with state 1 are not
  // counted.
  std::vector<int> und(lp->m, 0);
  auto rows_of = [&](int j, auto f) {
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
      if (ac->values[p] != 0.0 && row_live(lp, ac->indices[p])) f(ac->indices[p]);
  };
  for (int j = 0; j < lp->n; ++j)
    if (unmarked(c, j) && c.state[j] == 0) rows_of(j, [&](int r) { ++und[r]; });
  for (int j = 0; j < lp->n; ++j) {
    if (!unmarked(c, j) || c.state[j] != 0) continue;
    int multi = 0;
    rows_of(j, [&](int r) { multi += und[r] > 1; });
    // A leaf is peeled off and leaves its rows' counts, which may turn a later neighbour into a
    // leaf. With rows {a, b} and {b, c}, a and b are peeled in turn and c ends with no shared row.
    if (multi == 1) {
      c.state[j] = 3;
      rows_of(j, [&](int r) { --und[r]; });
    } else if (multi == 0) {
      c.state[j] = 2;
    }
  }
  // Columns still at 0 had two or more shared rows at their turn, as on a cycle: two columns
  // sharing two rows both stay here. Their rows are spoiled, so accepted neighbours fail in
  // mark_columns.
  for (int j = 0; j < lp->n; ++j)
    if (unmarked(c, j) && c.state[j] == 0) set_rows(c, j, -1);
  for (int j = 0; j < lp->n; ++j) {
    // State 1 was given before later rejections could spoil the row, so it must be checked again
    // once the peeling is over.
    if (!unmarked(c, j) || c.state[j] != 1) continue;
    bool bad = false;
    rows_of(j, [&](int r) { bad |= und[r] > 1 || c.rstat[r] == -1; });
    if (bad) c.state[j] = -1, set_rows(c, j, -1);
  }
}

// Marking (step 5).
int mark_columns(zq_ctx &c) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  int marked = 0;
  for (int j = 0; j < lp->n; ++j) {
    if (!unmarked(c, j) || c.state[j] <= 0) continue;
    bool ok = true;
    for (int p = ac->starts[j]; p < ac->starts[j + 1] && ok; ++p) {
      const int r = ac->indices[p];
      const double a = ac->values[p];
      if (a == 0.0 || !row_live(lp, r)) continue;
      // States 2 and 3 do not follow rows spoiled afterwards, hence this last look at the row
      // verdicts.
      if (c.rstat[r] == -1) ok = false;
      else if (lp->rowtype[r] != LPD_ROW_EQ) {
        // An inequality may be slack, and the column can then rest on its own bound, so the bound
        // on the side the row limits must be integral as well as the right-hand side.
        ok = integral(pd->rhs[r], c.z) &&
             (a * lp->rowtype[r] > 0 ? int_or_inf(pd->ub[j]) : int_or_inf(pd->lb[j]));
      }
    }
    if (!ok) continue;
    c.impint[j] = 1;
    ++marked;
  }
  return marked;
}

}  // namespace

int mip_zq_int_test(predata *pd, poststack *st, const prepar *par, presize *ps, char *impint,
                    int *rowcnt, int * /*work*/, int mode, int *scaled, int *status) {
  lpdata *lp = pd->lp;
  *status = 0;
  *scaled = 0;
  if (lp->obj_nlin > 0 || lp->is_nonlinear) return 0;
  zq_ctx c{pd, st, par, ps, impint, rowcnt, mode, par->ztol, {}, {}, {}, 0};
  c.rstat.assign(lp->m, 0), c.state.assign(lp->n, 0), c.scaled.assign(lp->n, 0);
  const lmat *ar = lp->arow;
  for (int i = 0; i < lp->m; ++i) {
    // The caller's counters are rebuilt from the current marks, slack terms included; the slack
    // share is subtracted again below to count columns alone.
    rowcnt[i] = slack_terms(lp, i);
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
      if (ar->values[q] != 0.0 && unmarked(c, ar->indices[q])) ++rowcnt[i];
  }
  for (int i = 0; i < lp->m; ++i) {
    if (!row_live(lp, i) || row_nl(lp, i)) continue;
    const int unm = rowcnt[i] - slack_terms(lp, i);
    if (unm == 1) {
      if (examine(c, i) == 3) return *status = 3, 0;
    } else if (unm >= 2) {
      // With several unmarked columns only the marked coefficients and the right-hand side are
      // tested. The verdict is at most 1, so column_states still demands coefficients of +1 or -1
      // from the unmarked ones.
      bool ok = integral(pd->rhs[i], c.z) && std::fabs(pd->rhs[i] - std::round(pd->rhs[i])) < c.z;
      for (int q = ar->starts[i]; q < ar->starts[i + 1] && ok; ++q) {
        const int k = ar->indices[q];
        if (ar->values[q] == 0.0 || pd->colcnt[k] < 0 || unmarked(c, k)) continue;
        ok = integral(ar->values[q], c.z) && std::fabs(ar->values[q]) <= 1e8;
      }
      if (ok) c.rstat[i] = 1;
    }
  }
  // The order matters: the tree is built from the columns this fixpoint leaves undecided, and
  // marking relies on the row verdicts both steps leave behind.
  column_states(c);
  tree_check(c);
  *scaled = c.scaled_out;
  return mark_columns(c);
}
