// Services of the scan-back search and of the reduced-problem heuristics:
// the climb that looks for the ancestor at which a conflict lies
// (find_scan_back_node, check_node), the marks of the columns related to a
// 0/1 column through set rows and the conflict graph (scan_col_for_gub_rel),
// and the bracket that makes equality-like inequality rows equalities while a
// heuristic runs (bnb_setup_sc_constrains / bnb_restore_sc_constrains).
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cgraph.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

// The range test comes first, so a negative or cut-row index is rejected before intmap is read.
bool integer_col(const bnbdata *bnb, int j) {
  return j >= 0 && j < bnb->lp.n && bnb->ip.intmap[j] >= 0;
}

bool zero_one(const bnbdata *bnb, int j) { return bnb->lb[j] == 0.0 && bnb->ub[j] == 1.0; }

}  // namespace

// Returns 1 when the change that created the node touches no marked column, so the climb may go on
// to its parent. The attached bound list is tested first, then the node's own modification.
int check_node(int node, bnbdata *bnb, const int *marks) {
  const NodePool &p = bnb->pool;
  const Node &nd = p.nodes[node];
  for (int e = nd.binhead; e >= 0; e = p.bin_nodes[e].next) {
    const int code = p.bin_nodes[e].code;
    if (code >= bnb->lp.n) continue;
    // A negative code is the complement of a column: -6 stands for column 5.
    const int j = code >= 0 ? code : ~code;
    if (integer_col(bnb, j) && marks[j]) return 0;
  }
  switch (nd.mod.kind) {
    case MOD_INT_UB:
    case MOD_INT_LB:
      return !(integer_col(bnb, nd.mod.index) && marks[nd.mod.index]);
    // Row and cut changes cannot be tested against column marks, so they always stop the climb.
    case MOD_ROWTYPE:
    case MOD_CUT_LE:
    case MOD_CUT_GE:
    case MOD_CUT_EQ:
      return 0;
    default:
      return 1;
  }
}

// Climbs from start while each node's change is unrelated to the marked columns. The result is the
// highest node reached that has both child flags, and out_child is the child on the path below it;
// with no such node, start is returned and out_child stays -2.
int find_scan_back_node(bnbdata *bnb, int n, const int *cols, const double *values,
                        double threshold, int start, int *out_child) {
  *out_child = -2;
  if (start < 0) return -1;
  int *marks = bnb->iwork2;
  if (!marks) return start;
  for (int t = 0; t < n; ++t) {
    const int j = cols[t];
    // iwork2 must be all zero on entry. Columns already fixed in the tree are left unmarked, as
    // are values within the threshold.
    if (std::fabs(values[j]) > threshold && bnb->lb[j] != bnb->ub[j]) marks[j] = t + 1;
  }
  const NodePool &p = bnb->pool;
  int result = start, prev = start, cur = start;
  while (p.nodes[cur].parent >= 0 && check_node(cur, bnb, marks)) {
    prev = cur;
    cur = p.nodes[cur].parent;
    if ((p.nodes[cur].flags & NODE_CHILD1) && (p.nodes[cur].flags & NODE_CHILD2)) {
      result = cur;
      *out_child = prev;
    }
  }
  for (int t = 0; t < n; ++t) marks[cols[t]] = 0;
  return result;
}

// The size of a mark tells which literal of j the relation comes from (1 for j, 2 for its
// complement) and the sign tells the side of the other column. Marks are not cleared here, and
// later writes replace earlier ones.
void scan_col_for_gub_rel(int j, bnbdata *bnb, int *col_marks, int *row_marks) {
  if (!zero_one(bnb, j) || !bnb->lp.acol || !bnb->lp.arow) return;
  const lmat *ac = bnb->lp.acol, *ar = bnb->lp.arow;
  for (int t = ac->starts[j]; t < ac->starts[j + 1]; ++t) {
    const int r = ac->indices[t];
    const int type = bnb->lp.rowclass[r];
    if (type != RCLS_SETPACK && type != RCLS_SWITCHK && type != RCLS_SETPACK_R) continue;
    const double a = ac->values[t];
    // Orients the row as a <= row, so one sign test serves both directions.
    const int o = (type == RCLS_SETPACK_R || bnb->lp.rowtype[r] < 0) ? -1 : 1;
    const bool neg = o * a <= 0;
    const bool plant_unit = type == RCLS_SWITCHK && std::fabs(a) == 1.0;
    if (!plant_unit && row_marks) row_marks[r] = neg ? 2 : 1;
    for (int e = ar->starts[r]; e < ar->starts[r + 1]; ++e) {
      const int h = ar->indices[e];
      if (h == j) continue;
      const double b = ar->values[e];
      // With x1 + x2 + x3 - 3y <= 0, starting from x1 marks only y, with -1; starting from y marks
      // every x with 2.
      if (plant_unit && std::fabs(b) <= 1.5) continue;
      const int base = neg ? 2 : 1;
      col_marks[h] = b * o < 0 ? -base : base;
    }
  }
  const cgraph *g = static_cast<const cgraph *>(bnb->cgraph);
  if (!g) return;
  const int n = bnb->lp.n;
  // Literals from n upwards are complements, so j + n gives the relations of size 2.
  for (int lit : {j, j + n}) {
    for (int s = g->head[lit]; s >= 0; s = g->next[s]) {
      const int other = g->target[s];
      const int h = other < n ? other : other - n;
      if (!zero_one(bnb, h)) continue;
      const int base = lit == j ? 1 : 2;
      col_marks[h] = other < n ? base : -base;
    }
  }
}

// Only the working model is changed. lp.rowtype keeps the direction, which the restore below reads
// back.
void bnb_setup_sc_constrains(bnbdata *bnb) {
  for (int i = 0; i < bnb->lp.m; ++i) {
    const int t = bnb->lp.rowtype[i];
    if ((bnb->lp.rowflags[i] & ROWF_EQLIKE) && (t == 1 || t == -1)) {
      const char e = 'E';
      ZQmodifyConstraintType(bnb->model, 1, &i, &e);
    }
  }
}

// Uses the same row test as the setup, so both must select the same rows. Returns 1 when at least
// one row was reset.
int bnb_restore_sc_constrains(bnbdata *bnb) {
  int any = 0;
  for (int i = 0; i < bnb->lp.m; ++i) {
    const int t = bnb->lp.rowtype[i];
    if ((bnb->lp.rowflags[i] & ROWF_EQLIKE) && (t == 1 || t == -1)) {
      const char c = t <= 0 ? 'G' : 'L';
      ZQmodifyConstraintType(bnb->model, 1, &i, &c);
      any = 1;
    }
  }
  return any;
}
