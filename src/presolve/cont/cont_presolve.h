// The continuous presolve of linear and quadratic models: reductions on a
// working copy, the reduced child model, and the postsolve that maps the
// child's values, duals and basis back onto the model as loaded. Columns
// with quadratic terms are fixed, or substituted out by the quadratic
// transfer, but never eliminated, merged or sent to a bound by their cost;
// rows with quadratic terms are left to the child, whose builder folds the
// terms of fixed columns into its linear data.
//
// Every reduction pushes one record on the postsolve stack before or while
// it changes the working copy. A record is a run of ints ending with its
// code on top, plus a run of doubles; the replay walks the stack from the
// top down and never changes it, so it can run any number of times.
//
// Record codes and layouts (ints bottom to top, code last; then the
// doubles, bottom to top):
//   2  row deleted: i, 2
//   3  column fixed: rows (k), b, a, +-k, x, j, 3
//      | coefs (k), d1, d2, cost, value
//   5  column eliminated: row cols (k1), j rows (cj-1), [p rows (cp-1), cp],
//      k1, cj, j, p, i, 5
//      | row coefs, j coefs, [p coefs, cost p, ub p, lb p], cost j, rhs,
//      ub j, lb j
//   6  reduced column map: full index (h), h, 6
//   8  duplicate column: j, k, 8 | cost j, lb j, ub j, lb k, ub k, lambda
//   11 reduced row map: full index (r), r, 11
//   12 forcing row: cols (k), [cols (k2), k2], k, i2, i, 12
//      | coefs (k), [coefs (k2)]
//   13 duplicate row: cols (t), t, a, b, c, 13 | rho
//   14 slack column added: type, i, j, 14
//   15 slack column removed: type, i, j, 15 | coef, bound
//   16 column eliminated in a quadratic model: as 5 without a partner, with
//      q before cost j
// Columns at or above n are the presolve's own slack columns (extra
// columns); their values and statuses live in the record's extra arrays.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/lt_time.h"
#include "presolve/poststack.h"

struct ZQmodel;

// Postsolve record codes of the continuous presolve.
enum : int {
  CPRE_REC_DELROW = 2,
  CPRE_REC_FIXCOL = 3,
  CPRE_REC_ELIM = 5,
  CPRE_REC_COLMAP = 6,
  CPRE_REC_DUPCOL = 8,
  CPRE_REC_ROWMAP = 11,
  CPRE_REC_FORCEROW = 12,
  CPRE_REC_DUPROW = 13,
  CPRE_REC_SLACK_ADD = 14,
  CPRE_REC_SLACK_DEL = 15,
  CPRE_REC_ELIM_QP = 16,
};

// Presolve level bits.
enum : int {
  CPRE_SIMPLE = 2,
  CPRE_PRIMAL = 4,
  CPRE_DUALFIX = 8,
  CPRE_ELIM = 16,
  CPRE_DUPCOL = 32,
  CPRE_DUPROW = 64,
};

// The postsolve record of one continuous presolve: the stack plus what the
// replay needs of the presolve that wrote it.
struct cont_poststack {
  poststack st;     // the stack itself
  ZQmodel *model;   // the model presolved (read only)
  int n, m;         // columns and rows of that model
  int nred;         // columns of the reduced model
  int nextra;       // slack columns the presolve made (numbered from n)
  double *extra_x;  // [nextra] values of the slack columns during a replay
  double *extra_d;  // [nextra] their reduced costs
  int *extra_bas;   // [nextra] their basis statuses
  int basis;        // 1 when duals and a basis are rebuilt
  double sense;     // +1 minimize, -1 maximize
  int lp_route;     // 1 for the LP route
  int level;        // presolve level used
  int status;       // presolve status kept for the postsolve
  double objconst;  // objective constant of a model solved by presolve alone
  int protect_nl;   // protect-nonlinear flag
};

void cont_poststack_free(cont_poststack *ps);
// Releases a postsolve record left resident on a model (`prep_stack`, a
// calloc'ed cont_poststack) with its contents.
void cont_resident_release(void *record);

// The size record every pass updates.
struct genpre_size {
  int rows;        // rows left
  int cols;        // columns left
  int nints;       // integer columns left
  int nnz;         // nonzeros left
  ZQmodel *model;  // model presolved (log, time limit), not owned
  lt_time start;   // start of the presolve
};

