// The tries with which the driver and the node loop leave the descent: the
// top-of-tree re-optimisation and improvement tries (bnb_top_tries.cpp), the
// structure heuristics over whole derived models (bnb_structure_heu.cpp) and
// the dive along one GUB row that holds every integer column
// (bnb_gub_dive.cpp). Plain entries over the search record, so that the
// parallel search's node step calls them as the serial loop does. Each try
// that moves the working model to the root moves it back and restores
// cur_node on every path; only an interrupt (2023) changes stop_reason.
#pragma once

#include <vector>

#include "foundation/lt_time.h"

struct bnbdata;

// ---- Top-of-tree tries (bnb_top_tries.cpp) -------------------------------------------
// The value the search tries to reach (model sense): the cutoff less the
// objective step while the bound lies below it, or the target objective
// without an incumbent when one is set.
double bnb_improvement_target(const bnbdata *bnb);
// The distance of the best bound to that value, relative to the value.
double bnb_target_gap(const bnbdata *bnb);
// Solves the top relaxation again and judges it: 1 when the search is
// finished (or failed, *err set) at the top, 0 to go on.
int do_top_optimize(bnbdata *bnb, int *err, char *msgbuf);
// The enumerator on a model of binary-range columns before the tree: 1 when
// it decided the problem (or failed: *err set, stop_reason 3).
int try_enumerator_to_get_mip(bnbdata *bnb, int *err);
// Re-solves the root with what was learnt since (fixings, probing, cuts);
// *solved 1 when the whole tree is closed. An error code.
int bnb_do_reopt_top_tree(bnbdata *bnb, int *solved);
// Root heuristics and cut rounds again with more effort. *out the status of
// the cut step's last re-solve. Back at the node, the tree is pruned for the
// incumbents found away from a node (root_incumbents), which may take the
// node itself. An error code.
int bnb_try_get_better_bound_ip_sol2(bnbdata *bnb, int *out, int effort);
// Polishing of the stored solutions from the top, with the pruning after it
// as above. *out 1 when the incumbent improved, *out2 1 when a sub-search
// ran. An error code.
int bnb_try_get_better_bound_ip_polish(bnbdata *bnb, int *out, int *out2, int effort);
// The reduced-problem cut try from the top (nothing found while no
// reduced-problem cut solver is built). An error code.
int bnb_try_lift_cut(bnbdata *bnb, int *out, int level, double value);
// The binary enumeration heuristic. With a positive cut allowance it runs
// from the top of the tree and may file up to that many exclusion cuts,
// counted in *added (when given; the allowance holds while *added is below
// it); with 0 it runs at the node and files none. Non-zero when it changed
// the node; the node is then solved again and *verdict is 1 when it can be
// dropped, -1 when its answer is undecided.
int bnb_try_simple_enum_heu(bnbdata *bnb, int *err, int *verdict, int allowance, int *added);
// The reduced problem of the node; *out its state (3 at entry), *settled
// (when given) 1 when the nested search finished the node's problem. An
// error code.
int bnb_try_get_better_bound_ip_sol(bnbdata *bnb, int *out, int *settled = nullptr);
// The enumerator over the working model from the relaxation point, its
// work arrays sized here (w weighs the order, may be null). Its result.
int bnb_enumerate_relaxation(bnbdata *bnb, const double *w, int *found);
// Stand-alone enumeration from the top under a temporary time limit; *out
// 1 when it settled the problem. An error code.
int bnb_try_simple_enum(bnbdata *bnb, int *out);

