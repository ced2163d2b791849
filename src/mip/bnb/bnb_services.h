// Services of the branch-and-bound search that its neighbours call: the cut
// drivers, the tree rules, the pump, the sub-MIP heuristics and the rounding
// binding. Constants of the search (infinities, relaxation statuses), the
// relaxation solve, the bound, gap and stop tests, the incumbent update, the
// log banner and a few measures of points. Everything else the driver's files
// share stays in bnb_internal.h, which nothing outside src/mip/bnb/ includes.
// A component that needs another service of the search gets it here, with its
// declaration moved out of bnb_internal.h.
#pragma once

#include <vector>

#include "foundation/lt_time.h"
#include "mip/bnb/bnbdata.h"

// ---- Constants of the search -------------------------------------------------
constexpr double BNB_INF = 1e30;          // infinite bounds and objectives
constexpr int BNB_IINF_LO = -2147483646;  // integer lower bound: -inf from here down
constexpr int BNB_IINF_UP = 2147483645;   // integer upper bound: +inf from here up

// Relaxation statuses of bnb_optimizeLP.
enum : int {
  RLX_OPTIMAL = 1,
  RLX_BASIC_OPTIMAL = 2,
  RLX_INFEASIBLE = 3,
  RLX_UNBOUNDED = 4,
  RLX_CUTOFF = 10,
  RLX_UNDECIDED = 20,
  RLX_NOT_CONVEX = 40,
  RLX_UNRELIABLE = 50,
  RLX_UNUSABLE = 60,
  RLX_ERROR_FIRST = 2000  // answers from here on are error codes (ZQERR_*), not statuses
};

