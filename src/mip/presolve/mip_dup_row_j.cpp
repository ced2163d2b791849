// Duplicate two-term rows through one column. The rows with exactly two
// live terms through column j are listed with their other column; rows
// that share both columns are compared: proportional rows are resolved by
// their senses and right-hand sides (the weaker row goes, two opposite
// rows without room become one equality, contradicting rows prove the
// model infeasible), and other pairs of inequalities are compared by
// dominance once both columns are shifted to their lower bounds. Rows are
// only deleted or turned into equalities, so nothing is recorded for the
// postsolve: a deleted row is implied by a kept one. The singleton and
// doubleton steps of the presolve call it after each reduction, and so
// does the scan of empty and singleton columns.
#include <algorithm>
#include <cmath>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr int kMinSpareWork = 1000;      // work beyond ncols the call needs
constexpr double kMinEntry = 1e-6;       // smaller coefficients are not matched
constexpr double kMinRatio = 1e-4;       // opposite rows of a smaller ratio stay
constexpr double kNearZeroShift = 1e-4;  // a shifted right-hand side below this is not scaled by
constexpr double kInfBound = 1e28;       // bounds beyond this are infinite
constexpr const char *kTagProportional = "proportional rows over j";  // delete_row tags
constexpr const char *kTagDominated = "dominated rows over j";

enum class verdict { none, drop_a, drop_b, a_equal_drop_b, infeasible };

// The pair list and its counters in the caller's arrays.
struct pair_list {
  int *row;      // listed rows
  int *other;    // their other column
  int cap = 0;   // room for pairs
  int len = 0;   // pairs listed
  int *count;    // per column: pairs whose other column it is
  int *pairpos;  // per row: pair index + 1, or null
};

struct two_coef {
  double aj = 0.0, aw = 0.0;
};

bool two_term_row(const lpdata *lp, int i) {
  return row_live(lp, i) && !row_nl(lp, i) && struct_nnz(lp, i) == 2;
}

// The live column of row r beside j (its coefficient into *a), or -1
// unless the row's live entries lie in j and exactly one other column (a
// stale term count must not let a longer row pass as a two-term one).
int other_column(const predata *pd, int r, int j, double *a) {
  const lmat *ar = pd->lp->arow;
  int w = -1;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int c = ar->indices[q];
    if (c == j || ar->values[q] == 0.0 || pd->colcnt[c] < 0) continue;
    if (w >= 0 && c != w) return -1;
    if (w < 0) *a = ar->values[q];
    w = c;
  }
  return w;
}

// Row r's coefficients on j and w over its live entries.
two_coef coefs(const predata *pd, int r, int j, int w) {
  const lmat *ar = pd->lp->arow;
  two_coef t;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int c = ar->indices[q];
    if (pd->colcnt[c] < 0) continue;
    if (c == j)
      t.aj += ar->values[q];
    else if (c == w)
      t.aw += ar->values[q];
  }
  return t;
}

void list_pairs(const predata *pd, int j, pair_list &p) {
  const lmat *ac = pd->lp->acol;
  for (int q = ac->starts[j]; q < ac->starts[j + 1] && p.len < p.cap; ++q) {
    const int r = ac->indices[q];
    if (std::fabs(ac->values[q]) <= kMinEntry || !two_term_row(pd->lp, r)) continue;
    double aw = 0.0;
    const int w = other_column(pd, r, j, &aw);
    if (w < 0 || std::fabs(aw) < kMinEntry) continue;
    p.row[p.len] = r, p.other[p.len] = w;
    if (p.pairpos) p.pairpos[r] = p.len + 1;
    ++p.len;
  }
}

