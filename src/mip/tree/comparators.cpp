// Node comparators: the orders under which the heap keeps waiting nodes. Each
// returns 1 when node p is to be processed before node q. They read the search
// state (tolerances, global bound, cutoff, incumbent, branching settings)
// through the pool's back link to the search record.
//
// Shared steps: benign nodes go after the others; siblings of one split with
// equal bounds follow the incumbent's value; a much smaller fractional count
// wins; a direction hint per column; and the branching direction as the last
// word.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

// Ranks two waiting nodes by running a chain of tests in which the first firm answer wins. A
// helper answers for p, for q, or with go_on, which passes the pair to the next test; the
// comparators mix these helpers with direct comparisons of bound, depth, estimate or fraction. The
// order of the tests is what sets one search rule apart from another, so moving a step changes the
// node order. A result of 0 covers both "q first" and a tie, and nothing here writes to the nodes
// or the pool.
enum class step { p_first, q_first, go_on };

// Call it only with a settled step: go_on would also become 0 and end the chain as if q had won.
int verdict(step s) { return s == step::p_first ? 1 : 0; }

bool is_up(const Node *n) { return n->mod.kind == MOD_INT_LB; }
bool is_down(const Node *n) { return n->mod.kind == MOD_INT_UB; }
bool bound_change(const Node *n) { return is_up(n) || is_down(n); }

// The range checks come before the int_index lookup, since a change may carry a negative index. A
// true result also proves the owner non-null, which sibling_step and hint_step rely on.
bool integer_column(const NodePool *pool, int j) {
  const bnbdata *bnb = pool->owner;
  return j >= 0 && bnb && j < bnb->lp.n && pool->int_index && pool->int_index[j] >= 0;
}

// Two benign nodes, or two ordinary ones, pass on to the next test. node_smallestBound and
// node_depthfirst_smallestBound do not call this step, so the flag has no weight there.
step benign_step(const Node *p, const Node *q) {
  const bool bp = p->flags & NODE_BENIGN, bq = q->flags & NODE_BENIGN;
  if (bq && !bp) return step::p_first;
  if (bp && !bq) return step::q_first;
  return step::go_on;
}

// Incumbent value of column j, when the model's MIP block holds a point.
bool incumbent_value(const bnbdata *bnb, int j, double *v) {
  const ZQmodel *m = bnb->model;
  if (!m || !m->mipsol || !m->mipsol->mip_x) return false;
  *v = m->mipsol->mip_x[j];
  return true;
}

// Siblings of one split with equal bounds: the child that keeps the incumbent.
step sibling_step(const Node *p, const Node *q, NodePool *pool, bool need_status) {
  const bnbdata *bnb = pool->owner;
  if (!bound_change(p) || !bound_change(q) || p->mod.index != q->mod.index) return step::go_on;
  if (p->parent != q->parent || !integer_column(pool, p->mod.index)) return step::go_on;
  if (need_status && bnb->bnb_status != BNB_INCUMBENT) return step::go_on;
  // Bounds must match exactly; a child whose bound was lifted on its own is left to the caller's
  // bound comparison.
  if (p->bound != q->bound) return step::go_on;
  double v;
  if (!incumbent_value(bnb, p->mod.index, &v)) return step::go_on;
  // With a split into x <= 3 and x >= 4, an incumbent value of 3 satisfies only the down child, so
  // that child wins whether it stands as p or q. A value strictly between 3 and 4 fits neither
  // child and goes on.
  if (is_down(q) && v <= q->mod.new_value) return step::q_first;
  if (is_up(q) && v >= q->mod.new_value) return step::q_first;
  if (is_down(p) && v <= p->mod.new_value) return step::p_first;
  if (is_up(p) && v >= p->mod.new_value) return step::p_first;
  return step::go_on;
}

step fraction_step(const Node *p, const Node *q) {
  const int np = p->nfrac, nq = q->nfrac;
  // The lead must exceed the margin: 10 against 16 fractionals wins (10 < 16 - 5), 10 against 15
  // does not. Once both counts reach 25 the margin is 15, so 30 needs an opponent of at least 46.
  const int k = std::min(np, nq) >= 25 ? 15 : 5;
  if (np < nq - k) return step::p_first;
  if (nq < np - k) return step::q_first;
  return step::go_on;
}

