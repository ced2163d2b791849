// Shared pieces of the covering and packing rewrites of rows with
// continuous or integer columns: the row read in a direction and shifted to
// its columns' bounds (every coefficient a weight above 0 over a column
// y >= 0), the weight statistics both rewrites start from, the sorted
// records of the small columns and the write-back of a rewrite.
#pragma once

#include <vector>

#include "mip/presolve/mip_coef_stages.h"

namespace rowtight {

constexpr double kInfRange = 1e300;  // range of a column with an infinite bound

// A kept list lends its storage to a row's list for one call and takes it
// back at the end (no kept list: nothing happens).
struct lent_list {
  std::vector<tight_col> *keep;
  std::vector<tight_col> &list;
  lent_list(std::vector<tight_col> *k, std::vector<tight_col> &l) : keep(k), list(l) {
    if (keep) list.swap(*keep);
  }
  ~lent_list() {
    if (keep) keep->swap(list);
  }
  lent_list(const lent_list &) = delete;
  lent_list &operator=(const lent_list &) = delete;
};

// The shifted row sum p_j y_j (>= or <=) h.
struct tight_row {
  int row = -1;
  int dir = 1;                 // the row is read as dir times itself
  bool eq = false;             // equality row
  double h = 0.0;              // dir * rhs minus the shifts
  std::vector<tight_col> c;    // listed columns in row order
  double pmin = 0.0, pmax = 0.0;    // smallest and largest weight
  double p2min = 0.0, p2max = 0.0;  // smallest other than pmin, largest other than pmax
  int nint = 0;                // integer columns
  int nunit = 0;               // integer columns with range 1
};

// The tolerances both rewrites use.
struct tight_tols {
  double tolM;  // max(1e-6, feas_tol): change and cover tolerance
  double e8;    // min(feas_tol, 1e-8): equal weights
};
tight_tols tols_of(const predata *pd);

// Lists row i read as dir times itself. false when a column lacks the
// bound its weight shifts it by, nothing is listed or h <= 0.
bool tight_setup(const predata *pd, int i, int dir, tight_row *t);

// A small column (weight below h) as a record of the cover rules.
struct small_rec {
  int pos;     // position in tight_row::c
  int len;     // the column's entry count (ties of equal weights)
  double w;    // weight
};
// The small columns (weight below `below`) sorted by ascending weight, ties
// within 1e-10 by ascending entry count.
std::vector<small_rec> sorted_small(const predata *pd, const tight_row &t, double below);

// Writes the new weights c[k].w with right-hand side rhs, both divided by
// scale, into row t.row; the row is reclassified and deleted when it became
// redundant. Returns the number of weights that became 0, or a stop status
// of the deletion (negative).
int tight_write(predata *pd, presize *ps, const tight_row &t, double rhs, double scale);

// Fixes listed column c at the bound it is shifted by. false: push failed.
bool fix_at_shift(predata *pd, presize *ps, const tight_col &c);

}  // namespace rowtight
