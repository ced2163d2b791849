// Shared state of the implied variable-bound set-ups (full, in-round refresh
// and link-only), internal to the cut_ivbnd files.
//
// The three set-ups run the same row rules with small differences: the full
// set-up writes the per-row arrays (switching literal, binary position, row
// marks) and may use the activity-based GUB rule, the refresh between
// re-solves only adds or replaces links in the tables it was handed, and the
// link-only set-up of the tree's disaggregation sees nothing but the two link
// tables, the bounds and the right-hand sides (its other pointers may be
// null): the rules ask the mode what they may write.
#pragma once

#include "mip/cuts/cuts.h"

namespace ivbnd {

enum class mode : int {
  full,     // setup_ivbnd2: every table and row array
  loop,     // setup_ivbnd_loop: links and coefficients only, rules as refreshed
  reduced,  // setup_ivbnd_reduced: the two link tables only
};

constexpr double kInf28 = 1e28;  // bounds at or beyond are infinite
constexpr double kBig = 1e8;     // link bounds and ratios beyond are too loose to use

struct setup {
  // Inputs.
  const search_view *sv;  // the search (rows, classes, integer map)
  cutgenar *cg;        // tables written; in the reduced mode only links, bounds, rhs
  const double *x;     // relaxation point
  int n;               // columns
  mode md;             // which set-up runs
  // Results.
  bool made_lb;        // an entry went into ivlb_coef
  bool made_ub;        // an entry went into ivub_coef
  signed char *kind;   // [m] row kinds for the row order (full mode), else null
};

// One row in sense-normalised reading.
struct row_terms {
  int i, s, first, end;  // row, sense sign, arow range
  double b;              // rhs with fixed columns moved out
};

bool binary(const setup &S, int j);
inline bool unfixed(const setup &S, int j) { return S.cg->col_lb[j] != S.cg->col_ub[j]; }
// Value of a literal code at the point.
inline double literal_value(const setup &S, int code) {
  return code <= S.n ? S.x[code - 1] : 1.0 - S.x[code - S.n - 1];
}
// Column of a literal code (1..2n).
inline int literal_column(int code, int n) { return code <= n ? code - 1 : code - n - 1; }

// Row rules; each reads the row in its sense and writes what its mode allows.
void rule_class12(setup &S, const row_terms &r);
void rule_class17(setup &S, const row_terms &r);
void rule_class33(setup &S, const row_terms &r, bool eq);
void rule_one_binary(setup &S, const row_terms &r, int cls);
void rule_class8(setup &S, const row_terms &r);
// The GUB-with-continuous rule of the root set-up (rows of classes 8, 9, 21
// and equality rows of class 20 with two binaries or more).
void rule_gub_continuous(setup &S, const row_terms &r, bool eq);
// Links carried along two-term rows of continuous columns.
void two_term_propagation(setup &S);

}  // namespace ivbnd
