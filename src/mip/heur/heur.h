// Rounding heuristics of the branch-and-bound search: the family header.
//
// Every rounding method works on a heur_ctx, a flat view of what it reads of
// the search (dimensions, matrix in both orientations, row and column classes,
// flags and locks, integer data, current bounds, incumbent and cutoff, block
// data, tolerances) plus the scratch arrays int_work/int_work2 and a table of
// hooks to the neighbours it calls (slacks, objective, incumbent update,
// block check, feasibility measures). The driver's entry points in
// heur_bnb_binding.cpp build the view from a bnbdata record; the unit tests
// build it from a small dense model with scripted hooks. A method changes only
// its work point, work slacks and running objective, the scratch arrays (left
// cleared), `found`, the error slot and, through the hand-over hook, the
// incumbent; it keeps no state between calls.
//
// Conventions shared by every component:
// - work point p (ncols doubles) and work slacks s (nrows doubles, rhs minus
//   activity) with a running objective in the model's own sense; update_xj
//   moves one column and keeps all three consistent;
// - objective comparisons in minimisation form (value times obj_sign);
// - block rule: with nblocks != 0 and cur_block >= 0 only columns whose
//   col_block is cur_block + 1 take part;
// - success is reported only through `found`, set when n_heur_sols is
//   non-zero after a hand-over. Callers clear n_heur_sols before they call.
#pragma once

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct heur_ctx;
struct heur_triple;
struct bnbdata;

// ---- Hooks to the neighbours -------------------------------------------------
struct heur_hooks {
  // Slacks (rhs minus activity) of x into slack; returns a status (0 ok).
  int (*calc_slacks)(heur_ctx *h, const double *x, double *slack);
  // Objective of x in the model's sense; *err receives 0 or an error code.
  double (*calc_objective)(heur_ctx *h, const double *x, int *err);
  // The incumbent update with source code 4 and no node; writes *ret
  // (0, 2017, 2023, 2089) and raises n_heur_sols when it accepts the point.
  void (*update_ipsol)(heur_ctx *h, const double *x, double obj, int *ret);
  // Block-wise check of an independent decomposition; null outside block mode.
  int (*check_sol_indep)(heur_ctx *h, const double *x, int *ret);
  // Objective share of block b at x (0 without blocks).
  double (*ipt_objval)(heur_ctx *h, int b, const double *x);
  // Largest cone violation of x (0 without cones); *err 2001 on a failed allocation.
  double (*slack_feas_cones)(heur_ctx *h, const double *x, int *err);
  void *owner;  // the search record or the test fixture behind the hooks
};

// ---- The context record ----------------------------------------------------------
struct heur_ctx {
  // Dimensions
  int ncols;  // columns of the working model
  int nrows;  // rows of the working model
  int nint;   // integer columns

  // Matrix by columns: entries of column j at col_start[j] .. col_start[j] + col_len(j) - 1
  const int *col_start;    // [ncols + 1] starts
  const int *col_count;    // [ncols] lengths, or null (then col_start[j + 1] - col_start[j])
  const int *col_row;      // row index of each entry (-1 deleted)
  const double *col_val;   // coefficient of each entry
  // Matrix by rows: entries of row i at row_start[i] .. row_start[i + 1] - 1
  const int *row_start;    // [nrows + 1] starts
  const int *row_col;      // column index of each entry (-1 deleted)
  const double *row_val;   // coefficient of each entry

  // Objective
  const double *cost;      // [ncols] objective coefficients of the model
  double obj_const;        // objective constant
  int obj_sense;           // 1 minimise, -1 maximise
  double obj_sign;         // 1.0 or -1.0: value times obj_sign is the minimisation form
  int nobj_cols;           // columns with a non-zero cost
  const int *obj_cols;     // [nobj_cols] those columns, ascending
  int ncost_levels;        // distinct cost magnitudes
  const int *col_cost_level;    // [ncols] rank of |c_j| among them, or null
  const int *cost_level_order;  // [ncols] columns by increasing level, or null

