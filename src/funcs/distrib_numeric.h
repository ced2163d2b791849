// Numerical routines shared by the probability distributions: log-gamma,
// log-beta, the regularized incomplete beta and gamma functions and their
// inverses, the standard normal quantile, the reverse-communication root
// finder and the distribution parameter check.
#pragma once

#include <cmath>

// Error codes of the distribution layer.
constexpr int kDistTypeInvalid = 2341;
constexpr int kDistScaleRange = 2342;
constexpr int kDistShapeRange = 2343;
constexpr int kDistProbInvalid = 2344;
constexpr int kDistNoDerivative = 2345;
constexpr int kDistSigmaInvalid = 2346;
constexpr int kDistValueInvalid = 2347;
constexpr int kDistParamsInvalid = 2348;
constexpr int kDistRootIterLimit = 2349;
constexpr int kDistArrayBounds = 2350;
constexpr int kDistNoLimitingPdf = 2351;
constexpr int kDistNoGenerator = 2352;
constexpr int kDistTruncated = 2353;
constexpr int kDistParamCount = 2355;

int ZQI_calcLogGama(double *result, double x);
int ZQI_calcLogBetaFunction(double *result, double a, double b);
int ZQI_calcRegIncompleteBetaFunction(double *result, double x, double a, double b);
double betain_(const double *x, const double *p, const double *q, const double *beta, int *fault);
double xinbta_(const double *p, const double *q, const double *beta, const double *alpha,
               int *fault);
double gamain_(const double *x, const double *p, const double *g, int *fault);
double ZQnormsinv(double p);
int rooter_(double *points, double *values, double *surrogates, int *flags);
int ZQI_checkContDistrib(int type, const double *params, int nparams);
void ZQI_writeToLogFile(const char *text);

// The bounded root search around rooter_: finds x in [lo, hi] with
// g(x) = target, starting from x0 and x1. eval(x, &value) returns a code and
// the function value. On return *root holds the root (or the last trial point
// with 2349 after 20000 unfinished steps); the code of the last evaluation is
// returned otherwise.
template <typename Eval>
int zqi_bounded_root(Eval eval, double target, double lo, double hi, double x0, double x1,
                     double *root) {
  double P[4] = {x0, x1, 0, 0}, V[4] = {0, 0, 0, 0}, S[4] = {0, 0, 0, 0};
  int F[4] = {0, 0, 0, 0};
  int code = 0;
  auto fill = [&](int i) {
    double x = P[i];
    if (x < lo) {
      F[i] = 0, S[i] = x - lo;
      return;
    }
    if (x > hi) {
      F[i] = 0, S[i] = x - hi;
      return;
    }
    double v = 0;
    code = eval(x, &v);
    V[i] = v - target;
    F[i] = V[i] > 0 ? 1 : -1;
    S[i] = V[i] > 0 ? x - lo : x - hi;
  };
  fill(0);
  fill(1);
  F[3] = 0;
  for (int calls = 1;; ++calls) {
    rooter_(P, V, S, F);
    if (F[3] == 0) {
      *root = P[0];
      return code;
    }
    if (calls >= 20000) {
      *root = P[0];
      return kDistRootIterLimit;
    }
    fill(0);
  }
}
