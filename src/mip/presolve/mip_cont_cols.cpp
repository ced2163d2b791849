// Continuous-column reductions on the rows that hold continuous columns.
//
// Merge: an equality row with an integral right-hand side and exactly two
// continuous columns x1, x2 that enter it and the objective only as their
// difference (after mirroring a column bounded only from above), each with
// one finite integral bound. When every other row of either column is an
// inequality that holds whatever its other columns do while the column
// sits at its bound, and only tightens as the column leaves it, some
// optimum has one of the two at its bound; the pair becomes one free
// column d = x_keep - x_drop, and replay splits d back (record 8).
//
// Proportional pair: another row holding x1 and x2 in the same proportion
// as the equality loses both through a multiple of the equality (the
// equality's third column takes their place there).
//
// Bound tightening: the two continuous columns of an equality row get the
// bounds that the row's other terms leave them, within +-10000.
//
// Doubleton columns (mip_cont_doubleton.cpp): every equality row, and
// every row whose integer part is not integral, offers its columns of two
// entries to the aggregation that takes them out of their other row.
//
// Aggregations and bound moves keep the set of points and push nothing.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_entry_insert.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr double kInf = 1e30;           // bounds at or beyond this are infinite
constexpr double kFinite = 1e28;        // contributions of bounds beyond this are infinite
constexpr double kIntLo = -2147483646;  // integral bounds must lie inside the int range
constexpr double kIntUp = 2147483645;
constexpr double kMaxNewBound = 10000;  // new continuous bounds stay inside +-this
constexpr double kDoubletonCoefTol = 1e-5;  // the aggregation makes no coefficient below this

bool visited_class(int c) {
  switch (c) {
    case 2: case 9: case 16: case 24: case 25: case 33: case 36:
      return true;
    default:
      return false;
  }
}

struct ctx {
  predata *pd;
  presize *ps;
  double tol_bound, tol_rhs;
  int merged = 0;   // merges and proportional pairs (zero entries left)
  int changed = 0;  // anything
};

bool counts_int(const predata *pd, int j) { return is_int(pd, j) || (pd->impint && pd->impint[j]); }

// The continuous pair of row i as the merge reads it: c1 the first, c2
// the last continuous linear column; y the last integer one.
struct pair_scan {
  int c1 = -1, c2 = -1, y = -1;
  double a1 = 0, a2 = 0, ay = 0;
  int k = 0;  // columns that count as continuous (no integer index, no mark)
};

pair_scan scan_pair(const predata *pd, int i) {
  pair_scan s;
  const lmat *ar = pd->lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || pd->colcnt[j] < 0) continue;
    if (!counts_int(pd, j)) ++s.k;
    if (is_int(pd, j)) {
      s.y = j, s.ay = a;
    } else if (!col_nl(pd->lp, j)) {
      if (s.c1 < 0) s.c1 = j, s.a1 = a;
      else s.c2 = j, s.a2 = a;
    }
  }
  return s;
}

// ---- Merge of a continuous pair -----------------------------------------

int mirror(const predata *pd, int j) { return pd->lb[j] <= -kInf && pd->ub[j] < kInf ? -1 : 1; }

bool one_integral_bound(const predata *pd, int j, int s) {
  const double lb = pd->lb[j], ub = pd->ub[j];
  if (s > 0) return ub >= kInf && lb > kIntLo && lb == std::floor(lb);
  return ub < kIntUp && ub == std::floor(ub);
}

// Whether every other row of col allows the merge (see the file comment).
bool check_cont_col2(predata *pd, int col, int row, int other, int s) {
  lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  const double tol = std::min(pd->par.feastol, 1e-8);
  for (int p = ac->starts[col]; p < ac->starts[col + 1]; ++p) {
    const int r = ac->indices[p];
    const double a = ac->values[p];
    if (r == row || a == 0.0 || !row_live(lp, r)) continue;
    const int t = lp->rowtype[r];
    if (row_nl(lp, r) || (t != 1 && t != -1) || s * a * t < 0) return false;
    if (lp->rowflags[r] & ROWF_UNSAFE) refresh_row(pd, r);
    const row_wo w = row_without(pd, r, col, a);
    const int fin = t == 1 ? w.nmax : w.nmin;
    if (lp->row_nnz[r] != fin + 2) return false;
    const double bnd = s > 0 ? pd->lb[col] : pd->ub[col];
    if (t == 1 && w.maxres - a * bnd < -tol) return false;
    if (t == -1 && a * bnd - w.minres < -tol) return false;
    if (mipred::row_entry(lp, r, other) != 0.0) return false;
  }
  return true;
}

