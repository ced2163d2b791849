// The feasibility pump of the branch-and-bound search: the family header.
//
// The pump alternates a rounded point (every integer column at a whole value)
// and its projection onto the relaxation (the LP point nearest to the rounded
// point under a distance objective mixed with the model objective) until a
// projection is integer feasible or a limit ends the run. It works on the
// search record and its working model in place and gives back, on every way
// out, the model objective and constant, every cut it filed and the basis.
//
// Conventions: rounded points (xr, xt) are indexed by integer position (the
// order of ipdata's integer list), relaxation points, weights and marks by
// column. Objective values are compared in minimisation form (times the
// sense). Every point found goes to the search's one incumbent update with
// source code 12 (PUMP_SOURCE).
#pragma once

#include <vector>

#include "foundation/lt_time.h"
#include "mip/heur/heur.h"

struct bnbdata;
struct solution;

// ---- Constants shared by the pump's files ------------------------------------
constexpr int PUMP_SOURCE = 12;             // source code of pump incumbents
constexpr int PUMP_ROUND_SOURCE = -1000;    // rounding attempts from projected points
constexpr double PUMP_ROUND_TOL = 1e-7;     // internal integrality tolerance of the rounding
constexpr double PUMP_HALF_START = 0.49999999;  // tie threshold of start roundings
constexpr double PUMP_HALF_ITER = 0.4999999;    // tie threshold of iteration roundings
constexpr double PUMP_WEIGHT_CAP = 10000.0;  // weights at or above it stop growing
constexpr double PUMP_FLIP_MIN_DIST = 0.002; // flips need a distance above this
constexpr int PUMP_IINF_LO = -2147483646;    // integer lower bound: -inf from here down
constexpr int PUMP_IINF_UP = 2147483645;     // integer upper bound: +inf from here up

// Rounding modes of bnb_round_x.
enum : int { ROUND_NEAREST = 0, ROUND_UP = 1, ROUND_DOWN = 2 };

// Projection outcomes (compute_new_x_install_ncost).
enum : int {
  PROJ_INTEGRAL = 2,     // the projected point is integer feasible and went to the incumbent update
  PROJ_ROUNDED = 1,      // a rounding attempt from the projected point improved the cutoff
  PROJ_NOTHING = 0,      // a fractional point
  PROJ_NO_POINT = -1,    // the LP gave no usable point
  PROJ_UNBOUNDED = -2,   // unbounded
  PROJ_LIMIT = -3,       // time or work limit
  PROJ_OTHER = -4        // any other LP status
};

// ---- Stored-solution pool (pump_pool.cpp) ---------------------------------------
// Every distinct rounded point of one run in sparse form: one entry per
// integer position away from its integer lower bound (column, value).
struct store_sols {
  int slot_cap;     // points the slot arrays hold
  int entry_cap;    // (column, value) entries the entry arrays hold
  int count;        // points stored (slots 0 .. count - 1)
  double *first;    // [slot_cap] first value attached to each point
  double *second;   // [slot_cap] second value attached to each point
  int *owner;       // [slot_cap] owner's mark per point (the pump: contra cut index + 1)
  int *hits;        // [slot_cap] offers of the point (1 when appended)
  int *start;       // [slot_cap + 1] entries of slot k: start[k] .. start[k + 1] - 1
  int *col;         // [entry_cap] column of each entry
  int *val;         // [entry_cap] value of each entry
};
// 1 on success, 0 when an allocation failed (delete_store_sols frees the rest).
int create_store_sols(store_sols *pool, int slots, int entries);
// k + 1 when xr is already in slot k (out_* get the values stored before),
// 0 when appended (out_* = 0), -1 when growing failed. work: 2 nint ints.
int store_solution(bnbdata *bnb, store_sols *pool, const double *xr, double *out_first,
                   double *out_second, int *work, double first, double second, int strict);
// After integer columns were fixed: every stored point drops the entries the
// sparse form no longer holds (columns at their new lower bound, columns no
// longer integer), so later offers of the same point still find it.
void store_sols_follow_fixings(const bnbdata *bnb, store_sols *pool);
void delete_store_sols(store_sols *pool);

