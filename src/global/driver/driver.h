// The box branch-and-bound driver of the global solver. One run takes the
// model it is given (the input model), checks it, finds a first incumbent
// by local searches, builds its operational and atomic models, places and
// propagates the initial box and processes the box pool in batches on
// parallel workers until the gap closes or a limit stops it; every run ends
// in the exit phase, which settles the status and statistics, restores the
// parameters it changed and frees every model it built. The run record
// below is shared by the phase files of this folder; other folders include
// this header only for `ZQsolveGOP_main`.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "global/bnb/gop.h"
#include "model/model.h"

// The driver entry: searches `model` globally; `status` (may be null)
// receives the final global status (12 when the model has no global block).
int ZQsolveGOP_main(ZQmodel *model, int *status);

// ---------------------------------------------------------------------------
// Internal to src/global/driver/.

// Optimisation modes of a run.
constexpr int kModeEquations = 0;   // the objective is constant: find a feasible point
constexpr int kModeOptimise = 1;
constexpr int kModeUnbounded1 = 2;  // first unboundedness check
constexpr int kModeUnbounded2 = -2; // second unboundedness check (read from the parameter)
constexpr int kModeReducedBound = 3;

// Bits of the print-level word the driver reads.
constexpr int kDrvPrintLog = 2;
constexpr int kDrvPrintTrace = 0x4000;
constexpr int kDrvPrintBoxLog = 0x10000;

// Bits of ZQ_IPARAM_GOP_PRELEVEL.
constexpr int kPreLocal = 2, kPreProp = 4, kPrePropMode2 = 8, kPreReopt = 32, kPreUnbounded = 64;

// Status values of the global block.
constexpr int kStBounded = 15;

constexpr double kInf = 1e30;
constexpr double kSubTime = 120, kSubIter = 4000;  // first sub-solve limits

// Parameters the run changes on the input model, with the values to put
// back (a negative id marks an entry already restored).
struct SavedParam {
  int id;
  bool dou;
  int ival;
  double dval;
};

// One further box worker: its own model copies, work box, pool and block.
struct WorkerSlot {
  ZQmodel *om = nullptr, *am = nullptr;
  Box *work = nullptr, *pool = nullptr;
  ZQgopsol *g = nullptr;     // the slot's solution block (slot 0: the model's)
  FILE *trace = nullptr;
  GopThreadData cb{};        // its progress-callback record
};

struct GopRun {
  // the model family
  ZQmodel *I = nullptr;  // the input model
  ZQmodel *O = nullptr;  // operational model
  ZQmodel *A = nullptr;  // atomic model of O
  ZQmodel *R = nullptr;  // the current local-search model
  int *status = nullptr;
  // run values (objective values in minimisation sense)
  int sign = 1;
  double inc = kInf, gceil = kInf, floor = -kInf, gap = kInf;
  int mode = kModeOptimise;      // opt_model_mode
  int opt_param = 1;             // ZQ_IPARAM_GOP_OPT_MODE as read at entry
  bool entry = false;            // not nested inside another run
  bool om_feas = false;          // an incumbent exists
  int inc_len = 0;               // columns of the point the incumbent was installed from
  double dropped_floor = kInf;   // least bound of the narrow boxes given up unsearched
  bool nonc_sol = false;         // the last local search found a feasible point
  int n_inc_sol = 0;             // boxes in the solution list
  bool fin = true;               // the search ended with an empty pool and no error
  bool time_hit = false, iter_hit = false, branch_hit = false;
  bool bounds_reduced = false;   // the reduced bound ran
  int obj_var = -1, obj_con = -1;
  int nthreads = 1;
  int print = 0;                 // the driver's print-level word
  bool integer = false;          // the input model has integer columns, sets or semicontinuous ones
  bool cm_mip = false;
  bool general_nl = false, logical = false, iq_nl = false, purely_logical = false;
  // work counters
  double lp_count = 0, nlp_count = 0, mip_count = 0, sim = 0, ipm = 0, nlpit = 0, branches = 0;
  int lu_ok = 0, lu_stb = 0, lu_tot = 0;
  double iter = 0;               // boxes taken from the pool
  double last_sol_iter = 0;      // iteration of the latest incumbent
  bool new_inc = false;          // the last batch (or the pre-solving install) gave one
  // limits
  double time_limit = -1;
  lt_time t0{};
  // the boxes
  Box *init = nullptr, *work = nullptr, *incbox = nullptr, *sol_list = nullptr, *pool = nullptr;
  // workers (slot 0 is the run's own objects)
  std::vector<WorkerSlot> slots;
  int shared_stop = 0;           // interrupt code shared by the slots' callbacks
  // trace
  FILE *trace = nullptr;
  FILE *boxlog = nullptr;        // "gopbox.log" of an entry run under the box-log bit
  std::string trace_name;        // name of the trace file (the workers' files extend it)
  int seq = 0;                   // run sequence number (names the trace file)
  std::vector<SavedParam> saved;
  int saved_nlp_solver = -1;     // NLP solver switched from multistart, -1 none
  // work arrays
  std::vector<char> types_o, types_prop;
  std::vector<char> types_a;     // the atomic model's letters after integrality propagation
  std::vector<int> nlflag;
  AmodelVects am_vects;          // structure vectors of the atomic model's defining rows
};

