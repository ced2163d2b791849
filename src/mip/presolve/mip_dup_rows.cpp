// The duplicate-row pass of the MIP presolve. Rows are grouped by their
// column pattern (a hash of the sorted live columns, verified exactly);
// groups larger than 100 rows are split further by a hash of their
// coefficients scaled by the first one, so the pairwise comparisons stay
// cheap. Within a group every pair of live rows is compared:
//   - proportional rows (A = v B within a tight tolerance) are resolved by
//     their senses and right-hand sides: an equality absorbs a row it
//     meets, contradicting rows make the model infeasible, of two
//     inequalities pointing the same way the weaker goes, and two opposite
//     ones whose range has no width become a single equality;
//   - two inequalities whose oriented coefficients agree in sign, none of
//     whose needed bounds is infinite, are compared by their largest
//     slacks: q is implied by p when U(p) <= min|u/w| * S(q).
// Range pairs with room between the rows are left as they are (they would
// need a slack column).
#include "mip/presolve/mip_dup_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr size_t kMaxPatternGroup = 100;  // larger groups are split by values
constexpr double kBoundCap = 1e8;         // bounds beyond this count as infinite here

// The rows' live entries sorted by column, in one flat store.
struct row_store {
  std::vector<int> beg;     // [m + 1] start of each row
  std::vector<int> col;     // live columns, ascending per row
  std::vector<double> val;  // their coefficients
  int len(int i) const { return beg[i + 1] - beg[i]; }
};

bool row_usable(const lpdata *lp, int i) {
  return row_live(lp, i) && !row_nl(lp, i) && lp->rowtype[i] != LPD_ROW_FREE;
}

void gather_rows(const predata *pd, row_store &s) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->arow;
  s.beg.assign(static_cast<size_t>(lp->m) + 1, 0);
  std::vector<std::pair<int, double>> tmp;
  for (int i = 0; i < lp->m; ++i) {
    s.beg[i] = static_cast<int>(s.col.size());
    if (!row_usable(lp, i)) continue;
    tmp.clear();
    for (int q = a->starts[i]; q < a->starts[i + 1]; ++q) {
      const int j = a->indices[q] < 0 ? ~a->indices[q] : a->indices[q];
      if (a->values[q] != 0.0 && pd->colcnt[j] >= 0) tmp.emplace_back(j, a->values[q]);
    }
    std::sort(tmp.begin(), tmp.end());
    for (const auto &e : tmp) s.col.push_back(e.first), s.val.push_back(e.second);
  }
  s.beg[lp->m] = static_cast<int>(s.col.size());
}

uint64_t mix(uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ull; }

uint64_t pattern_hash(const row_store &s, int i) {
  uint64_t h = 1469598103934665603ull;
  for (int p = s.beg[i]; p < s.beg[i + 1]; ++p) h = mix(h, static_cast<uint64_t>(s.col[p]));
  return mix(h, static_cast<uint64_t>(s.len(i)));
}

// Hash of the coefficients scaled by the first one, rounded coarsely so
// that proportional rows land together.
uint64_t value_hash(const row_store &s, int i) {
  uint64_t h = 7;
  const double f = s.val[s.beg[i]];
  for (int p = s.beg[i]; p < s.beg[i + 1]; ++p)
    h = mix(h, static_cast<uint64_t>(std::llround(s.val[p] / f * 1e6)));
  return h;
}

bool same_pattern(const row_store &s, int a, int b) {
  if (s.len(a) != s.len(b)) return false;
  return std::equal(s.col.begin() + s.beg[a], s.col.begin() + s.beg[a + 1],
                    s.col.begin() + s.beg[b]);
}

