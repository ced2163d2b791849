// The state of one interior-point solve, shared by the files of the solve:
// the set-up and run (mosek_solve.cpp) and the reading of the solutions
// (mosek_solution.cpp).
#pragma once

#include <vector>

#include "optimize/mosek.h"

namespace tarvo_ipm {

// State of one solve.
struct Solve {
  // Model and layer.
  ZQmodel *model;         // the model solved
  SplexPam *sp;           // its simplex and interior-point parameters
  const MskApi *api;      // layer entry points
  MSKtask_t task;         // the task, null before it is made and after it is deleted
  MosekProgress progress; // record handed to the layer's callback
  int result;             // the code the solve ends with
  bool ended;             // a guarded call ended the solve
  // Classification.
  int m, n, k;            // rows, columns, bound rows of semidefinite entries
  bool q, cones, posd;    // quadratic terms, cones, semidefinite blocks
  bool crossover;         // linear model with a basis wanted
  // Scratch.
  std::vector<int> keys;       // column keys, then constraint keys (n + m + k)
  std::vector<double> bounds;  // constraint lower bounds, then upper (2 max(1, m + k))
  std::vector<int> col_end;    // column end offsets (n)
  std::vector<double> duals;   // lower-bound duals: basic, then interior (2n)
  // Statuses read.
  int prosta, solsta;          // of the first solution read
};

// The guarded-call rule. True: go on.
inline bool guard(Solve &s, int r) {
  if (r == 0 || (r >= 5000 && r != MSK_RES_TRM_USER_CALLBACK)) return true;
  if (r == MSK_RES_TRM_USER_CALLBACK) {
    s.result = ZQERR_USER_INTERRUPT;
  } else {
    s.result = mosek_error_code(r);
    if (s.result == ZQERR_OUT_OF_MEMORY) s.model->err_optim = ZQERR_OUT_OF_MEMORY;
  }
  s.ended = true;
  return false;
}

// Near-optimal acceptance of a solution that is only primal or only dual
// feasible (within a MIP, the interior solution wanted).
bool near_optimal(const Solve &s);

// Steps 23 to 28: reads the solutions, maps the statuses and loads the basis.
bool mosek_read_solution(Solve &s);

}  // namespace tarvo_ipm
