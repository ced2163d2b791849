// Helpers shared by the bound-tightening sources of the lpdata working
// record: the candidate search over a column's rows and the objective, and
// the confirmation that recomputes a doubtful source row from scratch. Not
// used outside src/mip/data/.
#pragma once

#include <cfloat>
#include <cmath>
#include <vector>

#include "mip/data/lpdata.h"
#include "mip/data/lpdata_internal.h"
#include "mip/data/lpdata_tighten.h"

namespace lpd {

// What a tightening call reads besides the column.
struct tig_ctx {
  lpdata *lp;
  const double *lb, *ub, *rhs;          // current real bounds and right-hand sides
  const int *intmap, *ilb, *iub;        // integer view (all three or none)
  const int *mask;                      // columns left out of recomputations, or null
  double A, B;                          // objective limits (A <= c x + f <= B when minimising)
  int with_obj;                         // use the objective as one more row
};

// The column whose bounds are sought.
struct tig_col {
  int j;          // column
  double l, u;    // its current bounds (integer bounds as doubles for integer columns)
  bool fl, fu;    // whether they count as finite
  bool integer;   // integer rules (fixed coefficient threshold, no tightening test)
  double objtol;  // objective threshold (1e-6 continuous, the caller's tol integer)
};

// Best implied bounds over the column's entries and the objective
// (candidates only; nothing confirmed).
void find_imply_bounds(const tig_ctx &c, const tig_col &col, lpdata_implied *out);
// Confirms or withdraws the candidates by recomputing doubtful sources.
void recal_new_bounds(const tig_ctx &c, const tig_col &col, lpdata_implied *r);
// True when no source of a column with both bounds finite can offer a bound
// beyond the column's own, by a margin far above the rounding of the
// candidate arithmetic: find_imply_bounds would then offer nothing that
// recal_new_bounds examines or a caller applies. False as well when a source
// would first be set up again (unsafe activity bounds), so that the full
// search does that as before.
bool column_quiet(const tig_ctx &c, const tig_col &col);

// For a 0/1 column under the integer rules (col.l == 0, col.u == 1): true
// when find_imply_bounds could offer no upper candidate below 1 and no lower
// one above 0 and would set no source up again. recal_new_bounds then
// examines nothing and the rounded bounds are the column's own, so the
// column's step of a sweep changes nothing and may be passed over. A test
// without divisions: false whenever a quotient could land on the wrong side.
bool column_settled_01(const tig_ctx &c, const tig_col &col);

// An own term above this size can cancel the digits of a stored sum it is
// taken out of.
constexpr double kHugeTerm = 1e8;

// Taking a huge own term back out of a stored activity sum cancels: the
// result keeps only the digits the huge sum had room for, and may come out
// on either side of the true value. Such a result is widened by the
// rounding it can carry (this slack), so the bound it gives stays valid.
[[gnu::always_inline]] inline double huge_term_slack(double sum, double own) {
  return std::fabs(own) > kHugeTerm ? 4 * DBL_EPSILON * (std::fabs(sum) + std::fabs(own)) : 0.0;
}

// Whether an entry |a| = aa of a row whose largest |a| is amax lies at or
// below the size from which the candidate looks take entries: 1e-8, and
// 1e-8 sqrt(amax) for a continuous column in a row with amax > 1. An entry
// above 1e-8 amax lies above the second as well (sqrt(amax) <= amax there,
// and rounding keeps that order), so the root is taken only for entries
// that small.
[[gnu::always_inline]] inline bool below_entry_floor(double aa, double amax, bool integer) {
  if (integer || !(amax > 1)) return aa <= 1e-8;
  if (aa > 1e-8 * amax) return false;
  return aa <= 1e-8 * std::sqrt(amax);
}

// The matrix and row arrays column_bounds_hold reads, taken once for a run
// of columns: the test writes none of them, and a sweep takes them again
// after any step that could move one (a column's full search).
struct hold_view {
  const int *starts, *idx;
  const double *val;
  const int *rowtype, *rowflags;
  const double *amax;
  const int *nnz, *nmin, *nmax;
  const double *minres, *maxres;
};

inline hold_view hold_view_of(const lpdata *lp) {
  const lmat *A = lp->acol;
  return {A->starts,   A->indices,   A->values,    lp->rowtype,    lp->rowflags,  lp->row_amax,
          lp->row_nnz, lp->row_nmin, lp->row_nmax, lp->row_minres, lp->row_maxres};
}

// The objective's part of column_bounds_hold (the objective taken as a row).
bool objective_bounds_hold(const tig_ctx &c, const tig_col &col);

// The rows' part of column_bounds_hold for column j with finite bounds
// l < u: the sums and quotients of find_imply_bounds' candidates for a
// column with both bounds finite (its own term counted on both sides), in
// their order of operations, with the entries the search passes over passed
// over here too. Inline: a sweep asks it of nearly every column.
[[gnu::always_inline]] inline bool rows_bounds_hold(const hold_view &v, int j, double l, double u,
                                                    bool integer) {
  for (int p = v.starts[j], e = v.starts[j + 1]; p < e; ++p) {
    const int i = v.idx[p];
    const double a = v.val[p];
    const int f = v.rowflags[i];
    if (a == 0.0 || v.rowtype[i] == LPD_ROW_FREE || (f & (ROWF_REMOVED | ROWF_NONLINEAR))) continue;
    if (below_entry_floor(std::fabs(a), v.amax[i], integer)) continue;
    if (f & ROWF_UNSAFE) return false;
    const int t = v.nnz[i];
    const bool pos = a > 0;
    if (v.nmin[i] == t) {  // a > 0: upper candidate, a < 0: lower one
      const double dmin = a * (pos ? l : u);
      const double q = (v.minres[i] + dmin + huge_term_slack(v.minres[i], dmin)) / a;
      if (pos ? !(q >= u) : !(q <= l)) return false;
    }
    if (v.nmax[i] == t) {  // a > 0: lower candidate, a < 0: upper one
      const double dmax = a * (pos ? u : l);
      const double q = (v.maxres[i] + dmax - huge_term_slack(v.maxres[i], dmax)) / a;
      if (pos ? !(q <= l) : !(q >= u)) return false;
    }
  }
  return true;
}

// True when every source of a column with both bounds finite (l < u) gives
// only candidates that keep to the column's bounds (upper ones at u or
// above, lower ones at l or below), computed as find_imply_bounds computes
// them, and no source would first be set up again: recal_new_bounds then
// examines nothing and the rounded bounds are the column's own, so a step
// of the column changes nothing. The test column_quiet makes with a margin,
// made here on the candidates themselves.
bool column_bounds_hold(const tig_ctx &c, const tig_col &col);

// What one sweep has learnt of its sources for 0/1 columns (bounds 0 and 1),
// so that column_quiet_01 reads a row once rather than once per column. Per
// row, pass[i] is the largest |a| found quiet (the row's largest coefficient
// when that was, so that one look settles the row) and loud[i] the smallest
// found not quiet; the objective likewise by |c_j|. The answers stand only while
// the activity bounds, flags and objective limits stay as they were: reset()
// at the start of a sweep, and forget_column() after a column that was not
// quiet (its search may set its rows up again and its new bounds move
// them and the objective; no other row changes, so what is known of the
// others stands). Only the rows written since the last reset are cleared
// (listed in touched).
// A sweep passes a 0/1 column over when it is quiet or settled, whichever
// it asks first. Where the memo does not answer, the quiet look goes first
// (it teaches the memo for the columns after) until it is seen to hold for
// hardly any column (rows that hold their columns exactly at 0 or 1, which
// the quiet look's margin refuses); then the settled look goes first, and
// every 32nd such column tries the quiet look first again. The counts are
// carried from sweep to sweep with the memo record; they choose an order
// only, never an answer.
struct look_odds {
  int tries = 0, hits = 0, since = 0;
  bool settled_first() {
    if (tries < 16 || hits * 16 >= tries) return false;
    if (++since < 32) return true;
    since = 0;
    return false;
  }
  void count(bool quiet) {
    ++tries, hits += quiet;
    if (tries == 64) tries /= 2, hits /= 2;
  }
};

struct quiet_memo {
  std::vector<double> pass, loud;
  std::vector<int> touched;  // rows whose pass or loud left the fresh state
  double obj_pass = -1.0, obj_loud = HUGE_VAL;
  look_odds odds;  // not reset: see look_odds
  void reset(int m);
  void forget_column(const lmat *A, int j);
};
// The look of column_quiet_01 from matrix entry p of the column on (the
// entries before it passed the memo).
bool column_quiet_01_from(const tig_ctx &c, const tig_col &col, quiet_memo &q, int p);

// Cost of column j as lpdata_cost_j gives it, the by-column copies read in
// place (a sweep asks it of every column).
inline double cost_of(const lpdata *lp, int j) {
  if (lp->obj_dense) return lp->obj_dense[j];
  if (lp->obj_ind && lp->obj_nnz > 0 && lp->obj_cost && j >= 0 && j < lp->obj_ncost)
    return lp->obj_cost[j];
  return lpdata_cost_j(lp, j);
}

// The cost of a column as cost_of gives it, cost_of's choice of copy made
// once: a sweep asks the cost of nearly every column, and the record's cost
// arrays stay where they are while it runs.
struct cost_view {
  const lpdata *lp;
  const double *v = nullptr;  // the copy cost_of reads in place, or null
  unsigned n = 0;             // columns it covers (all for the dense copy)
  explicit cost_view(const lpdata *l) : lp(l) {
    if (l->obj_dense) {
      v = l->obj_dense, n = ~0u;
    } else if (l->obj_ind && l->obj_nnz > 0 && l->obj_cost && l->obj_ncost > 0) {
      v = l->obj_cost, n = static_cast<unsigned>(l->obj_ncost);
    }
  }
  double operator()(int j) const { return static_cast<unsigned>(j) < n ? v[j] : cost_of(lp, j); }
};

// The matrix and memo arrays of column_quiet_01_at, taken once for a run of
// columns: the look writes neither, and a sweep takes them again after any
// step that could (a column's full search).
struct quiet_view {
  const int *starts, *idx;
  const double *val, *pass, *loud;
  unsigned rows;  // rows the memo has room for
};

inline quiet_view quiet_view_of(const tig_ctx &c, const quiet_memo &q) {
  const lmat *A = c.lp->acol;
  return {A->starts,     A->indices,    A->values,
          q.pass.data(), q.loud.data(), static_cast<unsigned>(q.pass.size())};
}

// The memo's part of column_quiet for a 0/1 column j (bounds 0 and 1,
// integer rules), the memo sized for the record's rows and v quiet_view_of
// the context and memo as they stand: kMemoQuiet when every entry (and the
// objective) passes it, kMemoLoud when the first entry that does not pass
// is one it knows loud (column_quiet_01_from's first look at it, which
// writes nothing), else the matrix entry column_quiet_01_from continues
// from (the column's end for the objective). A sweep asks it of nearly
// every column, and once the memo has seen the rows nearly every entry
// passes it.
constexpr int kMemoQuiet = -1, kMemoLoud = -2;
inline int column_quiet_01_look(const tig_ctx &c, int j, const quiet_memo &q, const cost_view &cost,
                                const quiet_view &v) {
  const int *idx = v.idx;
  const double *val = v.val, *pass = v.pass;
  const unsigned rows = v.rows;
  const int e = v.starts[j + 1];
  for (int p = v.starts[j]; p < e; ++p) {
    const int i = idx[p];
    if (static_cast<unsigned>(i) >= rows || !(std::fabs(val[p]) <= pass[i])) {
      if (static_cast<unsigned>(i) < rows && std::fabs(val[p]) >= v.loud[i]) return kMemoLoud;
      return p;
    }
  }
  // Without the objective as a row the cost is never read.
  if (!c.with_obj || std::fabs(cost(j)) <= q.obj_pass) return kMemoQuiet;
  return e;
}

// column_quiet for a 0/1 column through the memo: the look above, and
// column_quiet_01_from with the column make() gives where it stops.
template <class MakeCol>
inline bool column_quiet_01_at(const tig_ctx &c, int j, quiet_memo &q, const cost_view &cost,
                               const quiet_view &v, MakeCol make) {
  const int at = column_quiet_01_look(c, j, q, cost, v);
  if (at == kMemoQuiet) return true;
  if (at == kMemoLoud) return false;
  const tig_col col = make();
  return column_quiet_01_from(c, col, q, at);
}

inline bool column_quiet_01(const tig_ctx &c, const tig_col &col, quiet_memo &q) {
  return column_quiet_01_at(c, col.j, q, cost_view(c.lp), quiet_view_of(c, q),
                            [&col] { return col; });
}

}  // namespace lpd
