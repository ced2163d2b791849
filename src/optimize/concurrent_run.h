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
  // While the threads race, every model of the run is silent and the run's
  // own lines reach the caller's log function directly, under log_lock.
  ZQmodel *log_model = nullptr;                    // the caller's model
  ZQmodel_log_dispatch log_fn = nullptr;           // its log dispatcher, or null
  ZQ_MODEL_LOG_FUNC host_log = nullptr;            // its host log function, or null
  void *log_data = nullptr;                        // and its data
  std::mutex incumbent_lock;                       // best_obj, winner and best_x together
  std::mutex host_mip_lock;                        // the host's MIP callback, one thread at a time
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

// Logs one line of a run, one thread at a time; level 0 logs nothing.
// `tid` prefixes the number of the running thread. During the race the
// line goes to the caller's log function, else to the model's own.
void cc_log_line(ccdata *run, ZQmodel *model, int level, bool tid, const char *fmt, ...)
    __attribute__((format(printf, 5, 6)));
template <typename... A>
void cc_log_thread(ccdata *run, ZQmodel *model, int level, const char *fmt, A... args) {
  cc_log_line(run, model, level, true, fmt, args...);
}
// Silences the n models of a run for the race (their solvers' own lines
// would reach the host's log from several threads) and keeps the caller's
// log for the run's lines; cc_unquiet_caller gives the caller its log back.
void cc_quiet_models(ccdata *run, ZQmodel *const *models, int n);
void cc_unquiet_caller(ccdata *run);

// A shared status that says a terminal signal was sent: an optimum (basic,
// local or not), infeasibility, unboundedness or a numerical error.
bool cc_signal_terminal(int s);

// Progress callback of every model of a run (user data: its ccthread).
// 0 lets the solve go on; non-zero stops that thread's solve.
int fnCallback(ZQmodel *model, int location, void *record);
// Exchanges the last-solve error codes and the continuous solution blocks.
void ZQI_swap_sol(ZQmodel *a, ZQmodel *b);
// Logs the per-thread shares of a run's time.
void cc_workload_report(ZQmodel *model, const char *label, const double *times, int n);
// Default strategy of thread i of a concurrent LP run; 2010 for a null model.
int ZQI_Default_CCLP_Strategy_Thread_cb(ZQmodel *model, int i, ccdata *run, ccthread *rec);
// Gives model m, thread i of a run on `caller`, slot i's strategy callback
// and parameter file (none beyond the slots) and the caller's strategy data;
// reads the file into m when `read_file` (logging a failure at print_level),
// then calls the callback with (m, i, data). 0, or the read's error.
int cc_apply_slot(ZQmodel *caller, ZQmodel *m, int i, int print_level, bool read_file);
