// The flow cover family: a row read as a single-node flow set.
//
// A row sum a_j v_j <= b is read term by term as arcs: a term with a
// positive coefficient is an inflow, one with a negative coefficient an
// outflow, its flow |a_j| (v_j - shift) bounded by a capacity, and an arc
// may be switched on and off by a binary (its implied variable upper bound,
// or the column itself when it is binary). A cover picks inflows C1 and
// outflows C2 whose capacities exceed the right-hand side by the excess
// lambda; the flow cover inequality then bounds the flows of the cover by
// the binaries that switch them, and the arcs outside the cover are lifted
// with superadditive functions built from the cover's capacities.
//
// The lifted flow cover of one row (lgflow, tag "FLOW") builds the arc set
// and the cover (glsgfc) and lifts with the functions liftc1 / liftc2; the
// flow cover separation (gen_flow_cover_sep_cut, tag "FLOS") chooses its
// cover by a knapsack over the flows and lifts it the same way.
// try_cut_no_cov runs them with the row slicing on rows for which no cover
// cut applies. All work arrays come
// from a flow_work record the caller sizes once per pass; a row longer than
// it gets no flow cut. The arc arrays are allocated at the first row that
// reaches a flow cut attempt: many passes never get there, and zeroing
// arrays of the extended column count was a fixed cost of every pass.
#pragma once

#include <cmath>
#include <vector>

#include "foundation/scratch_vec.h"
#include "mip/cuts/cuts.h"

struct agg_env;

// ---- Work arrays of one flow cut attempt ------------------------------------------------------
struct flow_work {
  int cap = 0;                     // largest row the arrays take
  int sized = 0;                   // terms the arc arrays are allocated for (ready())
  // Arc set, by arc position.
  scratch_vec<int> col;            // column (extended space)
  scratch_vec<int> kind;           // +1 inflow, -1 outflow, +-2 the column is a binary itself
  scratch_vec<int> status;         // 0 no candidate, 1 candidate, 2 held back
  scratch_vec<int> inC;            // 1 in the cover (C1 inflows, C2 outflows after the flip)
  scratch_vec<int> mark;           // outflows: 1 in L-, -1 joined, 0 other
  scratch_vec<int> sw_bin;  // switching binary: its column, n + column for a complement, -1 none
  scratch_vec<double> a;           // row coefficient (signed)
  scratch_vec<double> capy;        // capacity
  scratch_vec<double> flow;        // flow at the point
  scratch_vec<double> shift;       // lower bound shifted out of the arc's column (0 none)
  scratch_vec<double> sw;          // value of the switching binary at the point (1 without)
  scratch_vec<double> ratio;       // cover choice ratio
  scratch_vec<double> bincoef;     // lifted coefficient of the switching binary
  scratch_vec<double> flowmult;    // lifted multiplier of the arc's flow
  scratch_vec<double> seq;         // lifting sequence, then its prefix sums [cap + 1]
  scratch_vec<double> brk;         // breakpoints of the lifting function [cap + 1]
  scratch_vec<int> order;          // sort scratch
  scratch_vec<int> rep;            // arc an arc was joined into (itself when not joined)
  // The cut, and a copy of the row.
  scratch_vec<int> cut_ind;        // [2 cap] cut columns
  scratch_vec<double> cut_val;     // [2 cap] cut coefficients
  scratch_vec<int> row_ind;        // [cap + 1] copy of the row
  scratch_vec<double> row_val;     // [cap + 1]
  // Aggregated flow covers (sized by flow_agg_size for the model; the lists
  // and rows are written before they are read).
  scratch_vec<int> agg_list;      // [n + 1] pivot list: c near, ~c far, n + r a slack
  scratch_vec<int> agg_save_idx;  // [n + 1] start row kept for the next attempt
  scratch_vec<double> agg_save_val;
  scratch_vec<int> agg_ind;  // [n + 1] shifted copy for the rounding attempt
  scratch_vec<double> agg_a;
  scratch_vec<double> agg_rng;     // its term ranges
  scratch_vec<double> agg_cut;     // its cut
  std::vector<double> agg_x;       // [n] copy of the point (mirrored columns negated)
  std::vector<double> agg_lb;      // [n] copy of the lower bounds (mirrored: -ub)
  // GUB sets of binaries (set-packing rows sum y <= 1), built once per pass.
  bool gub_built = false;
  std::vector<int> col_gub;        // [n] set + 1 of a binary in a set, 0 none
  std::vector<int> gub_rep;        // per set: representative arc + 1 (0 between uses)
  std::vector<double> gub_coll;    // per set: capacity collected for the representative
  std::vector<int> gub_touched;    // sets with a representative in the current lifting
  // What the flow substitution (coef_red_cons_FS) reads of a structural
  // column as a flow of its row, worked out once for the point of an
  // aggregation pass that owns them (fronts_owned) and again after a bound
  // move: 0 not a flow, 1 a flow whose switch is at most the tolerance, 2 a
  // flow with its switch's value in front_y.
  std::vector<unsigned char> front_of;  // [n]
  std::vector<double> front_y;          // [n]
  bool fronts_owned = false, fronts_ready = false;
  int fronts_moves = -1, fronts_own_coef = 0;
  double fronts_tol = 0;
  // Sets the capacity to at least `terms`; ready() allocates the arc arrays.
  void size_for(int terms);
  // Makes the arc arrays (not zeroed) take a row of `terms` terms (at most
  // the capacity); called by every flow cut attempt before it touches them.
  // They grow by doubling, so a pass allocates them a few times at most.
  void ready(int terms);
};