  // Rows
  const int *row_sense;    // [nrows] 0 'E', 1 'L', -1 'G', -2 'N'
  const double *row_rhs;   // [nrows] working right-hand sides
  int rhs_changed;         // 1 when row_rhs differs from the model's own
  const char *row_class;   // [nrows] row class codes (read as unsigned)
  const int *row_flags;    // [nrows] row flag word (0x80/0x100 oriented, 0x2000 semi-free ...)
  const int *row_nl_flags; // [nrows] side bits 0x2/0x4, nonlinear 0x10, or null
  const int *row_entries;  // [nrows] entries of each row (+1 for an inequality)

  // Columns
  const int16_t *col_class;   // [ncols] column class codes
  const int *col_flags;       // [ncols] column flag word (0x10 nonlinear, 0x800 big-M ...)
  const int *col_down_locks;  // [ncols] rows a decrease may violate
  const int *col_up_locks;    // [ncols] rows an increase may violate
  const char *var_types;      // [ncols] 'C', 'B', 'I', or null (all continuous)
  const double *model_lb;     // [ncols] bounds as loaded
  const double *model_ub;     // [ncols]
  const double *col_lb;       // [ncols] current (node) bounds
  const double *col_ub;       // [ncols]

  // Integer data
  const int *int_cols;        // [nint] column of each integer index (binaries first)
  const int *col_int_index;   // [ncols] integer index, -1 continuous
  const int *int_lb;          // [nint] integer bounds (<= -2147483646 / >= 2147483645 infinite)
  const int *int_ub;          // [nint]

  // Nonlinear parts
  int is_nonlinear;           // quadratic, cone, nonlinear or set data present
  int nquad;                  // quadratic terms
  int nnl_rows;               // rows with a nonlinear part
  int ncone_members;          // cone memberships
  int lp_flags;               // 0x10: the objective has a nonlinear part

  // Search state
  int prob_class;             // problem class (5, 8, 9, 13, 14 select methods)
  double incumbent_obj;       // incumbent objective, model's sense
  int mip_status;             // 0 while there is no incumbent
  double prune_bound;         // pruning bound, minimisation form
  double cutoff_obj;          // cutoff objective, model's sense
  int cutoff_set;             // 1 when cutoff_obj rejects points
  int n_heur_sols;            // incumbents accepted without a node since the caller cleared it
  double time_limit;          // search time limit (-1 none)
  int sol_pool_count;         // stored integer solutions
  const int *sol_pool_order;  // [sol_pool_count] slots, most recent first
  const int *sol_pool_ints;   // nint values per slot, in int_cols order
  const double *incumbent_x;  // [ncols] incumbent point, or null

  // Tolerances
  double int_tol;             // absolute integrality tolerance
  double rel_int_tol;         // relative integrality tolerance
  double zero_tol;            // 1e-10
  double feas_tol;            // row feasibility tolerance

  // Scratch (all zero between calls)
  int *int_work;              // [nint + nrows + 2 ncols]
  int *int_work2;             // int_work + ncols

  // Blocks of an independent decomposition
  int nblocks;                // 0 when the search is not block-wise
  int cur_block;              // block being rounded, -1 whole model
  const int *col_block;       // [ncols] 1 + block of each column
  int *block_status;          // [nblocks] 0 none, 3 incumbent, 4 finished
  const double *block_incumbent_obj;  // [nblocks]

  // Structure data of the set-up
  int gub_disjoint;           // GUB rows present and disjoint
  const int *col_gub_row;     // [ncols] +-(1 + GUB row), or null: read from the rows
  int nround_rows;            // rows that may receive a repair column
  const int *round_rows;      // [nround_rows]
  int *cone_row_col;          // [nrows] absorbing cone member per row, or null
  int cone_row_col_owned;     // 1 when cone_row_col was allocated here (freed by heur_ctx_release)
  const int *row_transfer_col;  // [nrows] 1 + transfer column, or null
  int eq_gub_round_ok;        // equality-GUB structure test passed
  int int_row_count;          // rows of the first integer-row category
  double obj_step_margin;     // objective step margin (0 none)

  heur_hooks hooks;           // neighbours

