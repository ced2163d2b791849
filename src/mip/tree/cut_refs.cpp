// Pool indices held by tree nodes. A node names the cut its change acts on
// by row index (the model's row count plus the cut's pool index): kind 7
// switches a kept cut on, kinds 10 to 12 give a branching cut its sense
// and right-hand side. Deleting cuts moves every later cut down, so these
// indices must follow their cuts, or a node would switch on, and rewrite,
// a cut of another subtree. A change whose cut is gone becomes no change:
// the node then covers a larger region, which loses no solution, and the
// bound it carries still holds for the region it was made for.
#include "mip/bnb/bnbdata.h"
#include "mip/tree/tree.h"

namespace {

bool names_cut(const modification &m, int nrows) {
  switch (m.kind) {
    case MOD_ROWTYPE:
    case MOD_CUT_LE:
    case MOD_CUT_GE:
    case MOD_CUT_EQ:
      return m.index >= nrows;
    default:
      return false;
  }
}

}  // namespace

int tree_renumber_cuts(bnbdata *bnb, const int *newpos, int ncuts) {
  NodePool &p = bnb->pool;
  if (!p.nodes) return 0;
  const int m = bnb->lp.m;
  int moved = 0;
  // Free records are rewritten too: they are set afresh when taken again.
  for (int k = 0; k < p.used; ++k) {
    modification &mod = p.nodes[k].mod;
    if (!names_cut(mod, m)) continue;
    const int c = mod.index - m;
    if (c >= ncuts) continue;  // names no pooled cut: left as it is
    const int to = newpos[c];
    if (to == c) continue;
    ++moved;
    if (to < 0) {
      mod = modification{};
    } else {
      mod.index = m + to;
    }
  }
  return moved;
}
