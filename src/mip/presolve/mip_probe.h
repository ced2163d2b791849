// Probing of integer columns in the MIP presolve: the pass driver
// (probe_pass.cpp) visits integer columns, the probe of one column
// (probe_column.cpp) imposes each part of the column's domain in turn and
// propagates it through the row activity bounds (probe_propagate.cpp), and
// what holds on both parts (or on the only feasible one) becomes a
// reduction of the working model. The presolve loop reaches the pass
// through its probing stage (probe_stage.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/lt_time.h"
#include "foundation/scratch_vec.h"
#include "mip/presolve/presolve_data.h"

struct mip_pre_opts;

// What the pass remembers of a column between its calls.
enum : int {
  PROBE_IMPLIED_LO = 0x2,   // another probe implied a lower bound of the column
  PROBE_IMPLIED_UP = 0x4,   // another probe implied an upper bound of the column
  PROBE_NEVER = 0x8,        // never probe the column
  PROBE_DONE = 0x10,        // probed, nothing learned since
  PROBE_AGAIN = 0x20,       // probe again: the last visit changed something
  PROBE_LIFT_DENIED = 0x40  // a lifting found a change it was not allowed to make
};
struct probe_col_info {
  int flags = 0;            // PROBE_* bits
  signed char nlift = 0;    // 0 not computed, else 1 + entries lifting wants (not computed yet)
  short range = 0;          // integer range at the last completed visit, capped at 32767
  short len = 0;            // active entries at the last completed visit, capped at 32767
};

// The pass's state kept across its calls in one presolve.
struct probe_state {
  std::vector<probe_col_info> info;  // [n] per column
  std::vector<short> rowlift;        // [m] entries row lifting wanted but could not add
  int probeon = 1;     // probing stays enabled for later calls while nonzero
  int probestop = 0;   // sweeps cut short by the work-ratio tests
  int rounds = 0;      // pass counter of the probing stage
  int stages = 0;      // probing stages that reported a change
  int finished = 0;    // probing declared finished for this presolve
};

// Arguments of one call of the pass.
struct probe_args {
  int pass = 0;          // pass counter: its parity chooses the split of general integers
  int restrict_ = 0;     // skip columns counted as binary; visit only finite ranges
  int coef_mode = 0;     // coefficient-reduction mode (0/1, plus 10 in a repeat call)
  int max_pass = 0;      // one sweep, no work limits
  int level = 0;         // presolve level bits
  int lift_level = 0;    // lifting level (0, 1 or 2), taken under bit 512
};

// Outcome of one call.
struct probe_result {
  int ret = 0;      // 0 nothing, 1 reduced, 3 push failed, negative infeasible
  int status = 0;   // 0, 4 stopped by the time service, 5 time limit
  int sign = 0;     // 1 coefficients changed, -1 the probe itself reduced
  std::int64_t probes = 0;  // probe calls made
  std::int64_t work = 0;    // columns examined by the probes
  // visits whose coefficient changes sent columns or rows to the checks
  std::int64_t followups = 0;
};

probe_result mip_probe_ints(predata *pd, probe_state *st, const probe_args &args, presize *ps);

// The probing stage of the presolve loop: runs the pass (up to three calls
// in one stage, as the level and the column mix ask) when bit 4 is set and
// probing is not finished, reports a change as "pro" with stage code 4.
// Pass status: 0, 1 changed, or a stop status (3, 4, 5, negative).
int do_probe(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start, probe_state *st);

// ---- Internal interfaces of the probing files ----------------------------

