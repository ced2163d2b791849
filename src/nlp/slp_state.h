// The working state of one successive-LP solve: the nonlinear structure of
// the model (rows, columns, the entries that stand for nonlinear terms),
// the current point, the child model that holds the linearisation, and the
// bookkeeping of the iterations. Shared by the driver (slp.cpp) and the
// linearisation of the child (slp_child.cpp); nothing outlives one call.
#pragma once

#include <vector>

#include "foundation/lt_time.h"
#include "model/model.h"

// A row declared convex or concave, with the columns its tangent uses.
struct SlpProperty {
  int row;                // constraint row, -1 an unused slot
  int property;           // 3 convex, 4 concave, 5 quasi-convex, 6 quasi-concave
  std::vector<int> cols;  // columns of the row (linear and nonlinear)
};

struct SlpState {
  ZQmodel *model = nullptr;
  ZQmodel *child = nullptr;
  int n = 0, m = 0;
  bool mixed = false;      // integer, semicontinuous or set data
  bool convex = true;      // the convexity verdict of the set-up
  double time_limit = -1;  // seconds, negative none
  lt_time start{};
  std::vector<double> x0;                   // current point [n]
  std::vector<int> nl_rows;                 // rows with nonlinear columns
  std::vector<int> row_pos;                 // [m] position in nl_rows, -1 linear
  std::vector<std::vector<int>> row_nl;     // per nonlinear row: its nonlinear columns
  std::vector<std::vector<int>> row_lin;    // per nonlinear row: its linear columns
  std::vector<std::vector<double>> row_a;   // per nonlinear row: their coefficients
  std::vector<int> nl_cols;                 // columns with nonlinear entries
  std::vector<std::vector<int>> col_rows;   // per nonlinear column: rows of those entries
  std::vector<int> obj_cols;                // the objective's nonlinear columns
  std::vector<double> cost;                 // the model's costs [n]
  std::vector<SlpProperty> props;           // declared rows
  std::vector<double> partials;             // [n] scratch, by column

  bool nonlinear_objective() const { return !obj_cols.empty(); }
};

// Set-up of the structure lists and the convexity verdict (no child yet).
int slp_setup_structure(SlpState &s);
// Creates and loads the child linearised at x0 (with the six-point tangent
// planes of the declared rows).
int slp_build_child(SlpState &s);
// Re-linearises the child at x0.
int slp_modify_model(SlpState &s);
// Tangent planes of the violated declared rows at x, appended to the child.
int slp_add_one_tangent_plane_cut(SlpState &s, const double *x);
// Tangent planes at x, or at six points over the bounds when x is null.
int slp_add_tangent_plane_cuts(SlpState &s, const double *x);
// Violated nonlinear rows at x and the largest violation (1e30 for a row
// that cannot be evaluated).
void slp_check_feasible(SlpState &s, const double *x, int *violated, double *measure);
// The true objective at x, written to *objective when it evaluates.
void slp_get_objective(SlpState &s, const double *x, double *objective);
// 1 when a and b agree within the reduced-gradient tolerance.
int slp_check_optimality(ZQmodel *model, double a, double b);
