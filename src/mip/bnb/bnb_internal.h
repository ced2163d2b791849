// Internal services of the branch-and-bound driver shared by its files: the
// interim integer data and node store, the relaxation solve, the root status
// judgement, the bound, gap and stop tests, the incumbent update, the log and
// the node loop. Nothing outside src/mip/bnb/ includes this header: the
// search's callers use bnbdata.h, its neighbours the services of
// bnb_services.h (included here).
#pragma once

#include <cstdarg>

#include "mip/bnb/bnbdata.h"
#include "mip/bnb/bnb_services.h"
#include "model/run_settings.h"

// ---- Integer bounds at load and at the start of the search (bnb_int_bounds.cpp) ----
// Rounds the real bounds of integer columns to their integer bounds, in the
// record and in the model; returns 1 when some column's integer bounds cross.
int bnb_round_int_bounds(bnbdata *bnb, int *err);
// The cut levels and the heuristic level by the model's size, set before
// the root cut rounds: few binaries, or a row of widely spread coefficients
// (the ratio the root set-up keeps in lp).
void bnb_cut_levels_by_size(bnbdata *bnb);
// Estimate of the structural cuts the rows can give (a load step): over a
// temporary classification of the model's rows, the length less 2 of every
// row of class 6, 7, 19, 20 or 27, and of class 2 with row flag 0x8. >= 0;
// any failure of the set-up gives 0.
int bnb_find_nscuts(bnbdata *bnb, ZQmodel *model);

// ---- Opening the tree and the method rules of relaxations (bnb_search_start.cpp) ----
// Node pool, basis pool, heap(s) and root node(s); with update_bound the
// global bound first follows the root relaxation. 0, 2001, or the bound
// update's result.
int bnb_init_loop(bnbdata *bnb, int update_bound);
// Starting pseudo-costs of every integer column from the root.
void bnb_init_Pseudo_cost(bnbdata *bnb);
// A top solve: the working model holds no basis of a node (start_state 0, 1, 5).
bool bnb_is_top_solve(const bnbdata *bnb);
// Method rules of one relaxation call: the outs the rules do not set keep
// what the caller put in them. method is 1 for a linear model, 4 when the
// model needs the nonlinear method (alt_method 1 then).
void init_opt_loop(bnbdata *bnb, int barrier_ok, int *dual_switch, int *barrier_switch,
                   int *barrier_chosen, int *method, int *alt_method);
// Method and solver settings of one attempt (LP presolve level, scaling,
// pricing) written into the call's settings record; the cold start of top
// solves is the working model's restart request.
void init_optimizeLP(bnbdata *bnb, lp_run_settings &settings, int dual_switch, int barrier_switch,
                     int pricing_ok, int *method, int *not_top, int retry_mark);

// ---- Selection and pruning (bnb_select.cpp) ----------------------------------------
// The next node becomes cur_node. *load_basis is 1 when it is to load its
// stored basis; else start_state is 2 (the working model's basis goes on):
// for a node without a stored basis after a solve that left its basis in
// place (state 4), and for the root while a basis is installed or usable.
int bnb_selectNode(bnbdata *bnb, int flush, int *load_basis);
// Makes room in the backtrack list before `keep` (1 or 2) nodes are added:
// a front entry at the global bound stays, the oldest of the others go to
// the heap until 2 - keep remain behind it. 0 or 2001.
int reduce_backtrac_pool(bnbdata *bnb, int keep);
double bnb_open_min_bound(const bnbdata *bnb);
// After node died: its nearest open relative branching on the same column
// becomes the dive node (taken out of the heap); 0 or 2001.
int bnb_sibling_dive(bnbdata *bnb, int node);
// Scan-back of a dead node (the current node, infeasible or cut off): when
// its own integer-bound change still fails higher up, the complement is
// recorded above the highest failing ancestor (or tree-wide). 1 when the tree
// changed; *err takes 2001/2015/2023 met on the way.
int bnb_scanback_infeas(bnbdata *bnb, int node, int status, int dual_done, int *err);
// Problem class code of the root set-up (0, 1, 3-10, 12-14; 11 is the
// transport test's).
int bnb_find_mip_prob_class(bnbdata *bnb);
// One chain step of the rounding levels: the inequality rows that column j
// makes redundant at its target bound free their columns of class 6/16 that
// are locked once against it (classes 21/22, appended to queue). Returns the
// number reclassified.
// Rounding marks: equality rows with a free-standing column (row flag
// 0x40000) and the class 5/7 columns outside other equalities (0x200000);
// class 5-7 columns with at most one binding row (0x800000).
void find_round_eq2_vars(bnbdata *bnb);
void find_round_semi_eq_vars(bnbdata *bnb);
// Marks the mixed rows their continuous column always satisfies (semi-free)
// and answers whether every binary rounds one way outside equality GUBs.
int test_if_round_except_eq_gub(bnbdata *bnb);

