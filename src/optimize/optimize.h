// Internal services of the optimize entry: the routes that ZQoptimize and the
// library's own solvers call, the orientation rule and the explicit dual.
#pragma once

#include "model/model.h"

// Method codes of ZQoptimize (the public header names them ZQ_METHOD_*).
enum {
  OPT_METHOD_FREE = 0,
  OPT_METHOD_PSIMPLEX = 1,
  OPT_METHOD_DSIMPLEX = 2,
  OPT_METHOD_BARRIER = 3,
  OPT_METHOD_NLP = 4,
  OPT_METHOD_MULTIS = 6,
  OPT_METHOD_SPRINT = 11,
  OPT_METHOD_LAST = 12  // the highest code of the method table
};

// Methods the LP route takes: the simplex codes and the barrier.
bool opt_lp_method_known(int method);

// True when every nested-solve mark of the model is clear (the host's own call).
bool opt_is_top_level(const ZQmodel *model);

// The nonlinear route for nonlinear models and for quadratic models asked
// for the free or the nonlinear method: the solver is the model's NLP
// solver choice for those methods, else the method itself.
int opt_nlp_route(ZQmodel *model, int method);
// One solve of the route by solver code (the presolve level is unused here).
int do_the_nlp_opt(ZQmodel *model, int code, int presolve_level);

// Closed-form solve of a linear model without rows or without columns.
int ZQtrivialOptimizer(ZQmodel *model);

// The LP route: presolve decision, solve, acceptance checks of the result.
int ZQoptimizeLP(ZQmodel *model, int method);
// The LP route of a host's call whose orientation the optimize entry leaves
// to it (the solver decides, the presolve is on): a presolved child is
// oriented as always, and a model the presolve hands back no child for (it
// removed nothing, or the attempt runs without presolve) is oriented itself
// and, on 1, solved through its explicit dual.
int ZQoptimizeLPOriented(ZQmodel *model, int method);
// One LP solve with the retry ladder around the simplex driver.
int ydo_the_lp_opt(ZQmodel *model, int method);
// Replaces the solve of a presolved model's reduced child when set (tests
// only, to make that solve break down); null in normal runs.
extern int (*presolved_child_solve_seam)(ZQmodel *child);
// With ZQ_IPARAM_SOLVER_IUSOL set: an LP solve that ended "infeasible or
// unbounded" is settled by a feasibility solve of its zero-objective copy
// (lp_settle.cpp).
void opt_settle_inf_or_unb(ZQmodel *model);
// Simplex method and warm start for an attempt (event -1 for the first one).
int pick_imethod_lp(ZQmodel *model, int event, int method, int *chosen);
// Classifies the outcome r of a solve into a retry event (0: no retry).
int do_the_event_check(ZQmodel *model, int r, void *scratch);
// Acceptance tests of a residual primal or dual infeasibility: 1 accept, 0 reject.
int zqi_accept_priminf(ZQmodel *model);
int zqi_accept_dualinf(ZQmodel *model);
// 1 when the basis of the solution block agrees with the resident work
// record (or there is none), 0 otherwise.
int check_basis_glp(ZQmodel *model);

// 1 when the model is to be solved through its explicit dual.
int ZQI_choose_orient(ZQmodel *model, int method);
// Ascending comparator of objective-pool entries by their rank (an int).
int fn_compare_objrank(const void *a, const void *b);

// Explicit dual: a starting basis of the dual from the primal's basis, and
// the solve of a model through its dual.
int dual_basis_build(ZQmodel *primal, ZQmodel *dual);
int ZQIoptimizeDual(ZQmodel *primal, int method, int *status);

// Hierarchical solve over the model's objective pool: each further objective
// is optimised while cuts hold the earlier ones near their optima.
int ZQoptimizePool(ZQmodel *model);

// Alternative optima: the basic and the edge method behind ZQgetNextBestSol.
int ZQIgetNextBasicSol(ZQmodel *model, int *status);
int ZQIgetNextEdgeSol(ZQmodel *model, int *status);

// Factorisation counters of the LP route: the three counters of the basis
// factorisation of `record` (information ids 21500 to 21502) are added to
// the current-attempt counters of the model's LP block, respectively to its
// running totals. A counter the engine does not answer is skipped; nothing
// happens without a record or a block.
int update_lufact_count(ZQmodel *model, glp *record);
int update_lubase_count(ZQmodel *model, glp *record);
// Adds the current simplex, barrier and nonlinear iteration counts and the
// current-attempt factorisation counters of the LP block to its running
// totals (before a further attempt or a reoptimization).
void opt_totals_add_current(ZQsol *sol);
// Zeroes the running totals.
void opt_totals_zero(ZQsol *sol);

// The concurrent LP run (concurrent_run.cpp): the caller's continuous model
// and its copies race on ZQ_IPARAM_NUM_THREADS threads under host or default
// strategies; the best result of the first terminal status is handed to the
// model and `status` receives its primal status. 2010 for a null model, 2029
// for a model with integer variables, 2023 for an interrupt before any
// terminal status, else 0 or the error of a failing call.
int ZQI_optimizeGenericCC(ZQmodel *model, int method, int *status);
// Around a re-solve of the alternative-optima and objective-pool passes:
// the running simplex and barrier totals take the block's current counts,
// and are cleared again after it.
void opt_totals_take_current(ZQsol *sol);