// Proportional rows a = v b: the verdict of their senses and sides.
verdict proportional(const predata *pd, int A, int B, double v) {
  const int ta = pd->lp->rowtype[A], tb = pd->lp->rowtype[B];
  const double ba = pd->rhs[A], bb = pd->rhs[B], ft = pd->par.feastol;
  const double S = v * bb - ba, U = S / v, X = ba - v * bb;
  const double tolb = (std::fabs(bb) + 1) * ft, tola = (std::fabs(ba) + 1) * ft;
  if (ta == LPD_ROW_EQ && tb == LPD_ROW_EQ) {
    if (std::fabs(U) > tolb) return verdict::infeasible;
    return std::fabs(ba) < std::fabs(bb) ? verdict::drop_a : verdict::drop_b;
  }
  if (ta == LPD_ROW_EQ) {
    const bool ok = tb == LPD_ROW_LE ? U >= -tolb : U <= tolb;
    return ok ? verdict::drop_b : verdict::infeasible;
  }
  if (tb == LPD_ROW_EQ) {
    const bool ok = ta == LPD_ROW_LE ? X >= -tola : X <= tola;
    return ok ? verdict::drop_a : verdict::infeasible;
  }
  const int s = v > 0 ? tb : -tb;  // B's sense on A's activity
  if (s == ta) {
    const bool b_weaker = ta == LPD_ROW_LE ? v * bb >= ba : v * bb <= ba;
    return b_weaker ? verdict::drop_b : verdict::drop_a;
  }
  if (v < 0) return verdict::none;
  const bool a_le = ta == LPD_ROW_LE;
  if (a_le ? U < -ft / 100 : U > ft / 100) return verdict::none;  // a range with room
  if (std::min(v, 1 / v) <= kMinRatio) return verdict::none;
  if (a_le ? U > tolb : U < -tolb) return verdict::infeasible;
  return verdict::a_equal_drop_b;
}

// Dominance of two inequalities over columns shifted to their lower
// bounds (x - lb >= 0): with B scaled so that both right-hand sides
// compare, a row whose coefficients are nowhere larger implies the other.
verdict dominance(const predata *pd, int A, int B, int j, int w, two_coef a, two_coef b) {
  const lpdata *lp = pd->lp;
  if (lp->rowtype[A] == LPD_ROW_EQ || lp->rowtype[B] == LPD_ROW_EQ) return verdict::none;
  if (!(pd->lb[j] > -kInfBound) || !(pd->lb[w] > -kInfBound)) return verdict::none;
  const double zt = pd->par.ztol;
  const int ta = lp->rowtype[A], tb = lp->rowtype[B];
  const double betaA = ta * (pd->rhs[A] - a.aj * pd->lb[j] - a.aw * pd->lb[w]);
  const double betaB = tb * (pd->rhs[B] - b.aj * pd->lb[j] - b.aw * pd->lb[w]);
  const double av = std::fabs(a.aj / b.aj);
  const bool za = std::fabs(betaA) <= zt, zb = std::fabs(betaB) <= zt;
  int kind = 0;
  double rho = 0.0;
  if (za && zb)
    kind = 1, rho = av * tb;
  else if (za && betaB > zt)
    kind = 3, rho = av * tb;
  else if (std::fabs(betaA) > kNearZeroShift && std::fabs(betaB) > kNearZeroShift &&
           betaA * betaB > 0)
    kind = 2, rho = betaA * tb / betaB;
  else if (betaA > zt && zb)
    kind = 4, rho = av * tb;
  if (kind == 0) return verdict::none;
  bool greater = false, less = false;
  for (const auto &[ob, oa] : {std::pair{b.aj, a.aj}, std::pair{b.aw, a.aw}}) {
    const double sb = rho * ob, sa = ta * oa;
    greater |= sb > sa + zt;
    less |= sb < sa - zt;
  }
  if (!greater) {
    if (kind != 4) return verdict::drop_b;
    return less ? verdict::none : verdict::drop_a;
  }
  return !less && kind != 3 ? verdict::drop_a : verdict::none;
}

struct scan {
  predata *pd;
  presize *ps;
  int j;
  int changed = 0;
};

// A deleted row leaves the pair list by being removed: every scan skips
// pairs whose row is gone.
void drop(scan &s, int r, const char *tag) {
  delete_row(r, s.pd, s.ps, 0, 0, nullptr, nullptr, nullptr, 0, tag);
  s.changed = 1;
}

