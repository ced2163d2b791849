// Interval enclosures of the instruction-list operators. An interval is a
// pair [lo, hi]; every enclosure writes its result through two pointers and
// rounds it outward; +-1e300 stands for an unbounded side.
#pragma once

// Lower bounds must go down and upper bounds up; rounding to nearest could leave the true value
// just outside the enclosure.
double interval_round_lo(double v);
double interval_round_hi(double v);

// arithmetic
void IntervalPlus(double *lo, double *hi, double al, double ah, double bl, double bh);
// The bounds cross over: the smallest difference is al - bh and the largest ah - bl, so [1,2] -
// [0,5] is [-4,2] before rounding.
void IntervalMinus(double *lo, double *hi, double al, double ah, double bl, double bh);
// With mixed signs any of the four corner products can be an extreme: [-2,3] * [-5,1] has 10, -2,
// -15 and 3, hence [-15,10].
void IntervalMultiply(double *lo, double *hi, double al, double ah, double bl, double bh);
// A divisor that reaches 0 makes the quotient unbounded, which is where the 1e300 convention
// matters.
void IntervalDivide(double *lo, double *hi, double al, double ah, double bl, double bh);
void IntervalNegate(double *lo, double *hi, double xl, double xh);
// Tighter than multiplying an interval by itself, which treats the two factors as independent:
// [-2,3] squared is [0,9], while the product rule gives [-6,9].
void IntervalSqr(double *lo, double *hi, double xl, double xh);
// Returns an int, unlike IntervalExp: an operand wholly below 0 has no real square root, and the
// two bounds alone could not tell that.
int IntervalSqrt(double *lo, double *hi, double xl, double xh);
void IntervalExp(double *lo, double *hi, double xl, double xh);
int IntervalLn(double *lo, double *hi, double xl, double xh);
int IntervalLog(double *lo, double *hi, double xl, double xh);
// The direction depends on the base: log of 8 is 3 for base 2 and -3 for base 0.5, and base 1 has
// no logarithm. A base interval around 1 therefore has no finite enclosure in general.
void IntervalLogb(double *lo, double *hi, double xl, double xh, double bl, double bh);
// When the operand contains 0 the lower bound is 0, not the smaller end: [-3,2] becomes [0,3].
void IntervalAbs(double *lo, double *hi, double xl, double xh);
void IntervalSign(double *lo, double *hi, double xl, double xh);

// elementary functions
void IntervalSin(double *lo, double *hi, double xl, double xh);
// The ends are not enough where a peak or trough lies between them: on [-1,1] both ends give 0.54,
// yet the maximum is 1 at 0.
void IntervalCos(double *lo, double *hi, double xl, double xh);
// The tangent has poles, so an operand such as [1,2], which contains pi/2, has an unbounded image.
void IntervalTan(double *lo, double *hi, double xl, double xh);
void IntervalASin(double *lo, double *hi, double xl, double xh);
void IntervalACos(double *lo, double *hi, double xl, double xh);
void IntervalATan(double *lo, double *hi, double xl, double xh);
// The angle jumps by 2*pi across the negative horizontal axis, so a box that touches both sides of
// it needs nearly the full range.
void IntervalATan2(double *lo, double *hi, double al, double ah, double bl, double bh);
void IntervalSinh(double *lo, double *hi, double xl, double xh);
void IntervalCosh(double *lo, double *hi, double xl, double xh);
void IntervalTanh(double *lo, double *hi, double xl, double xh);
void IntervalASinh(double *lo, double *hi, double xl, double xh);
void IntervalACosh(double *lo, double *hi, double xl, double xh);
void IntervalATanh(double *lo, double *hi, double xl, double xh);

// probability, queueing and finance
void IntervalPsn(double *lo, double *hi, double xl, double xh);
void IntervalPsl(double *lo, double *hi, double xl, double xh);
void IntervalNormSDist(double *lo, double *hi, double xl, double xh);
// Finite only for probabilities strictly between 0 and 1; an operand that reaches either end gives
// an unbounded side.
void IntervalNormSInv(double *lo, double *hi, double pl, double ph);
// The density peaks where x equals the mean, which may lie inside the box, so checking the corners
// alone would miss the maximum.
void IntervalNormPDF(double *lo, double *hi, double xl, double xh, double ml, double mh, double sl,
                     double sh);
