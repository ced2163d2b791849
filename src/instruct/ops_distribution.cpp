// Distribution operators: cumulative probabilities, quantiles and densities
// of two, three and four operands. Every member is one row of a table: the
// kernel of its value with the order in which the operands become kernel
// arguments, the density (and for discrete quantiles the cumulative kernel)
// that its analytic partials use, the probability guard of its quantile
// derivatives, one partial rule per operand, and the clamps that bring
// constant operands into the kernel's domain when a row is folded. Partials
// without a closed form are difference quotients with the relative step
// 1e-7 (unit differences for integer degrees of freedom). A failing kernel
// call ends the run with the domain status (1e30 written), except that a
// normal quantile or density the parser cannot fold is only counted; a
// negative result of a two-operand member other than the t quantile is
// counted as a violation and the run goes on. These members have no second-order rule:
// a Hessian beyond the first-order chain rule answers 2029.
#include <array>
#include <cmath>
#include <iterator>

#include "funcs/distributions.h"
#include "instruct/exec_ops.h"

namespace {

using Kern = int (*)(double *out, const double *a);

// Clamps of constant operands in form analysis.
enum Clamp : unsigned char {
  kNone,     // as it stands
  kUnit,     // into [0, 1]
  kNeg0,     // negative -> 0
  kPos7,     // <= 0 -> 1e-7
  kProb1,    // <= 0 -> 1e-7, above 1 -> 1 (geometric)
  kProb7,    // <= 0 -> 1e-7, >= 1 -> 0.9999999 (logarithmic, negative binomial)
  kProb4,    // <= 0 -> 1e-7, above 0.9999 -> 0.9999 (negative binomial quantile)
  kLgInvP,   // <= 0 -> just under 1e-4, above 0.9999 -> 0.9999 (logarithmic quantile)
  kPoint1,   // <= 0 -> 1 (logarithmic point)
  kAlpha,    // <= 0 -> 1e-7, above 2 -> 2 (stable Paretian)
  kTrials,   // below 0.1 -> 0.1 (negative binomial quantile)
  kMean,     // below 0.01 -> 0.01 (Poisson quantile)
};

// How the partial by one operand is formed.
enum Rule : unsigned char {
  kDiff,     // difference quotient at the guarded point, base the guarded value
  kDiffV,    // difference quotient at the guarded point, base the written value
  kDens,     // the density at the value's point (cumulative by its point)
  kNegDens,  // minus that density (cumulative by its location)
  kCScale,   // -f (x - m)/s (cumulative by its scale)
  kRecip,    // 1/density at the quantile (quantile by its probability)
  kOne,      // 1 (location-scale quantile by its location)
  kQScale,   // (q - m)/s (location-scale quantile by its scale)
  kDisc,     // 1/(F(floor(q + 1)) - F(floor(q))) (discrete quantile)
  kUnitDiff, // K(floor(u + 1)) - K(floor(u)) (integer degrees of freedom)
  kClosed,   // the member's own closed form
};

// Probability guard of the quantile derivatives.
enum Guard : unsigned char {
  kNoGuard,
  kLow,   // below 1e-10 -> 1e-10, the quantile recomputed there
  kBoth,  // also above 0.9999999999 -> 0.9999999999
  kClip,  // the point limited to [1e-10, 0.9999999999], nothing recomputed
};

// Flags of a member.
enum : unsigned char {
  kNegCheck = 1,     // a result at or below -5e-15 is a violation
  kStrict = 2,       // every kernel call must return 0 (2353 fails)
  kStrictDeriv = 4,  // the derivative calls must return 0
  kPoisson = 8,      // a negative operand is a violation that lets the run go on
  kSupport = 16,     // the folded point is moved into the hypergeometric support
};

struct Member {
  int op;            // opcode
  int n;             // operands
  Kern value;        // value kernel over the permuted operands
  int perm[4];       // kernel argument i is operand perm[i]
  Kern dens;         // density in the value's argument layout (point first)
  Kern cdf;          // cumulative kernel of a discrete quantile
  Guard guard;       // probability guard
  int prob;          // operand the guard acts on
  Rule rule[4];      // partial rule per operand
  Clamp clamp[4];    // form-analysis clamp per operand
  unsigned flags;    // kNegCheck ...
};

// Kernel wrappers in argument order (point or probability first).
#define K2(f) [](double *o, const double *a) { return f(o, a[0], a[1]); }
#define K3(f) [](double *o, const double *a) { return f(o, a[0], a[1], a[2]); }
#define K4(f) [](double *o, const double *a) { return f(o, a[0], a[1], a[2], a[3]); }
#define KI2(f)                                \
  [](double *o, const double *a) {            \
    int k = 0;                                \
    const int rc = f(&k, a[0], a[1]);         \
    *o = k;                                   \
    return rc;                                \
  }
#define KI3(f)                                \
  [](double *o, const double *a) {            \
    int k = 0;                                \
    const int rc = f(&k, a[0], a[1], a[2]);   \
    *o = k;                                   \
    return rc;                                \
  }

// The exponential quantile and density by the mean instead of the rate; a
// mean of exactly 0 fails without a kernel call.
int expo_inv(double *o, const double *a) {
  return a[1] == 0 ? kInstDomainError : ZQcalcCdfInverseExponential(o, a[0], 1 / a[1]);
}
int expo_pdf(double *o, const double *a) {
  return a[1] == 0 ? kInstDomainError : ZQcalcPdfExponential(o, a[0], 1 / a[1]);
}

constexpr Clamp N = kNone, U = kUnit, Z = kNeg0, P = kPos7;
constexpr Rule D = kDiff, DV = kDiffV, F = kDens, NF = kNegDens, CS = kCScale, R = kRecip,
               O = kOne, QS = kQScale, KD = kDisc, UD = kUnitDiff, X = kClosed;
constexpr unsigned NEG = kNegCheck;

// Location-scale families (m, s, x): rule C for the cumulative, rule Q for
// the quantile.
#define RULE_C {NF, CS, F}
#define RULE_Q {O, QS, R}

const Member kMembers[] = {
    // binomial
    {EP_PBN, 3, K3(ZQcalcCdfBinomialLI), {2, 1, 0}, nullptr, nullptr, kNoGuard, 0, {D, D, D}, {U, Z, Z}, 0},
    {EP_PBNO, 3, K3(ZQcalcCdfBinomialLI), {2, 0, 1}, nullptr, nullptr, kNoGuard, 0, {D, D, D}, {Z, U, Z}, 0},
    {EP_PBNINV, 3, K3(ZQcalcCdfInverseBinomialLI), {2, 0, 1}, nullptr, K3(ZQcalcCdfBinomialLI), kNoGuard, 0, {D, D, KD}, {Z, U, U}, 0},
    {EP_BNDENS, 3, K3(ZQcalcPdfBinomialLI), {2, 0, 1}, nullptr, nullptr, kNoGuard, 0, {D, D, D}, {Z, U, Z}, 0},
    // F
    {EP_PFD, 3, K3(ZQcalcCdfFDist), {2, 0, 1}, K3(ZQcalcPdfFDist), nullptr, kNoGuard, 0, {UD, UD, F}, {P, P, Z}, 0},
    {EP_PFDINV, 3, K3(ZQcalcCdfInverseFDist), {2, 0, 1}, K3(ZQcalcPdfFDist), nullptr, kLow, 2, {UD, UD, R}, {P, P, U}, 0},
    {EP_FDENS, 3, K3(ZQcalcPdfFDist), {2, 0, 1}, nullptr, nullptr, kNoGuard, 0, {UD, UD, D}, {P, P, Z}, 0},
    // normal
    {EP_NRM, 3, K3(ZQcalcCdfNormal), {2, 0, 1}, K3(ZQcalcPdfNormal), nullptr, kNoGuard, 0, RULE_C, {N, Z, N}, 0},
    {EP_NORMINV, 3, K3(ZQcalcCdfInverseNormal), {0, 1, 2}, K3(ZQcalcPdfNormal), nullptr, kNoGuard, 0, {R, O, QS}, {U, N, Z}, 0},
    {EP_NRMINV, 3, K3(ZQcalcCdfInverseNormal), {2, 0, 1}, K3(ZQcalcPdfNormal), nullptr, kNoGuard, 0, RULE_Q, {N, Z, U}, 0},
    {EP_NRMDENS, 3, K3(ZQcalcPdfNormal), {2, 0, 1}, nullptr, nullptr, kNoGuard, 0, {X, D, X}, {N, Z, N}, 0},
    // uniform
    {EP_UNIFM, 3, K3(ZQcalcCdfUniform), {2, 0, 1}, K3(ZQcalcPdfUniform), nullptr, kNoGuard, 0, {D, D, F}, {N, N, N}, 0},
    {EP_UNIFMINV, 3, K3(ZQcalcCdfInverseUniform), {2, 0, 1}, K3(ZQcalcPdfUniform), nullptr, kNoGuard, 0, {D, D, R}, {N, N, U}, 0},
    {EP_UNIFINV, 3, K3(ZQcalcCdfInverseUniform), {0, 1, 2}, K3(ZQcalcPdfUniform), nullptr, kNoGuard, 0, {R, D, D}, {U, N, N}, 0},
    {EP_UNIFDENS, 3, K3(ZQcalcPdfUniform), {2, 0, 1}, nullptr, nullptr, kNoGuard, 0, {D, D, D}, {N, N, N}, 0},
    // beta
    {EP_PBT, 3, K3(ZQcalcCdfBeta), {2, 0, 1}, K3(ZQcalcPdfBeta), nullptr, kClip, 2, {DV, DV, F}, {P, P, U}, 0},
    {EP_PBTINV, 3, K3(ZQcalcCdfInverseBeta), {2, 0, 1}, K3(ZQcalcPdfBeta), nullptr, kBoth, 2, {D, D, R}, {P, P, U}, 0},
    {EP_BTDENS, 3, K3(ZQcalcPdfBeta), {2, 0, 1}, nullptr, nullptr, kNoGuard, 0, {D, D, X}, {P, P, U}, 0},
    // Cauchy, Gumbel, Laplace, logistic
    {EP_PCC, 3, K3(ZQcalcCdfCauchy), {2, 0, 1}, K3(ZQcalcPdfCauchy), nullptr, kNoGuard, 0, RULE_C, {N, Z, N}, 0},
    {EP_PCCINV, 3, K3(ZQcalcCdfInverseCauchy), {2, 0, 1}, K3(ZQcalcPdfCauchy), nullptr, kNoGuard, 0, RULE_Q, {N, Z, U}, 0},
    {EP_CCDENS, 3, K3(ZQcalcPdfCauchy), {2, 0, 1}, nullptr, nullptr, kNoGuard, 0, {D, D, D}, {N, Z, N}, 0},
    {EP_PGU, 3, K3(ZQcalcCdfGumbel), {2, 0, 1}, K3(ZQcalcPdfGumbel), nullptr, kNoGuard, 0, RULE_C, {N, N, N}, 0},
    {EP_PGUINV, 3, K3(ZQcalcCdfInverseGumbel), {2, 0, 1}, K3(ZQcalcPdfGumbel), nullptr, kNoGuard, 0, RULE_Q, {N, N, N}, 0},
    {EP_GUDENS, 3, K3(ZQcalcPdfGumbel), {2, 0, 1}, nullptr, nullptr, kNoGuard, 0, {D, D, D}, {N, N, N}, 0},
    {EP_PLA, 3, K3(ZQcalcCdfLaplace), {2, 0, 1}, K3(ZQcalcPdfLaplace), nullptr, kNoGuard, 0, {NF, D, F}, {N, Z, N}, 0},
    {EP_PLAINV, 3, K3(ZQcalcCdfInverseLaplace), {2, 0, 1}, K3(ZQcalcPdfLaplace), nullptr, kNoGuard, 0, RULE_Q, {N, Z, U}, 0},
    {EP_LADENS, 3, K3(ZQcalcPdfLaplace), {2, 0, 1}, nullptr, nullptr, kNoGuard, 0, {X, D, D}, {N, Z, N}, 0},
    {EP_LGT, 3, K3(ZQcalcCdfLogistic), {2, 0, 1}, K3(ZQcalcPdfLogistic), nullptr, kNoGuard, 0, RULE_C, {N, Z, N}, 0},
    {EP_LGTINV, 3, K3(ZQcalcCdfInverseLogistic), {2, 0, 1}, K3(ZQcalcPdfLogistic), nullptr, kNoGuard, 0, RULE_Q, {N, Z, U}, 0},
    {EP_LGTDENS, 3, K3(ZQcalcPdfLogistic), {2, 0, 1}, nullptr, nullptr, kNoGuard, 0, {X, D, D}, {N, Z, N}, 0},
    // gamma (scale, shape), lognormal
    {EP_PGA, 3, K3(ZQcalcCdfGamma), {2, 0, 1}, K3(ZQcalcPdfGamma), nullptr, kNoGuard, 0, {X, D, F}, {P, P, P}, 0},
    {EP_PGAINV, 3, K3(ZQcalcCdfInverseGamma), {2, 0, 1}, K3(ZQcalcPdfGamma), nullptr, kBoth, 2, {X, D, R}, {P, P, U}, 0},
    {EP_GADENS, 3, K3(ZQcalcPdfGamma), {2, 0, 1}, nullptr, nullptr, kNoGuard, 0, {D, D, D}, {P, P, P}, 0},
    {EP_LGNM, 3, K3(ZQcalcCdfLogNormal), {2, 0, 1}, K3(ZQcalcPdfLogNormal), nullptr, kNoGuard, 0, {X, X, F}, {N, P, P}, 0},
    {EP_LGNMINV, 3, K3(ZQcalcCdfInverseLogNormal), {2, 0, 1}, K3(ZQcalcPdfLogNormal), nullptr, kNoGuard, 0, {X, X, R}, {N, P, U}, 0},
    {EP_LGNMDENS, 3, K3(ZQcalcPdfLogNormal), {2, 0, 1}, nullptr, nullptr, kNoGuard, 0, {D, D, D}, {N, P, P}, 0},
    // negative binomial (successes, probability, point)
    {EP_NGBN, 3, K3(ZQcalcCdfNegativeBinomialLI), {2, 0, 1}, nullptr, nullptr, kNoGuard, 0, {D, D, D}, {P, kProb7, Z}, kStrict},
    {EP_NGBNINV, 3, KI3(ZQcalcCdfInverseNegativeBinomial), {2, 0, 1}, nullptr, K3(ZQcalcCdfNegativeBinomialLI), kNoGuard, 0, {D, D, KD}, {kTrials, kProb4, U}, kStrictDeriv},
    {EP_NGBNDENS, 3, K3(ZQcalcPdfNegativeBinomialLI), {2, 0, 1}, nullptr, nullptr, kNoGuard, 0, {D, D, D}, {P, kProb7, Z}, kStrict},
    // Pareto (scale, shape), Weibull (scale, shape)
    {EP_PPT, 3, K3(ZQcalcCdfPareto), {2, 0, 1}, K3(ZQcalcPdfPareto), nullptr, kNoGuard, 0, {D, D, F}, {P, P, N}, 0},
    {EP_PPTINV, 3, K3(ZQcalcCdfInversePareto), {2, 0, 1}, K3(ZQcalcPdfPareto), nullptr, kNoGuard, 0, {D, D, R}, {P, P, U}, 0},
    {EP_PTDENS, 3, K3(ZQcalcPdfPareto), {2, 0, 1}, nullptr, nullptr, kNoGuard, 0, {D, D, D}, {P, P, N}, 0},
    {EP_PWB, 3, K3(ZQcalcCdfWeibull), {2, 0, 1}, K3(ZQcalcPdfWeibull), nullptr, kNoGuard, 0, {X, D, F}, {Z, P, N}, 0},
    {EP_PWBINV, 3, K3(ZQcalcCdfInverseWeibull), {2, 0, 1}, K3(ZQcalcPdfWeibull), nullptr, kBoth, 2, {X, X, R}, {Z, P, U}, 0},
    {EP_WBDENS, 3, K3(ZQcalcPdfWeibull), {2, 0, 1}, nullptr, nullptr, kNoGuard, 0, {D, D, D}, {Z, P, N}, 0},
    // two-operand members: the parameter first, then the point or probability
    {EP_PTD, 2, K2(ZQcalcCdfStudentsT), {1, 0}, K2(ZQcalcPdfStudentsT), nullptr, kNoGuard, 0, {D, F}, {P, N}, NEG},
    {EP_PTDINV, 2, K2(ZQcalcCdfInverseStudentsT), {1, 0}, K2(ZQcalcPdfStudentsT), nullptr, kNoGuard, 0, {D, R}, {P, U}, 0},
    {EP_TDENS, 2, K2(ZQcalcPdfStudentsT), {1, 0}, nullptr, nullptr, kNoGuard, 0, {D, D}, {P, N}, NEG},
    {EP_PCX, 2, K2(ZQcalcCdfChiSquare), {1, 0}, K2(ZQcalcPdfChiSquare), nullptr, kNoGuard, 0, {D, F}, {P, P}, NEG},
    {EP_PCXINV, 2, K2(ZQcalcCdfInverseChiSquare), {1, 0}, K2(ZQcalcPdfChiSquare), nullptr, kNoGuard, 0, {D, R}, {P, N}, NEG},
    {EP_CXDENS, 2, K2(ZQcalcPdfChiSquare), {1, 0}, nullptr, nullptr, kNoGuard, 0, {D, D}, {P, P}, NEG},
    {EP_EXPN, 2, K2(ZQcalcCdfExponential), {1, 0}, K2(ZQcalcPdfExponential), nullptr, kNoGuard, 0, {X, F}, {P, Z}, NEG},
    {EP_EXPNINV, 2, K2(ZQcalcCdfInverseExponential), {1, 0}, K2(ZQcalcPdfExponential), nullptr, kBoth, 1, {X, R}, {P, U}, NEG},
    {EP_EXPOINV, 2, expo_inv, {0, 1}, expo_pdf, nullptr, kBoth, 0, {R, X}, {U, P}, NEG},
    {EP_EXPDENS, 2, K2(ZQcalcPdfExponential), {1, 0}, nullptr, nullptr, kNoGuard, 0, {X, X}, {P, Z}, NEG},
    {EP_PGE, 2, K2(ZQcalcCdfGeometricLI), {1, 0}, nullptr, nullptr, kNoGuard, 0, {X, D}, {kProb1, Z}, NEG},
    {EP_PGEINV, 2, KI2(ZQcalcCdfInverseGeometric), {1, 0}, nullptr, K2(ZQcalcCdfGeometricLI), kNoGuard, 0, {D, KD}, {kProb1, U}, NEG},
    {EP_GEDENS, 2, K2(ZQcalcPdfGeometricLI), {1, 0}, nullptr, nullptr, kNoGuard, 0, {D, D}, {kProb1, Z}, NEG},
    {EP_PLG, 2, K2(ZQcalcCdfLogarithmicLI), {1, 0}, nullptr, nullptr, kNoGuard, 0, {D, D}, {kProb7, kPoint1}, NEG},
    {EP_PLGINV, 2, KI2(ZQcalcCdfInverseLogarithmic), {1, 0}, nullptr, K2(ZQcalcCdfLogarithmicLI), kNoGuard, 0, {D, KD}, {kLgInvP, U}, NEG},
    {EP_LGDENS, 2, K2(ZQcalcPdfLogarithmicLI), {1, 0}, nullptr, nullptr, kNoGuard, 0, {D, D}, {kProb7, kPoint1}, NEG},
    {EP_PSS, 2, K2(ZQcalcCdfStableParetian), {1, 0}, nullptr, nullptr, kNoGuard, 0, {D, D}, {kAlpha, N}, NEG},
    {EP_SSINV, 2, K2(ZQcalcCdfInverseStableParetian), {1, 0}, K2(ZQcalcPdfStableParetian), nullptr, kNoGuard, 0, {D, R}, {kAlpha, U}, NEG},
    {EP_SSDENS, 2, K2(ZQcalcPdfStableParetian), {1, 0}, nullptr, nullptr, kNoGuard, 0, {D, D}, {kAlpha, N}, NEG},
    // Poisson (mean, point or probability)
    {EP_PPS, 2, K2(ZQcalcCdfPoissonLI), {1, 0}, nullptr, nullptr, kNoGuard, 0, {D, D}, {N, N}, NEG | kPoisson},
    {EP_PSDENS, 2, K2(ZQcalcPdfPoissonLI), {1, 0}, nullptr, nullptr, kNoGuard, 0, {D, D}, {N, N}, NEG | kPoisson},
    {EP_PPSINV, 2, KI2(ZQcalcCdfInversePoisson), {1, 0}, nullptr, K2(ZQcalcCdfPoissonLI), kNoGuard, 0, {D, KD}, {kMean, U}, NEG | kPoisson},
    // four-operand members
    {EP_PHG, 4, K4(ZQcalcCdfHyperGeometricLI), {3, 0, 2, 1}, nullptr, nullptr, kNoGuard, 0, {D, D, D, D}, {Z, Z, Z, N}, kSupport},
    {EP_PHGINV, 4, K4(ZQcalcCdfInverseHyperGeometricLI), {3, 0, 2, 1}, nullptr, K4(ZQcalcCdfHyperGeometricLI), kNoGuard, 0, {D, D, D, KD}, {Z, Z, Z, U}, 0},
    {EP_HGDENS, 4, K4(ZQcalcPdfHyperGeometricLI), {3, 0, 2, 1}, nullptr, nullptr, kNoGuard, 0, {D, D, D, D}, {Z, Z, Z, N}, kSupport},
    {EP_PBB, 4, K4(ZQcalcCdfBetaBinomialLI), {3, 0, 1, 2}, nullptr, nullptr, kNoGuard, 0, {D, D, D, D}, {Z, Z, Z, Z}, 0},
    {EP_PBBINV, 4, K4(ZQcalcCdfInverseBetaBinomialLI), {3, 0, 1, 2}, nullptr, K4(ZQcalcCdfBetaBinomialLI), kNoGuard, 0, {D, D, D, KD}, {Z, Z, Z, U}, 0},
    {EP_BBDENS, 4, K4(ZQcalcPdfBetaBinomialLI), {3, 0, 1, 2}, nullptr, nullptr, kNoGuard, 0, {D, D, D, D}, {Z, Z, Z, Z}, 0},
    {EP_TRIAN, 4, K4(ZQcalcCdfTriangular), {3, 0, 1, 2}, K4(ZQcalcPdfTriangular), nullptr, kNoGuard, 0, {D, D, D, F}, {N, N, N, N}, 0},
    {EP_TRIANINV, 4, K4(ZQcalcCdfInverseTriangular), {3, 0, 1, 2}, K4(ZQcalcPdfTriangular), nullptr, kBoth, 3, {DV, DV, DV, R}, {N, N, N, U}, 0},
    {EP_TRIAINV, 4, K4(ZQcalcCdfInverseTriangular), {0, 1, 3, 2}, K4(ZQcalcPdfTriangular), nullptr, kBoth, 0, {R, DV, DV, DV}, {U, N, N, N}, 0},
    {EP_TRIADENS, 4, K4(ZQcalcPdfTriangular), {3, 0, 1, 2}, nullptr, nullptr, kNoGuard, 0, {D, D, D, D}, {N, N, N, N}, 0},
};

// The member of an opcode through a table by opcode, built on first use,
// so the dispatch of every other opcode costs one look-up.
const Member *find_member(int op) {
  static const std::array<short, 1200> index = [] {
    std::array<short, 1200> t{};
    t.fill(-1);
    for (size_t k = 0; k < std::size(kMembers); ++k) t[static_cast<size_t>(kMembers[k].op)] = short(k);
    return t;
  }();
  if (op < 0 || op >= int(index.size()) || index[static_cast<size_t>(op)] < 0) return nullptr;
  return &kMembers[index[static_cast<size_t>(op)]];
}

double step_of(double u) { return std::fabs(u) >= 1e-8 ? 1e-7 * std::fabs(u) : 1e-7 * (std::fabs(u) + 1); }

double clamp(Clamp c, double v) {
  switch (c) {
    case kUnit: return v < 0 ? 0 : v > 1 ? 1 : v;
    case kNeg0: return v < 0 ? 0 : v;
    case kPos7: return v <= 0 ? 1e-7 : v;
    case kProb1: return v <= 0 ? 1e-7 : v > 1 ? 1 : v;
    case kProb7: return v <= 0 ? 1e-7 : v >= 1 ? 0.9999999 : v;
    case kProb4: return v <= 0 ? 1e-7 : v > 0.9999 ? 0.9999 : v;
    case kLgInvP: return v <= 0 ? 9.999999999998899e-05 : v > 0.9999 ? 0.9999 : v;
    case kPoint1: return v <= 0 ? 1 : v;
    case kAlpha: return v <= 0 ? 1e-7 : v > 2 ? 2 : v;
    case kTrials: return v < 0.1 ? 0.1 : v;
    case kMean: return v < 0.01 ? 0.01 : v;
    default: return v;
  }
}

// The working values of one member call.
struct Work {
  const Member &m;
  bool strict;      // kernel calls must return 0
  double y[4];      // operands as the value call took them
  double q[4];      // operands of the derivative calls (guarded)
  double v = 0;     // the value written
  double g = 0;     // the value at the guarded operands (base of the partials)
  double f = 0;     // the density at the derivative point (when the member has one)