  // What the integer correction's last pass knows of the integer lock moves
  // that found no room (heur_int_correction.cpp), kept here so that it is
  // sized once for the context: per column and direction the move count at
  // the finding, the entry the range scan stopped at and the rows it took.
  struct lock_memo {
    struct entry {
      unsigned moves;  // 1 + move count when found; 0 none
      int stop;        // column entry the scan stopped at
      // Rows the scan took up to stop, as bits row % 64 (a bit may stand
      // for several rows).
      uint64_t taken;
    };
    std::vector<entry> at;  // [2 ncols]: column j down at 2j, up at 2j + 1
    unsigned moves = 0;     // moves so far, over every last pass
    // [ncols] the tests a row repair makes of each column's entry, taken
    // once per correction (sweeps and last pass): they read bounds, classes
    // and locks only, which no move changes.
    std::vector<unsigned char> kind;
  } corr_lock_memo;

  // The 0/1 stage's per-row tests and the record scans' memory
  // (heur_int_correction_flips.cpp), kept here so that they are sized once
  // for the context. The stamps keep their versions from call to call: a
  // call starts past every stamp left, so none reads as a later move.
  struct flip_scratch {
    std::vector<signed char> kind;    // [nrows]
    std::vector<double> lo, hi;       // [nrows]
    std::vector<unsigned> stamp;      // [nrows]
    std::vector<unsigned> seen;       // [records]
    std::vector<std::pair<int, int>> wit, first_wit;  // [records] rejection witnesses
    std::vector<heur_triple> sorted;  // [records] the sort's copy
    unsigned ver = 0;                 // last version stamped
  } corr_flips;

  // Per column, the move count at which a pass last turned the column away
  // with a test that reads only the point and the slacks: it is turned away
  // again until the next move. Every pass starts with a count past every
  // stamp left (begin).
  struct fail_stamps {
    std::vector<unsigned> failed;  // [ncols]
    unsigned moves = 0;
    unsigned begin(int n) {
      if (failed.size() != static_cast<size_t>(n) || moves > UINT_MAX / 2) {
        failed.assign(static_cast<size_t>(n), 0);
        moves = 0;
      }
      return ++moves;
    }
  };
  fail_stamps cost_flips;  // the cost column pass's flip tests (feasibility part)
  fail_stamps ng_columns;  // the no-good rounding's column pass
};

// ---- Shared inline helpers ------------------------------------------------------
inline int heur_col_len(const heur_ctx *h, int j) {
  return h->col_count ? h->col_count[j] : h->col_start[j + 1] - h->col_start[j];
}
// Whether a range move of column j at value pj can pass its test at all.
// The range max_min_xj returns stays within [min(lb, pj), max(ub, pj)], so a
// move up by more than `step` needs ub > pj + step and a move down by more
// than `step` needs lb < pj - step. `dir` > 0 asks for a move up, < 0 for a
// move down, anything else (0, NaN) for none. The correction passes use it to
// skip the column scan of max_min_xj where no move could follow.
inline bool heur_range_may_move(const heur_ctx *h, int j, double pj, double dir, double step) {
  if (dir > 0) return h->col_ub[j] > pj + step;
  if (dir < 0) return h->col_lb[j] < pj - step;
  return false;
}
inline bool heur_in_block(const heur_ctx *h, int j) {
  return !(h->nblocks != 0 && h->cur_block >= 0) || h->col_block[j] == h->cur_block + 1;
}
inline bool heur_is_binary(const heur_ctx *h, int j) {
  return h->col_int_index[j] >= 0 && h->col_lb[j] == 0.0 && h->col_ub[j] == 1.0;
}
inline unsigned heur_row_class(const heur_ctx *h, int i) {
  return static_cast<unsigned char>(h->row_class[i]);
}
// Effective sense: +1 with row flag 0x100, -1 with 0x80, else row_sense.
inline int heur_eff_sense(const heur_ctx *h, int i) {
  if (h->row_flags[i] & 0x100) return 1;
  if (h->row_flags[i] & 0x80) return -1;
  return h->row_sense[i];
}
// Row i holds at slack s within t (free rows always hold).
inline bool heur_row_holds(const heur_ctx *h, int i, double s, double t) {
  const int d = h->row_sense[i];
  if (d == 0) return s <= t && s >= -t;
  if (d < -1) return true;
  return d * s >= -t;
}
// std::fmin and std::fmax with the C library's answers, without its call:
// on a tie (zeros of either sign included) the first operand, where one
// operand is not a number the other.
inline double heur_fmin(double a, double b) { return (b < a || std::isnan(a)) ? b : a; }
inline double heur_fmax(double a, double b) { return (b > a || std::isnan(a)) ? b : a; }
inline double heur_tight_int_tol(const heur_ctx *h) {
  double t = h->int_tol * h->int_tol;
  if (t < 1e-16) t = 1e-16;
  return t < 1e-10 ? t : 1e-10;
}