// The value rises with x and falls with the mean, but its direction in the deviation depends on
// the sign of x minus the mean.
void IntervalNormCDF(double *lo, double *hi, double xl, double xh, double ml, double mh, double sl,
                     double sh);
void IntervalErf(double *lo, double *hi, double xl, double xh);
int IntervalLgm(double *lo, double *hi, double xl, double xh);
int IntervalLnx(double *lo, double *hi, double xl, double xh);
int IntervalLogx(double *lo, double *hi, double xl, double xh);
void IntervalPeb(double *lo, double *hi, double al, double ah, double bl, double bh);
void IntervalPel(double *lo, double *hi, double al, double ah, double bl, double bh);
void IntervalPps(double *lo, double *hi, double al, double ah, double bl, double bh);
void IntervalFpa(double *lo, double *hi, double al, double ah, double bl, double bh);
void IntervalFpl(double *lo, double *hi, double al, double ah, double bl, double bh);
void IntervalXEXPNAX(double *lo, double *hi, double al, double ah, double xl, double xh);

// powers, rounding, modulo, lists
int IntervalPower(double *lo, double *hi, double xl, double xh, double yl, double yh);
double RPowerXN(int which, double x, double n);
void IntervalSignPower(double *lo, double *hi, double xl, double xh, double pl, double ph);
// Floor never decreases, so the ends suffice: [1.2,3.7] gives [1,3].
void IntervalFloor(double *lo, double *hi, double xl, double xh);
void IntervalInt(double *lo, double *hi, double xl, double xh);
void IntervalRound(double *lo, double *hi, double xl, double xh, double dl, double dh);
void IntervalRoundUp(double *lo, double *hi, double xl, double xh, double dl, double dh);
void IntervalRoundDown(double *lo, double *hi, double xl, double xh, double dl, double dh);
void IntervalTrunc(double *lo, double *hi, double xl, double xh, double dl, double dh);
void IntervalMod(double *lo, double *hi, double al, double ah, double bl, double bh);
void IntervalWrap(double *lo, double *hi, double xl, double xh, double nl, double nh);
// The list forms take the lower and upper bounds as two parallel arrays, then n, and put the
// result pointers last, the reverse of the two-operand forms.
void IntervalSum(const double *l, const double *h, int n, double *lo, double *hi);
void IntervalAvg(const double *l, const double *h, int n, double *lo, double *hi);
// The minimum can lie inside the ranges: for [0,2] and [1,1] it is 0, reached at 1, although both
// ends of the first range give a positive deviation.
void IntervalStdev(const double *l, const double *h, int n, double *lo, double *hi);
// The lower bound is the largest of the lower ends, not the smallest: [1,4] and [2,3] give [2,4].
void IntervalMax(const double *l, const double *h, int n, double *lo, double *hi);
void IntervalMin(const double *l, const double *h, int n, double *lo, double *hi);

