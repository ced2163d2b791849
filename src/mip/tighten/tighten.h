// Bound tightening of the branch and bound: the family header.
//
// Everything here works on the caller's search record `bnbdata` and its
// embedded `lpdata` (row activity bounds) and `ipdata` (integer bounds).
// Every bound change is made three ways together: in the integer bounds (or
// the working real bounds), in the row activity bounds, and in the working
// model. Changes found at the root are permanent; changes found inside the
// tree become node modifications (or bin-node entries) that the tree undoes
// when the search leaves the subtree.
//
// Result convention of the tightening functions: negative when the node (or
// the model) is infeasible, 0 when nothing changed, positive when something
// changed, unless a function says otherwise.
//
// The family keeps its own state (`tight_state`: step data of integer
// columns, the root fixing cutoff, semi-continuous levels, the top binary
// list and the general-integer snapshot of the root data) in a record that
// tight_get() hangs off the search record (bnbdata::tight) on first use and
// tight_release() frees at unload. Each search record has its own, so
// parallel searches share nothing.
#pragma once

#include "mip/bnb/bnbdata.h"

struct lpdata;
struct cgraph;

// ---------------------------------------------------------------------------
// Bits of the search's copy of ZQ_IPARAM_MIP_PRELEVEL_TREE read here.
constexpr int TIGHT_SIMPLE = 2;       // root tightening, implied-bound fixings, set-row fixings
constexpr int TIGHT_PROBE = 4;        // probing
constexpr int TIGHT_COEF = 8;         // coefficient reduction
constexpr int TIGHT_DUAL = 32;        // dual reductions
constexpr int TIGHT_CGRAPH = 128;     // conflict-graph propagation of fixed binaries
constexpr int TIGHT_LIFT = 512;       // coefficient lifting (also: maximum probing pass)

// Node flag of a node inserted to carry a change derived in the tree.
constexpr int TIGHT_NODE_SIDE = 0x20;

// ---------------------------------------------------------------------------
// State of the tightening family kept per search record.
struct tight_state {
  // step data of integer columns: a column may take x only when a*x = 0 mod d
  int *step_a;            // [ncols] step coefficient (used when > 0), or null
  int *step_d;            // [ncols] step modulus (second half of step_a's block)
  int step_derived;       // 1 once the row-wise pass derived step data
  int step_failed;        // 1 when the step arrays could not be allocated
  // root fixing
  double root_fix_cutoff; // cutoff of the last root fixing pass (model sense)
  int has_root_cutoff;    // 1 once root_fix_cutoff was stored
  double *sc_level;       // [ncols] least level of a column with its binary on, or null
  int *sc_bin;            // [ncols] the linked binary + 1 (+ ncols when complemented)
  int cont_rc_changed;    // reduced-cost fixing of continuous columns changed a bound
  int root_viol_count;    // root point entries outside the bounds after fixing
  double root_viol_sum;   // their summed distance
  // root data (recorded by bnb_setup_ini_data)
  int *gsnap_col;         // [nint] general integers with range > 1.5, ascending
  int *gsnap_lb;          // [nint] their lower bounds at the last update
  int *gsnap_ub;          // [nint] their upper bounds at the last update
  int ngsnap;             // entries of the snapshot
  double rec_obj;         // relaxation objective of the last recording (root_obj may move first)
  int rec_set;            // 1 once rec_obj holds a recording's objective
  int *top_bins;          // [ncols] binaries whose reduced costs may close the gap
  int ntop_bins;          // entries of top_bins
  int *top_mark;          // [ncols] per column mark, cleared for every integer column
  double round_estimate;  // objective estimate of the rounded root point
  double obj_norm;        // Euclidean norm of the objective
  double root_dual_obj;   // constant of the root dual: objective constant + b'y
  int root_dual_ok;       // 1 when root_dual_obj is known (no cut rows in the solve)
  // tree bookkeeping
  int last_inserted;      // newest node inserted above the current node, -1 none
  int *cg_queue;          // [4 ncols + 4] queue and neighbour list of conflict-graph fixing
  int *rc_colmark;        // [ncols] candidate marks of the row-wise fixing, zero between calls
  int *rc_counted;        // [ncols] forcing set-row mark of a counted column, zero between uses
  int pool_full;          // node-pool pressure switch of the current pass
  int int_list_frozen;    // 1 while the integer list must keep its positions (no compression)
  cgraph *own_graph;      // conflict graph the root set-up created for the search, or null
  // rows of the working model whose type the search changed
  int *eq_rows;           // [eq_cap] rows made equalities, in order
  char *eq_types;         // [eq_cap] their types before the change
  int neq_rows;           // entries in use
  int eq_cap;             // entries allocated
  int ncols;              // columns the arrays were sized for
  int nint;               // integer positions the arrays were sized for
  // coefficient changes of the root passes and the node checks
  int coef_changed;       // coefficients changed in the working model
  int coef_deleted;       // coefficients deleted from it
  int coef_node_mods;     // coefficient node modifications of the link checks
  int rows_changed_call;  // relaxation calls the snapshot must exceed to match the rows again
};