// Scratch of the probe of one column, sized once per call of the pass.
struct probe_saved_bound {
  int j;         // column
  double lb, ub; // bounds before the side changed them
  int ilb, iub;  // integer bounds before the side (integer columns)
};
struct probe_obj_sums {
  int nmin, nmax, nupd, flags;  // the objective's activity counts and flags
  double minres, maxres;        // and residuals
};
// An equation aj x_j - x_c = rhs between a probed column j of two values
// and an integer column c that its two sides fix at different values.
struct probe_implied_eq {
  int j, c;
  double aj, rhs;
};
// A column c that side u (1 up, 0 down) of the probe of j (integer bounds
// [lo, hi]) left in [cl, cu].
struct probe_lift_fact {
  int j, c, u, lo, hi;
  double cl, cu;
};
// A new entry of the probed column queued by row lifting: coefficient
// coef in row row, whose right-hand side moves by rho.
struct probe_lift_entry {
  int col, row;
  double coef, rho;
};
// Row flag: a set-packing row that gained an entry through lifting and
// was not examined since (bit 0x8 is the semi-free pass's transient mark).
constexpr int ROWF_GUB_GAINED = 0x4000;
// A column's bounds as a probe concluded them.
struct probe_bound {
  int j;
  double lb, ub;
};
struct probe_scratch {
  std::vector<int> colmark;   // [n] 1 while the column is on the side's bound stack
  std::vector<int> rowmark;   // [m] 1 while the row is on the side's touched list
  std::vector<int> rowq;      // rows whose sums the side changed
  std::vector<int> colq;      // propagation queue of columns
  std::vector<int> inq;       // [n] 1 while the column is queued
  std::vector<probe_saved_bound> stack;  // bounds changed on the side, oldest first
  probe_obj_sums obj{};       // the objective's sums before the side
  std::vector<int> uplist;    // columns changed on the up side
  scratch_vec<double> uplb, upub;  // [n] their bounds on the up side (while upmark is set)
  std::vector<int> upmark;    // [n] 1 for a column of uplist
  std::vector<int> fixed;     // columns the last probe fixed, for the pass to propagate
  std::vector<int> gubrows, gubflagged;  // the set-row flag scan's rows of the column
  // The last probe's work lists: the literals each side ruled out and the
  // bounds that hold globally.
  std::vector<int> lits_up, lits_dn;
  std::vector<char> litmark;  // [2 n of the graph] neighbours of a literal, zero between uses
  std::vector<probe_bound> global;
  std::vector<probe_implied_eq> implied;  // equations found over the call, at most kProbeMaxImplied
  std::int64_t work = 0;      // columns examined, over the call
  std::int64_t scanned = 0;   // row entries the sides scanned for implied bounds, over the call
  std::int64_t implications = 0;  // bounds implied by a side, over the call
  double rtol = 1e-4;         // rounding tolerance of implied integer bounds
  int coefred = 1;            // coefficient-reduction mode of the call: 0 only marks columns
  int *jflags = nullptr;      // pass flags of the probed column (PROBE_LIFT_DENIED), or none
  bool sc_ok = false;         // the probed column's semicontinuous link holds
  int level = 0;              // presolve level bits of the call
  std::vector<probe_lift_fact> facts;  // columns a side of the last probe fixed
  probe_col_info *jinfo = nullptr;  // pass record of the probed column (nlift), or none
  int liftlvl = 0;            // lifting level: 0 row lifting only counts and marks
  int liftroom = 100;         // new entries one column's lifting may take
  short *rowlift = nullptr;   // [rowlift_n] entries row lifting wanted but could not add, or none
  int rowlift_n = 0;
  std::vector<int> stackpos;  // [n] position on the bound stack while row lifting runs, else -1
  // Bound-change serials of the sides: serial counts the bounds the sides
  // set over the call, side_start is the serial before the current side.
  // Per row i, rowscan[i] holds what the sides' scans of the row read on
  // every visit, side by side:
  // - chg, the serial of the latest bound set on a column of the row;
  // - quietser, the serial at the start of the row's latest implied-bound
  //   scan when that scan moved no bound (while no column of the row moves
  //   after it, a new scan would find exactly what that one found:
  //   nothing), quietcnt, the entries that scan looked at, and quietcost,
  //   whether one of them lacked a bound (and so was asked for a
  //   cost-based one);
  // - the reach of the row (see probe_propagate.cpp): reachside is the
  //   number of the side that took reach at its first scan of the row
  //   (side_no numbers the sides from 1; reach is read only where
  //   reachside names the current side), and noreach marks a row found
  //   without a finite reach once: it is not asked again during the call
  //   (which only leaves its scans as they are).
  struct row_scan {
    std::int64_t chg, quietser, reachside;
    double reach;
    int quietcnt;
    char quietcost, noreach;
  };
  std::int64_t serial = 0, side_start = 0;
  std::int64_t side_no = 0;
  std::vector<row_scan> rowscan;
  // [n] a continuous column's side bounds without the margin they were
  // widened by, while the column is on the bound stack; the side's
  // coefficient reduction works from these.
  scratch_vec<double> exlb, exub;
  // [m] how much the side's bounds without margins raise a row's minimum
  // and maximum activity over its working sums; zero outside a side.
  std::vector<double> exdmin, exdmax;
  std::vector<probe_saved_bound> widened;  // widened bounds set aside while it runs
  // The sums of each row's latest set-up by a restore, with the right-hand
  // side and sense they were taken at (valid where keptok is 1). When a
  // side first touches a row whose sums are still exactly these, untouched
  // by any update since (no update counted, not unsafe or inexact), with
  // the same right-hand side and sense, the row's bounds and entries are
  // those of that set-up: the restore puts the kept sums back (rowkeep 1)
  // instead of setting the row up again. A side during which the matrix
  // was edited (side_edited) sets every touched row up again; on a side
  // without edits every row of a column on the stack is on the touched
  // list, which the restore of the bounds takes without looking.
  struct kept_sums {
    double minres, maxres, rhs;
    int nnz, nmin, nmax, type;
  };
  scratch_vec<kept_sums> kept;
  std::vector<char> keptok, rowkeep;
  bool side_edited = false;
  std::vector<int> rowtag;    // [m] scratch of the set-packing steps, zero between uses
  std::vector<int> colwork;   // [n] scratch of the set-packing steps, zero between uses
  // Two-branch lifting's marks: [m] rows and [n] members, zero between
  // calls, with the lists of what a call marked.
  std::vector<int> tbmark, tbmarked;
  std::vector<char> tbseen;
  std::vector<int> tbseenlist;
  // Row lists of the two-branch lifting (j's rows, a row's members, a
  // member's rows), kept between calls for their storage.
  std::vector<int> tbjrows, tbkrows;
  std::vector<std::pair<int, double>> tbmembers;
  // Rows the set-packing lifting touched and the members of a row it
  // compares with another's, kept the same way.
  std::vector<int> gltouched;
  std::vector<std::pair<int, int>> glinside;
  // Implications of the last probe for the singleton lifting: per column
  // 2 it is 0 when the probed binary is 1, 4 it is 1 then, 8 it is 0 when
  // the binary is 0, 0x10 it is 1 then.
  // The implications stay after the probe for the pass's set-packing
  // lifting; rellist lists the columns that have any.
  std::vector<unsigned char> relbits;
  std::vector<int> rellist;
  std::vector<int> liftmark;    // [m] rows the variable-bound scan handled: 2 up side, 4 down side
  std::vector<int> liftmarked;  // rows with a liftmark, cleared after the probe's liftings
  probe_col_info *info =
      nullptr;  // the pass's column records (a lifted column is probed again), or none
  size_t info_n = 0;
  // nonzeros at the pass's start: two-branch lifting adds entries below 1.25 times it
  int nnzstart = 0;
  // Row margins taken before the sweeps (setup_chg_rb): the least rise of
  // a row's maximum residual and the least fall of its minimum residual
  // at which the row can tighten a column's bound, with the sums and
  // finite-term counts they were taken at; empty when not set up.
  scratch_vec<double> maxrise, mindrop, minres0, maxres0;
  scratch_vec<int> nmin0, nmax0;
  // set-packing lifting may add j's literal without a row it makes redundant
  int gubsw = 1;
  int gub_added = 0;          // entries the set-packing lifting added over the call
  int gub_max = 0;            // and the most it added after one probe
  int nsinglift = 0;          // singleton liftings that added an entry, over the call
  // What the last visit's coefficient changes left for the pass to check:
  // PROBE_FOLLOW_ROWS a row with at most one term, PROBE_FOLLOW_COLS a
  // column with at most one entry. Cleared at the start of each visit.
  int followup = 0;
  // The largest result of the last probe's coefficient reductions (0, 1
  // gcd changes only, 2 a coefficient changed or a term dropped), at
  // least 1 once row lifting changed a row; set afresh by every probe.
  int coefchg = 0;
};
void probe_scratch_init(probe_scratch *s, const predata *pd);
// The row margins of s for every row of the working model, each row's
// sums set up again first when unsafe. A row with no column that either
// side can tighten keeps 1e30 on that side; a column with an infinite
// bound the row could make finite gives 0.
void setup_chg_rb(predata *pd, probe_scratch *s);
// The row test of a probe side on row i of the probed column j
// (coefficient a), whose bound the side has just moved: whether the row's
// sums moved far enough past its margins (or its finite-term counts
// changed) for the row to tighten a bound, so that its columns are worth
// the implied-bound scan. True for every row without margins.
bool probe_row_examined(const predata *pd, const probe_scratch *s, int i, double a, int j);
// Implied equations kept over one call of the pass.
constexpr int kProbeMaxImplied = 250;

