// Creating child nodes: the standard two-way split of a node on one integer
// column (an up child raising the integer lower bound, a down child lowering
// the integer upper bound), the single child of a fixed column, the split of a
// node without a usable fractional point, and the branching step's hand-over
// (do_the_branch).
//
// Children go to the heap of the current tree or to the four-slot dive list;
// a split never overflows the dive list: with fewer than two free slots (one
// for a single child) the children go to the heap instead.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/pool/cutpool.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

constexpr int kDiveSlots = 4;

int16_t clamp_nfrac(int n) { return static_cast<int16_t>(std::min(n, 32767)); }

void push_dive(bnbdata *bnb, int node) {
  bnb->pool.nodes[node].flags |= NODE_IN_LIST;
  bnb->dive[bnb->nlocal++] = node;
}

// Queues `count` children (in order) on the dive list when it has room for
// all of them, else in the heap.
int queue_children(bnbdata *bnb, const int *nodes, int count, bool prefer_heap) {
  const bool to_heap = prefer_heap || kDiveSlots - bnb->nlocal < count;
  for (int i = 0; i < count; ++i) {
    if (!to_heap) {
      push_dive(bnb, nodes[i]);
    } else if (heap_insert(bnb_heap_in_force(bnb), nodes[i], &bnb->pool)) {
      return ZQERR_OUT_OF_MEMORY;
    }
  }
  return 0;
}

void mark_split(bnbdata *bnb, int node, int j) {
  bnb->ip.iflags[bnb->ip.intmap[j]] |= IPF_TREE_CHANGED;
  bnb->pool.nodes[node].flags2 |= NODE2_SPLIT;
}

int single_child(bnbdata *bnb, int parent, int A, int nfrac, int j, double f) {
  NodePool &p = bnb->pool;
  const int k = bnb->ip.intmap[j];
  node_initialize(&p, A, parent, p.nodes[parent].depth + 1);
  ++bnb->open_nodes;
  p.nodes[parent].flags |= NODE_CHILD1;
  p.nodes[parent].child1 = A;
  if (!bnb->is_nlp) node_inc_usebasic(&bnb->bpool, p.nodes[A].basis);
  Node &a = p.nodes[A];
  a.estimate = static_cast<float>(std::fabs(1 - f) * bnb->ip.pc_up[k]);
  a.mod = modification{};
  a.mod.kind = MOD_INT_LB;
  a.mod.index = j;
  a.nfrac = clamp_nfrac(nfrac);
  a.mod.old_value = bnb->ip.ilb[k];
  a.mod.new_value = bnb->ip.iub[k];
  mark_split(bnb, A, j);
  return queue_children(bnb, &A, 1, false);
}

// Bounds, fractions and estimates of the two children of a split at (g, f).
void set_split_values(bnbdata *bnb, Node &A, Node &B, int j, int g, double f) {
  const int k = bnb->ip.intmap[j];
  const float pu = bnb->ip.pc_up[k], pd = bnb->ip.pc_dn[k];
  if (f < 0 && static_cast<int64_t>(g) - 1 >= bnb->ip.ilb[k]) {
    const double a = std::fabs(f);
    A.mod.new_value = g;
    A.frac = static_cast<float>(1 - a);
    A.estimate = static_cast<float>(a * pu);
    B.mod.new_value = static_cast<int64_t>(g) - 1;
    B.frac = static_cast<float>(a);
    B.estimate = static_cast<float>((1 - a) * pd);
  } else {
    A.mod.new_value = static_cast<int64_t>(g) + 1;
    A.frac = static_cast<float>(f);
    A.estimate = static_cast<float>(std::fabs(1 - f) * pu);
    B.mod.new_value = g;
    B.frac = static_cast<float>(1 - f);
    B.estimate = static_cast<float>(std::fabs(f) * pd);
  }
}

}  // namespace

double bnb_cal_non_tree_objbound(bnbdata *bnb, int tree) {
  if (bnb->ntrees == 0 || !bnb->tree_bound) return 0.0;
  double s = (bnb->lp.objconst + bnb->tree_bound_offset) * bnb->lp.objsign;
  for (int t = 0; t < bnb->ntrees; ++t)
    if (t != tree) s += bnb->tree_bound[t];
  return s;
}

