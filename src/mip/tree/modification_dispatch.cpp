// Applying and undoing a node's changes: the node's own modification,
// dispatched by its kind to the per-kind routines, and its bin-node list of
// binary fixings and row equalities. A root's own modification is never
// applied. Undo runs in the reverse order of apply (own change first, then the
// list). Infeasible integer changes are counted, never prevented.
#include "mip/bnb/bnbdata.h"
#include "mip/tree/tree.h"

namespace {

// Applies one modification record; returns 1 for an infeasible integer change.
int apply_mod(modification *m, bnbdata *bnb, int queue, int clip) {
  // Only the two integer bound routines receive this, so every other kind reports 0.
  int inf = 0;
  switch (m->kind) {
    case MOD_INT_UB: upperbound_apply(m, bnb, queue, clip, &inf); break;
    case MOD_INT_LB: lowerbound_apply(m, bnb, queue, clip, &inf); break;
    case MOD_RHS: rhs_apply(m, bnb); break;
    case MOD_GUB: gubbound_apply(m, bnb, queue, clip); break;
    case MOD_ROWTYPE: contype_apply(m, bnb); break;
    case MOD_CONT_UB: upperbound_cont_apply(m, bnb); break;
    case MOD_CONT_LB: lowerbound_cont_apply(m, bnb); break;
    case MOD_CUT_LE: contype_apply_le(m, bnb); break;
    case MOD_CUT_GE: contype_apply_ge(m, bnb); break;
    case MOD_CUT_EQ: contype_apply_eq(m, bnb); break;
    // The coefficient routines take clip as their record flag: when nonzero, they store the
    // coefficient found in the model as the old value and may rewrite the new one.
    case MOD_COEF_GE: coe_apply_ge(m, bnb, clip); break;
    case MOD_COEF_LE: coe_apply_le(m, bnb, clip); break;
    default: break;  // kinds 0, 4, 6, 13, 14 and anything outside 0..16
  }
  return inf;
}

void undo_mod(modification *m, bnbdata *bnb, int queue, int clip) {
  switch (m->kind) {
    case MOD_INT_UB: upperbound_undo(m, bnb, queue, clip); break;
    case MOD_INT_LB: lowerbound_undo(m, bnb, queue, clip); break;
    case MOD_RHS: rhs_undo(m, bnb); break;
    case MOD_GUB: gubbound_undo(m, bnb, queue, clip); break;
    case MOD_ROWTYPE: contype_undo(m, bnb); break;
    case MOD_CONT_UB: upperbound_cont_undo(m, bnb); break;
    case MOD_CONT_LB: lowerbound_cont_undo(m, bnb); break;
    // One routine serves all three kinds because it only deactivates the cut; it does not touch
    // the right-hand side or sense that the apply wrote.
    case MOD_CUT_LE:
    case MOD_CUT_GE:
    case MOD_CUT_EQ: contype_undo_gcons(m, bnb); break;
    case MOD_COEF_GE: coe_undo_ge(m, bnb, clip); break;
    case MOD_COEF_LE: coe_undo_le(m, bnb, clip); break;
    default: break;
  }
}

// The modification a bin-node entry stands for.
modification entry_mod(const bnbdata *bnb, int code) {
  modification m{};
  const int n = bnb->lp.n;
  // This test must come first, since row codes are also >= 0. With n = 10, code 12 means row 2,
  // code 4 raises column 4 to 1, and code -5 lowers column 4 (~-5) to 0.
  if (code >= n) {
    m.kind = MOD_ROWTYPE;
    m.index = code - n;
    // contype_apply maps 0 to the letter 'E', which makes the row an equality.
    m.new_value = 0;
  } else if (code >= 0) {
    m.kind = MOD_INT_LB;
    m.index = code;
    m.old_value = 0;
    m.new_value = 1;
  } else {
    m.kind = MOD_INT_UB;
    m.index = ~code;
    m.old_value = 1;
    m.new_value = 0;
  }
  return m;
}

// A row entry acts only on inequality rows that are not already taken as equalities.
bool row_entry_acts(const bnbdata *bnb, int row) {
  const int t = bnb->lp.rowtype[row];
  return (t == LPD_ROW_LE || t == LPD_ROW_GE) && !(bnb->lp.rowflags[row] & ROWF_EQLIKE);
}

void undo_entry(bnbdata *bnb, int code, int queue, int clip) {
  modification m = entry_mod(bnb, code);
  if (m.kind == MOD_ROWTYPE) {
    // Apply uses the same test, so a row it passed over is left alone here too.
    if (!row_entry_acts(bnb, m.index)) return;
    m.old_value = bnb->lp.rowtype[m.index];
    contype_undo(&m, bnb);
  } else if (bnb->lb[m.index] != bnb->ub[m.index]) {
    // Apply also skips a column whose lb equals ub, so the two directions match only while lb and
    // ub stay the same in between.
    if (m.kind == MOD_INT_LB) lowerbound_undo(&m, bnb, queue, clip);
    else upperbound_undo(&m, bnb, queue, clip);
  }
}

// Row codes come back unchanged; being n or more, they never equal a column number.
int entry_column(const bnbdata *bnb, int code) {
  return code >= bnb->lp.n ? code : code >= 0 ? code : ~code;
}

}  // namespace

