// Implied GUB rows of the duplicate-row pass. An L row whose largest
// binary coefficient equals its capacity (the right-hand side less the
// smallest activity of the other terms), and in which no two binaries fit
// together, lets at most one of its binaries be active. Against the other
// rows of its group (same columns in the same order, no tails) such a row
// fixes binaries a tighter row cannot afford, deletes rows it implies, and
// strips the binaries from a row whose other terms it bounds more weakly
// (that row then reads as its part without binaries, which the GUB row
// makes equivalent). With just two rows whose binaries occur nowhere else,
// a cheaper binary can take the place of the others, which are fixed.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_dup_rows_impl.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

namespace duprows {
namespace {

constexpr double kBoundCap = 1e8;  // bounds beyond this make a capacity infinite here
constexpr int kPairCols = 2;       // the objective exchange needs binaries in exactly two rows

enum class cmp { less, equal, greater };

struct gub_row {
  int row = -1;
  int len = 0;        // core slots
  double w = 0;       // capacity
  int pstar = -1;     // slot offset of the largest binary coefficient
  int nbin = 0;
  double m1 = HUGE_VAL, m2 = HUGE_VAL;  // two smallest binary magnitudes
  double amax = 0;
};

bool usable(const ctx &c, int i) {
  return !(c.pd->lp->rowflags[i] & ROWF_REMOVED) && !(c.touched[i] & 1) && c.tailcnt[i] == 0;
}

// Capacity walk of row r (an L row); false when a needed bound is infinite.
bool capacity(const ctx &c, int r, gub_row *g) {
  const predata *pd = c.pd;
  g->row = r, g->len = core_end(c, r) - row_beg(c, r), g->w = pd->rhs[r];
  for (int k = 0; k < g->len; ++k) {
    const int q = row_beg(c, r) + k;
    if (!live_slot(c, q)) continue;
    const int j = slot_col(c, q);
    const double a = slot_val(c, q);
    if (!is_binary(pd, j)) {
      if (!(pd->lb[j] > -kBoundCap) || (a < 0 && !(pd->ub[j] < kBoundCap))) return false;
      g->w -= a >= 0 ? a * pd->lb[j] : a * pd->ub[j];
      continue;
    }
    ++g->nbin;
    if (a < 0) g->w -= a;
    const double m = std::fabs(a);
    if (m > g->amax) g->amax = m, g->pstar = k;
    if (m < g->m1) g->m2 = g->m1, g->m1 = m;
    else if (m < g->m2) g->m2 = m;
  }
  return true;
}

// Oriented capacity of row o over the slots of ref; false when a sign
// disagrees with ref's, the columns differ or a bound is infinite.
bool capacity_over(const ctx &c, int ref, int o, double *S) {
  const predata *pd = c.pd;
  const int len = core_end(c, ref) - row_beg(c, ref);
  if (core_end(c, o) - row_beg(c, o) != len) return false;
  const int tr = sense(c, ref), to = sense(c, o);
  double act = 0;
  for (int k = 0; k < len; ++k) {
    const int x = row_beg(c, ref) + k, y = row_beg(c, o) + k;
    if (slot_col(c, x) != slot_col(c, y)) return false;
    if (!live_slot(c, x)) continue;
    const int j = slot_col(c, x);
    const double u = tr * slot_val(c, x), a = to * slot_val(c, y);
    if (u * a < 0 || (u != 0) != (a != 0)) return false;
    if (a >= 0 ? !(pd->lb[j] > -kBoundCap) : !(pd->ub[j] < kBoundCap)) return false;
    act += a * (a >= 0 ? pd->lb[j] : pd->ub[j]);
  }
  *S = to * pd->rhs[o] - act;
  return true;
}

double coef_at(const ctx &c, int i, int k) { return slot_val(c, row_beg(c, i) + k); }
int col_at(const ctx &c, int i, int k) { return slot_col(c, row_beg(c, i) + k); }
bool live_at(const ctx &c, int i, int k) { return live_slot(c, row_beg(c, i) + k); }

// Binary j leaves row i's activity: fixed where its oriented term is 0.
int fix_inactive(ctx &c, int j, double oriented) { return fix_int(c, j, oriented > 0 ? 0 : 1, 1); }

// The objective exchange of two rows. 1 something fixed, 0 nothing, 3
// push failed.
int exchange(ctx &c, const gub_row &g, int o) {
  const predata *pd = c.pd;
  const double zt = pd->par.ztol, h = std::max(1e-5, pd->par.feastol);
  const int r = g.row;
  const int jp = col_at(c, r, g.pstar);
  if (pd->colcnt[jp] != kPairCols || col_nl(pd->lp, jp)) return 0;
  if (!usable(c, o) || sense(c, o) == LPD_ROW_EQ) return 0;
  double S = 0;
  if (!capacity_over(c, r, o, &S)) return 0;
  const double os = pd->lp->objsign;
  auto act_cost = [&](int k) {
    const double d = os * pd->cost[col_at(c, r, k)];
    return coef_at(c, r, k) >= 0 ? d : -d;
  };
  const double dstar = act_cost(g.pstar);
  for (int k = 0; k < g.len; ++k) {
    if (k == g.pstar || !live_at(c, r, k)) continue;
    const int j = col_at(c, r, k);
    if (!is_binary(pd, j) || pd->colcnt[j] != kPairCols || col_nl(pd->lp, j)) continue;
    const double ro = std::fabs(coef_at(c, r, k)), oo = std::fabs(coef_at(c, o, k));
    if (oo > S + h || !(ro >= g.w - zt || oo > S - zt)) continue;
    if (act_cost(k) + zt < dstar) {
      const int st = fix_inactive(c, jp, coef_at(c, r, g.pstar));
      return st == 1 ? 1 : st;
    }
    const int st = fix_inactive(c, j, coef_at(c, r, k));
    if (st != 1) return st;
    return 1;  // the row is examined again with the binary gone
  }
  return 0;
}

struct outcome {
  int result = 0;
  bool stop = false;  // a fixing: the test returns
};

// Compared row Q against reference R (capacities wR, SQ). 0 skipped, 1
// deleted, 2 binaries stripped.
int absorb(ctx &c, const gub_row &g, int R, double wR, int Q, double SQ) {
  const predata *pd = c.pd;
  const double zt = pd->par.ztol;
  bool binary_nonbin_ok = true;
  for (int k = 0; k < g.len && binary_nonbin_ok; ++k) {
    if (!live_at(c, R, k) || !is_binary(pd, col_at(c, R, k))) continue;
    const double d1 = wR - std::fabs(coef_at(c, R, k));
    const double d2 = SQ - std::fabs(coef_at(c, Q, k));
    if (d1 < -zt || (k != g.pstar && d2 <= zt)) return 0;
    if (k == g.pstar) continue;
    for (int o = 0; o < g.len; ++o) {
      if (!live_at(c, R, o) || is_binary(pd, col_at(c, R, o))) continue;
      if (std::fabs(coef_at(c, Q, o)) * (d1 / d2) > std::fabs(coef_at(c, R, o)) + zt) return 0;
    }
  }
  bool strip = false;
  if (wR > zt)
    for (int o = 0; o < g.len && !strip; ++o)
      if (live_at(c, R, o) && !is_binary(pd, col_at(c, R, o)) &&
          std::fabs(coef_at(c, Q, o)) * (wR / SQ) > std::fabs(coef_at(c, R, o)) + zt)
        strip = true;
  if (!strip) {
    PRESOLVE_TRY(drop_row(c, Q));
    return 1;
  }
  const int tq = sense(c, Q);
  for (int k = 0; k < g.len; ++k) {
    if (!live_at(c, Q, k) || !is_binary(pd, col_at(c, Q, k))) continue;
    const double a = coef_at(c, Q, k);
    if (tq * a < 0) c.pd->rhs[Q] -= a;
    set_coef(c, Q, row_beg(c, Q) + k, 0.0);
  }
  mark_rewritten(c, Q);
  return 2;
}

// Compares row q with the reference; may swap the two. Returns the step's
// result and sets o.stop after a fixing.
int compare_one(ctx &c, gub_row &g, int *ref, double *wref, int q, outcome &o) {
  const predata *pd = c.pd;
  const double zt = pd->par.ztol, h = std::max(1e-5, pd->par.feastol);
  double S = 0;
  if (!capacity_over(c, *ref, q, &S) || S <= h) return 0;
  int less = 0, greater = 0, nb = 0;
  for (int k = 0; k < g.len; ++k) {
    if (!live_at(c, *ref, k) || !is_binary(pd, col_at(c, *ref, k))) continue;
    ++nb;
    const double th = std::fabs(coef_at(c, q, k)) * (*wref / S);
    const double rc = std::fabs(coef_at(c, *ref, k));
    if (th < rc - zt) ++less;
    else if (th > rc + zt) ++greater;
  }
  if (nb == 0) return 0;
  int R = *ref, Q = q;
  double wR = *wref, SQ = S;
  if (less == 0 && greater > 0) {  // q is tighter on some binary
    bool fixed = false;
    const int tq = sense(c, q);
    for (int k = 0; k < g.len; ++k) {
      if (!live_at(c, q, k) || !is_binary(pd, col_at(c, q, k))) continue;
      const double a = coef_at(c, q, k);
      if (std::fabs(a) >= S + (std::fabs(S) + 1) * h) {
        const int st = fix_int(c, col_at(c, q, k), tq * a <= 0 ? 1 : 0, 1);
        if (st != 1) return st;
        fixed = true;
      }
    }
    if (fixed) {
      o.stop = true;
      return 1;
    }
    std::swap(R, Q);
    std::swap(wR, SQ);
    *ref = R, *wref = wR;
  } else if (less > 0 && greater > 0) {
    return 0;
  }
  return absorb(c, g, R, wR, Q, SQ);
}

}  // namespace

int check_imp_gub_rows(ctx &c, int n, int *list) {
  const predata *pd = c.pd;
  const double zt = pd->par.ztol, h = std::max(1e-5, pd->par.feastol);
  int result = 0, nlim = n;
  for (int pos = 0; pos < nlim;) {
    const int r = list[pos];
    if (r < 0 || !usable(c, r) || sense(c, r) != LPD_ROW_LE) {
      ++pos;
      continue;
    }
    gub_row g;
    if (!capacity(c, r, &g) || g.nbin == 0 || std::fabs(g.amax - g.w) > zt) {
      ++pos;
      continue;
    }
    if (n == 2 && pos == 0) {
      const int other = list[1] < 0 ? ~list[1] : list[1];
      const int st = exchange(c, g, other);
      if (st == PRESOLVE_PASS_NOMEM) return st;
      if (st == 1) {
        result = std::max(result, 1);
        continue;  // the same row again, with fewer binaries
      }
    }
    const bool gub = g.nbin == 1 || g.m1 + g.m2 > g.w + (std::fabs(g.w) + 1) * h;
    if (!gub) {
      ++pos;
      continue;
    }
    std::swap(list[pos], list[--nlim]);
    int ref = r;
    double wref = g.w;
    for (int x = 0; x < nlim; ++x) {
      const int q = list[x];
      if (q < 0 || !usable(c, q) || sense(c, q) == LPD_ROW_EQ || q == ref) continue;
      outcome o;
      const int prev = ref;
      const int st = compare_one(c, g, &ref, &wref, q, o);
      if (st == PRESOLVE_PASS_NOMEM) return st;
      if (o.stop) return 1;
      if (st > 0) {
        result = std::max(result, st);
        // The compared row is done (deleted or stripped): its entry is marked.
        const int done = ref == q ? prev : q;
        for (int y = 0; y < n; ++y)
          if (list[y] == done) list[y] = ~list[y];
      }
    }
  }
  return result;
}

}  // namespace duprows
