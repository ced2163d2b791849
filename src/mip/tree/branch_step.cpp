// The branching step of a solved, feasible, fractional node: list the
// fractional integer columns of the relaxation point with their integer parts
// and fractions, keep the candidates of the highest branching priority, pick
// the branching column (rule 4: the column with the largest sum of absolute
// coefficients; otherwise the pseudo-cost score), and hand it to child
// creation.
//
// Strong branching runs when the strong-branching level allows it at this
// depth and effort (node_strong_branch); it may prove the node infeasible
// (out_finished). Candidate fixing by implications and reduced-cost lists for
// the children belong to later stages of the search.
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

// Strong-branching frequency factor: 0 while the last strong branching was
// too costly per trial (its recorded average is halved each time, so strong
// branching comes back), else by the nesting level and the open-node count.
int sb_frequency(bnbdata *bnb, int depth) {
  const int n = bnb->lp.n, m = bnb->lp.m;
  const double L = n > 100 * m ? 1000 : n > 50 * m ? 500 : 250;
  if (bnb->tree.sb_avg_iter > L && depth > 3) {
    bnb->tree.sb_avg_iter /= 2;
    return 0;
  }
  if (bnb->sub_level >= 1 && bnb->sub_level <= 1) return 1;
  return bnb->open_nodes <= 10000 ? 1 : bnb->open_nodes <= 20000 ? 3 : 5;
}

bool strong_branching_allowed(const bnbdata *bnb, int depth, int nfrac, int sbf) {
  const int SBL = bnb->strongbranchlevel;
  if (SBL <= 0) return false;
  if (bnb->lp.is_nonlinear && !bnb->lp.nlp_convex) return false;
  const bool incumbent = bnb->bnb_status == 3 || bnb->usecutoffobj;
  const int taken = bnb->pool.used;
  const bool deep_ok = depth < sbf * SBL || (nfrac <= 4 && !incumbent) ||
                       (taken > 100000 && taken / (bnb->open_nodes + 1) > 50 && sbf <= 1 &&
                        depth < 3 * SBL);
  if (!deep_ok) return false;
  const bool mostly_cont = 2 * bnb->ip.nint < bnb->lp.n;
  const bool effort = (depth > SBL / 2 && 2 * bnb->branches < bnb->lp_solves) ||
                      (depth > SBL / 3 + 1 && 3 * bnb->branches < bnb->lp_solves);
  return !(mostly_cont && effort);
}

int candidate_cap(const bnbdata *bnb, int node, int depth, int sbf) {
  const int n = bnb->lp.n, m = bnb->lp.m, nint = bnb->ip.nint, SBL = bnb->strongbranchlevel;
  const bool main_search = bnb->sub_level == 0 || bnb->sub_level > 1;
  int cap;
  if (node == bnb->root_node && (main_search || bnb->usecutoffobj > 1)) {
    cap = 50;
  } else {
    cap = (depth < 10 * sbf && (nint + m) / 100 > 10 * sbf && (n > 4 * m || (m < 500 && n < 10000)))
              ? 50
              : 12;
    if (5 * nint < n && sbf * SBL <= 2 * depth) cap /= 2;
    if (3 * bnb->branches < bnb->lp_solves && (bnb->open_nodes > 1000 || depth > 4)) cap /= 2;
  }
  if (depth > 3 * SBL) cap = std::min(cap, 4);
  return cap;
}

// The node's basis slot goes back when no other node uses it.
void release_node_basis(bnbdata *bnb, int node) {
  Node &nd = bnb->pool.nodes[node];
  if (nd.basis >= 0 && node_usebasic(&bnb->bpool, nd.basis) <= 0)
    node_make_basic_free(&bnb->bpool, nd.basis);
  nd.basis = -1;
}

// The pseudo-cost pick; with an incumbent (unless rule 2), a nearly integral
// pick or one with negligible pseudo-costs is picked again with the distances
// to the incumbent's values.
int plain_pick(bnbdata *bnb, int n, const int *cols, const double *fracs, const int *ints,
               double zobj, int depth) {
  int pick = node_naiveSelectVar2(n, cols, fracs, ints, bnb, nullptr, zobj, depth);
  const ZQmodel *m = bnb->model;
  if (pick < 0 || bnb->branchrule == 2 || bnb->bnb_status != 3 || !m->mipsol || !m->mipsol->mip_x)
    return pick;
  const int k = bnb->ip.intmap[cols[pick]];
  const double f = std::fabs(fracs[pick]);
  const double pc = std::max(std::fabs(bnb->ip.pc_up[k]), std::fabs(bnb->ip.pc_dn[k]));
  const double gap = std::fabs(zobj - bnb->best_obj);
  if (std::min(f, 1 - f) < 0.01 || pc < (gap + 1) * 1e-6)
    pick = node_naiveSelectVar2(n, cols, fracs, ints, bnb, m->mipsol->mip_x, zobj, depth);
  return pick;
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
  sb_result sb{};
  const sb_result *sbp = nullptr;
  const int sbf = sb_frequency(bnb, depth);
  if (pick < 0 && ncand > 1 && strong_branching_allowed(bnb, depth, nfrac0, sbf)) {
    int finished = 0, error = 0, resolve = 0;
    pick = node_strong_branch(bnb, node, ncand, cols, fracs, ints,
                              candidate_cap(bnb, node, depth, sbf), &sb, &finished, &error, &resolve);
    if (error) return error;
    if (resolve) {
      *out_resolve = 1;
      return 0;
    }
    if (finished) {
      release_node_basis(bnb, node);
      *out_finished = 1;
      return 0;
    }
    if (pick >= 0) sbp = &sb;
  }
  if (pick < 0) pick = plain_pick(bnb, ncand, cols, fracs, ints, zobj, depth);
  if (pick < 0) return 0;
  return do_the_branch(bnb, node, fracs[pick], zobj, nfrac0, cols[pick], ints[pick], sbp, 1);
}
