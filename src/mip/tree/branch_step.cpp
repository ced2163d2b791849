// The branching step of a solved, feasible, fractional node: list the
// fractional integer columns of the relaxation point with their integer parts
// and fractions, keep the candidates of the highest branching priority, pick
// the branching column (rule 4: the column with the largest sum of absolute
// coefficients; otherwise the pseudo-cost score), and hand it to child
// creation.
//
// Strong branching, candidate fixing by implications and reduced-cost lists
// for the children belong to later stages of the search; without them this
// step always branches (out_resolve and out_finished stay 0).
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

double coefficient_sum(const bnbdata *bnb, int j) {
  double s = 0;
  const lmat *a = bnb->lp.acol;
  if (a && j < a->nvec) {
    for (int t = a->starts[j]; t < a->starts[j + 1]; ++t) s += std::fabs(a->values[t]);
    return s;
  }
  const ZQmodel *m = bnb->model;
  for (int t = m->acol_beg[j]; t < m->acol_beg[j] + m->acol_len[j]; ++t) s += std::fabs(m->acoef[t]);
  return s;
}

int pick_largest_column(const bnbdata *bnb, int n, const int *cols) {
  int best = -1;
  double bs = -1;
  for (int i = 0; i < n; ++i) {
    const double s = coefficient_sum(bnb, cols[i]);
    if (s > bs) {
      bs = s;
      best = i;
    }
  }
  return best;
}

// Keeps the candidates of the highest priority class at the front; returns
// their number (all candidates without priorities).
int keep_top_priority(const bnbdata *bnb, int n, int *cols, int *ints, double *fracs) {
  if (!bnb->prio || n == 0) return n;
  int top = bnb->prio[cols[0]];
  for (int i = 1; i < n; ++i) top = std::max(top, bnb->prio[cols[i]]);
  int m = 0;
  for (int i = 0; i < n; ++i)
    if (bnb->prio[cols[i]] == top) {
      std::swap(cols[m], cols[i]);
      std::swap(ints[m], ints[i]);
      std::swap(fracs[m], fracs[i]);
      ++m;
    }
  return m;
}

}  // namespace

int node_branchandSpawnChildren(int node, bnbdata *bnb, int *out_resolve, int /*flag*/,
                                int *out_finished, int /*flag2*/) {
  *out_resolve = 0;
  *out_finished = 0;
  const double *x = bnb->relax.x;
  int *cols = bnb->tree.cand_cols, *ints = bnb->tree.cand_ints;
  double *fracs = bnb->tree.cand_fracs;
  if (!x || !cols) return 0;
  int nsecond = 0, nfixfrac = 0;
  int n = ipdata_x_vio_list(&bnb->ip, x, cols, &nsecond, &nfixfrac, 0, bnb->inttol, bnb->relinttol);
  if (n <= 0) return 0;
  ipdata_compute_fracs(&bnb->ip, x, &n, cols, ints, fracs, 0);
  const int nfrac0 = n;
  const int ncand = keep_top_priority(bnb, n, cols, ints, fracs);
  const double zobj = bnb->relax.obj;
  const int depth = bnb->pool.nodes[node].depth;
  int pick = bnb->branchrule == 4 ? pick_largest_column(bnb, ncand, cols) : -1;
  if (pick < 0) pick = node_naiveSelectVar2(ncand, cols, fracs, ints, bnb, nullptr, zobj, depth);
  if (pick < 0) return 0;
  return do_the_branch(bnb, node, fracs[pick], zobj, nfrac0, cols[pick], ints[pick], nullptr, 1);
}