// Parameters of the input model read and written through the internal accessors.
int run_get_int(ZQmodel *m, int id);
double run_get_dou(ZQmodel *m, int id);
// Saves the parameter's value (once) and sets it for the run.
void run_override_int(GopRun &r, int id, int value);
void run_override_dou(GopRun &r, int id, double value);
// Puts back every saved parameter.
void run_restore_params(GopRun &r);

// Log line through the model's log callback under the log bit (bounded).
void run_say(const GopRun &r, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// The bounds of slot k of a box to the box log, after a heading line.
void run_box_log(const GopRun &r, const char *heading, const Box *box, int k);
// "Line %5d: " and the text to the trace file, flushed.
void run_trace(const GopRun &r, int line, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
// Opens `name` for writing without following a link (truncating it).
FILE *run_open_file(const char *name);

// The time left of the run's limit (kInf without one).
double run_time_left(const GopRun &r);
// Writes the run's counters and values into the input model's global block.
void run_store_stats(GopRun &r);
// The gap type / tolerance shorthand of the run's parameters.
double run_gap(const GopRun &r, double a, double b);

// Copies a point into the run's global block as the incumbent (objective
// `value` in minimisation sense, status of the block it came from) and
// calls the global-solver callback.
int run_install_point(GopRun &r, const double *x, int n, double value, int status);

// A child of `parent` built by the relaxation driver in `mode`, its print
// level without the log bit and its time limit the run's time left.
int run_child(GopRun &r, ZQmodel **child, ZQmodel *parent, int mode);
void run_drop_child(ZQmodel **child);

// A box record of `capacity` boxes over n variables (null when it cannot be
// had) and its release (the pointer becomes null).
Box *run_new_box(int capacity, int n);
void run_free_box(Box *&box);

// Profiler rows of the search's timing regions.
constexpr int kProfSubLp = 251, kProfSubNlp = 252, kProfSubMip = 253, kProfSubGop = 254;
constexpr int kProfConsProp = 255, kProfSetupModel = 258;

// Times one call in a region of the model's profiler (nothing without one).
struct RegionTimer {
  ZQmodel *m;
  int row;
  lt_time start;
  RegionTimer(ZQmodel *model, int region) : m(model), row(region), start(lt_get_cputime()) {}
  ~RegionTimer() {
    if (!m || !m->prof_regions) return;
    ZQprof_region &g = m->prof_regions[row];
    g.ncalls += 1;
    g.t_total += get_time_used(start);
  }
  RegionTimer(const RegionTimer &) = delete;
  RegionTimer &operator=(const RegionTimer &) = delete;
};

// The unboundedness checks' verdict from the second run's result and the
// first run's status (12 once the second run bounded the model): unbounded
// only when the second run finished and the first found the objective
// unbounded.
bool gop_unbounded_proven(int second_result, int first_status);

// The phases, each 0 to go on, else the error with which the run stops;
// *done (where given) ends the run without error.
int gop_presearch(GopRun &r, bool *done);
int gop_build_family(GopRun &r);
int gop_presolve(GopRun &r, bool *done);
int gop_box_search(GopRun &r);
int gop_driver_exit(GopRun &r, int rc);
