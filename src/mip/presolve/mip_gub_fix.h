// The GUB fixing family of the MIP presolve: reductions on rows that let at
// most one (or exactly one) of a set of binary literals be 1 ("GUB rows",
// row classes 3 and 15) and on knapsack rows over the same binaries. The
// driver (mip_gub_fixing_simple) runs the steps in a fixed order; each step
// is one file named for its entry. Every step answers a pass status
// (presolve_data.h): 0 nothing, 1 or 2 changed, 3 a push failed, negative
// infeasible. Every record postsolve needs comes from the kernel routines
// (fixings, eliminations); row rewrites and deletions record nothing.
//
// Work areas are handed in by the caller with their lengths in ints; a step
// whose area is too short does nothing and answers 0. The scratch arrays
// colwork (the working record's colmarks) and rowtag (pd->rowtag, or the
// driver's own) are zero between steps, and so are the room requests
// colroom and rowroom.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/lt_time.h"
#include "mip/presolve/presolve_data.h"

struct mip_pre_opts;

// ---- The driver -------------------------------------------------------------
// The pass over GUB and knapsack rows. reclassify asks for every row class
// to be recomputed first; knapdone (the knapsack-GUB presolve ran this loop)
// changes nothing. iwork/dwork are int areas of iworklen/dworklen ints (the
// driver needs iworklen >= 3n + 3m + 2 and dworklen >= 4n + 3m + 2; less
// skips the steps whose areas are short). The switches gubmerge, gublift
// and gubflag of pd are read and updated; pd->rowtag may be null (the pass
// then keeps its own).
int mip_gub_fixing_simple(predata *pd, poststack *st, const prepar *par, presize *ps, int *iwork,
                          int *dwork, int iworklen, int dworklen, int reclassify, int knapdone,
                          int maxpass = 0);

// Steps 8 and 9 of the pass: two-member GUB rows deduplicated, fixed where
// complementary pairs exclude a literal and merged into larger GUB rows
// appended behind the last row, which then absorb redundant GUB rows; then
// GUB lifting by column probing on the merge candidates, or, when nothing
// was merged and pd->gublift >= 1, on the columns of small GUB rows.
// maxpass (the level's maximum-pass bit) lifts the lifting's work-ratio
// stop. 0, 1, or a stop status.
int mip_gub_merge_and_lift(predata *pd, poststack *st, const prepar *par, presize *ps, int *iwork,
                           int *dwork, int iworklen, int dworklen, int maxpass = 0);

// ---- Room and ordered insertion for lifted entries ---------------------------
// A lifted entry: the coefficient to add and its row.
struct liftent {
  double value;
  int row;
};
// Column c gets room for k1 + k2 new entries from its own free slots and
// each listed row (the k1 rows, then the rows of the k2 lift entries) room
// for one more, taken from removed neighbour rows where needed. 1, or 0
// when room is missing; with *reqflag <= 0 a column shortfall is recorded
// in colroom/rowroom and *reqflag set to -1. k1 + k2 = 0 or a removed
// column: 1 at once.
int insert_spaces_from_list(int c, predata *pd, int k1, int k2, const int *rows,
                            const liftent *lifts, int *reqflag);
// The literals of the k listed columns join GUB row r (colforce < 0 names
// the complement 1 - x_c), at their ordered places in both copies. 1, or 0
// with nothing added when room is missing.
int do_lift_from_list(predata *pd, presize *ps, int r, int k, const int *cols,
                      const int *colforce, int *reqflag);
// The (row, value) entries join column c at their ordered places in both
// copies; the caller made the room and moves the right-hand sides.
void insert_aij_ordered(predata *pd, presize *ps, int c, int count, const liftent *pairs);

// ---- GUB lifting by column probing --------------------------------------------
// Probes the candidate columns (last first): one literal of each set to 1
// and followed through the GUB, unit and switch rows; fixes the column when
// the probe is infeasible, adds conflict edges, tightens its coefficients
// in rows the probe leaves slack, lifts the literal (and partner literals)
// into GUB rows the probe forces to 0 and into rows it leaves slack.
// rowcount (m), colforce (n): zero on entry and return; ilist n + m ints;
// rowbuf rowbufsize ints (at least m + nint, else 0 at once). Rows longer
// than maxlen are ignored below firstnew, rows from firstnew on are never
// tightened; worklimit caps the idle work (0 none); maxpass lifts the
// work-ratio stop. 0, 1, 3 a push failed, 4 stopped, -1 infeasible.
int lift_gub_use_col_probe(predata *pd, int ncand, const int *cand, poststack *st,
                           const prepar *par, presize *ps, int *rowcount, int *colforce,
                           int *ilist, int *rowbuf, int rowbufsize, int maxlen, int firstnew,
                           std::int64_t worklimit, int maxpass);

