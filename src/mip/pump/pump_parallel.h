// Diagnostics of the parallel pump (bnb_para_heu_feas_pump, pump.h).
#pragma once

// Process-wide counts since start: parallel pump runs, slaves made, slave
// incumbents the master took while merging, runs closed because the
// master was proven optimal (or empty) during the run.
struct para_fp_stats {
  long runs = 0, slaves = 0, taken = 0, closed = 0;
};
para_fp_stats bnb_para_fp_stats();
