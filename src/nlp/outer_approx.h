// Outer approximation for mixed-integer models whose nonlinear rows and
// objective are convex: a MILP master of the linear rows and tangent planes
// of the nonlinear ones, NLP solves with the integer columns fixed at the
// master's values, and tangents (plus a no-good row on binaries) added at
// every master point until the master, cut off at the incumbent, is empty.
#pragma once

#include <string_view>
#include <vector>

struct ZQmodel;

// Solves the model by outer approximation; the result goes to its MIP
// solution block. Returns an error code.
int ZQoptimizeSLP_cMINLP(ZQmodel *model);

// The model's rows split into linear entries and nonlinear columns (the
// columns of the row's nonlinear entries and of its quadratic terms).
struct oa_rows {
  int m = 0, n = 0;
  std::vector<std::vector<int>> lin_col;     // [m] linear entries: columns
  std::vector<std::vector<double>> lin_val;  // [m] and coefficients
  std::vector<std::vector<int>> nl;          // [m] nonlinear columns, ascending
  std::vector<int> obj_nonlin;               // nonlinear columns of the objective, ascending
  bool any_nonlinear(int r) const { return !nl[r].empty(); }
};

// One tangent or cut row in the making.
struct oa_cut_rows {
  std::vector<int> beg{0}, col;
  std::vector<double> val, rhs;
  std::string_view types() const { return {type.data(), type.size()}; }
  std::vector<char> type;
};

int oa_split_rows(ZQmodel *model, oa_rows *rows);
// Tangent at p of row r (-1 the objective, with the column z when z >= 0)
// appended to out; false when an evaluation failed or p is not finite on
// the row's columns. With relax the right-hand side moves outwards by tol.
bool slp_cminlp_add_tangent(ZQmodel *model, const oa_rows &rows, int r, const double *p, int z, bool relax,
                            double tol, oa_cut_rows *out);
int slp_cminlp_setup_milp(ZQmodel **master, ZQmodel *model, const oa_rows &rows);
int slp_cminlp_add_cuts(ZQmodel *master, ZQmodel *model, const oa_rows &rows, const double *xbar,
                        const std::vector<int> &ints);
bool slp_cminlp_better_obj(const ZQmodel *model, double a, double b);