// The record of a search (created on first use; null when memory runs out).
tight_state *tight_get(bnbdata *bnb);
// Frees the record of a search (at unload); safe when none exists. Row
// types still changed in the working model are put back first.
void tight_release(bnbdata *bnb);
// Logs that row `row` of the working model had type old_type before the
// search changed it; 0 when the log cannot grow (the change must not be made).
int tight_log_row_type(bnbdata *bnb, int row, char old_type);
// Puts back the row types of the working model that the search changed
// (rows made equalities); the number of rows restored. Safe to call twice.
int tight_restore_row_types(bnbdata *bnb);

// ---------------------------------------------------------------------------
// Node tightening and row tests.

// Propagation at a node after the bounds of column jfixed changed (-1 none):
// step rounding, the integer column sweep, semi-continuous levels, the
// row-wise pass, the row test and conflict-graph fixings. oldlb/oldub are the
// integer bounds before the caller's change (or null). work holds worklen
// ints (column marks after the first nint, row marks after nint + n).
// 1 changed, 0 none, negative infeasible.
int bnb_bound_tighting(bnbdata *bnb, int *nfixed, int *work, int worklen, int jfixed, int *oldlb,
                       int *oldub, double *collo, double *colup);
// 0 when no row is infeasible; -1 for an infeasible row of a set-like class,
// -(i + 1) for the first other infeasible row i. rowmark (optional) receives 1
// for redundant rows; markclass writes class 10 into lpdata for them.
int bnb_test_infeas_rows(bnbdata *bnb, lpdata *lp, int *rowmark, double *collo, double *colup,
                         int markclass, double tol, double fixtol);
// Moves the integer bounds inward to the nearest x with a*x a multiple of d.
void bnb_improve_bound_use_frac(bnbdata *bnb, int column, int a, int d, int *lower, int *upper);
// Puts saved integer bounds back (integer bounds and activity bounds; with
// tomodel also the working model). Result of the last model call, else 0.
int bnb_restore_int_bounds(bnbdata *bnb, const int *savedlb, const int *savedub, int *colbuf,
                           double *valbuf, int tomodel);

// ---------------------------------------------------------------------------
// Integer tightening over rows.

// One call series of change recording: where changes of one column go
// (applied at the root, recorded above the current node inside the tree).
struct tight_changes {
  int node;         // current node, -1 root mode
  int newnodes;     // nodes inserted in this series
  int changes;      // changes made or recorded
  int status;       // 0 none, 1 applied, >= 2 rounding gains recorded, -1 infeasible
  int treemode;     // 0 records every improvement; else only rounding gains in the tree
  float estimate;   // estimate of the inserted nodes
  int *lowslot;     // [nint] 1 + node carrying this series' lower change, or null
  int *upslot;      // [nint] 1 + node carrying this series' upper change, or null
  double *collo;    // working real lower bounds the series writes at the root
  double *colup;    // working real upper bounds
};

// Implied bounds of one column over its entries (row -1 is the objective).
struct tight_implied {
  int haslo, hasup;    // candidates found
  int lorow, uprow;    // their rows, -2 for the objective
  double newlo, newup; // the candidates
  int setrow;          // 1 when one came from a set row (class 3 or 15)
};

// Full integer tightening: -1 infeasible, else a change score (0 none).
// node is a node index (-1 or a node without parent: root mode).
int bnb_ip_tighing(bnbdata *bnb, int node, int treemode, double *rhs, int *rowmark, int *colwork,
                   double *collo, double *colup, void *scratch, int *lowslot, int *upslot);