int take_second_son(bnbdata *bnb, int node, int A, int *B) {
  NodePool &p = bnb->pool;
  if (node_get_freeNode(&p, B)) {
    node_free_Node(&p, A, 0);
    return ZQERR_OUT_OF_MEMORY;
  }
  const int depth = p.nodes[node].depth + 1;
  node_initialize(&p, A, node, depth);
  node_initialize(&p, *B, node, depth);
  bnb->open_nodes += 2;
  Node &P = p.nodes[node];
  P.flags |= NODE_CHILD1 | NODE_CHILD2;
  P.child1 = A;
  P.child2 = *B;
  return 0;
}

int queue_sons(bnbdata *bnb, const int *nodes, int count, bool prefer_heap) {
  return queue_children(bnb, nodes, count, prefer_heap);
}

bool sons_to_heap(bnbdata *bnb, const Node &P) {
  double r = bnb->branch_ref_obj;
  if (bnb->usecutoffobj) r = std::max(r, bnb->cutoffobj * bnb->lp.objsign);
  // Node bounds are values of the whole model, in the block search too (see
  // bnb_block_mode.h): no other tree's bound is added.
  return P.bound > r && r > bnb->best_bound && bnb->bnb_status != BNB_INCUMBENT;
}

namespace {

// A side node of one change inserted above `child` (not applied: the change
// takes effect when the search moves into the child).
int side_node_above(bnbdata *bnb, int child, modification m) {
  int N;
  if (node_get_freeNode(&bnb->pool, &N)) return -1;
  NodePool &p = bnb->pool;
  node_initialize(&p, N, -1, p.nodes[child].depth);
  p.nodes[N].flags |= NODE_SIDE;
  p.nodes[N].mod = m;
  node_insert_parent(child, N, bnb, 0);
  return 1;
}

bool tree_bounds_finite(const bnbdata *bnb, int j) {
  return bnb->lb[j] > TREE_IINF_LO && bnb->ub[j] < TREE_IINF_UP;
}

// The one row of column j in each direction through which it links a slack
// column; false when the scan meets a row that rules the construction out.
bool scan_slack_rows(const bnbdata *bnb, int j, int *down_row, int *down_n, int *up_row,
                     int *up_n, double *down_a, double *up_a) {
  const lmat *ac = bnb->lp.acol;
  *down_row = *up_row = -1;
  *down_n = *up_n = 0;
  if (!ac || j >= ac->nvec) return false;
  for (int t = ac->starts[j]; t < ac->starts[j + 1]; ++t) {
    const double a = ac->values[t];
    if (a == 0) continue;
    const int r = ac->indices[t], code = bnb->lp.rowtype[r], rf = bnb->lp.rowflags[r];
    if (code != 0) {
      if (rf & ROWF_EQLIKE) return false;
      if (code == LPD_ROW_FREE) continue;
    } else if (!(rf & (ROWF_ORIENT_LO | ROWF_ORIENT_UP)) || (rf & ROWF_EQLIKE)) {
      return false;
    }
    const int sign = (rf & ROWF_ORIENT_LO) ? -1 : (rf & ROWF_ORIENT_UP) ? 1 : code;
    if (a * sign > 0) {
      if (++*up_n == 1) *up_row = r, *up_a = a;
    } else if (++*down_n == 1) {
      *down_row = r, *down_a = a;
    }
  }
  return true;
}

// Side node bounding the slack column of row R from the coefficient a of the
// branching column; above `child`. 1 when made, 0 when not, -1 no node.
int slack_bound_node(bnbdata *bnb, int j, int R, double a, int child) {
  const lmat *ar = bnb->lp.arow;
  if (!ar) return 0;
  int q = -1;
  double D = 0;
  // The slack is the row's first continuous column marked slack-like.
  for (int e = ar->starts[R]; e < ar->starts[R + 1]; ++e)
    if (ar->indices[e] != j && bnb->ip.intmap[ar->indices[e]] < 0 &&
        (bnb->lp.colflags[ar->indices[e]] & 0x80)) {
      q = ar->indices[e];
      D = ar->values[e];
      break;
    }
  if (q < 0 || (bnb->lb[q] > -1e30 && bnb->ub[q] < 1e30)) return 0;
  const double F = std::fabs(a / D);
  const int rf = bnb->lp.rowflags[R];
  const ZQmodel *m = bnb->model;
  if ((D < 0 && (rf & ROWF_ORIENT_LO)) || (D > 0 && (rf & ROWF_ORIENT_UP))) {
    if (m->ub[q] < 1e30) return 0;
    const double E = std::max(F + bnb->lb[q], 0.0);
    if (E >= 1e8) return 0;
    return side_node_above(bnb, child,
                           modification{mod_setd(1e30), mod_setd(E), q, 0, MOD_CONT_UB});
  }
  if (m->lb[q] > -1e30) return 0;
  // The mirror of the upper side: a point whose slack lies more than F
  // below its upper bound is beaten by the point with the column one unit
  // back, so the slack may be held at ub - F or above (loosened to 0 at
  // most, as the upper side is tightened to 0 at least).
  const double G = std::min(bnb->ub[q] - F, 0.0);
  if (G <= -1e8) return 0;
  return side_node_above(bnb, child, modification{mod_setd(-1e30), mod_setd(G), q, 0, MOD_CONT_LB});
}

}  // namespace

