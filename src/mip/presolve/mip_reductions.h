// The integer presolve reductions that run on the working record: single-row
// classification, affine column substitution with the row gcd tests, the
// reductions of empty, singleton, forcing and redundant rows, doubleton
// equations and rows of two binaries. Each returns a pass status (see
// presolve_data.h) unless stated otherwise and pushes its postsolve records
// before it changes the working model.
#pragma once

#include "mip/presolve/presolve_kernel.h"

// ---- Row classification ----------------------------------------------------
// Class code of row i from its current state (codes as in lpdata_classify.h).
// *infeasible = -1 when the activity bounds prove the row cannot be met;
// *intflag gains bit 1 when every coefficient of the live non-fixed columns
// is integral within ztol (or the row has no entry).
int mip_rowclass_irow(predata *pd, const prepar *par, int *infeasible, int *intflag, int i);
int mip_rowclass_irow2(predata *pd, const prepar *par, int *infeasible, int *intflag, int i);
// Full pass: fixes columns whose bounds met (when st is given), packs the
// matrices, classifies every row and column. 0, or 3 when a fixing failed;
// *status receives the infeasibility report of the row classification.
int mip_rowclass(predata *pd, poststack *st, const prepar *par, presize *ps, int *colwork,
                 int *rowwork, int *status);

// ---- Affine substitution x_j = s + m x'_j and row gcd tests ------------------
// 0 done; 3 the postsolve push failed; 1 refused (an integer column with a
// factor that is not a nonzero integer); nothing changed unless 0.
int move_mul_j(predata *pd, int j, lpdata *lp, ipdata *ip, double *rhs, double *cost, double s,
               double m, double *lb, double *ub, int *colcnt, const prepar *par, poststack *st);
// 1 all integral-typed with integral coefficients, -1 an integral-typed
// column has a fractional coefficient, 0 otherwise. A null rgcd leaves the
// real common divisor out. A non-null ncont gets the number of live entries
// whose column is not integral-typed (0 for a nonlinear row).
int test_row_int_gcd(const lpdata *lp, const ipdata *ip, const int *colcnt, int *gcd, double *rgcd,
                     int i, double c, double e, int *count, const char *impint,
                     int *ncont = nullptr);
int test_row_int_gcd_bounds(const lpdata *lp, const ipdata *ip, const int *colcnt, int *gcd,
                            double *rgcd, int i, double d, double c, double e, int *count,
                            const char *impint, const double *lb, const double *ub, int skip);

// ---- Implied integers ------------------------------------------------------
// 2 every other term of row i is integral-typed with one common magnitude
// (*smallest), 1 integral multiples of the smallest, 0 otherwise; *count
// receives the number of implied-integer (impint) columns among them.
int test_row_int_data(const lpdata *lp, const ipdata *ip, const char *impint, const int *colcnt,
                      double *smallest, int i, double c, double e, int skip, int *count);
// Makes continuous column j integer (bounds rounded, registered, shifted
// to lower bound 0). 1 done, 0 not possible, -1 infeasible, 3 push failed.
int mip_make_j_int(int j, predata *pd, poststack *st, const prepar *par, presize *ps);

// Implied integer detection over the rows (mode 0 detect, 1 also shift and
// scale); impint holds n column marks then m row-slack marks, rowcnt one
// counter per row. max(1 bounds rounded, found + scaled), or 3.
int mip_find_ints_scale(predata *pd, poststack *st, const prepar *par, presize *ps, char *impint,
                        int *rowcnt, int *work, int mode);

// Structural test for the continuous columns the propagation left: the
// number of columns newly marked in impint; *status 0, or 3 when a push
// failed; *scaled 1 when a column was scaled.
int mip_zq_int_test(predata *pd, poststack *st, const prepar *par, presize *ps, char *impint,
                    int *rowcnt, int *work, int mode, int *scaled, int *status);

// ---- Singleton columns -----------------------------------------------------
// Runs the singleton-column reduction over the singleton columns k < jlimit
// of row i; rows that it removes are appended to removed. 0 or 1, or a
// status outside 0..2.
int mip_check_cols_in_row(int i, predata *pd, presize *ps, int cap, int *list, int *nremoved,
                          int *removed, int ignored, int jlimit);

// ---- Rows: empty, singleton, forcing, redundant ----------------------------
// -1 infeasible, 1 redundant, 0 undecided, from the activity sums of row i.
int mip_test_infeas_row(const lpdata *lp, int i, double feastol, double ztol);
// 1 row i was forcing and its columns were set, 0 not, 3 a push failed.
int mip_check_if_force_row(predata *pd, poststack *st, const prepar *par, presize *ps, int i,
                           double *savlb, double *savub, int *nchg, int *chglist, int mark);
// Examines the listed rows (rows[k] with coefficient coefs[k]); 0 nothing,
// 1 changed, -1 infeasible, 3 push failed, or a called routine's status
// outside 0..2.
int check_sing_rows(predata *pd, poststack *st, const prepar *par, presize *ps, int jskip,
                    int nrows, const int *rows, const double *coefs, double *savlb,
                    double *savub, int *nchg, int *chglist, int *list, int cap, int mark,
                    int maxlen, int mode);

