// Gomory and mixed-integer rounding cuts of one row, and the row slicing
// that runs the row-based cut generators on one row.
//
// A row handed to these generators is first brought to a normal form in
// which every term is a variable running from 0 to a range (setup_lval);
// the cut found on that form is mapped back to the caller's columns
// (undo_lval). The Gomory/MIR formula (gen_gomory_cut) turns such a row
// into a greater-or-equal cut: it complements terms, picks a scale, rounds
// the scaled row (integer-like terms rounded up, continuous terms divided by
// the fraction of the right-hand side) and keeps the most violated of a few
// scale trials. The arithmetic of the rounding (round-ups with tolerances,
// coefficient computation per scale, the scale choices) is exposed through
// mir_row so the unit tests can pin it.
//
// Columns live in the extended space of the cut code: an index below ncols
// is a structural column, ncols + i the slack of model row i, ncols + m + k
// the slack of pooled cut k. Nothing here allocates: the work space is the
// caller's.
#pragma once

#include <cmath>

#include "mip/cuts/cuts.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"

// std::fmax and std::fmin inline for the per-term loops of the row
// generators (the library's versions are calls): the larger (smaller)
// operand, the second one when they compare equal (as the x86-64 library
// answers on a tie of zeros), and the library's own answer when one of them
// is NaN.
inline double cut_fmax(double a, double b) { return a > b ? a : (b >= a ? b : std::fmax(a, b)); }
inline double cut_fmin(double a, double b) { return a < b ? a : (b <= a ? b : std::fmin(a, b)); }

// ---- Rows shifted to bounds ---------------------------------------------------------------
// Brings a row to the normal form over lb/ub (lb, x, a and *rhs change in
// place); ranges get the term ranges when given. With negate set, slacks of
// 'G'/'N' model rows and 'G' pooled cuts change sign. ncols -1: every index
// is structural. Returns 1 when every term could be shifted, else 0.
int setup_lval(const bnbdata *bnb, double *lb, const double *ub, double *x, double *ranges,
               double *rhs, double unused, int nterms, const int *ind, double *a, int negate,
               int ncols);
// Maps a cut over the normal form back to the unshifted columns (the caller
// has put the lower bounds and the point back first).
void undo_lval(int ncols, int m, const double *lb, const double *ub, void *unused, double *rhs,
               int nterms, const int *ind, double *c, const int *rowtype, ZQmodel *model, int);
// Drops from a finished cut the terms of columns at lower bound 0 (that only
// help) and replaces columns at upper bound 1 by the bound.
void reduce_cuts_nnz(const bnbdata *bnb, int sense, double *rhs, int nterms, const int *ind,
                     double *c, double unused, const double *x, const double *lb,
                     const double *ub, const double *slack);
// Sense of pooled cut k ('L', 'G', 'E', 'N'; 'L' when the pool has no such cut).
char cut_pool_sense(ZQmodel *model, int k);

// ---- Violation measure --------------------------------------------------------------------
// Normalised violation of a row (positive: the point violates it); shifted:
// the rhs and the point are relative to lb.
double zqcoff3(int nnz, int sense, const double *coef, const double *x, const double *slack,
               const double *lb, double rhs, const double *ub, const int *ind, double *out,
               int normalize, int shifted, const bnbdata *bnb);

// Coefficient reduction of a candidate row (dir +1 <=, -1 >=; mode 0 drops
// every eligible raising term, mode 2 only those at their lower bound within
// tol). coef and *rhs change in place; colpos (or null) gets -(n + 2) for
// dropped continuous columns. 0 when the row is refused, else the
// coefficient changes plus *ndropped.
int coef_red_cons(const bnbdata *bnb, const double *lb, const double *ub, const double *x,
                  const double *slack, int nnz, int dir, double tol, const int *ind, double *coef,
                  double *rhs, int *colpos, int *ndropped, int mode);

// ---- Arithmetic of the rounding --------------------------------------------------------------
// std::trunc of a value through the integer conversion where that is
// exact and gives the same zero (a nonnegative value below 2^52), the
// library call elsewhere.
inline double mir_trunc_nonneg(double v) {
  if (v >= 0 && v < 4.5e15) return static_cast<double>(static_cast<long long>(v));
  return std::trunc(v);
}
// Round-up of beta with tolerance t (beta itself at 1e8 and beyond). Here
// and in mir_tau and mir_nu inline: the scale loops of the rounding ask
// them several times a trial.
inline double mir_round_up(double beta, double t) {
  if (std::fabs(beta) >= 1e8) return beta;
  if (beta >= 0) return mir_trunc_nonneg(1 - t + beta);
  return -mir_trunc_nonneg(std::fabs(beta - t));
}
// Coefficient round-up with tolerance d.
double mir_coef_round_up(double g, double d);

