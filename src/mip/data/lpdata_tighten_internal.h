// Helpers shared by the bound-tightening sources of the lpdata working
// record: the candidate search over a column's rows and the objective, and
// the confirmation that recomputes a doubtful source row from scratch. Not
// used outside src/mip/data/.
#pragma once

#include <cmath>
#include <vector>

#include "mip/data/lpdata.h"
#include "mip/data/lpdata_tighten.h"

namespace lpd {

// What a tightening call reads besides the column.
struct tig_ctx {
  lpdata *lp;
  const double *lb, *ub, *rhs;          // current real bounds and right-hand sides
  const int *intmap, *ilb, *iub;        // integer view (all three or none)
  const int *mask;                      // columns left out of recomputations, or null
  double A, B;                          // objective limits (A <= c x + f <= B when minimising)
  int with_obj;                         // use the objective as one more row
};

// The column whose bounds are sought.
struct tig_col {
  int j;          // column
  double l, u;    // its current bounds (integer bounds as doubles for integer columns)
  bool fl, fu;    // whether they count as finite
  bool integer;   // integer rules (fixed coefficient threshold, no tightening test)
  double objtol;  // objective threshold (1e-6 continuous, the caller's tol integer)
};

// Best implied bounds over the column's entries and the objective
// (candidates only; nothing confirmed).
void find_imply_bounds(const tig_ctx &c, const tig_col &col, lpdata_implied *out);
// Confirms or withdraws the candidates by recomputing doubtful sources.
void recal_new_bounds(const tig_ctx &c, const tig_col &col, lpdata_implied *r);
// True when no source of a column with both bounds finite can offer a bound
// beyond the column's own, by a margin far above the rounding of the
// candidate arithmetic: find_imply_bounds would then offer nothing that
// recal_new_bounds examines or a caller applies. False as well when a source
// would first be set up again (unsafe activity bounds), so that the full
// search does that as before.
bool column_quiet(const tig_ctx &c, const tig_col &col);

// What one sweep has learnt of its sources for 0/1 columns (bounds 0 and 1),
// so that column_quiet_01 reads a row once rather than once per column. Per
// row, pass[i] is the largest |a| found quiet and loud[i] the smallest found
// not quiet; the objective likewise by |c_j|. The answers stand only while
// the activity bounds, flags and objective limits stay as they were: reset()
// after anything may have changed them (any column that was not quiet).
struct quiet_memo {
  std::vector<double> pass, loud;
  double obj_pass = -1.0, obj_loud = HUGE_VAL;
  void reset(int m);
};
// column_quiet for a 0/1 column (col.l == 0, col.u == 1, integer) through
// the memo, which must be sized for the record's rows.
bool column_quiet_01(const tig_ctx &c, const tig_col &col, quiet_memo &q);

}  // namespace lpd