int check_eks_slack_branch(bnbdata *bnb, int j, int upchild, int downchild, int /*x*/) {
  const int n = bnb->lp.n;
  if (bnb->ivb_col && bnb->ip.intmap[j] >= 0) {
    const int v = bnb->ivb_col[j];
    if (std::abs(v) > 2 * n) {
      const int k = std::abs(v) - 2 * n - 1;
      if (k < n && bnb->ip.intmap[k] >= 0 && bnb->ip.ilb[bnb->ip.intmap[k]] == 0)
        return side_node_above(bnb, v > 0 ? upchild : downchild,
                               modification{0, 1, k, 0, MOD_INT_LB});
    }
  }
  const int *cf = bnb->lp.colflags;
  if (!cf || !(cf[j] & 0x100) || !tree_bounds_finite(bnb, j) || (cf[j] & COLF_NONLINEAR)) return 0;
  int down_row, down_n, up_row, up_n;
  double down_a = 0, up_a = 0;
  if (!scan_slack_rows(bnb, j, &down_row, &down_n, &up_row, &up_n, &down_a, &up_a)) return 0;
  const double sc = bnb->lp.objsign * (bnb->model->cost ? bnb->model->cost[j] : 0.0);
  const int orient = ROWF_ORIENT_LO | ROWF_ORIENT_UP;
  if (down_n == 1 && sc > 1e-6 && (bnb->lp.rowflags[down_row] & orient))
    return slack_bound_node(bnb, j, down_row, down_a, upchild);
  if (up_n == 1 && sc <= -1e-6 && (bnb->lp.rowflags[up_row] & orient))
    return slack_bound_node(bnb, j, up_row, up_a, downchild);
  return 0;
}

