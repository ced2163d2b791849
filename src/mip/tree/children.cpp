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

#include "mip/bnb/bnbdata.h"
#include "mip/tree/tree.h"

namespace {

constexpr int kDiveSlots = 4;

heap *heap_in_force(bnbdata *bnb) {
  return bnb->ntrees ? &bnb->tree_heaps[bnb->cur_tree] : &bnb->heap;
}

int root_of_tree(const bnbdata *bnb) {
  return bnb->ntrees ? bnb->tree_root[bnb->cur_tree] : bnb->root_node;
}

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
    } else if (heap_insert(heap_in_force(bnb), nodes[i], &bnb->pool)) {
      return 2001;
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

int make_sons(bnbdata *bnb, int node, int nfrac, int j, int g, double f, const sb_result *sb,
              int *out_sideflag) {
  if (out_sideflag) *out_sideflag = 0;
  NodePool &p = bnb->pool;
  int A, B;
  if (node_get_freeNode(&p, &A)) return 2001;
  const int k = bnb->ip.intmap[j];
  if (bnb->ip.ilb[k] == bnb->ip.iub[k]) return single_child(bnb, node, A, nfrac, j, f);
  if (node_get_freeNode(&p, &B)) {
    node_free_Node(&p, A, 0);
    return 2001;
  }
  const int depth = p.nodes[node].depth + 1;
  node_initialize(&p, A, node, depth);
  node_initialize(&p, B, node, depth);
  bnb->open_nodes += 2;
  Node &P = p.nodes[node];
  P.flags |= NODE_CHILD1 | NODE_CHILD2;
  P.child1 = A;
  P.child2 = B;
  double r = bnb->branch_ref_obj;
  if (bnb->usecutoffobj) r = std::max(r, bnb->cutoffobj * bnb->lp.objsign);
  const double a = bnb->ntrees ? bnb_cal_non_tree_objbound(bnb, bnb->cur_tree) : 0.0;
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
  const bool heap_first = a + P.bound > r && r > bnb->best_bound && bnb->bnb_status != 3;
  const int kids[2] = {A, B};
  return queue_children(bnb, kids, 2, heap_first);
}

int do_the_branch(bnbdata *bnb, int node, double f, double /*nodeobj*/, int nfrac, int j, int g,
                  const sb_result *sb, int /*cutlimit*/) {
  int side = 0;
  if (int rc = make_sons(bnb, node, nfrac, j, g, f, sb, &side)) return rc;
  if (node != root_of_tree(bnb)) bnb->pool.nodes[node].basis = -1;
  return 0;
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
  if (make_sons(bnb, node, ip.nint, ip.intlist[pick], m, 0.5, nullptr, nullptr)) return 2001;
  if (node != root_of_tree(bnb)) bnb->pool.nodes[node].basis = -1;
  return 0;
}