// ---- Redundant GUB rows -----------------------------------------------------
// Row g (a live GUB row) against the other GUB rows holding its literals.
// Absorption mode (j = -1, filter null): rows implied by g are deleted, g
// when implied, an equality inside g fixes g's other literals, and one
// literal at a time is merged into g (touched: m ints, the rows counted).
// Probe mode (probed column j, filter = the probe's row marks, -1 for a row
// holding the probe literal): a probe row of j holding g and two more
// entries deletes g; otherwise the columns that may join g are written to
// cand (at most candcap) with their number in *ncand. marks: literal marks
// (> 0 x_c, < 0 1 - x_c); scratch: n ints, zero on entry and return;
// counts: m ints, zero where the routine may count. 1 changed, 0 not,
// 3 a push failed, -1 infeasible.
int check_for_redu_gubs(predata *pd, poststack *st, const prepar *par, presize *ps, int g, int j,
                        const int *filter, int *marks, int *scratch, int *counts, int *ndel,
                        int *ncand, int *cand, int candcap, int *nfixed, int *touched);
// The listed GUB rows P against the GUB rows Q of column col: a Q holding
// only literals of P goes (an inequality), or fixes P's other literals and
// deletes P (an equality). marks n ints, visit m ints, both zero on entry
// and return. 1, 3 a push failed, -1 infeasible. Nothing calls it yet.
int check_for_redu_gubs3(predata *pd, poststack *st, const prepar *par, presize *ps, int col,
                         int nrows, const int *rows, int *marks, int *visit, int *ndel);

// The pass as the simple stage of the pass loop runs it (binary-row level
// bit 128 with the simple bit 2), with work areas of its own; the caller
// reports it. 0 or 1, or a stop status.
int mip_gub_stage(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start);

// Room helpers of the pass. list2: every listed live integer column
// (~j names j) whose spare slots do not exceed want, and with allbin every
// live binary, gets want spare slots; then the storage keeps at least 1000
// free slots or grows by n. work holds n ints (zero again on return).
// 1, or 0 when the storage could not grow. bin: every live binary gets at
// least 3 spare slots; nonzero on success. Nothing calls the second yet.
int insert_empty_spaces_acol_list2(predata *pd, int count, const int *list, int *work, int want,
                                   int allbin);
int insert_empty_spaces_acol_bin(predata *pd, int *work);

// ---- Knapsack rows against GUB sets ----------------------------------------
// General binary knapsack row r (class 2): coefficient tightening, fixing by
// the room, reformulation when the largest coefficient equals the room.
// list holds n ints (columns fixed), work n ints (handed to the row checks);
// worklen is not read. 0, 1, 3, or a row-check status outside 0..2.
int gknap_check(predata *pd, int r, poststack *st, const prepar *par, presize *ps, int *list,
                int *work, int worklen);
// Row r with one non-unit coefficient (class 23): the coefficient is cut to
// the row's excess; the row may become a GUB (3/15) or switch row (6).
// 1 changed, else 0.
int knap_check_none(predata *pd, int r, poststack *st, const prepar *par, presize *ps,
                    int *unused);
// Switch row r (class 6) against the GUB rows of its switch column. list
// holds listlen ints: the fixed list (n) and behind it the row-check work
// (n, starting at an even offset). 0, 1, 3, or a row-check status.
int knap_check_plant(predata *pd, int r, poststack *st, const prepar *par, presize *ps, int *list,
                     int listlen);

// ---- Columns common to GUB lists and binary doubletons ----------------------
// check_list3: the listed zero-cost binaries of a three-member GUB equality
// and one other row leave that row; the number of substitutions, with a
// stop status of the singleton step in *status (0 otherwise).
// check_list_com_j: column j's literal in the listed GUB and switch rows
// against the GUB rows holding its complement; fixed columns are appended
// to fixed (n entries). 0, 1, -1 infeasible, 3 push failed.
// check_bin_doubletons: binaries in exactly two inequalities, one of them a
// GUB row made tight. 0, 1, or a stop status of the doubleton step.
int check_list3(int count, int *list, predata *pd, poststack *st, const prepar *par, presize *ps,
                int *work, int worklen, int *status);