// ---- Marked GUB rows, rounding, flips and perturbation (pump_round.cpp) --------
struct rowmarks {
  int count;  // rows marked
  int *list;  // [nrows] the marked rows in marking order
  int *mark;  // [nrows] 0 unmarked
};
// Sign of a GUB row: +1 class 3, -1 class 15, 0 other rows.
int pump_gub_sign(const bnbdata *bnb, int row);
void bnb_round_x(bnbdata *bnb, const double *x, double *xr, int all_ints, int mode, double half_tol,
                 int *counter, const int *keep);
int flip_most_frac(bnbdata *bnb, double *xr, const double *x, double *weight, rowmarks *rm,
                   heur_pair_f *sortbuf, int *status, int max_flips, int all_ints, int pass);
void set_row_flags(bnbdata *bnb, rowmarks *rm, int j, int from_upper, int *status, int *count,
                   double *xr);
void perturb_xtarget(bnbdata *bnb, double *xr, const double *xr_prev, const double *x, rowmarks *rm,
                     int all_ints, const int *skip);
// Orders (position, distance) pairs by the larger distance first.
int compare_w_sort_min(const void *a, const void *b);

// ---- Objective and projection (pump_objective.cpp, pump_projection.cpp) --------
// The pump's objective cut: pool index (-1 none) and its right-hand side.
struct fp_obj_cut {
  int index;        // cut-pool index, -1 when there is none
  double rhs;       // current right-hand side (only ever lowered)
  int split_count;  // split columns whose terms the cut already holds
};

// Split columns of the general-integer mode (pump_split.cpp), one possible
// per integer position: the column index n + order of creation, the target
// the column was set up for and its objective weight.
struct gint_split_entry {
  int col;
  int target;
  double weight;
};
struct gint_split {
  int count;                             // split columns added to the working model
  std::vector<int> state;                // per position: 0 none, 1 active, -1 parked
  std::vector<gint_split_entry> entry;   // per position
};
void gint_split_init(gint_split *split, int nint);
// Brings the split columns in line with the target xr: 1, or 0 when adding a column failed.
int split_gint_vars(bnbdata *bnb, gint_split *split, const double *xr, const int *mask);
// Objective weights of the active split columns (parked ones get 0).
int install_split_weights(bnbdata *bnb, const gint_split *split);
// Enters -c_j on the split columns made since the objective cut's last update.
int split_update_obj_cut(bnbdata *bnb, const gint_split *split, fp_obj_cut *oc, const double *c);
// The true point: x_j - s for every integer column with an active split column.
void split_true_point(const bnbdata *bnb, const gint_split *split, const double *full, double *x);
// Lower bounds of the integer columns with an active split column back to their integer bound.
void split_restore_lower(bnbdata *bnb, const gint_split *split);
// Deletes every split column and gives every split integer column its lower bound back.
void split_delete_columns(bnbdata *bnb, gint_split *split);
// Sum over unfixed, unmasked integer positions (binary range only unless
// all) of the distance of x to xr, folded to at most 0.5.
double calcul_sum_frac(const bnbdata *bnb, const double *x, const double *xr, const int *mask,
                       int all);
double cal_objval(const bnbdata *bnb, const double *c, const double *x);
// Installs c (n columns) and the constant on the working model.
int modify_obj(bnbdata *bnb, const double *c, const int *idx, double constant);
void set_costmul_conts_in_j_rows(bnbdata *bnb, int j, double *w, const int *mask);
// Reduced-cost fixing with the model objective c in place (pump_rc_fixing.cpp);
// negative on error (the search is closed), positive when columns were fixed.
// It runs only while the integer list keeps its positions.
int run_rc_fixing(bnbdata *bnb, store_sols *pool, double *c);
// Keeps the integer list's positions for a run (false when the record has no
// bound-tightening state to hold the mark); *was takes the mark before.
bool pump_freeze_positions(bnbdata *bnb, int *was);
void pump_thaw_positions(bnbdata *bnb, int was);
// The distance objective mixed with alpha times the scaled model objective.
double compute_costn(bnbdata *bnb, double *cost, const double *c, const double *w, const double *xr,
                     const double *xlp, double alpha, double nu, double delta, int gint, int soft,
                     double *constant, const int *mask, const int *hints, int no_hints,
                     gint_split *split = nullptr);

