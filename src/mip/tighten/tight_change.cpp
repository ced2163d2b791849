// Applying or recording new integer bounds of one column (change_bounds).
//
// At the root a change is made at once in the integer bounds, the activity
// bounds and the working model. Inside the tree it must be undone when the
// search leaves the subtree, so it is recorded: a binary fixing as a bin-node
// entry of the current node, any other change in a node inserted above the
// current node. Within one call series a second change of the same bound of
// a column updates the node that carries the first (the slot arrays), so a
// column never gets a chain of inserted nodes from one tightening pass.
#include <algorithm>
#include <cmath>

#include "mip/tighten/tight_internal.h"
#include "mip/tree/tree.h"

using namespace tight;

namespace {

bool root_mode(const bnbdata *b, int node) {
  return node < 0 || b->pool.nodes[node].parent < 0;
}

// Bin-node entry on the current node fixing binary j (to 1 when one).
bool record_bin(bnbdata *b, int node, int j, bool one) {
  NodePool &p = b->pool;
  int e;
  if (node_get_freebinNode(&p, &e)) return false;
  p.bin_nodes[e].code = one ? j : ~j;
  p.bin_nodes[e].next = p.nodes[node].binhead;
  p.nodes[node].binhead = e;
  int inf = 0;
  apply_bin_node_modification(e, b, 1, 0, &inf);
  return true;
}

// A bound change in a node above the current one, reusing the series' slot.
bool record_node(bnbdata *b, tight_changes *tc, int k, bool upper, int value) {
  int *slot = upper ? tc->upslot : tc->lowslot;
  if (!slot) return false;
  const int j = b->ip.intlist[k];
  if (slot[k] > 0) {
    const int P = slot[k] - 1;
    Node &nd = b->pool.nodes[P];
    const int64_t kept = nd.mod.old_value;
    nd.mod.old_value = upper ? b->ip.iub[k] : b->ip.ilb[k];
    nd.mod.new_value = value;
    apply_modification(P, b, 1, 0, 0);
    b->pool.nodes[P].mod.old_value = kept;
    return true;
  }
  int out = -1;
  const int before = b->pool.nodes[tc->node].parent;
  if (make_node_mod_bound(tc->node, upper ? 1 : 0, j, value, b, &out, 0.0, 0, 0, 1, 1))
    return false;
  const int N = b->pool.nodes[tc->node].parent;
  if (N == before) {
    // folded into the current node's own change of this bound
    slot[k] = tc->node + 1;
    return true;
  }
  b->pool.nodes[N].estimate = tc->estimate;
  b->pool.nodes[N].mod.extra = -1;  // never waits in a heap
  slot[k] = N + 1;
  ++tc->newnodes;
  if (tight_state *t = tight_get(b)) t->last_inserted = N;
  return true;
}

}  // namespace

int change_bounds(bnbdata *bnb, int k, int lowchg, int newlb, double ximplo, int upchg, int newub,
                  double ximpup, tight_changes *tc) {
  ipdata &ip = bnb->ip;
  const int j = ip.intlist[k];
  const bool root = root_mode(bnb, tc->node);
  const double gaintol = bnb->inttol;
  for (int side = 0; side < 2; ++side) {
    const bool upper = side == 1;
    const int cur = upper ? ip.iub[k] : ip.ilb[k];
    const int v = upper ? newub : newlb;
    const bool act =
        upper ? (upchg && (cur >= IUP || v < cur)) : (lowchg && (cur <= ILO || v > cur));
    if (!act) continue;
    const double gain = upper ? ximpup - v : v - ximplo;
    if (root) {
      if (upper) root_set_iub(bnb, k, v);
      else root_set_ilb(bnb, k, v);
      if (upper && tc->colup) tc->colup[j] = v;
      if (!upper && tc->collo) tc->collo[j] = v;
      ++tc->changes;
      tc->status = std::max(tc->status, 1);
      continue;
    }
    ip.iflags[k] |= IPF_TREE_CHANGED;
    if (tc->treemode && !(gain > gaintol)) continue;
    if (bnb->lb[j] == 0.0 && bnb->ub[j] == 1.0) {
      if (!record_bin(bnb, tc->node, j, !upper)) continue;
      ++tc->changes;
      tc->status = std::max(tc->status, 1);
      if (upper) break;
      continue;
    }
    if (!record_node(bnb, tc, k, upper, v)) continue;
    ++tc->changes;
    tc->status = gain > gaintol ? std::max(tc->status + 1, 2) : std::max(tc->status, 1);
  }
  return tc->status;
}
