// Fixing branching candidates by implications before a node is branched:
// every fractional integer column of the node's relaxation is asked whether
// the rows it meets, with the node's bounds and the cutoff, imply new bounds
// for it (bnb_ip_fix_j). A candidate that becomes fixed, or whose floor no
// longer splits its new range in two, leaves the list; every changed bound
// is recorded at the node (folded into the path node that already changes
// that bound, a bin-node entry for a 0/1 column, else a side node above the
// node) or tree-wide at the root. The passes repeat while they fix something;
// after a fixing, a dual-feasible last relaxation also fixes by its reduced
// costs.
//
// The list is the branching step's three parallel arrays (column, signed
// fraction, value truncated toward zero); a removed entry is swapped with the
// last one and the list shortened.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/tree.h"

namespace {

void drop_entry(int i, int *n, int *cols, double *fracs, int *ints) {
  const int last = --*n;
  std::swap(cols[i], cols[last]);
  std::swap(fracs[i], fracs[last]);
  std::swap(ints[i], ints[last]);
}

// The floor of a candidate's value (the truncated value of a negative value
// lies above it).
int floor_of(double f, int I) { return f >= 0 ? I : I - 1; }

bool fixed_at(const bnbdata *bnb, int j) {
  const int k = bnb->ip.intmap[j];
  return bnb->ip.ilb[k] == bnb->ip.iub[k];
}

// The single candidate left keeps a floor inside [L, U): its value is moved
// to the nearest split the new range allows.
void move_into_range(int i, double *fracs, int *ints, int L, int U) {
  const double f = fracs[i];
  int fl = floor_of(f, ints[i]);
  const double frac = f >= 0 ? f : 1 + f;
  if (fl < L) fl = L;
  if (fl >= U) fl = U - 1;
  ints[i] = fl;
  fracs[i] = frac;
}

// Conflict-graph fixing from a 0/1 column whose bound moved. -1 infeasible,
// -2 exhausted, else the fixings made.
int cgraph_follow(bnbdata *bnb, int node, int c) {
  if (!(bnb->prelevel_tree & 0x80) || !bnb->cgraph || !bnb->iwork || bnb->lb[c] != 0.0 ||
      bnb->ub[c] != 1.0)
    return 0;
  int g = 0;
  if (bnb_cgraph_fixing(bnb, c, bnb->iwork, node, &g, bnb->lb, bnb->ub, nullptr, nullptr, nullptr,
                        nullptr))
    return -2;
  return g;
}

}  // namespace

int node_check_frac_list(bnbdata *bnb, int node, int *n, int *cols, double *fracs, int *ints,
                         const int *lomark, const int *upmark, int *recorded) {
  const int n0 = *n;
  bool graph_fixed = false;
  for (int i = 0; i < *n;) {
    const int c = cols[i], k = bnb->ip.intmap[c];
    if (k < 0 || fixed_at(bnb, c)) {
      drop_entry(i, n, cols, fracs, ints);
      continue;
    }
    int L = bnb->ip.ilb[k], U = bnb->ip.iub[k];
    const int r = bnb_ip_fix_j(bnb, c, 0, &L, &U, nullptr);
    if (fixed_at(bnb, c)) {
      drop_entry(i, n, cols, fracs, ints);
      continue;
    }
    if (r == -1) return -1;
    if (r < 1 || r > 3) {
      ++i;
      continue;
    }
    bool keep = false, record = true;
    if (r == 3) {
      const int fl = floor_of(fracs[i], ints[i]);
      keep = L <= fl && fl + 1 <= U;
      if (!keep && *n == 1) {
        keep = true;
        if (U <= L) record = false;  // no split left: the present bounds stand
        else move_into_range(i, fracs, ints, L, U);
      }
    }
    if (record) {
      const int lo = std::max(L, bnb->ip.ilb[k]), up = std::min(U, bnb->ip.iub[k]);
      const int rc = change_int_bounds(bnb, c, lo, up, lomark, upmark, node, 0, -1);
      if (rc == -2) return -2;
      if (rc > 0) ++*recorded;
      if (rc > 0 && std::fabs(fracs[i]) > 1e-4) {
        const int g = cgraph_follow(bnb, node, c);
        if (g < 0) return g;
        graph_fixed = graph_fixed || g > 0;
        *recorded += g;
      }
    }
    if (keep) ++i;
    else drop_entry(i, n, cols, fracs, ints);
  }
  if (graph_fixed) {
    for (int i = 0; i < *n;) {
      if (fixed_at(bnb, cols[i])) drop_entry(i, n, cols, fracs, ints);
      else ++i;
    }
  }
  return n0 - *n;
}

int check_fixe_fracs(bnbdata *bnb, int *n, int *cols, double *fracs, int *ints, int node,
                     int *out_fixed) {
  *out_fixed = 0;
  const bool at_root = node < 0 || bnb->pool.nodes[node].parent < 0;
  const int target = at_root ? -1 : node;
  std::vector<int> marks;
  int *lomark = nullptr, *upmark = nullptr;
  if (!at_root && bnb->ip.nint > bnb->ip.nbin) {
    marks.assign(2 * static_cast<size_t>(bnb->ip.nint), 0);
    if (bnb_setup_node_markers(bnb, node, marks.data(), marks.data() + bnb->ip.nint, nullptr, 0, 1,
                               0) < 0)
      return -1;
    lomark = marks.data();
    upmark = marks.data() + bnb->ip.nint;
  }
  int sum = 0, r, recorded = 0;
  do {
    r = node_check_frac_list(bnb, target, n, cols, fracs, ints, lomark, upmark, &recorded);
    if (r == -2) return -2;
    if (r > 0) sum += r;
  } while (r >= 1 && *n > 0);
  *out_fixed = recorded > 0;
  if (r < 0) return -1;
  if (*out_fixed && bnb_update_bounds_stack(bnb, nullptr)) return -2;
  // Fixings change what the last relaxation's reduced costs prove: with a
  // dual-feasible answer, fix by them below the node as well, and drop the
  // candidates that this fixes or whose floor no longer splits their range.
  const solution &rx = bnb->relax;
  if (sum >= 1 && rx.redcost && rx.ncols == bnb->lp.n &&
      bnb->lp_dual_infeas < std::min(bnb->feas_tol, 1e-6)) {
    const int g =
        bnb_try_fixe_on_tree_use_dual(bnb, rx.redcost, target, lomark, upmark, rx.dualobj);
    if (g < 0) return -1;
    if (g > 0) {
      for (int i = 0; i < *n;) {
        const int k = bnb->ip.intmap[cols[i]];
        const int fl = floor_of(fracs[i], ints[i]);
        const bool out = k < 0 || bnb->ip.ilb[k] == bnb->ip.iub[k] ||
                         (fl >= 0 && (fl < bnb->ip.ilb[k] || fl >= bnb->ip.iub[k]));
        if (out)
          drop_entry(i, n, cols, fracs, ints);
        else
          ++i;
      }
    }
  }
  return sum;
}
