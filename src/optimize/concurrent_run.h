// Records and services shared by the concurrent runs: the run record every
// thread sees, the per-thread record handed to that thread's callbacks, the
// progress callback that carries the race's signals, the solution swap and
// the workload report. The LP run lives in concurrent_run.cpp; the MIP runs
// reuse these pieces.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "model/model.h"

// Bit of ccdata::flags that keeps infeasible, unbounded, infeasible-or-
// unbounded and numerical-error outcomes from ending the race.
constexpr int kCcKeepRacingOnFailure = 4;
// Starting value of the best objective, times the objective sense.
constexpr double kCcNoObjective = 1e30;

// One record per run, shared by all its threads.
struct ccdata {
  std::atomic<int> cud_status{ZQ_STATUS_UNKNOWN};  // shared status signal
  std::atomic<int> error{0};                       // shared error; 2023 after an interrupt
  std::atomic<int> winner{0};                      // copy whose result is taken
  int nvars = 0;                                   // variables of the model
  std::vector<double> best_x;                      // best primal vector (MIP runs)
  double best_obj = kCcNoObjective;                // best objective in the model's sense
  int objsense = 1;                                // 1 minimise, -1 maximise
  int print_level = 0;                             // level of the per-thread log lines
  int continuous = 0;                              // 1: the raced model is continuous
  int flags = 0;                                   // option bits (kCcKeepRacingOnFailure)
  std::mutex update_lock;                          // terminal signal and winner
  std::mutex ctrlc_lock;                           // interrupt flag and solution update
  std::mutex log_lock;                             // one thread at a time in the host's log
};

// One record per thread, the user data of that thread's callbacks.
struct ccthread {
  int thread_id = 0;                    // thread that solves this record's model
  int error = 0;                        // result of the thread's solve
  int status = ZQ_STATUS_UNKNOWN;       // status of the thread's model
  int method = 0;                       // method the thread solves with
  ccdata *shared = nullptr;             // the run's shared record
  void *mip_cb = nullptr;               // saved new-incumbent callback
  void *mip_cb_data = nullptr;          // and its data
  void *progress_cb = nullptr;          // saved progress callback
  void *progress_cb_data = nullptr;     // and its data
  void *insert_cb = nullptr;            // saved solution-insertion callback
  void *insert_cb_data = nullptr;       // and its data
  int term_received = 0;                // 1 once the terminal signal was seen
};

// Progress callback of every model of a run (user data: its ccthread).
// 0 lets the solve go on; non-zero stops that thread's solve.
int fnCallback(ZQmodel *model, int location, void *record);
// Exchanges the last-solve error codes and the continuous solution blocks.
void ZQI_swap_sol(ZQmodel *a, ZQmodel *b);
// Logs the per-thread shares of a run's time.
void cc_workload_report(ZQmodel *model, const char *label, const double *times, int n);
// Default strategy of thread i of a concurrent LP run; 2010 for a null model.
int ZQI_Default_CCLP_Strategy_Thread_cb(ZQmodel *model, int i, ccdata *run, ccthread *rec);