// Returns 1 when the entry turned out redundant and the caller may drop it. The record starts with
// different old and new values (0 and 1), so they can be equal only if the bound routine rewrote
// them.
int apply_bin_node_modification(int entry, bnbdata *bnb, int queue, int clip,
                                 int *out_infeasible) {
  // A local record built from the code: whatever the bound routine writes into it is lost on
  // return.
  modification m = entry_mod(bnb, bnb->pool.bin_nodes[entry].code);
  if (out_infeasible) *out_infeasible = 0;
  if (m.kind == MOD_ROWTYPE) {
    if (row_entry_acts(bnb, m.index)) contype_apply(&m, bnb);
    return 0;
  }
  const int j = m.index;
  if (bnb->lb[j] == bnb->ub[j]) return 0;
  int inf = 0;
  if (m.kind == MOD_INT_LB) lowerbound_apply(&m, bnb, queue, clip, &inf);
  else upperbound_apply(&m, bnb, queue, clip, &inf);
  if (out_infeasible) *out_infeasible = inf;
  return (clip && m.new_value == m.old_value) ? 1 : 0;
}

int apply_bin_modification(int node, bnbdata *bnb, int queue, int clip) {
  NodePool &pool = bnb->pool;
  int count = 0, prev = -1;
  for (int e = pool.nodes[node].binhead; e >= 0;) {
    // Read before the call below can lead to freeing the entry, because the free list reuses the
    // next field.
    const int next = pool.bin_nodes[e].next;
    int inf = 0;
    const int redundant = apply_bin_node_modification(e, bnb, queue, clip, &inf);
    count += inf;
    if (redundant) {
      // On removal prev stays put. For a list 7, 3, 9 with 3 redundant, entry 7 is linked to 9 and
      // remains prev for the next step.
      if (prev < 0) pool.nodes[node].binhead = next;
      else pool.bin_nodes[prev].next = next;
      node_free_binNode(&pool, e);
    } else {
      prev = e;
    }
    e = next;
  }
  return count;
}

void undo_bin_modification(int node, bnbdata *bnb, int queue, int clip) {
  const NodePool &pool = bnb->pool;
  // Entries that apply unlinked as redundant are no longer met here.
  for (int e = pool.nodes[node].binhead; e >= 0; e = pool.bin_nodes[e].next)
    undo_entry(bnb, pool.bin_nodes[e].code, queue, clip);
}

int apply_modification(int node, bnbdata *bnb, int queue, int clip, int withlist) {
  int count = withlist ? apply_bin_modification(node, bnb, queue, clip) : 0;
  Node &nd = bnb->pool.nodes[node];
  // Only -1 marks a root; a detached seed node (parent -2) does get its own change applied.
  if (nd.parent != -1) count += apply_mod(&bnb->pool.nodes[node].mod, bnb, queue, clip);
  return count;
}

void undo_modification(int node, bnbdata *bnb, int queue, int clip, int withlist) {
  undo_mod(&bnb->pool.nodes[node].mod, bnb, queue, clip);
  if (withlist) undo_bin_modification(node, bnb, queue, clip);
}

void undo_modification_j(int node, bnbdata *bnb, int queue, int clip, int withlist, int j) {
  modification &m = bnb->pool.nodes[node].mod;
  // The kind test matters because index is a row number for other kinds, and row 5 must not pass
  // for column 5.
  if ((m.kind == MOD_INT_UB || m.kind == MOD_INT_LB) && m.index == j)
    undo_mod(&m, bnb, queue, clip);
  if (withlist) undo_bin_modification_j(node, bnb, queue, clip, j);
}

void undo_bin_modification_j(int node, bnbdata *bnb, int queue, int clip, int j) {
  const NodePool &pool = bnb->pool;
  for (int e = pool.nodes[node].binhead; e >= 0; e = pool.bin_nodes[e].next)
    if (entry_column(bnb, pool.bin_nodes[e].code) == j)
      undo_entry(bnb, pool.bin_nodes[e].code, queue, clip);
}