// ---- Lifting functions --------------------------------------------------------------------------
// A coefficient pair of a lifted inflow with its own binary: flow multiplier
// (1 or 0) and binary coefficient (0 or negative).
struct lift_pair {
  double flow;
  double bin;
};
// M: r prefix sums of the lifting sequence; z the arc's capacity, xi its
// binary's value, y its flow at the point, v the total of the right-hand
// side and the outflow capacities.
lift_pair liftc1(const double *M, int r, double z, double xi, double y, double v, double lambda,
                 double tol);
// Minus the lifting function at z (a value <= 0); A the breakpoint adjustments.
double liftc2(const double *M, const double *A, int r, double z, double v, double lambda,
              double tol);

// GUB sets of the working model for the GUB lifting of the flow covers:
// every set-packing row (unfixed binaries with coefficient 1, right-hand
// side 1) claims its binaries that no earlier row claimed.
void flow_gub_table(agg_env &E);

// ---- Implied bounds of one column ---------------------------------------------------------------
enum : int {
  BEST_BOUND_LOWER = 2,  // the implied lower bound improves the current one
  BEST_BOUND_UPPER = 4,  // the implied upper bound improves the current one
};
// Bounds column j's rows imply at the bounds lb / ub (*lo, *hi start at the
// current ones); the BEST_BOUND_* bits of the improvements above 1e-6.
int bnb_best_bounds_j(const bnbdata *bnb, const double *lb, const double *ub, int j, double *lo,
                      double *hi);

// ---- Lifted flow cover of one row ("FLOW") ------------------------------------------------------
// The lifted flow cover cut of the row (dir -1: the negated row) over its
// columns, slack columns n + i included. With `best` the cut competes for
// it (elim: slacks substituted first), else it is filed. 1 when filed or
// taken by `best`; *cut_nnz gets the cut's term count (0 none). A caller
// that has found the point not settled on these terms (cut_row_settled)
// passes unsettled and the test is not made again.
int lgflow(agg_env &E, int dir, int nnz, const int *ind, const double *val, double rhs, double eps,
           double tol, best_cut *best, int elim, int row, int *cut_nnz, bool unsettled = false);
// The arc set, cover and lifting of a <= row (slack signs folded): the cut
// in W.cut_ind / W.cut_val with *nnz terms (0: none) and *cut_rhs. A cut
// that cannot be violated by more than min_violation at the point is not
// lifted nor written (*nnz 0).
void glsgfc(agg_env &E, flow_work &W, int *nnz, const int *ind, const double *val, double rhs,
            double eps, double *cut_rhs, double min_violation = -HUGE_VAL);

// ---- Flow cover separation ("FLOS") -------------------------------------------------------------
// The row (sense -1: a >= row) as flows with binary indicators, the cover
// chosen by a knapsack over the flows, lifted as the lifted flow cover; the
// cut competes for `best` when its violation exceeds viol. Always 0.
int gen_flow_cover_sep_cut(agg_env &E, const double *slack, int nnz, int sense, double rhs,
                           double eps, double viol, const int *ind, const double *val,
                           best_cut *best);