// ---- Context life cycle (heur_bnb_binding.cpp) ------------------------------------
// Frees what the context allocated itself (cone_row_col when owned).
void heur_ctx_release(heur_ctx *h);

// ---- Shared rounding primitives (heur_primitives.cpp) -----------------------------
void update_xj(int j, heur_ctx *h, double *p, double *s, double *obj, double v);
int compare_f_sort2(const void *a, const void *b);
int compare_f_sort_ge(const void *a, const void *b);
int compare_w_sort2(const void *a, const void *b);
int compare_if_rsort(const void *a, const void *b);
int compare_if_keysort(const void *a, const void *b);
int compare_if_keysort2(const void *a, const void *b);
int compare_int2(const void *a, const void *b);
int compare_vec2_el(const void *a, const void *b);
int compare_si_sort(const void *a, const void *b);
int test_if_conic_round_vars(heur_ctx *h, const double *x);
void set_round_array(heur_ctx *h, const double *x, int *round_array);
// The entry set_round_array gives listed row i at point x (the repair
// column plus 1, 0 for none).
int round_array_row(const heur_ctx *h, const double *x, int i);
// The array of set_round_array with its listed rows left due: a due row is
// filled when round_array_at first reads it, from the same point. Most rows
// of a rounding try are never read, and an inequality row's entry takes a
// scan of the whole row.
constexpr int kRoundRowDue = -1;
void set_round_array_due(heur_ctx *h, int *round_array);
inline int round_array_at(const heur_ctx *h, const double *x, int *round_array, int i) {
  if (round_array[i] == kRoundRowDue) round_array[i] = round_array_row(h, x, i);
  return round_array[i];
}
int round_one_contraint_prob(heur_ctx *h, const double *x, double *p, int nlist, const int *list,
                             double *rec, int rec_len);
// Largest row violation of slacks over the non-free rows (never below 0).
double do_slack_feas(const heur_ctx *h, const double *s);
// 1 when every integer column (in the block) of p is whole within both
// integrality tolerances (big-M columns within the tight one). Every
// hand-over is guarded by it.
int heur_point_integral(const heur_ctx *h, const double *p);

// Sort records of the comparators (fields packed in this order, 32-bit each
// but the wide record's double key).
struct heur_pair_f { int col; float key; };        // pair (int, float)
struct heur_pair_i { int col; int key; };          // pair (int, int)
struct heur_triple { int col; int key2; float key; };  // triple (int, int, float)
struct heur_wide { int col; int key2; double key; };   // wide (int, int, double)

// ---- Entries (heur_dispatcher.cpp, heur_improve_incumbent.cpp) ---------------------
int heur_try_round_solution(heur_ctx *h, const double *x, const double *x_rows, int nlist,
                            int nnear, double obj, int nextra, const int *list, int *found,
                            int *iwork, double *dwork, int iwork_len, int dwork_len, int max_hard,
                            int caller_code);
int heur_try_round_solution_indep(heur_ctx *h, const double *x, const double *x_rows, int nlist,
                                  int nnear, int nextra, double obj, const int *list, int *found,
                                  int *iwork, double *dwork, int iwork_len, int dwork_len,
                                  int max_hard, int caller_code);
int heur_try_round_int_solution(heur_ctx *h, const double *x, int *found, double *dwork,
                                int *iwork, int dwork_len, double obj, int iwork_len,
                                int caller_code);

// Final checks and hand-over shared by the entries: recomputes the slacks,
// tests rows and cones within tol and hands p over (block check in block
// mode); returns 1 when n_heur_sols is non-zero afterwards. *offered, when
// given, is set to 1 when the point passed the checks and was handed over.
int heur_check_and_hand_over(heur_ctx *h, double *p, double *s, double tol, int *ret,
                             int *offered = nullptr);

