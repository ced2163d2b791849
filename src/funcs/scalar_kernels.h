// Scalar kernels of the instruction-list operators: powers, composite
// operators, rounding, random numbers, probability and queueing functions.
//
// Calling convention: kernels with a mode compute derivatives in mode 2
// (directional derivative along the given operand tangents) and the value
// only in every other mode; they return 0, or 11 for a value that is undefined
// at the point. Derivative outputs may be null.
#pragma once

constexpr int kKernelDomainError = 11;

// ---- powers, composite operators, rounding, random numbers ----------------
int CalcPower(int mode, const double *numbers, double *value, double *d, double *dx, double *dp,
              double x, double p, double tx, double tp);
double ASinh(double x);
double ACosh(double x);
double ATanh(double x);
double PowerXN(int n, double x);
double CalcSignPower(double x, double p);
double CalcXPOWDIVAB(double x, double a, double b);
double xpowdivab_inflection_point(double a, double b);
double CalcLOGABEXPX(double x, double a, double b);
double CalcEXPMODIV(double x);
double CalcPowerUtility(double x, double r);
double CalcLMTD(double x, double y);
double CalcRLMTD(double x, double y);
int CalcLMTD_inverse(int selector, double *point, double target, double y, double lower,
                     double upper);
int is_fraction(double x);
int CalcRand(int mode, double *seed, double *value);
int CalcRound(double *value, double x, double digits);
int CalcRoundUp(double *value, double x, double digits);
int CalcRoundDown(double *value, double x, double digits);
// Integer part toward zero, snapping to the next integer away from zero when
// within a relative tolerance (EP_FLOOR).
int CalcFloor(const double *x, double *value, double *flag);
// Integer part rounded down (EP_INT): the same snap, but negative non-integral
// values go to the next integer below, so INT(-2.5) = -3 and INT(-2) = -2.
int CalcInt(const double *x, double *value, double *flag);

// Stable hyperbolic tangent and its first two derivatives for any |x|.
double zqi_tanh(double x);
double zqi_tanh_d1(double x);
double zqi_tanh_d2(double x);

// ---- probability and queueing ---------------------------------------------
double ZQerf(double x);
int CalcLogGama(int mode, const double *x, const double *tx, double *value, double *d);
int CalcPSNrml(const double *z, double *cdf, double *pdf, double *loss);
int CalcNormInv(int mode, const double *p, const double *mean, const double *sd, const double *tp,
                const double *tmean, const double *tsd, double *value, double *d);
int CalcPoisDis(int mode, const double *mean, const double *x, const double *tmean,
                const double *tx, double *cdf, double *loss, double *dcdf, double *dloss);
int CalcErlngLos(int mode, const double *a, const double *c, const double *ta, const double *tc,
                 double *value, double *d);
int CalcErlngBus(int mode, const double *a, const double *c, const double *ta, const double *tc,
                 double *value, double *d);
int CalcRFinSrc(int mode, const double *e, const double *S, const double *K, const double *te,
                const double *tS, const double *tK, double *value, double *d);
int CalcIFinSrc(int mode, int S, int r, double *value, double *d, double e, double K, double te);

// Integer part of a non-negative value, taken as the next integer when the
// fraction is at least 1 - 1e-10; 2147483647 at or beyond that value.
int funcs_int_trans(double x);

// ---- further distribution kernels and operator inverses ---------------------
int CalcRPTD(int mode, const double *x, const double *nu, const double *tx, const double *tnu,
             double *value, double *d);
int CalcIPTD(int mode, const double *x, const double *n, const double *tx, const double *tn,
             double *value, double *d);
int CalcRBinDis(int mode, const double *p, const double *n, const double *x, const double *tp,
                const double *tn, const double *tx, double *value, double *d);
int CalcIBinDis(int mode, const double *p, const double *N, const double *x, const double *tp,
                const double *tN, const double *tx, double *value, double *d);
int CalcRFDis(int mode, const double *d1, const double *d2, const double *x, const double *t1,
              const double *t2, const double *tx, double *value, double *d);
int CalcIFDis(int mode, int k1, int k2, double *value, double *d, double x, double tx);
int CalcRPCX(int mode, const double *x, const double *nu, const double *tx, const double *tnu,
             double *value, double *d);
int CalcIPCX(int mode, const double *x, const double *n, const double *tx, const double *tn,
             double *value, double *d);
int CalcRHypGeo(int mode, const double *N, const double *D, const double *n, const double *x,
                const double *tN, const double *tD, const double *tn, const double *tx,
                double *value, double *d);
int CalcIHypGeo(int mode, int n, double *value, double *d, double N, double D, double x, double tN,
                double tD, double tx);
int CalcExpoInv(int mode, const double *p, const double *mean, const double *tp,
                const double *tmean, double *value, double *d);
int CalcUnifInv(int mode, const double *p, const double *a, const double *b, const double *tp,
                const double *ta, const double *tb, double *value, double *d);
int CalcTriaInv(int mode, const double *p, const double *a, const double *c, const double *b,
                const double *tp, const double *ta, const double *tc, const double *tb,
                double *value, double *d);
int CalcErlngLos_Load_Inverse(double *point, double target, double servers, double lower,
                              double upper);
int CalcErlngLos_Server_Inverse(double *point, double target, double load, double lower,
                                double upper);
