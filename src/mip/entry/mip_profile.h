// Regions of the model's profiler that time a MIP solve. Like the simplex's
// regions they are plain rows of the model's profiler table: a timing adds
// one call on entry and the processor seconds spent on exit. The MIP rows are
// timed while bit value 2 of ZQ_IPARAM_PROFILER_LEVEL is set; the serial
// driver times the whole solve under "mip main bnb loop" (once, on the model
// that owns the profiler: a presolved model's search shares it) and the
// MIP presolve under "mip preprocessing".
#pragma once

#include "model/model.h"

// Rows of the MIP range (101 to 250) of the profiler table.
enum {
  MIP_PROF_PREPROCESSING = 106,  // "mip preprocessing"
  MIP_PROF_MAIN_BNB = 110,       // "mip main bnb loop"
};

// Times one region of a model's profiler for the length of a scope. Nothing
// is timed when the model has no profiler or the profiler level lacks bit 2.
struct mip_prof_timer {
  ZQmodel *model = nullptr;  // model whose table is timed, null while idle
  int region = -1;           // row being timed
  double t0 = 0;             // processor seconds on entry

  mip_prof_timer() = default;
  mip_prof_timer(ZQmodel *m, int k) { start(m, k); }
  ~mip_prof_timer() { stop(); }
  mip_prof_timer(const mip_prof_timer &) = delete;
  mip_prof_timer &operator=(const mip_prof_timer &) = delete;
  void start(ZQmodel *m, int k);
  void stop();
};
