// The integer-variable rounding program, for models whose rows are nearly
// all removed, semi-free or held at the zero levels of their columns: fixed
// columns go to their bound, the columns of zero-level rows to 0, and in
// every GUB row among the remaining rows one member goes to 1 (the member
// that tightens the fewest zero-level rows, then the one in the fewest such
// rows). The partial point stays in x, but the program reports no point on
// any path, and the driver does not call it. colstate and rowstate are zero
// on return.
#include <cmath>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/preround/preround.h"
#include "mip/preround/preround_moves.h"

namespace {

constexpr int kZeroLevelRow = 0x400000;  // row holds at the zero level of its columns
constexpr int kGateTenths = 9;           // more than 9/10 of the rows must be easy

// Column states of the program.
constexpr int kFixed = -2, kUntouched = 0, kZeroed = 1, kListed = -1, kListedTwice = 2;

bool removed(const lpdata *lp, int i) { return lp->rowflags[i] & ROWF_REMOVED; }
bool zero_level(const lpdata *lp, int i) { return lp->rowflags[i] & kZeroLevelRow; }
bool easy_row(const lpdata *lp, int i) {
  return removed(lp, i) || round_row_semifree(lp, i) || zero_level(lp, i);
}

}  // namespace

int try_get_mip_sol_invar_round_prg(round_ctx &c, int *colstate, int *rowstate) {
  const lpdata *lp = c.lp;
  const int n = c.n, m = c.m;
  int easy = 0;
  for (int i = 0; i < m; ++i) easy += easy_row(lp, i);
  if (!(10LL * easy > static_cast<long long>(kGateTenths) * m)) {
    for (int j = 0; j < n; ++j) colstate[j] = 0;
    for (int i = 0; i < m; ++i) rowstate[i] = 0;
    return 0;
  }
  const lmat *A = lp->acol, *R = lp->arow;

  // Step 2: start at zero with the fixed columns at their bound.
  for (int j = 0; j < n; ++j) c.x[j] = 0.0;
  for (int i = 0; i < m; ++i) c.resid[i] = c.rhs[i];
  std::vector<int> first(static_cast<size_t>(n), 0), second(static_cast<size_t>(n), 0), listed;
  for (int j = 0; j < n; ++j) {
    colstate[j] = kUntouched;
    if (c.lb[j] == c.ub[j]) {
      update_slack_xj(c, j, c.lb[j]);
      colstate[j] = kFixed;
    }
  }
  for (int i = 0; i < m; ++i) rowstate[i] = 0;

  // Step 3: the zero-level rows send their untouched columns to 0.
  for (int i = 0; i < m; ++i) {
    if (!zero_level(lp, i) || removed(lp, i) || round_row_semifree(lp, i)) continue;
    for (int p = R->starts[i]; p < R->starts[i + 1]; ++p) {
      const int j = R->indices[p];
      if (colstate[j] != kUntouched) continue;
      update_slack_xj(c, j, 0.0);
      colstate[j] = kZeroed;
    }
  }

  // Step 4: the remaining rows list their columns.
  for (int i = 0; i < m; ++i) {
    if (easy_row(lp, i)) continue;
    int unfixed = 0;
    for (int p = R->starts[i]; p < R->starts[i + 1]; ++p) {
      const int j = R->indices[p];
      if (colstate[j] == kZeroed || colstate[j] == kUntouched) {
        colstate[j] = colstate[j] == kZeroed ? kListedTwice : kListed;
        listed.push_back(j);
      }
      unfixed += colstate[j] != kFixed;
    }
    rowstate[i] = unfixed + 1;
  }

  // Step 5: per listed column, the zero-level rows an increase tightens and
  // the rows outside the remaining ones.
  for (int j : listed) {
    for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
      const int i = A->indices[p];
      if (rowstate[i] != 0) continue;
      ++second[j];
      const int t = lp->rowtype[i];
      if (t != LPD_ROW_FREE && t != LPD_ROW_EQ && !removed(lp, i) && zero_level(lp, i) &&
          t * A->values[p] > 0)
        ++first[j];
    }
  }

  // Step 6: one member of every remaining GUB row goes to 1.
  for (int i = 0; i < m; ++i) {
    if (rowstate[i] <= 0) continue;
    const int cls = round_row_class(lp, i);
    if (cls != RCLS_SETPACK && cls != RCLS_SETPACK_R) continue;
    const int o = cls == RCLS_SETPACK_R ? -1 : 1;
    int best = -1;
    double best_a = 0.0;
    for (int p = R->starts[i]; p < R->starts[i + 1]; ++p) {
      const int j = R->indices[p];
      if (colstate[j] != kListed && colstate[j] != kListedTwice) continue;
      colstate[j] = kListedTwice;
      if (best < 0 || first[j] < first[best] ||
          (first[j] == first[best] && second[j] < second[best]))
        best = j, best_a = R->values[p];
    }
    if (best >= 0 && o * best_a > 0) update_slack_xj(c, best, 1.0);
  }

  // Step 7: the states go back to zero; the partial point is never reported.
  for (int j = 0; j < n; ++j) colstate[j] = 0;
  for (int i = 0; i < m; ++i) rowstate[i] = 0;
  return 0;
}