step hint_step(const Node *p, const Node *q, NodePool *pool) {
  const bnbdata *bnb = pool->owner;
  if (p->depth != q->depth || !bound_change(p) || !bound_change(q)) return step::go_on;
  const int j = p->mod.index;
  if (j != q->mod.index || !integer_column(pool, j) || !bnb->colrow_work) return step::go_on;
  // A positive entry favours the up child, a negative one the down child, and zero gives no hint.
  const int h = bnb->colrow_work[j];
  if (h == 0) return step::go_on;
  return ((is_up(p) && h > 0) || (is_down(p) && h < 0)) ? step::p_first : step::q_first;
}

// Modes 1 and 2 put up and non-up nodes first respectively, with the larger fraction deciding
// within the favoured side. Modes 0 and 3 look at the fraction alone: a column at 3.7 split at 3
// gives the up child 0.7 and the down child 0.3, so the nearer side, up, goes first.
int direction_step(const Node *p, const Node *q, const NodePool *pool) {
  const double fp = std::fabs(p->frac), fq = std::fabs(q->frac);
  switch (pool->branch_dir) {
    case 1: return is_up(p) && (!is_up(q) || fp > fq);
    case 2: return !is_up(p) && (is_up(q) || fp > fq);
    case 0:
    case 3: return fp > fq;
    default: return 0;
  }
}

double tol_of(const NodePool *pool) { return pool->owner->relopttol; }

}  // namespace

int node_largestBound(const Node *p, const Node *q, NodePool *pool) {
  const bnbdata *bnb = pool->owner;
  if (step s = benign_step(p, q); s != step::go_on) return verdict(s);
  const double bp = p->bound, bq = q->bound, tol = tol_of(pool), bb = bnb->best_bound;
  if (bnb->branchdir == 3 || (bnb->branchdir == 0 && std::fabs(bp - bb) <= tol))
    if (step s = sibling_step(p, q, pool, true); s != step::go_on) return verdict(s);
  if (bnb->cutoff < 1e30) {
    // Nodes within this window below the cutoff wait behind those further away, although larger
    // bounds otherwise lead. With cutoff 1000 and tolerance 1e-4 the window is 1e-4 * 1001 * 50,
    // about 5, so a bound of 996 yields to 990.
    const double w = std::max(1e-6, std::min(tol, 1e-4)) * (std::fabs(bnb->cutoff) + 1) * 50;
    const double u = bnb->cutoff - w;
    if (bp >= u && u > bq) return 0;
    if (bq >= u && u > bp) return 1;
  }
  // At equal depth a larger bound does not win by itself; the branching direction still has to
  // favour p.
  if (p->depth == q->depth && (bp > bq || (bp == bq && std::fabs(p->frac) > std::fabs(q->frac))))
    return direction_step(p, q, pool);
  // Bounds this close count as equal and the deeper node goes first. With tolerance 1e-4 and a
  // global bound of 999, that means a gap below 0.1.
  if (tol * (std::fabs(bb) + 1) > std::fabs(bp - bq)) return p->depth > q->depth;
  return bp > bq;
}

int node_smallestBound(const Node *p, const Node *q, NodePool *pool) {
  const bnbdata *bnb = pool->owner;
  const double bp = p->bound, bq = q->bound, tol = tol_of(pool), bb = bnb->best_bound;
  if (bnb->branchdir == 3 ||
      (bnb->branchdir == 0 && tol * (std::fabs(bb) + 1) > std::fabs(bp - bb)))
    if (step s = sibling_step(p, q, pool, true); s != step::go_on) return verdict(s);
  const double eps = std::min(tol, 1e-8) * (std::max(std::fabs(bp), std::fabs(bq)) + 1);
  if (std::fabs(bp - bq) > eps) return bp < bq;
  // While the smaller bound is still level with ref_bound, the shallower node is preferred; once
  // it has risen above, the deeper one is.
  const bool near = std::min(bp, bq) <= pool->ref_bound + eps;
  const bool preferred = (near && p->depth < q->depth) || (!near && p->depth > q->depth);
  if (bnb->branchrule == 2 && p->nfrac != q->nfrac) return p->nfrac < q->nfrac;
  // A depth gap above 10 settles the order here, before fraction counts or hints can override it.
  if (std::abs(p->depth - q->depth) > 10) return preferred;
  if (step s = fraction_step(p, q); s != step::go_on) return verdict(s);
  if (step s = hint_step(p, q, pool); s != step::go_on) return verdict(s);
  if (preferred) return 1;
  return direction_step(p, q, pool);
}