// Inputs of one projection.
struct proj_args {
  const double *xr;      // target by integer position
  const double *c;       // model objective by column
  double nu, alpha, delta;  // objective normaliser, weight and the current distance
  double time_left;      // seconds, -1 none
  double work_start;     // weighted iterations when the budget started
  double work_limit;     // budget, -1 none
  double *cost;          // [n] projection cost (scratch)
  const double *w;       // [n] distance weights
  int gint;              // put distance terms on general integers at a bound
  const int *idx;        // [n] column indices 0 .. n - 1
  const int *mask;       // implied-integer mask or null
  const int *hints;      // direction hints or null
  gint_split *split;     // split columns (general-integer mode) or null
  int list_count;        // rows the repair may work on (0: no repair)
  const int *row_list;   // those rows
  fp_obj_cut *objcut;    // the objective cut the split terms go into, or null
  int recompute = 1;     // 1 builds the distance objective into cost; 0 installs cost as it stands
};
// Outputs of one projection.
struct proj_out {
  int outcome;    // PROJ_*
  int dual_warn;  // the LP ended inconclusively with a large dual infeasibility
  int nfrac;      // fractional integer columns of the point, -1 when not counted
};
// The tests after a solved relaxation of a pump-style heuristic: a
// fractional point goes to the rounding dispatcher (source round_source), an
// integral one that holds every row to the incumbent update (source 12);
// a status-50 point only with a primal infeasibility below 10 x the
// feasibility tolerance. c is the model objective; keep_partial lets the
// point renew the partial point of the sub-MIP fixing. 0 or an error.
int pump_test_point(bnbdata *bnb, solution *sol, const double *c, int status, int round_source,
                    bool keep_partial, proj_out *out);
// The bound-change pump: on models of general integers whose rows nearly all
// hold at the zero point, lowers upper bounds of general integers to the
// floored values their LP values reach and solves again, until the point is
// integral or nothing changes; every changed bound and the basis are put
// back. *started becomes 1 when it found columns to work from (the model
// failing the structure test leaves *err and *started as they were).
// 0, 2001, 2016, 2023 or the progress line's stop code.
int bnb_gint_bound_change_fp_heu(bnbdata *bnb, int *err, double time_limit, int *started);
// The coefficient-change pump: on models whose other columns are switched by
// one-sided binaries through variable-bound rows, moves each big-M
// coefficient towards the value the relaxation wants and solves again,
// until the point is integral, nothing changes or a limit is reached; every
// coefficient, right-hand side and the basis are put back. *started becomes
// 1 when the model suits it. 0, 2001, 2016, 2023 or the progress line's
// stop code.
int bnb_coef_change_fp_heu(bnbdata *bnb, int *err, double time_limit, int *started);
// Solves the distance LP; the point goes to sol. 0 or 2001/2023.
int compute_new_x_install_ncost(bnbdata *bnb, solution *sol, const proj_args &a, proj_out *out);
// Fixes the binary-range positions at xr, installs c and solves; bounds back.
int compute_new_x_install_cost_fixe(bnbdata *bnb, solution *sol, const double *xr, const double *c,
                                    const int *idx, double time_left, proj_out *out,
                                    int list_count = 0, const int *row_list = nullptr);
// The partial integer point the sub-MIP fixing reads: rebuilt from x (its
// fractional integer columns left out, the others at their value clamped to
// their integer bounds) unless the kept one came from a projection with
// fewer fractional columns.
void pump_keep_partial_point(bnbdata *bnb, const double *x, const int *frac, int nfrac);
// The weighted iteration count of the search (simplex, barrier, nonlinear).
double pump_work_now(const bnbdata *bnb);
// The heuristic time of the model's MIP solution block (zero without one).
lt_time pump_shown_heu_time(const bnbdata *bnb);
// At the end of a heuristic that started at t0 when its model's MIP
// solution block showed the heuristic time shown0: the elapsed time joins
// the search's heuristic time, and the block shows shown0 plus it (a pump
// timed from t0 inside the heuristic has shown that sum already, so the
// time is counted once).
void pump_count_heu_time(bnbdata *bnb, const lt_time &t0, const lt_time &shown0);

