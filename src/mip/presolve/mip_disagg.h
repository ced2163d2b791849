// Two reductions of the MIP row pass built on variable-upper-bound rows of
// binaries (see mip_disagg.cpp): the binary-split elimination of a short
// equality row's singleton columns, and the disaggregation of an equality
// z = x1 + x2 (scaled) whose z is bounded by U y.
#pragma once

#include <vector>

#include "mip/presolve/presolve_data.h"

// Scratch of the two reductions, sized once per row pass.
struct disagg_work {
  std::vector<double> val;  // [n] stored lower values of marks 0x80 / 0x100
  std::vector<int> lits;    // listed column literals of one rewrite
};

// Column marks in pd->colmarks while one row is handled (cleared after).
enum : int {
  DMARK_ZERO_Y0 = 0x2,    // the column is 0 (at most 0) when y is 0
  DMARK_ZERO_Y1 = 0x4,    // the column is 0 (at most 0) when y is 1
  DMARK_ROWCOL = 0x8,     // a non-binary column of the current row
  DMARK_BIN = 0x10,       // the binary of the current row met in other rows
  DMARK_LOW_Y0 = 0x80,    // at least val[j] when y is 0
  DMARK_LOW_Y1 = 0x100,   // at least val[j] when y is 1
};

// A variable-upper-bound row of column z: a live inequality over z and one
// binary y, z <= U y (*lit = y) or z <= U (1 - y) (*lit = ~y), the right-hand
// side within tol of its form; with only >= 0 the binary must be column
// only. 1 found (*row, *bound = U), else 0 with *lit = *row = -1.
int test_if_sb_disagg_j(int z, const predata *pd, int *lit, int *row, double *bound, double tol,
                        int only = -1);

// Over the rows of binary y: marks the columns carrying DMARK_ROWCOL that
// y's variable-bound rows bound (DMARK_ZERO_Y0 / _Y1, or DMARK_LOW_Y0 / _Y1
// with the value in val). Returns the number of marks set.
int find_disagg_sb_with_j(predata *pd, int y, int *marks, double *val);

// Eliminates continuous singleton column j (coefficient a) through equality
// row i. With k == 0 the row is deleted and its columns left with one entry
// go to the singleton-column reduction; otherwise the row becomes
// sum (x - bound) distances of the k listed literals (j + 1: at its lower
// bound, ~j: at its upper bound) <= S ylit, S the sum of their ranges.
// 1 done, 3 a push failed, or a status outside 0 .. 2 of the singleton
// reduction.
int eliminate_j_change_irow(int j, int i, int k, const int *lits, int ylit, predata *pd, double a,
                            presize *ps);

// The binary-split elimination of equality row i (at most 5 columns, 20
// for class 8). 0 nothing, 1 a column eliminated, 3 a push failed, or a
// status outside 0 .. 2.
int mip_binary_split(predata *pd, presize *ps, int i, disagg_work *w);

// The disaggregation of a variable upper bound through equality row i of
// three columns, two of them the singletons x1 and x2. 0 nothing, 1
// changed (bounds, moves or the disaggregation), 3 a push failed.
int mip_disagg_vub(predata *pd, presize *ps, int i, int x1, int x2);
