// The sub-MIP family: neighbourhood heuristics that restrict the working
// model of a running search (fixing integer columns), solve what is left by
// a nested branch and bound and hand every better point to the incumbent.
//
// The family has one engine (call_mip_red_prob) through which every
// neighbourhood is solved, the services its heuristics share (the sort
// orders, the fixings of integer bounds with their row-activity updates, the
// time budgets of a sub-MIP), the guess-and-fix dive and the top-of-tree
// sequence that the root cut rounds run. Everything here works on the
// search record of the caller and puts the working model back as it found
// it; only the incumbent, the cuts it files and the adaptive fixing target
// of the dives persist.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/lt_time.h"

struct bnbdata;
struct ZQmodel;
struct cut_ctx;
struct cut_stats;

// Independent integer blocks of a working model: with more than one, the
// engine solves a neighbourhood block by block, every column outside the
// block held at a reference point (or relaxed), and assembles the blocks'
// results into points of the whole model. Set by the search that found the
// blocks; bnbdata::blocks points to it.
struct submip_blocks {
  int nblk = 0;                      // number of integer blocks
  std::vector<int> blk_of_col;       // per column: its block + 1; any other value: in no block
  std::vector<int> blk_status;  // per block: 3 solved before (blk_best_obj), 4 finished, else open
  std::vector<double> blk_best_obj;  // per block: its best objective when solved before
  // a value for every column: the reference once every block is solved
  std::vector<double> blk_dwork;

  static constexpr int kFinished = 4;  // blk_status of a block with nothing left to search
  // Blocks with nothing left to search.
  int finished() const {
    int k = 0;
    for (int b = 0; b < nblk && b < static_cast<int>(blk_status.size()); ++b)
      k += blk_status[static_cast<size_t>(b)] == kFinished ? 1 : 0;
    return k;
  }
};

namespace submip {

// A light sub-MIP: a search nested inside a heuristic whose kind is below
// 2. The search that finishes the remaining problem (kind 2) is none: it
// is the whole search from there on.
bool light_sub_mip(const bnbdata *bnb);

// ---- Sort orders shared by the heuristics (submip_sort.cpp) -------------------------
// Items are plain records sorted in place with qsort; each comparison
// answers -1 when the first item sorts first, 1 when the second does, 0 when
// they are equal under the order. Every test is a strict comparison, so a
// NaN key compares equal (falls through to the next key).
struct int_key_item {
  int32_t index;  // column, row or candidate
  int32_t key;    // sort key
};
struct weight_item {
  int32_t index;  // column j, or ~j for the other direction of column j
  float weight;   // sort key (a double score is rounded to float)
};
struct weight2_item {
  int32_t index;  // as weight_item
  float weight;   // first key
  float weight2;  // second key
};
struct index_value_item {
  int32_t index;  // sort key
  double value;   // payload
};

int compare_int2(const void *a, const void *b);         // key ascending
int compare_w_sort(const void *a, const void *b);       // |weight| descending
int compare_w_sort2(const void *a, const void *b);      // weight ascending
int compare_w_sort_min(const void *a, const void *b);   // weight descending
int compare_dsort(const void *a, const void *b);        // weight descending
int compare_d_index_min(const void *a, const void *b);  // index descending
int compare_if_sort(const void *a, const void *b);      // weight descending, then weight2 ascending
// negative index first, then weight, weight2 ascending
int compare_if2_sort(const void *a, const void *b);

// ---- Integer bound changes (submip_bounds.cpp) ---------------------------------------
// Fixes the listed columns (entry c: column c at its integer upper bound;
// c < 0: column ~c at its lower bound) in the search record's integer
// bounds, keeping the row activity bounds current. The model is not touched.
void fixe_bounds2(bnbdata *bnb, int n, const int *list);
// Puts saved integer bounds (by integer position) back, column by column,
// skipping columns whose saved bounds are equal.
void restore_bounds(bnbdata *bnb, const int *saved_lb, const int *saved_ub);

// ---- Implied bounds of fixings (submip_implied.cpp) ------------------------------------
// The queue the conflict-graph closure needs (4 ncols + 4 ints).
std::vector<int> implied_queue(const bnbdata *bnb);
// Follows the fixing of integer column j (just fixed) through the conflict
// graph and j's set-packing, plant-location and covering rows, one level
// deep. saved_lb/saved_ub (by integer position, may be null) are the bounds
// before the caller began fixing: a column that was no binary there is not
// followed. The number of columns fixed, or -1 when the fixing proved
// infeasible (the fixings made before stay for the caller to undo). queue
// holds implied_queue's room.
int imply_bound_tight(bnbdata *bnb, int j, const int *saved_lb, const int *saved_ub, int *queue);
// After column j, fixed at v (0 or 1), got its bounds back: the members of
// its packing and plant-location rows that the fixing forced and that were
// free in the saved bounds get their saved bounds back. The number released.
int imply_bound_untight(bnbdata *bnb, int j, int v, const int *saved_lb, const int *saved_ub);
// Gives position p, fixed at v, its saved bounds back and releases what that
// fixing forced (imply_bound_untight). The number released besides p.
int give_back_saved(bnbdata *bnb, int p, int v, const int *saved_lb, const int *saved_ub);
// 0 when every row of column j is feasible under the current activity
// bounds, else ~i for the first infeasible row i.
int bnb_test_infeas_j(bnbdata *bnb, int j);

// ---- Fixing by reduced cost (submip_nonbasic_fixing.cpp) --------------------------------
// Reduced costs d are by column in the model's sense; the rules multiply
// them by the objective sense, so that a positive value pushes a column
// down. Column statuses (cstat) are those of the basis: a basic column has
// its position (0 or more), a nonbasic one -1 (lower), -2 (upper), -3 (free).

// Integer columns fixed now; with saved bounds, only those free in them.
int count_nfixe(const bnbdata *bnb, const int *saved_lb, const int *saved_ub);
// The free integer positions in candidate order: a first group (marked
// columns, marks[j] >= 0, with use_marks; else those with |d| below 1e-6),
// then the rest, each by descending weight: |d|, or in the first group the
// distance of x to the nearest integer when x is given.
void sort_reduced_cost(const bnbdata *bnb, const double *d, const double *x,
                       std::vector<int> *order, bool use_marks, const int *marks, int *nfirst,
                       int *ntotal);
// The working model's basis; a nonlinear model without one gets column
// statuses from the relaxation point. 0, or the error of the basis query.
int name_getbasis(bnbdata *bnb, int *cstat, int *rstat);
// One sweep in integer order: every free column with a nonzero cost whose
// value x sits at a bound (and agrees with the given references) is fixed
// at the bound its cost's sign prefers, until target columns (fixed ones
// met included) are fixed. *implied counts the fixings propagation added.
void fixe_all_nb(bnbdata *bnb, const double *d, const int *saved_lb, const int *saved_ub,
                 const double *x, const double *ref1, const double *ref2, int target, int *implied);
// The sweep over the nonbasic group, largest cost first, with the stops of
// a share of the integer columns fixed at small costs; *stopped is set
// when it stopped on the share or the target at a real cost.
void fixe_all_nb_sort(bnbdata *bnb, const double *d, const int *saved_lb, const int *saved_ub,
                      const int *cstat, bool use_marks, int mode, int *stopped, const double *x,
                      const double *ref, int target, int *implied);
// The inputs of the threshold rule.
struct scan_nb_args {
  const double *x = nullptr;     // the relaxation point
  // reference points (may be null): a column is fixed only where they agree
  const double *ref1 = nullptr;
  const double *ref2 = nullptr;
  const double *d = nullptr;     // reduced costs
  const int *saved_lb = nullptr, *saved_ub = nullptr;  // integer bounds before the dive
  const int *cstat = nullptr;    // column statuses (read with use_marks)
  double dmax = 0;  // largest |cost| of a free integer column; 0 runs the zero-threshold pass only
  double gap = 0;        // the first threshold (the objective gap)
  double obj_ref = 0;    // target objective
  double gap_floor = 0;  // the threshold never falls below it
  double Z = 0;          // relative slack of the cost test
  int c = 0;             // free one-sided columns
  int e = 0;             // most fixings
  int g = 0;  // share divisor: the rule stops once g times the fixings exceed the integer count
  int h = 0;             // columns whose cost exceeds the gap
  int target_flag = 0;   // the target objective is a real cutoff
  int no_share_stop = 0, no_tiny_stop = 0, enable = 1, use_marks = 0, half_stop = 0;
  int target = 0;        // fixings wanted
};
struct scan_nb_result {
  int nfixed = 0;  // integer columns fixed at the end
  // the bound tightening after a scan proved the fixings infeasible, with
  // this many fixed then (the fixings stay; the caller gives them back)
  int infeasible = 0, nfixed_at_infeasible = 0;
};
// Column j's literal link names another column (not a complement, not one
// of several links): the fixing rules leave such a column to its link.
bool linked_to_column(const bnbdata *bnb, int j);
// The main rule: rounds over the free integer columns by cost at a
// threshold that falls from the gap (the integer bounds tightened over the
// rows after the first round and each that fixed something), then (on large models or when nothing
// was fixed) the one-sided columns at the bound the relaxation points to.
void scan_nb_fixe(bnbdata *bnb, const scan_nb_args &a, int *implied, scan_nb_result *out);
// Gives back fixings after an infeasible neighbourhood, smallest cost
// first, with what a released binary forced; with a threshold, more than
// ten given back end the walk at the first costly column of the list. The
// number given back.
int scan_nb_unfixe(bnbdata *bnb, const double *d, const int *saved_lb, const int *saved_ub,
                   bool use_marks, const int *cstat, double dmax, double gap);

// ---- Set-row fixing rules (submip_setrow_fixing.cpp) --------------------------------------
// *nfixed counts the fixings of every rule (implied ones included).
// In every set-packing row (equality rows only when they are few) the
// member of largest literal at x is fixed at literal 1, rows by decreasing
// literal, while the guesses are sure enough (a reference point given, the
// member must agree with it, else its row is fixed at literal 0); then the
// members near 0 of the remaining rows at literal 0. 0 no candidate row, 2
// stopped because many columns are fixed while the next guess is unsure,
// else 1. *last_value: the literal of the last leading member handled.
int look_at_gub_eq(bnbdata *bnb, const double *x, int *nfixed, const int *saved_lb,
                   const int *saved_ub, int target, int gub_count, const double *ref,
                   double *last_value);
// Members of set-packing rows at literal 0 in the relaxation are fixed
// there, the most costly to raise first. 0 no packing row, 2 as above, else 1.
int look_at_gub_eq2(bnbdata *bnb, const double *x, int *nfixed, const int *saved_lb,
                    const int *saved_ub, int target);
// The same for the first unit member of each plant-location row.
int look_at_plantloc2(bnbdata *bnb, const double *x, int *nfixed, const int *saved_lb,
                      const int *saved_ub, int target);
// Covering rows met by the columns that cover most open rows (fixed at
// their majority literal 1). The number of rows met.
int look_at_glb(bnbdata *bnb, const double *x, int *nfixed, const int *saved_lb,
                const int *saved_ub);
// After an infeasible dive step: in each set-packing row the member fixed
// at literal 1 with the smallest literal at x goes back, with what it
// forced, weakest first. The number of columns given back.
int look_at_gub_inv_eq(bnbdata *bnb, const double *x, const int *saved_lb, const int *saved_ub);
// Gives back, recursively, what column j forced in its set-packing rows
// (side 0: j had been fixed at its upper value, 1: at its lower value).
void undo_gubs(bnbdata *bnb, const int *saved_lb, const int *saved_ub, int j, int side,
               int *nfixed);

// ---- Row- and link-guided fixing rules (submip_row_fixing.cpp) ------------------------------
// The unit binary rows that the root set-up lists first (those over every
// integer column) with as many nonzeros as the model has rows: in an
// equality row (unless keep) the literals x puts at exactly 1 are fixed
// there, cheapest first, up to target or a quarter of what the row needs
// (*stopped then 1); then the binaries x puts at a bound whose reduced
// cost exceeds twice the gap. 1 when something was fixed.
int look_at_nall(bnbdata *bnb, const double *x, const double *d, int *nfixed, double gap, int keep,
                 int target, int *stopped);
// 1 + the index of the model's only all-integer unit row (row class 28),
// -1 when there are several, 0 when none.
int find_invar_row(const bnbdata *bnb);
// Row r's free integer columns that x puts at the bound the row leans on
// are fixed there and followed; a contradictory one goes back (still
// counted in *nfixed) and ends the rule. 0 when the row has too many
// columns away from that bound, else 1.
int look_at_invar_row(bnbdata *bnb, const double *x, int *nfixed, const int *saved_lb,
                      const int *saved_ub, int r);
// Equality rows of unit binaries whose free literals must sum to two: the
// two leading members go to literal 1 (the rest to 0) when x is sure of
// them, the leader alone when only it is. 1 when something was fixed.
int look_at_invar_eq_rows(bnbdata *bnb, const double *x, int *nfixed);
// Switching binaries of semi-continuous links: at 1 where x has them at 1,
// at 0 where x has them at 0 with a reduced cost, largest cost first, up to
// limit fixings. Their number.
int fix_semicont_vars(bnbdata *bnb, const double *x, const double *d, int limit);
// Switching binaries whose column lies below a tenth of its level at x go
// to 0, farthest first, up to limit. Their number.
int fix_semicont_vars2(bnbdata *bnb, const double *x, int limit);
// Binaries at 0 or 1 in x whose variable-bound rows all push the same way
// are fixed there, largest cost first, up to limit (only on models with
// few integer columns for their rows). Their number.
int fix_disagg_vars(bnbdata *bnb, const double *x, const double *d, int limit);
// Writes integer bounds (by position) into the working model where they
// differ from its bounds; integer infinities become 1e30.
void bnb_apply_int_bounds_prob(bnbdata *bnb, const int *lb, const int *ub);

// Column bound edits of the working model, gathered in the order they are
// made and sent together: one lower- and one upper-bound call instead of a
// call per bound (each call on a resident work record recomputes its basic
// values). An edit to the value the model holds already is left out, as the
// model itself would ignore it. A model with semi-continuous columns takes
// the edits one by one in their order, so that a refused column leaves the
// others applied as single calls would.
class bound_edits {
 public:
  void lower(const ZQmodel *m, int j, double v);
  void upper(const ZQmodel *m, int j, double v);
  void send(bnbdata *bnb);