// ---- Pump cuts (pump_cuts.cpp) ---------------------------------------------------
void make_contra_cut_fp(bnbdata *bnb, const double *xr, const double *x, const double *x2,
                        int disable, double *rhs, int *count, double *coef, int *cols, int loose);
int fp_add_contra_cut(bnbdata *bnb, const double *xr, const double *x, double dist, int cut_index,
                      int *out_a, int *out_work, int *out_cut, int disable, int iteration);
int bnb_add_mip_obj_cut(bnbdata *bnb, int *out_cut, double *out_rhs, const double *c, int *cols,
                        double *vals, double f, int plain, int no_step);
int check_for_adding_plant_loc_cuts(bnbdata *bnb, const double *x, int *err, double margin);
int find_zero_weigth_cols_on_unit_eq_bin_rows(bnbdata *bnb, int **hints, const double *x);
int compare_eq_sort(const void *a, const void *b);
// Files one pump cut (greater-or-equal when sense < 0) without ever turning
// it into a bound: the pump's cuts are not valid inequalities. 1 filed.
int pump_file_cut(bnbdata *bnb, int sense, int nnz, const int *ind, const double *val, double rhs,
                  const char *tag, int limit);

// ---- Slack repair (pump_repair.cpp) ------------------------------------------------
int correct_ints_use_slacks_see_feas(bnbdata *bnb, const double *x, double *xr, double *slacks,
                                     double *r, int size_limit, const double *cost, const int *mask,
                                     int *accepted, int *min_out, int weight_stage,
                                     double *weights);
void max_min_xj(bnbdata *bnb, int j, const double *r, const double *slacks, double tol,
                int skip_row, int all_rows, double *lo, double *hi);
// Integer targets of the repair: the smallest whole value not below lo - tau
// and the largest not above hi + tau, for negative values too.
double pump_round_up_target(double lo, double tau);
double pump_round_down_target(double hi, double tau);

// ---- Row-list repair (pump_row_list.cpp) ----------------------------------------------
// Slacks (right-hand side minus activity) of x on every row of the working data.
void bnb_ZQcalSlacks(const bnbdata *bnb, const double *x, double *slack);
// Largest row violation of the slacks (free rows aside).
double pump_slack_violation(const bnbdata *bnb, const double *slack);
// Lock-free continuous columns of x move towards their cheaper bound as far
// as the rows allow; the objective of sol follows. Returns initial.
double round_rounds(bnbdata *bnb, double *x, double *s, solution *sol, double initial);
// Repairs the listed violated inequality rows of sol's point by lock-free
// columns; 1 when the point then holds every row within tol (polished), else 0.
int set_feas_use_list(bnbdata *bnb, solution *sol, int k, const int *rows, double *s, double tol);
// Records of an index and two keys: negative indices first, then the smaller
// first key, then the smaller second key.
struct heur_pair_f2 {
  int index;
  float key1;
  float key2;
};
int compare_if2_sort(const void *a, const void *b);

// ---- Knapsack rounding (pump_knap_round.cpp) ------------------------------------------
// On models whose rows are all knapsack rows (at most 100): one knapsack per
// row, then a greedy pass by the summed counts. The status of the last
// knapsack solve (0 when none ran); *err is 0.
int bnb_round_knap_heu(bnbdata *bnb, int *err);

// ---- GUB rounding (pump_gub_round.cpp) ----------------------------------------------
// 0 the pump does not use the GUB rounding, 1 it does, 2 it does on a model
// whose GUB rows are all equalities.
int check_if_use_non_zero_rows(const bnbdata *bnb);
// Weights of the members whose rounding differs from the GUB rounding of x
// are raised; the number of weight changes, 0 when the rounding agrees.
int set_round_for_non_zero_rows(bnbdata *bnb, const double *x, const double *xr, double *weights);

// ---- Fixing by propagation (pump_propagate.cpp) -------------------------------------
int bound_tigh_use_xround_and_xx(bnbdata *bnb, const double *x, double *xr, double *weights,
                                 int propagate, int *err);
// Propagation target of a position: for a binary-range position the bound on
// the relaxation's side, for a general one the nearest whole value of x
// clamped to the position's integer bounds.
int pump_propagation_target(int lb, int ub, double h, double x);