// The working row of the rounding: >= row over shifted terms (a complemented
// term has its index stored as ~column).
struct mir_term;

struct mir_row {
  // Row
  int n;                // terms
  int *ind;             // [n] column, or ~column when complemented
  double *a;            // [n] coefficients of the >= row
  const double *u;      // [n] term ranges (1e30 unbounded)
  // Point
  const double *x;      // by column
  const double *lb;     // by column, or null (then the value is x)
  const double *slack;  // by model row then pooled cut, or null
  // Context
  const bnbdata *bnb;   // integer map, column flags, tolerances
  const cutgenar *cg;   // implied variable bounds and current bounds, or null
  int ncols;            // structural columns
  double eps;           // rounding tolerance
  double P;             // magnitude of the row (max |b|, largest |a|)
  int fracflag;         // fractional-row flag
  // Per-term facts of the plain columns, read once per call (or null: then
  // every reading goes to the column arrays).
  const mir_term *term = nullptr;
  // Set by every complementing and cleared by the passes that take every
  // mark back: while it is clear no index is complemented.
  bool marked = false;
};

// What the rounding steps read of a term's plain column again and again:
// its shifted value, whether it is integer-like, and for a structural
// column its current bounds and active implied variable upper bound. None of
// it changes while one row is worked on; complementation changes only the
// term's sign and its reading as u - y.
struct mir_term {
  double y;        // shifted value before complementation
  double lb, ub;   // current bounds of a structural column (0 otherwise)
  double vub;      // mir_vub_value of a structural column (0 otherwise)
  // The least positive value of a structural column (at least what its
  // positive values reach): vub when above 1, else for an integer column
  // the least positive value the search records for it when above 1; 0
  // when neither is.
  double ival;
  bool intlike;    // mir_intlike
  bool has_vub;    // mir_has_vub of a structural column
  bool lb0;        // a structural column at lower bound 0
  bool split;      // lb0 with an ival above 1 (the implied-bound steps of the rounding)
};

// Fills t[0..r.n) from the row's plain columns (r.term is not read).
void mir_fill_terms(const mir_row &r, mir_term *t);

// Shifted value of term j before complementation.
double mir_shifted_value_plain(const mir_row &r, int j);
inline double mir_shifted_value(const mir_row &r, int j) {
  return r.term ? r.term[j].y : mir_shifted_value_plain(r, j);
}
// Value of term j in the row's current form (u - y when complemented).
inline double mir_value(const mir_row &r, int j) {
  const double y = mir_shifted_value(r, j);
  return r.ind[j] < 0 ? r.u[j] - y : y;
}
// The rounding loops ask these of every term many times over: with the
// term facts at hand they are read in place, without a call.
bool mir_intlike_plain(const mir_row &r, int j);
inline bool mir_intlike(const mir_row &r, int j) {
  return r.term ? r.term[j].intlike : mir_intlike_plain(r, j);
}

// The integer-like test of cut_col_intlike over the arrays themselves, for
// loops that take them once.
inline bool col_intlike_in(int k, int map_cap, const int *intmap, int ncols,
                           const int *colflags) {
  return (k < map_cap && intmap[k] >= 0) || (k < ncols && colflags && (colflags[k] & 8));
}
// Column k (or row index k - n beyond the columns) as the row generators
// see it: integer-like when it is an integer column of the search or a
// continuous column marked implied-integer; its value is the distance from
// the lower bound at x, or the magnitude of the row's slack.
inline bool cut_col_intlike(const search_view &sv, int k) {
  return col_intlike_in(k, sv.ip->map_cap, sv.ip->intmap, sv.lp->n, sv.lp->colflags);
}
inline double cut_col_value(const search_view &sv, int k, const double *x, const double *lb,
                            const double *slack) {
  if (k < sv.lp->n) return x[k] - lb[k];
  return slack ? std::fabs(slack[k - sv.lp->n]) : 0.0;
}
// Whether structural column k (lower bound 0) has an active implied variable
// upper bound: one binary bounding it from both sides, not marked off. The
// caller has checked that cg holds both link arrays.
inline bool cut_vub_linked(const cutgenar &cg, int k) {
  const int l = cg.ivlb_link[k];
  return l >= 1 && cg.ivub_link[k] == l && !(cg.col_flags[k] & 2);
}
// Active implied variable upper bound of structural column c (lower bound
// 0, one binary bounding it from both sides) and its bound value, the least
// positive value the column takes (0 when it has none).
bool mir_has_vub(const mir_row &r, int c);
double mir_vub_value(const mir_row &r, int c);
// Rounding tolerance min(9e-4, max(1, s) eps).
inline double mir_tau(const mir_row &r, double s) {
  return cut_fmin(9e-4, cut_fmax(1.0, s) * r.eps);
}
// Violation tolerance at scale delta.
inline double mir_nu(const mir_row &r, double delta) {
  const double s = std::fabs(r.P) / delta;
  const double epsmin = cut_fmax(r.eps, 1e-4);
  if (r.fracflag || r.P / delta >= 1e6) return cut_fmin(9e-4, cut_fmax(1.0, s) * epsmin);
  return cut_fmin(9e-4, cut_fmax(1.0, s) * epsmin / 100);
}
// Scaled violation of a cut sum c v (sense) rhs over the row's terms.
double zqcoff_lval(const mir_row &r, int sense, const double *c, double rhs);

