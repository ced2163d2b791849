// The knapsack-GUB family of the MIP presolve: passes that read binary rows
// against GUB sets (groups of binaries of which at most one literal is 1).
// This header holds what the family's files share: the GUB membership
// index (`gubsets`) with the implied-bound marks, the knapsack row view
// that the per-row reductions build and hand on, the pass statuses and the
// entries the presolve loop calls. Everything lives in namespace kgub, so
// the stage entry `mip_gub_fixing` cannot collide with the other GUB
// fixing pass of the presolve.
//
// Literals: a binary column j stands for x_j or 1 - x_j. In the conflict
// graph vertex j is x_j and j + n its complement. The orientation of a GUB
// row is -1 for class 15, +1 otherwise; a member's literal is x_j when the
// orientation times its coefficient is positive.
#pragma once

#include "foundation/lt_time.h"
#include "mip/presolve/presolve_data.h"

struct mip_pre_opts;

namespace kgub {

// ---- Pass statuses ---------------------------------------------------------
enum : int {
  KG_NONE = 0,        // nothing changed
  KG_CHANGED = 1,     // the model changed
  KG_ZEROED = 2,      // changed, and matrix entries were zeroed or rewritten
  KG_NOMEM = 3,       // a work array was refused or a postsolve push failed
  KG_INTERRUPT = 4,   // the user stopped the run through a callback
  KG_TIMELIMIT = 5,   // the time limit was reached
  KG_INFEASIBLE = -1  // the model is infeasible
};

// Change marks of the knapsack passes (one int per column).
constexpr int KG_MARK_FIXED = 1;    // column fixed
constexpr int KG_MARK_LB = 2;       // lower bound raised
constexpr int KG_MARK_UB = 4;       // upper bound lowered

// Infinite-value conventions of the family's activity computations.
constexpr double KG_INF_TEST = 1e28;     // a real bound of this magnitude is infinite
constexpr int KG_IINF_UP = 2147483645;   // integer upper bounds from here up are infinite
constexpr int KG_IINF_LO = -2147483646;  // integer lower bounds from here down are infinite

// ---- GUB membership index ----------------------------------------------------
// One index per driver run; every array is lent by the driver. A set from a
// GUB row has that row's index as origin; a pair set {y, x_i} of a class-6
// row r has origin -(r+1). An origin below -m marks a used-up set.
struct gubsets {
  int nsets = 0;        // S: sets numbered 0 .. S-1 in the order of their rows
  int *origin = nullptr;  // [>= S] set origins (capacity: the driver's bound M)
  int nmember = 0;      // T: (column, set) memberships
  int *start = nullptr;   // [n+1] memberships of column j: list[start[j] .. start[j+1])
  int *list = nullptr;    // [T] set numbers, ascending within a column
  int *row_set = nullptr; // [m] set number + 1 of a row owning a set, else 0
};

// Counts the sets and memberships: fills origin (returns S), writes T and
// leaves the column starts in start (n+1 ints).
int mip_gubelcon(const lpdata *lp, const ipdata *ip, int *nmember, int *origin, int *start,
                 const char *rowclass, const double *lb, const double *ub);
// Fills the membership list (T ints); start is the same on return.
void mip_gubcol(const lpdata *lp, const ipdata *ip, int nsets, int *list, const int *origin,
                int *start, const double *lb, const double *ub);
// Builds the row-to-set map of the GUB-row sets (m ints, cleared first).
void gub_row_set_map(gubsets &g, int m);
// Whether column j is a binary member of a set row through entry value a.
bool gub_binary_member(const ipdata *ip, const double *lb, const double *ub, int j, double a);
// The first binary of class-6 row r with a non-unit coefficient, or -1.
int gub_switch_binary(const lpdata *lp, const ipdata *ip, const double *lb, const double *ub,
                      int r);
// Set s retired (its origin made lower than -m).
inline bool gub_retired(const gubsets &g, int s, int m) { return g.origin[s] < -m; }

// Implied-bound marks: column j gets y+1 when it is 0 whenever binary y is
// 0, -(y+1) when it is 0 whenever y is 1. Returns the number of columns
// newly marked. marks holds n+1 zeroed ints.
int setup_ivbndup(predata *pd, const prepar *par, int *marks, const int *start);

// Spare room in both matrix copies ahead of a pass that adds entries: per
// binary in two or more sets and per GUB row. 1 done, 0 when the scratch
// (len ints) is shorter than max(rows, columns) or a growth failed.
int insert_empty_spaces_a_bin2(predata *pd, const int *start, int *scratch, int per_binary,
                               int per_row, int len);

// ---- Knapsack row view ----------------------------------------------------------
// The per-row grouping that the knapsack reductions build and share: each
// group is a set (at most one member is 1) or a single column.
struct krow_view {
  int r = -1;                 // the row
  int nstored = 0;            // stored entries of the row (zeros included)
  int nsetg = 0;              // S: set groups 1 .. S
  int ngroups = 0;            // G: groups in all; S+1 .. G are singleton groups
  int *group = nullptr;       // [n_model] group of each column of r, 0 outside
  int *hits = nullptr;        // [S sets] hit counts, zero between calls
  int *touched = nullptr;     // touched set list
  int ntouched = 0;           // its length
  int *code = nullptr;        // [nstored] member codes
  int *origin = nullptr;      // [groups] set origin of each set group, or null
  double *gmax = nullptr;     // [groups] largest signed coefficient
  int *gpos = nullptr;        // [groups] its position, -1 unset
  int *gmin = nullptr;        // [groups] position of the smallest signed coefficient
  double rhs_c = 0.0;         // rhs' (members with negative code read complemented)
  double a_lo = 0.0, a_hi = 0.0;  // rhs' less the finite minimum / maximum activity
  int n_lo = 0, n_hi = 0;     // singleton groups with a finite minimum / maximum
  int changed = 0;            // changed flag
  int zeroed = 0;             // zeroed flag
};

// Member codes of a knapsack row view.
constexpr int KG_CODE_SET = 1;        // set member (negated: complemented in the set)
constexpr int KG_CODE_EQSET = 2;      // member of a whole equality set row (negated likewise)
constexpr int KG_CODE_BINARY = 1;     // singleton group: binary
constexpr int KG_CODE_INTEGER = 3;    // singleton group: integer, bounds not 0 and 1
constexpr int KG_CODE_CONT = 4;       // singleton group: continuous

// What the driver lends a knapsack reduction for one call.
struct kgub_args {
  const gubsets *g = nullptr;
  poststack *st = nullptr;
  const prepar *par = nullptr;
  presize *ps = nullptr;
  int *group = nullptr;        // [n] column groups, zero between calls
  int *hits = nullptr;         // [S] set hit counts, zero between calls
  int *touched = nullptr;      // room for the touched set list
  double *dwork = nullptr;     // e doubles
  int dlen = 0;                // e
  int *room = nullptr;         // free int room
  int roomlen = 0;             // its length
  int equal_switch = 0;        // handed to the coefficient tightening
  int recheck = 0;             // the second look at GLB-marked rows
  int *chg = nullptr;          // changed-column list (n + m ints) or null
  int *nchg = nullptr;         // its count
  int *glb_recheck = nullptr;  // GLB re-check counter or null
  int no_sets_ok = 0;          // continue-without-sets flag
  int *colwork = nullptr;      // per-column work marks
  int *chgmark = nullptr;      // [n] change marks
};

// The knapsack row reduction of row r against the sets. Pass status.
int kgub_pre(predata *pd, int r, const kgub_args &a);

// A mixed row read against the sets through implied variable upper
// bounds: ivb holds the implied-bound marks, bmap (one int per column,
// zero between calls, handed back zero) the row's bounded-member map.
// 0 nothing, 1 changed (or the row deleted, or a column eliminated), 3 a
// push failed, -1 infeasible, or a kernel status passed on.
int kgub_pre_ivbndup(predata *pd, int r, const kgub_args &a, const int *ivb, int *bmap);

// Plant-location rows (class 6) against the sets of their plant binary.
// Pass status (0, 1 fixed or settled, 2 rewritten, 3 push failed, or a
// row deletion's status outside 0 .. 2).
int kgub_pre_plant(predata *pd, int r, gubsets &g, poststack *st, presize *ps,
                   const prepar *par, int *marks, int *chg, int *nchg, int *hits, int *touched);

// Fixes binary j so that the literal of sign s (s > 0: x_j, s < 0:
// 1 - x_j) is 0, with the activity data and both bound copies, then removes
// it (conflict-graph propagation on). 1 done, 0 a push failed.
int fix_literal_zero(predata *pd, poststack *st, presize *ps, int j, int s);

// Appends j to the changed-column list once (its change mark set).
void note_changed(int *chg, int *nchg, int *chgmark, int j, int mark);

// Makes inequality row h an equality row, its activity counts with it.
void make_equality(lpdata *lp, int h);

// Whether row class c counts for the hit counts of the sets: set-packing
// or switch-knapsack rows, either orientation.
bool counting_class(int c);

// Whether row class c is a set-packing row, either orientation.
bool gub_row_class(int c);

// The row of set origin o among m rows, or -1 for a retired set.
int origin_row(int o, int m);

// The active entries of row h: nonzero, on live columns.
int active_len(const predata *pd, int h);

// The code of column j as a singleton group: continuous, general integer
// or binary.
int singleton_code(const predata *pd, int j);

// The next set to group: the largest hit count of two or more among the
// first ntouched - nchosen touched sets (first on ties; one at least as
// large as prev is taken at once). Its index in the touched list, or -1.
int pick_set(const kgub_args &a, int ntouched, int nchosen, int prev);

// Moves touched set t to the end of the first ntouched touched sets.
void move_to_tail(const kgub_args &a, int ntouched, int t);

// ---- Stage entries -----------------------------------------------------------------
// The knapsack-GUB presolve driver. iwork holds c ints, dwork e doubles;
// h < 0 means no row-length limit; options holds the presolve option
// bits the driver reads (0x10: doubleton equality GUB rows may be
// eliminated). Pass status (0, 1, 2, 3, 4, -1 or a kernel status outside
// 0 .. 2).
int mip_gub_fixing(predata *pd, poststack *st, const prepar *par, presize *ps, int *iwork,
                   double *dwork, int c, int e, int reclassify, int equal_switch,
                   int final_stage, int h, int options = 0);

// The row-length limit of the driver from the loop's count d of runs that
// changed the model a little, the number of such runs in all, the
// final-stage flag and the presolve option bits.
int gub_row_limit(const predata *pd, const presize *ps, int small_runs, int all_small_runs,
                  int final_stage, int optbits);

// What the pass loop keeps about its "spg" runs across sweeps.
struct spg_loop_state {
  int changes = 0;      // runs that changed the model
  int small_runs = 0;   // of them, runs that removed fewer than 100 rows and 100 columns
  int small_mark = 0;   // small_runs when the dual stage settled
  bool stall = false;   // the last run's change does not restart the sweep
};

// Whether the loop tries the stage now (GUB rows not all the rows, no pass
// limits, or fewer than ten runs that changed something).
bool spg_due(const spg_loop_state &s, const predata *pd, int optbits);

// The stage of the pass loop: the driver with its limit, the size-table
// row "spg" and the compaction after status 2. A pass status (1 when it
// changed the model), or the size table's stop verdict.
int spg_stage(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start, spg_loop_state &s,
              int *iwork, int c, double *dwork, int e, int dual_settled);

// The time service as the family calls it: 0 go on, KG_TIMELIMIT,
// KG_INTERRUPT.
int gub_time_check(const predata *pd, const presize *ps);

}  // namespace kgub