// One matrix entry of the working copy.
struct cpre_ent {
  int idx;     // row (in a column list) or column (in a row list)
  double val;  // coefficient
};

// Signature of an equality row for the duplicate-row pass, kept while the
// row is unchanged.
struct cpre_rowsig {
  int64_t tick = -1;  // change count it was taken at, -1 none
  uint64_t key = 0;   // hash of the common part's pattern and ratios
  int nsing = 0;      // singleton entries
  int ncommon = 0;    // other entries
  int first = -1;     // column of the first common entry (lowest index)
  double a0 = 0;      // its coefficient
};

// Hash of a column for the duplicate-column pass, kept while the column's
// entry count and rows are unchanged.
struct cpre_colsig {
  int64_t tick = -1;  // change count it was taken at, -1 none
  int cnt = 0;        // live entries then
  uint64_t hash = 0;  // hash of the pattern and of the values scaled by the first
};

// The working record of one presolve. Columns 0..n-1 are the model's,
// n.. the slack columns. A column is live while colcnt >= 0; a row while
// bit 4 of rowflag is clear. Entries whose value is 0.0, or whose row or
// column is gone, are dead and skipped by every reader.
struct genpredata {
  int n = 0, m = 0;   // model sizes
  int ncol = 0;       // working columns (n + slacks made)
  int slack_cap = 0;  // rows that may get a slack column
  std::vector<double> lb, ub, cost;  // [ncol] working bounds and costs
  std::vector<double> rhs;           // [m] working right-hand sides
  std::vector<int> colcnt;   // live entries, -1 removed
  std::vector<int> rowtype;  // 0 E, 1 L, -1 G, -2 N
  std::vector<int> rowflag;  // 4 removed
  std::vector<int> rowlen;   // live entries
  std::vector<std::vector<cpre_ent>> col, row;  // [ncol] column lists, [m] row lists
  std::vector<int> row2slack;  // slack + 1, 0 none
  std::vector<int> slack2row;  // [ncol] row + 1 for a slack column
  std::vector<int> cbas, rbas;  // [ncol] / [m] basis carried into the reduced model
  bool has_basis = false;       // the model's basis was read (cbas, rbas valid)
  double objconst = 0;          // objective constant collected so far
  double sense = 1;  // +1 minimize, -1 maximize
  double ztol = 1e-10, feastol = 1e-7, opttol = 1e-7;  // zero, feasibility, optimality tolerances
  int dualinfo = 1;             // record what the postsolve needs for duals and a basis
  cont_poststack *ps = nullptr;  // postsolve record being written, not owned
  // Scratch shared by the passes, sized once.
  std::vector<int> iwork;       // int scratch
  std::vector<double> dwork;    // [2m + ncol] double scratch
  std::vector<int> rowscratch;  // row list scratch
  std::vector<int> cascade;     // rows of the singleton-row cascade, in the order met
  // Row activities cached within one pass: valid while act_stamp[i] equals
  // act_now (raising act_now drops them all).
  std::vector<int> act_stamp;         // [m] stamp of each cached activity
  std::vector<int> act_nmin, act_nmax;  // [m] infinite contributions to the two bounds
  std::vector<double> act_min, act_max;  // [m] finite parts of the activity bounds
  int act_now = 0;                    // current stamp
  // Change marks: every change to what the examination of a row reads (its
  // entries, right-hand side and type, the bounds, costs, basis statuses and
  // short entry counts of its columns) stamps the row with a fresh count. A
  // pass that found nothing to do in a row keeps the count it saw and passes
  // the row by while no later stamp arrives: the row would give the same
  // answer again.
  int64_t tick = 0;                 // running change count
  std::vector<int64_t> row_tick;    // [m] count of the last change of each row
  std::vector<int64_t> seen_full;   // [m] row pass (all tests) found nothing at this count
  std::vector<int64_t> seen_first;  // [m] row pass (first-step tests) found nothing
  std::vector<int64_t> seen_force;  // [m] forcing-row pass found nothing
  std::vector<int64_t> seen_sing;   // [ncol] column pass found nothing for the column singleton
  std::vector<int64_t> elim_seen;   // [ncol] eliminator refused the column at this count, -1 none
  std::vector<int> elim_cnt;        // [ncol] its live entry count then
  std::vector<int> elim_fill;       // [ncol] fill limit of a refusal for fill alone, -1 other
  std::vector<cpre_rowsig> dr_sig;  // [m] duplicate-row signatures
  std::vector<cpre_colsig> dc_sig;  // [ncol] duplicate-column hashes
  // Quadratic structure (left empty on the LP route): colnl marks columns
  // with quadratic terms, rows with quadratic terms carry CPRE_ROW_NONLINEAR.
  std::vector<char> colnl;  // [ncol] 1 for a column with quadratic terms
  int nqnz = 0;        // quadratic nonzeros of the model
  int qobj = 0;        // 1 when the objective has quadratic terms
  int nlrows = 0;      // rows with quadratic terms
  int protect_nl = 1;  // nonlinear columns are never fixed by the primal pass
  // Quadratic transfer: objective terms made by moving a cross term onto its
  // partner, and the columns eliminated that way.
  std::vector<char> qt_mark;      // [ncol] 1 for a column eliminated that way
  std::vector<int> qt_c1, qt_c2;  // columns of each objective term made
  std::vector<double> qt_val;     // coefficient of each such term
  // Bounds handed to a column by the substitution of a two-entry row: the
  // column's bounds just before its first such tightening (pre) and just
  // after its last one (set); xfer marks the columns that have them.
  std::vector<char> xfer;                       // [ncol] 1 where the values below are set
  std::vector<double> xfer_pre_lb, xfer_pre_ub;  // [ncol] bounds before the first tightening
  std::vector<double> xfer_set_lb, xfer_set_ub;  // [ncol] bounds after the last one
};