// Writes the implied equations whose columns are both still active as
// two-column equality rows after the model's rows and eliminates one
// column of each. 1 something eliminated, 0 nothing, 3 a push failed, -1
// the model is infeasible.
int probe_eliminate_implied(predata *pd, presize *ps, const std::vector<probe_implied_eq> &eqs);

// Probing of one side: the column's bounds are [lo, hi] on it.
enum class probe_side_result { feasible, infeasible };
probe_side_result probe_side(predata *pd, probe_scratch *s, int j, double lo, double hi,
                             int climit);
// Puts every bound the side changed back and sets the touched rows up
// again, so the working model is exactly as before the side.
void probe_side_restore(predata *pd, probe_scratch *s);
// The side's continuous bounds without the margin they were widened by
// (columns whose exact bounds cross keep the widened ones), and back: the
// side's coefficient reduction runs between the two, so that no margin is
// written into a row as a coefficient residue.
void probe_side_exact_bounds(predata *pd, probe_scratch *s);
void probe_side_widened_bounds(predata *pd, probe_scratch *s);
// Row i's minimum and maximum residuals without column k (coefficient a),
// lowered to what they are when the side's other columns take their bounds
// without margins.
void probe_exact_residuals(const predata *pd, const probe_scratch *s, int i, int k, double a,
                           double *minres, double *maxres);