// ---- Tight variable lower bounds ---------------------------------------------------------------
// Replaces each term of a <= row (sense -1: a >= row) whose column sits at
// its variable lower bound x >= d z by d z: 0 when the row was rewritten in
// place, -1 (and *nnz 0) when not.
int gen_int_lo_cov_bou(agg_env &E, int *nnz, int sense, int *ind, double *val, double tol,
                       double *rhs);

// ---- Rows without a cover -----------------------------------------------------------------------
// The slicing and the flow families on a <= row (row -1: a derived row;
// ind / val with room for one more term); a tight model row is tried again
// with its slack as a >= row when second_pass allows. With `file` the best
// candidate is strengthened and filed: 1 when filed, else 0.
int try_cut_no_cov(agg_env &E, int row, double rhs, double tol, int nnz, int *ind, double *val,
                   int mask, int second_pass, int file);
// Whether an active cut of the pool is this cut (the same sense, right-hand
// side and terms above the tiny tolerance, in any order). Rows that share a
// flow and its switch give the same cut in one round, and a cut of the
// relaxation that the point meets only to the solver's tolerance looks
// violated again in the next; either is filed once.
bool cut_in_pool(cut_ctx *ctx, int sense, int nnz, const int *ind, const double *val, double rhs);

// ---- Aggregated flow covers ------------------------------------------------------------------
// Sizes the aggregation arrays of E.flow for the working model (once per pass).
void flow_agg_size(agg_env &E);
// What coef_red_cons_FS kept of a row its flow test turned away with the pass's flow
// verdicts at hand (see front_verdicts): the next call on the same row, for
// the same direction, tolerances, verdicts and point, reads only the
// positions the caller listed since (every term those could not pass before
// still cannot). The caller lists each position whose coefficient changed
// and each it appended; a position only zeroed needs no listing. More than
// kMax listed positions, or none kept, mean the whole row is read again.
struct fs_front_note {
  static constexpr int kMax = 64;
  bool failed = false;  // the last call's row failed the flow test, verdicts at hand
  int moves = 0, dir = 0, own_coef = 0;
  double eMin = 0, hTol = 0;
  int changed = 0;  // positions listed since, -1 too many
  int at[kMax];
  void note(int p) {
    if (changed < 0) return;
    if (changed < kMax)
      at[changed++] = p;
    else
      changed = -1;
  }
};
// The flow cover substitution of a candidate row (dir +1: sum <= rhs, -1:
// sum >= rhs): flows x <= u y that can each carry the whole room t of the
// row are replaced by t y (their binaries once each), consumers that only
// weaken are dropped, and the result stays valid for every point of the
// row. Binaries new to the row are appended (ind / coef need room) and
// entered in E.pos. 1 when the row was rewritten, else 0 (row unchanged).
// A caller that steps the same row passes its note (see fs_front_note).
int coef_red_cons_FS(agg_env &E, int *nnz, int *ind, int dir, double eMin, double gTol, double hTol,
                     double *coef, double *rhs, int own_coef, fs_front_note *note = nullptr);
// Group substitution of E's row (the first *nnz terms; dir +1 <=, -1 >=):
// activity-raising flows x <= u y with fractional binaries are bounded by
// R y (R the room at the lower bounds), the other raising terms dropped at
// their lower bounds; at most group_cap groups of flows sharing a binary.
// 1 when the row was rewritten (binaries appended), else 0 (unchanged).
int coef_red_cons_LS(agg_env &E, int *nnz, int dir, double eMin, double gTol, double *rhs,
                     int group_cap);
// Single substitutions of E's row: terms replaced by their variable bounds
// (or through their two-column link rows) where that pays at the point.
// The number of substitutions (0: the row is unchanged).
int coef_red_sc_cons(agg_env &E, int *nnz, int dir, double eMin, double gTol, double *rhs);
// Next pivot among list positions [first, last) of the aggregated row in E
// (cTol, eMeas, gMeas as the aggregation passes them); -1 when none.
int find_j_pivot(const agg_env &E, int first, int last, const int *list, double cTol,
                 double eMeas, double gMeas);
// Row to add for eliminating column j (coefficient aj in E's row, read in
// direction dir); -1 when none. *rejected counts the rows turned away by
// the class and length rules.
int find_irow_elim_j(const agg_env &E, int j, double aj, int dir, double itol, double gTol,
                     double hTol, int max_len, int strict_class, int start, int *rejected);
