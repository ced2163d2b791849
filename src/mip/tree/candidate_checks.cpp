// Checks after strong branching or cut-off fixing changed bounds at a node:
// further integer bounds that now follow are recorded at the node (for its
// whole subtree) or, with node -1, for the whole search.
//  - strong_check_frac_list asks the integer bound tightener of each listed
//    candidate for the bounds its rows imply;
//  - strong_check_gub_rows_invar walks the GUB rows and binary equality rows
//    of one changed column: a row the change uses up fixes its other
//    fractional members; a row that forces nothing nominates one member as
//    a further candidate.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

constexpr int kCgraphFixing = 0x80;  // prelevel_tree bit: conflict-graph fixing in the tree
constexpr double kNominateFloor = 0.1;
constexpr double kInfeasibleRest = -0.5;

bool binary(const bnbdata *b, int j) { return b->lb[j] == 0.0 && b->ub[j] == 1.0; }

// Model bound of one column after a tree-wide change.
void push_model_bound(bnbdata *b, int j, bool lower) {
  const double v = lower ? b->lb[j] : b->ub[j];
  if (lower && v > b->model->lb[j]) bnb_ZQmodifyLowerBounds(b, 1, &j, &v);
  if (!lower && v < b->model->ub[j]) bnb_ZQmodifyUpperBounds(b, 1, &j, &v);
}

// Records the integer bound v of column j (lower or upper) at node J (-1:
// the whole search). The count of changes (conflict-graph fixings
// included), -1 infeasible, -2 no node or entry to be had.
int record_bound(bnbdata *b, int J, int j, int v, bool lower, int *work) {
  const int k = b->ip.intmap[j];
  if (J < 0) {
    const int lo = lower ? v : b->ip.ilb[k], hi = lower ? b->ip.iub[k] : v;
    if (change_int_bounds(b, j, lo, hi, nullptr, nullptr, -1, 0, -1) < 0) return -2;
    push_model_bound(b, j, lower);
    return 1;
  }
  const modification &own = b->pool.nodes[J].mod;
  const bool folds = own.kind == (lower ? MOD_INT_LB : MOD_INT_UB) && own.index == j;
  if (!folds && binary(b, j)) {
    int e;
    if (node_get_freebinNode(&b->pool, &e)) return -2;
    b->pool.bin_nodes[e].code = lower ? j : ~j;
    int inf = 0;
    apply_bin_node_modification(e, b, 1, 1, &inf);
    b->pool.bin_nodes[e].next = b->pool.nodes[J].binhead;
    b->pool.nodes[J].binhead = e;
    int count = 1;
    if ((b->prelevel_tree & kCgraphFixing) && work && b->cgraph) {
      int g = 0;
      if (bnb_cgraph_fixing(b, j, work, J, &g, b->lb, b->ub, nullptr, nullptr, nullptr, nullptr))
        return -2;
      if (g < 0) return -1;
      count += g;
    }
    return count;
  }
  int out = -1;
  if (make_node_mod_bound(J, lower ? 0 : 1, j, v, b, &out, -1e30, 1, 0, 1, 1)) return -2;
  return 1;
}

// Adds a recording result to the count; false when it ends the call.
bool add(int got, int *count) {
  if (got < 0) {
    *count = got;
    return false;
  }
  *count += got;
  return true;
}

bool free_int(const bnbdata *b, int k) {
  const int i = b->ip.intmap[k];
  return i >= 0 && b->ip.ilb[i] != b->ip.iub[i];
}

// Fixes every free fractional member of row r (coefficients times w) to its
// zero side. False when a recording ends the call.
bool fix_members(bnbdata *b, int r, double w, int J, int *work, int *count) {
  const lmat *ar = b->lp.arow;
  const double H = b->inttol;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int k = ar->indices[q];
    const double x = b->relax.x[k];
    if (!free_int(b, k) || x < H || x > 1 - H) continue;
    const bool up = w * ar->values[q] > 0;
    if (!add(record_bound(b, J, k, up ? 0 : 1, !up, work), count)) return false;
  }
  return true;
}