// ---- Penalty columns and switching-binary links (bnb_link_marks.cpp) ---------------
void find_penalty_vars_rows(bnbdata *bnb);
int test_for_sb_sing_int(bnbdata *bnb);

// ---- Zero-point trial of the root set-up (bnb_zero_point.cpp) ----------------------
int test_if_all_int_eq_null_get_mip(bnbdata *bnb);
int check_j_rows_for_chain_round(bnbdata *bnb, int j, int *queue, int *qlen, double t,
                                 double zero_tol);
// A dive that no longer pays: the dive list keeps the nodes whose bound lies
// below the target T and the midpoint of T and the global bound Q (or that
// are much less fractional than the dive's start, S), the backtrack list
// those within Q; the others go to the heap. *empty when both lists are
// empty afterwards. 0 or 2001.
int bnb_thin_held_lists(bnbdata *bnb, double T, double Q, int S, int *empty);
// The dive's candidate mark (the S above; -1 when clear): cleared by a pass
// that starts a new dive (both held lists empty, or a flush asked for), then
// set from the first node selected, to the count the node carries from its
// making (a benign node and a tree root set nothing). Each returns the mark.
int bnb_dive_mark_pass(const bnbdata *bnb, int flush, int mark);
int bnb_dive_mark_selected(const bnbdata *bnb, int node, int mark);
int bnb_tree_empty(const bnbdata *bnb);
// Merges the one-child chain below the current node c (c must be cur_node
// and not the tree root) while the child's change is already carried by the
// working model; cur_node and at_node follow a child that takes c's place.
void bnb_compress_tree(bnbdata *bnb, int c);

// ---- Relaxation solve (bnb_relax_solve.cpp) ----------------------------------------
// bnb_optimizeLP_node is in bnb_services.h (the pump calls it too).

// ---- Node pre-check (bnb_precheck.cpp) ---------------------------------------------
// After a node's solve: a relaxation value below the node's inherited bound
// makes the node's own dual-feasible reduced costs the trusted ones, runs
// the pre-check again forced and solves a changed node again (at most
// twice); a node found infeasible gets that status. An error code or 0.
int bnb_recheck_below_inherited(bnbdata *bnb, int node, int *status);
// Between nodes: an incumbent that appeared since *seen_best was taken,
// whichever step found it, is offered to the rounding improvement when the
// model has columns of the classes that improvement works on (the first two
// column-class groups). *seen_best follows the incumbent. 0, or the
// interrupt or time-limit code of the improvement.
int bnb_improve_new_incumbent(bnbdata *bnb, double *seen_best);
// The bound a solved node's relaxation value z (minimisation sense) gives
// it on an objective lattice: the next attainable objective value when that
// reaches the cutoff (the node is then pruned) or when z lies below the
// global bound, else z itself; an unreliable answer (status 50) and a split
// model keep z.
double bnb_node_value_bound(bnbdata *bnb, int status, double z);
// Checks and tightens the node before its relaxation is solved: negative when
// the node is proven infeasible, else the bound changes made. node_cap limits
// the tightening's work once the pool has handed out more nodes (-1 none);
// period spaces the work along a dive; force runs it regardless of the dive
// position. *err takes an error of the fixing steps, *tested is 1 when the
// tightening rounds ran.
int simple_check_prob(bnbdata *bnb, int node_cap, int period, int node, int force, int *err,
                      int *tested);

// ---- Node cut loop (bnb_node_cuts.cpp) ----------------------------------------------
// What the node cut loop leaves for the node loop and the outcome step.
struct node_cut_out {
  int stop;       // loading the solution failed (the returned error ends the loop)
  int nbinfree;   // integer columns whose integer bounds are one apart
  int ngen;       // wider free integer columns with other than one nonzero
  int ncont;      // free continuous columns with other than one nonzero
  int nfixshift;  // integer columns fixed by their integer bounds, working bounds one apart
  int enum_ok;    // the node's remaining problem suits enumeration
  int e;          // near-integral basic integer columns behind the candidates
  int c;          // weakly fractional candidates among ip.nfrac
  int tree_done;  // a rounding incumbent proved the search finished
};
// Works on a solved node relaxation (status 1, 2 or 50) until the node can be
// judged: fixings, census, candidate list (ip.frac_cols / ip.nfrac),
// rounding, repairs, cut rounds with re-solves, slack-cut removal. *status
// takes the final status; the relaxation snapshot holds the last point.
// node_pass counts the solves of this node; obj_step is the node's objective
// step (0 none); branch_col the column branched on to make the node or -1.
// Returns 0 or an error code.
int check_sol_add_cuts(bnbdata *bnb, int node_pass, int *status, node_cut_out *out,
                       double time_limit, double obj_step, int branch_col);

