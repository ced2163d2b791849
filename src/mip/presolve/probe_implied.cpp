// Elimination of the equations probing implies between two integer
// columns. When the two sides of a probed column j of two values (lo and
// lo + 1) fix another integer column c at different values l0 and l1,
// x_c = l0 + (l1 - l0)(x_j - lo) holds for every point, and c can be
// substituted out. The equations are written as two-column equality rows
// behind the model's rows of the row-wise copy (the model keeps its row
// count), with their right-hand sides in an array of the call, and the
// implied-equation aggregation eliminates one column of each.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

namespace {

// Entries each written equation takes in the row-wise copy.
constexpr int kEqTerms = 2;

// Margin of the range test of an equation's columns.
constexpr double kRangeTol = 1e-9;

// Whether the columns of e are still the ones it was found for. The probe
// that found it left j in a range of one unit and c in one of |aj| (its
// two values); the pass only narrows ranges and mirrors columns, which
// the equations follow, but a singleton pair merged later in the call
// leaves the carrier with the sum of both ranges, and the equation says
// nothing about that sum: x_c = x_j made of c's carrier dropped the
// partner's values from the model.
bool still_holds(const predata *pd, const probe_implied_eq &e) {
  const double rj = pd->ub[e.j] - pd->lb[e.j], rc = pd->ub[e.c] - pd->lb[e.c];
  return rj <= 1.0 + kRangeTol && rc <= std::fabs(e.aj) + kRangeTol;
}

// Writes the equations whose columns are both active, and still the ones
// they were found for, after row m of the row-wise copy, while rows and
// entries are left; the count written.
int write_rows(predata *pd, const std::vector<probe_implied_eq> &eqs, std::vector<double> *rhs) {
  lpdata *lp = pd->lp;
  lmat *R = lp->arow;
  const int m = lp->m;
  const int rows_cap = std::min(R->maxnvec, lp->mcap);
  int t = 0;
  for (const probe_implied_eq &e : eqs) {
    if (pd->colcnt[e.j] < 1 || pd->colcnt[e.c] < 1 || !still_holds(pd, e)) continue;
    const int row = m + t, at = R->starts[row];
    if (row + 1 > rows_cap || at + kEqTerms + 1 > R->maxnnz) break;
    R->indices[at] = e.j, R->values[at] = e.aj;
    R->indices[at + 1] = e.c, R->values[at + 1] = -1.0;
    R->starts[row + 1] = at + kEqTerms;
    lp->rowtype[row] = LPD_ROW_EQ;
    rhs->push_back(e.rhs);
    ++t;
  }
  return t;
}

}  // namespace

int probe_eliminate_implied(predata *pd, presize *ps, const std::vector<probe_implied_eq> &eqs) {
  lpdata *lp = pd->lp;
  if (eqs.empty() || !lp->arow || !lp->acol) return 0;
  // Both copies compact and in step, so the rows can go behind row m.
  remove_zeros_a(lp, pd->colcnt, 1, "probe implied");
  std::vector<double> rhs(pd->rhs, pd->rhs + lp->m);
  const int t = write_rows(pd, eqs, &rhs);
  if (t == 0) return 0;
  std::vector<int> marks(2 * static_cast<size_t>(lp->n) + 2, 0);
  const int r = mip_elim_impli_cons(pd, lp, pd->ip, pd->lb, pd->ub, pd->cost, rhs.data(),
                                    pd->colcnt, marks.data(), nullptr, &pd->par,
                                    &pd->prestate.stack, ps, t);
  if (r == 2) return PRESOLVE_PASS_NOMEM;
  if (r < 0) return PRESOLVE_PASS_INFEASIBLE;
  return r == 1 ? 1 : 0;
}