// ---- The node loop's own tries (bnb_loop_tries.cpp) ---------------------------------
// What the better-bound schedule between nodes reads: open nodes o,
// relaxations L, runs r (2 for a run that moved nothing), L at the last run,
// L and o recorded with the best bound, L at the last incumbent, the largest
// o seen at a run, the seconds T of the current interval, the longest
// relaxation time h in hundredths, the relative gap g to the target.
struct bb_schedule_in {
  int o = 0, L = 0, r = 0, L_last = 0, L_rec = 0, o_rec = 0, L_inc = 0, max_open = 0;
  double T = 0, h = 0, g = 0, lim_half = 1e30;
  bool incumbent = false, nested_light = false, nested_heavy = false, no_wait = false;
  bool current_node = false;
  int heulevel = 0;
};
// The loop's record of the schedule.
struct bb_schedule {
  int runs = 0, L_last = 0, L_rec = 0, o_rec = 0, max_open = 0;
  lt_time interval_start{};
};
void bb_schedule_start(bnbdata *bnb, bb_schedule *st);
bb_schedule_in bnb_better_bound_inputs(const bnbdata *bnb, const bb_schedule &st);
// Whether the better-bound try runs now.
bool bnb_better_bound_due(const bb_schedule_in &in);
// Runs the better-bound try when its schedule allows; an error code (2023
// ends the loop). *handover (when given) is set when the run asks the loop
// to hand the rest of the search over to a nested search (mode: the
// driver's mode).
int bnb_better_bound_step(bnbdata *bnb, bb_schedule *st, int mode = 0, bool *handover = nullptr);
// What the hand-over request after a better-bound run reads: columns fixed
// by tightening and probing, integer columns as loaded, the short-column
// cut mode, open nodes, relaxations of the search itself, whether this was
// the first run, the number of trees, the driver's mode, solutions in the
// pool, whether the run settled something.
struct handover_in {
  int nfixed = 0, nint = 0, cut_mode = 0, open = 0, own_lp_solves = 0, ntrees = 0, mode = 0;
  int pool_solutions = 0;
  bool first_run = false, settled = false;
};
bool bnb_handover_wanted(const handover_in &in);
// The node the working model stands at: at_node, or cur_node when at_node
// was pruned meanwhile (it no longer hangs in the tree).
int bnb_model_node(const bnbdata *bnb);
// The hand-over: the working model back at the root, the top of the tree
// compressed, and the problem at the root's bounds solved by a nested
// search. *finished 1 when that search settled the problem (the search is
// done); otherwise the tree goes on from the root. An error code.
int bnb_hand_over(bnbdata *bnb, int *finished);
// What the reduced-problem try at a node reads: K integer columns fixed at
// the node with working bounds one apart, B free binary-range columns, ncont
// free continuous columns, the node's depth, whether its objective is near
// the global bound, whether a GUB row covers the free integer columns.
struct node_reduced_in {
  int K = 0, B = 0, ncont = 0, depth = 0;
  bool near_bound = false, gub_cover = false;
};
bool bnb_node_reduced_worth(const node_reduced_in &in);
// The objective-bound cut between nodes: once the best bound has passed the
// level of the pooled cut by more than the step margin times the
// integrality tolerance, the cut is raised to the bound's next attainable
// level (nothing without a pooled cut). An error code.
int bnb_objcut_step(bnbdata *bnb);
// The reduced problem of a node that the enumerator does not suit (the GUB
// cover is looked up here); *status becomes 3 when it settled the node,
// 2023 on an interrupt; *tries counts the runs. An error code that ends the
// loop (2016, 2037, 2001).
int bnb_node_reduced_try(bnbdata *bnb, const node_reduced_in &in, int *status, int *tries);

// ---- Structure heuristics (bnb_structure_heu.cpp) -----------------------------------
// Installs the all-zero point when it holds every row and bound: 1 then.
int bnb_all_zero_heu(bnbdata *bnb, int unused);
// The same with the incumbent update's status in *status (a limit or an
// interrupt met by its callback).
int zero_point_try(bnbdata *bnb, int *status);
// Relax-and-fix over the independent blocks of the model.
int bnb_block_relax_fix_heu(bnbdata *bnb);
// Solves the model without its nonlinear rows, then the nonlinear model
// with the integer columns fixed at that answer.
int remove_nonlinear_constraint_heu(bnbdata *bnb);
// Solves a model with linear rows and a nonlinear objective over the
// objective's linear part; the answer carries its true objective.
int nonlinear_obj_linear_constraint_heu(bnbdata *bnb);
// The branch-and-price solver on a block structure with few linking rows.
int bnb_try_bnp(bnbdata *bnb);
// A bound D (model sense) proved by the branch-and-price solver: when it
// beats the search's bound it becomes the bound and a row of the
// relaxation (objective >= D), and the relaxation is solved again. An
// error code.
int bnb_bnp_bound_step(bnbdata *bnb, double D);
// The refusal tests of the relax-and-fix and branch-and-price tries: the
// relaxation is nearly integral (1) or not (0); the blocks of a column-block
// map (B blocks, block 0 linking) suit relax-and-fix (1) or not; the rows
// that link blocks (marked in *link) and their count.
int bnb_relax_fix_nearly_integral(const bnbdata *bnb);
int bnb_relax_fix_blocks_ok(const bnbdata *bnb, int B, const std::vector<int> &colb);
int bnb_count_linking_rows(const bnbdata *bnb, std::vector<char> *link);
// The branch-and-price try gives up with L linking rows of m.
bool bnb_bnp_too_many_links(int L, int m);
// Rebuilds the row-wise matrix of lp from the working model: 0 or 2001.
int restore_a(bnbdata *bnb);

// ---- GUB-row dive (bnb_gub_dive.cpp) -------------------------------------------------
// Dive along GUB row `row` holding every integer column; *solved 1 when the
// dive decided the problem. 0, 2001, 2016, 2017, 2023 or 2037.
int bnb_solve_use_gub_row(bnbdata *bnb, int row, int *solved);
// Row index + 1 of the first GUB row whose free members are exactly the
// free integer columns, else 0.
int find_gub_cover_all_ints_not_fixed(bnbdata *bnb);
// Flags the binary-cover rows not flagged yet (ROWF_BINCOVER); the number
// of rows examined, 0 without variable-upper-bound links.
int find_BCOVERS(bnbdata *bnb);
// The first row of class 3 or 15 whose members are exactly the integer
// columns, else -1 (the driver's test before the dive).
int bnb_find_gub_row_all_ints(const bnbdata *bnb);
