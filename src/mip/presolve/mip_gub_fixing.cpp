// GUB fixing of the MIP presolve. A row over binaries with coefficients +1
// and -1 reads, once each -1 term is written as the complement 1 - x, as a
// sum of literals against a right-hand side; when that side is 1 the row is
// a GUB row: at most one literal is 1 (exactly one for an equality). If all
// literals of a GUB equality E also sit, with the same signs, in a GUB row
// R, the literal of E that is 1 is already R's one literal, so every other
// literal of R is 0 in every point of the model: those binaries are fixed
// (at 0, or at 1 for a complemented one). No point is lost, and the
// fixings go through the kernel so postsolve restores them.
//
// The rows are read from a row-wise view built here from the column-wise
// matrix (which every reduction keeps current), so the pass does not rely
// on the row-wise copy being compact. A fixing made by the pass may set a
// literal of another GUB row to 1 (the column appears there with the other
// sign): a row is used only while the literals fixed in this pass sum to 0,
// so its live literals still carry the whole side of 1.
#include "mip/presolve/mip_gub_fixing.h"

#include <cmath>
#include <vector>

#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_pre_report.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr double kSideTol = 1e-9;  // a literal right-hand side counts as 1 within this

// Row-wise view of the live linear rows over the present columns, with each
// row oriented so that it reads "literal sum <= 1" or "= 1".
struct gub_view {
  // ---- Rows ----
  std::vector<int> start;   // m + 1 starts into col/sgn
  std::vector<int> col;     // column of each entry
  std::vector<double> val;  // coefficient of each entry as stored
  std::vector<int> sgn;     // +1 literal x, -1 literal 1 - x (after orientation)
  std::vector<char> kind;   // 0 not a GUB row, 1 at most one literal, 2 exactly one
  // ---- Column marks of the equality being scanned ----
  std::vector<int> stamp;   // n: stamp of the last equality that marked the column
  std::vector<int> mark;    // n: the literal sign of that mark
};

// Builds the row-wise view of the live, linear rows from the column-wise
// matrix.
void build_rows(const predata *pd, gub_view &g) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  const int m = lp->m, n = lp->n;
  g.start.assign(static_cast<size_t>(m) + 1, 0);
  auto usable = [&](int j, int p) {
    const int i = a->indices[p];
    return a->values[p] != 0.0 && i >= 0 && i < m && row_live(lp, i) && !row_nl(lp, i) &&
           pd->colcnt[j] >= 0;
  };
  for (int j = 0; j < n; ++j)
    for (int p = a->starts[j]; p < a->starts[j + 1]; ++p)
      if (usable(j, p)) ++g.start[a->indices[p] + 1];
  for (int i = 0; i < m; ++i) g.start[i + 1] += g.start[i];
  g.col.assign(g.start[m], 0), g.sgn.assign(g.start[m], 0), g.val.assign(g.start[m], 0.0);
  std::vector<int> fill(g.start.begin(), g.start.end() - 1);
  for (int j = 0; j < n; ++j)
    for (int p = a->starts[j]; p < a->starts[j + 1]; ++p)
      if (usable(j, p)) {
        const int q = fill[a->indices[p]]++;
        g.col[q] = j, g.val[q] = a->values[p];
        g.sgn[q] = a->values[p] > 0 ? 1 : -1;
      }
}

// Literal right-hand side of row i read in orientation s (+1 as stored, -1
// negated), or NaN when the row is not over binaries with unit coefficients.
double literal_side(const predata *pd, const gub_view &g, int i, int s) {
  int neg = 0;
  for (int q = g.start[i]; q < g.start[i + 1]; ++q) {
    const double v = g.val[q];
    if (!is_bin(pd, g.col[q]) || std::fabs(v) != 1.0) return NAN;
    if (s * v < 0) ++neg;
  }
  return s * pd->rhs[i] + neg;
}

// Classifies every row of the view as a GUB row (kind 1 or 2) or not, and
// orients the literal signs of the GUB rows.
void classify_rows(const predata *pd, gub_view &g) {
  const lpdata *lp = pd->lp;
  g.kind.assign(lp->m, 0);
  for (int i = 0; i < lp->m; ++i) {
    const int t = lp->rowtype[i];
    if (g.start[i + 1] - g.start[i] < 2 || t == LPD_ROW_FREE) continue;
    int s = t == LPD_ROW_GE ? -1 : 1;
    double side = literal_side(pd, g, i, s);
    if (t == LPD_ROW_EQ && !(std::fabs(side - 1.0) <= kSideTol))
      s = -1, side = literal_side(pd, g, i, s);
    if (!(std::fabs(side - 1.0) <= kSideTol)) continue;
    g.kind[i] = t == LPD_ROW_EQ ? 2 : 1;
    if (s < 0)
      for (int q = g.start[i]; q < g.start[i + 1]; ++q) g.sgn[q] = -g.sgn[q];
  }
}

