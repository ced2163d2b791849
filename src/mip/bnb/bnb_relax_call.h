// State of one relaxation-solve call (bnb_relax_solve.cpp) shared with the
// simplex caps and the switch to the barrier (bnb_relax_caps.cpp). Internal
// to those two files.
#pragma once

#include "foundation/lt_time.h"
#include "mip/bnb/bnbdata.h"
#include "model/run_settings.h"

struct relax_call {
  // the caller's request
  int kind;           // 2 root/top, 3 GUB cut drivers, 4 node, 10 heuristic
  int level;          // 0, 1 or 2: how persistent the call is with doubtful answers
  int check;          // 1: bound-consistency check against node_bound
  int use_cutoff;     // 1: the incumbent's cutoff applies
  double node_bound;  // bound the node inherits (minimisation sense)
  double timlim;      // seconds from start_time, -1 none
  bool cut_list;      // violated pooled cuts may be switched on by the consistency check
  // the whole call
  int rows;               // R: rows of the search plus pooled cuts
  bool barrier_avail;     // until an attempt has used the barrier
  int cap;                // cap value (iterations), carried between attempts
  int cap_kind;           // K: 0 none, 1 size, 2 reference, 3 caller limit, 4 switch factor
  double itr_set;         // LP_ITRLMT of the call's iteration budget
  lt_time t_call;         // start of the call
  double sim_call, ipm_call, nlp_call;  // iteration totals of the search at the call's start
  bool measuring_call;    // an attempt of this call was the search's measuring solve
  bool ref_time_set;      // a capped re-solve of this call raised the longest solve time
  bool ref_work_set;      // ... or, in work mode, the largest work
  bool deadline_return;   // an attempt found no time left before its solve: the call returns
  // the method rules of the call (init_opt_loop)
  int rule_method;        // M: 1 linear, 4 the model needs the nonlinear method
  int alt_method;         // method of the attempts while M is 4
  int barrier_switch;     // Bw: the attempt uses the barrier
  int barrier_chosen;     // the rules chose the barrier themselves
  int retry_mark;         // bound retry pending (solve again without scaling)
  bool cuts_reactivated;  // pooled cuts were switched on: same method again
  bool concurrent;        // the attempt was a concurrent solve (no further attempt)
  // the current attempt
  int method;          // 1 primal, 2 dual, 3 barrier, 4 nonlinear
  int switch_mark;     // S: 1 switch-factor cap, 2 time cap of a node method
  bool measuring;      // the search's first relaxation solve
  int dual_switch;     // D: the simplex method of the next retry
  bool cutoff_active;  // the cutoff value applies to this attempt
  double cutoff_val;   // C, in the model's sense
  double time_left;    // L: seconds left for the attempt, -1 none
  bool dual_repaired;  // the dual checks cleared a dual infeasibility
  int checked;         // the answer was judged by a trust or consistency check
  // limits, tolerances and method choices handed to each solve of the call
  lp_run_settings settings;
};

// Simplex iteration limit the call's next solve runs under: the call's own,
// else the one in force on the model (a caller's trial limit), < 0 none.
double relax_itrlmt(const bnbdata *bnb, const relax_call &c);

// Caps of a simplex attempt before its solve: may lower the call's time
// limit and set its iteration limit; sets c.switch_mark and c.cap_kind.
void relax_apply_caps(bnbdata *bnb, relax_call &c, int attempt);

// Relaxation status of a solve result rc and the model status of the
// answer (cut off when an optimal objective reaches the attempt's cutoff).
int relax_map_result(bnbdata *bnb, const relax_call &c, int rc);

// Whether the answer st of an attempt is judged by the consistency check.
bool relax_wants_consistency_check(const bnbdata *bnb, const relax_call &c, int attempt, int st);

// Consistency check of an optimal first answer st of a node whose bound
// falls below the bound it inherited; returns the status that stands.
int relax_consistency_check(bnbdata *bnb, relax_call &c, int st);

// Weighted work of the iteration counts since a snapshot.
double relax_weighted_work(const bnbdata *bnb, double sim0, double ipm0, double nlp0);