// Applies a verdict on pair (A, B). 1 when A went, 0 otherwise, -1 when
// the model is infeasible.
int apply(scan &s, int A, int B, verdict v, const char *tag) {
  lpdata *lp = s.pd->lp;
  switch (v) {
    case verdict::none:
      return 0;
    case verdict::infeasible:
      return -1;
    case verdict::drop_a:
      drop(s, A, tag);
      return 1;
    case verdict::a_equal_drop_b:
      lp->rowtype[A] = LPD_ROW_EQ;
      lp->rowclass[A] = static_cast<char>(RCLS_MIXED);
      refresh_row(s.pd, A);
      [[fallthrough]];
    case verdict::drop_b:
      drop(s, B, tag);
      return 0;
  }
  return 0;
}

// Compares pair A with candidate B. 1 A gone, 0 go on, -1 infeasible.
int compare(scan &s, const pair_list &p, int pa, int B) {
  const predata *pd = s.pd;
  const int A = p.row[pa], w = p.other[pa];
  const two_coef a = coefs(pd, A, s.j, w), b = coefs(pd, B, s.j, w);
  if (a.aj == 0.0 || b.aj == 0.0) return 0;
  const double v = a.aj / b.aj;
  if (std::fabs(a.aw - v * b.aw) <= pd->par.ztol)
    return apply(s, A, B, proportional(pd, A, B, v), kTagProportional);
  return apply(s, A, B, dominance(pd, A, B, s.j, w, a, b), kTagDominated);
}

// Walks column w for listed partners of pair pa (pairpos given).
int partners_by_column(scan &s, pair_list &p, int pa) {
  const lmat *ac = s.pd->lp->acol;
  const int w = p.other[pa];
  for (int q = ac->starts[w]; q < ac->starts[w + 1]; ++q) {
    const int B = ac->indices[q];
    const int pb = p.pairpos[B] - 1;
    if (pb < 0 || pb == pa || p.other[pb] != w || !row_live(s.pd->lp, B)) continue;
    const int r = compare(s, p, pa, B);
    if (r != 0) return r;
  }
  return 0;
}

int partners_by_list(scan &s, pair_list &p, int pa) {
  const int w = p.other[pa];
  for (int pb = pa + 1; pb < p.len; ++pb) {
    if (p.other[pb] != w || !row_live(s.pd->lp, p.row[pb])) continue;
    const int r = compare(s, p, pa, p.row[pb]);
    if (r != 0) return r;
  }
  return 0;
}

int compare_pairs(scan &s, pair_list &p) {
  for (int k = 0; k < p.len; ++k) p.count[p.other[k]] = 0;
  for (int k = 0; k < p.len; ++k) ++p.count[p.other[k]];
  const lmat *ac = s.pd->lp->acol;
  for (int pa = 0; pa + 1 < p.len; ++pa) {
    const int w = p.other[pa];
    if (p.count[w] <= 1 || !row_live(s.pd->lp, p.row[pa])) continue;
    const bool by_list = !p.pairpos || ac->starts[w + 1] - ac->starts[w] >= p.len - pa;
    const int r = by_list ? partners_by_list(s, p, pa) : partners_by_column(s, p, pa);
    if (r < 0) return r;
  }
  return 0;
}

void clear_marks(pair_list &p) {
  for (int k = 0; k < p.len; ++k) {
    p.count[p.other[k]] = 0;
    if (p.pairpos) p.pairpos[p.row[k]] = 0;
  }
}

}  // namespace

int mip_check_j_dup_row2(predata *pd, int j, poststack *, const prepar *, presize *ps, double *,
                         double *, int *work, int e, int *pairpos, int *colcount) {
  const int n = pd->lp->n;
  if (!work || j < 0 || j >= n || pd->colcnt[j] < 2 || e < n + kMinSpareWork) return 0;
  pair_list p;
  int *area = work;
  int room = e;
  if (colcount) {
    p.count = colcount;
  } else {
    p.count = work;
    area = work + n;
    room = e - n;
  }
  p.cap = room / 2;
  p.row = area, p.other = area + p.cap;
  p.pairpos = pairpos;
  p.count[j] = 0;
  list_pairs(pd, j, p);
  scan s{pd, ps, j};
  int r = 0;
  if (p.len >= 2) r = compare_pairs(s, p);
  p.count[j] = 0;
  clear_marks(p);
  return r < 0 ? PRESOLVE_PASS_INFEASIBLE : s.changed;
}