// comparisons, logic and set operations; 0 non-empty, 3 empty
constexpr int kIntervalEmpty = 3;
// The comparison tolerance of the point evaluation, 10^(k - 14) with k the
// integer part of log10 |v| (k = 0 for |v| <= 5e-15).
double interval_cmp_tol(double v);
// A comparison has three outcomes as an interval of truth values: [1,1] certain, [0,0] impossible,
// [0,1] undecided. Tolerance aside, [3,4] >= [1,2] is certain and [1,3] >= [2,5] is undecided.
void IntervalGtoreq(double *lo, double *hi, double al, double ah, double bl, double bh);
void IntervalGthan(double *lo, double *hi, double al, double ah, double bl, double bh);
void IntervalLtoreq(double *lo, double *hi, double al, double ah, double bl, double bh);
void IntervalLthan(double *lo, double *hi, double al, double ah, double bl, double bh);
// Two equal ranges do not prove equality: [2,3] against [2,3] stays undecided, because the
// operands may take different values in it.
void IntervalEqual(double *lo, double *hi, double al, double ah, double bl, double bh);
void IntervalNotequal(double *lo, double *hi, double al, double ah, double bl, double bh);
void IntervalOr(double *lo, double *hi, double al, double ah, double bl, double bh);
void IntervalAnd(double *lo, double *hi, double al, double ah, double bl, double bh);
// One pair cannot hold a gap, so the union of [0,1] and [4,5] has to be the hull [0,5].
void IntervalUnion(double *lo, double *hi, double al, double ah, double bl, double bh);
void IntervalNot(double *lo, double *hi, double xl, double xh);
void IntervalExtOr(const double *l, const double *h, int n, double *lo, double *hi);
void IntervalExtAnd(const double *l, const double *h, int n, double *lo, double *hi);
// While the condition may go either way, the result has to cover both branches; only a decided
// condition allows the enclosure of one.
void IntervalIf(const double *tol, double *lo, double *hi, double cl, double ch, double al,
                double ah, double bl, double bh);
// Disjoint operands such as [1,2] and [3,4] have no common point, so the returned code must be
// checked before the bounds are used.
int IntervalIntersect(double *lo, double *hi, double al, double ah, double bl, double bh);
// Only a cut at an end can shorten the range: [0,10] without [6,12] leaves [0,6], whereas taking
// out [4,6] leaves two pieces whose hull is again [0,10].
int IntervalExclude(double *lo, double *hi, double xl, double xh, double el, double eh);
// The vectors describe boxes, and a box is empty as soon as one component is. A union cannot
// become empty this way, which fits the void return of IntervalVectUnion.
int IntervalVectIntersect(int n, const double *al, const double *ah, const double *bl,
                          const double *bh, double *ol, double *oh);
void IntervalVectUnion(int n, const double *al, const double *ah, const double *bl,
                       const double *bh, double *ol, double *oh);
// The operands come by value and no bounds are written, so the returned int is the whole answer.
int IntervalOverlap(double al, double ah, double bl, double bh);
int IntervalRelation(double al, double ah, double bl, double bh);