// Ratio v with row p = v * row q, or 0 when they are not proportional.
double proportional(const row_store &s, int p, int q, double ztol) {
  const double a1 = s.val[s.beg[p]], b1 = s.val[s.beg[q]];
  const double v = a1 / b1;
  for (int k = 0; k < s.len(p); ++k) {
    const double u = s.val[s.beg[p] + k], w = s.val[s.beg[q] + k];
    const double eps = std::min(std::max(1.0, std::fabs(u)) * ztol, 1e-7);
    if (std::fabs(u - v * w) > eps || std::fabs(u / v - w) > eps) return 0.0;
  }
  return v;
}

struct dup_ctx {
  predata *pd;
  presize *ps;
  const row_store &s;
  int changed = 0;
  int again = 0;
};

int drop(dup_ctx &c, int i) {
  const int r = delete_row(i, c.pd, c.ps, 0, 0, nullptr, nullptr, nullptr, 0, "duplicate row");
  PRESOLVE_TRY(r);
  c.changed = 1;
  return 0;
}

// Row a becomes an equality at its right-hand side; row b goes.
int make_equality(dup_ctx &c, int a, int b) {
  lpdata *lp = c.pd->lp;
  lp->rowtype[a] = LPD_ROW_EQ;
  lp->rowclass[a] = static_cast<char>(RCLS_MIXED);
  refresh_row(c.pd, a);
  c.again = 1;
  return drop(c, b);
}

// Resolves proportional rows a = v b. 0 done (or nothing), -1 infeasible,
// else a kernel status. *gone receives the row deleted (-1 none).
int resolve_pair(dup_ctx &c, int a, int b, double v, int *gone) {
  const lpdata *lp = c.pd->lp;
  const double ft = c.pd->par.feastol, zt = c.pd->par.ztol;
  const double ba = c.pd->rhs[a], bb = c.pd->rhs[b];
  const int ta = lp->rowtype[a], tb = lp->rowtype[b];
  const double U = (v * bb - ba) / v, X = ba - v * bb;
  const double tolb = (std::fabs(bb) + 1) * ft, tola = (std::fabs(ba) + 1) * ft;
  *gone = -1;
  auto del = [&](int r) { return *gone = r, drop(c, r); };
  if (ta == LPD_ROW_EQ && tb == LPD_ROW_EQ) {
    if (std::fabs(U) > tolb) return PRESOLVE_PASS_INFEASIBLE;
    return del(std::fabs(ba) < std::fabs(bb) ? a : b);
  }
  if (ta == LPD_ROW_EQ) {  // b is implied, or contradicted
    const bool ok = tb == LPD_ROW_LE ? U >= -tolb : U <= tolb;
    return ok ? del(b) : PRESOLVE_PASS_INFEASIBLE;
  }
  if (tb == LPD_ROW_EQ) {
    const bool ok = ta == LPD_ROW_LE ? X >= -tola : X <= tola;
    return ok ? del(a) : PRESOLVE_PASS_INFEASIBLE;
  }
  const int s = v > 0 ? tb : -tb;  // sense of b scaled onto a's activity
  if (s == ta) {
    const bool b_weaker = ta == LPD_ROW_LE ? v * bb >= ba : v * bb <= ba;
    return del(b_weaker ? b : a);
  }
  // Opposite directions: a range between ba and v bb.
  if (!(v > 0) || std::min(v, 1 / v) <= 1e-4) return 0;
  if ((tb == LPD_ROW_GE && U > tolb) || (tb == LPD_ROW_LE && U < -tolb))
    return PRESOLVE_PASS_INFEASIBLE;
  if (std::fabs(U) <= zt) return *gone = b, make_equality(c, a, b);
  return 0;
}

