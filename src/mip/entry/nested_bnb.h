// Nested branch and bound: a complete MIP solve of a sub-model that a
// heuristic or a small solver built inside a running search. The child
// shares work counters, its bound and stop information with the caller,
// runs with a reduced effort, and every setting of the sub-model it changes
// is put back on every exit.
#pragma once

#include "model/model.h"

struct bnbdata;

// The caller's settings of one nested solve (read; cutoff_flag and cutoff
// may be raised to a feasible solution found by the presolve).
struct internal_bnb_settings {
  // Work budget.
  int budget_mode;            // 2: the iteration limit follows the work budget
  int fp_choice;              // feasibility-pump choice for the child
  double budget_cap;          // upper cap of the work budget when positive
  double simplex_iter_limit;  // child's simplex iteration limit (budget mode)
  double nlp_iter_limit;      // child's nonlinear iteration limit (budget mode)
  double barrier_iter_limit;  // child's barrier iteration limit (budget mode)
  int branch_limit;           // child's branch limit (budget mode)
  // Limits and output.
  double time_limit;          // seconds, in force when positive
  double time_limit_b;        // second time-limit value of the child
  int print_level;            // print level of the child's load
  // Incumbent information.
  int cutoff_flag;            // 0 none, 1 given, 2 from a feasible presolve solution
  double cutoff;              // the cutoff value
  double incumbent_cap;       // upper limit of the child's cutoff, minimisation sense (1e30: none);
                              // without a point below it the child's bound is its cutoff at most
  int active_nodes;           // node count recorded for the child
  int share_mode;             // 0, 1, or 2 and above: how much the child shares
  int allow_rule_switch;      // allows the node-rule switch 4 -> 6
  int load_arg_a, load_arg_b; // the child's open-node limit and heuristic budget
  double aopt_time;           // replaces the child's approximate-optimality time when > 0
  double load_arg_c, load_arg_d;  // gap and elapsed time of the child's approximate stop
  int prelevel;               // presolve level of the child; 0 skips presolve
  int known_level;            // 0 none; 2 and above: a feasible solution is known
  double known_objective;     // its objective
  double work_unit;           // work measure of the budget mode
  int solution_limit;         // the child's solution limit
  // Output: what the child's search proved of the sub-model when it ended
  // (minimisation sense): no point lies below it. Its bound after the cap
  // above, less the optimality tolerances below a point it held, since the
  // tolerance test may have closed its tree early; -1e30 when no search ran.
  double final_bound;
};

// MIP status of the sub-model after a presolve verdict (outcome < 0): an
// infeasible verdict under a known solution's cutoff proves that solution
// optimal; unbounded and numerical trouble stay what they are.
int nested_verdict_status(int outcome, int block_status);

// The child's reduced effort when it shares little with the caller
// (share_mode < 2): strong branching, tree reordering, cut passes and
// families, pseudo-cost rule and optimality tolerances; m is the model the
// child searches.
void nested_reduce_effort(bnbdata *b, const ZQmodel *m, const internal_bnb_settings &set);
// The child's feasibility pump by set.fp_choice and the caller kind.
void nested_pump_choice(bnbdata *b, const internal_bnb_settings &set, int caller_kind);
// Heuristic level of a presolved child from the reduced model's level and
// the sizes (columns, integer columns) of the reduced and the sub-model.
int nested_child_heulevel(int level, int n_red, int nint_red, int n_sub, int nint_sub);

// The nested solve; see the header comment. Counters (lp_count to cnt_c)
// are the child's starting values and receive its final ones. stop_data
// (two ints, may be null) travels with the stop code. caller is the running
// search that built the sub-model (null for none): the child's nesting depth
// counts on from it and keeps its outermost MIP block.
int internal_bnbSolve(ZQmodel *sub, internal_bnb_settings *set, int *lp_count, int *branch_count,
                      double *sim_iter, double *bar_iter, double *nlp_iter, int *cnt_a,
                      int *cnt_b, int *cnt_c, double *bound, int *proven, int *presolved,
                      int *stop_code, int *stop_data, void *caller_cgraph, bnbdata *caller,
                      char *buf, int caller_flag, int caller_kind);