// ---- Root status (bnb_root_status.cpp) ---------------------------------------------
int check_lpstatus(bnbdata *bnb, int status, int first, int *err, char *msgbuf);
// The root relaxation is unbounded (bnb_unbounded_root.cpp): settles the
// search status and the MIP status from whether an integer point exists.
void settle_unbounded_root(bnbdata *bnb);

// ---- Root files of LP_XMODE (bnb_root_files.cpp) -------------------------------------
int bnb_root_file_read(bnbdata *bnb, double **saved_start);
void bnb_root_file_restore(bnbdata *bnb, double *saved_start);
void bnb_root_file_write(bnbdata *bnb);

// ---- Slack columns of equality rows (bnb_slack_vars.cpp) -----------------------------
void find_slack_vars(bnbdata *bnb);
// Duplicate-column chains (bnb_dup_cols.cpp): links the columns that are
// equal or multiples of each other into `dup_cols`; the number of links
// (0 leaves the list null). Whether column j has a partner.
int find_dup_cols(bnbdata *bnb);
bool bnb_has_dup_partner(const bnbdata *bnb, int j);

// ---- Root set-up (bnb_root_setup.cpp, bnb_transport.cpp) ----------------------------
int bnb_init_solve(bnbdata *bnb);
// Lock counts: per column the rows that bind it upward (lp.col_pair_up) and
// downward (lp.col_pair_lo), over the inequality rows and the equality rows
// oriented by a slack column; the arrays are allocated when missing and
// counted from zero. 0 or ZQERR_OUT_OF_MEMORY.
int bnb_count_locks(bnbdata *bnb);
// Row and column classes from the current bounds (with the row activity
// bounds they rest on); any number of times. 0 or 2015.
int bnb_set_rowcla(bnbdata *bnb);
// Branching priorities from the array P the row classification filled (P
// is taken over: kept as bnb->prio or freed; null does nothing): the user's
// priorities when the model has them (prio_owned 2), else none.
void bnb_set_branch_priorities(bnbdata *bnb, int *P);
// The derivation rules over P (equality rows, slack-like columns last,
// binaries before dominant general integers, shifted to start at 0); false
// when they leave nothing to go by.
bool bnb_derive_branch_priorities(bnbdata *bnb, int *P);
int test_for_transport_problem(bnbdata *bnb);
// Structure marks after the row classes (bnb_root_marks.cpp): column classes,
// class counts, integer cost range and the pure-integer test; GUB numbering;
// integer-slack rows; implied-integer columns; rows the rounding may repair.
int bnb_classify_columns(bnbdata *bnb);
int bnb_number_gubs(bnbdata *bnb);
void bnb_mark_int_slacks(bnbdata *bnb);
int bnb_mark_implied_ints(bnbdata *bnb);
// Sets ip.int_only_obj when every costed continuous column is implied
// integer (column flag 0x8), counting them in n_costed_implied.
void bnb_mark_costed_all_int(bnbdata *bnb);
// Rows holding at the point nearest zero (row flag 0x400000) and the ranked
// list of GUB leaders (level_cols, level_rank, n_level_cols).
void find_level_round_vars(bnbdata *bnb);
void init_round_row_array(bnbdata *bnb);

// ---- Bounds, gap and stop tests (bnb_bounds.cpp) -----------------------------------
int update_globalbound(bnbdata *bnb);
void bnb_set_bestbound(bnbdata *bnb, double bound);
// The search is finished with its incumbent optimal: status and closing bound.
void bnb_mark_optimal(bnbdata *bnb);

// ---- Objective services (bnb_obj_steps.cpp) ------------------------------------------
int bnb_find_local_obj_step(bnbdata *bnb, double *step);
void set_prune_obj(bnbdata *bnb);
double cal_tree_obj(bnbdata *bnb, const double *x);
// Objective of block t's columns at x (0 without costs); the tree columns
// must be set.
double tree_block_obj(const bnbdata *bnb, int t, const double *x);
// Cutoff of a block whose best objective is B (in the model's sense).
double tree_block_cutoff(const bnbdata *bnb, double B);