// Cost-based bound of column k (classes 3, 4 and 6, nonzero cost, only
// inequality rows) under the current bounds: with positive cost the point
// from which every row blocking a decrease holds whatever the other columns
// do becomes the upper bound (rounded up on an integer column); a negative
// cost gives the mirror lower bound. x + y >= 4 with y in [0, 1] bounds a
// positive-cost x by 4.
struct probe_dual_result {
  bool has_lb, has_ub;  // which bound the argument tightened
  double lb, ub;        // the bounds (the column's own where not tightened)
};
// With exact, the rows' residuals are taken from the side's bounds without
// their margins.
probe_dual_result probe_dual_bound(predata *pd, int k, const probe_scratch *exact = nullptr);

// Implied bound of an integer column rounded inward with tolerance rtol:
// an upper bound of 4.99995 is 5 and one of 4.9998 is 4 at rtol 1e-4.
double probe_round_up_bound(double v, double rtol);
double probe_round_lo_bound(double v, double rtol);

// Chains of implications of the two-member GUB rows: (*chain)[t] is, for
// integer index t, the length (above 2) of a chain one of its literals
// starts or ends, else -1 for an inner literal, 0 without links, or 1 or 2
// for a short chain. Returns the number of indices with a length above 2.
// x - y <= 0 and y - z <= 0 over binaries give x and z the length 3 and y
// -1.
int setup_gub_link_marker(const predata *pd, std::vector<int> *chain);