int make_sons(bnbdata *bnb, int node, int nfrac, int j, int g, double f, const sb_result *sb,
              int *out_sideflag) {
  if (out_sideflag) *out_sideflag = 0;
  NodePool &p = bnb->pool;
  int A, B;
  if (node_get_freeNode(&p, &A)) return ZQERR_OUT_OF_MEMORY;
  const int k = bnb->ip.intmap[j];
  if (bnb->ip.ilb[k] == bnb->ip.iub[k]) return single_child(bnb, node, A, nfrac, j, f);
  if (int rc = take_second_son(bnb, node, A, &B)) return rc;
  const Node &P = p.nodes[node];
  Node &nA = p.nodes[A];
  Node &nB = p.nodes[B];
  if (sb && bnb->cutoff < 1e30 && bnb->ntrees == 0) {
    if (sb->up.evaluated && sb->up.obj - nA.bound > (std::fabs(nA.bound - bnb->cutoff) + 1) * 0.001)
      nA.bound = std::max(nA.bound, sb->up.obj);
    if (sb->down.evaluated &&
        sb->down.obj - nB.bound > (std::fabs(nB.bound - bnb->cutoff) + 1) * 0.001)
      nB.bound = std::max(nB.bound, sb->down.obj);
  }
  if (!bnb->is_nlp) {
    node_inc_usebasic(&bnb->bpool, nB.basis);
    node_inc_usebasic(&bnb->bpool, nA.basis);
  }
  nA.nfrac = clamp_nfrac(sb && sb->up.evaluated ? sb->up.nfrac : nfrac);
  nB.nfrac = clamp_nfrac(sb && sb->down.evaluated ? sb->down.nfrac : nfrac);
  nA.mod = modification{};
  nB.mod = modification{};
  nA.mod.index = nB.mod.index = j;
  nA.mod.kind = MOD_INT_LB;
  nA.mod.old_value = bnb->ip.ilb[k];
  nB.mod.kind = MOD_INT_UB;
  nB.mod.old_value = bnb->ip.iub[k];
  mark_split(bnb, A, j);
  mark_split(bnb, B, j);
  set_split_values(bnb, nA, nB, j, g, f);
  const bool heap_first = sons_to_heap(bnb, P);
  const int kids[2] = {A, B};
  if (int rc = queue_children(bnb, kids, 2, heap_first)) return rc;
  // Implied-bound side nodes above one child (no node to be had: none added).
  const int *cf = bnb->lp.colflags;
  if (out_sideflag && cf && tree_bounds_finite(bnb, j) && !(cf[j] & COLF_NONLINEAR)) {
    const double c = bnb->model->cost ? bnb->model->cost[j] : 0.0;
    if (((cf[j] & 0x100) && std::fabs(c) > 1e-5) ||
        (bnb->ivb_col && bnb->ivb_col[j] > 2 * bnb->lp.n))
      if (check_eks_slack_branch(bnb, j, A, B, TREE_IINF_UP) == 1) *out_sideflag = 1;
  }
  return 0;
}

namespace {

// Early tightening of one child whose strong-branching trial lifted its
// bound: an infeasible child leaves the tree at once. 1 when something was
// recorded or removed, 0 nothing, -1 to end the step, -2 exhausted.
int tighten_child(bnbdata *bnb, int node, bool up, const sb_half &h, double remembered) {
  Node &P = bnb->pool.nodes[node];
  const uint8_t bit = up ? NODE_CHILD1 : NODE_CHILD2;
  const int c = up ? P.child1 : P.child2;
  if (!(P.flags & bit) || !h.evaluated || !(h.nfix || bnb->pool.nodes[c].bound > remembered))
    return 0;
  const int r = do_dual_tig_node(bnb, c, std::max(h.nfix, 1));
  if (r == -1) {
    Node &Q = bnb->pool.nodes[node];
    const uint8_t other = up ? NODE_CHILD2 : NODE_CHILD1;
    if ((Q.flags & other) && (up ? Q.child1 : Q.child2) == c) {
      Q.flags &= static_cast<uint8_t>(~bit);
      (up ? Q.child1 : Q.child2) = -1;
      bnb->pool.nodes[c].parent = -1;
      node_remove(c, bnb);
    }
    return -1;
  }
  if (r < 0) return r;
  return r > 0 ? 1 : 0;
}

// Takes a queued child out of the dive list or its heap; it stays in the
// tree as the parent of GUB sons.
void unqueue(bnbdata *bnb, int c) {
  Node &C = bnb->pool.nodes[c];
  if (C.flags & NODE_IN_LIST) {
    C.flags &= static_cast<uint8_t>(~NODE_IN_LIST);
    for (int t = 0; t < bnb->nlocal; ++t) {
      if (bnb->dive[t] != c) continue;
      bnb->dive[t] = bnb->dive[bnb->nlocal - 1];
      --bnb->nlocal;
      break;
    }
  } else {
    heap_find_and_remove(bnb_heap_in_force(bnb), c, &bnb->pool);
  }
  C.flags |= NODE_SIDE;
  --bnb->open_nodes;
}

// The child of j's split in which the rest of a GUB row through j stays
// free is split over that row (three-way split).
int gub_split(bnbdata *bnb, int node, int nfrac, int j) {
  if (!bnb->relax.x) return 0;
  std::vector<int> sides;
  int slackside = 0, splitdown = 0;
  const int row = find_gub_frac_feas(bnb, j, bnb->relax.x, &sides, &slackside, &splitdown);
  if (row < 0) return 0;
  const Node &P = bnb->pool.nodes[node];
  const int c = splitdown ? P.child2 : P.child1;
  unqueue(bnb, c);
  if (make_gub_sons(bnb, c, nfrac, j, row, sides, 0, 0, slackside)) return ZQERR_OUT_OF_MEMORY;
  if (!bnb->is_nlp) node_dec_usebasic(&bnb->bpool, bnb->pool.nodes[c].basis);
  bnb->pool.nodes[c].basis = -1;
  return 0;
}

}  // namespace

