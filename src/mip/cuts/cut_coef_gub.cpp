// GUB tightening of a coefficient-reduced cut.
//
// The cut is read in >= form over non-negative terms (a negative
// coefficient stands for the complemented term) with right-hand side b.
// Columns of one GUB row can have at most one of their GUB literals at 1.
// A term whose cut literal is its GUB literal ("same orientation") and
// whose coefficient alone reaches b: when that literal is 1, every term of
// the same GUB whose cut literal is the opposite one is 1 as well and adds
// its coefficient, so the term's own coefficient can drop by their sum and
// the cut still holds at every such point (down to 0 when those terms reach
// b by themselves); where the literal is 0 the term adds nothing either way.
//
// GUB membership comes from the search record's signed GUB references
// (+(r + 1): the column is the literal of GUB row r, -(r + 1): its
// complement); the per-GUB sums live in the cut-generator arrays and are
// zero again on return.
#include <cmath>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_gomory.h"

namespace {

int membership(const search_view &sv, int k) {
  if (!sv.colrow_work || k < 0 || k >= sv.lp->n) return 0;
  const int mem = sv.colrow_work[k];
  return std::abs(mem) <= sv.lp->m ? mem : 0;
}

}  // namespace

int zqcred_gub_tight(const search_view &sv, int n, const int *ind, double *c, double b, double tol,
                     const cutgenar *cg) {
  if (!sv.colrow_work || !cg || !cg->gub_touch) return 0;
  const double tolg = tol * (std::fabs(b) + 1);
  int nlist = 0;
  for (int j = 0; j < n; ++j) {
    const int mem = membership(sv, ind[j]);
    if (mem == 0 || c[j] == 0.0) continue;
    const int g = std::abs(mem) - 1;
    if (cg->gub_touch[g] == 0) cg->gub_list[nlist++] = g, cg->gub_max[g] = 0, cg->gub_sum[g] = 0;
    if (mem * c[j] > 0) cg->gub_max[g] = std::fmax(cg->gub_max[g], std::fabs(c[j]));
    else cg->gub_sum[g] += std::fabs(c[j]);
    ++cg->gub_touch[g];
  }
  bool any = false;
  for (int t = 0; t < nlist && !any; ++t) {
    const int g = cg->gub_list[t];
    any = cg->gub_sum[g] > 0 && cg->gub_max[g] > 0 && cg->gub_max[g] >= b;
  }
  int changed = 0;
  if (any) {
    const double thr = b - tolg;
    for (int j = 0; j < n; ++j) {
      const int mem = membership(sv, ind[j]);
      if (mem == 0 || c[j] == 0.0 || std::fabs(c[j]) < thr || mem * c[j] <= 0) continue;
      const double gsum = cg->gub_sum[std::abs(mem) - 1];
      if (!(gsum > 0)) continue;
      // Opposite terms that reach b on their own make the term needless: 0.
      c[j] = c[j] > 0 ? std::fmax(0.0, c[j] - gsum) : std::fmin(0.0, c[j] + gsum);
      changed = 1;
    }
  }
  for (int t = 0; t < nlist; ++t) cg->gub_touch[cg->gub_list[t]] = 0;
  return changed;
}
