// Per-box work of the global branch and bound: screening and propagation of
// a box, its relaxation bound and cut rounds, local searches, min/max bound
// tightening, the re-optimisation of local solutions, the repeat and
// branching decision and the choice of the branching variable.
// The atomic model's structure vectors (use counts and defining operators of
// its defined variables) are read here from its code, so that the branching
// rules can tell which variables are the special arguments of an operator.
// This is the only header other folders include from src/global/process/.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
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

// A one-slot box owned by the code that makes it and freed with it.
// get() is null when the box could not be had.
class TempBox {
 public:
  explicit TempBox(int nvars) : b_(static_cast<Box *>(std::calloc(1, sizeof(Box)))) {
    if (b_ && AllocBox(b_, 1, nvars > 0 ? nvars : 1)) FreeBox(b_), b_ = nullptr;
  }
  ~TempBox() { FreeBox(b_); }
  TempBox(const TempBox &) = delete;
  TempBox &operator=(const TempBox &) = delete;
  Box *get() const { return b_; }

 private:
  Box *b_;
};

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

// The accumulators of a re-optimisation, increased by the call.
struct ReoptCounts {
  double mip = 0, sim = 0, ipm = 0, nlpit = 0, branches = 0;
  int lu_ok = 0, lu_stb = 0, lu_tot = 0;
  double nlp = 0, lp = 0;
};

// The arguments of one local search in a box (see gop_bnb_local_solve).
struct LocalSolveCall {
  ZQmodel *om = nullptr;        // operational model, its column bounds the box
  Box *box = nullptr;           // the task box (slot 0)
  ZQgopsol *g = nullptr;        // the worker's solution block
  lt_time start = lt_get_cputime();  // start of the global solve
  int niter = 1;                // branch-and-bound iteration, 1 for the first box
  int restore = 0;              // put the NLP iteration limit back before each NLP solve
  double iter_budget = -1;      // simplex iterations left to the children, <= -1 none
  double iter_lim = 4000;       // iteration limit per sub-solve
  double time_lim = -1;         // time limit of the global solve, <= -1 none
  int entry = 0;                // the model is the user's own: set the crash switch
  int opt_mode = 1;             // 0 system of equations, otherwise optimisation
  int mip = 0;                  // integer columns, searched with MIP solves
  int objvar = -1, objrow = -1; // the objective's variable and its defining row
  int skip_narrow = 0;          // no narrow-solution rescue
  int flag16 = 0, flag17 = 0;   // both set: the long MIP time cap
  int flag18 = 0, flag19 = 0;   // crash switch on when 18 is 0, 19 set and the incumbent inside
  int start_flag = 0;           // load x_start as the start point
  const double *x_start = nullptr;  // [om->nvars] start point
  const int *nlflags = nullptr;     // [box->nvars] 1 for a variable in a nonlinear term, null all
  FILE *trace = nullptr;        // the worker's trace
};

// Local search in the box: a local MIP, NLP or LP solve from the start
// point, rescue re-optimisations on relaxed children, conservative
// valuation, comparison with the incumbent and installation in `g` and the
// box; up to three retries with changed presolve and derivative settings.
// Every setting it changes on the operational model is restored on every
// exit, and no child model outlives the call. The work counters go to `g`.
// Returns 0, 2001 when the work box cannot be had (nothing recorded), 2010
// for a missing argument, or the error that ended the search (2017, 2023,
// an error of a set-up or a sub-solve) after recording the counters and a
// new incumbent found before it.
int gop_bnb_local_solve(const LocalSolveCall &call);
int gop_bnb_local_solve(ZQmodel *om, Box *box, ZQgopsol *g, lt_time start, int niter, int restore,
                        double iter_budget, double iter_lim, double time_lim, int entry,
                        int opt_mode, int mip, int objvar, int objrow, int skip_narrow, int flag16,
                        int flag17, int flag18, int flag19, int start_flag, const double *x_start,
                        const int *nlflags, FILE *trace);