// ---- Log (bnb_log.cpp) -----------------------------------------------------------------
void print_time(bnbdata *bnb);
const char *bnb_source_label(int source);

// ---- Adaptive selection rules (bnb_select_rules.cpp) --------------------------------
// Inputs of the rule switch that the node loop keeps between calls.
struct select_rule_state {
  int rule;                // selection rule in force (3 best bound, 5 estimate, 1 switchover, ...)
  int min_open;            // least open-node count since the last switch (-1 none yet)
  int calls_since_switch;  // calls since the last switch
  int lp_solves_at_gain;   // relaxations when the bound last rose notably or the rule switched
  int open_at_gain;        // open nodes at that record (0 at first)
  int lp_solves_at_switch; // relaxations at the last switch
  double gap_at_switch;    // target gap recorded at the last switch
  int branches_at_switch;  // branches at the last switch
  int switch_count;        // switches made
  int exact_bound;         // alternation flag of the best-bound comparators
  double ref_bound;        // best bound recorded at the last gain or switch
};
// Comparator of a node-selection rule (any other rule: smallest bound).
node_cmp_fn bnb_rule_comparator(int rule);
void select_rule_init(bnbdata *bnb, select_rule_state &st);
int set_node_select_rule(bnbdata *bnb, select_rule_state &st, int *err);
int select_rule_pass(bnbdata *bnb, select_rule_state &st);
// Top reduced-cost fixing between nodes, run when the improvement target
// (the cutoff in model sense) differs from the one of the last fixing; *last
// and *has_last keep the target of the caller's last run. *ran: the fixing
// ran; *settled: it left the root empty (the incumbent is optimal, the
// global bound is raised to it). 0 or an error code.
int bnb_top_redcost_step(bnbdata *bnb, double *last, int *has_last, int *ran, int *settled);
int bnb_test_local_pool(bnbdata *bnb, int limit);

// ---- Node bases in the basis pool (bnb_node_basis.cpp) -------------------------------
int bnb_create_basis_pool(bnbdata *bnb);
void bnb_free_basic(bnbdata *bnb, int node);

// ---- Heap keys and capacity test (bnb_keys.cpp) ---------------------------------------
int bnb_cal_LB_val(bnbdata *bnb);
int bnb_cal_LB_val_indep(bnbdata *bnb);
int bnb_heap_key(void *owner, int node, NodePool *pool);
int bnb_work_ok_for_add_onecut(bnbdata *bnb);

// ---- Stale relaxation points (bnb_stale_point.cpp) ------------------------------------
// Integer columns the point breaks: fixed ones at another value, or values
// outside their integer bounds (node and tree-wide); *outside, when given,
// takes the count of the second kind among columns that are not fixed.
int bnb_stale_int_columns(const bnbdata *bnb, const double *x, int *outside = nullptr);
// Writes every integer column's bounds into the working model; 0 or 2015.
int bnb_push_int_bounds(bnbdata *bnb);
// Judges the node's point before the outcome step: 0 to go on, -1 to solve
// the node again (at most twice; the second time after the bounds were
// written), 1 to leave an integral-looking stale point undecided, or an error.
// *tries counts the guard's re-solves of the node. A point whose only fault
// is nfixfrac fixed columns at fractional values goes on to branching when
// bnb_fixed_fractional_resolve says so (c weakly fractional among the nfrac
// candidates left, e near-integral candidates left behind them).
int bnb_stale_point_step(bnbdata *bnb, int nfixfrac, int nfrac, int *tries, int c = 0, int e = 0);
// Whether a node whose candidate list lost nfixfrac columns to fixings is
// solved again before branching: when no candidate is left, or when
// near-integral candidates remain (many weakly fractional ones count as
// near-integral).
bool bnb_fixed_fractional_resolve(int nfixfrac, int nfrac, int c, int e);

// ---- Node loop (bnb_loop.cpp) ---------------------------------------------------------
int bnb_loop(bnbdata *bnb, int mode, int handover_mode, double loop_timlim);

// ---- Curvature of the nonlinear rows (bnb_nl_convexity.cpp) ---------------------------
// True when a row with nonlinear terms is not known convex: the cut families,
// which read such a row by its linearisation, must then leave the model alone.
bool bnb_has_nonconvex_nl_rows(ZQmodel *model);