// Objective limit and whether the objective serves as a row for column j.
double tight_obj_limit(const bnbdata *bnb);
// Share of a reduced price kept by the cost-based fixings, from the gap
// relative to the objective level: the closer the gap, the smaller the share.
double tight_gap_factor(double rel);
// Tolerance added to such a gap, from the objective norm over n columns.
double tight_norm_tol(double norm, int n);
bool tight_obj_as_row(const bnbdata *bnb, int j);
// Implied bounds of column j over its rows (and the objective when objrow).
// dead_rows (or null) marks rows known to imply nothing beyond the column's
// current finite bounds; they are passed over.
void find_imply_bounds_int(bnbdata *bnb, int j, bool objrow, const double *collo,
                           const double *colup, const double *rhs, double objlimit, double curlo,
                           double curup, int lofinite, int upfinite, tight_implied *out,
                           const unsigned char *dead_rows = nullptr);
// True when no source can offer column j a bound beyond its finite bounds
// [l, u] by a margin far above the rounding of the candidate arithmetic:
// find_imply_bounds_int would then offer nothing that recal_new_bounds
// examines or a caller applies (only the set-row mark could differ). False
// as well when a source would first be set up again.
bool tight_column_quiet(const bnbdata *bnb, int j, bool objrow, double objlimit, double l,
                        double u);
// True when every source find_imply_bounds_int reads (dead_rows passed over
// as there) gives column j, with finite bounds l < u, only candidates at or
// beyond [l, u], computed as it computes them, and none would first be set
// up again: recal_new_bounds then examines nothing, and a caller that
// applies only candidates inside the bounds finds none.
bool tight_bounds_hold(const bnbdata *bnb, int j, bool objrow, double objlimit, double l, double u,
                       const unsigned char *dead_rows);
// Checks doubtful implied bounds against an exact recomputation.
void recal_new_bounds(bnbdata *bnb, int j, const double *collo, const double *colup,
                      const double *rhs, double curlo, double curup, double objlimit,
                      int lofinite, int upfinite, tight_implied *imp);
// Applies (root) or records (tree) new integer bounds of integer position k.
// lowchg/upchg ask for each side; ximplo/ximpup are the unrounded bounds.
int change_bounds(bnbdata *bnb, int k, int lowchg, int newlb, double ximplo, int upchg, int newub,
                  double ximpup, tight_changes *tc);
// Column j's entries (lpdata's column copy).
int m_b_get_acol_nnzj(bnbdata *bnb, int j);
const double *m_b_get_acol_valj(bnbdata *bnb, int j);
const int *m_b_get_acol_subj(bnbdata *bnb, int j);

// Row-wise pass over all-integer equality rows (root only).
void bnb_ip_row_tighing(bnbdata *bnb, tight_changes *tc, double objlimit, const double *rhs,
                        int *scratch);
// Re-tightens the listed columns; 0, or -1 when bounds cross.
int bound_tigth_list(bnbdata *bnb, int count, const int *columns, double objlimit,
                     const double *rhs, tight_changes *tc);
// Dual fixing stage of the integer tightening (colwork: per column its
// non-redundant row count).
void bnb_ip_dual_fixing(bnbdata *bnb, const int *rowmark, int *colwork, const double *rhs,
                        tight_changes *tc);
// Dual reductions of the root pass: 1 when a bound changed; *nfixed = 1 when
// an integer bound changed. work holds nint + n + m ints.
int bnb_dual_bound_tighting(bnbdata *bnb, int *rowmark, int *work, int worklen, double *lo,
                            double *up, double *rhs, int *nfixed, int docont, int mirror);
// +1 the column may move down freely, -1 up, 0 neither.
int check_if_round_col(bnbdata *bnb, int j, const int *rowmark);

// Single-column fixing: 0 nothing, -1 crossing, 1 fixed at the side named by
// atupper, 2 fixed elsewhere, 3 tightened.
int bnb_ip_fix_j(bnbdata *bnb, int j, int atupper, int *newlb, int *newub, int *setrow);
// Homogeneous all-integral equality rows of small pure general-integer
// models, eliminated exactly. Always 0.
int pure_IP_bound_tightening(bnbdata *bnb, int *pivotrow, int length);

// ---------------------------------------------------------------------------
// Conflict-graph fixing.

