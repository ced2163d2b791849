// Timing of the stochastic solve's phases in the model's profiler table,
// when the model has one: a region is counted and timed (processor seconds)
// from the timer's creation to its end of scope. The regions are the rows
// of the profiler schema reserved for the stochastic solve.
#pragma once

#include "foundation/lt_time.h"
#include "model/model.h"

enum sp_prof_row {
  SP_PROF_WAIT_SEE = 401,      // "SP solve the Wait-See model"
  SP_PROF_DETEQ_SOLVE = 402,   // "SP solve the Deteq model"
  SP_PROF_DETEQ_BUILD = 403,   // "SP build the Deteq model"
  SP_PROF_NBD_SOLVE = 404,     // "SP solve with NBD method"
  SP_PROF_BENCHMARK = 406,     // "SP solve the Benchmark model"
  SP_PROF_SBD_SOLVE = 407,     // "SP solve with SBD method"
  SP_PROF_DETEQE_BLOCKS = 408,  // "SP append block deteqe"
  SP_PROF_NAC = 409,           // "SP append block nac"
  SP_PROF_ILIST_LOAD = 410,    // "SP load block deteqe ilist"
  SP_PROF_ILIST_NAC = 411,     // "SP append block nac ilist"
  SP_PROF_ILIST_BLOCKS = 412,  // "SP append block deteqe ilist"
};

class sp_prof_region {
 public:
  sp_prof_region(ZQmodel *m, int row) {
    if (!m || !m->prof_regions || row < 0 || row >= MODEL_PROF_ROWS) return;
    model_ = m, row_ = row;
    m->prof_regions[row].ncalls += 1;
    t0_ = lt_tic_cputime();
  }
  ~sp_prof_region() {
    if (model_ && model_->prof_regions) model_->prof_regions[row_].t_total += lt_tic_cputime() - t0_;
  }
  sp_prof_region(const sp_prof_region &) = delete;
  sp_prof_region &operator=(const sp_prof_region &) = delete;

 private:
  ZQmodel *model_ = nullptr;
  int row_ = -1;
  double t0_ = 0;
};