// ---- Main rounding path (heur_main_path.cpp) ----------------------------------------
struct heur_path_args;  // the dispatcher's state handed to the main path (heur_path.h)
// Result: 0 continue with the final stage, 1 go to the last resort, 2 end the
// dispatcher with ret; the record tells whether the objective test was reached.
int heur_main_path(heur_ctx *h, heur_path_args *a);

// ---- Row repair by rounding (heur_row_repair.cpp) -------------------------------------
int round_irow_to_feas(heur_ctx *h, int r, const int *excl, double *p, double *s, double t,
                       double *obj);
int test_if_round_xj_rows_feas(heur_ctx *h, int j, const int *excl, double *v, int r,
                               const double *p, const double *s, int *ncomp, int *comp_col,
                               double *comp_val);
void round_list_against_feas(heur_ctx *h, double *p, double *s, double *obj, int ncomp,
                             const int *comp_col, double t, const double *comp_val);

// ---- No-good rounding (heur_no_good.cpp) ----------------------------------------------
int do_no_good_round(heur_ctx *h, double *p, double *s, double *obj, int *list, int *nlist,
                     int *iwork, int iwork_len, int *round_array, const double *round_x,
                     int *changed);

// ---- Small-row kernels (heur_small_row_kernels.cpp) -----------------------------------
int round_4_vars_all(heur_ctx *h, double *p, double *s, double *obj, double tol);
void round_conts(heur_ctx *h, double *p, double *s, double *obj, const double *ref);
// work: room for n pair records (two ints each), read through memcpy.
int round_d2_vars(heur_ctx *h, int n, int unused1, const int *list, int unused2, int *work,
                  double *p, double *s, double *obj);
double round_down2_vars(heur_ctx *h, double *p, double *s, double *obj, int j, double v);

// ---- Chain rounding (heur_chain_rounding.cpp) -----------------------------------------
int bnb_chain_round(heur_ctx *h, double *p, double *s, double *obj, int *marks, int *iwork);

// ---- Transfer-variable improvement (heur_transfer.cpp) --------------------------------
void improve_transfer_variables(heur_ctx *h, double *p, double *obj, double *s, double tol);

// ---- Column moves and compensating switches (heur_column_moves.cpp) -----------------
int round_vars_all(heur_ctx *h, double *p, double *s, double *obj, double tol);
int look_for_move_var_irow(int r, int j, int pos, heur_ctx *h, double *p, double *s, double a,
                           double e, double tol, double oslack, double *obj);
// Phase 2 of round_vars_all: profitable flips repaired by free-direction
// flips (heur_column_pairs.cpp).
void heur_column_pairs(heur_ctx *h, double *p, double *s, double *obj, double tol);

// ---- GUB gains, switches and move limits (heur_gub_moves.cpp) ------------------------
int look_slack_xj_feas(heur_ctx *h, const double *p, const double *s, int j, int skip, int side,
                       double v, double tol);
int look_slack_xj_feas_get_num(heur_ctx *h, const double *p, const double *s, int j, int skip,
                               double *coef, double v, double tol);
int find_max_ub_min_lb_j(heur_ctx *h, const double *p, const double *s, int j, double *lo,
                         double *hi, double tol, int semi_free_mode);
double dec_gain_func_gub_var(int j, int turning_on, heur_ctx *h, const int *slack_map,
                             const int *slack_pos, const double *c, double tol, const double *lb,
                             const double *ub, const double *p);
double inc_gain_func_gub_var(int j, int up, heur_ctx *h, const int *slack_map, const int *slack_pos,
                             const double *c, double tol, const double *lb, const double *ub,
                             const double *p, const double *s, int skip, int *ok);
int switch_gub_vars_set_feas(int j1, int j2, heur_ctx *h, const int *slack_map,
                             const int *slack_pos, const double *c, double tol, double eps,
                             double *p, double *s, double *obj);
// c: objective rates in minimisation form; chosen: per-column flags flipped
// with each column moved. The unread arguments of the original form are left out.
int switch_xj_gub(heur_ctx *h, const double *c, int j, double tol, double *p, double *s,
                  int *chosen, double *obj);