int node_depthfirst_smallestBound(const Node *p, const Node *q, NodePool *pool) {
  const bnbdata *bnb = pool->owner;
  // Depth outranks everything, so bounds only order nodes of the same level.
  if (p->depth != q->depth) return p->depth > q->depth;
  const double bp = p->bound, bq = q->bound, tol = tol_of(pool), bb = bnb->best_bound;
  if (bnb->branchdir == 3 ||
      (bnb->branchdir == 0 && tol * (std::fabs(bb) + 1) > std::fabs(bp - bb)))
    if (step s = sibling_step(p, q, pool, true); s != step::go_on) return verdict(s);
  if (bp != bq) return bp < bq;
  if (bnb->branchrule == 2 && p->nfrac != q->nfrac) return p->nfrac < q->nfrac;
  if (step s = fraction_step(p, q); s != step::go_on) return verdict(s);
  if (step s = hint_step(p, q, pool); s != step::go_on) return verdict(s);
  return direction_step(p, q, pool);
}

int node_smallestBound2(const Node *p, const Node *q, NodePool *pool) {
  const bnbdata *bnb = pool->owner;
  if (step s = benign_step(p, q); s != step::go_on) return verdict(s);
  const double bp = p->bound, bq = q->bound, tol = tol_of(pool), bb = bnb->best_bound;
  const bool siblings = bound_change(p) && bound_change(q) && p->mod.index == q->mod.index &&
                        p->parent == q->parent;
  if (bnb->branchdir == 3 ||
      (bnb->branchdir == 0 && bnb->bnb_status == BNB_INCUMBENT && std::fabs(bp - bb) < tol)) {
    if (siblings && bp != bq) return bp < bq;
    // The incumbent status is not asked for again: under branchdir 0 the condition above has
    // tested it, and under branchdir 3 a stored point is enough.
    if (step s = sibling_step(p, q, pool, false); s != step::go_on) return verdict(s);
  }
  if (bp != bq) return bp < bq;
  if (!bound_change(p) || !bound_change(q) || p->mod.index < 0 || q->mod.index < 0) return 0;
  // Equal bounds send the shallower node first, the opposite of node_bestEstimate's tie rule.
  if (p->depth > q->depth) return 0;
  if (p->depth < q->depth) return 1;
  if (p->mod.index == q->mod.index)
    if (step s = hint_step(p, q, pool); s != step::go_on) return verdict(s);
  return direction_step(p, q, pool);
}

int node_bestEstimate(const Node *p, const Node *q, NodePool *pool) {
  const bnbdata *bnb = pool->owner;
  if (step s = benign_step(p, q); s != step::go_on) return verdict(s);
  if (bnb->branchdir == 3)
    if (step s = sibling_step(p, q, pool, true); s != step::go_on) return verdict(s);
  // The estimate is the pseudocost times the distance to the child's bound. An up child at
  // fraction 0.7 with up cost 10 adds 3, so a bound of 100 ranks as 103.
  const double ep = p->bound + p->estimate, eq = q->bound + q->estimate;
  if (ep != eq) return ep < eq;
  if (p->depth > q->depth) return 1;
  if (p->depth < q->depth) return 0;
  if (std::fabs(q->frac) > std::fabs(p->frac)) return direction_step(p, q, pool);
  return 0;
}

int node_worstEstimate(const Node *p, const Node *q, NodePool *pool) {
  if (step s = benign_step(p, q); s != step::go_on) return verdict(s);
  const double ep = p->bound + p->estimate, eq = q->bound + q->estimate;
  if (ep != eq) return ep > eq;
  if (p->depth > q->depth) return 0;
  if (p->depth < q->depth) return direction_step(p, q, pool);
  if (std::fabs(p->frac) > std::fabs(q->frac)) return direction_step(p, q, pool);
  return 0;
}

int node_naiveComparison(const Node *p, const Node *q, NodePool *) {
  if (step s = benign_step(p, q); s != step::go_on) return verdict(s);
  // The smaller fraction goes first, and equal fractions give 0 whichever node is p. The pool is
  // not read.
  return std::fabs(q->frac) > std::fabs(p->frac);
}