// Whether probing column j costs too much: its at-most-one rows hold over
// 1000 terms together, or its shortest row does (a column without rows in
// a model of over 1000 columns counts as such). Such a column is left alone.
bool probe_too_costly(const predata *pd, int j);

// Probe of column j split into [lo, dnval] | [upval, hi]. Returns 0 nothing
// learned, 1 bounds of other columns changed, -1 the lower part is
// infeasible (lower bound rises to upval), -2 the upper part is infeasible
// (upper bound falls to dnval), -3 both parts infeasible, 3 a push failed.
// Coefficients changed without another reduction (gcd changes that kept
// every term, a lifted row) leave the result alone and show in s->coefchg.
// A column probe_too_costly names gives 0 at once, the model untouched.
int probe_column(predata *pd, presize *ps, probe_scratch *s, int j, int lo, int dnval, int upval,
                 int hi, int climit);
// Clears the implications the last probe left (s->relbits of s->rellist).
void probe_clear_implications(probe_scratch *s);

// Coefficient reduction of probed column j (integer bounds [lo, up] before
// the probe) while its up side [lo + 1, up] (up_side) or its down side
// [lo, up - 1] is in force: j's coefficients in its inequality rows are
// tightened to what the side's implied bounds allow, the row unchanged at
// x_j = lo (up side) or x_j = up (down side), and on integer rows the
// residual is rounded to the gcd of the free columns. coefred 0 changes
// nothing: the first change that would be made sets PROBE_LIFT_DENIED in
// *jflags and the result is 0. Result: 0 nothing, 1 only gcd changes that
// kept every term, 2 a coefficient changed or a term dropped. With sc_ok
// (the semicontinuous link j switches was checked before the probe) the
// up side also shrinks the switched column's coefficients in its other rows.
// A term dropped ORs into *followup (when given) what probe_note_drop says.
int probe_coef_reduction(predata *pd, presize *ps, int j, int lo, int up, bool up_side, int coefred,
                         int *jflags, bool sc_ok, int *followup = nullptr);
// Follow-up bits of probe_scratch::followup.
constexpr int PROBE_FOLLOW_ROWS = 2;
constexpr int PROBE_FOLLOW_COLS = 4;
// After column k's term left row i (both counts already lowered): the
// follow-up bits that asks for.
inline int probe_note_drop(const lpdata *lp, const int *colcnt, int i, int k) {
  const int slack = lp->rowtype[i] == 1 || lp->rowtype[i] == -1 ? 1 : 0;
  return (lp->row_nnz[i] - slack <= 1 ? PROBE_FOLLOW_ROWS : 0) |
         (colcnt[k] <= 1 ? PROBE_FOLLOW_COLS : 0);
}
// Whether binary j switches a semicontinuous column through a link that
// still holds under the current bounds.
bool probe_sc_link_holds(predata *pd, int j);

// Singleton lifting of a fact whose side fixes c at 0 (c's bounds [0, U]
// in the working model): with level bit 0x100, c joins the first tight
// variable-upper-bound row of binary j switched on that side, and j's
// coefficient grows by U (x1 + 2x2 <= 5y becomes x1 + 2x2 + c <= 8y when
// y = 0 fixes c in [0, 3] at 0). Before that, a side that fixes c strictly
// inside its bounds has c's bounds tightened from its rows, and c fixed
// for good (appended to *fixed) when they meet; a side fixing c at its
// upper bound lifts the complement U - c instead (the rest of s->facts
// and s->implied follow it). 2 a row was lifted, 1
// bounds tightened or c fixed, 0 nothing changed (also when either matrix
// copy has no room for the entry), 3 a fixing's postsolve record failed.
int probe_singleton_lifting(predata *pd, presize *ps, const probe_lift_fact &f, int level,
                            std::vector<int> *fixed, probe_scratch *s = nullptr);