 private:
  struct edit {
    int col;
    double value;
    bool upper;
  };
  std::vector<edit> edits_;
  std::vector<int> cols_;
  std::vector<double> vals_;
};

// ---- Fractional fixing (submip_frac_fixing.cpp) -------------------------------------------
struct frac_args {
  const double *x = nullptr;     // the relaxation point
  const double *ref1 = nullptr;  // a second point of the relaxation (may be null)
  const double *ref2 = nullptr;  // the incumbent (may be null): fixings cutting it off may go back
  const double *d = nullptr;     // reduced costs
  const int *saved_lb = nullptr, *saved_ub = nullptr;  // integer bounds before the dive
  bool use_marks = false;        // marks are the basis statuses (basic: 0 or more)
  const int *marks = nullptr;
  double threshold = 0;   // largest distance to an integer that counts as nearly integral
  double dmax = 0;        // largest |cost|; with gap_floor only widens the threshold
  // the objective (minimisation sense) the bound tightening after the walk
  // keeps the fixings under; 1e30: none
  double obj_ref = 1e30;
  double gap_floor = 0;
  int limit = 0;          // most fixings
  int u = 0;              // share mode (the dive's depth)
  int nfrac = 0;          // basic columns farther than the threshold from an integer
  // fixings cutting off the incumbent go back only above this many (0: always)
  int release_floor = 0;
  double P = 0;           // share factor of the stop test
  int interior = 0;       // columns may be fixed strictly inside their bounds
  int no_share_stop = 0;
  int class_flag = 0;     // columns of the held classes 5, 7 and 12 may be fixed
  // the dive's own fixing limit; -1 also rounds the columns that an
  // all-integer row or a lone GUB entry forces, however fractional
  int fix_limit = 0;
  // After the fixings the relaxation is solved again with them (the
  // dives' root relaxation only); the point and reduced costs of the
  // record's relaxation are reloaded, and cstat/rstat (by column and by
  // row, cstat also the marks) receive the new basis when given.
  int resolve = 0;
  int *cstat = nullptr, *rstat = nullptr;
  double release_tol = 1e-4;  // fixings an infeasible re-solve gives back cut off x by more
  // ... and, with this set, what such a fixing forced in its set-packing
  // rows goes back with it
  int gub_release = 0;
};
struct frac_result {
  int stopped = 0;  // the walk stopped on its limits
  int nfixed = 0;   // integer columns fixed at the end
  int infeasible = 0;         // the bound tightening proved the fixings infeasible
  int end = 0;                // ... and the dive solves no sub-MIP
  int infeasible_rounds = 0;  // rounds that ended so (the dive's fractional level grows by it)
  int resolved = 0;           // the relaxation was solved again with the fixings
  int relax_infeasible = 0;   // ... and proved infeasible or cut off
  int status = 0;             // a time limit or interrupt of that solve
};
// Rounds the nearly integral basic columns of the relaxation (least
// fractional first) with row tests and propagation, or, when none is worth
// a look, rounds them onto the saved bounds they lie next to (result 1: the
// dive goes on to its sub-MIP). 0 lets the dive go on fixing.
int fixe_fracs(bnbdata *bnb, const frac_args &a, frac_result *out);
// Integer columns free in the saved bounds whose value in point lies in the
// saved bounds but outside the current ones (by tol); 0 without a point.
int mip_diff_fix(const bnbdata *bnb, const double *point, const int *saved_lb, const int *saved_ub,
                 double tol);
// Gives exactly those columns their saved bounds back; their number.
int mip_diff_unfix(bnbdata *bnb, const double *point, const int *saved_lb, const int *saved_ub,
                   double tol);

// ---- Fixings from a stored point (submip_stored_fixing.cpp) ----------------------------
// Fixes unmarked integer columns (marks by column, nonzero: left alone) at
// the values of ref (the incumbent) where the relaxation point x agrees:
// one member per set-packing row that ref sets to literal 1, the rows by
// decreasing literal at x, then the columns outside packing rows that ref
// puts at a bound. Each fixing is followed by imply_bound_tight; a
// contradictory one is undone (with what its packing rows forced) and ends
// the rule. *nfix counts the fixings (implied ones included); after every
// candidate the rule stops once *nfix >= limit. list receives the fixings
// made (c: at the upper bound, ~c: at the lower bound).
void fixe_primal_not_marker(bnbdata *bnb, const double *x, int *nfix, const int *saved_lb,
                            const int *saved_ub, const double *ref, std::vector<int> *list,
                            const int *marks, int limit);
// The integer columns the current bounds fix relative to the saved ones, as
// fixing-list entries in integer order, leaving out the members that a
// set-packing row with exactly one member at literal 1 forces to 0. Any
// other bound change ends the list there.
void find_list_fixed_bound(const bnbdata *bnb, const int *cur_lb, const int *cur_ub,
                           const int *saved_lb, const int *saved_ub, std::vector<int> *list);

// After an improving dive: the columns of its fixing list (list entries)
// stay free, the other integer columns are fixed by fixe_primal_not_marker
// at the incumbent ref (only its first candidate, with what that implies),
// and the neighbourhood is solved when that fixes more than a few columns.
// Only on models where set-packing rows hold more than a quarter of the
// integer columns. 1 when a sub-MIP was solved; the bounds are as at entry.
int fixe_no_fixed_using_mipsol_heu(bnbdata *bnb, const std::vector<int> &list, const double *ref,
                                   int *err);

// Fixings from the feasibility pump's partial integer point (the record's
// fp_part_sol): binary-like columns at the pump's value where x (the
// relaxation) lies within 0.1 of it, the rarer of the two values left out;
// general integers at the bound the pump chose while fewer than half the
// integer columns are fixed; when more than a third are, the columns around
// the free set-packing members are given back. A fixing that leaves a row
// infeasible is undone. *nfix grows by the net number of fixings; 1 when
// it is positive.
int use_part_mip_sol_for_fixing(bnbdata *bnb, const int *saved_lb, const int *saved_ub, int *nfix,
                                const double *x);

// ---- Time budgets (submip_budget.cpp) -------------------------------------------------
// The LP-time limit and the work limit (seconds) of a sub-MIP from the size
// of the model and the cost of one relaxation.
void set_timelimit(bnbdata *bnb, double *lim_lp, double *lim_work);
// The same two limits fitted to the time left (*left, *left2), the model and
// the search; *heu_min is the proposed least heuristic time. May raise the
// model's heuristic level for the coming sub-MIP (the caller restores it).
void cal_time_limit(bnbdata *bnb, double *lim_lp, double *lim_work, double *left, double *left2,
                    double *heu_min, int nfixed, int nfree);
// Rows whose terms cover every integer column.
int rows_over_all_ints(const bnbdata *bnb);

// ---- The engine (submip_engine.cpp) ---------------------------------------------------
// Caller codes of the engine.
constexpr int kSourceCopy = -1;      // the caller takes the point from x; no incumbent update
constexpr int kSourceDive = 2;       // guess-and-fix dives
constexpr int kSourceBinaryStage = 24;  // no open-node limit, nested kind 7
// The search that finishes the remaining problem: no open-node limit, the
// child shares as a top search and its bound comes back (submip_bound).
constexpr int kSourceFinish = 1;
// Source code of the incumbent update for points of a sub-MIP.
constexpr int kIncumbentSource = 7;

// Solves the neighbourhood the caller set in the working model's bounds.
// cut_work (cut_work_len ints) receives the pool positions of the cuts it
// deactivates. See submip_engine.cpp for the outputs.
void call_mip_red_prob(bnbdata *bnb, double *x, int nfixed, int *err, int *solved, int *optimal,
                       double time_limit, double work_time, double time_cap, double time_left,
                       int *stopped, int *infeasible, int *improved, int *pre_infeasible,
                       const int *orig_lb, const int *orig_ub, const double *ref_x, int mode,
                       int *cut_work, int cut_work_len, int node_limit, int source);
// The child's budget in seconds from the caller's limit and cap and the
// model's least heuristic time H (-1 none): no limit (-1) in deterministic
// mode, else min(0.75 cap, max(H - 2, limit)) when H is set.
double engine_budget(const bnbdata *bnb, double time_limit, double time_cap, double H);
// The child's time limit: no limit for a negative budget, else the budget
// and two seconds (the cap in the work-limited mode).
double engine_child_time_limit(const bnbdata *bnb, double budget, double time_cap);
// The child's parameters, set on its copy of the model; finishing: the
// child is the search that finishes the remaining problem (kSourceFinish).
void engine_child_parameters(bnbdata *bnb, ZQmodel *copy, double budget, double H,
                             bool finishing = false);
// Integer columns of a child's copy whose bounds are not fixed.
int child_free_ints(const ZQmodel *copy);
// Rows a search asks the engine to add to the copies of its own sub-MIPs:
// cuts that every point better than the search's cutoff meets (the contra
// cuts of neighbourhoods a child found empty: the lift's solved rounds, a
// dive's solve before its retry), so that a later child does not search
// again what an earlier one proved holds nothing better. Each row reads
// sum coefs[t] * x[cols[t]] >= rhs. Kept per thread, for one search record.
struct child_row {
  std::vector<int> cols;
  std::vector<double> coefs;
  double rhs = 0;
};
// While alive, the rows given to add() go to every copy the engine makes
// for the search record bnb; the rows are dropped when it ends, and the
// scope it opened inside (a child's own search may open one) comes back.
class child_rows_scope {
 public:
  explicit child_rows_scope(const bnbdata *bnb);
  ~child_rows_scope();
  child_rows_scope(const child_rows_scope &) = delete;
  child_rows_scope &operator=(const child_rows_scope &) = delete;
  void add(child_row row);  // a row without terms is left out
  void clear();

