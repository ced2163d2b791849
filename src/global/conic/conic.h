// The conic route of the global solver: nonlinear instruction-list models
// whose objective and rows are convex in forms that cones express are
// rewritten as linear models with cones and solved by the conic interior
// point (or the MIP solver when the model has integer parts).
#pragma once

#include <vector>

#include "global/atomize/atomize.h"
#include "instruct/instruct.h"

// The cone set of one reformulation. Cone k owns members begins[k] to
// begins[k + 1] - 1. Letters: 'Q' x1 >= |(x2..xn)|, 'R' 2 x1 x2 >= |(x3..xn)|^2
// (x1, x2 >= 0), 'P' x1^a x2^(1-a) >= |x3|, 'E' x1 >= x2 exp(x3 / x2).
struct CONEdata {
  std::vector<char> types;
  std::vector<double> powers;
  std::vector<int> begins{0};
  std::vector<int> members;
  int count() const { return static_cast<int>(types.size()); }
  void add(char type, double power, std::initializer_list<int> cols) {
    types.push_back(type), powers.push_back(power);
    members.insert(members.end(), cols);
    begins.push_back(static_cast<int>(members.size()));
  }
  void remove(int k);
};

// Rewrites row `row` of list `list` (0 objective, 1 constraints) of the
// model's store in place; *conic is 1 when the row is conic.
int ZQconicReformEquation(ZQmodel *model, int list, int row, OperandStack &stack, CONEdata &cones,
                          int *conic);
// Turns the quadratic parts of the reloaded conic model into cones
// appended to `cones`; *conic 0 when a part does not fit.
int QP_conicReform(ZQmodel *model, CONEdata &cones, int *conic);
// Builds the conic model of `host` (null with *conic 0 when it is not conic).
int ZQconicReform(ZQmodel **conic_model, ZQmodel *host, int *conic);
// Solves the host through its conic model; *status 0 when it is not conic.
int ZQconicSolve(ZQmodel *host, int *status);
