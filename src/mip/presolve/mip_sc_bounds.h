// Gap values of integer columns that an all-integer equality row makes
// semicontinuous (x = lb or x >= gap), with the row summaries they come
// from.
#pragma once

#include <vector>

#include "mip/presolve/presolve_data.h"

// One side of a row (coefficients multiplied by the sign, magnitudes).
struct sc_side {
  int count = 0;          // columns on the side
  double min1 = 0.0;      // smallest coefficient
  double min2 = 0.0;      // second smallest (equal to min1 for a tie)
  bool has1 = false;      // min1 set
  bool has2 = false;      // a second coefficient exists
  double max = 0.0;       // largest coefficient
  int nub = 0;            // columns with a finite integer upper bound
  double sum_ub = 0.0;    // sum of a * ub over them
  int nlb = 0;            // columns with a finite integer lower bound
  double sum_lb = 0.0;    // sum of a * lb over them
  int nbin = 0;           // 0-1 columns
  double min_multi = 1e300;  // smallest coefficient of a column that can move two units
};

// Summary of a row under a sign.
struct sc_row {
  double b = 0.0;  // sign * rhs minus the terms of fixed integer columns
  sc_side pos;     // sign * a > 0
  sc_side neg;     // sign * a < 0 (magnitudes)
};

// 0 when row r holds a live continuous column (out incomplete), else 1.
int check_row_for_sc(const predata *pd, int r, double sigma, sc_row *out);

// Fills L (one int per integer position, starting from the integer lower
// bounds) with the gap values the equality rows of classes 25 and 36
// imply, and lowers integer upper bounds where a row allows it. 1 when a
// gap was found, else 0; *status 0 nothing changed, 1 bounds changed, 2
// a semicontinuous link took a larger gap as its ratio.
int mip_int_SC_lj(predata *pd, presize *ps, int *L, double inttol, int *status);

// Builds or rebuilds pd->sclist (when the caller gave it one) from the
// current column classes, bounds and rows: the semicontinuous links that
// the coefficient and gap stages use.
void mip_refresh_sclist(predata *pd);

// The coefficients of y and s in row r (live entries only); false unless
// the row holds both and nothing else.
bool two_term_link(const predata *pd, int r, int y, int s, double *ay, double *as);

// Rewrites the links of the switched columns marked with a row (marks[s]
// = r + 1 or -(r + 1) for row r read with sign +1 or -1) into y = sum of the
// row's 0-1 columns and s >= ratio y + sum (g_c - ratio) c, where the row
// still has the shape that makes this exact. 1 when a link was rewritten.
int mip_sc_rewrite_links(predata *pd, presize *ps, const std::vector<int> &marks, double tau);