constexpr int CPRE_ROW_REMOVED = 4;
constexpr int CPRE_ROW_NONLINEAR = 16;
constexpr double CPRE_INF = 1e30;
constexpr double CPRE_FIN = 1e28;

inline bool cpre_live_row(const genpredata &g, int i) { return !(g.rowflag[i] & CPRE_ROW_REMOVED); }
inline bool cpre_live_col(const genpredata &g, int j) { return g.colcnt[j] >= 0; }
inline bool cpre_nl_col(const genpredata &g, int j) { return !g.colnl.empty() && g.colnl[j] != 0; }
inline bool cpre_nl_row(const genpredata &g, int i) {
  return (g.rowflag[i] & CPRE_ROW_NONLINEAR) != 0;
}

// Change marks (see genpredata): row i changed; column j changed (its
// bounds, cost, basis status or entries), which stamps every row it has an
// entry in; column j's live entry count changed, which matters to the passes
// only while the column is short.
inline void cpre_mark_row(genpredata &g, int i) { g.row_tick[i] = ++g.tick; }
inline void cpre_mark_col(genpredata &g, int j) {
  const int64_t t = ++g.tick;
  for (const cpre_ent &e : g.col[j])
    if (e.val != 0.0) g.row_tick[e.idx] = t;
}
inline void cpre_mark_count(genpredata &g, int j) {
  if (g.colcnt[j] <= 3) cpre_mark_col(g, j);
}
// Whether row i is unchanged since a pass noted count seen for it.
inline bool cpre_row_unchanged(const genpredata &g, int i, int64_t seen) {
  return g.row_tick[i] <= seen;
}

// x rounded to the nearest integer, halves away from zero, as llround
// (without the library call on the range the hashes of the duplicate passes
// meet).
inline int64_t cpre_quantize(double x) {
  if (!(std::fabs(x) < 4.5e15)) return std::llround(x);
  int64_t q = static_cast<int64_t>(x);  // towards zero, exact on this range
  const double d = x - static_cast<double>(q);
  if (d >= 0.5)
    ++q;
  else if (d <= -0.5)
    --q;
  return q;
}

// Column u receives bounds lo, up (has_lo / has_up: which sides) from the
// substitution of a two-entry row; tighter sides replace its own.
void cpre_transfer_bounds(genpredata &g, int u, bool has_lo, double lo, bool has_up, double up);

// Bounds that transfers tightened and that the column's rows now imply are
// given back their earlier values, so that the child does not carry
// redundant boxes; the feasible set stays the same. Returns how many sides
// were relaxed.
int cpre_relax_implied_transfers(genpredata &g);

// Drops the dead entries (value 0.0, or the other side gone) of the live
// rows and columns once they are a good part of what the passes walk; the
// live entries keep their order, so every sum over them stays the same.
void cpre_compact(genpredata &g);

