// Relation markers of one binary column for the tableau rows of the basis
// round.
//
// A binary k that sits in a set-packing row (classes 3 and 15) or in a
// row of unit binaries switched by one coefficient (class 6) fixes other
// columns of that row when it takes its "active" value, and the conflict
// graph records more such pairs. The markers write these facts down per
// column and per model row, so that the activity bounds of a tableau row
// can be tightened for the case that k is fixed (the corrections of the
// implication pass in cut_basis_bounds.cpp).
//
// Column marker: 1 k = 1 forces the column to 0, -1 k = 1 forces it to 1,
// 2 k = 0 forces it to 0, -2 k = 0 forces it to 1, 0 nothing known. Row
// marker: 1 k = 1 makes the row tight (its slack 0), 2 k = 0 does.
//
// In the row's orientation sigma (-1 for class 15 and for '>=' rows) a
// class-3/15 row reads "at most one literal true" over its free binaries
// (x_j for sigma a_j > 0, 1 - x_j otherwise), with the fixed columns moved
// into the right-hand side when the row was classified; a class-6 row reads
// "the unit literals plus K times the switch literal stay below K", so the
// switch literal at 1 clears every unit literal and a unit literal at 1
// clears the switch literal (unit literals among themselves tell nothing).
// Only binary terms read the markers; entries with a zero coefficient are
// not in the row and stay unmarked.
#include <cmath>
#include <cstdlib>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_basis.h"
#include "mip/pool/cgraph.h"

namespace {

constexpr int kClassSetPack = 3;    // set packing in its own orientation
constexpr int kClassSwitchK = 6;    // unit binaries switched by one coefficient
constexpr int kClassSetPackR = 15;  // set packing, reversed orientation

int stored_index(int v) { return v < 0 ? ~v : v; }

bool zero_one(const search_view &sv, const double *lb, const double *ub, int j) {
  return j < sv.ip->map_cap && sv.ip->intmap[j] >= 0 && lb[j] == 0.0 && ub[j] == 1.0;
}

// Marks the other columns of class row r in which k has coefficient l.
void mark_row(const search_view &sv, int k, int r, double l, int *colmark, int *rowmark) {
  const int cls = static_cast<unsigned char>(sv.lp->rowclass[r]);
  if (cls != kClassSetPack && cls != kClassSwitchK && cls != kClassSetPackR) return;
  const double sigma = (cls == kClassSetPackR || sv.lp->rowtype[r] < 0) ? -1.0 : 1.0;
  const bool positive = sigma * l > 0;
  const bool unit_of_switch_row = cls == kClassSwitchK && std::fabs(l) == 1.0;
  if (!unit_of_switch_row && rowmark) rowmark[r] = positive ? 1 : 2;
  const lmat *ar = sv.lp->arow;
  const int base = positive ? 1 : 2;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int j = stored_index(ar->indices[p]);
    const double m = ar->values[p];
    if (j == k || m == 0.0) continue;
    if (unit_of_switch_row && !(std::fabs(m) > 1.5)) continue;
    colmark[j] = sigma * m < 0 ? -base : base;
  }
}

}  // namespace

void zero_rmarker_marker_for_basrow(const search_view &sv, int e, const int *ind, int *colmark,
                                    int *rowmark) {
  const int n = sv.lp->n, m = sv.lp->m;
  for (int t = 0; t < e; ++t) {
    const int k = ind[t];
    if (k < n) colmark[k] = 0;
    else if (k - n < m && rowmark) rowmark[k - n] = 0;
  }
}

void scan_col_for_gub_rel2(int k, const search_view &sv, const double *lb, const double *ub,
                           int *colmark, int *rowmark) {
  const int n = sv.lp->n;
  const lmat *ac = sv.lp->acol;
  if (ac && sv.lp->arow && sv.lp->rowclass)
    for (int p = ac->starts[k]; p < ac->starts[k + 1]; ++p)
      if (ac->values[p] != 0.0)
        mark_row(sv, k, stored_index(ac->indices[p]), ac->values[p], colmark, rowmark);
  const cgraph *g = static_cast<const cgraph *>(*sv.cgraph);
  if (!g || g->n != n) return;
  // Literal k true excludes the neighbours; so does literal "k is 0".
  for (const int lit : {k, k + n}) {
    const int base = lit == k ? 1 : 2;
    for (int s = g->head[lit]; s >= 0; s = g->next[s]) {
      const int other = g->target[s];
      const int j = other < n ? other : other - n;
      if (j == k || !zero_one(sv, lb, ub, j)) continue;
      colmark[j] = other < n ? base : -base;
    }
  }
}