// Moves column j to [0, inf): x = x' + lb, or x = ub - x'. 0, or 3.
int move_to_zero(predata *pd, int j, int s) {
  double shift = s > 0 ? pd->lb[j] : pd->ub[j];
  if (s > 0 && shift == 0.0) return 0;
  const int r = move_mul_j(pd, j, pd->lp, pd->ip, pd->rhs, pd->cost, shift, s, pd->lb, pd->ub,
                           pd->colcnt, &pd->par, &pd->prestate.stack);
  return r == 3 ? PRESOLVE_PASS_NOMEM : 0;
}

// Merges drop into keep (both in [0, inf)). 0, or 3 when a push failed.
int convert_col2(ctx &c, int keep, int drop, int row) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  if (!mip_store_post_dup_col(drop, keep, keep, 0, pd->lb[drop], pd->ub[drop], pd->lb[keep],
                              pd->ub[keep], -1.0, pd))
    return PRESOLVE_PASS_NOMEM;
  // The dropped column's other entries move to the kept one, negated.
  std::vector<std::pair<int, double>> moved;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[drop]; p < ac->starts[drop + 1]; ++p) {
    const int r = ac->indices[p];
    if (r != row && ac->values[p] != 0.0 && row_live(lp, r)) moved.push_back({r, ac->values[p]});
  }
  set_ub(pd, drop, 0.0);
  mip_mark_rows_j(pd, drop);
  if (!remove_fixe_cont(pd, &pd->prestate.stack, drop, c.ps)) return PRESOLVE_PASS_NOMEM;
  set_lb(pd, keep, -kInf);
  for (auto [r, a] : moved) {
    lmat *ar = lp->arow;
    for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
      if (mipred::live_entry(ar, q, drop))
        ar->indices[q] = keep, ar->values[q] = -a;
    // The row's entries stay ascending.
    std::vector<std::pair<int, double>> ents;
    for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
      if (ar->values[q] != 0.0) ents.push_back({ar->indices[q], ar->values[q]});
    std::sort(ents.begin(), ents.end());
    int q = ar->starts[r];
    for (auto [j, v] : ents) ar->indices[q] = j, ar->values[q] = v, ++q;
    for (; q < ar->starts[r + 1]; ++q) ar->values[q] = 0.0;
    if (!col_insert_entry(pd, keep, r, -a)) return PRESOLVE_PASS_NOMEM;
    ++pd->colcnt[keep], ++c.ps->nnzA;
    flag_unsafe(lp, r);
    lp->rowclass[r] = RCLS_MIXED;
  }
  flag_unsafe(lp, row);
  return 0;
}

// The merge attempt on equality row i. 1 merged, 0 not, 3 push failed;
// *scanned tells whether the scan found both columns.
int try_merge(ctx &c, int i, const pair_scan &s, bool *scanned) {
  predata *pd = c.pd;
  *scanned = s.c1 >= 0 && s.c2 >= 0;
  if (!*scanned) return 0;
  const int s1 = mirror(pd, s.c1), s2 = mirror(pd, s.c2);
  const double b1 = s1 * s.a1, b2 = s2 * s.a2, zt = pd->par.ztol;
  if (std::fabs(b1 + b2) >= zt || std::fabs(s1 * pd->cost[s.c1] + s2 * pd->cost[s.c2]) >= zt)
    return 0;
  if (!one_integral_bound(pd, s.c1, s1) || !one_integral_bound(pd, s.c2, s2)) return 0;
  if (!check_cont_col2(pd, s.c1, i, s.c2, s1) || !check_cont_col2(pd, s.c2, i, s.c1, s2))
    return 0;
  PRESOLVE_TRY(move_to_zero(pd, s.c1, s1));
  PRESOLVE_TRY(move_to_zero(pd, s.c2, s2));
  const int keep = b1 > 0 ? s.c1 : s.c2, drop = b1 > 0 ? s.c2 : s.c1;
  PRESOLVE_TRY(convert_col2(c, keep, drop, i));
  return 1;
}

