// Per-box work of the global branch and bound: the choice of the branching
// variable and the min/max bound tightening of a box's linear relaxation.
// The atomic model's structure vectors (use counts and defining operators of
// its defined variables) are read here from its code, so that the branching
// rules can tell which variables are the special arguments of an operator.
// This is the only header other folders include from src/global/process/.
#pragma once

#include <vector>

#include "global/bnb/gop.h"
#include "model/model.h"

// Structure of an atomic model's defining rows (expression minus variable).
struct AmVects {
  std::vector<int> use_count;  // [nvars] pushes in the objective and constraint code
  std::vector<int> def_row;    // [nvars] last equality row defining the variable, -1 none
  std::vector<int> def_op;     // [nvars] EP_IF, EP_POWER, EP_LOGX, EP_LNX, EP_PEB or 0
};

// Fills `v` from the model's instruction store. 2010 without a store.
int fill_am_vects(const ZQmodel *amodel, AmVects *v);

// Chooses the branching variable of the work box (slot 0). `var` gets the
// index or -1; `split_type` and `split_point` are written only for the
// special arguments and for a negative mode (the caller sets the type to 0
// first). `vects` may be null: it is then built from the atomic model on the
// call. Returns 0, 2001 when a buffer cannot be had, 2009 when the box has
// more variables than the atomic model.
int get_branch_direct(const Box *box, int mode, const Box *refbox, const double *P, const int *F,
                      const ZQmodel *omodel, double gceil, ZQmodel *amodel, const double *X,
                      int *var, int *split_type, double *split_point, int branch_int,
                      int bestpt_in_currbx, const AmVects *vects = nullptr);

// Geometric mean of the width ratios box / store over the first n variables
// wide enough in both; the store's bounds take the box's. 1 when none counts.
int calc_box_redR(ZQmodel *model, int n, const Box *box, double *ratio);

// Counters of the sub-solves of one box process.
struct SolveCounts {
  double lp = 0, nlp = 0, mip = 0;              // sub-solves by kind
  double sim = 0, ipm = 0, nlpit = 0, branches = 0;  // their work
  int lu_ok = 0, lu_stb = 0, lu_tot = 0;        // factorisations
};

// The LP iteration limit of the min/max sub-solves of a model with `ncols`
// columns and `nrows` rows whose own limit is `own` (negative: none).
double minmax_iter_limit(int ncols, int nrows, double own);

// Tightens the box by maximising and minimising each selected variable over
// the linear relaxation model (whose column bounds equal the box's). See
// minmax_tighten.cpp for the modes and the selection.
int var_minmax(ZQmodel *model, Box *box, int *status, int n, const int *nlflag, const char *types,
               int niter, double time_left, int rounding, int mode, SolveCounts *cnt, int use_ref,
               const double *ref, int ref_flag, int trace_flags, FILE *trace);

// The bounds an integer column at value x is held to by the local MIP
// search: around the integer k that x stands for (within tol), widened to
// contain x, clipped to [lower, upper].
void local_mip_int_range(double x, double tol, double lower, double upper, double *nlo,
                         double *nhi);

// Solves the continuous part of the model with its integer columns held at
// the MIP point's integers; an accepted, better point becomes the incumbent
// in `g`. iter_lim per sub-solve; time_lim of the global solve (<= -1 none).
int gop_bnb_local_mip(ZQmodel *om, const ZQmipsol *point, ZQgopsol *g, lt_time start, int niter,
                      int objvar, double iter_lim, double time_lim);

// Status of the second relaxation LP solve from its error, model status and
// infeasibility measures (mode 2 is the unboundedness search). Returns an
// error the solve gave that is not an acceptable one, else 0.
int classify_lp_resolve(int rc, int model_status, double pinf, double dinf, int mode,
                        int corelevel, double box_bnd, int *status);
// Solves the relaxation LP again (presolve off, then scaling toggled when
// the first answer is not a clean optimum); the status through `status`.
int gop_bnb_LP_reoptimize(ZQmodel *cm, ZQmodel *unused, ZQmodel *om, const Box *box, ZQgopsol *g,
                          int *status, double time_limit, int mode, int method, lt_time start,
                          FILE *trace);
// Bounds and values of the atomic model's auxiliary variables (from k on)
// by interval evaluation of their defining rows over the variable block.
int eval_amodel_bnd(ZQmodel *am, int k, int selector);
// Values of the auxiliary variables at point x from the defining rows
// from `first_row` on, in order.
int ajdust_pt2amodel(ZQmodel *am, int first_row, double *x);
// 1 when the magnitude limit g (written to g_out) would cut the box of a
// flagged variable below k (and the point, when given, respects it).
int chk_logfnc_Am_wid_bnd(ZQmodel *am, int k, int has_point, const int *flags, const double *x,
                          double *g_out);
// Applies the magnitude limit g to the flagged variables below k.
int adj_logfnc_Am_wid_bnd(ZQmodel *am, int k, const int *flags, double g);

// One box's relaxation bound: the models, the box and what the call found.
struct BoxBoundTask {
  ZQmodel *om = nullptr;  // operational model
  ZQmodel *am = nullptr;  // its atomic model, whose first box->nvars variables the box bounds
  Box *box = nullptr;     // the work box, slot 0
  double gceil = 1e30;    // best objective known (minimisation form), 1e30 none
  double glob_floorval = -1e30;
  double rel_eps = 1e-6, abs_eps = 1e-6;
  int bestpt_in_currbx = 0;
  int lp_method = 0;
  double time_limit = -1;
  lt_time start = lt_get_cputime();
  SolveCounts cnt;
  // results
  int outcome = 0;        // 0 keep, -1 discard (infeasible), 1 solution box
  int optstat = 0;        // status of the relaxation after classification
  int flg_conv_sol = 0;   // 1 when the relaxation point passed the tests
  int relax_solved = 0;   // 1 when a relaxation was solved
  double relax_bound = -1e30;
  std::vector<double> x_rlx;  // relaxation point
};

// Bounds the box from below: interval enclosure of the atomic objective,
// then the linear relaxation's optimum. Never lowers box_bnd.
int gop_box_relax_bound(BoxBoundTask &t);

// Local search of the operational model in the box; a better accepted
// point goes to `g` (and becomes the box's point). The presolve and
// derivative settings a retry changes are restored on every exit.
int gop_box_local_search(ZQmodel *om, Box *box, ZQgopsol *g, lt_time start, int niter,
                         SolveCounts *cnt, int *improved);

// Branching decision of a split box.
struct BranchDecision {
  int var = -1, split_type = 0;
  double split_value = 0, ref_value = 0;
};

// One call of the per-box work.
struct BoxProcessCall {
  ZQmodel *om = nullptr;  // operational model
  ZQmodel *am = nullptr;  // its atomic model
  Box *box = nullptr;     // the work box, slot 0
  const Box *refbox = nullptr;  // reference bounds (null: the box itself)
  ZQgopsol *g = nullptr;  // the task's solution block: incumbent and counters
  int niter = 0;
  double time_limit = -1;
  lt_time start = lt_get_cputime();
  int outcome = 0;  // -2 unbounded, -1 discarded, 0 keep, 1 solution box, 2 split
  BranchDecision *decision = nullptr;
};

// Screens, bounds, searches and decides one box. Returns an error code;
// the outcome is in call.outcome.
int gop_bnb_box_process(BoxProcessCall &call);