int check_list_com_j(predata *pd, poststack *st, const prepar *par, presize *ps, int *changed,
                     int *aux, int *marks, int *visit, int j, int nrows, const int *rows,
                     int *nfixed, int *fixed, int gubflag);
int check_bin_doubletons(predata *pd, poststack *st, const prepar *par, presize *ps, int *work,
                         int worklen);

// ---- GUB equations ----------------------------------------------------------
// rowtag is the per-row scratch (m ints, zero between steps). Four-member
// step: iwork m ints, dwork 2m + n; three-member step: iwork 3m, dwork
// 3m + n; binaries in three rows: dwork n. 0, 1, -1 infeasible, 3.
// The rows[0..n), each of at most max_len entries, into out (stride ints
// apart) shortest first, ties in their order in rows: a count over the
// lengths in place of a comparison sort.
void order_by_length(const lpdata *lp, const int *rows, int n, int max_len, int *out, int stride);
int check_gub4_eq(predata *pd, poststack *st, const prepar *par, presize *ps, int *rowtag,
                  int *iwork, int iworklen, int *dwork, int dworklen);
// What the three-member step keeps between calls that follow one another
// with nothing else changing the model in between (a new memo for any
// other use): for every equation whose last visit changed nothing, what
// that visit recorded, and when each row and column last changed. An
// equation none of whose inputs (its row, its members' columns, the rows
// they sit in) changed since such a visit would find the same again, so
// the visit is replayed instead of walked.
struct gub3_memo {
  // Time of the last change of each row / column.
  std::vector<long long> rowstamp, colstamp;
  // Per equation: the time of its last quiet visit (-1 none), that visit's
  // elimination column (-1 none) and the rows it recorded for shortening.
  std::vector<long long> seen;
  std::vector<int> cand;
  std::vector<std::vector<int>> pairs;
  long long now = 0;
};
int check_gub3_eq(predata *pd, poststack *st, const prepar *par, presize *ps, int *rowtag,
                  int *iwork, int iworklen, int *dwork, int dworklen, gub3_memo *memo = nullptr);
int check_invar_gub3_eq(predata *pd, poststack *st, const prepar *par, presize *ps, int *rowtag,
                        int *iwork, int iworklen, int *dwork, int dworklen);

// ---- Cost dominance, screening, substitution, one-GUB columns ---------------
// Fixed lists hold at least n + 1 ints; the work areas are handed to the
// row checks. Each answers 0, 1 or a stop status.
int mip_gub_cost_dominance(predata *pd, poststack *st, const prepar *par, presize *ps,
                           int *rowcnt, int *fixed, int fixedlen, int *dwork, int dworklen);
struct gub_screen_out {
  int invariant = 0;  // binaries whose rows (at most three) are all GUB or unit rows
  int ncand3 = 0;     // three-member candidates written to the list
};
int mip_gub_screen_sweep(predata *pd, poststack *st, const prepar *par, presize *ps, int sweep,
                         int *fixed, int fixedlen, int *cand3, int cand3len, int *dwork,
                         int dworklen, int gubflag, gub_screen_out *out);
int mip_gub_subst_eqs(predata *pd, poststack *st, const prepar *par, presize *ps, int *rowtag,
                      int *iwork, int iworklen);
int mip_use_one_gub_cols(predata *pd, poststack *st, const prepar *par, presize *ps, int *rowtag,
                         int *iwork, int iworklen);