// Elementary operations. 1 done, 0 a push failed.
int genpre_delete_row(int i, genpredata &g, cont_poststack *ps, genpre_size *sz, int update);
// Removes column j, whose bounds the caller has already set to the value.
int genpre_remove_fixe(genpredata &g, cont_poststack *ps, int j, genpre_size *sz, int ra, int rb,
                       double d1, double d2, int flag, int tag);
// Pushes record 5 for column j eliminated through equality row i (partner p or -1).
int genpre_store_elimination_row(genpredata &g, cont_poststack *ps, int i, int j, int p);
int gen_eli_doubleton(genpredata &g, genpre_size *sz, cont_poststack *ps, int i);
int genpre_check_col_j(int j, genpredata &g, cont_poststack *ps, genpre_size *sz);

// Passes: 0 nothing, 1 reduced, 2 reduced and repeat, 3 push failed,
// -1 infeasible, -2 unbounded.
int make_slacks_into_vars(genpredata &g, cont_poststack *ps, genpre_size *sz);
int remove_slacks_vars(genpredata &g, cont_poststack *ps, genpre_size *sz);
// Zero-cost column singletons of the model in equality rows, one of whose
// bounds the row implies, leave as those rows' slacks (record 15, as a
// slack of the presolve's own): the rows become inequalities on the other
// bound, and the simplex gets a logical in place of a structural.
int model_slacks_out(genpredata &g, cont_poststack *ps, genpre_size *sz);
// With a poll, the row pass ends early (between two rows, or two fixings of
// a cascade) when the poll says stop; the working copy stays whole.
struct cpre_poll;
int check_rows(genpredata &g, cont_poststack *ps, genpre_size *sz, int first, int closing,
               const cpre_poll *poll = nullptr);
int check_for_empty_and_singleton_cols(genpredata &g, cont_poststack *ps, genpre_size *sz,
                                       int first);
int genpre_dual_fixing(genpredata &g, cont_poststack *ps, genpre_size *sz);

// Activity of row i over its live terms without column skip (-1: none):
// finite parts of the minimum and maximum and the counts of infinite ones.
void cpre_row_activity(const genpredata &g, int i, int skip, double *minf, int *ninf_min,
                       double *maxf, int *ninf_max);

// The same without column j (coefficient a), through the activity cache of
// the working record; cpre_touch_col drops the cached rows of column j.
void cpre_cached_activity(genpredata &g, int i, int j, double a, double *minf, int *nmin,
                          double *maxf, int *nmax);
void cpre_touch_col(genpredata &g, int j);
// Adds (sign +1) or takes away (-1) the term of column j with bounds l, u in
// the cached activities of its rows, for a column whose bounds move or that
// leaves the live set; the other rows are left to be summed afresh.
void cpre_cache_term(genpredata &g, int j, double l, double u, int sign);

// Whether equality row r (coefficient a of column j) implies both bounds of
// column j, within the limits the column reductions trust.
bool cpre_implied_free(const genpredata &g, int r, int j, double a);

// Builds the working copy of a model (slack columns not yet made); off the
// LP route it also reads the quadratic structure. Returns 0 or an error code.
int cpre_load_model(genpredata &g, ZQmodel *model, int basis_mode, int lp_route = 1);

// Quadratic transfer: a column whose one quadratic term is a cross term with
// a partner in its (implied free) singleton equality row is substituted out,
// its term moving onto the partner and the row's other columns.
int check_qp_transfer_vars(genpredata &g, ZQmodel *model, genpre_size *sz, cont_poststack *ps);

// The primal pass without dual information: check_fors_vars fixes columns
// whose implied bounds meet, bound_tighing tightens bounds by sweeps over the
// rows and keeps the tightenings that make an infinite-ish bound moderate.
int check_fors_vars(genpredata &g, cont_poststack *ps, genpre_size *sz);
int bound_tighing(genpredata &g, cont_poststack *ps, genpre_size *sz);

// Singleton and doubleton equality rows of a list (the forcing-row pass's
// follow-up): fixes or eliminates through them; fixed receives the columns
// removed, follow the ones left with entries (each once, through mark).
int genpre_check_sing_rows(genpredata &g, cont_poststack *ps, genpre_size *sz,
                           const std::vector<int> &rows, std::vector<int> &fixed,
                           std::vector<char> &mark, std::vector<int> &follow);

// Marks (mark[j - n] = 1) the slack columns that a record of the stack names;
// 0 when an unknown code stops the walk.
int used_extra_cols(const cont_poststack *ps, const genpredata &g, std::vector<char> &mark);

