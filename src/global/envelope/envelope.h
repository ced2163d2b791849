// Tangent, secant and envelope rows of functions given as code. A function
// y = f(x) (or f(x1..xn)) is a code range [start, end) of one of the model's
// instruction lists (list 0 objectives, 1 constraints); it is evaluated by
// the interpreter at the model's start point with the argument entries
// replaced, and every builder puts the start values back before it returns.
// Rows are pushed onto the instruction constraint list (and, for the cut
// builders, also added to a target model's linear data) in the form
// "y - (line) {type} 0".
//
// Conventions:
// - Types: 'G' y on or above the line, 'L' on or below, 'E'. A sense or
//   convex flag of 1 means convex: tangents 'G', secants 'L'; anything else
//   concave: tangents 'L', secants 'G'.
// - Tolerances FLTTOL and BOXTOL are the model's ZQ_DPARAM_GOP_FLTTOL and
//   ZQ_DPARAM_GOP_BOXTOL.
// - A row that fails an acceptance limit (values beyond 1e29, tangent
//   slopes outside [2^-52, 1e22], secant slopes beyond 1e19, planes with
//   corner values beyond 1e15) is not written; the call still succeeds.
// - Evaluation results 2019 and 11 mean "no row here": the operation ends
//   with 0. Every other error is returned; rows already written stay.
#pragma once

#include "instruct/store.h"

// ---- one-variable rows (tangent_rows.cpp) --------------------------------------
// lo <= |v| <= hi.
bool chk_mgn(double v, double lo, double hi);
// y - f0 - m (x - x0) {type} 0.
int BuildTangentCons(Equation &list, NumberTable &nums, int y, int x, char type, double tol,
                     double x0, double f0, double m);
// y - t x - (x2 f1 - x1 f2) / (x2 - x1) {type} 0, t the chord's slope; no row
// unless |x2 - x1| > min_width.
int BuildSecantCons(Equation &list, NumberTable &nums, int y, int x, char type, double min_width,
                    double tol, double x1, double f1, double x2, double f2);
// The same tangent as a linear row of the model (1 on y, -m on x).
int AddTangentCons(ZQmodel *model, int y, int x, char type, double tol, double x0, double f0,
                   double m);
// One tangent cut at point[x] onto the target's lists and linear data.
int AddTangCuts(ZQmodel *target, ZQmodel *eval, int list, int start, int end, double *point,
                double lo, double hi, int y, int x, int sense);
// A point of [lo, hi] where f' equals `target` (secant-bracket search);
// 2019 after 100 candidates; nothing written when hi - lo <= BOXTOL.
int FindTangPt(ZQmodel *model, int list, int x, int start, int end, double *point, double lo,
               double hi, double target, double *value, double *slope);
// Tangents spread over [lo, hi] on 2^levels grid points refined by slope
// bisection, none within BOXTOL of `avoid`. Mode 0: rows onto the model's
// lists; mode 1: onto the target's lists and linear data; else no row.
int BuildTangentBnds(ZQmodel *model, ZQmodel *target, int y, int list, int x, int start,
                     double lo, double avoid, double hi, int end, char type, int levels, int mode);
// The tangent of f over [lo, hi] through the outside point (xp, yp): side 1
// convex, -1 concave, 0 none (xp inside, or no tangent point qualifies).
int FindPt2Tang(ZQmodel *model, int list, int x, int start, int end, int *side, double xp,
                double yp, double lo, double hi, double *tp, double *m);
// That line and bow cuts over the rest of the interval.
int BuildPt2TangCuts(ZQmodel *model, int y, int list, int x, int start, int end, double lo,
                     double hi, double xp, double yp);

// ---- bow cuts and convex-concave envelopes (bow_cuts.cpp) ------------------------
// Tangents at the ends, the current point and spread between, and the
// secant, of a function convex (convex = 1) or concave over [lo, hi].
int BuildBowCuts(ZQmodel *model, int y, int list, int x, int start, int end, double margin,
                 double lo, double hi, int secant, int convex, int levels);
// The line through one end that touches f beyond the inflection point c.
int FindBndTang(ZQmodel *model, int list, int x, int start, int end, int side, double c,
                double lo, double hi, int kind, double *tp, double *ep, double *fe, double *m);
// Envelopes of a function whose curvature changes once at c; shape 0/2
// convex then concave, 1/3 concave then convex; parts 0 both, > 0 lower,
// < 0 upper.
int BuildConvexcaveEnvlp(ZQmodel *model, int y, int list, int row, int x, int start, double lo,
                         double hi, double c, int end, int shape, int parts);
// Unit secants between consecutive integers for an integer x.
int BuildIntLnrPwsCuts(ZQmodel *model, int y, int list, int x, int start, int end, double margin,
                       double lo, double hi, int secant, int convex, int levels);
int BuildIntLnrPwsBnds(ZQmodel *model, ZQmodel *unused, int y, int list, int x, int start,
                       double lo, double avoid, double hi, int end, char type, int levels,
                       int mode);
// The two unit-slope cuts at the integer point of an integer x.
int AddIntPwsCuts(ZQmodel *target, ZQmodel *eval, int list, int start, int end, double *point,
                  double lo, double hi, int y, int x, int sense);

// ---- several variables (multi_envelope.cpp) ---------------------------------------
// y - f0 - sum g_i (x_i - p_i) {type} 0.
int BuildMultiDimTangentCons(Equation &list, NumberTable &nums, int y, int n, const int *vars,
                             const double *point, float unused, double f0, const double *grad,
                             char type);
int BuildMultiDimTangentCuts(ZQmodel *model, int list, int start, int end, double *point, int y,
                             int n, const int *vars, const double *lower, const double *upper,
                             int sense);
int AddMultiDimTangCuts(ZQmodel *target, ZQmodel *eval, int list, int start, int end,
                        double *point, int y, int n, const int *vars, const double *lower,
                        const double *upper, int sense);
// The plane through the n + 1 cumulative corners of the box; a singular
// system (a variable with equal bounds) gives no plane and 0.
int BuildMultiDimSecantCons(ZQmodel *model, int list, int start, int end, int y, int n,
                            const int *vars, const double *lower, const double *upper, int sense);
// Tangent planes at the lower corner, upper corner, center and the point
// (when given), then the secant plane.
int BuildMultiDimEnvelope(ZQmodel *model, int list, int start, int end, const double *point, int y,
                          int n, const int *vars, const double *lower, const double *upper,
                          int sense);
// The two planes of a triangulation of the corner values f_ll, f_lh, f_hl,
// f_hh of a rectangle: a lower envelope when `lower` is set. The diagonal is
// chosen so that each plane lies on the bounding side of the fourth corner
// too: for a function convex over the rectangle an upper plane on or above
// all four corners is above it everywhere (the mirror for a concave function
// and lower planes).
int Build2DCornerEnvlp(Equation &list, NumberTable &nums, double x_lo, double x_hi, double y_lo,
                       double y_hi, double f_ll, double f_lh, double f_hl, double f_hh, int z,
                       int x, int y, int lower);
// -1, 1 or 0: ascending order of doubles.
int compare_pt_sort(const void *a, const void *b);

// ---- shared by the builders (envelope_eval.cpp) ------------------------------------
// f (and f' with slope given) at x = v, the start value put back after.
int envelope_eval(ZQmodel *model, int list, int x, int start, int end, double v, double *value,
                  double *slope);
// 2019 and 11: the row is missing, not an error.
inline bool envelope_missing(int rc) { return rc == 2019 || rc == 11; }
double envelope_flttol(const ZQmodel *model);
double envelope_boxtol(const ZQmodel *model);