// ---- Proportional pair -------------------------------------------------------

// Row p = p - f i, over the pair and y. False (nothing changed) when y
// needs an entry in p and neither matrix has room for it.
bool subtract_pair(ctx &c, int i, int p, const pair_scan &s, double f) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const double w = mipred::row_entry(lp, p, s.y), nv = w - f * s.ay;
  if (w == 0.0) {
    // y enters p: room in y's column first (the pair's two slots of p
    // are freed below, so p's row slot has room).
    if (!col_insert_entry(pd, s.y, p, nv)) return false;
    ++pd->colcnt[s.y], ++c.ps->nnzA;
  }
  set_both(lp, p, s.c1, 0.0), set_both(lp, p, s.c2, 0.0);
  --pd->colcnt[s.c1], --pd->colcnt[s.c2], c.ps->nnzA -= 2;
  pd->rhs[p] -= f * pd->rhs[i];
  if (w == 0.0) {
    row_insert_entry(lp, pd->colcnt, p, s.y, nv);
  } else if (std::fabs(nv) < pd->par.ztol) {
    set_both(lp, p, s.y, 0.0);
    --pd->colcnt[s.y], --c.ps->nnzA;
  } else {
    set_both(lp, p, s.y, nv);
  }
  flag_unsafe(lp, p);
  lp->rowclass[p] = RCLS_MIXED;
  return true;
}

// The rows other than i holding the pair in i's proportion lose it.
void proportional_pair(ctx &c, int i, const pair_scan &s) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  if (s.y < 0) return;
  const double q = s.a1 / s.a2;
  bool again = true;
  while (again) {
    again = false;
    const lmat *ac = lp->acol;
    for (int e = ac->starts[s.c1]; e < ac->starts[s.c1 + 1]; ++e) {
      const int p = ac->indices[e];
      const double a1p = ac->values[e];
      if (p == i || a1p == 0.0 || !row_live(lp, p) || row_nl(lp, p)) continue;
      const double a2p = mipred::row_entry(lp, p, s.c2);
      if (a2p == 0.0 || std::fabs(a1p / a2p - q) >= pd->par.ztol) continue;
      if (!subtract_pair(c, i, p, s, a2p / s.a2)) continue;
      c.merged = c.changed = 1;
      again = true;
      break;
    }
  }
}

// ---- Bound tightening of the continuous pair ---------------------------------

struct contrib {
  double mn, mx;     // a times the bound giving the minimum / maximum
  bool mn_f, mx_f;   // finite
};
contrib contribution(const predata *pd, int j, double a) {
  const double lo = pd->lb[j], up = pd->ub[j];
  const bool lf = lo > -kFinite && lo < kFinite, uf = up > -kFinite && up < kFinite;
  if (a > 0) return {a * lo, a * up, lf, uf};
  return {a * up, a * lo, uf, lf};
}

void tighten_one(ctx &c, int j, double a, double L, double U, const contrib &o) {
  predata *pd = c.pd;
  // a x in [L - max(o), U - min(o)].
  const bool lo_f = L > -kFinite && o.mx_f, up_f = U < kFinite && o.mn_f;
  double lo = lo_f ? L - o.mx : -kInf, up = up_f ? U - o.mn : kInf;
  bool lfin = lo_f, ufin = up_f;
  lo /= a, up /= a;
  if (a < 0) std::swap(lo, up), std::swap(lfin, ufin);
  if (lfin && lo > pd->lb[j] + c.tol_bound && lo > -kMaxNewBound) {
    set_lb(pd, j, lo);
    c.changed = 1;
  }
  if (ufin && up < pd->ub[j] - c.tol_bound && up < kMaxNewBound) {
    set_ub(pd, j, up);
    c.changed = 1;
  }
}