struct mir_scales {
  double ratio_max;  // largest new/previous coefficient ratio
  double ratio_min;  // smallest ratio
  double raise;      // scale that lowers a positive coefficient by one
  double lower;      // scale that lowers a negative coefficient by one
};
// Coefficients of the rounded cut at scale delta with fraction f (c holds
// the previous trial on entry). ucont: 0 continuous negatives dropped, 1
// divided like the positives, 2 every continuous term dropped.
void cal_coef_cut(const mir_row &r, double delta, double cap, double f, int first, int ucont,
                  double *c, mir_scales *sc, bool want_ratios);
// cal_coef_cut that also returns zqcoff_lval(r, -1, c, rhs) of the new
// coefficients, summed along the same walk.
double cal_coef_cut_viol(const mir_row &r, double delta, double cap, double f, int first, int ucont,
                         double *c, mir_scales *sc, bool want_ratios, double rhs);

// The coefficient walks of one rounding call, which tries several scales
// over the same row, cap and continuous treatment into the same trial
// array. The first walk reads which terms take part and the parts of their
// coefficients that no scale changes (caps, implied-bound values, values at
// the point); the later walks visit only those terms. Terms that never take
// part get their zero on the first walk, so nothing else may write the
// trial array between two walks. The results are cal_coef_cut's and
// cal_coef_cut_viol's. A row without term facts takes the plain calls.
struct mir_walk_term;
class mir_walks {
 public:
  mir_walks(const mir_row &r, double cap, int ucont, double *c)
      : r_(r), cap_(cap), ucont_(ucont), c_(c) {}
  void coef(double delta, double f, int first, mir_scales *sc, bool want_ratios);
  double coef_viol(double delta, double f, int first, mir_scales *sc, bool want_ratios, double rhs);

 private:
  void read_terms();
  bool walk(double delta, double f, int first, mir_scales *sc, bool want_ratios, double vrhs,
            double *viol);
  const mir_row &r_;
  double cap_;
  int ucont_;
  double *c_;
  const mir_walk_term *t_ = nullptr;
  int nt_ = -1;  // terms kept, -1 before the first walk
};
// Whether the coefficients at scale delta2 improve the cut; *dr is the
// right-hand-side change on entry and the weighted gain on exit.
bool check_inc_scale(const mir_row &r, double delta2, double cap, const double *c, double *dr);
// First scale of an all-integer row with b > 0 and b <= 0.
double cal_scale_pos_rhs(const mir_row &r, int side, double b, double delta0);
double cal_scale_neg_rhs(const mir_row &r, int side, double b, double delta0);

// ---- The Gomory/MIR formula --------------------------------------------------------------------
// Cut of one row over shifted terms (sense +1: a <= row, -1: a >= row);
// *cut_sense gets 0 (none), -1 (>= cut) or +1 (<= cut, for a <= row). The
// cut uses the row's indices; a, ind and x are as on entry afterwards.
// facts: the row's term facts (mir_fill_terms over these ind, x and lb, cg's
// bounds), or null to have them read here.
void gen_gomory_cut(const bnbdata *bnb, const cutgenar *cg, int n, double *a, const double *x,
                    const double *slack, double rhs, double eps, double minviol, const double *lb,
                    int sense, const double *u, double *cut, double *cut_rhs, int *ind,
                    int *cut_sense, double *work, int work_len, int single_pass, int strict_cont,
                    const mir_term *facts = nullptr);