// backward projections: operands narrowed in place; 0 consistent, 3 empty
int BackProjPlus(double *al, double *ah, double *bl, double *bh, double rl, double rh);
// From r = a - b follow a = r + b and b = a - r, each cut with the old range. With a = [0,10], b =
// [2,3] and r = [4,5], a shrinks to [6,8] and b stays.
int BackProjMinus(double *al, double *ah, double *bl, double *bh, double rl, double rh);
// If both b and r contain 0, a cannot be narrowed, since a * 0 = 0 holds for any a.
int BackProjMultiply(double *al, double *ah, double *bl, double *bh, double rl, double rh);
int BackProjDivide(double *al, double *ah, double *bl, double *bh, double rl, double rh);
int BackProjMod(double *al, double *ah, double *bl, double *bh, double rl, double rh);
int BackProjWrap(double *al, double *ah, double *bl, double *bh, double rl, double rh);
int BackProjLogb(double *al, double *ah, double *bl, double *bh, double rl, double rh);
int BackProjTrunc(double *al, double *ah, double *bl, double *bh, double rl, double rh);
// The preimage has two pieces, [-rh,-rl] and [rl,rh]. For r = [2,3], x = [-1,5] meets only the
// right one and becomes [2,3], while x = [-5,5] becomes [-3,3].
int BackProjAbs(double *xl, double *xh, double rl, double rh);
// Both signs of the root count: r = [4,9] turns x = [0,10] into [2,3]. An r wholly below 0 has no
// preimage.
int BackProjSqr(double *xl, double *xh, double rl, double rh);
int BackProjSqrt(double *xl, double *xh, double rl, double rh);
// The preimage is [ln rl, ln rh]; a result range with no positive value is inconsistent, and a
// lower end at or below 0 gives no lower limit for x.
int BackProjExp(double *xl, double *xh, double rl, double rh);
int BackProjLn(double *xl, double *xh, double rl, double rh);
int BackProjLog(double *xl, double *xh, double rl, double rh);
int BackProjLnx(double *xl, double *xh, double rl, double rh);
int BackProjLogx(double *xl, double *xh, double rl, double rh);
int BackProjSign(double *xl, double *xh, double rl, double rh);
// A result in [2,3] admits x from 2 up to, but not including, 4, so the upper end moves by a whole
// unit.
int BackProjFloor(double *xl, double *xh, double rl, double rh);
int BackProjInt(double *xl, double *xh, double rl, double rh);
// The constant c is passed by value and is not narrowed. BackProjPowerCX has the same signature,
// so mixing up the two compiles.
int BackProjPowerXC(void *ctx, double *xl, double *xh, double rl, double rh, double c);
int BackProjPowerCX(void *ctx, double *xl, double *xh, double rl, double rh, double c);
// No operand may exceed rh, and if just one can reach rl its lower end rises: with r = [5,6],
// [0,2] stays and [0,9] becomes [5,6].
int BackProjMax(int n, double *l, double *h, double rl, double rh);
int BackProjMin(int n, double *l, double *h, double rl, double rh);
// trigonometric and hyperbolic
int BackProjSin(double *xl, double *xh, double rl, double rh);
// The inverse repeats with each period, so only branches that meet the old range count: x = [0,3]
// with r = [-1,0] narrows to [pi/2,3].
int BackProjCos(double *xl, double *xh, double rl, double rh);
int BackProjTan(double *xl, double *xh, double rl, double rh);
int BackProjASin(double *xl, double *xh, double rl, double rh);
int BackProjACos(double *xl, double *xh, double rl, double rh);
int BackProjATan(double *xl, double *xh, double rl, double rh);
int BackProjATan2(double *ul, double *uh, double *vl, double *vh, double rl, double rh);
int BackProjSinh(double *xl, double *xh, double rl, double rh);
// The hyperbolic cosine is at least 1 and even, so r below 1 is inconsistent and otherwise both
// signs of x must be considered.
int BackProjCosh(double *xl, double *xh, double rl, double rh);
int BackProjTanh(double *xl, double *xh, double rl, double rh);
int BackProjASinh(double *xl, double *xh, double rl, double rh);
int BackProjACosh(double *xl, double *xh, double rl, double rh);
int BackProjATanh(double *xl, double *xh, double rl, double rh);
// comparisons, logic and special functions
int BackProjEqual(double *al, double *ah, double *bl, double *bh, double rl, double rh);
int BackProjNotequal(double *al, double *ah, double *bl, double *bh, double rl, double rh);
// A result known to be true caps a at bh and lifts b to al: a = [0,10] and b = [2,6] give a =
// [0,6]. An undecided [0,1] teaches nothing.
int BackProjLtoreq(double *al, double *ah, double *bl, double *bh, double rl, double rh);
int BackProjGtoreq(double *al, double *ah, double *bl, double *bh, double rl, double rh);
int BackProjLthan(double *al, double *ah, double *bl, double *bh, double rl, double rh);
int BackProjGthan(double *al, double *ah, double *bl, double *bh, double rl, double rh);
// A true result forces both operands to be true; a false one narrows an operand only when the
// other is known to be true.
int BackProjAnd(double *al, double *ah, double *bl, double *bh, double rl, double rh);
int BackProjOr(double *al, double *ah, double *bl, double *bh, double rl, double rh);
int BackProjExtAnd(int n, double *l, double *h, double rl, double rh);
int BackProjExtOr(int n, double *l, double *h, double rl, double rh);
int BackProjNot(double *xl, double *xh, double rl, double rh);
// The result bounds rl and rh stand between the two branches, not at the end as in the other
// projections. A branch that cannot meet them rules out its side of the condition.
int BackProjIf(const double *tol, char ctype, double *cl, double *ch, double *al, double *ah,
               double rl, double rh, double *bl, double *bh);
