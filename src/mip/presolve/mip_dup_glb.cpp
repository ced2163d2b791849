// Binary duplicates in cover rows: members of one subgroup of parallel
// binaries are interchangeable as literals, so where every other row of
// theirs only gains from a literal at 0 the cheapest literal stays and
// the others of non-negative literal cost go to 0 (an optimum that sets
// one of them can set the keeper instead, or drop it when the keeper is
// set already).
#include <algorithm>
#include <vector>

#include "mip/presolve/mip_dup_groups.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

bool live(const predata *pd, int j) { return pd->colcnt[j] >= 0; }
bool is_glb(int k) { return k == RCLS_COVER || k == RCLS_COVER_R; }

}  // namespace

int dup_row_glb(predata *pd, presize *ps, const col_store &s, std::vector<int> &cols) {
  if (cols.size() < 2) return 0;
  const lpdata *lp = pd->lp;
  const int first = cols[0];
  bool glb = false;
  for (int p = s.beg[first]; p < s.beg[first + 1]; ++p) {
    const int r = s.row[p];
    if (row_nl(lp, r)) continue;
    if (lp->rowtype[r] == LPD_ROW_EQ) return 0;
    glb |= is_glb(lp->rowclass[r]);
  }
  if (!glb) return 0;
  // Per member: +1 it helps the covers and uses up every other row, -1
  // the mirror, 0 neither.
  std::vector<int> kind;
  for (int j : cols) {
    int pos = 0, neg = 0, k = 0;
    for (int p = s.beg[j]; p < s.beg[j + 1]; ++p) {
      const int r = s.row[p], cl = lp->rowclass[r];
      if (row_nl(lp, r)) continue;
      const double a = s.val[p] * (is_glb(cl) ? (cl == RCLS_COVER_R ? -1 : 1) : lp->rowtype[r]);
      ++(a > 0 ? pos : neg);
    }
    if (is_bin(pd, j) && neg == 0) k = 1;
    else if (is_bin(pd, j) && pos == 0) k = -1;
    kind.push_back(k);
  }
  int keeper = -1;
  double kc = 0;
  for (size_t m = 0; m < cols.size(); ++m) {
    if (kind[m] == 0) continue;
    const double v = pd->lp->objsign * pd->cost[cols[m]] * kind[m];
    if (keeper < 0 || v < kc) keeper = static_cast<int>(m), kc = v;
  }
  int changed = 0;
  for (size_t m = 0; m < cols.size() && keeper >= 0; ++m) {
    const int j = cols[m];
    if (kind[m] == 0 || static_cast<int>(m) == keeper || !live(pd, j)) continue;
    if (pd->lp->objsign * pd->cost[j] * kind[m] < 0) continue;
    if (kind[m] > 0) set_ub(pd, j, pd->lb[j]);
    else set_lb(pd, j, pd->ub[j]);
    mip_mark_rows_j(pd, j);
    if (!remove_fixe_int(pd, &pd->prestate.stack, j, ps, 0, "dup glb")) return PRESOLVE_PASS_NOMEM;
    changed = 1;
  }
  if (changed) std::erase_if(cols, [pd](int j) { return !live(pd, j); });
  return changed;
}