// The variable-bound rows of c that fact f (side u of binary y = f.j
// fixes c at 0) and the implications in s->relbits make redundant: a row
// R of c switched by a binary b and the row g of c switched by y imply
// each other through the implication between y and b; the implied one is
// deleted when a set-packing row already holds that implication, else
// rewritten into it (a row of several columns loses c instead). result 0
// nothing, 1 a row deleted, 2 a row rewritten or reduced; complete false
// when the scan stopped at a row it had handled (or could not use).
struct probe_vub_result {
  int result;
  bool complete;
};
probe_vub_result probe_vub_redundant(predata *pd, presize *ps, probe_scratch *s,
                                     const probe_lift_fact &f);
// Whether a set-packing row (or a class-6 row through its switch) holds
// the literal of y (1 - y when fj) together with that of b (1 - b when fb).
bool probe_gub_relation(const predata *pd, int y, int b, int fj, int fb);
// The first variable-bound row (class 12 or 19) of c switched by y that
// forces c to 0 when y = u (a class-12 row also needs ubc <= |a_y|); -1.
int probe_find_vb_row(const predata *pd, int y, int c, int u, double ubc);
// Range within which a side counts a column as fixed: max(feastol, 1e-8).
double probe_fixed_tol(const predata *pd);
// Adds coefficient a of column c to row r in both copies, in index order,
// with the row sums (c's bounds lb[c], ub[c], finite as the flags say),
// c's count and the size report following. Needs a free slot (a zero
// value or a dead member) in r's row storage and in c's column storage;
// false, nothing changed, when either is missing.
bool addnew_aij(predata *pd, presize *ps, int c, int r, int lbfin, int ubfin, double a,
                const double *lb, const double *ub);

// Row lifting of probed column j (integer bounds [lo, hi] before the
// probe) while its up side [lo + 1, hi] (up_side) or down side [lo, hi - 1]
// is in force: over the rows the side touched, the slack the side leaves
// moves into j's coefficient (new entries of j are queued and inserted
// together), and rows that the side satisfies only by pushing columns to
// their other bound become implication rows. s->jinfo's nlift counts the
// new entries wanted (0: this call only counts them); s->liftlvl 0 only
// marks PROBE_LIFT_DENIED for changes of j's coefficient. 0 nothing
// changed, 1 rows changed in place, 2 new entries were inserted (or a row
// was rewritten).
int probe_row_lifting(predata *pd, presize *ps, probe_scratch *s, int j, int lo, int hi,
                      bool up_side);
