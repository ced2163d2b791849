// Pool indices held by tree nodes. A node names the cut its change acts on
// by row index (the model's row count plus the cut's pool index): kind 7
// switches a kept cut on, kinds 10 to 12 give a branching cut its sense
// and right-hand side. Deleting cuts moves every later cut down, so these
// indices must follow their cuts, or a node would switch on, and rewrite,
// a cut of another subtree. A change whose cut is gone becomes no change:
// the node then covers a larger region, which loses no solution, and the
// bound it carries still holds for the region it was made for.
//
// The nodes' stored bases name cut rows by position as well: a basis stored
// before a deletion would give every later cut the status of the cut before
// it, and the node loaded with it would start far from its parent's optimum
// (on pp08a such loads took 283 simplex iterations on average against 14
// for the others, a third of all iterations of the search). Each stored
// basis that covers a moved cut is rewritten with its rows following their
// cuts and the deleted ones left out, squared to one basic entry per row.
#include <unordered_map>
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

// The basis of a slot with its cut rows moved to newpos (m0 model rows, the
// pool's first `first` cuts unmoved). Returns the slot now holding it: the
// same one (bit-packed slots are rewritten in place), a new one (index
// lists change length), or the old slot unchanged when it covers no moved
// cut or no new slot can be had.
int follow_cuts(bnbdata *bnb, int slot, const int *newpos, int ncuts, int first) {
  BasicPool &bp = bnb->bpool;
  const int n = bnb->lp.n, m0 = bnb->lp.m, rows = node_basic_rows(&bp, slot);
  if (rows <= m0 + first || rows - m0 > ncuts) return slot;
  std::vector<int> cst(static_cast<size_t>(n) + 1), rst(static_cast<size_t>(rows) + 1);
  int stored = 0;
  if (!node_unpack_basic(&bp, slot, cst.data(), rst.data(), rows, n, &stored, bnb->model))
    return slot;
  int m = m0;
  for (int c = 0; c < rows - m0; ++c)
    if (newpos[c] >= 0) rst[m0 + newpos[c]] = rst[m0 + c], ++m;
  for (int j = 0; j < n; ++j) cst[j] = cst[j] >= 0 ? 0 : cst[j];
  for (int i = 0; i < m; ++i) rst[i] = rst[i] >= 0 ? 0 : rst[i];
  const ZQmodel *md = bnb->model;
  node_square_basic(cst.data(), rst.data(), m, n, md->lb, md->ub);
  int kind = 0;
  const int ints = node_basic_size(&bp, cst.data(), n, m, &kind);
  const int to = bp.packed ? slot : node_get_free_basic(&bp, ints, 1);
  if (to < 0) return slot;
  const int uses = node_usebasic(&bp, slot);
  if (node_pack_basic(&bp, to, cst.data(), rst.data(), m, n, ints, kind, bnb->model)) {
    if (to != slot) node_make_basic_free(&bp, to);
    return slot;  // the old list still holds the old basis
  }
  bp.use_counts[to] = uses;
  if (to != slot) {
    bp.use_counts[slot] = 0;
    node_make_basic_free(&bp, slot);
    if (bp.cur_slot == slot) bp.cur_slot = to;
  }
  return to;
}

// Every stored basis a node names follows the deletion.
void follow_cuts_in_bases(bnbdata *bnb, const int *newpos, int ncuts) {
  if (bnb->is_nlp || !(bnb->bpool.bytes || bnb->bpool.store)) return;
  int first = 0;
  while (first < ncuts && newpos[first] == first) ++first;
  if (first == ncuts) return;
  NodePool &p = bnb->pool;
  std::unordered_map<int, int> moved;  // old slot -> slot now holding its basis
  for (int k = 0; k < p.used; ++k) {
    int &s = p.nodes[k].basis;
    if (s < 0) continue;
    auto it = moved.find(s);
    if (it == moved.end()) it = moved.emplace(s, follow_cuts(bnb, s, newpos, ncuts, first)).first;
    s = it->second;
  }
}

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
  follow_cuts_in_bases(bnb, newpos, ncuts);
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