  bool ok(int rc) const { return rc == 0 || (rc == 2353 && !strict); }
  // The kernel K over operands z (push order).
  int call(Kern K, const double *z, double *out) const {
    double args[4];
    for (int i = 0; i < m.n; ++i) args[i] = z[m.perm[i]];
    return ok(K(out, args)) ? 0 : kInstDomainError;
  }
  // The kernel with its first argument replaced by t (a point or quantile).
  int call_at(Kern K, double t, double *out) const {
    double args[4];
    for (int i = 0; i < m.n; ++i) args[i] = q[m.perm[i]];
    args[0] = t;
    return ok(K(out, args)) ? 0 : kInstDomainError;
  }
};

// Operands as the value call takes them: clamps in form analysis.
void prepare(const ExecState &s, const Member &m, const double *x, double *y) {
  for (int k = 0; k < m.n; ++k) y[k] = s.kind == kKindForms ? clamp(m.clamp[k], x[k]) : x[k];
  // The chi-square quantile's probability is limited in every kind.
  if (m.op == EP_PCXINV) y[1] = y[1] < 1e-10 ? 1e-10 : y[1] > 0.9999999999 ? 0.9999999999 : y[1];
  if ((m.flags & kSupport) && s.kind == kKindForms) {
    const double lo = std::fmax(0.0, y[1] + y[2] - y[0]), hi = std::fmin(y[1], y[2]);
    y[3] = lo > y[3] ? lo : std::fmin(hi, y[3]);
  }
}

// The guard: the derivative operands and the base value they use.
int guard(Work &w) {
  for (int k = 0; k < w.m.n; ++k) w.q[k] = w.y[k];
  w.g = w.v;
  if (w.m.guard == kNoGuard) return 0;
  double &p = w.q[w.m.prob];
  const double p0 = p;
  if (p < 1e-10) p = 1e-10;
  if (w.m.guard != kLow && p > 0.9999999999) p = 0.9999999999;
  if (p == p0 || w.m.guard == kClip) return 0;
  return w.call(w.m.value, w.q, &w.g);
}

// The member's closed forms, in push order of its operands.
int closed_form(const Work &w, int k, const double *pk, double *out) {
  const double *q = w.q, g = w.g, f = w.f;
  switch (w.m.op) {
    case EP_NRMDENS:  // (m, s, x): by x (m - x)/s^2 v, by m minus that
      *out = (k == 2 ? 1 : -1) * (q[0] - q[2]) / (q[1] * q[1]) * w.v;
      return 0;
    case EP_LADENS:
    case EP_LGTDENS:  // by the location: minus the partial by the point
      *out = -pk[2];
      return 0;
    case EP_PGA: *out = -f * q[2] / q[0]; return 0;                       // by the scale
    case EP_PGAINV: *out = g / q[0]; return 0;                            // by the scale
    case EP_LGNM:
      *out = k == 0 ? -f * q[2] : -f * q[2] * (std::log(q[2]) - q[0]) / q[1];
      return 0;
    case EP_LGNMINV:
      *out = k == 0 ? w.v : w.v * (std::log(w.v) - q[0]) / q[1];
      return 0;
    case EP_PWB: *out = -f * q[2] / q[0]; return 0;
    case EP_PWBINV:
      *out = k == 0 ? g / q[0] : -g * std::log(-std::log(1 - q[2])) / (q[1] * q[1]);
      return 0;
    case EP_EXPN: *out = q[1] * f / q[0]; return 0;                       // by the rate
    case EP_EXPNINV: *out = -g / q[0]; return 0;                          // by the rate
    case EP_EXPOINV: *out = g / q[1]; return 0;                           // by the mean
    case EP_EXPDENS:
      *out = k == 0 ? w.v / q[0] - q[1] * w.v : -q[0] * w.v;
      return 0;
    case EP_PGE: *out = (1 + q[1]) * std::pow(1 - q[0], q[1]); return 0;  // by p
    case EP_BTDENS: {  // by the point: backward near 1, where the density ends
      const double x = q[2];
      double z[4] = {q[0], q[1], q[2], 0}, u = 0;
      const double h = x < 0.99999999 ? step_of(x) : 1e-7 * std::fabs(x);
      z[2] = x < 0.99999999 ? x + h : x - h;
      if (int rc = w.call(w.m.value, z, &u)) return rc;
      *out = x < 0.99999999 ? (u - w.g) / h : (w.v - u) / h;
      return 0;
    }
    default:
      return ZQERR_INSTRUCTION_SYNTAX;
  }
}

// The partial by operand k under an open (non-closed) rule.
int open_rule(const Work &w, int k, double *out) {
  const Member &m = w.m;
  const double *q = w.q;
  switch (m.rule[k]) {
    case kDiff:
    case kDiffV: {
      double z[4] = {q[0], q[1], q[2], q[3]}, u = 0;
      const double h = step_of(q[k]);
      z[k] += h;
      if (int rc = w.call(m.value, z, &u)) return rc;
      *out = (u - (m.rule[k] == kDiff ? w.g : w.v)) / h;
      return 0;
    }
    case kUnitDiff: {
      double z[4] = {q[0], q[1], q[2], q[3]}, hi = 0, lo = 0;
      z[k] = std::floor(q[k] + 1);
      if (int rc = w.call(m.value, z, &hi)) return rc;
      z[k] = std::floor(q[k]);
      if (int rc = w.call(m.value, z, &lo)) return rc;
      *out = hi - lo;
      return 0;
    }
    case kDens: *out = w.f; return 0;
    case kNegDens: *out = -w.f; return 0;
    case kCScale: {  // kernel arguments (x, m, s)
      const double x = q[m.perm[0]], mu = q[m.perm[1]], sc = q[m.perm[2]];
      *out = -w.f * (x - mu) / sc;
      return 0;
    }
    case kRecip: {
      double f = 0;
      if (int rc = w.call_at(m.dens, w.g, &f)) return rc;
      *out = 1 / f;
      return 0;
    }
    case kOne: *out = 1; return 0;
    case kQScale: *out = (w.g - q[m.perm[1]]) / q[m.perm[2]]; return 0;
    case kDisc: {
      double lo = 0, hi = 0;
      if (int rc = w.call_at(m.cdf, std::floor(w.g), &lo)) return rc;
      if (int rc = w.call_at(m.cdf, std::floor(w.g + 1), &hi)) return rc;
      *out = 1 / (hi - lo);
      return 0;
    }
    default:
      return ZQERR_INSTRUCTION_SYNTAX;
  }
}

int partials(Work &w, PointResult &r) {
  const Member &m = w.m;
  // The density at the point, for the cumulative members that use it (their
  // closed forms included).
  bool needs_f = false;
  for (int k = 0; k < m.n; ++k)
    needs_f |= m.rule[k] == kDens || m.rule[k] == kNegDens || m.rule[k] == kCScale;
  if (needs_f)
    if (int rc = w.call_at(m.dens, w.q[m.perm[0]], &w.f)) return rc;
  // Closed forms may use the open partials, so they come second.
  for (int k = 0; k < m.n; ++k)
    if (m.rule[k] != kClosed)
      if (int rc = open_rule(w, k, &r.g[k])) return rc;
  for (int k = 0; k < m.n; ++k)
    if (m.rule[k] == kClosed)
      if (int rc = closed_form(w, k, r.g, &r.g[k])) return rc;
  return 0;
}

int rule_member(ExecState &s, int op, const double *x, int n, PointResult &r) {
  const Member &m = *find_member(op);
  if ((m.flags & kPoisson) && (x[0] < 0 || x[1] < 0))
    return r.f = 1e30, r.domain = 1, r.flat = true, 0;
  Work w{m, (m.flags & kStrict) != 0, {0, 0, 0, 0}, {0, 0, 0, 0}};
  prepare(s, m, x, w.y);
  if (int rc = w.call(m.value, w.y, &w.v)) {
    // The parser goes on past a normal quantile or density it cannot fold.
    if (s.kind == kKindForms && (op == EP_NRMINV || op == EP_NRMDENS))
      return r.f = 1e30, r.domain = 1, r.flat = true, 0;
    return rc;
  }
  r.f = w.v;
  if (int rc = guard(w)) return rc;
  if (s.kind == kKindDeriv || s.kind == kKindSecond) {
    w.strict = (m.flags & (kStrict | kStrictDeriv)) != 0;
    if (int rc = partials(w, r)) return rc;
  }
  if ((m.flags & kNegCheck) && r.f <= -s.st->reserved[4]) {
    r.f = 1e30, r.domain = 1, r.flat = true;
    for (int k = 0; k < n; ++k) r.g[k] = 1e30;
  }
  return 0;
}

int range_member(ExecState &s, int op, int p, int) {
  if (op == EP_PPS) return range_poisson_cdf(s, p), 0;
  s.st->lower[p] = -1e30, s.st->upper[p] = 1e30;
  return 0;
}

}  // namespace

bool exec_distribution(ExecState &s, int op, const int *, int *, int, int *rc) {
  if (exec_queueing(s, op, rc)) return true;
  const Member *m = find_member(op);
  if (!m) return false;
  *rc = exec_fixed(s, op, m->n, rule_member, range_member);
  return true;
}
