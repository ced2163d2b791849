// The state of one feasibility-pump run, shared by the driver
// (pump_driver.cpp), its rounding analysis (pump_stalls.cpp) and the
// general-integer loop (pump_gint.cpp). Everything here lives for one call
// of bnb_heu_feas_pump and is freed on every way out.
#pragma once

#include <vector>

#include "mip/pump/pump_internal.h"
#include "mip/tree/solution.h"

// How a run ended: normally, or with a hand-over to the general-integer loop.
enum class pump_end { go_on, stop, handover };

struct pump_run {
  bnbdata *bnb;
  ZQmodel *m;
  int n, nrows, nint;

  // Arguments of the call
  int pass;            // 1 first run, 2 follow-up run after an incumbent exists
  int wide;            // keeps the objective-cut offset on pass 2
  int cut_mode;        // 0 normal; 1 or more allows wide-gap objective cuts
  int list_count;      // rows the row repair may work on (0: none)
  const int *row_list; // those rows
  double time_limit;   // seconds of this run, -1 none
  double stall_time;   // seconds without a new incumbent that end the run, -1 none
  double work_limit;   // weighted iterations of this run, -1 none
  double stall_work;   // weighted iterations without a new incumbent, -1 none

  // Points and weights
  std::vector<double> start;  // [n] the point rounded first
  std::vector<double> xt;     // [nint] target of the projection
  std::vector<double> xr;     // [nint] rounding of the projected point
  std::vector<double> c;      // [n] model objective
  double c0;                  // model objective constant
  std::vector<double> cost;   // [n] projection cost (scratch)
  std::vector<double> w;      // [n] distance weights
  std::vector<double> warm;   // [n] best warm-up projection (empty: none)
  double warm_F;              // its fractionality
  std::vector<int> part_map;  // [n] partial start, value + 1 per column (empty: none)
  std::vector<int> idx;       // [n] 0 .. n - 1
  std::vector<int> mask_v;    // [n] implied-integer marks
  const int *mask;            // mask_v.data() while the mask is used, else null
  std::vector<int> flips;     // [n] flip counters of the general-integer loop
  std::vector<int> counter;   // [n] cycling counters of the rounding
  std::vector<int> status;    // [nint] flip status scratch
  std::vector<int> work2;     // [2 nint] scratch of the pool
  std::vector<heur_pair_f> pairs;  // [nint] sort buffer of the flips
  std::vector<int> rm_list, rm_mark;
  rowmarks rm;
  store_sols pool;
  bool pool_made;
  solution sol;               // the projected point
  bool sol_made;
  fp_obj_cut oc;              // the pump's objective cut
  gint_split *split;          // split columns while the general-integer loop runs, else null
  int *hints;                 // direction hints (owned), or null
  bool hints_off;             // the hints are switched off
  std::vector<int> cbas, rbas;  // the basis at the start
  bool basis_saved;
  int ncuts0;                 // cuts pooled at the start
  bool frozen;                // the run holds the integer list's positions
  int frozen_was;             // the freeze mark before the run