// The member of row r to try next: the first fractional one of a GUB row
// replaced by a later one nearer to an integer (above 0.1), the most
// fractional one of a binary row.
int nominee(const bnbdata *b, int r, bool gub) {
  const lmat *ar = b->lp.arow;
  const double H = b->inttol;
  int pick = -1;
  double fp = 0;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int k = ar->indices[q];
    const double x = b->relax.x[k];
    if ((b->iwork2 && b->iwork2[k]) || !free_int(b, k) || x < H || x > 1 - H) continue;
    const double f = std::min(x, 1 - x);
    if (gub ? pick < 0 || (f > kNominateFloor && f < fp) : f > 0 && (pick < 0 || f > fp))
      pick = k, fp = f;
  }
  return pick;
}

// The residual of a binary row (w times rhs less the fixed members) and
// the counts of its free members by sign.
double binary_row_rest(const bnbdata *b, int r, double w, int *P, int *Q) {
  const lmat *ar = b->lp.arow;
  double R = w * b->rhs[r];
  *P = *Q = 0;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int k = ar->indices[q];
    const double a = w * ar->values[q];
    const int i = b->ip.intmap[k];
    if (i < 0) R -= a * b->lb[k];
    else if (b->ip.ilb[i] == b->ip.iub[i]) R -= a * b->ip.ilb[i];
    else (a > 0 ? *P : *Q) += 1;
  }
  return R;
}

void clear_marks(bnbdata *b, const int *len, const int *list) {
  if (!list || !b->iwork2) return;
  for (int t = 0; t < *len; ++t) b->iwork2[list[t]] = 0;
}

}  // namespace

int strong_check_frac_list(bnbdata *bnb, int node, int skip, int n, const int *cols,
                           const int * /*floors*/, int *work) {
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const int j = cols[i];
    if (i == skip || j < 0 || !free_int(bnb, j)) continue;
    int nlb = 0, nub = 0, unused = 0;
    const int r = bnb_ip_fix_j(bnb, j, 0, &nlb, &nub, &unused);
    if (r == 0) continue;
    if (r < 0) return -1;
    const int k = bnb->ip.intmap[j];
    if (nlb != bnb->ip.ilb[k] && !add(record_bound(bnb, node, j, nlb, true, work), &count))
      return count;
    if (nub != bnb->ip.iub[k] && !add(record_bound(bnb, node, j, nub, false, work), &count))
      return count;
  }
  return count;
}

int strong_check_gub_rows_invar(bnbdata *bnb, int j, int node, int *work, int *nlist, int *list) {
  const lpdata &lp = bnb->lp;
  if (!lp.acol || !lp.arow || !bnb->relax.x || bnb->ip.intmap[j] < 0) return 0;
  const int k = bnb->ip.intmap[j];
  int count = 0;
  for (int t = lp.acol->starts[j]; t < lp.acol->starts[j + 1]; ++t) {
    const int r = lp.acol->indices[t];
    const int type = lp.rowtype[r], cls = lp.rowclass[r];
    const bool gub = cls == RCLS_SETPACK || cls == RCLS_SETPACK_R;
    if (!((type == 0 && (gub || cls == RCLS_BIN_UNIT)) || ((type == 1 || type == -1) && gub)))
      continue;
    double w = cls == RCLS_SETPACK_R || type == -1 ? -1.0 : 1.0;
    const double aj = w * lp.acol->values[t];
    bool forces = false;
    if (!gub) {
      int P = 0, Q = 0;
      double R = binary_row_rest(bnb, r, w, &P, &Q);
      bool open = Q > 0 && P > 0;
      if (Q > 0 && P == 0) w = -w, R = -R;
      if (!open && std::fabs(R) <= bnb->zero_tol) forces = true;
      else if (!open && R < kInfeasibleRest) count = -1;
      if (count < 0) break;
    } else {
      forces = (aj > 0 && bnb->ip.ilb[k] == 1) || (aj < 0 && bnb->ip.iub[k] == 0);
    }
    if (forces) {
      if (!fix_members(bnb, r, w, node, work, &count)) break;
      continue;
    }
    if (!list) continue;
    const int c = nominee(bnb, r, gub);
    if (c < 0) continue;
    list[(*nlist)++] = c;
    if (bnb->iwork2) bnb->iwork2[c] = *nlist;
  }
  if (nlist) clear_marks(bnb, nlist, list);
  return count;
}