// Implied fixings of fixed binary j: entries c (column c to 0) or ~c (to 1).
// 1 listed, 0 none, -1 conflict.
int bnb_get_probe_graph_fixed_j(bnbdata *bnb, int j, int *list, int *count, const int *ilb,
                                const int *iub);
// Closure applied to the integer bounds; *nfixed = count or -1 on conflict.
void bnb_cgraph_fixing2(bnbdata *bnb, int j, int *work, int *nfixed);
// Closure recorded at a node (bin-node entries / modifications) or applied at
// the root (node -1 or the root). 0, or 2001 when the pool cannot grow.
int bnb_cgraph_fixing(bnbdata *bnb, int j, int *work, int node, int *nfixed, double *lbout,
                      double *ubout, int *ilbout, int *iubout, int *nlist, int *list);

// Propagation after a probe fixed (or tightened) column j: the conflict
// graph and j's rows by class. mode 0 after an up probe, 1 after a down
// probe. clb/cub are the prober's continuous bounds (or null), rlb/rub the
// real bounds for stale rows, maxlen a length limit of continuous columns.
// The number of changes, negative on infeasibility.
int bnb_look_fixe_on_j(int j, int mode, bnbdata *bnb, int *work, double *clb, double *cub,
                       double *rlb, double *rub, int maxlen);

// ---------------------------------------------------------------------------
// Root drivers.

int do_probe_bound_loop(bnbdata *bnb, int maxiter, int setup, int force, int *err, char *msgbuf);
int opt_and_bound_tigh(bnbdata *bnb, int *pass, int mode, int *err, char *msgbuf);
int bound_tighing(bnbdata *bnb, int mode, int mark);
// Upper bounds of columns that push objective columns up through rows holding
// one objective column each, against the incumbent's limit U (model sign).
// 1 when a bound changed.
int obj_transfer_row_tighing(bnbdata *bnb, int *iwork, double *dwork, double *lo, double *up,
                             double U);
// -1 when binary j at 1 (up set) or 0 forces, through set rows, objective
// rises (upper side) or falls (lower side) past the room to limit; else 0.
// list (n + m ints), colmark (n) and rowmark (m) may be null.
int probe_fix_j_imply_cost(int j, int up, bnbdata *bnb, double *lo, double *upb, int upperside,
                           double limit, int *list, int *colmark, int *rowmark);
int check_gub_cover_rows(bnbdata *bnb, double *lo, double *up, double *scratch);
void bnb_set_slack_bounds(bnbdata *bnb, double *lo, double *up, int topool);

// ---------------------------------------------------------------------------
// Root reduced-cost and dual data.

void bnb_setup_ini_data(bnbdata *bnb, int *iwork, double *dwork, int iworklen, int dworklen,
                        int update);
double bnb_cal_dual_obj_top(bnbdata *bnb, const double *d, double base);
// Adds to *down and *up the reduced-cost losses that the conflict graph
// implies for binary j (its neighbours forced off their relaxation sides).
// With marks, a column counts only under marktype (0: mark 0; 1: mark at
// least 0; 2: mark not j + 1), is marked and appended to list. buf and tol
// are not read.
void improve_rc_use_probe_graph(bnbdata *bnb, int j, int *buf, const double *d, double *down,
                                double *up, double tol, int *marks, int *list, int *listcount,
                                int marktype);

// ---------------------------------------------------------------------------
// Reduced-cost and dual fixing.

int bnb_rec_cost_fixing_ini(bnbdata *bnb, int mode, int *fathomed);
// How many integer columns a root fixing against cutoff (model sense) would
// fix; changes nothing.
int bnb_count_rec_cost_fixing_ini(bnbdata *bnb, double cutoff);
// One candidate of the row-wise check: its entry position and |reduced cost|.
struct tight_rc_cand {
  int pos;       // entry position in the row
  double cost;   // |root reduced cost|
};
// Row-wise reduced-cost fixing of binaries over rows of classes 2, 25 and 36
// (dj: root reduced costs; work: one candidate per entry of the longest row,
// or null to use a buffer of its own). The number of binaries fixed.
int bnb_int_row_rec_cost_check(bnbdata *bnb, const double *dj, tight_rc_cand *work, double objval,
                               double gap, double f);