// Makes E's flow facts current for the tolerances gTol and hTol of
// find_irow_elim_j (a flow driver call keeps them while no bound moves).
void flow_facts_for(agg_env &E, double gTol, double hTol);
// Aggregation of E's row (read as <= for dir +1, as >= for dir -1; start
// the model row it came from, or -1) along pivot columns, with the flow
// substitution, the rounding and the row families tried on the way; E.path
// keeps the rows used. 2 a cut was filed, -1 the final slack step found
// nothing, else 0. Every row_used mark it set is back at 0 on return.
int gen_agg_flow_cov(agg_env &E, int dir, int start, double tol, int agglimit, int strict,
                     int class27);
// The aggregated flow covers of one separation pass over row_order
// positions [first, end): rows that can start an aggregation are written
// as <= rows and aggregated; rows whose aggregation filed a cut are done.
// 1 when some aggregation filed a cut; *status 2017 / 2023 on a time stop.
int find_FC_cuts_etc(agg_env &E, int first, int end, int reserve, double tol, double tfac,
                     int agglimit, int *status);
// ---- FS cuts and path-implied cuts ----------------------------------------------------------
// Counts and sums by which the FS aggregation compares the rows it may add.
struct fs_eval {
  int kFrac;     // fractional integer columns the row brings in
  int kFlow;     // flows the row turns into consumers
  int kDrop;     // columns dropped earlier that would come back
  double ySum;   // switch values of those flows
  double score;  // activity the row moves, weighted by the point
};
// Next pivot among list positions [first, last) of E's row (far entries ~k
// before near ones, larger values first); -1 when none.
int find_j_pivot3(const agg_env &E, int first, int last, const int *list);
// The row E's row would become by adding -lambda times row r (pivot leaves
// out); 0 when a coefficient would exceed 1e8.
int check_agg_row_FS(const agg_env &E, int r, int dir, double lambda, double gV, double hM,
                     int pivot, fs_eval *out);
// Whether row r may be added to eliminate column j (coefficient c in E's row
// read in direction dir) in an FS aggregation started from row start.
bool fs_row_admissible(const agg_env &E, int r, int j, double c, double arj, int dir, int start);
// Whether E's work row has room for the columns that adding row r for
// pivot j appends.
bool fs_row_fits(const agg_env &E, int r, int j);
// Adds -mult times row r to E's row (pivot j leaves, its position mapped
// negative); new columns are appended. Returns how many came in, or -1
// (nothing changed) when the work row has no room for them.
int fs_add_row(agg_env &E, int r, int j, double mult);
// FS aggregation of E's row (an equality FS row `start` read as <=, or as
// >= with dir -1) along FS rows, the best candidate filed: 2 filed, else 0.
// E.path keeps the rows used.
int gen_FS_cut(agg_env &E, int dir, int start, int step);
// The path of FS rows from E's row (an equality FS row `start`, negated
// with dircode 1) until only flows with variable upper bounds and integer
// columns are left; implied upper bounds of its columns go to the bound
// list when every path row is an equality. `tried` marks the path rows.
// 2 binary cover cuts filed, 1 a coefficient-reduced flow cut filed, else 0.
int gen_path_implied_cut(agg_env &E, int dircode, int start, double minviol, int step,
                         std::vector<char> &tried);
// The FS family over the FS rows of the pass (cg->fs_rows): path-implied
// cuts and FS cuts of the equality FS rows, most promising first. The
// number of rows that gave a cut.
int find_pure_FS_cuts(agg_env &E, double path_viol, int step);

// Files E.best (slack terms substituted first): 1 filed, else 0.
int take_slack_cut(agg_env &E);
// Files a cut over columns and counts it by tag: the funnel's answer.
int do_addcut(agg_env &E, int sense, int nnz, const int *ind, const double *val, double rhs,
              const char *tag);

// The debug check of the aggregation families: vb_mark clear, E's position
// map empty and no row left with the aggregation mark 2 in row_used.
bool agg_marks_clear(const agg_env &E);

// The debug check of the family's temporary marks: every vb_mark entry of
// cg back at zero.
bool flow_marks_clear(int n, const cutgenar *cg);
bool flow_marks_clear(const bnbdata *bnb, const cutgenar *cg);