// Around a local NLP solve: large finite bounds become infinite ones, and
// afterwards the bounds are cut back to the instruction store's (the box).
int adjust_conopt_bnd(ZQmodel *model);
int setback_conopt_bnd(ZQmodel *model);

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
  // The further settings of the driver's task; the defaults serve a plain
  // optimisation call on one box.
  int box_ndx = 0;            // last open box of the main pool, -1 when none remained
  double iter_budget = -1;    // simplex iterations left to the search, <= -1 none
  int flg_entry_model = 0;    // 1 when the model solved is the user's own
  int print_flags = -1;       // trace bits, -1: the operational model's print level
  int relax_mip_mode = 0;     // 2: the relaxation keeps its integer variables
  int opt_model_mode = 1;     // 0 feasibility, 1 optimisation, 2 unboundedness check
  int mip_sol_flag = 0;       // 1 when the operational model has integer variables
  int cm_mip_init = 0;        // 1 when the relaxation starts as a MIP
  int cons_prop_LP_mode = 0;  // >= 2 second propagation, >= 3 third propagation
  int objvar = -1, objrow = -1;  // the variable alone forming the objective and its row
  const char *am_types = nullptr;  // type letters of the atomic model, null: its own
  const char *om_types = nullptr;  // type letters of the operational model, null: its own
  const int *nlflags = nullptr;    // 1 per variable in a nonlinear term, null: derived
  int flg_logic = 0;          // logical or nonsmooth operators present
  int flg_gnnlp = 0;          // general nonlinear operators present
  int flg_discont = 0;        // discontinuous operators present
  int root_flag = 0;          // the driver saved the root bounds
  FILE *trace = nullptr;      // the worker's box trace
  int thread = 0;             // worker number, names the worker's own dump files
  int miss = 0;               // out: non-zero when a box holding the incumbent was dropped
};

// Screens, bounds, searches and decides one box. Returns an error code;
// the outcome is in call.outcome.
int gop_bnb_box_process(BoxProcessCall &call);

// Writes slot 0 of the work box as a box around the model's solution (the
// MIP block with `mip`, else the continuous block, else the bounds' middle):
// mode 0 the column bounds, 1 and 4 a band of width w, 2 the box's own
// bounds, 3 the band inside the box's bounds, 5 and 6 continuous columns
// free and others fixed, 7 as 0. With `mip` integer columns are fixed at
// their rounded values. Mode 6 reads the model's parent.
void load_sol2alfbox(ZQmodel *model, Box *box, int mip, int mode, double w);

// Re-solves a local solution on the child `rm` inside a narrow box built
// around it (see reopt_local.cpp for the load codes and the width ladder).
// *found reports a good point; *objval (minimisation form, in and out)
// its conservative value. The codes 11, 2015-2017, 2019 and 2037 are
// returned as 0.
int reopt_local_sol(ZQmodel *om, ZQmodel *rm, Box *box, int *found, ReoptCounts *cnt,
                    double *objval, int mip, int objvar, int nint, int nlp_method,
                    int lp_method, int sense, int load_code, FILE *trace);

// Appends to the relaxation the rows that hold its objective within the
// incumbent (upper) and the bound (lower), widened by the NLP feasibility
// tolerance; only for an objective not carried by a variable (objvar -1).
int add_objcuts2cmdl(ZQmodel *cm, int sense, int objvar, double upper, double lower);

// Moves the point's variables so that the IF and relational defining rows
// of the atomic model beyond the base model's rows agree with their results.
int adjust_rlxsol_logic(ZQmodel *base, ZQmodel *am, double *x);