int BackProjPsn(double *xl, double *xh, double rl, double rh);
int BackProjPsl(double *xl, double *xh, double rl, double rh);
int BackProjLgm(double *xl, double *xh, double rl, double rh);
int BackProjNormSDist(double *xl, double *xh, double rl, double rh);
int BackProjNormSInv(double *xl, double *xh, double rl, double rh);
int BackProjErf(double *xl, double *xh, double rl, double rh);
int BackProjLogit(double *xl, double *xh, double rl, double rh);
int BackProjFpa(double *al, double *ah, double *bl, double *bh, double rl, double rh);
int BackProjFpl(double *al, double *ah, double *bl, double *bh, double rl, double rh);
int BackProjPel(double *al, double *ah, double *bl, double *bh, double rl, double rh);
int BackProjPeb(double *al, double *ah, double *bl, double *bh, double rl, double rh);
int BackProjPps(double *al, double *ah, double *bl, double *bh, double rl, double rh);
int BackProjXEXPNAX(double *al, double *ah, double *bl, double *bh, double rl, double rh);

// composite operators
void IntervalLMTD(double *lo, double *hi, double al, double ah, double bl, double bh);
void IntervalRLMTD(double *lo, double *hi, double al, double ah, double bl, double bh);
int BackProjLMTD(double *al, double *ah, double *bl, double *bh, double rl, double rh);
int BackProjRLMTD(double *al, double *ah, double *bl, double *bh, double rl, double rh);
void IntervalLogit(double *lo, double *hi, double xl, double xh);
void IntervalXPOWDIVAB(double *lo, double *hi, double xl, double xh, double al, double ah,
                       double bl, double bh);
int BackProjXPOWDIVAB(double *xl, double *xh, double *al, double *ah, double *bl, double *bh,
                      double rl, double rh);
// Start, target and limits come by value and the point goes through out, leaving the return value
// free, whereas CalcLOGABEXPX_InversePoint returns the point itself.
int CalcXPOWDIVAB_InversePoint(double *out, double start, double a, double b, double target,
                               double lower, double upper);
void IntervalLOGABEXPX(double *lo, double *hi, double xl, double xh, double a, double b);
int BackProjLOGABEXPX(double *xl, double *xh, double rl, double rh, double a, double b);
double CalcLOGABEXPX_InversePoint(double y, double a, double b);
void IntervalEXPMODIV(double *lo, double *hi, double xl, double xh);
int BackProjEXPMODIV(double *xl, double *xh, double rl, double rh);
int CalcEXPMODIV_InversePoint(double *out, double start, double target, double lower, double upper);
void IntervalPowerUtility(double *lo, double *hi, double xl, double xh, double rl, double rh);
int BackProjPowerUtility(double *xl, double *xh, double *rl, double *rh, double ul, double uh);
void CalcPowerUtility_InversePoint_c(double *out, double u, double r);
int CalcPowerUtility_InversePoint_e(double *inout, double u, double x, double rl, double rh);

// univariate polynomials (c[i] the coefficient of x^i)
double CalcUnivariatePolynomial(int n, const double *c, double x);
void CalcUnivariatePolynomial_interval(int n, const double *c, double *lo, double *hi, double xl,
                                       double xh);
// Evaluating term by term overestimates when x occurs more than once: x*(x - 1) on [0,1] gives
// [-1,0], but the true range is [-0.25,0].
void IntervalUnivariatePolynomial(int n, const double *c, double *lo, double *hi, double xl,
                                  double xh);
// The numbered forms take no n, so the number of coefficients read is fixed by the function called
// and c must be long enough for it.
void IntervalUnivariatePolynomial_2(const double *c, double *lo, double *hi, double xl, double xh);
void IntervalUnivariatePolynomial_3(const double *c, double *lo, double *hi, double xl, double xh);
void IntervalUnivariatePolynomial_4(const double *c, double *lo, double *hi, double xl, double xh);
int linear_equation_root(double *roots, double a, double b);
// A negative b^2 - 4ac leaves no real root: a = 1, b = 0, c = 1 gives -4. Otherwise up to two
// roots need room in the array.
int quadratic_equation_root(double *roots, double a, double b, double c);
// A cubic has up to three distinct real roots, so the caller's array needs room for three.
int cubic_equation_root(double *roots, double a, double b, double c, double d);