void tighten_pair(ctx &c, int i) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  int cols[2] = {-1, -1}, n = 0;
  double as[2] = {0, 0};
  const lmat *ar = lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    if (ar->values[q] == 0.0 || pd->colcnt[j] < 0 || is_int(pd, j)) continue;
    if (col_nl(lp, j) || n == 2) return;
    cols[n] = j, as[n] = ar->values[q], ++n;
  }
  if (n != 2) return;
  if (lp->rowflags[i] & ROWF_UNSAFE) refresh_row(pd, i);
  const contrib k1 = contribution(pd, cols[0], as[0]), k2 = contribution(pd, cols[1], as[1]);
  const int others = lp->row_nnz[i] - 2;
  const int fmax = lp->row_nmax[i] - k1.mx_f - k2.mx_f, fmin = lp->row_nmin[i] - k1.mn_f - k2.mn_f;
  double L = fmax == others ? lp->row_maxres[i] + (k1.mx_f ? k1.mx : 0) + (k2.mx_f ? k2.mx : 0)
                            : -kFinite;
  double U = fmin == others ? lp->row_minres[i] + (k1.mn_f ? k1.mn : 0) + (k2.mn_f ? k2.mn : 0)
                            : kFinite;
  if (k1.mn_f && k2.mn_f && L <= k1.mn + k2.mn) L = k1.mn + k2.mn;
  if (k1.mx_f && k2.mx_f && k1.mx + k2.mx <= U) U = k1.mx + k2.mx;
  tighten_one(c, cols[0], as[0], L, U, k2);
  tighten_one(c, cols[1], as[1], L, U, k1);
}

bool integral_rhs(const ctx &c, double rhs) {
  const double x = std::fabs(rhs);
  return std::fabs(x - std::trunc(x + 0.5)) < c.tol_rhs;
}

// One visited row. Status of the merge (0, or 3).
// The doubleton-column aggregation on row i (fill-in counted as a change).
int doubleton_step(ctx &c, int i) {
  const int r = cont_redu_doubleton(c.pd, c.ps, i, kDoubletonCoefTol);
  PRESOLVE_TRY(r);
  if (r) c.changed = 1;
  return 0;
}

// Whether an integer column of row i has a fractional coefficient.
bool fractional_int_coef(const predata *pd, int i) {
  int gcd = 0, count = 0;
  return test_row_int_gcd(pd->lp, pd->ip, pd->colcnt, &gcd, nullptr, i, pd->par.ztol,
                          pd->par.inttol, &count, pd->impint) < 0;
}

// One visited row. Status of the merge (0, or 3) or of the singleton
// reduction after a doubleton aggregation.
int visit_row(ctx &c, int i) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  if (lp->rowflags[i] & ROWF_UNSAFE) refresh_row(pd, i);
  // Rows whose integer part is not integral only lend their doubleton
  // columns to the aggregation.
  if (fractional_int_coef(pd, i))
    return lp->arow->starts[i + 1] - lp->arow->starts[i] > 2 ? doubleton_step(c, i) : 0;
  if (lp->rowtype[i] != 0) return 0;
  const pair_scan s = scan_pair(pd, i);
  if (s.k == 2 && integral_rhs(c, pd->rhs[i])) {
    bool scanned = false;
    const int r = try_merge(c, i, s, &scanned);
    PRESOLVE_TRY(r);
    if (r) {
      c.merged = c.changed = 1;
    } else if (scanned && s.y >= 0 && lp->row_nnz[i] - s.k == 1) {
      proportional_pair(c, i, s);
    }
  } else if ((s.k == 2 || s.k == 1) && lp->row_nnz[i] > s.k) {
    tighten_pair(c, i);
  }
  if (!row_live(lp, i)) return 0;
  return doubleton_step(c, i);
}

}  // namespace

int cont_redu(predata *pd, presize *ps) {
  lpdata *lp = pd->lp;
  ctx c{pd, ps, std::max(1e-6, pd->par.feastol), std::min(pd->par.feastol, 1e-8)};
  for (int i = 0; i < lp->m; ++i) {
    if (!row_live(lp, i) || row_nl(lp, i)) continue;
    if (!visited_class(static_cast<unsigned char>(lp->rowclass[i]))) continue;
    PRESOLVE_TRY(visit_row(c, i));
  }
  for (int i = 0; c.changed && i < lp->m; ++i)
    if (row_live(lp, i) && !row_nl(lp, i) && (lp->rowflags[i] & ROWF_UNSAFE)) refresh_row(pd, i);
  if (c.merged) remove_zeros_a(lp, pd->colcnt, 1, "sp4");
  return c.merged + c.changed;
}