// gen_gomory_cut on a row already in >= form (a <= row's coefficients and
// right-hand side negated by the caller, who puts them back): *cut_sense
// gets 0 or -1, the cut in >= form. Here and in zqcred_ge and zqcgcd_ge
// facts must be at hand or null as the plain call takes them. hull_tested:
// the caller has taken the hull test the formula starts with (see
// point_in_row_hull) and found the point outside, so it is not taken again.
void gen_gomory_cut_ge(const bnbdata *bnb, const cutgenar *cg, int n, double *a, const double *x,
                       const double *slack, double rhs, double eps, double minviol,
                       const double *lb, const double *u, double *cut, double *cut_rhs, int *ind,
                       int *cut_sense, double *work, int work_len, int single_pass, int strict_cont,
                       const mir_term *facts, bool hull_tested = false);

// ---- Rounding drivers
// ---------------------------------------------------------------------------- State of one
// rounding: the trial coefficients (the caller's cut array), the best-cut array (or null: the last
// trial stays in `trial`, no success is reported) and the results.
struct mir_round {
  double *trial;   // [n] coefficients of the current trial
  double *best;    // [n] coefficients of the kept trial, or null
  int success;     // 1 when `best` holds a cut
  double rhs;      // right-hand side of the kept cut
  double scale;    // scale of the kept cut (or of the last trial)
  double mult;     // doubling multiplier in/out (1 for a fresh rounding)
  int sense;       // sense of the last trial (-1, or 0 when the rounding stopped)
  double cut_rhs;  // right-hand side of the last trial
  double viol = 0;  // scaled violation of the kept cut (zqcoff_lval, sense -1) when success
};
// All-integer rounding from scale delta0 (replay: repeat the doublings that
// o.mult counts, one trial only).
void round_int_row(const mir_row &r, double delta0, double b, double cap, mir_round &o,
                   int replay);
// The scale of the first trial of round_int_row from scale delta0 (no
// replay); false when the rounding stops before it (no cut).
bool round_int_first_scale(const mir_row &r, double delta0, double b, double *delta1);
// Whether every cut round_int_row (no replay, with a kept trial) can make of
// r from the first trial scale delta1, with coefficient cap `cap`, is proven
// not violated at the point after the mapping back and the division by the
// common divisor, with a margin that covers the rounding of the sums. False
// when not proven (the term facts are needed).
bool int_rounding_unviolated(const mir_row &r, double b, double cap, double delta1);
// What the pre-checks of the mixed rounding sum over the terms with |a|
// above 1e-12 and a positive range: A = b less a u over the positive
// integer-like terms (-1e30 unbounded), ab = b plus |a| u over the negative
// ones (1e30 unbounded), and over the negative continuous terms their count
// and sum of a v.
struct mir_cont_sums {
  double A, ab, ac;
  int nneg;
};
// Mixed rounding from scale delta0; E is the sum of a v over the continuous
// terms with a positive coefficient. sums (or null: summed here) are the
// pre-checks' sums over r and b when the caller took them.
void round_cont_row(const mir_row &r, double delta0, double b, double cap, double E, int side,
                    int strict, int prechecks, mir_round &o, const mir_cont_sums *sums = nullptr);

// ---- Generators of the row slicing
// ----------------------------------------------------------------- Each takes a row in normal form
// and writes its candidate over the row's own index list (term j of the cut is term j of the row),
// its right-hand side and its sense (0 none, -1 >=, +1 <=); the caller's coefficients and indices
// are as on entry afterwards.

// GCD cut; mark: int scratch of mark_len >= n entries. Here and in zqcred,
// facts (or null) are the row's term facts as gen_gomory_cut takes them.
void zqcgcd(const search_view &sv, int n, double *a, int sense, const double *u, double *c,
            double rhs, double unused, double *crhs, const int *ind, int *cut_sense,
            const double *x, const double *slack, const double *lb, int *mark, int mark_len,
            const mir_term *facts = nullptr);
// Whether the point of the facts violates the >= cut c, crhs as the
// slicing's scoring decides it: the sum -crhs + c y over the terms of |c|
// above 1e-10, in term order as zqcoff3 takes it, is negative (the scoring
// divides it by a positive scale and keeps a cut of positive score only).
inline bool cut_violated_at_facts(int n, const double *c, double crhs, const mir_term *facts) {
  double g = -crhs;
  for (int j = 0; j < n; ++j)
    if (std::fabs(c[j]) > 1e-10) g += c[j] * facts[j].y;
  return -g > 0;
}
// zqcgcd on a row already in >= form (see gen_gomory_cut_ge). With the
// facts it keeps only a cut the point violates (the slicing drops the others).
void zqcgcd_ge(const search_view &sv, int n, const double *a, const double *u, double *c,
               double rhs, double *crhs, const int *ind, int *cut_sense, const double *x,
               const double *slack, const double *lb, int *mark, int mark_len,
               const mir_term *facts);
