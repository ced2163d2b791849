// Detection of implied integer columns by propagation over the rows: a row
// whose terms are all integral but one (a continuous column or the row's
// slack) with integral ratios forces that last term to be integral too.
// Mode 1 also shifts and scales columns (and divides rows) so that more
// rows qualify. Equality rows then align the bounds of the new implied
// integers to their lattice, and every implied integer's bounds are rounded.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/sort_kernels.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

namespace {

// State of one call.
struct scan_ctx {
  predata *pd;
  poststack *st;
  const prepar *par;
  presize *ps;
  char *impint;            // n columns, then m row slacks
  int *cnt;                // per row: terms not known integral
  int mode;                // 0 detect, 1 also shift and scale
  double z, T;             // ratio integrality, bound rounding
  int found = 0;           // implied integers marked
  bool scaled = false;     // a column was scaled
  std::vector<int> queue;  // rows whose counter dropped to 1 behind the sweep
};

bool integral(double r, double z) { return std::fabs(r - std::round(r)) <= z; }

bool unmarked_col(const scan_ctx &c, int j) {
  const predata *pd = c.pd;
  return pd->colcnt[j] >= 0 && !c.impint[j];
}

void init_counters(scan_ctx &c) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const int n = lp->n, m = lp->m;
  for (int j = 0; j < n; ++j) c.impint[j] = pd->colcnt[j] >= 0 && is_int(pd, j);
  for (int i = 0; i < m; ++i) {
    c.impint[n + i] = 0;
    c.cnt[i] = slack_terms(lp, i);
    const lmat *ar = lp->arow;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
      if (ar->values[q] != 0.0 && unmarked_col(c, ar->indices[q])) ++c.cnt[i];
  }
}

// Marks the distinguished term of row i (column j, or the slack when j < 0).
void mark(scan_ctx &c, int i, int j) {
  lpdata *lp = c.pd->lp;
  const int cls = lp->rowclass[i];
  if (cls == RCLS_MIXED || cls == RCLS_CONT || cls == RCLS_INT_2CONT)
    lp->rowclass[i] = RCLS_INT_GEN;
  c.cnt[i] = 0;
  if (j < 0) {
    c.impint[lp->n + i] = 1;
    return;
  }
  c.impint[j] = 1;
  ++c.found;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int r = ac->indices[p];
    if (ac->values[p] == 0.0 || !row_live(lp, r) || c.cnt[r] <= 0) continue;
    if (--c.cnt[r] == 1 && r < i && !row_nl(lp, r)) c.queue.push_back(r);
  }
}

// Lattice alignment of column j in equality row i (x = rhs/h mod d).
void align_lattice(scan_ctx &c, int j, double rh, int d, double g) {
  predata *pd = c.pd;
  if (d <= 1 || std::fabs(d - g) >= c.z || pd->lb[j] <= -1e8) return;
  const double lb = pd->lb[j];
  double l1 = std::floor(lb);
  if (lb - c.T > l1) l1 += 1;
  const double s = std::min(l1, 0.0);
  if (s - rh < 0) return;
  const long q = std::lround(s - rh);
  long ylo = static_cast<long>(l1 - s);
  while ((ylo + q) % d != 0) ++ylo;
  if (ylo + s > pd->lb[j]) set_lb(pd, j, ylo + s);
  const double u = pd->ub[j];
  if (u < 1e8) {
    // An upper bound a rounding error below an integer stands for that
    // integer, as in the rounding of the lower bound: cut to the integer
    // below, it would lose the lattice point the bound holds.
    long yu = static_cast<long>(std::floor(u - s));
    if (u - s + c.T > static_cast<double>(yu + 1)) ++yu;
    const long down = (yu + q) % d;
    const double nu = static_cast<double>(yu - down) + s;
    if (nu < pd->ub[j]) set_ub(pd, j, nu);
  }
}

// Row i divided by v in both matrices and its right-hand side.
void divide_row(predata *pd, int i, double v) {
  lpdata *lp = pd->lp;
  const lmat *ar = lp->arow, *ac = lp->acol;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    if (ar->values[q] == 0.0) continue;
    ar->values[q] /= v;
    const int j = ar->indices[q];
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
      if (ac->indices[p] == i) ac->values[p] /= v;
  }
  pd->rhs[i] /= v;
  flag_unsafe(lp, i);
}

// Ratios of the row's marked columns to h: k non-integral ones, their
// integer gcd d, smallest magnitude o and real gcd g.
struct ratios {
  int k = 0, d = 0;
  double o = 1e300, g = 0;
};

ratios row_ratios(const scan_ctx &c, int i, int dj, double h) {
  const lmat *ar = c.pd->lp->arow;
  ratios r;
  bool first = true;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || j == dj || c.pd->colcnt[j] < 0 || !c.impint[j]) continue;
    r.o = std::min(r.o, std::fabs(a));
    r.g = first ? std::fabs(a) : (r.g != 0.0 ? zqgcdf(r.g, std::fabs(a), 1e-7) : 0.0);
    first = false;
    const double t = std::fabs(a / h);
    if (!integral(t, c.z)) ++r.k;
    else if (r.k == 0) r.d = zqgcde(r.d, static_cast<int>(std::lround(t)));
  }
  return r;
}