// ---- Rounding program with slack swaps (heur_round_program.cpp) ----------------------
int bnb_try_get_mip_sol_round_prg(heur_ctx *h, const double *x, double *p, const double *x_rows,
                                  int nlist, int nnear, double obj, double tol, int nextra,
                                  const int *list, int *found, int *iwork, double *s,
                                  int iwork_len, int s_len, int *ret, int caller_code);
int search_swap_row(heur_ctx *h, int r, int c, const double *p, int skip, double *delta);
int do_reduce_slack(heur_ctx *h, int j, const double *p, const double *s, int strict, double v,
                    double tol);
// The pass around the single one-direction cost column t: 1 run the
// acceptance, 0 go to the restart (heur_round_program_passes.cpp).
int heur_cost_column_pass(heur_ctx *h, int t, double *p, double *s, double *obj, int *nviol);

// ---- Integer correction by slacks (heur_int_correction.cpp) --------------------------
// *count is the number of rows the last pass finds violated (each before
// its single-row repair). With any_left that pass ends at the first such row
// without repairing it: *count is then 1, for a caller that only asks
// whether every row was met and otherwise drops the point.
void correct_ints_use_slacks_see_feas(heur_ctx *h, double *p, const double *x, double *s,
                                      double *rec, int *iwork_unused, int L, int iwork_len_unused,
                                      int *count, bool any_left = false);
void look_make_feas_slack_irow(heur_ctx *h, int i, double *p, double *s, int unused, double tol);
void max_min_xj(heur_ctx *h, int j, const double *p, const double *s, double *lo, double *hi,
                double tol, int leave_out, int flag);
void update_xj_2(heur_ctx *h, int j, double *p, double *s, double v);
// The 0/1 stage of the correction (at most two rounds) starting from V
// violated rows (heur_int_correction_flips.cpp).
void heur_correction_flips(heur_ctx *h, double *p, const double *x, double *s, double *rec, int L,
                           double tol, int V);

// ---- Set partitioning and covering (heur_set_partitioning.cpp, heur_set_covering.cpp) --
// Both return the error slot of their hand-overs (0 when nothing was handed
// over); tol is the acceptance tolerance.
int setpar_round_heu(heur_ctx *h, const double *x, const double *x_rows, int nlist, double obj,
                     double tol, const int *list, int *found, int *iwork, double *dwork,
                     int iwork_len, int dwork_len);
int setcov_round_heu(heur_ctx *h, const double *x, int nlist, double obj, double tol,
                     const int *list, int *found, int *iwork, double *dwork, int iwork_len,
                     int dwork_len);
// The acceptance step they share: strictly better than the incumbent and
// within the cutoff (outside block mode), then the checks and hand-over of
// heur_check_and_hand_over; sets *found when a heuristic incumbent counts.
void heur_set_accept(heur_ctx *h, double *p, double *s, double obj, double tol, int *found,
                     int *ret);
// The live rows of column j and the live columns of row i, as the set
// roundings walk them (removed entries are marked -1).
template <class F>
void heur_for_col_rows(const heur_ctx *h, int j, F f) {
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t)
    if (h->col_row[t] >= 0) f(h->col_row[t]);
}
template <class F>
void heur_for_row_cols(const heur_ctx *h, int i, F f) {
  for (int t = h->row_start[i]; t < h->row_start[i + 1]; ++t)
    if (h->row_col[t] >= 0) f(h->row_col[t]);
}

// ---- Penalty rounding of binaries (heur_penalty_rounding.cpp) ------------------------
// p: work point, s: work slacks with s_len doubles (nrows of slacks, then
// the correction's room). Returns 1 when the point was handed over.
int bnb_try_round_bin_mul_pen_prob(heur_ctx *h, const double *x, double *p, int nlist,
                                   const int *list, int *found, int *iwork, double *s,
                                   int iwork_len, int s_len, int *ret);

// ---- Class-driven rounding (heur_class_kernels.cpp) ---------------------------------
// The first n - start entries of list are rounded. A column that cannot be
// placed is appended to defer_list (counted in *ndefer) or, without a list,
// ends the kernel with 0. keys: key_cap doubles, one packed pair record each.
int round_4_vars(heur_ctx *h, int n, int start, const int *list, double *p, double *s, double tol,
                 double *obj, double *keys, int key_cap, int *ndefer, int *defer_list);