// Largest slack of inequality i oriented to read <=, with min |own/other|
// over the entries (other = row o) into *ratio. false when a needed bound
// is infinite or the oriented signs of i and o disagree somewhere.
bool largest_slack(const dup_ctx &c, int i, int o, double *slack, double *ratio) {
  const predata *pd = c.pd;
  const int ti = pd->lp->rowtype[i], to = pd->lp->rowtype[o];
  double act = 0.0, r = HUGE_VAL;
  for (int k = 0; k < c.s.len(i); ++k) {
    const int j = c.s.col[c.s.beg[i] + k];
    const double u = ti * c.s.val[c.s.beg[i] + k], w = to * c.s.val[c.s.beg[o] + k];
    if (u * w < 0) return false;
    if (u >= 0 ? pd->lb[j] <= -kBoundCap : pd->ub[j] >= kBoundCap) return false;
    act += u * (u >= 0 ? pd->lb[j] : pd->ub[j]);
    r = std::min(r, std::fabs(u / w));
  }
  *slack = ti * pd->rhs[i] - act;
  *ratio = r;
  return true;
}

// q implied by p (1), p implied by q (2), or neither (0).
int dominance(const dup_ctx &c, int p, int q) {
  const lpdata *lp = c.pd->lp;
  if (lp->rowtype[p] == LPD_ROW_EQ || lp->rowtype[q] == LPD_ROW_EQ) return 0;
  const double zt = c.pd->par.ztol;
  double U = 0, S = 0, alpha = 0, beta = 0;
  if (!largest_slack(c, p, q, &U, &alpha) || !largest_slack(c, q, p, &S, &beta)) return 0;
  // A row without slack pins its columns at the bounds that leave it
  // none; the other row then holds exactly when its own slack does, so
  // that shortcut needs the other slack non-negative (else the pair is
  // infeasible and both rows stay to say so).
  const double ft = c.pd->par.feastol;
  if ((std::fabs(U) < zt && S >= -ft) ||
      U <= alpha * S + std::min((std::fabs(S) + 1) * zt, 0.01))
    return 1;
  if ((std::fabs(S) < zt && U >= -ft) || S <= beta * U + std::min((std::fabs(U) + 1) * zt, 0.01))
    return 2;
  return 0;
}

// All pairs of one group. 0, -1 infeasible, or a kernel status.
int check_group(dup_ctx &c, const std::vector<int> &rows) {
  const lpdata *lp = c.pd->lp;
  for (size_t x = 0; x < rows.size(); ++x) {
    const int p = rows[x];
    for (size_t y = x + 1; y < rows.size() && row_live(lp, p); ++y) {
      const int q = rows[y];
      if (!row_live(lp, q) || !same_pattern(c.s, p, q)) continue;
      const double v = proportional(c.s, p, q, c.pd->par.ztol);
      int r = 0, gone = -1;
      if (v != 0.0) {
        r = resolve_pair(c, p, q, v, &gone);
      } else {
        const int d = dominance(c, p, q);
        if (d) r = drop(c, d == 1 ? q : p);
      }
      if (r != 0) return r;
    }
  }
  return 0;
}

}  // namespace

int mip_dup_row(predata *pd, presize *ps, int *again) {
  *again = 0;
  const lpdata *lp = pd->lp;
  row_store s;
  gather_rows(pd, s);
  std::unordered_map<uint64_t, std::vector<int>> groups;
  for (int i = 0; i < lp->m; ++i)
    if (row_usable(lp, i) && s.len(i) >= 2) groups[pattern_hash(s, i)].push_back(i);
  dup_ctx c{pd, ps, s};
  std::vector<std::vector<int>> work;
  for (auto &g : groups) {
    if (g.second.size() < 2) continue;
    work.clear();
    if (g.second.size() <= kMaxPatternGroup) {
      work.push_back(std::move(g.second));
    } else {
      std::unordered_map<uint64_t, std::vector<int>> split;
      for (int i : g.second) split[value_hash(s, i)].push_back(i);
      for (auto &h : split)
        if (h.second.size() >= 2) work.push_back(std::move(h.second));
    }
    for (auto &rows : work) {
      std::sort(rows.begin(), rows.end());
      const int r = check_group(c, rows);
      if (r != 0) return r < 0 ? PRESOLVE_PASS_INFEASIBLE : r;
    }
  }
  *again = c.again;
  return c.changed;
}
