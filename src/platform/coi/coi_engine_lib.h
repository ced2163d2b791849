// The interior-point engine library of the local nonlinear solver kit, bound
// by name on the kit's first solve instead of at program start: the engine
// pulls a dozen libraries of its own (sparse direct solvers, orderings, the
// Fortran run time), and loading them took longer than a whole simplex solve
// of a small LP in every process that never runs the kit.
#pragma once

#include <IpStdCInterface.h>

// The engine's C entry points, each with the type of its declaration.
struct CoiEngineApi {
  // Problem set-up and release
  decltype(&CreateIpoptProblem) create;      // builds a problem from sizes and callbacks
  decltype(&FreeIpoptProblem) free_problem;  // releases a problem
  // Options
  decltype(&AddIpoptIntOption) int_option;  // integer option by name
  decltype(&AddIpoptNumOption) num_option;  // number option by name
  decltype(&AddIpoptStrOption) str_option;  // text option by name
  // Solve
  decltype(&SetIntermediateCallback) set_iter_callback;  // per-iteration callback
  decltype(&IpoptSolve) solve;                           // runs the method
};

// The bound entry points, loading the library on the first call (kept for
// the rest of the process); null when it does not load or lacks an entry.
const CoiEngineApi *coi_engine_api();