namespace {

constexpr int kGeneralNoCutBranch = 0x10;  // general_mode bit: no cut branching

// Whether cut branching is tried at this node.
bool try_cut_branch(bnbdata *bnb, int node, int cutlimit) {
  int ncuts = 0;
  ZQgetCutsInfo(bnb->model, &ncuts, nullptr);
  const int d = bnb->pool.nodes[node].depth, s = bnb->strongbranchlevel;
  const bool nested = bnb->sub_level != 0 && bnb->sub_kind <= 1;
  const int t = nested && s != 0 ? 10 : std::min(3 * s, 10);
  return (bnb->cut_round == -1 || ncuts + bnb->lp.m < bnb->cut_round - 1 || cutlimit == 0) &&
         !(bnb->general_mode & kGeneralNoCutBranch) &&
         // with a few cost classes (two cost magnitudes among them) down to depth t
         (d <= std::min(s, 10) ||
          (bnb->obj_nclasses >= 2 && bnb->obj_nclasses <= 10 && d <= t)) &&
         !bnb->lp.is_nonlinear &&
         bnb->ntrees == 0 && (!nested || bnb->cutoff < 1e30) && bnb->model->cost;
}

// Whether pooled cut `cut` has a term on column j.
bool cut_has_column(bnbdata *bnb, int cut, int j) {
  char st = 0, sense = 0, cls = 0;
  int nnz = 0, *cols = nullptr;
  double *vals = nullptr, rhs = 0;
  ZQgetCutPrt(bnb->model, cut, &st, &sense, &cls, &nnz, &cols, &vals, &rhs);
  for (int t = 0; t < nnz && cols; ++t)
    if (cols[t] == j) return true;
  return false;
}

// The cut of a son found infeasible restricts the node's subtree: at the
// root it becomes an ordinary cut, elsewhere a node above the node keeps
// it active. 0 or 2001.
int keep_cut(bnbdata *bnb, int node, int cut, int nfrac) {
  if (bnb->pool.nodes[node].parent < 0) {
    ZQunsetCutsFlag(bnb->model, 1, &cut, &kBranchCutFlag);
    return 0;
  }
  int N;
  if (node_get_freeNode(&bnb->pool, &N)) return ZQERR_OUT_OF_MEMORY;
  NodePool &p = bnb->pool;
  node_initialize(&p, N, node, p.nodes[node].depth);
  Node &n = p.nodes[N];
  n.basis = -1;
  n.flags |= NODE_SIDE;
  n.nfrac = clamp_nfrac(nfrac);
  n.mod = modification{0, 0, cut + bnb->lp.m, 0, MOD_ROWTYPE};
  node_insert_parent(node, N, bnb, -1);
  ++bnb->cut_branch_count;
  return 0;
}

}  // namespace

