// What the reduced model carries beyond its linear part: the quadratic
// terms (those that touch fixed columns folded into costs, right-hand
// sides, linear entries and the objective constant; the terms of the
// quadratic transfer merged in), the nonlinear structure whose values the
// loaded model's evaluators give at the mapped point, the cones the cone
// checks kept, the semidefinite blocks and the perspective-cut triples.
#pragma once

#include <vector>

#include "mip/presolve/presolve_data.h"

struct ZQmodel;

// A linear entry in working indices that the reduced matrix receives on
// top of the working copy's entries (added to an entry of the same row).
struct red_lin_entry {
  int row;
  int col;
  double val;
};

// The reduced model's share of the loaded model's nonlinear data, built
// before its linear part is loaded.
struct red_nonlin {
  // ---- Quadratic terms, reduced indices (row -1 the objective) ----
  std::vector<int> qrow, qc1, qc2;
  std::vector<double> qval;
  // ---- Linear entries from terms with one fixed column (working indices) ----
  std::vector<red_lin_entry> lin;
  // ---- Rows whose values the loaded evaluator gives (working row -> 1) ----
  std::vector<char> nl_row;
  int convex = 1;  // the loaded model's quadratic convexity setting
};

// The new objective terms of the quadratic transfer (working indices, the
// first column at most the second; value as the model's convention: q/2
// x^2 on the diagonal, q x y off it) and the columns whose terms went.
struct qp_transfer {
  std::vector<int> c1, c2;
  std::vector<double> val;
  std::vector<char> mark;  // [working columns] 1 when the column's terms were transferred
};

// Folds the quadratic terms that touch removed columns (value: their lower
// bound) into pd's costs, right-hand sides and objective constant, keeps
// the other terms over the kept rows and columns (rowmap, colmap: working
// -> reduced, -1 dropped) in out, with the transfer terms merged, and marks
// the rows the loaded evaluator values. 0, 2001, or 2015 when a removed
// column that the terms name has no single value.
int red_fold_nonlinear(ZQmodel *model, predata *pd, const std::vector<int> &rowmap,
                       const std::vector<int> &colmap, const qp_transfer *qpx, red_nonlin *out);

// Whether a kept row that the loaded evaluator values has no kept
// nonlinear column (its evaluation at the fixed point failed): the reduced
// model could not mark it for the evaluator.
bool red_nl_rows_unvalued(ZQmodel *model, const std::vector<int> &rowmap,
                          const std::vector<int> &colmap, const red_nonlin &nl);

constexpr int kNlpEvalFailed = -2;  // red_fixed_nlp_objective: the evaluation failed

// Adds the loaded model's nonlinear objective at the fixed point to the
// objective constant when none of its nonlinear objective columns is kept.
// 0, an error code, or -2 when the evaluation failed.
int red_fixed_nlp_objective(ZQmodel *model, predata *pd, const std::vector<int> &colmap);

// Loads the nonlinear structure, the kept cones (conestat: per cone, 0
// kept; null keeps every cone), the perspective-cut triples over kept
// columns, the semidefinite blocks and the quadratic terms into child, and
// gives it back the loaded convexity setting. 0 or the loader's error.
int red_load_nonlinear(ZQmodel *model, ZQmodel *child, const std::vector<int> &rowmap,
                       const std::vector<int> &colmap, const int *conestat,
                       const red_nonlin &nl);