// ---- Doubleton equations and binary doubleton rows -------------------------
// 2 negligible, 1 acceptable, 0 refuse: judges a coefficient x that a
// substitution would create in a row of len terms whose largest is amax.
int test_new_el(int len, double x, double amax, double tol, double tol2, double ratio);
// Eliminates one column of the doubleton equality r. 0 nothing, 1 bounds of
// the kept column tightened, 2 eliminated, -1 infeasible, 3 push failed.
int mip_eli_doubleton(predata *pd, poststack *st, const prepar *par, presize *ps, int r,
                      double *savlb, double *savub, int *list, int cap, int ignored, int dupcheck);
// Equality row r of two binaries (class 3 or 15) against the other set rows
// of both columns. 0 nothing, 1 changed, 3 push failed.
int mip_doubleton_sparse(predata *pd, poststack *st, const prepar *par, presize *ps, int r,
                         double *savlb, double *savub, int *marks, int cap);

// Aggregates the listed doubleton equalities with fill. marks: 2n ints;
// work: cap ints (cap >= n + 2m and >= 4m; at most (cap - 4m) / 4 fill
// records). 1 eliminated, 0 nothing, 2 a push failed.
int mip_elim_doubleton_cons(predata *pd, int *marks, int *work, int cap, const prepar *par,
                            poststack *st, presize *ps, const int *rows, int nrows);

// Aggregates the e implied equalities x_c = F x_w - r appended after the
// model's rows (row-wise copy only); their rowtype becomes 1 (dropped) or
// -1 (taken). marks: 2n ints. 1 eliminated, 0 nothing, 2 a push failed,
// -1 a row the substitutions left contradicts its right-hand side.
int mip_elim_impli_cons(predata *pd, lpdata *lp, ipdata *ip, double *lb, double *ub, double *cost,
                        double *rhs, int *colcnt, int *marks, double *work, const prepar *par,
                        poststack *st, presize *ps, int e);

// ---- Implied column bounds -------------------------------------------------
// Tightest bounds of column j implied by its rows (and by the objective
// under the cutoff when useobj is set); nothing is changed but source
// flags of drifted sums.
void mip_find_imply_bounds_cont(predata *pd, int j, int useobj, int *haslb, int *hasub,
                                double *newlb, double cutoff, double *newub, int *inlink,
                                int *onlycont);
// Rows only: 0, 2 lower tightened, 4 upper tightened, 6 both.
int best_bounds_j(const lpdata *lp, const ipdata *ip, const double *lb, const double *ub,
                  const double *rhs, int j, const int *skiprows, double *bestlb, double *bestub);

// ---- Column eliminator ----------------------------------------------------
// Substitutes columns out through equality rows (mode 1 light, 0 full).
// 0 nothing eliminated, 1 at least one elimination or fixing, 3 a push or
// fixing failed; *infeasible = 1 when an elimination proved infeasibility;
// *timestat is the time service's answer when it stopped the call. The
// bounds, costs, right-hand sides and counts are those of pd; the work
// arrays are not needed (the eliminator keeps its own).
int mip_eliminator(predata *pd, lpdata *lp, ipdata *ip, double *lb, double *ub, double *cost,
                   double *rhs, int *colcnt, int *iwork, double *rwork, const prepar *par,
                   prestate_rec *prs, presize *ps, const int *rowpref, const char *impint,
                   int allowvub, int mode, int compact, int maxfill, int *infeasible,
                   int sepcontlen, int *timestat);

// Duplicate two-term rows through column j (mip_dup_row_j.cpp): rows that
// another two-term row over the same two columns implies are deleted, two
// opposite rows without room become one equality. work holds cap ints
// (nothing is done below ncols + 1000); pairpos (per row) and colcount
// (per column) are optional zeroed arrays, zero again on return. The
// stack, parameters and bound copies are not used: nothing needs a
// postsolve record. 0 nothing, 1 rows changed, -1 infeasible.
int mip_check_j_dup_row2(predata *pd, int j, poststack *st, const prepar *par, presize *ps,
                         double *savlb, double *savub, int *work, int cap, int *pairpos,
                         int *colcount);

// ---- Duplicate singleton columns -------------------------------------------
// The singleton columns among the k listed ones that share a row: integer
// pairs with coefficient ratio +-1 and equal costs merge (record 8), a
// dearer one goes to a bound when the other can take over its share of the
// row; continuous ones (only with dlen >= 2 doubles per column of work)
// merge with an equal cost per unit of row activity and are fixed by the
// same dominance. The list is filtered in place. 0 nothing, 1 changed, 2 a
// row was eliminated, 3 push failed, -3 a dominance fix at an infinite
// bound (an unbounded direction).
int mippre_check_dup_sing(predata *pd, poststack *st, const prepar *par, presize *ps, int k,
                          int *list, double *dwork, int dlen);
// Whether column j's rows leave its bounds needed (*lo_needed, *up_needed
// 0 when the rows imply the bound or it is infinite), with the tightest
// implied bounds in *lo and *up (may be null; the column's own bound when
// no row implies one). Stale row sums are recomputed first.
void mip_relax_bounds(predata *pd, int j, int *lo_needed, int *up_needed, double *lo,
                      double *up);

// Record 8: column h merged with column k into c (stored ~c when flagged).
// 1 pushed, 0 no space.
int mip_store_post_dup_col(int h, int k, int c, int compl_flag, double lbh, double ubh,
                           double lbk, double ubk, double t, predata *pd);