// ---- Implied integers (pump_implied.cpp) ---------------------------------------------
int mark_int_which_is_imp_int(bnbdata *bnb, int *marks, const double *x, int *iscratch,
                              double *dscratch, int mode);
// 1 when no row of column j carries a nonzero flag (also without nonzeros).
int test_if_j_imp(int j, const bnbdata *bnb, const int *row_flags);

// ---- Rounding against zero (pump_round_zero.cpp) ----------------------------------------
// Integer bounds of GUB members / fractional general integers tightened in a
// group (marked columns left alone; count 0 examines every integer column,
// else list[0 .. count - 1]); the number of bounds changed.
int round_bounds_for_gub_vars(bnbdata *bnb, const double *x, const int *marks, int count,
                              const int *list);
int round_bounds_for_all_frac_gints(bnbdata *bnb, const double *x, const int *marks, int count,
                                    const int *list);
// The heuristic; the error slot of the last incumbent update, else 0.
int bnb_round_against_zero_heu(bnbdata *bnb);

// ---- Improving the incumbent with the integers fixed (pump_fix_opt.cpp) --------------
// The value an incumbent entry is fixed at: nearest, an exact half towards zero.
int fixe_round_value(double v);
int is_round_new_val(bnbdata *bnb, int j, const double *x, const double *slack, double v,
                     double tol);
int bnb_fixe_ints_opt(bnbdata *bnb, int keep_basis, int *flag, int *iwork, double *dwork,
                      int iwork_len, double time_limit, double work_at_call, double work_budget,
                      int dwork_len);

// ---- General-integer loop (pump_gint.cpp) --------------------------------------------
struct pump_run;
void gen_int_loop(pump_run *run, int *err);

// ---- The pump (pump_driver.cpp) -------------------------------------------------------
// ---- The replaced-objective heuristic (pump_replaced_obj.cpp) --------------------------
// The replaced objective of a relaxation point x (or null) and the model
// objective c (or null); *one_sided is set when every unfixed integer column
// is one-sided and x is given.
void make_new_cost_func(bnbdata *bnb, const double *x, double *cost, const double *c,
                        int *one_sided, int gub_mode, int eq_mode);
// Files sum (s c_j) x_j <= bound - s k + max(100, 5 |bound - s k|) as a row
// (never a bound); *index names it (the last cut of the pool), -1 when
// nothing was filed. 0 or the error of growing the work arrays.
int bnb_add_bound_obj_cut(bnbdata *bnb, int *index, double *rhs, const double *c);
// One pump run (through pump) with the semi-free rows of the working model
// made free; their type letters go back as they were, also when the pump
// fails. The pump's result, or the error of the type change. The run is
// timed from since (the caller's start; null: the run's own).
int bnb_free_row_pump(bnbdata *bnb,
                      int (*pump)(bnbdata *, int *, const double *, int, int, int, double, double,
                                  double, double, int, int, const int *, int, const lt_time *),
                      double time_limit, double stall_time, double work_limit, double stall_work,
                      const lt_time *since = nullptr);
// The heuristic; *found 1 when the incumbent changed (2 on the free-row
// course of a conic model).
// The four limits go to the pump it may run. 0 or the last step's error.
int bnb_fake_obj_heu(bnbdata *bnb, int *found, int ignored1, int ignored2, double time_limit,
                     double stall_time, double work_limit, double stall_work);

// ---- The second pump run at the root (pump_fp2_gate.cpp) ------------------------------
// Unfixed integer columns counted by kind: all of them, classes 3/4/21/22,
// classes 10/11, class 9, and general integers (range above 1) of the
// first kind or flagged general.
struct fp2_census {
  int all = 0, c1 = 0, c2 = 0, c3 = 0, g = 0;
};
fp2_census pump_fp2_census(const bnbdata *bnb);
// Whether a further pump run is worth it after the first heuristics found
// `found` solutions (coef_ran: the coefficient-change pump ran). The
// approximate-optimality test is the caller's.
bool pump_fp2_worth(const bnbdata *bnb, int found, bool coef_ran);
// The run's wide flag (solutions found on a model of many columns per
// integer and per row) and its objective-cut mode (exactly one solution,
// no coefficient-change run, and a gap of ten objective steps or no step).
int pump_fp2_wide(const bnbdata *bnb, int found);
int pump_fp2_cut_mode(const bnbdata *bnb, int found, bool coef_ran);