// ---------------------------------------------------------------------------
// The working state of one call of gop_bnb_box_process, shared by its
// stages (box_screen.cpp, relax_bound.cpp, cut_rounds.cpp, post_relax.cpp,
// box_decision.cpp). Every objective quantity is in minimisation form.
struct BoxState {
  BoxProcessCall *c = nullptr;
  ZQmodel *om = nullptr, *am = nullptr;
  Box *box = nullptr;
  const GOPPam *p = nullptr;
  int sense = 1;
  // tolerances
  double rel_eps = 1e-6, abs_eps = 1e-6, flt = 1e-10, epsb = 1e-6, epsw = 1e-4;
  double epsn = 1e-5, bigtol = 1e-3, rep_rat = 0.6, rep_rat2 = 0.84;
  int gtype = 0, lp_type = 0, nint = 0, n = 0;
  int var_minmax_mode = 0, bestbounds_on = 0;
  double nlp_feastol0 = 1e-6;
  // incumbent
  double gceil = 1e30, glob_floorval = -1e30;
  int has_sol = 0, bestpt_in_currbx = 0;
  const double *inc = nullptr;  // the incumbent point (the task block's)
  // points: relaxation point and its copy, tangent point and cut point
  std::vector<double> x_rlx, x_keep, x_tgc, x_cut;
  // models owned by the call
  ZQmodel *cm = nullptr, *rm = nullptr;
  ZQmipsol *kept_mip = nullptr;   // a MIP block kept from an abandoned MIP relaxation
  SolveCounts cnt;
  int nsol_boxes = 0;
  // type letters and flags of the variables
  std::vector<char> am_types, om_types;
  std::vector<int> nlflags;
  // flags of the call
  int cm_mip = 0, flg_conv_sol = 0, flg_impvd_lbnd = 0, flg_logfnc = 0, flg_rebuild = 0;
  int speed = 1, speed_off = 0, narrow_rep = 0, rep_mark = 0, new_NLP = 0;
  int pure_lp = 0, pure_lp_sticky = 0, imp_bnd = 0, conv_inc = 0, sharpened = 0;
  int mip_flag = 0;
  int lnz_repeats = 0, ratio_repeats = 0;  // repeats of this call by the two open-ended rules
  // per pass
  double pass_floor = -1e30, width = 0, bx_redrt = 1, bnd_before = -1e30, relax_bound = -1e30;
  // the objective variable's box bounds recorded on the first box of the
  // unboundedness check, for its trace lines
  double obj_lbn = -1e30, obj_ubn = 1e30;
  int tgc_iter = 1, tmx_tgc_iter = 20, first_mip_try = 1, wide_retry = 1, unb_resolve = 1;
  int unb_mark = 0, copy_rlx_pt = 1, lp_method = 0, relax_class = 0, optstat = 0;
  int read_mip_pt = 0, cm_lp_prelevel = 0;
  // the Omodel solution block kept after a new incumbent, put back at exit
  ZQsol *om_sol = nullptr;
  ZQmipsol *om_mipsol = nullptr;
  bool done = false;  // the call's outcome is decided
  FILE *trace = nullptr;  // the box trace, null when it is off

  // Ends the call with outcome o.
  void finish(int o) { c->outcome = o, done = true; }
  // The bound of the box, its point, its incumbent test.
  double &bnd() { return box->box_bnd[0]; }
  void refresh_in_box();
  void sync_objvar_bound();
  void tr(int line, const char *fmt, ...) const
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
      ;
  // One line per box variable with the incumbent's value; `general` prints
  // the value and the upper bound in %g form (the best-bounds step's lines).
  void dump_vars(bool general = false) const;
};

// The stages of one pass; each returns an error code and sets `done` when
// the call's outcome is decided.
int box_screen(BoxState &s);
int box_relax_stage(BoxState &s);
int box_post_relax(BoxState &s);
// Decides repeat (returns 0 with done false) or an outcome.
int box_decision(BoxState &s);
// Refinement after a relaxation solve: what the stage does next.
enum class Refine { resolve, rebuild, end };
int box_cut_rounds(BoxState &s, Refine *next);
// One solve of the relaxation with its classification and bound (used by
// the relaxation stage and by the cut rounds).
int box_relax_solve(BoxState &s);
// Builds the relaxation model of the box afresh.
int box_relax_build(BoxState &s, bool first_cuts);
// A dump file of the worker (base, "_<worker>" beyond worker 0, ext),
// replaced and never followed through a link; null when it cannot be made.
FILE *box_open_dump(const char *base, int thread, const char *ext);
// Times one operation into the operational model's profiler row `region`
// ("GOP sub LP solver", ...) when the model has a profiler record.
class BoxProfTimer {
 public:
  BoxProfTimer(ZQmodel *om, const char *region);
  ~BoxProfTimer();
  BoxProfTimer(const BoxProfTimer &) = delete;
  BoxProfTimer &operator=(const BoxProfTimer &) = delete;

 private:
  ZQprof_region *row_ = nullptr;
  double t0_ = 0;
};

// Writes a dump file of the worker (named as above) through `write`, which
// receives a fresh private path; the file then replaces the final name, so
// a link there is never followed. 0 or the writer's error.
int box_write_dump(const char *base, int thread, const char *ext,
                   const std::function<int(const char *)> &write);
// Incumbent protection after a propagation: discards (returns 1 in *ended)
// or widens the box back around the incumbent.
int box_protect(BoxState &s, int infeas, bool was_in, ZQmodel *reload, const char *types,
                const char *discard_line, int miss_code, bool *ended);
