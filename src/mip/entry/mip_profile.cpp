// Timing of the MIP rows of the model's profiler (see mip_profile.h). The
// entry time is kept in the timer, not in the row, so that a region entered
// again by a solve nested inside it (a sub-model sharing the table) adds
// its own time without losing the outer one.
#include "mip/entry/mip_profile.h"

#include "env/param_records.h"
#include "foundation/lt_time.h"

void mip_prof_timer::start(ZQmodel *m, int k) {
  stop();
  if (!m || !m->prof_regions || !m->SplexPam_ || !(m->SplexPam_->profiler_level & 2)) return;
  if (k < 0 || k >= MODEL_PROF_ROWS) return;
  model = m;
  region = k;
  m->prof_regions[k].ncalls += 1;
  t0 = lt_tic_cputime();
}

void mip_prof_timer::stop() {
  if (!model) return;
  // The table may have been dropped while the region was open.
  if (model->prof_regions) model->prof_regions[region].t_total += lt_tic_cputime() - t0;
  model = nullptr;
  region = -1;
}