// Mode-1 scaling of column j (coefficient h) in row i. 1 scaled and
// marked-ready, 0 refused, 3 push failed.
int scale_column(scan_ctx &c, int i, int j, double h, const ratios &r, bool queued) {
  predata *pd = c.pd;
  if (!(r.o > 1e-5 && r.g != 0.0)) return 0;
  const double v = std::min(r.o, r.g);
  if (!integral(pd->rhs[i] / v, c.z)) return 0;
  const lmat *ar = pd->lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int k = ar->indices[q];
    if (ar->values[q] == 0.0 || k == j || pd->colcnt[k] < 0) continue;
    const double t = std::fabs(ar->values[q] / v);
    if (t > 1e8 || !integral(t, c.z)) return 0;
  }
  const double ratio = v / std::fabs(h);
  if (!(ratio > (queued ? 0.01 : 0.1) && ratio < 10000)) return 0;
  if (ratio != 1.0) {
    if (move_mul_j(pd, j, pd->lp, pd->ip, pd->rhs, pd->cost, 0.0, ratio, pd->lb, pd->ub,
                   pd->colcnt, c.par, c.st) != 0)
      return 3;
    c.scaled = true;
  }
  if (v >= 0.01 && v < 1) divide_row(pd, i, v);
  return 1;
}

// The distinguished term of row i: its first unmarked present column.
int distinguished(const scan_ctx &c, int i, double *h) {
  const lmat *ar = c.pd->lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (ar->values[q] != 0.0 && unmarked_col(c, ar->indices[q])) {
      *h = ar->values[q];
      return ar->indices[q];
    }
  *h = 1.0;
  return -1;
}

bool int_or_inf(double b) { return std::fabs(b) >= 2147483645.0 || b == std::trunc(b); }

// Examines one row; 1 marked, 0 not, 3 push failed.
int examine_row(scan_ctx &c, int i, bool queued) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  if (!row_live(lp, i) || row_nl(lp, i)) return 0;
  const bool two = c.cnt[i] == 2;
  if (c.cnt[i] != 1 && !two) return 0;
  double h = 1.0;
  const int j = distinguished(c, i, &h);
  if (two && (lp->rowtype[i] == LPD_ROW_EQ || j < 0 || pd->colcnt[j] != 1)) return 0;
  ratios r = row_ratios(c, i, j, h);
  bool rint = integral(pd->rhs[i] / h, c.z);
  if (j < 0) {
    if (r.k == 0 && rint) return mark(c, i, -1), 1;
    c.cnt[i] = 0;
    return 0;
  }
  bool lattice = true;
  if (!(r.k == 0 && rint)) {
    if (c.mode != 1 || col_nl(lp, j)) return c.cnt[i] = 0, 0;
    if (r.k == 0) {
      const double t = pd->rhs[i] / h, f = std::fabs(t) - std::floor(std::fabs(t));
      const double s = t < 0 ? 1.0 - f : f;
      if (move_mul_j(pd, j, lp, pd->ip, pd->rhs, pd->cost, s, 1.0, pd->lb, pd->ub, pd->colcnt,
                     c.par, c.st) != 0)
        return 3;
      rint = integral(pd->rhs[i] / h, c.z);
    }
    if (!(r.k == 0 && rint)) {
      const int s = scale_column(c, i, j, h, r, queued);
      if (s == 3) return 3;
      if (s == 0) return c.cnt[i] = 0, 0;
      lattice = false;
    }
  }
  if (lattice && lp->rowtype[i] == LPD_ROW_EQ) align_lattice(c, j, pd->rhs[i] / h, r.d, r.g);
  if (two && !(int_or_inf(pd->lb[j]) && int_or_inf(pd->ub[j]))) return c.cnt[i] = 0, 0;
  mark(c, i, j);
  return 1;
}

// Rounds the bounds of every implied integer column; 1 when one moved.
int round_implied(scan_ctx &c) {
  predata *pd = c.pd;
  int moved = 0;
  for (int j = 0; j < pd->lp->n; ++j) {
    if (pd->colcnt[j] < 0 || is_int(pd, j) || !c.impint[j]) continue;
    const double lb = pd->lb[j], ub = pd->ub[j];
    if (lb > -1e8) {
      double f = std::floor(lb);
      if (lb - c.T > f) f += 1;
      if (f > lb + c.par->feastol) set_lb(pd, j, f), moved = 1;
    }
    if (ub < 1e8) {
      double f = std::floor(ub);
      if (ub + c.T > f + 1) f += 1;
      if (ub - c.par->feastol > f) set_ub(pd, j, f), moved = 1;
    }
  }
  return moved;
}

}  // namespace

int mip_find_ints_scale(predata *pd, poststack *st, const prepar *par, presize *ps, char *impint,
                        int *rowcnt, int * /*work*/, int mode) {
  scan_ctx c{pd, st, par, ps, impint, rowcnt, mode, par->ztol,
             std::max(10 * par->inttol, 1e-4), 0, false, {}};
  init_counters(c);
  const int m = pd->lp->m;
  for (bool again = true; again;) {
    again = false;
    for (int i = 0; i < m; ++i) {
      const int s = examine_row(c, i, false);
      if (s == 3) return 3;
      again |= s == 1;
      while (!c.queue.empty()) {
        const int r = c.queue.back();
        c.queue.pop_back();
        if (examine_row(c, r, true) == 3) return 3;
      }
    }
  }
  int scaled = 0, status = 0;
  c.found += mip_zq_int_test(pd, st, par, ps, impint, rowcnt, nullptr, mode, &scaled, &status);
  if (status != 0 && status != 1) return status;
  c.scaled |= scaled != 0;
  pd->intsdone = 1;
  const int rounded = round_implied(c);
  return std::max(rounded, (c.found > 0 ? 1 : 0) + (c.scaled ? 1 : 0));
}
