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
  OPT_METHOD_SPRINT = 11
};

// True when every nested-solve mark of the model is clear (the host's own call).
bool opt_is_top_level(const ZQmodel *model);

// Closed-form solve of a linear model without rows or without columns.
int ZQtrivialOptimizer(ZQmodel *model);

// The LP route: presolve decision, solve, acceptance checks of the result.
int ZQoptimizeLP(ZQmodel *model, int method);
// One LP solve with the retry ladder around the simplex driver.
int ydo_the_lp_opt(ZQmodel *model, int method);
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