// ---- Shared pieces (mip_gub_common.cpp) -------------------------------------
namespace gubfix {

// The sort orders of the family; each returns -1, 0 or 1.
int compare_int(const void *a, const void *b);          // column or ~column, by the column
int compare_int5(const void *a, const void *b);         // {a, b}: a < 0 first, then b ascending
int compare_int2(const void *a, const void *b);  // {item, key}: key < 0 first, then descending
int compare_int2_normal(const void *a, const void *b);  // {a, b}: b, then a ascending
struct key_rec {
  int pos;     // position in the row
  double key;  // value compared
};
int compare_key_sort(const void *a, const void *b);  // key ascending, exact
struct key2_rec {
  int id;      // member id
  int tie;     // tie value
  double key;  // value compared
};
// Key ascending with tolerance 1e-10, ties by the tie int. Not a strict
// weak order (keys chain within the tolerance): qsort only.
int compare_key2_sort(const void *a, const void *b);

// Orientation sign of a GUB row: +1 class 3, -1 class 15, 0 other rows.
inline int gub_sign(const lpdata *lp, int i) {
  const int c = lp->rowclass[i];
  return c == RCLS_SETPACK ? 1 : c == RCLS_SETPACK_R ? -1 : 0;
}
// Whether entry (row i, column j) of value a is active.
inline bool active_col(const predata *pd, int j, double a) {
  return a != 0.0 && pd->colcnt[j] >= 0;
}
// Whether row i, all of whose live columns are fixed, is violated at their
// values (an empty row against its right-hand side).
bool fixed_row_violated(const predata *pd, const prepar *par, int i);
// Fixes binary j at v (0 or 1) through the kernel and appends it to the
// fixed list when given. 1 done (or already removed), 3 push failed, -1 the
// column's bounds exclude v.
int fix_binary(predata *pd, poststack *st, presize *ps, int j, int v, int propagate,
               const char *tag, int *nfixed = nullptr, int *fixed = nullptr, int fixedcap = 0);
// Fixes j so that its literal (sign +1 x, -1 1 - x) is 0.
int fix_literal0(predata *pd, poststack *st, presize *ps, int j, int litsign, int propagate,
                 const char *tag, int *nfixed = nullptr, int *fixed = nullptr, int fixedcap = 0);
// Overwrites (row i, column j) with v in both copies; v = 0 counts the entry
// out (colcnt, row_nnz, nnzA down by one).
void set_entry(predata *pd, presize *ps, int i, int j, double v);
// Coefficient of column j in row i (row-wise copy), 0 when absent or when
// the column is removed.
double row_coef(const predata *pd, int i, int j);
// Makes room for k more entries in column j / row i (growing the storage
// when needed). 1 or 0.
// Every column and row room request withdrawn.
void zero_requests(predata *pd);
int room_col(predata *pd, int j, int k);
int room_row(predata *pd, int i, int k);
// Inserts (row i, column j, v) into both copies in ascending index order;
// the caller made room. 1 inserted, 0 no room (nothing changed).
int insert_entry(predata *pd, presize *ps, int i, int j, double v);
// Compacts row i / column j: live entries to the front in order, zero tail.
void compact_row(predata *pd, int i);
void compact_col(predata *pd, int j);
// Free slots of column j / row i.
int col_free(const predata *pd, int j);
int row_free(const predata *pd, int i);
// Reclassifies row i; deletes it when it is class 10. Returns the class,
// or a negative status when the row's activity bounds prove it infeasible.
int reclass_row(predata *pd, const prepar *par, presize *ps, int i);
// The same as a status: 0, or negative when the row is infeasible.
int reclass_status(predata *pd, const prepar *par, presize *ps, int i);
// Deletes row i (no singleton follow-up).
void drop_row(predata *pd, presize *ps, int i, const char *tag);
// Re-examines the rows of the fixed columns from position `from`, appending
// what the checks fix. 0 nothing, 1 changed, or a stop status.
int recheck_fixed(predata *pd, poststack *st, const prepar *par, presize *ps, int from,
                  int *nfixed, int *fixed, int fixedcap, int *work, int worklen);
// Structural entries of row i (slack left out).
int row_len(const lpdata *lp, int i);
// Removes column j eliminated through row E (after store_elimination_row):
// counts, graph and flags.
void drop_eliminated_col(predata *pd, presize *ps, int j);

// Elimination of column j through the equation E (coefficient aj there):
// x_j = (rhs_E - sum of E's other terms) / aj.
// Room: makes room for the fill the substitution needs in j's other rows
// and E's other columns. Whether every vector has it.
bool subst_room(predata *pd, int E, int j);
// Records the elimination (postsolve record 5), moves j's cost onto E's
// other columns and deletes E. 1, or 3 when the push failed.
int record_elimination(predata *pd, poststack *st, presize *ps, int E, int j, double aj);
// Substitutes j out of every other live row holding it (subst_room made the
// room); appends those rows to rows. Coefficients within eps of 0 are
// counted out. With drop, j is then removed.
void substitute_out(predata *pd, presize *ps, double eps, int E, int j, double aj,
                    std::vector<int> &rows, bool drop);

}  // namespace gubfix
