// Bound propagation over a box of the global search: linear rows and the
// objective cut, defining rows of auxiliary variables projected backward
// through their operator, periodic range reduction and bound reduction.
// Shared here: the outward rounding of derived bounds, the settling of one
// variable's new range, and the work stack of the backward projection.
#pragma once

#include <vector>

#include "global/bnb/gop.h"

// Results of the projections beside the error codes.
constexpr int kPropNoRule = 2067;  // an operator without a projection rule
constexpr int kPropEmpty = 3;      // an interval kernel proved a range empty

// A derived upper bound rounded up, a lower bound rounded down, by a few
// units in the last place, so that floating-point error never cuts off a
// feasible value.
double prop_round_up(double y);
double prop_round_down(double y);
// A bound put back to its previous infinite or zero value when the derived
// one only differs from it by rounding noise.
void bound_recover(double *lo, double *up, double old_lo, double old_up, double threshold,
                   double tol);

// The work stack of signed variable indices of the backward projection.
struct PropStack {
  std::vector<int> entries;
};
int push_stack(PropStack *stack, int *top, int entry);

// Linear rows and the objective cut over slot 0 of the box.
int cons_prob(ZQmodel *model, Box *box, int sense, const double *bound, int *infeasible,
              int extended, double min_width);

// One defining row f(args) - w = 0 projected from w's range onto its
// arguments (signed_row < 0: the domain-keeping mode).
int cons_proj_NL_i(ZQmodel *model, int signed_row, int nb, int *top, PropStack *stack,
                   int *infeasible);

// Propagation over the store's variable block with auxiliary variables.
int cons_prob_NL(ZQmodel *model, Box *box, int nb, int sense, const double *bound, int *infeasible,
                 double min_width, int split);
int cont_cons_prob_NL(ZQmodel *model, Box *box, int nb, int sense, const double *bound,
                      int *infeasible, double min_width, lt_time start, int max_passes,
                      int extended);
int cons_proj_i(ZQmodel *model, int row, int j, int *infeasible, double a);
int network_prop(ZQmodel *model, const std::vector<int> &row_of, PropStack *stack, int nb, int j,
                 int *infeasible);
// The defining row of every store variable (-1 none).
std::vector<int> defining_rows(const ZQmodel *model);
// The variable a defining row defines, or -1 when the row is not one.
int defined_variable(const ZQmodel *model, int row);

// Periodic range reduction of the arguments of sin, cos and tan.
int periodic_range_reduction(ZQmodel *model, Box *box, int nb, int *changed);

// Feasibility-based tightening of lower/upper (n entries) on the model's
// linear, quadratic and cone data; infeasible = 1 when they prove it empty.
int bound_reduction_LP(ZQmodel *model, double *lower, double *upper, int *infeasible);
// Bounds beyond 1e10 in magnitude become infinite.
void bound_relax(const ZQmodel *model, double *lower, double *upper);

// Integer types raised along equalities with integer data and the defining
// rows of auxiliary variables; 2067 for a defining row without a rule.
int prop_intvar(ZQmodel *model);
int vartype_prop_NL_i(ZQmodel *model, int row, int nrows, int end, int length);

// The case-splitting forms of the nonlinear propagation: conditional rows,
// integer variables of nonlinear terms, products that must vanish.
int disc_cons_prob_NL(ZQmodel *model, Box *box, int nb, int sense, const double *bound,
                      int *infeasible, double min_width, lt_time start, int max_passes,
                      int extended);
int intv_cons_prob_NL(ZQmodel *model, Box *box, int nb, int sense, const double *bound,
                      int *infeasible, double min_width, lt_time start, int max_passes,
                      int extended);
int comp_cons_prob_NL(ZQmodel *model, Box *box, int nb, int sense, const double *bound,
                      int *infeasible, double min_width, lt_time start, int max_passes,
                      int extended);

// Continuous variables that integer equalities force integer become 'I'.
int intvar_prop(ZQmodel *model);
// 1 when -bound < v < bound and v's fraction is at most tol in magnitude.
int is_integerM(double v, double tol, double bound);
int is_integer(double v, double tol);
int getGCD(int a, int b);