// The pump mode the pumps work with: the search's ZQ_IPARAM_MIP_FP_MODE,
// except that the free mode (-1) on a linear model without an objective
// works as mode 2 (until the first solution). There the first solution is
// optimal, so the stops that hand a slow pump's time back to the search
// give up the one thing the search still needs.
int pump_mode(const bnbdata *bnb);

int bnb_heu_feas_pump(bnbdata *bnb, int *status, const double *start, int ignored, int pass,
                      int wide, double time_limit, double stall_time, double work_limit,
                      double stall_work, int cut_mode, int list_count, const int *row_list,
                      int timed, const lt_time *since);

// The pump in up to nine tasks on slave copies of the search (thread count
// ZQ_IPARAM_MIP_NUM_THREADS), each with its own objective weight; the
// slaves' incumbents go through the master's incumbent update while the
// tasks run (and once more when they have ended). Same arguments and codes
// as bnb_heu_feas_pump.
int bnb_para_heu_feas_pump(bnbdata *bnb, int *status, const double *start, int ignored, int pass,
                           int wide, double time_limit, double stall_time, double work_limit,
                           double stall_work, int cut_mode, int list_count, const int *row_list,
                           int timed, const lt_time *since);
// The pump to run: the parallel one when bnb_use_para_pump says so, else
// the serial one.
using pump_fn = int (*)(bnbdata *, int *, const double *, int, int, int, double, double, double,
                        double, int, int, const int *, int, const lt_time *);
pump_fn pump_choose(bnbdata *bnb);
// Whether the search's pump runs in parallel: two or more MIP threads,
// multithread mode 1, the parallel pump allowed, not inside a concurrent run.
bool bnb_use_para_pump(bnbdata *bnb);

// Top-of-tree rounding of the relaxation point x (reduced costs d, rows
// below m, row tolerance tol, bounds lb/ub): dive, repair and improvement;
// a point holding every row goes to the incumbent update. 1 when a point
// passed the final test, else 0.
int bnb_lgheur(bnbdata *bnb, int m, double tol, const double *lb, const double *ub, const double *x,
               double *d);

// The simple enumerator as the binary enumeration heuristic reaches it:
// suits answers 1 when the model suits it; run searches the completions of
// the current integer bounds from x, offering better points to the
// incumbent update, sets *complete when it found a point and searched to
// the end, and returns an error code.
struct enum_bin_hooks {
  int (*suits)(bnbdata *bnb, void *data);
  int (*run)(bnbdata *bnb, const double *x, int *complete, void *data);
  void *data;
};
// A cut sum(val * x[ind]) <= rhs.
struct enum_cut {
  std::vector<int> ind;
  std::vector<double> val;
  double rhs = 0;
};
// The cut that excludes exactly the assignment of the fixed list (a column
// index for a column fixed at its upper value, its complement for one fixed
// at its lower value), with the integer lower bounds ilb by position.
enum_cut enum_exclusion_cut(const std::vector<int> &fixed, const int *ilb, const int *intmap);
struct cut_ctx;
// Binary enumeration heuristic on the relaxation snapshot; files "ENUM"
// cuts through ctx while *count < limit (limit 0: a pure heuristic) and,
// with resolve set, solves the relaxation again (*outcome 1 infeasible or
// cut off, -1 unbounded). hooks null: the library's enumerator. 1 when a
// cut was added.
int bnb_enum_bin_heu(bnbdata *bnb, cut_ctx *ctx, int limit, int *count, int *err, int *outcome,
                     int resolve, const enum_bin_hooks *hooks);

// Scale that makes |a| integral for the linking-column heuristic: 1 for an
// integral |a|, 1/|a| when that is integral, 1/|a| times 1/f when 1/f of the
// fractional part f of 1/|a| is integral (f at least 0.1), else 0.
double link_scale(double a, double tol);
// Linking-column heuristic on the relaxation point x (time_limit negative:
// none); *improved 1 when the incumbent improved. The last sub-MIP's error
// (a time limit reads 0).
int bnb_link_col_heu(bnbdata *bnb, const double *x, int *improved, double time_limit);