// One row in <= form through dir (+1 or -1); setmark holds the set-row marks.
int check_row_for_rcost(bnbdata *bnb, int row, int len, const int *cols, const double *coefs,
                        const double *dj, int dir, double rhs, double gap, double f,
                        tight_rc_cand *work, const int *setmark);
int get_sb_row(int row, bnbdata *bnb, int *bin, int *other, double *bincoef, double *othercoef,
               double *rest);
int bnb_rec_cost_fixing(bnbdata *bnb, int *changes, int node, int *iwork, double *dwork);
double bnb_ipt_objval(bnbdata *bnb, int block, const double *x);
// Levels of the other column of two-column rows of a binary that is on at the
// node, from the rows' duals (node -1: applied at the root). 1 when changed;
// *error 2001 when no node can be had.
int bnb_rec_cost_fixing_constraints(bnbdata *bnb, const double *rowdual, int node, int *error,
                                    double gap);
// At the root: caps of the other column of two-column rows x >= L y from
// the rows' root duals (integer caps counted in *counter). 1 when changed.
int bnb_rec_cost_fixing_constraints_ini(bnbdata *bnb, const float *rowdual, int *counter,
                                        double gap, double f);
// Inequality rows whose root dual proves a zero slack become equalities;
// slacks (or null) are the rows' current slacks. Only rows whose activity is
// integral at every integer point and whose right-hand side is integral
// qualify. Each change is logged for tight_restore_row_types. The number
// changed.
int bnb_rec_cost_fixing_ini_check_slacks(bnbdata *bnb, const double *slacks);
double bnb_cal_var_dual_obj_local(bnbdata *bnb, const double *d, const int *ilb, const int *iub,
                                  const double *lb, const double *ub, double base, int *nunb);
double bnb_cal_var_dual_obj_tree(bnbdata *bnb, const double *d, int *nunb, double base);
// The dual fixings bound the objective by a dual constant plus d'x, which
// holds for a linear objective only: with quadratic or other nonlinear
// objective terms they fix nothing.
bool dual_fixing_off(const bnbdata *bnb);
int bnb_try_fixe_on_top_use_dual(bnbdata *bnb, const double *d, double base);
// The same fixing from the duals of a node inside the tree: the bound is
// taken over the box the model had at load (looser than every node's) and
// each fixing is recorded for the whole tree. The number of columns fixed.
int bnb_try_fixe_on_tree_use_dual(bnbdata *bnb, const double *d, double base);
int bnb_try_fixe_on_local_use_dual(bnbdata *bnb, const double *d, int *ilb, int *iub,
                                   const double *lb, const double *ub, double base);
int bnb_try_fixe_on_tree_use_dual(bnbdata *bnb, const double *d, int node, int *lomark,
                                  int *upmark, double base);
int gub_fixing(bnbdata *bnb, int j, int node, int *count);

// ---------------------------------------------------------------------------
// Top-of-tree compression.

void bnb_compress_tree_top(bnbdata *bnb);
// Applies node's bin-node list for good: binary fixings in the working and
// integer bounds and the working model, rows made equalities once.
void apply_bin_modification_top(int node, bnbdata *bnb);

// Integer-list compression: integer columns fixed for good at the top leave
// the integer list (map entry -1, read as continuous from then on); the
// kept ones move down with every per-position array. Nothing happens with
// fewer than two integers, in a tree split into blocks or while the list is
// frozen; the last integer is never dropped. Returns the number dropped.
int compress_int_vars(bnbdata *bnb);
// Freezes (1) or frees (0) the integer list for compression.
void tight_freeze_int_list(bnbdata *bnb, int frozen);
// Tidies the path from node up to its first branching ancestor and marks per
// integer position the node changing its lower / upper bound (index + 1, 0
// none). -1 when a continuous change on the path contradicts the working
// bounds, else 0.
int bnb_setup_node_markers(bnbdata *bnb, int node, int *lomark, int *upmark, int *work,
                           int worklen, int renumber, int movecommon);
int find_super_parent(bnbdata *bnb, int node);
// Bin markers (per column: fix-to-1 and fix-to-0, node index + 1, 0 none) of
// node's bin-node fixings; an entry the markers already hold is dropped.
void set_bin_marker(bnbdata *bnb, int node, int *bin1, int *bin0);
// Node's fixings that the markers hold for the other subtree of super: they
// go to super's list (applied for good when super is the root) and leave
// the marking node's list.
void check_bin_marker_second_son(bnbdata *bnb, int node, int super, int *bin1, int *bin0);