// Tightest bounds the live linear rows imply for column j (the column's own
// bounds when nothing tighter): returns the number of sides found; lrow and
// urow receive the rows that gave them (-1 none). stale counts rows skipped
// as stale when refresh is 0.
int genpre_get_bbounds(int j, genpredata &g, double *up, double *lo, int *has_up, int *has_lo,
                       int *lrow, int *urow, int *stale, int refresh);

// The presolve entry. See cont_driver.cpp for the arguments.
int gen_pre(ZQmodel *model, ZQmodel **reduced, cont_poststack *ps, int level, int fill,
            int printlevel, double timlmt, int *status, int basis_mode, int notypes, int protect_nl,
            int keep_going, int lp_route);

// Builds the reduced model from what is left of the working copy.
int setup_red_model(ZQmodel **reduced, ZQmodel *model, cont_poststack *ps, genpredata &g,
                    int *status, int lp_route);

// Postsolve.
int genpre_postsolv_prob(ZQmodel *reduced, ZQmodel *model, cont_poststack *ps, int code);
// The same for one of several workers sharing the stack: the result goes
// to `target`, the full model's own block and error stay untouched.
int genpre_postsolv_prob_par(ZQmodel *reduced, ZQmodel *model, struct ZQsol *target,
                             cont_poststack *ps, int code);
int gen_undo_pre_stack(cont_poststack *ps, ZQmodel *model, double *x, double *s, double *y,
                       double *d, int *cs, int *rs, const double *xr, const double *sr,
                       const double *yr, const double *dr, const int *csr, const int *rsr);
int gen_undo_pre_stack_no_dual(cont_poststack *ps, ZQmodel *model, double *x, double *s,
                               const double *xr, const double *sr);
void cal_feas(ZQmodel *model, int dual, int crude_basis, double *pinf, double *dinf);
int cal_feas_basis_lp(ZQmodel *model);

// Duplicate and dominated columns: merges parallel columns whose costs
// agree and fixes columns that a parallel one dominates.
int genpre_dup_col(genpredata &g, cont_poststack *ps, genpre_size *sz);
// Sorts (hash, index) keys into the order of std::sort on the pairs.
void cpre_sort_keys(std::vector<std::pair<uint64_t, int>> &keys);
// The same for the column singletons of one row (cols: candidates).
int genpre_check_dup_sing(genpredata &g, cont_poststack *ps, genpre_size *sz,
                          std::vector<int> &cols);
// Pushes record 8: column j merged into k with factor lambda.
int genpre_store_post_dup_col(int j, int k, genpredata &g, cont_poststack *ps, double lambda);

// Duplicate rows: rows whose parts outside their column singletons are
// proportional are merged, or one of them is rewritten into the combination.
int genpre_dup_row(genpredata &g, cont_poststack *ps, genpre_size *sz);
// Pushes record 13: row b combined into row a with ratio rho (c: a column
// the record names, or -1; cols: t columns whose statuses the replay reads).
int genpre_store_duprow_eli(genpredata &g, cont_poststack *ps, int a, int b, int c, int t,
                            double rho, const int *cols);

// Forcing rows: a row whose activity can only reach its right-hand side with
// every column at one of its bounds fixes them all and goes.
int check_fors_rows(genpredata &g, cont_poststack *ps, genpre_size *sz);
// Pushes record 12 for row i (second row i2 or -1) from the working rows.
int genpre_store_force_row(genpredata &g, cont_poststack *ps, int i, int i2);

// A caller's clock for a long pass: stop(data) answers non-zero when the
// pass must end (time limit or interrupt).
struct cpre_poll {
  int (*stop)(void *data);
  void *data;
};

// Column eliminator: substitutes implied free columns (and columns of
// two-entry rows) out through equality rows, within fill limits. fill: the
// elimination fill limit. Sets *infeasible when a row proves infeasibility.
// With a poll, it ends early (after a whole elimination) when the poll says
// stop.
int genpre_eliminator(genpredata &g, cont_poststack *ps, genpre_size *sz, int fill,
                      int *infeasible, const cpre_poll *poll = nullptr);

// Pushes record 16: column j eliminated through equality row i of a
// quadratic model, whose one quadratic term q x(j) x(p) is moved to p.
int genpre_store_elimination_row_qp(genpredata &g, cont_poststack *ps, int i, int j, int p,
                                    double q);
