// Orbital fixing at a node of the branch and bound.
//
// The path from the node to the root says which binaries were branched to
// 1, branched to 0, or otherwise bounded. Under the generators that keep
// the columns branched to 1 together, an orbit none of whose members was
// branched to 1 may have its free members fixed: to 0 when a member was set
// to 0, to 1 when a member's lower bound was raised to 1. Only bound changes
// on columns are read as column decisions; row and cut changes are not.
// Every fixing is recorded in the tree above the node, so it is undone when
// the search leaves the subtree.
#include <cmath>
#include <cstdlib>

#include "mip/bnb/bnbdata.h"
#include "mip/sym/sym.h"
#include "mip/sym/sym_bnb.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

enum { ST_FREE = 0, ST_RAISED = 1, ST_ONE = 2, ST_ZERO = -2, ST_OTHER = -1 };

bool binary_column(const ZQmodel *m, int j) {
  const char t = m->vartype ? m->vartype[j] : 'C';
  return (t == 'B' || t == 'I') && m->lb[j] >= 0.0 && m->ub[j] <= 1.0;
}

bool column_kind(int kind) {
  return kind == MOD_INT_UB || kind == MOD_INT_LB || kind == MOD_CONT_UB || kind == MOD_CONT_LB;
}

int ensure_work(bnbdata *bnb, int need) {
  if (bnb->iwork_len >= need) return 0;
  int *grown =
      static_cast<int *>(std::realloc(bnb->iwork, static_cast<size_t>(need) * sizeof(int)));
  if (!grown) return ZQERR_OUT_OF_MEMORY;
  bnb->iwork = grown;
  bnb->iwork_len = need;
  return 0;
}

// Reads the path; false when a node above carries the no-symmetry mark
// (the node is then marked too). Every column branched to 1 on the path
// goes to `ones`, also when a node higher up changed it again and so gave
// it another state: the generators used must still keep it with the others
// branched to 1. `listed` (n entries, all 0) marks the columns listed.
bool read_path(bnbdata *bnb, int node, int *state, int *ones, int *nones, int *listed) {
  const ZQmodel *m = bnb->model;
  const int n = m->nvars;
  NodePool &p = bnb->pool;
  for (int a = node; a >= 0 && p.nodes[a].parent >= 0; a = p.nodes[a].parent) {
    const Node &nd = p.nodes[a];
    const int j = nd.mod.index;
    if (!column_kind(nd.mod.kind) || j < 0 || j >= n || !binary_column(m, j)) continue;
    if (nd.flags2 & NODE2_NO_SYMMETRY) {
      p.nodes[node].flags2 |= NODE2_NO_SYMMETRY;
      return false;
    }
    const bool split = (nd.flags2 & NODE2_SPLIT) != 0;
    if (nd.mod.kind == MOD_INT_LB && split && !listed[j]) {
      listed[j] = 1;
      ones[(*nones)++] = j;
    }
    if (nd.mod.kind == MOD_INT_LB) state[j] = split ? ST_ONE : ST_RAISED;
    else if (nd.mod.kind == MOD_INT_UB && split) state[j] = ST_ZERO;
    else state[j] = ST_OTHER;
  }
  return true;
}

// Fixes column j to value (0 or 1) above the node when it is still free.
int fix_column(bnbdata *bnb, int node, int j, int value, int *count) {
  const int k = bnb->ip.intmap[j];
  if (k < 0 || bnb->ip.ilb[k] >= bnb->ip.iub[k]) return 0;
  if (value == 0 && bnb->ip.ilb[k] > 0) return 0;
  if (value == 1 && bnb->ip.iub[k] < 1) return 0;
  bnb->ip.iflags[k] |= IPF_TREE_CHANGED;
  const int parent_before = bnb->pool.nodes[node].parent;
  int out = -1;
  if (make_node_mod_bound(node, value == 0 ? 1 : 0, j, value, bnb, &out, 0.0, 0, 0, 1, 1))
    return ZQERR_OUT_OF_MEMORY;
  // A new side node above the node records the fixing; it waits in no heap.
  const int side = bnb->pool.nodes[node].parent;
  if (side != parent_before && side >= 0) {
    bnb->pool.nodes[side].mod.extra = -1;
    bnb->pool.nodes[side].flags |= NODE_SIDE;
  }
  ++*count;
  return 0;
}

}  // namespace

int bnb_orbital_fixing(bnbdata *bnb, int *count) {
  *count = 0;
  const SymInfo *info = static_cast<const SymInfo *>(bnb->syminfo);
  const int node = bnb->cur_node;
  if (!info || bnb->ip.nbin == 0 || node < 0 || bnb->pool.nodes[node].parent < 0) return 0;
  const int n = bnb->model->nvars;
  if (info->ncols != n) return 0;  // the result belongs to another column set
  if (int rc = ensure_work(bnb, 10 * n + 1)) return rc;
  int *state = bnb->iwork, *starts = state + n, *members = starts + n + 1;
  int *ones = members + n, *work = ones + n;
  for (int j = 0; j < n; ++j) state[j] = ST_FREE, members[j] = 0;
  int nones = 0;
  if (!read_path(bnb, node, state, ones, &nones, members)) return 0;
  int norb = 0;
  if (int rc = ZQIgetStabilizerOrbits(info, ones, nones, work, 3 * n, members, starts, &norb))
    return rc;
  if (norb == n) {
    bnb->pool.nodes[node].flags2 |= NODE2_NO_SYMMETRY;
    return 0;
  }
  const ZQmodel *m = bnb->model;
  for (int k = 0; k < norb; ++k) {
    const int b = starts[k], e = starts[k + 1];
    if (e - b < 2) continue;
    bool candidate = true, zero = false, raised = false;
    for (int t = b; t < e && candidate; ++t) {
      const int j = members[t];
      candidate = state[j] != ST_ONE && binary_column(m, j);
      zero = zero || state[j] == ST_ZERO || state[j] == ST_OTHER;
      raised = raised || state[j] == ST_RAISED;
    }
    if (!candidate) continue;
    for (int pass = 0; pass < 2; ++pass) {
      if ((pass == 0 && !zero) || (pass == 1 && !raised)) continue;
      for (int t = b; t < e; ++t)
        if (state[members[t]] == ST_FREE)
          if (int rc = fix_column(bnb, node, members[t], pass, count)) return rc;
    }
  }
  return 0;
}

int bnb_orbital_fixing_node(bnbdata *bnb, int node, int *resolve) {
  *resolve = 0;
  const int saved = bnb->cur_node;
  bnb->cur_node = node;
  int count = 0;
  const int rc = bnb_orbital_fixing(bnb, &count);
  bnb->cur_node = saved;
  if (rc || count == 0) return rc;
  // The relaxation point must lie within the fixed bounds, else solve again.
  const double *x = bnb->relax.x;
  for (int k = 0; k < bnb->ip.nint && x; ++k) {
    const int j = bnb->ip.intlist[k];
    if (x[j] < bnb->ip.ilb[k] - 1e-9 || x[j] > bnb->ip.iub[k] + 1e-9) {
      *resolve = 1;
      break;
    }
  }
  return 0;
}