// ---------------------------------------------------------------------------
// Coefficient changes of the working model (root passes and node checks).

// One coefficient change learned by probing or GUB reasoning: a_ij += d and
// b_i += r (a missing a_ij counts as 0). Same layout as bnb_lift_el.
struct lift_el {
  int j;     // column
  int i;     // row
  double d;  // coefficient change
  double r;  // right-hand-side change
};

// Coefficients may change only when the end of the search can put them back:
// the search works on a copy (orig_model) or lpdata keeps the loaded matrix.
bool tight_coef_edits_allowed(const bnbdata *bnb);
// A row of integer columns whose coefficients are all integral, or whose
// slack is an integer column, stays so: coefficient coef and a right-hand side moved by rhsmove
// keep it (other passes round its slack and activity).
bool tight_keeps_integral(const bnbdata *bnb, int row, double coef, double rhsmove);
// Model edits that keep lpdata's column copy in step (the model first; on a
// refused edit the copy is left alone and the model's error returned).
// copyflag 0 is for coefficients the column copy does not hold yet.
int bnb_ZQmodifyAj(bnbdata *bnb, int col, int count, const int *rows, const double *values,
                   int copyflag);
int bnb_ZQmodifyAij(bnbdata *bnb, int row, int col, double value);
int bnb_ZQdeleteAj(bnbdata *bnb, int col, int count, const int *rows);
// Stored zero coefficients, which lpdata's copies leave out, leave the
// working model at load (pairs kept in lp.zpairs; 0 or 2001) and come back
// as stored zeros when the search puts the model back.
int tight_drop_stored_zeros(bnbdata *bnb);
void tight_restore_stored_zeros(bnbdata *bnb);
// Row i's activity is integral at every integer point and its right-hand
// sides are integral: a positive slack is at least one.
bool tight_integral_slack_row(const bnbdata *bnb, int i);
// A changed row: slack bound 1e30, root and snapshot duals 0.
void tight_row_changed(bnbdata *bnb, int row);
void tight_clear_row_duals(bnbdata *bnb, int row);
// Right-hand side of one row in the model, then in the working copy.
int tight_set_rhs(bnbdata *bnb, int row, double value);
// Recomputes one row's activity bounds over lo/up (null: the working bounds).
void tight_recount_row(bnbdata *bnb, int row, const double *lo, const double *up);

// Coefficient reduction of integer and semi-continuous columns at the root:
// 0 nothing changed, 1 a coefficient changed, 2 one also became 0.
int bnb_try_coef_reduction(bnbdata *bnb, double *lower, double *upper, double *rhs, int *iwork,
                           int iworklen, double *dwork, int dworklen);
int bnb_try_SC_coef(bnbdata *bnb, double *lower, double *upper, double *rhs, int *iwork,
                    double *dwork, int iworklen, int dworklen);

// Applies lift entries (rearranged in place); 1 when anything changed.
// rowmark (m) and colmark (n) are cleared at entry and left dirty; rowcount
// (m, or null) lets the GUB reasoning lift further literals one level deep.
int bnb_add_lift_coefs(bnbdata *bnb, int count, lift_el *entries, int *rowmark, int *colmark,
                       int recompute, int *rowcount);
// Frees one row (type N in the model, class 10, removed in lpdata).
void make_irow2_free(bnbdata *bnb, int row, int unused);

// Takes binaries fixed for good out of the rows and reasons over the GUB
// rows that lost members; the number of coefficients removed, 2 when its
// final lifting changed rows, 0 when it cannot run.
int bnb_clean_A_fixed_binaries(bnbdata *bnb, const double *x, lift_el *entries, int capacity,
                               int *iwork, double *dwork);

// Variable-upper-bound links checked at a node's relaxation point x: the
// number of columns acted on, -1 when a node or the column copy cannot be
// had. node -1 (or the top node) changes the working model directly.
int check_ivbndup_use_x_add_coef(bnbdata *bnb, const double *x, int node);
void improve_uj_use_bcovers(bnbdata *bnb, int col, double *ub);
int find_ivup_row(bnbdata *bnb, int col, int bin, int complemented, double *acol, double *abin);
