// Zero and negligible coefficients. A coefficient at or below the zero
// tolerance is noise and leaves any non-free row. In a row whose slack at
// the minimum activity exceeds 1 and whose columns all have small ranges, a
// coefficient so small that the column's whole range moves the activity by
// less than a tolerance cannot decide the row either: it leaves the row,
// and its term at the column's lower bound moves into the right-hand side,
// so the row keeps every point it had (a fixed column, range 0, leaves
// exactly). Bounds never change and nothing goes on the postsolve stack.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_coef_stages.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

namespace {

constexpr double kMaxRange = 10.0;      // a column of wider range keeps the row's coefficients
constexpr double kMinSlack = 1.0;       // the row's minimum slack must exceed this
constexpr double kSlackCap = 1000.0;    // slack beyond this raises the threshold no further
constexpr double kNegligible = 1e-7;    // weights never count as negligible above this
constexpr int kStateSkip = ROWF_INTCOEF | ROWF_REMOVED | ROWF_NONLINEAR;

// Row classes whose rows may hold negligible coefficients: knapsacks, mixed,
// continuous, general integer and cardinality rows.
bool negligible_class(int c) {
  return c == RCLS_KNAPSACK || c == RCLS_MIXED || c == RCLS_CONT || c == RCLS_INT_GEN ||
         c == RCLS_CARD;
}

bool active(const predata *pd, int j, double a) { return a != 0.0 && pd->colcnt[j] >= 0; }

// Step 1: coefficients at or below the zero tolerance. Number removed.
int drop_zeros(predata *pd, presize *ps, int i) {
  const lmat *ar = pd->lp->arow;
  int n = 0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = ar->values[q];
    if (!active(pd, j, a) || std::fabs(a) > pd->par.ztol) continue;
    coef_stage_set(pd, ps, i, j, 0.0);
    ++n;
  }
  return n;
}

// Every activity term finite apart from the slack.
bool all_terms_finite(const lpdata *lp, int i) {
  const int t = lp->row_nnz[i], lo = lp->row_nmin[i], up = lp->row_nmax[i];
  switch (lp->rowtype[i]) {
    case LPD_ROW_LE: return lo == t && t == up + 1;
    case LPD_ROW_GE: return t == lo + 1 && up == t;
    default: return lo == t && t == up;
  }
}

// Counts the columns of weight |a| * range at most e; their weight sum.
int count_light(const predata *pd, int i, double e, double *sum) {
  const lmat *ar = pd->lp->arow;
  int n = 0;
  *sum = 0.0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    if (!active(pd, j, ar->values[q])) continue;
    const double w = std::fabs(ar->values[q]) * (pd->ub[j] - pd->lb[j]);
    if (w <= e) ++n, *sum += w;
  }
  return n;
}

// Step 2 for row i: the weight threshold below which coefficients are
// negligible, 0 when none may go.
double negligible_threshold(predata *pd, int i) {
  const double lim = std::min(kNegligible, pd->par.feastol / 10);
  const lmat *ar = pd->lp->arow;
  const double w = pd->lp->rowtype[i] == LPD_ROW_GE ? -1.0 : 1.0;
  double slack = w * pd->rhs[i], smallest = 1e300;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    if (!active(pd, j, ar->values[q])) continue;
    const double d = pd->ub[j] - pd->lb[j];
    if (!(d <= kMaxRange)) return 0.0;
    const double a = w * ar->values[q];
    if (pd->lb[j] != 0.0) slack -= pd->lb[j] * a;
    if (a < 0) slack -= d * a;
    smallest = std::min(smallest, std::max(1.0, d) * std::fabs(a));
  }
  if (!(slack > kMinSlack && smallest <= lim)) return 0.0;
  const double c = std::min(lim, pd->par.ztol * std::max(1.0, std::min(slack, kSlackCap)));
  return smallest <= c ? c : 0.0;
}

// Step 2: negligible coefficients of row i. Number removed.
int drop_negligible(predata *pd, presize *ps, int i) {
  lpdata *lp = pd->lp;
  if (lp->rowflags[i] & kStateSkip) return 0;
  if (!negligible_class(static_cast<unsigned char>(lp->rowclass[i]))) return 0;
  if (lp->rowflags[i] & ROWF_UNSAFE) refresh_row(pd, i);
  if (!all_terms_finite(lp, i)) return 0;
  const double c = negligible_threshold(pd, i);
  if (c <= 0.0) return 0;
  const double lim2 = std::min(kNegligible, pd->par.feastol);
  double sum = 0.0, e = c;
  if (count_light(pd, i, c, &sum) == 0) return 0;
  if (sum > lim2) {
    e = c / 4;
    if (count_light(pd, i, e, &sum) == 0 || sum > lim2) return 0;
  }
  const lmat *ar = lp->arow;
  int n = 0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = ar->values[q];
    if (!active(pd, j, a) || std::fabs(a) * (pd->ub[j] - pd->lb[j]) > e) continue;
    pd->rhs[i] -= a * pd->lb[j];
    coef_stage_set(pd, ps, i, j, 0.0);
    ++n;
  }
  return n;
}

}  // namespace

int check_for_zero_coefs(predata *pd, presize *ps) {
  lpdata *lp = pd->lp;
  int removed = 0;
  for (int i = 0; i < lp->m; ++i) {
    if (lp->rowtype[i] == LPD_ROW_FREE || !row_live(lp, i) || row_nl(lp, i)) continue;
    removed += drop_zeros(pd, ps, i);
    removed += drop_negligible(pd, ps, i);
  }
  return removed ? PRESOLVE_PASS_COMPACT : PRESOLVE_PASS_NONE;
}