// ---- Small helpers (bnb_util.cpp) ----------------------------------------------
// Seconds of wall-clock time since t.
double bnb_seconds_since(lt_time t);
// Writes a formatted line to the model's log callback (nothing without one).
void bnb_cb_log(bnbdata *bnb, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Objective sense s (+1 minimise, -1 maximise).
double bnb_sense(const bnbdata *bnb);
// Linear objective and row slacks of a point (rhs minus activity).
double bnb_linear_objective(const bnbdata *bnb, const double *x);
int bnb_linear_slacks(const bnbdata *bnb, const double *x, double *slack);
// Largest bound and row violation of x against the bounds kept at load.
double bnb_point_violation(const bnbdata *bnb, const double *x, double *intviol);
// Worst violation of the model's cones at x, each relative to the size of
// its members (0 without cones).
double bnb_cone_violation(const bnbdata *bnb, const double *x);

// ---- Relaxation solve (bnb_relax_solve.cpp) ----------------------------------------
// Solves the working model's relaxation; *status is an RLX_* status or an
// error code (RLX_ERROR_FIRST and up). kind: 2 root/top, 3 GUB cut drivers,
// 4 node, 10 heuristic.
void bnb_optimizeLP(bnbdata *bnb, int *status, int kind, double node_bound, int use_cutoff);
// bnb_optimizeLP for a node of the loop: with cut_list set, pooled cuts
// that the first answer violates are switched on and the node is solved
// again. level is the acceptance level of the answer (0 strictest; from 2
// an unbounded answer stands without a retry, from 3 an undecided end with
// a small primal infeasibility counts as status 50); -1 takes the level of
// the kind (1 for kind 4, else 0). timlim is the deadline in seconds on the
// search's clock (-1 none); BNB_SEARCH_TIMLIM takes the search's own limit.
constexpr double BNB_SEARCH_TIMLIM = -2.0;
void bnb_optimizeLP_node(bnbdata *bnb, int *status, int kind, double node_bound, int use_cutoff,
                         int cut_list, int level = -1, double timlim = BNB_SEARCH_TIMLIM);

// ---- Bounds, gap and stop tests (bnb_bounds.cpp) -----------------------------------
// New global bound (minimisation sense) with the gap test and the time poll;
// with add_objcut set, a pooled objective-bound cut is then raised to the
// bound rounded onto the objective step. 0, 2017 or 2023.
int bnb_update_global_bound(bnbdata *bnb, const double *x, int add_objcut, int event, int where,
                            double bound, double timlim);
int bnb_check_if_opt(bnbdata *bnb);
int bnb_check_approx_opt(bnbdata *bnb, double *gap, double *time_left);
int bnb_timelapsed(bnbdata *bnb, int location, int force, double timlim);
void bnb_get_best_obj(bnbdata *bnb, double *bound, double *obj);
double bnb_get_globalbound_opt(bnbdata *bnb);
// Absolute time on the search's clock for a sub-solve of limit `limit`
// (-1 none) and allowance `cap` seconds.
double bnb_cal_time_limit(bnbdata *bnb, double limit, double cap);
// The search's counters into the model's MIP solution block (and the
// loaded model's).
void bnb_copy_counters(bnbdata *bnb);

// ---- Objective services (bnb_obj_steps.cpp) ------------------------------------------
int bnb_use_reduced_prg(bnbdata *bnb, int ignored);

// ---- Root status (bnb_root_status.cpp) ---------------------------------------------
// The judgement of a root relaxation status (ROOT_* of bnbdata.h); *err the
// error that ends the search, if any.
int check_lpstatus(bnbdata *bnb, int status, int first, int *err, char *msgbuf);

// ---- Incumbent (bnb_incumbent.cpp) -------------------------------------------------
// Rounding without a relaxation on the search's own copies (time limit in
// seconds, -1 for none; print as the incumbent update takes it): a point it
// finds goes through the incumbent update. 0 or the update's status.
int bnb_round_without_lp(bnbdata *bnb, double time_limit, int print);

// Block check of a search split into separate trees: each block's integral
// part of x that beats the block's stored part is filed; once every needed
// block holds a part, the assembled point goes to the incumbent update
// (with install 1) and the answer is 1. 2 when the current block's part
// did not beat its cutoff, 0 otherwise (always 0 without blocks).
int bnb_check_sol_indep(bnbdata *bnb, const double *x, const double *unused, int source,
                        int install, int *status, double timlim, int print);
// Puts the cutoff back at the given value and lowers it as the incumbent in
// place asks, as if that incumbent had been found under that cutoff.
// Lowers the cutoff as an incumbent of objective f (model sense) does.
void bnb_lower_cutoff(bnbdata *bnb, double f);
void bnb_cutoff_from_incumbent(bnbdata *bnb, double cutoff);
int bnb_update_ipsol(bnbdata *bnb, const double *x, int node, int print, int fix, double obj,
                     double timlim, int *status, int source);
int bnb_store_mip_sol_pool(bnbdata *bnb, const double *x, double obj);

// ---- Root status (bnb_root_status.cpp) ---------------------------------------------
// Puts the bounds of the working model back to those kept at load.
void restore_bounds(bnbdata *bnb);

// ---- Log (bnb_log.cpp) -----------------------------------------------------------------
int print_banner(bnbdata *bnb, int type, int kind, double timlim);

// ---- Node bases and heap keys (bnb_node_basis.cpp, bnb_keys.cpp) ---------------------
// Loads a node's stored basis into the working model (rows beyond the stored
// count basic). With check_cuts the cut pool is then fitted to it: aged
// slack cuts that are basic there leave the relaxation, and pooled cuts out
// of use that the basis holds nonbasic (tight at the node that stored it)
// come back. Returns -1 when a pooled cut came back into use, else 0.
int bnb_loadbasic_pool(bnbdata *bnb, int node, int check_cuts = 0);
// The working model's basis over its rows and the pool's cut rows, as a
// node stores it: lp.n column statuses, then lp.m + cuts row statuses (and
// one spare entry). 0, or ZQgetBasis's error when the model has no basis.
int bnb_get_basis_with_cuts(bnbdata *bnb, std::vector<int> *stat);
// Packs the working model's basis (with the cut rows) into a free slot of
// the basis pool and makes it node's (node -1: the slot only). The slot, or
// -1 when bases are not kept or no slot could be had; the node's basis is
// then -1. A slot the node held before is not given back here.
int bnb_storebasic_pool(bnbdata *bnb, int node);
double bnb_cal_dadd_dtwo_obj(bnbdata *bnb, const double *x1, const double *x2);

// ---- Node steps of the node loop (bnb_loop.cpp) ---------------------------------
// The serial node loop one node at a time, for the parallel search: begin
// sets up the loop state (selection rule, in-tree mark), each step takes and
// processes one node and the periodic work after it, end is the loop's exit
// (bounds back in the model, the closing bound of an exhausted tree). A
// step returns 0 or a stop code; *finished is set when the loop is over
// (tree exhausted, gap closed, tolerance met). A clone made for a slave
// prints no progress line or node log and never polls the host's callback.
struct bnb_step_state;
bnb_step_state *bnb_step_begin(bnbdata *bnb, double loop_timlim);
bnb_step_state *bnb_step_clone(const bnb_step_state *from, int slave);
void bnb_step_assign(bnb_step_state *to, const bnb_step_state *from);
// The loop's mode (non-zero allows the top-of-tree re-optimisation) and
// whether the caller runs the between-node heuristics itself (the step
// then does no tree polishing of its own).
void bnb_step_set_mode(bnb_step_state *st, int mode, int own_head);
// A caller's own dive at a solved node, run after the node's cut rounds in
// place of the loop's enumeration tries and improvement step (the parallel
// search's node step). It reads the node's census from the cut rounds:
// free binary-range columns, wider free integer columns, free continuous
// columns, integer columns fixed at the node with working bounds one apart,
// and whether the node suits the simple enumerator. status is the node's
// status in and out (3 when the dive settled the node, 2023 on an
// interrupt); eval false when the node's relaxation then proves nothing of
// its own; new_dive true when the next selection starts a new dive; *calls
// counts the loop's reduced-problem tries. An error code ends the step.
struct bnb_dive_io {
  int nbinfree = 0, ngen = 0, ncont = 0, nfixshift = 0;
  bool enum_ok = false;
  int status = 0;
  bool eval = true;
  bool new_dive = false;
};
using bnb_node_dive_fn = int (*)(bnbdata *bnb, int node, int *calls, bnb_dive_io *io);
void bnb_step_set_dive(bnb_step_state *st, bnb_node_dive_fn fn);
void bnb_step_free(bnb_step_state *st);
int bnb_node_step(bnbdata *bnb, bnb_step_state *st, int *finished);
int bnb_step_end(bnbdata *bnb, bnb_step_state *st, int err);
// Fathoms every open node the cutoff cuts off and raises the global bound.
int bnb_prune_treebds(bnbdata *bnb);
// The incumbent's progress line when an incumbent exists; 0 or an error.
int bnb_print_iplog(bnbdata *bnb);