// Bounds of column k before the side in force (row lifting keeps
// s->stackpos current while it runs).
double probe_saved_lb(const predata *pd, const probe_scratch *s, int k);
double probe_saved_ub(const predata *pd, const probe_scratch *s, int k);
// Set-packing rewrites of row r for binary j while the up side (up) or
// the down side is in force. Substitution: the free binaries of a mixed
// or integer row without j, all in one set-packing row with j's literal
// the side makes 0, are replaced by j (3y1 + 3y2 + 2z <= 3 with y1 + y2 <=
// x_j and z = 0 on the up side becomes 3x_j + 2z <= 3). Merging: a
// set-packing row without j whose literals the side fixed at 0 is deleted
// when a set-packing row through j holds all of them. 1 the model
// changed, else 0.
int probe_gub_substitution(predata *pd, presize *ps, probe_scratch *s, int j, bool up, int r);
int probe_gub_merge(predata *pd, presize *ps, probe_scratch *s, int j, int r);
// After a visit of binary j: its set-packing rows flagged ROWF_GUB_GAINED
// (the flag is cleared) are compared with its other set-packing rows. A
// row whose literals another holds goes (an equation covered by a row
// fixes that row's other literals to 0 and the row goes); a pair that
// differs in one literal is completed through that literal's rows. Fixed
// columns go to *fixed. 0 nothing, 1 changed, 3 a postsolve record failed,
// PRESOLVE_PASS_INFEASIBLE when a literal to be fixed at 0 is fixed at 1.
int probe_scan_gub_flag(predata *pd, presize *ps, probe_scratch *s, int j, std::vector<int> *fixed);
// Binary j's two-member set-packing rows L + lit(y) <= 1 merge into the
// class-6 rows switched by y that hold |a| unit literals with switch
// weight |a|: L joins such a row, the switch grows to |a| + 1, and the
// two-member row goes. 1 something changed, else 0.
int probe_class6_lifting(predata *pd, presize *ps, int j);
// Set-packing lifting from the implications of the probe of binary j
// just made (s->relbits of the columns listed): a set-packing inequality
// without j whose every literal one value of j forces to 0 takes j's
// literal for that value (x_a + x_b <= 1 with x_j = 1 forcing x_a = x_b =
// 0 becomes x_a + x_b + x_j <= 1) when a set-packing row of j then becomes
// implied, which goes, or with s->gubsw set anyway; a candidate that a
// set-packing row of j already covers goes instead. Entries are added only
// within the free entries of both copies at entry. 1 something changed.
int probe_gub_lifting(predata *pd, presize *ps, probe_scratch *s, int j,
                      const std::vector<int> &cols);
// Room for lifting before the sweeps: each listed integer index whose
// column is active gets min(nlift - 1, cap) empty entries (st->info), each
// live row its st->rowlift (capped at total / (m + 1) + 3 when the rows
// want more than twice what the columns got); both copies keep 1000 free
// entries behind. 1, or 0 when a matrix cannot grow.
int probe_insert_empty_spaces_a(predata *pd, const probe_state *st, const std::vector<int> &list,
                                int cap);
// Room for set-packing lifting: every active binary of list[from..] gets
// share empty entries, every live set-packing row max(total / (rows + 1),
// 20) (capped at the rows' total / (rows + 1) + 3 when they would get more
// than twice the columns' total and either the share exceeds 20 or the rows
// are fewer than twice the binaries served). 1, or 0 when a matrix cannot
// grow.
int probe_insert_empty_spaces_a_bin(predata *pd, const std::vector<int> &list, size_t from,
                                    int share);
// Room for singleton liftings: 4 empty entries for every active
// continuous or general-integer column with fewer than 2 free slots, 100
// for every live tight variable-upper-bound row (class 19) and 2 for every
// live row of a binary and one other column (class 12). 1, or 0 when a
// matrix cannot grow.
int probe_insert_empty_spaces_nonbin_a(predata *pd);
// Free slots (zero values or dead members) of row r and of column c.
int probe_row_free(const predata *pd, int r);
int probe_col_free(const predata *pd, int c);
// Two-branch lifting of binary j while side up (x_j = 1) or the down side
// is in force: j's set rows whose literal of j the side makes 0 have j's
// literal 1 on the other side. A binary the side fixes with its literal 0
// in such a row is fixed for good (appended to s->fixed, with what that
// settles in its own set rows); in another row of a member k the slack
// the side leaves with k at its other-side value moves onto j and k
// (x_j + x_k <= 1, down side: 3x_k + 2x5 + x6 <= 5 becomes
// x_k + 2x5 + x6 - 2x_j <= 3). s->liftlvl 0 only marks PROBE_LIFT_DENIED.
// 0 nothing, 1 columns fixed for good, 2 rows lifted, 3 a postsolve record
// failed; *reduced 1 when a lifting removed an entry.
int probe_two_branch_lifting(predata *pd, presize *ps, probe_scratch *s, int j, bool up,
                             int *reduced);