 private:
  const bnbdata *outer_owner_;
  std::vector<child_row> outer_rows_;
};
// The rows for copies of bnb's model (empty for any other record).
const std::vector<child_row> &child_rows_for(const bnbdata *bnb);
// Adds the rows to a copy; 0 or the model's error code.
int add_child_rows(ZQmodel *copy, const std::vector<child_row> &rows);
// The pool's active cuts as rows of a child (coefs . x >= rhs; an equality
// gives two): none while the working model holds them as rows itself; the
// search's objective cut and, once the tree is open, the cuts pooled after
// the root's rounds are left out.
std::vector<child_row> pool_rows_for_child(bnbdata *bnb);
// MIP callback installed on the nested model while a solution pool is kept:
// stores an improving point in the pool and calls the saved callback.
int layered_MIP_caller_update_mip_stack(ZQmodel *model, void *bnb, double obj, double *x);
// Checks a point against the working model: largest bound or row violation
// and largest integrality violation; *slack_err (may be null) takes the row
// evaluation's error. 1 when the check ran, 0 otherwise.
int bnb_check_int_feas_prob(bnbdata *bnb, const double *x, double *bound_viol, double *int_viol,
                            int *slack_err);
// Independent copy of a model for a sub-MIP (no solver work areas, no MIP
// callback, no cut pool: pool rows in use are ordinary rows of the copy).
ZQmodel *bnb_copy_prob(ZQmodel *model);

// ---- Shared pieces of the neighbourhood heuristics (submip_neighbourhood.cpp) -------------
// How often each neighbourhood heuristic reached its sub-MIP since the
// process started (a probe for tests and benchmarks; never read by the
// search). Atomic: parallel searches count into the same record.
struct heuristic_runs {
  std::atomic<int> rins{0};         // do_fix_bin_heu_rins
  std::atomic<int> gub_one{0};      // do_gub_heu_rins_one
  std::atomic<int> gub_rins{0};     // do_gub_heu_rins, one per pass solved
  std::atomic<int> gub_shrink{0};   // do_gub_heu_rins, one per shrinking solve
  std::atomic<int> bisection{0};    // bnb_branching_heu, one per level searched
  std::atomic<int> parsol{0};       // do_parsol_heu
  std::atomic<int> knapsack{0};     // bnb_knapsack_fix_heu
  std::atomic<int> knapsack_pairs{0};  // bnb_knapsack_fix_heu2, one per pair solved
  std::atomic<int> agreement{0};    // do_gint_heu_bin
  std::atomic<int> relaxed{0};      // bnb_relaxgin_heu, relaxed stage
  std::atomic<int> gint_stage{0};   // bnb_relaxgin_heu, binary stage
  std::atomic<int> no_goods{0};     // no-good cuts filed by them
  std::atomic<int> fixed_for_good{0};  // columns fixed for good after a one-fixing neighbourhood
  std::atomic<int> block_solves{0};    // block sub-MIPs of the engine's block mode
  std::atomic<int> stored_point{0};    // fixe_no_fixed_using_mipsol_heu
  std::atomic<int> polishing{0};       // solve_polishing_sub_problem
  std::atomic<int> dive_solves{0};     // sub-MIPs solved by do_name_guess_branching
  // heuristic level of the latest child the engine searched as one sub-MIP
  std::atomic<int> child_level{-1};
  // relaxations the packing rule of a dive solved with its fixings
  std::atomic<int> gub_resolves{0};
  std::atomic<int> second_fix_passes{0};  // second fixing passes of the dives
  std::atomic<int> lift_rounds{0};     // sub-MIPs of the objective-lift rounds
  // calls of the lift at the root of a top search (the driver counts
  // them): before the cut rounds and in the root tightening passes
  std::atomic<int> root_lifts_first{0};
  std::atomic<int> root_lifts_tightening{0};
  std::atomic<int> contra_cuts{0};     // contra cuts (or their bounds) the lift filed
  std::atomic<int> redcost{0};         // reduced-cost neighbourhoods solved
  std::atomic<int> objective_row_cuts{0};  // objective-row cuts the dives filed
  // top-of-tree sequences of a top search's root cut rounds (the cut loop
  // counts them) by outer round: during the rounds, and after the loop call
  std::atomic<int> root_round_sequences[2] = {0, 0};
  std::atomic<int> root_after_sequences[2] = {0, 0};
  std::atomic<int> root_closing_sequences{0};  // at the end of a root phase repeated from the tree
  // engine calls answered by an earlier search of the same neighbourhood
  // (or of one holding it)
  std::atomic<int> repeats_skipped{0};
  // of those, calls answered by a search of a neighbourhood holding theirs
  std::atomic<int> inside_skipped{0};
  // top-of-tree sequences not run again: the run before, from the same
  // call site, relaxation point, integer bounds and cutoff, found nothing
  std::atomic<int> sequences_repeated{0};
  // continuous-first dives of the sequence (before its reduced-cost dive)
  std::atomic<int> continuous_first{0};
  // closing dives of the sequence
  std::atomic<int> closing{0};
  // dives after a first dive of the run that the packing-row rule drove
  std::atomic<int> packing_retry{0};
  // structure dives of the sequence's first call in a search
  std::atomic<int> structure_dives{0};
  // sequences that went on to the deep dives after the main ones
  std::atomic<int> deep_dives{0};
  // last dives of the sequence over independent blocks (or below the root
  // before any point)
  std::atomic<int> last_block_dive{0};
};
heuristic_runs &runs();

// One fixing of a neighbourhood: a binary column and the value it was fixed at.
struct bin_fixing {
  int col;    // the column
  int value;  // 0 or 1
};
// A no-good cut over binary fixings: sum of (value 0: +x, value 1: -x) >= 1 - ones.
// It is violated by exactly 1 at the fixed values and holds at every point that
// flips at least one of them.
struct no_good_cut {
  std::vector<int> cols;
  std::vector<double> coef;
  double rhs = 0;  // greater-or-equal sense
};
no_good_cut make_no_good(const std::vector<bin_fixing> &fix);
// Left side minus right side at x (negative: x lies in the neighbourhood).
double no_good_slack(const no_good_cut &cut, const double *x);
// Files the cut (tag "HEU") once a sub-MIP proved that the neighbourhood holds no
// point better than the cutoff. It keeps every point better than the cutoff; the
// incumbent, when it lies inside, is removed with the rest. 1 when filed.
int file_no_good(bnbdata *bnb, cut_ctx *ctx, const no_good_cut &cut, int max_cuts, int *ncuts);

// Integer bounds of the record saved at a heuristic's entry and put back by
// restore() or the destructor (row activity bounds kept current).
class saved_int_bounds {
 public:
  explicit saved_int_bounds(bnbdata *bnb);
  ~saved_int_bounds() { restore(); }
  saved_int_bounds(const saved_int_bounds &) = delete;
  saved_int_bounds &operator=(const saved_int_bounds &) = delete;
  void restore();
  // Takes the current bounds of integer position i as its saved ones (a
  // fixing made for good).
  void keep_current(int i);
  // Puts saved's bounds back without ending its life.
  static void restore_from(bnbdata *bnb, const saved_int_bounds &saved);
  const int *lb() const { return lb_.data(); }
  const int *ub() const { return ub_.data(); }
 private:
  bnbdata *bnb_;
  std::vector<int> lb_, ub_;
};
// The working model's basis, read at construction when it can be, and
// loaded back by load() while the model still has the rows it was read with.
class model_basis {
 public:
  explicit model_basis(ZQmodel *m);
  void load();
 private:
  ZQmodel *m_;
  std::vector<int> cstat_, rstat_;
  bool ok_ = false;
};
// Fixes integer position i at v in the record (lower bound first, each bound
// change with its row-activity update).
void fix_int_at(bnbdata *bnb, int i, int v);
// Sets integer position i's bounds to lb and ub (lower bound first, each
// change with its row-activity update).
void set_int_bounds(bnbdata *bnb, int i, int lb, int ub);

// The working model's heuristic level, read at construction and written back
// at destruction (the budget rule may raise it for a coming sub-MIP).
class heulevel_scope {
 public:
  explicit heulevel_scope(ZQmodel *model);
  ~heulevel_scope();
  heulevel_scope(const heulevel_scope &) = delete;
  heulevel_scope &operator=(const heulevel_scope &) = delete;
  int level() const { return level_; }
 private:
  ZQmodel *model_;
  int level_ = 0;
};

// The branching and aggregation settings of a reduced-cost or lift
// sub-MIP: strong branching at most at level 3 and on no candidates
// (ZQ_IPARAM_MIP_STRONGBRANCHDONUM 0), the aggregation cut limit of the top
// node at 3. Read and set at construction, written back at destruction.
class reduced_solve_scope {
 public:
  explicit reduced_solve_scope(ZQmodel *model);
  ~reduced_solve_scope();
  reduced_solve_scope(const reduced_solve_scope &) = delete;
  reduced_solve_scope &operator=(const reduced_solve_scope &) = delete;
 private:
  ZQmodel *model_;
  int strong_ = 0, strong_num_ = 0, agg_ = 0;
};

// What a neighbourhood solve hands back.
struct neighbourhood_result {
  int solved = 0;      // 1 optimum proved, 2 nothing better than the cutoff (the engine's codes)
  int optimal = 0;
  int improved = 0;
  int stopped = 0;
  int infeasible = 0;
};
// The limits handed to the engine.
struct neighbourhood_limits {
  double time_limit = 0, work_time = 0, time_cap = 0, time_left = 0;
};
// Limits by cal_time_limit for nfixed fixings, both scaled by factor; the
// heuristic level it may raise stays for the caller to restore.
neighbourhood_limits cal_limits(bnbdata *bnb, int nfixed, int nfree, double factor);
// The limits of one RINS round (twice cal_limits'); the model's level is left as it was.
neighbourhood_limits rins_limits(bnbdata *bnb, int nfixed);
// Limits of the fixing heuristics: set_timelimit fitted to the time left
// with the caller's factor (the rule the knapsack, general-integer and
// bisection heuristics share).
neighbourhood_limits fixing_limits(bnbdata *bnb, int nfixed, double factor);
// The root relaxation re-solved after a heuristic filed a cut; a solved one
// is loaded into the search's snapshot. *err takes a time limit or a stop.
enum class relaxation_outcome { solved, infeasible, other };
relaxation_outcome resolve_after_cut(bnbdata *bnb, int *err);
// After a neighbourhood heuristic: when the incumbent changed since entry
// (objective obj_at_entry) and neither an error nor a proof ended it, the
// rounding heuristics try to make the new incumbent cheaper.
void round_new_incumbent(bnbdata *bnb, double obj_at_entry, int err, int done);
// Deletes the listed pool cuts that the pool confirms slack at x under tol
// (every listed cut with tol 0), keeping the basis without their slots, and
// re-solves the relaxation. The number deleted is subtracted from *cut_count
// and added to *deleted_count (either may be null); returns it.
int delete_slack_rcuts_in_list(cut_ctx *ctx, const std::vector<int> &list, double tol,
                               const double *x, int *cut_count = nullptr,
                               int *deleted_count = nullptr);
// Integer columns that lie in at least one set-packing row.
int setpack_int_count(const bnbdata *bnb);

// Every column integer and every row with integral coefficients (or
// removed): the relaxation of such a model moves in whole steps.
bool int_trivial_rows(const bnbdata *bnb);
// Seconds left of the search (36000 without a time limit).
double search_time_left(bnbdata *bnb);
// Solves the neighbourhood the record's integer bounds describe. The cut-index
// area is sized from the pool's cut count here, so no caller hands a short one.
// The sub-MIP runs at heuristic level 1 (the working model's level is set
// for the call and put back); with keep_level at the level the working
// model has, such as one the time rule raised. mode is the engine's: 1
// solves a block of independent integer blocks again without the fixings
// inside it when the block's first solve found nothing, 0 does not.
neighbourhood_result solve_neighbourhood(bnbdata *bnb, double *x, int nfixed,
                                         const neighbourhood_limits &lim, const int *orig_lb,
                                         const int *orig_ub, const double *ref_x, int node_limit,
                                         int source, int *err, bool keep_level = false,
                                         int mode = 1);
// The engine mode of the searches that fix from stored solutions, knapsack
// rows, rounded general integers or an objective level (polishing, the
// knapsack fixings, the relaxed general-integer stages, the bisection):
// they search at the working model's own heuristic level in mode 0.
constexpr int kFixingMode = 0;

// ---- Neighbourhood heuristics of the sequence (one file each) ---------------------------
// RINS on binaries (submip_rins.cpp): free binaries whose relaxation value lies
// near the bound the objective prefers are fixed there; the neighbourhood is
// solved and, when solved exactly, cut off, the relaxation re-solved and the
// fixings it still supports solved again (four sub-MIPs at most). 1 when a
// neighbourhood was cut off. *done 2 when the search is proven optimal.
int do_fix_bin_heu_rins(bnbdata *bnb, cut_ctx *ctx, int *ncuts, int max_cuts, int enabled, int *err,
                        int *done);
// The partial MIP start completed by a sub-MIP (submip_partial_start.cpp):
// once per search, when the partial-solution level has the bit 2 or 16.
// 1 when a sub-MIP was solved.
int do_parsol_heu(bnbdata *bnb, int *err, int *done);
// Binary agreement (submip_agreement.cpp): the free binaries on which the
// relaxation and the incumbent agree are fixed, the rest is a sub-MIP. 1 when
// the incumbent changed.
int do_gint_heu_bin(bnbdata *bnb, double factor, int *err);
// Knapsack fixing (submip_knapsack_fix.cpp): the knapsack rows, largest
// capacity first, are solved as single knapsacks and their solutions fixed; a
// sub-MIP follows when at least 80 % of the integer columns are fixed. 1 when
// it improved the incumbent.
int bnb_knapsack_fix_heu(bnbdata *bnb, int *err, double factor);
// Knapsack pairs (submip_knapsack_pairs.cpp): column-disjoint knapsack-like
// rows, every pair freed while the others are fixed at the incumbent, each a
// sub-MIP; sweeps repeat while they improve. *proven 1 when the search was
// proven optimal; the pairs stop once the caller's budget is spent
// (spent may be empty: no budget). 1 when a sub-MIP improved the incumbent.
int bnb_knapsack_fix_heu2(bnbdata *bnb, int *err, int *proven, double factor,
                          const std::function<bool()> &spent);
// After a set-packing no-good was filed: the relaxation is solved again,
// and at the root reduced-cost fixing and probing run around it (in the
// first two rounds) while they fix something; the bound of the relaxation
// with the cut, or the incumbent's value when lower, then raises the global
// bound. GUB RINS (one_member false) fixes by reduced cost once before the
// first solve and raises the bound only once the gap is within one and a
// half objective steps; the one-member rule does neither restriction.
// *done = 1 when the relaxation, the reduced-cost fixing or probing proves
// the cut-off region empty.
void gub_cut_follow_up(bnbdata *bnb, bool improved, bool one_member, int *err, int *done);
// One-member set-packing neighbourhood (submip_gub_one.cpp): in every
// set-packing row the member of largest relaxation literal is fixed at literal
// 1; solved, widened with the incumbent after an improvement, cut off (or its
// one column fixed for good). Always 0.
int do_gub_heu_rins_one(bnbdata *bnb, cut_ctx *ctx, int *ncuts, int max_cuts, int enabled, int *err,
                        int *done);
// GUB RINS (submip_gub_rins.cpp): the literals of set-packing rows on which
// the relaxation and the incumbent agree are fixed at 0, in passes that adapt
// the agreement tolerance and the neighbourhood size; a neighbourhood solved
// exactly is cut off and the relaxation re-solved. marks (by column, may be
// null) allows the columns marked 1 or -1. Always 0.
int do_gub_heu_rins(bnbdata *bnb, cut_ctx *ctx, const int *marks, int *ncuts, int max_cuts,
                    int enabled, int *err, int *done);
// Objective bisection (submip_bisection.cpp): for an objective on a grid
// with the incumbent fewer than 25 steps above the bound, the regions where
// the scaled objective row a.x stays at or below levels K between them are
// searched by sub-MIPs with that row added; a region settled files the cut
// a.x >= K + 1. Once per search. 2 when a cut was filed, 1 when the
// incumbent improved, else 0.
int bnb_branching_heu(bnbdata *bnb, cut_ctx *ctx, int *ncuts, int max_cuts, cut_stats *stats,
                      int *err, double factor);
// One level of the bisection on its own (for tests): the sub-MIP of the
// region a.x <= K, K in units of the objective's step times the divisor of
// its scaled coefficients; the search's cutoff is left to the incumbent
// update. solved -1 when the objective has no step.
neighbourhood_result bisection_level(bnbdata *bnb, double K, double factor, int *err);
// Relaxed general integers (submip_relaxed_gint.cpp): at level 5 the general
// integers are relaxed for a sub-MIP on a copy; at levels 3 to 5 the binaries
// are fixed at that point (or the incumbent) and the general integers searched.
// 1 when the incumbent improved.
int bnb_relaxgin_heu(bnbdata *bnb, int *err, double factor);
// The sub-MIP call of both stages: kind 3 relaxed stage (a copy, the point
// comes back in x), 4 binary stage. The engine's error code.
int bnb_branching_relaxgin_req1(bnbdata *bnb, int nfix, double *x, const int *orig_lb,
                                const int *orig_ub, double factor, int *optimal, int *improved,
                                int kind);

// ---- Budgets of the objective-lift rounds (submip_lift_budget.cpp) ---------------------------
// What the budget rule of one lift round reads.
struct lift_budget_inputs {
  double W = 0;       // largest work of one relaxation solve
  double L = 0;       // longest relaxation solve (seconds)
  double P = 0;       // presolve time (seconds)
  int m = 0, c = 0;   // rows and pool cuts
  int ncols = 0, nint = 0, nbin = 0;
  int h = 0;          // the search's heuristic level
  int H = 0;          // the model's current heuristic level
  int k = 0;          // the round's fix count at its start
  int repeat = 0, round = 0;
  double time_factor = 1;
  int target_is_bound = 0;
  double dist = 0, w_last = 0;  // gap to the target and weight of the last candidate fixed
  double R = 36000;   // seconds left
  int light = 0;      // the search is itself a light sub-MIP
  int is_sub_mip = 0, sub_mip_kind = 0, sub_mip_depth = 0;
  int quad = 0;       // quadratic or conic parts
  int nscuts = 0, max_cut_rows = 0;
  int onesided_free = 0;  // free one-sided integer columns
  int heu_extended = 0;
  int blocks_open = 0;    // open integer blocks (without the continuous ones)
  int gub_rows = 0;       // set-packing rows
  int allint_rows = 0;    // rows over every integer column
  int barrier = 0;        // node relaxations by barrier
};
struct lift_budget {
  double work_time = 0;   // the sub-MIP's work time (seconds of work)
  double time_limit = 0;  // its time limit (seconds)
  int heulevel = -1;      // heuristic level for the sub-MIP; -1 leaves the model's
};
// The inputs of a round that the search record gives (the round's own
// fields, from k on, are left as they are).
void lift_record_inputs(bnbdata *bnb, lift_budget_inputs *in);
lift_budget lift_round_budget(const lift_budget_inputs &in);
// The limits after a round whose neighbourhood was solved: each is lowered
// by what the round used (seconds, work) when it was above 5, never below 5.
// The mid-round reduced-cost heuristic after the round's contra cut reads the
// lowered limits; the next round computes its own afresh.
lift_budget lift_budget_after_round(lift_budget b, double time_used, double work_used);

// ---- Contra cuts of the objective-lift heuristic (submip_lift_cuts.cpp) ----------------------
// The cut over the first n entries of a candidate list (j: column j fixed at
// its saved lower bound, ~j: at its saved upper bound): the moves away from
// the fixings sum to at least 1. *nterms 0 (rhs 1) when n <= 0.
void make_contra_cut2(const bnbdata *bnb, double *rhs, int n, const int *list, const int *saved_lb,
                      const int *saved_ub, int *nterms, double *coefs, int *cols);
// Files a contra cut (mode 0; a single term on an integer column becomes a
// bound change unless node_cut_mark is set) and re-solves the relaxation
// with reduced-cost fixing (rcfix) when resolve is set; mode 1 only
// re-solves. 1 bound tightened, 2 cut filed, else 0 (also after a re-solve
// that ended other than optimal). *finished 1 when the relaxation with the
// cut is infeasible; *status takes 2001, 2017 or 2023.
int add_cut_red_heu(cut_ctx *ctx, double rhs, int cut_room, int *ncuts_added, int nterms,
                    const int *cols, const double *coefs, int *status, int *finished, int resolve,
                    int rcfix, int *nfixed, int *cut_pos, int node_cut_mark, int mode);

// ---- Reduced-cost neighbourhoods (submip_redcost_heu.cpp) ----------------------------------
// A set of columns and the cut that asks for one move away from their
// bounds: coefficient +1/q for a column at its lower bound, -1/q at its
// upper bound (q the column's scale, 1 for binaries), sum >= rhs, or = rhs.
struct redcost_pick {
  std::vector<int> cols;
  std::vector<double> coefs;
  std::vector<double> scale;  // q per column (early heuristic only)
  double rhs = 1;
  bool equality = true;
};
// Whether the closing heuristic's selection is worth a sub-MIP: more than a
// tenth of the integer columns and more than ten.
bool closing_selection_enough(int selected, int nint);
// The gap the reduced costs must cover: cutoff minus the root relaxation
// value they come with (0 without an incumbent or root data).
double redcost_gap(const bnbdata *bnb);
// The share of the gap two moves must cover, by the relative gap.
double redcost_share(const bnbdata *bnb, double gap);
// Free binaries by decreasing |root reduced cost|.
std::vector<int> redcost_binlist(const bnbdata *bnb);
// Binaries of binlist taken while any two of them cost more than gap/share.
redcost_pick select_redcost_binaries(const bnbdata *bnb, const double *dj,
                                     const std::vector<int> &binlist, double share, double gap);
// Columns of a candidate list (ranges 1 to 10) whose moves cost share*gap,
// or whose whole range costs the gap; general integers below the share are
// scaled so that one cut unit is worth the gap.
redcost_pick select_redcost_candidates(const bnbdata *bnb, const double *dj, const int *list, int n,
                                       double share, double gap);
// Closing heuristic: the binaries of the selection are tested by one
// sub-MIP with exactly one move and fixed when it finds nothing better.
// *res 0 nothing fixed, 1 fixed, 2 fixed with the relaxation point outside
// the new bounds, -1 reduced-cost fixing proved infeasibility. The engine's
// error code.
int bnb_dob_redcost_heu(bnbdata *bnb, cut_ctx *ctx, int *res);
// Early heuristic on the lift's candidate list with the caller's share;
// only columns of scale 1 are fixed afterwards.
int bnb_dob_redcost_heu2(double share, bnbdata *bnb, cut_ctx *ctx, int *res, const int *list,
                         int n);
// What the lift's round loop hands the mid-round heuristic.
struct mid_round_args {
  int *ncuts_added;        // cuts the lift filed, counted against cut_room
  int cut_room;
  int cut_pos;             // the current contra cut (-1 none)
  int *status;             // receives the sub-MIP's error code
  double time_limit;       // the lift round's budget
  double work_time;
  int n;                   // candidates of the lift
  int *saved_lb, *saved_ub;  // the lift's saved integer bounds (take the fixings)
  int n_onesided;          // free one-sided integer columns
  int *dob_done;           // set once the heuristic ran its sub-MIP
};
// Mid-round heuristic, after the lift filed a contra cut: the closing
// heuristic's selection tested by one sub-MIP under the saved bounds and
// fixed when it finds nothing better (only when the candidates number
// fewer than twice the selection). With a contra cut current a second
// sub-MIP of the whole remaining problem follows; finding nothing better
// there gives *res -1. *res as for the closing heuristic; the result is the
// error code of growing the work arrays, a sub-MIP error goes to *a.status.
int do_dob_redcost_heu(bnbdata *bnb, cut_ctx *ctx, int *res, const mid_round_args &a);
// Raises the right-hand side of the contra cut at cut_pos (at least ten
// terms) while a sub-MIP with the cut as an equality finds nothing better,
// twice at most; *lifted counts the raises.
int bnb_do_redcost_cut_lift(double time_limit, double work_time, bnbdata *bnb, int cut_pos,
                            int *lifted);

// ---- Objective lift (submip_lift_obj.cpp) --------------------------------------------------
// The candidate list from the point x: j asks to fix column j at its integer
// lower bound, ~j at its upper bound, by decreasing weight; *skipped counts
// the columns inside their bounds without a clear direction.
void sort_reduced_cost2(const bnbdata *bnb, const double *x, std::vector<int> *list, int *skipped);
// Walk weight of a candidate entry: up penalty for j, minus the down
// penalty for ~j.
double lift_walk_weight(const bnbdata *bnb, int entry);
// Fixes the first n entries at their bounds (record only).
void fixe_bounds_list(bnbdata *bnb, int n, const int *list);
// Entries whose ref value differs from the bound they would fix.
int count_diff_fixe_bounds_list(const bnbdata *bnb, int n, const int *list, const double *ref);
// Moves the agreeing entries first (in order); *n becomes their number.
void remove_diff_fixe_bounds_list(const bnbdata *bnb, int *n, int *list, const double *ref);
// Free integer columns of the one-sided column classes.
int count_rounds(const bnbdata *bnb);
// What the fix-count rule reads.
struct lift_fix_inputs {
  int nint = 0;
  double obj_gcd = 0;       // objective granularity, 0 unknown
  int target_is_bound = 0;
  double dist = 0;          // target minus bound
  double f_gcd = 10, f_bound = 1e-4;
  double bound_abs = 0;
};
struct lift_fix_count {
  int k = 0;          // candidates fixed
  double w_last = 0;  // weight of the last one
  int fac = 2;
};
lift_fix_count lift_fix_count_rule(const lift_fix_inputs &in, const std::vector<double> &w);
// The outcome of one call of the lift's round loop after its closing lift:
// one for each of a reduced-cost fixing during the call, a contra cut
// still current, and the round limit passed with that cut current. The
// lift makes a second pass only at 2 or more.
int lift_round_outcome(bool fixed_any, bool cut_current, bool limit_passed);
// Whether the lift makes its second pass after a first pass with the given
// outcome: only when that pass moved the incumbent or the global bound
// (moved) or fixed columns by reduced costs; otherwise the second pass
// would solve the first pass's neighbourhoods again.
bool lift_second_pass(int outcome, bool moved, bool fixed_any);
// The objective lift at the root: penalty-ordered fixings solved as
// sub-MIPs round by round, every neighbourhood solved to its end filed as a
// contra cut, then the reduced-cost neighbourhoods. 1 when a round
// succeeded or the closing heuristic fixed columns. *status an error code,
// *finished 1 when no better point exists, 2 when the search is optimal.
int bnb_lift_obj_heu(bnbdata *bnb, cut_ctx *ctx, int *ncuts_added, int cut_room, int resolve,
                     int time_factor, int *status, int *finished, int repeat);
// The driver's root calls: the lift with the cut room the pool has left,
// first after the cut rounds (time factor 1, repeat 0), then in the root
// tightening passes (repeat 1, time factor 1 and 3). Its error code;
// *finished as above.
// At the usual heuristic levels the root calls run the lift only while the
// relative gap is wide (submip_lift_obj.cpp says why); *finished stays 0.
int lift_at_root(bnbdata *bnb, int *finished, int time_factor = 1, int repeat = 0);
// Whether a root call lifts: the highest heuristic levels, or a wide gap.
bool lift_at_root_pays(const bnbdata *bnb);

// ---- Reduced-problem solves (submip_red_problem.cpp) ----------------------------------------
// Heuristic level of the nested search that finishes the reduced program,
// from the model's level H and the relative gap (light: the search is
// itself a light sub-MIP).
int reduced_problem_heulevel(int H, double gap, bool light);
// Seconds of a node search: a thirtieth of the time left, at most 100.
double node_search_budget(bool has_time_limit, double time_left);
// The objective level g times level / g rounded up (a quotient less than
// int_tol above a whole number counts as that number).
double objective_cut_level(double level, double g, double int_tol);
// The levels the node search sets: heu_request (with request 1 also strong
// branching and tree reordering at most 1 and no tree cuts), or H + 1 when
// no request is made and H >= 2.
void node_search_levels(ZQmodel *m, int H, int heu_request);
// The search that finishes the problem at the current bounds with the
// pooled cuts as rows, all the time left and the heuristic level of
// reduced_problem_heulevel (read back afterwards). *finished 1 when it
// proved its optimum or that nothing beats the incumbent (the better point
// is the incumbent then); after an early stop the caller's tree goes on.
// The error code of the nested search (a time limit is none).
int bnb_solve_reduced_problem(bnbdata *bnb, int *finished);
// A short nested search of the problem at the current bounds with the
// pooled cuts as rows; a better point becomes the incumbent, the kept one
// stays otherwise. *state 0 normal, 1 time limit, 2 interrupt, 3 error,
// 7 iteration limit; the error code of a listed failure, else 0.
int bnb_solve_reduced_problem_node(bnbdata *bnb, int *state, int heu_request,
                                   int *settled = nullptr);
// The objective-level search (a known objective unit): the pooled cut
// sum of sense * c_j x_j at the next attainable level above the global
// bound, held as an equality while a nested search (time cap `time`)
// looks for a point there; each refuted level lifts the bound one step.
// Mode 1 only sets the cut at the next level. The cut is left a
// greater-or-equal cut at the next level; *finished 1 when the incumbent
// was proved optimal. 0 or an error code (growing the work arrays, the
// nested search's).
int bnb_solve_reduced_problem_cut(bnbdata *bnb, cut_ctx *ctx, int mode, int *finished,
                                  double time);
// ---- Objective-cut improvement (submip_objective_cut.cpp) -------------------------------------
// The objective analysis of a loaded search: the two-value mark and its
// first value, the classes of the integer columns' coefficients.
void objective_analysis(bnbdata *bnb);
// The probe: the working relaxation re-solved with the pooled cuts, its
// point loaded into x (and *obj); an integral feasible point becomes the
// incumbent, a fractional one goes to the rounding heuristics. -1 no
// relaxation point (or the incumbent), 0 or 2 a point (2 unreliable), -2
// the solve failed, -3 no room or the time ran out; *status 2001, 2016,
// 2023 or the incumbent update's error. bwork (nb) and list (nl) are work.
int bnb_compute_lp_cut(bnbdata *bnb, double *obj, double *x, double *bwork, int *list, int nb,
                       int nl, int *nfrac, int *solved, int *aux, int *status);
// The objective split at the relaxation point: a sum of equal-magnitude
// objective columns fractional at r + f; each side probed as a pooled cut,
// the side opposite a closed one kept (marked as holding at better points
// only). 2 when a cut was kept, else 0 (the pool as it was). dw (nd) and
// iw (ni) are the work areas; *bound receives the global bound at entry.
int bnb_check_improve_cut_use_obj(bnbdata *bnb, cut_ctx *ctx, double *dw, int *iw, int nd, int ni,
                                  int *status, double *bound);
// The host's new-incumbent callback for a point of a nested search of the
// record: mapped back through the presolve records onto the loaded model
// when the search runs on a presolved copy. The callback's result, 0
// without one.
int layered_MIP_caller(ZQmodel *model, bnbdata *bnb, double *x, double obj);

// ---- Polishing (submip_polishing.cpp) ------------------------------------------------------
// A stored solution of the pool: its value and open mark per integer position.
struct stored {
  const int *vals;
  const uint8_t *open;
};
stored slot_of(const bnbdata *bnb, int slot);
// x agrees with the stored value v (or, where the solution leaves the
// column open, with 1 - v) within tol.
bool agrees(double x, int v, bool open, double tol);
// Only range-one columns are fixed when general integers are few.
bool bin_only(const bnbdata *bnb);
bool range_one(const bnbdata *bnb, int p);
// Frees the fixings of general integers at values of zero or more.
void free_kept_general(const bnbdata *bnb, std::vector<int> &fix);
// The slots of a neighbourhood are marked as serving while it is solved.
void mark_serving(bnbdata *bnb, const std::vector<int> &slots);
void unmark_serving(bnbdata *bnb, const std::vector<int> &slots);
// Compares further stored solutions (at most ten in all) and frees the
// mapped columns where an admitted one disagrees.
void widen(const bnbdata *bnb, const double *x, double tol, std::vector<int> &fix,
           std::vector<int> &slots, int need, double share);
// A fix map holds a value per integer position, or kFreeValue.
constexpr int kFreeValue = INT_MIN;
// Applies a fix map (values outside a column's bounds are left out), then
// gives back every member of a packing row after the first one fixed at
// literal 1. The number of columns fixed.
int fixe_cmap(bnbdata *bnb, const int *fix, const int *orig_lb, const int *orig_ub);
// Solves the neighbourhood of a fix map and puts the bounds back; 1 when
// the incumbent improved.
int solve_polishing_sub_problem(bnbdata *bnb, const int *fix, int *err, double budget_share);
// Root polishing from the stored solutions: the columns where the two most
// recent (and, when they agree almost everywhere, up to eight more) agree
// with each other and with the relaxation x are fixed, when more than
// alpha of the integer columns agree. 1 when the incumbent improved.
int bnb_polishing_heu(bnbdata *bnb, const double *x, double alpha, double budget_share, int *err);
// ---- Tree polishing (submip_polish_tree.cpp) -------------------------------------------------
// The stored solution (not served in the current round) agreeing with x on
// the most integer columns, the earliest in recency order on ties; -1 when
// every one served. *count its agreeing columns.
int pick_polishing_slot(const bnbdata *bnb, const double *x, double tol, int *count);
// Tree polishing at the point x: the chosen solution's agreeing columns are
// fixed when more than alpha of the integer columns agree, the sub-MIP runs
// in the work-limited mode. *ran 1 when a sub-MIP was started; 1 when the
// incumbent improved.
int bnb_polishing_heu_tree(bnbdata *bnb, const double *x, double budget_share, int *err,
                           double alpha, int *ran);
// The node loop's polishing step: every polish_num_branch_next branches
// while the gap is at least 1e-5, at the node's relaxation point.
int tree_polishing_step(bnbdata *bnb, int *err);

// Record of one packing row for the set-packing neighbourhood.
struct gub_row_item {
  int row;
  int ndiff;  // members whose literals at the relaxation and the incumbent differ
  float w;    // literal difference of its leading member
};
// Descending ndiff, then descending |w|.
int compare_w2_sort(const void *a, const void *b);
// The set-packing neighbourhood's fix map around the incumbent inc: the
// rows of most disagreement (at most max_rows, at least one) free, a value
// for every open member of the others.
std::vector<int> one_gub_map(const bnbdata *bnb, const double *inc, int max_rows);
// Solves that neighbourhood on models whose free integer columns lie in
// packing rows almost all. 1 when the incumbent improved.
int name_guess_one_gub_heu(bnbdata *bnb, double budget_share, int *err, int max_rows);

// ---- Dives and the top-of-tree sequence (submip_dive.cpp, submip_sequence.cpp) -----------
// The objective-row cut after a dive improved the incumbent on a model with
// a single all-integer row, a +-1 binary row sum a_j x_j <= b (or = b): the
// terms fixed before the dive (orig_lb = orig_ub) move into b, the other
// terms (the dive's own fixings among them) must all have coefficient +1,
// and those at 1 in the incumbent enter with -1: sum -x_j >= -(b - 1 -
// fixed part). It holds only at points strictly better than the incumbent
// and is filed as an objective cut. *nnz 0 when the row has not that form.
void make_objective_row_cut(const bnbdata *bnb, const int *orig_lb, const int *orig_ub, double *rhs,
                            int *nnz, double *coef, int *cols);
// Contra cut over the integer columns a dive fixed: sum of the moves away
// from the fixings is at least 1. cols needs room for ncols entries; *nnz is
// 0 when no cut can be made (a column fixed inside its saved range).
void make_contra_cut(bnbdata *bnb, double *rhs, const int *lb, const int *ub, const int *orig_lb,
                     const int *orig_ub, int *nnz, double *coef, int *cols);
// The contra cut of the record's current integer bounds against orig_lb /
// orig_ub as a row for later children (no terms when a fixing lies inside
// its range): every point that leaves at least one fixing meets it.
child_row fixings_row(bnbdata *bnb, const int *orig_lb, const int *orig_ub);

// Settings of one dive of the sequence.
struct dive_settings {
  int mode;         // 0 fixing by reduced cost; 2 fixing where relaxation and incumbent agree
  int max_cuts;     // cut quota (0 files none)
  double gap_add;   // extra objective slack of the reduced-cost rule
  int root_lp;      // the relaxation at hand is the root's (re-solved at the end)
  int budget_share; // multiplier of the sub-MIP's limits
  // the engine's mode: 2 solves independent blocks without the fixings inside each
  int solve_mode = 0;
  int pump_list = 0;   // 1: first fix from the feasibility pump's partial integer point
  // below 1: one sweep over the nonbasic columns; else the threshold rule with this divisor
  int depth = -1;
  int no_nb = 0;       // 1: the sorted sweep over the nonbasic columns instead
  int nb_pass = 0;     // 1: the set-row rules (packing, plant-location, covering rows) fix first
  int light = 0;       // 1: the fractional rule keeps on past its share stop on many fixings
  int fix_limit = -1;  // most fixings of the reduced-cost scan (below 1: the column count)
  int lead = 0;       // the fractional rule's share factor (the root call after the rounds)
  // distance to an integer within which the fractional rule rounds (at
  // least the search's default of 0.001 and its integer tolerance)
  double frac_tol = 0;
};
// What a dive hands back besides its result.
struct dive_outputs {
  int nfixed = 0;       // integer columns fixed for the sub-MIP
  int infeas_flag = 0;  // the neighbourhood was proved infeasible
  int stopped = 0;      // the sub-MIP stopped with a solution before finishing
  int stop = 0;         // 2: the search is proved optimal; 1: relaxation with the cut infeasible
  int dive_calls = 0;   // dives run (raised by every call)
  int gub_mode = 0;     // 1: the packing-row rule drove this dive
  int frac_level = 0;   // fractional fixings proved infeasible so far (kept from dive to dive)
  int frac_flag = 0;    // the fractional rule stopped on its limits
  int pre_infeas = 0;   // the sub-MIP's presolve proved the neighbourhood infeasible
};
// What the fixing rules of a dive tell its solve stage: the sub-MIP's
// limits (from the budget rule at set-up, stretched by the packing rule)
// and how hard the sub-MIP should search.
struct dive_ctl {
  double lim_lp = 0, lim_work = 0;  // time limit and work time of the sub-MIP (seconds)
  int boost = 0;                    // 0, 1 or 2 (negative: the sorted sweep's report, read as 0)
  int extra_level = 0;              // 0, 1 or 2 levels on top of the boost
  bool gub_flag = false;            // the packing rule drove the dive
  bool skip_solve = false;          // no sub-MIP is solved
  bool lp_changed = false;          // the packing rule solved the relaxation with its fixings
  int gub_fixed = 0;                // fixings of the packing rule (0: it did not run or fixed none)
  int frac_level = 0;               // the caller's fractional level, read at set-up
  bool frac_stopped = false;        // the fractional rule stopped on its limits
  bool nonbasic = false;            // a nonbasic rule (the scan or a sweep) fixed for this dive
  bool relax_infeasible = false;    // the fractional rule's re-solve proved its fixings infeasible
  int frac_status = 0;              // a time limit or interrupt of that re-solve (2017, 2023)
};
// Whether the packing-row rule's nfixed fixings (its result rule_result)
// drive the dive: more than ten, and many against the integer count or a
// result of 2. Then *gub_mode = 1, the boost and gub_flag are set and each
// limit below 900 s is doubled (light nested sub-MIP) or tripled. True
// when the dive goes straight to its sub-MIP (shallow nesting or goal met).
bool gub_drives(bnbdata *bnb, int nfixed, int rule_result, int goal, dive_ctl &C, int *gub_mode);
// The link rules of a fixing pass with nf columns fixed: the indicators
// of semi-continuous columns and the binaries of variable-bound rows, or,
// when those fix nothing, the indicators of columns far below their
// semi-continuous level; each up to fix_target fixings. Not with the
// sorted sweep nor in a light nested sub-MIP. True, with the boost set,
// when they fixed a quarter of what stays free (counted three times) or
// fix_target columns: the dive goes to its sub-MIP.
bool fix_by_links(bnbdata *bnb, const dive_settings &set, int nf, int fix_target, const double *d,
                  dive_ctl &C);
// The sub-MIP's limits of a dive of nf fixings with R seconds left, from
// those of the set-up as the rules left them in C: stretched on a model of
// many one-sided columns (onesided free ones) over few rows, scaled by the
// dive's budget share, raised for an extended call and the highest levels,
// then capped by the cost of the presolve and one relaxation while ten or
// more integer columns stay free, else raised to three relaxations.
void dive_sub_limits(bnbdata *bnb, const dive_settings &set, int nf, double R, int onesided,
                     dive_ctl &C);
// Incumbent repair of a dive of nf fixings: when few fixings keep the
// incumbent out of the neighbourhood (ten times their number below nf, or,
// with under 100 integer columns, all but two), those columns get their
// bounds at entry back. The new number of fixings.
int repair_for_incumbent(bnbdata *bnb, const int *lb0, const int *ub0, int nf);
// A light nested sub-MIP with at most ten fixings (and not more than five
// that fix over a tenth of the integer columns) is not solved.
bool light_skip(const bnbdata *bnb, int nf);
int count_allint_rows(const bnbdata *bnb);  // rows whose terms cover every integer column
// After an infeasible packing neighbourhood: the dive's fixings (against
// the entry bounds lb0/ub0) that push the relaxation point by more than
// 0.25 go back, with what they forced in their packing rows, when more
// than 9 fixings stay and more than 10 go back. True when they went back.
bool release_pushing(bnbdata *bnb, const std::vector<int> &lb0, const std::vector<int> &ub0);

// The objective a dive's reduced-cost rules measure their gap to
// (minimisation sense): the incumbent's cutoff, else the search's
// objective estimate, replaced by an enforced user cutoff below it.
// *is_bound: the target is a cutoff (the incumbent's or the user's).
double dive_target(const bnbdata *bnb, int *is_bound);
// The estimate the deep dives of the sequence (and the dives after them)
// aim at: its model-sense value a tenth when negative, ten times otherwise.
double deep_dive_estimate(const bnbdata *bnb);

// One guess-and-fix dive: 0 nothing improved, 1 the incumbent improved, 2
// improved and a cut or bound change filed, negative after an infeasible
// neighbourhood. *err takes 2001, 2017, 2023 or the engine's code.
int do_name_guess_branching(bnbdata *bnb, cut_ctx *ctx, cut_stats *stats, const dive_settings &set,
                            int *ncuts, int *fix_target, dive_outputs *out, int *err);

// The budget of one run of the top-of-tree sequence: seconds, or work units
// in deterministic mode (the search's work with its sub-MIPs'), sized at the
// run's entry from the cost of one relaxation. Its dive groups start only
// while enough of it is left.
struct sequence_budget {
  bool by_work;   // deterministic mode compares work counts
  double limit;   // seconds or work units
  double start;   // work at entry (deterministic mode)
  lt_time t0;     // wall clock at entry
};
sequence_budget make_sequence_budget(bnbdata *bnb, lt_time t0);
// Whether less than num/den of the budget is used so far.
bool sequence_budget_within(bnbdata *bnb, const sequence_budget &b, double num, double den);
// The depth of the main dives' share rules (1, 2 or 3); many_cols is set on
// a model of many columns per row (or far more rows than columns) at a
// heuristic level of at most 3 outside a light sub-MIP.
int sequence_dive_depth(const bnbdata *bnb, bool *many_cols);
// Whether the model is wide enough for the main dives' set-row rules.
bool sequence_wide(const bnbdata *bnb);
// The closing dive's settings at the main dives' depth depth_mode.
dive_settings sequence_closing_settings(const bnbdata *bnb, int max_cuts, int root_lp,
                                        int budget_share, int depth_mode);
// The dives of the sequence that start from a point of their own: the dive
// from the pump's partial point, the incumbent dive and the block dive
// (whose scan takes at most half of nfixed, the latest dive's fixings).
enum class sequence_dive { pump, incumbent, blocks };
dive_settings sequence_dive_settings(const bnbdata *bnb, sequence_dive kind, int max_cuts,
                                     int root_lp, int budget_share, int nfixed);

// The top-of-tree heuristic sequence of the root cut rounds (call_site 1
// during the rounds, 2 after them, 3 at the end of the root phase). Returns
// the best partial result (2, 1, 0 or negative); *err ends it.
int name_guess_branching(bnbdata *bnb, cut_ctx *ctx, cut_stats *stats, int *ncuts, int max_cuts,
                         int root_lp, int budget_share, int *err, int *stop, int lead,
                         int call_site);

}  // namespace submip