  // Counters and measures
  int k;             // iteration count
  int h;             // incumbents handled by the run
  int u;             // iteration of the last handled incumbent (-1, -2 after a tight start)
  int s;             // consecutive stalls
  int r;             // extra projections within the iteration
  int contra;        // active contra cut, -1 none
  int handovers;     // counted hand-overs to the general-integer loop
  int perturbs;      // perturbations
  int last_perturb;  // iteration of the last perturbation, -1 none
  int warmups;       // warm-up projections left
  int o;             // outcome of the last projection
  int dual_warn;     // the last projection ended on a doubtful dual
  int nzr_mode;      // GUB rounding: 0 off, 1 on, 2 on with equality GUB rows only
  int nfrac;         // fractional integer columns of the last projection (-1 not counted)
  double F, Fp, F0;  // fractionality now, in the previous iteration and of the start rounding
  double bestF_u;    // best F since u
  int bestF_u_it;
  double F2;         // second tracker (restarted by contra cuts and perturbations)
  int F2_it;
  double Fmin;       // lowest F of the run
  double Ftrack;     // lowest-F tracker that dates the last improvement
  bool Ftrack_restart;  // an incumbent was handled: the next F restarts it
  int last_impr;     // its iteration
  double alpha, decay, nu, rho, rho2;
  bool fixed_offset;
  int stall_allow;   // iterations allowed after an incumbent
  int itlim;         // iteration limit of the run
  int stall_itlim;   // stall iteration limit
  int inc_stop;      // incumbent-stop count
  int B, G;          // binary-range and general-range unfixed positions
  bool lock_free, general_mode;
  bool conic;        // the model has quadratic rows or cones
  bool no_objcut;    // a conic run over a nonlinear objective: no objective cut
  bool inc_mark, cut_mark;  // the iteration handled an incumbent / filed a cut
  bool fixing_ran;   // a propagation pass ran since the rounding last changed
  double inc_start;  // incumbent objective at the run's start
  double inc0;       // incumbent objective at the iteration's start
  lt_time t0;        // start of the run
  bool timed;        // the run's time is shown in the MIP solution block
  const lt_time *since;  // start of the timed interval (null: the run's own start)
  lt_time shown0;    // heuristic time the MIP solution block showed at the start
  double work0;      // weighted iterations at the start
  int err;           // pending error
  pump_end end;      // how the run ended
};

// Pieces of the driver the rounding analysis and the loop share.
double pump_elapsed(const pump_run &R);
double pump_time_left(const pump_run &R);
// The search's time and interrupt poll (callback location 5) with `limit`
// seconds counted from the run's start: negative when the host asked to
// stop (kept for the rest of the search), positive when the limit has
// passed, else 0.
int pump_timelapsed(pump_run &R, double limit);
// Projection of the run's target xt with the run's weights; its outcome
// goes to R.o, its dual warning to R.dual_warn.
int pump_project(pump_run &R, int gint);
// Files the cut that forbids the found point xr: at least three of its
// binaries (those the GUB rows do not imply) must change. 0 or an error.
int pump_add_no_good_cut(pump_run &R);
// Offers a contra cut built from xr and x with right-hand side raised by add.
int pump_add_raised_contra(pump_run &R, double add);
// |cutoff - bound| relative to max(1, |cutoff|); 1e30 without both.
double pump_relative_gap(const bnbdata *bnb);
// Lowers the objective cut's right-hand side to t when that is lower.
void pump_lower_obj_cut(pump_run &R, double t);
// The objective cut at set-up, and its update after an incumbent.
int pump_setup_obj_cut(pump_run &R);
int pump_update_obj_cut(pump_run &R);
// In a stall: when every position the projection stays away from belongs
// to a signed column group (the GUB row that covers it, bnbdata::colrow_work)
// and the groups' leading members (largest value, counted from the upper
// bound for negative sign) together exceed what the groups can give by more
// than 0.1, the leader of each group gets the target its group prefers (the
// lower bound, the upper for negative sign) and a heavier weight. Needs the
// record's group mode and at least two groups; true when it changed targets.
bool pump_group_flips(pump_run &R);
// In a stall: the joint group flip, else the raises and flips of the
// positions the projection stays away from when they are few or the run is
// late (from the tenth iteration on a model without an incumbent whose rows
// are mostly GUB rows, when few positions differ by little; from the
// fiftieth otherwise); true when it changed targets or weights.
bool pump_stall_flips(pump_run &R);
// The rounding analysis of one iteration (integral rounding, stalls and
// cycles). Returns go_on to end the iteration normally, stop or handover
// to end the run; *reproject asks for another projection in the iteration.
pump_end pump_analyse(pump_run &R, bool *reproject);

// The lowest-F tracker that dates the last improvement, after the measures
// of an iteration: it follows a lower F, and after an incumbent it restarts
// from the next F; either way the last-improvement iteration becomes k.
void pump_track_improvement(pump_run &R);
// The trackers once the run handled an incumbent: the last-improvement
// iteration and both lowest-F trackers go to 0, and the dating tracker
// restarts from the next F.
void pump_incumbent_trackers(pump_run &R);
// With an objective step, whether a handled incumbent leaves at most four
// steps between the cutoff and the bound raised to the next attainable
// value: the run then pumps on the distance alone.
bool pump_step_gap_closing(bnbdata *bnb);