// Sum of the literals of row i whose columns this pass fixed (their fixed
// value is the lower bound).
int fixed_literals(const predata *pd, const gub_view &g, int i) {
  int sum = 0;
  for (int q = g.start[i]; q < g.start[i + 1]; ++q) {
    const int j = g.col[q];
    if (pd->colcnt[j] < 0) sum += g.sgn[q] > 0 ? pd->lb[j] > 0.5 : pd->lb[j] < 0.5;
  }
  return sum;
}

// Fixes the literal (j, sign) at 0. 1 done, 3 a push failed.
int fix_literal(predata *pd, presize *ps, int j, int sign) {
  if (sign > 0)
    set_ub(pd, j, 0.0);
  else
    set_lb(pd, j, 1.0);
  mip_mark_rows_j(pd, j);
  return remove_fixe_int(pd, &pd->prestate.stack, j, ps, 0, "gub") ? 1 : PRESOLVE_PASS_NOMEM;
}

// Scans the GUB rows through the sparsest column of equality e for rows
// holding all of e's live literals; fixes their other literals. Adds the
// entries read to *work. 1 fixed, 0 none, 3 a push failed.
int scan_equality(predata *pd, presize *ps, gub_view &g, int e, int stamp, long long *work) {
  const lmat *a = pd->lp->acol;
  if (fixed_literals(pd, g, e) != 0) return 0;
  int live = 0, pivot = -1, best = 0;
  for (int q = g.start[e]; q < g.start[e + 1]; ++q) {
    const int j = g.col[q];
    if (pd->colcnt[j] < 0) continue;
    ++live;
    g.stamp[j] = stamp, g.mark[j] = g.sgn[q];
    const int len = a->starts[j + 1] - a->starts[j];
    if (pivot < 0 || len < best) pivot = j, best = len;
  }
  if (live == 0) return 0;
  int fixed = 0;
  for (int p = a->starts[pivot]; p < a->starts[pivot + 1]; ++p) {
    const int r = a->indices[p];
    if (r == e || r < 0 || r >= pd->lp->m || !g.kind[r] || a->values[p] == 0.0) continue;
    int hits = 0, others = 0;
    for (int q = g.start[r]; q < g.start[r + 1]; ++q) {
      const int j = g.col[q];
      if (pd->colcnt[j] < 0) continue;
      if (g.stamp[j] == stamp && g.mark[j] == g.sgn[q]) ++hits;
      else ++others;
    }
    *work += g.start[r + 1] - g.start[r];
    if (hits < live || others == 0 || fixed_literals(pd, g, r) != 0) continue;
    for (int q = g.start[r]; q < g.start[r + 1]; ++q) {
      const int j = g.col[q];
      if (pd->colcnt[j] < 0 || (g.stamp[j] == stamp && g.mark[j] == g.sgn[q])) continue;
      const int f = fix_literal(pd, ps, j, g.sgn[q]);
      if (f != 1) return f;
      fixed = 1;
    }
  }
  return fixed;
}

}  // namespace

int mip_gub_fixing_simple(predata *pd, presize *ps) {
  lpdata *lp = pd->lp;
  if (lp->m == 0 || lp->n == 0) return 0;
  gub_view g;
  build_rows(pd, g);
  classify_rows(pd, g);
  g.stamp.assign(lp->n, 0), g.mark.assign(lp->n, 0);
  // The scans stop once they have read this many entries: the pass stays
  // linear in the matrix size on models with long, overlapping rows.
  const long long budget = 20LL * static_cast<long long>(g.col.size()) + 100000;
  long long work = 0;
  int changed = 0, stamp = 0;
  for (int e = 0; e < lp->m && work < budget; ++e) {
    if (g.kind[e] != 2) continue;
    const int r = scan_equality(pd, ps, g, e, ++stamp, &work);
    PRESOLVE_TRY(r);
    changed |= r;
  }
  return changed;
}

int mip_gub_stage(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start) {
  const int r = mip_gub_fixing_simple(pd, ps);
  if (r != 1) return r;
  const int v = print_newsize(pd, ps, "sgs", 128, start, o->print_flag, o->time_limit);
  return v ? v : 1;
}