int do_the_branch(bnbdata *bnb, int node, double f, double nodeobj, int nfrac, int j, int g,
                  const sb_result *sb, int cutlimit) {
  // The node split on the column: `node`, or a cut son marked for an
  // immediate split.
  int target = node;
  bool cut_added = false;
  if (try_cut_branch(bnb, node, cutlimit)) {
    int cut = -1, err = 0;
    double rl = 0, rg = 0, ol = 0, og = 0;
    cut_branch_marks marks;
    const int r = check_cut_branch_use_obj(bnb, j, sb, f, nodeobj, node, &cut, &rl, &rg, &ol, &og,
                                           &err, &marks);
    if (err) return err;
    if (r == 2) {
      if (int rc = keep_cut(bnb, node, cut, nfrac)) return rc;
      cut_added = true;
    }
    // A first son that may fix the cut's terms is not split on a term: the
    // children's changes would restore that term's bounds as they are at
    // this node, not at the son. It is queued instead.
    if (r == 1 && marks.split_le && marks.fix_le && cut_has_column(bnb, cut, j))
      marks.split_le = 0;
    if (r == 1) {
      int a = -1, b = -1;
      if (int rc = make_cut_sons(bnb, node, cut, nfrac, bnb->nlocal < 2, rl, rg, ol, og, &a, &b,
                                 &marks))
        return rc;
      bnb->cut_branch_count += 2;
      if (node != bnb_tree_root(bnb)) bnb->pool.nodes[node].basis = -1;
      // A filed cut is a further row: the work arrays grow to fit it.
      if (!marks.split_le && !marks.split_ge) return bnb_increase_work(bnb);
      target = marks.split_ge ? b : a;
      cut_added = true;
    }
  }
  int side = 0;
  const double remembered = bnb->pool.nodes[target].bound;
  if (int rc = make_sons(bnb, target, nfrac, j, g, f, sb, &side)) return rc;
  if (target != bnb_tree_root(bnb)) bnb->pool.nodes[target].basis = -1;
  if (cut_added) return bnb_increase_work(bnb);
  const Node &P = bnb->pool.nodes[node];
  if (side || (P.flags & (NODE_CHILD1 | NODE_CHILD2)) != (NODE_CHILD1 | NODE_CHILD2)) return 0;
  if (sb && (bnb->pool.nodes[P.child1].bound > remembered ||
             bnb->pool.nodes[P.child2].bound > remembered)) {
    // A change recorded at the up child leaves the down child its turn; an
    // infeasible child ends the step.
    const int ru = tighten_child(bnb, node, true, sb->up, remembered);
    if (ru == -2) return ZQERR_OUT_OF_MEMORY;
    if (ru < 0) return 0;
    const int rd = tighten_child(bnb, node, false, sb->down, remembered);
    if (rd == -2) return ZQERR_OUT_OF_MEMORY;
    if (ru != 0 || rd != 0) return 0;
  }
  return bnb->branchrule == 2 ? gub_split(bnb, node, nfrac, j) : 0;
}

namespace {

// Split point of [l, u] for a node without fractional columns: children
// x <= m and x >= m + 1. Computed in 64 bits, so wide ranges never overflow.
int split_point(int l, int u) {
  const int64_t L = l, U = u;
  int64_t m;
  if (U > 1000000) {
    if (L <= -1000000) m = 0;
    else if (L >= 0) m = std::min(U - 1, L + 1);
    else m = std::min(L + (U - L) / 2, U - 1);
  } else {
    m = L > -1000000 ? std::min(L + (U - L) / 2, U - 1) : std::min<int64_t>(0, U - 1);
  }
  return static_cast<int>(m);
}

}  // namespace

int node_branchandSpawnChildren_no_fracs(int node, bnbdata *bnb) {
  const ipdata &ip = bnb->ip;
  int pick = -1;
  double best = 0;
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    if (bnb->ntrees && bnb->col_tree && bnb->col_tree[j] != bnb->cur_tree + 1) continue;
    if (ip.ilb[k] == ip.iub[k]) continue;
    const double v = std::min(ip.pc_up[k], ip.pc_dn[k]);
    if (pick < 0 || v > best) {
      pick = k;
      best = v;
    }
  }
  if (pick < 0) return 0;
  bnb->pool.nodes[node].flags |= NODE_SIDE;
  const int m = split_point(ip.ilb[pick], ip.iub[pick]);
  if (make_sons(bnb, node, ip.nint, ip.intlist[pick], m, 0.5, nullptr, nullptr))
    return ZQERR_OUT_OF_MEMORY;
  if (node != bnb_tree_root(bnb)) bnb->pool.nodes[node].basis = -1;
  return 0;
}