// Coefficient-reduction cut (eps the closeness tolerance, 0.01 from the slicing).
// GUB tightening of a coefficient-reduced cut in >= form (coefficients c,
// negative ones standing for complemented terms, right-hand side b): a term
// of a GUB whose literal is the GUB's and whose coefficient reaches b - tol
// (|b| + 1) drops by the coefficients of the same GUB's opposite terms, which
// are all 1 whenever it is. 1 when a coefficient changed.
int zqcred_gub_tight(const search_view &sv, int n, const int *ind, double *c, double b, double tol,
                     const cutgenar *cg);
void zqcred(const search_view &sv, int n, double *a, const double *x, const double *slack,
            const double *lb, double rhs, double eps, double minviol, int sense, const double *u,
            double *c, double *crhs, int *ind, int *cut_sense, const cutgenar *cg,
            const mir_term *facts = nullptr);
// zqcred on a row already in >= form (see gen_gomory_cut_ge). With the
// facts it keeps only a cut the point violates, as zqcgcd_ge.
void zqcred_ge(const search_view &sv, int n, const double *a, const double *x, const double *slack,
               const double *lb, double rhs, double eps, double minviol, const double *u, double *c,
               double *crhs, int *ind, int *cut_sense, const cutgenar *cg, const mir_term *facts);
// Lifted cover cut of the binary terms of a row in normal form (sgn +1 <=,
// -1 >=); *sense +1/-1 with a violation above max(0.05, min_score), else 0.
// first_ws: n doubles; second_ws: L doubles (keys and the lifting table);
// iwork: 2n ints. Returns 0 when it did not try (too little room: K + 11 >=
// L - ceil(n/2) for K items), else 1.
int bnb_lift_cut(const search_view &sv, int n, const int *ind, double *a, double *c, double *crhs,
                 double rhs, double tol, double min_score, int *sense, const double *x,
                 const double *slack, const double *lb, const double *u, double *viol,
                 double *first_ws, double *second_ws, int L, int sgn, int ncols, int *iwork);
// Mixed-integer Gomory cut (>=, rhs 1 before mapping back) of an equality in
// normal form; *cut_sense -1 or 0. Needs an integer term in the row, or
// (cg given) one interior continuous term with an implied variable upper bound.
void gen_dis_gomory_cut_eq(const search_view &sv, int n, int *ind, double *a, double *c,
                           const double *x, const double *slack, double b, const double *lb,
                           const double *u, double *crhs, int *cut_sense, int ncols,
                           const cutgenar *cg = nullptr);
// Disjunctive cut of an equality in normal form from the arithmetic of its
// integer terms (divisor split, rounding or modular cut); *cut_sense -1 or 0.
// a is only read; c gets the cut; ind is restored before return.
void disjunk_intcoef_eq_row_cut(const search_view &sv, int n, int *ind, const double *a, double *c,
                                const double *x, const double *slack, double b, const double *lb,
                                const double *u, double min_score, double tol, double *crhs,
                                int *cut_sense, int ncols);
// Lattice cuts: a placeholder that never yields a cut.
void zqlatc(int n, int *cut_sense);

// ---- Row slicing --------------------------------------------------------------------------------
// Work areas of one slicing call (lengths in entries).
struct slice_work {
  double *ranges;   // term ranges, then room the lifting uses
  int ranges_cap;   // capacity of ranges
  double *cut;      // [>= nterms] candidate coefficients
  double *work;     // second double work array
  int work_len;     // its length
  int *iwork;       // int work (cover separation, GCD marks)
  int iwork_len;    // its length
};
// Slices one row (sense > 0 <=, < 0 >=) at x and leaves the best candidate
// in `best`, written back over the unshifted columns with the row's indices.
// eq_mode: 0 inequality, 1 equality row, 2 all-integer equality row. caller
// 1: the caller has run the knapsack covers of the raw row already (bit 8
// then only allows the lifting of the normal form).
// Returns 1 when best took a candidate of this row, else 0. The row, x and
// cg->col_lb are as on entry afterwards.
int bnb_zqlice2(int sense, double *a, double *x, const double *slack, int nterms, double rhs,
                double min_score, double tol, int *ind, const slice_work &w, int cut_level,
                int ncols, cut_ctx *ctx, best_cut *best, int eq_mode, int gomory_first, int row_ref,
                cutgenar *cg, int caller);
// Next face fa p + fb q >= fg of the integer points of A p + B q >= r after
// p = *k (A, B, r positive); 1 with *k moved on, or 0 (and *k = 0) at the end.
int cal_face_ge(int *k, double *fa, double *fb, double *fg, double A, double B, double r,
                double tol);