int round_3_vars(heur_ctx *h, int n, int start, const int *list, double *p, double *s, double tol,
                 double *obj, int *ndefer, int *defer_list);
// 1 when column c and its semi-continuous partner were placed and both
// linking rows hold within tol.
int semi_cont_round(heur_ctx *h, int c, double *p, double *s, double *obj, double tol);

// ---- Equality-GUB rounding (heur_eq_gub_rounding.cpp) --------------------------------
// Rounds x (read only) as a partitioning of the equality GUB rows; the
// update's error code lands in *ret. Returns 1 when a heuristic incumbent
// was counted by its hand-over.
int bnb_eq_gub_round_heu(heur_ctx *h, const double *x, int iwork_len, int dwork_len, int *iwork,
                         double *dwork, int *ret);
// ---- GUB rounding with semi-free repair (heur_gub_semi_round.cpp) ---------------------
// mode 0 rounds GUB rows, mode 1 one-direction columns; nlist 0 improves and
// hands over the integral x. Returns 1 (and sets *found) when a heuristic
// incumbent was counted.
int try_gub_semi_round(heur_ctx *h, const double *x, const double *x_rows, int nlist, double obj,
                       double tol, const int *list, int *found, int *iwork, int iwork_len,
                       double *dwork, int dwork_len, int *ret, int mode);

// ---- List rounding of inequality rows (heur_list_rounding.cpp) -----------------------
// Rounds the n1 - n0 listed columns of classes 6, 23 and 24 in x (slacks s,
// objective *obj) nearest first; returns 0 at once when iwork_len is below
// the list length, else 1. No caller in the dispatcher.
int round_noeq_vars(heur_ctx *h, int n1, int n0, const int *list, double *x, double *s, double tol,
                    double *obj, int *iwork, int iwork_len);
// Flags of the feasible roundings of column j: 2 down, 4 up, 8 in one
// equality row (0 when allow_eq is 0 and it lies in one, or in two).
int test_if_round(heur_ctx *h, int j, const double *x, const double *s, int allow_eq, double tol);

// ---- One-GUB rounding program (heur_onegub_program.cpp) ------------------------------
// x is read; p receives the rounded point; dwork (dwork_len doubles) is the
// scratch, replaced by an allocation of its own when shorter than
// nrows + 2 ncols. Returns 1 when the final point holds every row and beat
// the incumbent (it is then handed over), else 0.
int bnb_try_get_mip_sol_onegub_round_prg(heur_ctx *h, const double *x, double *p, int *found,
                                         int *iwork, double *dwork, int iwork_len, int dwork_len,
                                         int *ret);
// The program's allocator (std::calloc); tests replace it to count or fail
// allocations.
extern void *(*heur_onegub_calloc)(size_t count, size_t size);

// ---- Search-record entries (heur_bnb_binding.cpp) ------------------------------------
// The driver's calls: the view of the search record is built per call. The
// caller clears nothing: each call counts its own heuristic incumbents.
int bnb_try_round_solution(bnbdata *bnb, const double *x, const double *x_rows, int reserved,
                           int nlist, int nnear, double obj, int nextra, const int *list,
                           int *found, int *iwork, double *dwork, int iwork_len, int dwork_len,
                           int max_hard, int caller_code);
int bnb_try_round_int_solution(bnbdata *bnb, const double *x, int *found, double *dwork,
                               int *iwork, int dwork_len, double obj, int iwork_len,
                               int caller_code);
// Convenience for the node loop: rounds the relaxation point x (slacks
// x_rows or null, objective obj) whose fractional integer columns are
// list[0..nlist), with work areas of its own. Returns the error slot.
int bnb_round_relaxation(bnbdata *bnb, const double *x, const double *x_rows, double obj,
                         const int *list, int nlist, int max_hard, int caller_code, int *found);
// Convenience after a new incumbent: tries to make the incumbent strictly
// cheaper. Returns the error slot.
int bnb_improve_incumbent(bnbdata *bnb, int caller_code, int *found);
