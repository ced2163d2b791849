// Distribution operators: every member's partials agree across the three
// gradient methods and with central differences at smooth points; the
// rules that are not differences (unit differences of integer degrees,
// discrete quantiles, guarded quantiles, closed forms) give the values
// they define; constants fold with the members' clamps; a negative result
// is a violation except for the t quantile. None has a second-order rule.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "funcs/distributions.h"
#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"
#include "instruct/raw_rows.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

// The fixture works on a model of its own, m_, since a test loads one operator after another and
// needs a fresh model for each.
class DistributionTest : public ListsTest {
 protected:
  // Loads op(x0 .. x(n-1)) as the objective of a fresh model.
  void load(int op, int n) {
    // The model of the previous table row is released before m_ is overwritten; the last one is
    // left to TearDown.
    if (m_) ZQdeleteModel(&m_);
    int rc = 0;
    m_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(m_, ZQ_IPARAM_NLP_LINEARZ, 1);
    Lists l;
    l.nvars = n;
    l.objective();
    // Operand k is variable k, so a partial by operand is a partial by the variable of the same
    // number, and a point is simply the list of operands in push order.
    for (int k = 0; k < n; ++k) l.x(k);
    l.op(op);
    // The bounds are only wide limits for loading. The points of the tests are passed to the
    // evaluation directly.
    l.lb.assign(size_t(n), -1e3), l.ub.assign(size_t(n), 1e3);
    ASSERT_EQ(l.load(m_), 0);
    tarvo_test::keep_raw_rows(m_, l);  // the kernels, not the loader's rewrites
  }
  void TearDown() override {
    // m_ was created in env_, so it goes before the base fixture is torn down.
    if (m_) ZQdeleteModel(&m_);
    ListsTest::TearDown();
  }
  // Returns the status instead of checking it, so that the test of violations can expect a
  // failure; f below is the variant for points that must succeed.
  int value(const std::vector<double> &x, double *v) {
    return ZQexecuteInstruct(m_, 1, 0, 0, 0, 0, 0, x.data(), nullptr, nullptr, v, nullptr,
                             nullptr, nullptr);
  }
  double f(const std::vector<double> &x) {
    double v = 0;
    EXPECT_EQ(value(x, &v), 0);
    return v;
  }
  // The forward partial by x_j.
  double partial(const std::vector<double> &x, int j) {
    // The first argument 2 asks for value and partial in one run, against 1 for the value alone in
    // value(); j names the variable to differentiate by.
    double v = 0, d = 0;
    EXPECT_EQ(ZQexecuteInstruct(m_, 2, 0, 0, j, 0, 0, x.data(), nullptr, nullptr, &v, &d,
                                nullptr, nullptr),
              0);
    return d;
  }
  std::vector<double> grad(int method, const std::vector<double> &x) {
    // The method stays set in the model, so every call sets its own. The -7 in g makes an entry
    // the call left out stand out.
    ZQsetModelIntParameter(m_, ZQ_IPARAM_NLP_AUTODERIV, method);
    const int n = int(x.size());
    std::vector<int> cols(size_t(n), 0);
    for (int j = 0; j < n; ++j) cols[size_t(j)] = j;
    std::vector<double> g(size_t(n), -7.0);
    EXPECT_EQ(ZQGradcalcNLPCode(m_, nullptr, -1, const_cast<double *>(x.data()), nullptr, nullptr, 1, n, cols.data(),
                                g.data()),
              0)
        << "method " << method;
    return g;
  }
  ZQmodel *m_ = nullptr;
};

struct Smooth {
  int op;
  // The length of x also decides how many operands load() pushes, so it must match what the
  // operator takes.
  std::vector<double> x;  // operands in push order
  // The string needs one character for each operand. EP_PFD with "--c" compares only the point 1.2
  // with differences, as both degrees of freedom use unit differences.
  std::string diff;       // per operand: 'c' central differences apply, '-' not
};

// Not compared with differences: unit differences of integer degrees, the
// probability of a discrete quantile, the points of interpolated discrete
// kernels at their integer kinks, and the stable Paretian quantile by its
// parameter (a root finder's result, whose 1e-7 quotient carries its noise).

TEST_F(DistributionTest, EveryMemberAgreesAcrossMethodsAndWithDifferences) {
  // Discrete members get points such as 10.5 or 3.5, midway between integers, so that both ends of
  // the difference lie on the same smooth piece. An integer there would put a kink in the middle
  // of the quotient.
  const std::vector<Smooth> table = {
      {EP_PBN, {0.4, 10.5, 3.5}, "ccc"},        {EP_PBNO, {10.5, 0.4, 3.5}, "ccc"},
      {EP_PBNINV, {10, 0.4, 0.5}, "---"},     {EP_BNDENS, {10.5, 0.4, 3.5}, "ccc"},
      {EP_PFD, {3, 7, 1.2}, "--c"},           {EP_PFDINV, {3, 7, 0.4}, "--c"},
      {EP_FDENS, {3, 7, 1.2}, "--c"},         {EP_NRM, {0.5, 1.5, 1.1}, "ccc"},
      {EP_NORMINV, {0.3, 0.5, 1.5}, "ccc"},   {EP_NRMINV, {0.5, 1.5, 0.3}, "ccc"},
      {EP_NRMDENS, {0.5, 1.5, 1.1}, "ccc"},   {EP_UNIFM, {0.5, 2.5, 1.1}, "ccc"},
      {EP_UNIFMINV, {0.5, 2.5, 0.3}, "ccc"},  {EP_UNIFINV, {0.3, 0.5, 2.5}, "ccc"},
      {EP_UNIFDENS, {0.5, 2.5, 1.1}, "cc-"},  {EP_PBT, {2.5, 1.5, 0.4}, "ccc"},
      {EP_PBTINV, {2.5, 1.5, 0.4}, "ccc"},    {EP_BTDENS, {2.5, 1.5, 0.4}, "ccc"},
      {EP_PCC, {0.5, 1.5, 1.1}, "ccc"},       {EP_PCCINV, {0.5, 1.5, 0.3}, "ccc"},
      {EP_CCDENS, {0.5, 1.5, 1.1}, "ccc"},    {EP_PGU, {0.5, 1.5, 1.1}, "ccc"},
      {EP_PGUINV, {0.5, 1.5, 0.3}, "ccc"},    {EP_GUDENS, {0.5, 1.5, 1.1}, "ccc"},
      {EP_PLA, {0.5, 1.5, 1.1}, "ccc"},       {EP_PLAINV, {0.5, 1.5, 0.3}, "ccc"},
      {EP_LADENS, {0.5, 1.5, 1.1}, "ccc"},    {EP_LGT, {0.5, 1.5, 1.1}, "ccc"},
      {EP_LGTINV, {0.5, 1.5, 0.3}, "ccc"},    {EP_LGTDENS, {0.5, 1.5, 1.1}, "ccc"},
      {EP_PGA, {1.5, 2.5, 1.1}, "ccc"},       {EP_PGAINV, {1.5, 2.5, 0.3}, "ccc"},
      {EP_GADENS, {1.5, 2.5, 1.1}, "ccc"},    {EP_LGNM, {0.5, 1.5, 1.1}, "ccc"},
      {EP_LGNMINV, {0.5, 1.5, 0.3}, "ccc"},   {EP_LGNMDENS, {0.5, 1.5, 1.1}, "ccc"},
      {EP_NGBN, {3.5, 0.4, 2.5}, "ccc"},      {EP_NGBNINV, {3.5, 0.4, 0.5}, "---"},
      {EP_NGBNDENS, {3.5, 0.4, 2.5}, "ccc"},  {EP_PPT, {0.5, 2.5, 1.1}, "ccc"},
      {EP_PPTINV, {0.5, 2.5, 0.3}, "ccc"},    {EP_PTDENS, {0.5, 2.5, 1.1}, "ccc"},
      {EP_PWB, {1.5, 2.5, 1.1}, "ccc"},       {EP_PWBINV, {1.5, 2.5, 0.3}, "ccc"},
      {EP_WBDENS, {1.5, 2.5, 1.1}, "ccc"},    {EP_PTD, {5.5, 0.7}, "cc"},
      {EP_PTDINV, {5.5, 0.7}, "cc"},          {EP_TDENS, {5.5, 0.7}, "cc"},
      {EP_PCX, {3.5, 2.2}, "cc"},             {EP_PCXINV, {3.5, 0.4}, "cc"},
      {EP_CXDENS, {3.5, 2.2}, "cc"},          {EP_EXPN, {2, 0.5}, "cc"},
      {EP_EXPNINV, {2, 0.4}, "cc"},           {EP_EXPOINV, {0.4, 2}, "cc"},
      {EP_EXPDENS, {2, 0.5}, "cc"},           {EP_PGE, {0.4, 2}, "c-"},
      {EP_PGEINV, {0.4, 0.5}, "--"},          {EP_GEDENS, {0.4, 2.5}, "cc"},
      {EP_PLG, {0.4, 2.5}, "cc"},             {EP_PLGINV, {0.4, 0.5}, "--"},
      {EP_LGDENS, {0.4, 2.5}, "cc"},          {EP_PSS, {1.5, 0.7}, "cc"},
      {EP_SSINV, {1.5, 0.7}, "-c"},           {EP_SSDENS, {1.5, 0.7}, "cc"},
      {EP_PPS, {2.5, 3.5}, "cc"},             {EP_PSDENS, {2.5, 3.5}, "cc"},
      {EP_PPSINV, {2.5, 0.5}, "--"},          {EP_PHG, {20.5, 5.5, 8.5, 2.5}, "cccc"},
      {EP_PHGINV, {20, 5, 8, 0.5}, "----"},   {EP_HGDENS, {20.5, 5.5, 8.5, 2.5}, "cccc"},
      {EP_PBB, {10.5, 2, 3, 4.5}, "cccc"},      {EP_PBBINV, {10, 2, 3, 0.5}, "----"},
      {EP_BBDENS, {10.5, 2, 3, 4.5}, "cccc"},   {EP_TRIAN, {0, 2, 1, 0.7}, "cccc"},
      {EP_TRIANINV, {0, 2, 1, 0.4}, "cccc"},  {EP_TRIAINV, {0.4, 0, 1, 2}, "cccc"},
      {EP_TRIADENS, {0, 2, 1, 0.7}, "cccc"},
  };
  for (const Smooth &t : table) {
    SCOPED_TRACE("opcode " + std::to_string(t.op));
    load(t.op, int(t.x.size()));
    // All three gradients are taken at the same point, before any operand is moved.
    const auto g1 = grad(1, t.x), g2 = grad(2, t.x), g3 = grad(3, t.x);
    for (size_t j = 0; j < t.x.size(); ++j) {
      const double scale = 1 + std::fabs(g1[j]);
      // One operator on plain variables leaves hardly any room for rounding to differ, so the
      // methods must agree almost to the last digits.
      EXPECT_NEAR(g2[j], g1[j], 1e-12 * scale) << "operand " << j;
      EXPECT_NEAR(g3[j], g1[j], 1e-12 * scale) << "operand " << j;
      if (t.diff[j] != 'c') continue;
      std::vector<double> up = t.x, dn = t.x;
      // The step grows with the operand: about 1.4e-5 for 0.4 and 1.15e-4 for 10.5. The second
      // still stays well between the integers 10 and 11.
      const double h = 1e-5 * (1 + std::fabs(t.x[j]));
      up[j] += h, dn[j] -= h;
      EXPECT_NEAR(g1[j], (f(up) - f(dn)) / (2 * h), 2e-5 * scale) << "operand " << j;
    }
    // No second-order rule: a Hessian is refused, never made up.
    ZQsetModelIntParameter(m_, ZQ_IPARAM_NLP_AUTOHESS, 1);
    std::vector<double> dir(t.x.size(), 0.0), out(t.x.size(), 0.0);
    std::vector<int> cols(t.x.size(), 0);
    for (size_t j = 0; j < t.x.size(); ++j) cols[j] = int(j);
    // The product is asked for along the first operand. Only the return code is looked at, not
    // out.
    dir[0] = 1;
    EXPECT_EQ(ZQHessdccalcNLPCode(m_, nullptr, -1, const_cast<double *>(t.x.data()), dir.data(),
                                  nullptr, nullptr, 1, int(t.x.size()), cols.data(), out.data()),
              ZQERR_NOT_SUPPORTED);
  }
}

}  // namespace

namespace {

// Kernel helpers for the expected values.
double k2(int (*K)(double *, double, double), double a, double b) {
  // Kernels take the point or probability first and the parameters after it, while most operators
  // push it last: EP_PFD with {3, 7, 1.2} corresponds to ZQcalcCdfFDist(&v, 1.2, 3, 7). The
  // expected values below have to reorder the operands accordingly.
  double v = 0;
  EXPECT_EQ(K(&v, a, b), 0);
  return v;
}
double k3(int (*K)(double *, double, double, double), double a, double b, double c) {
  double v = 0;
  // Unlike k2, the helpers with three and four arguments accept 2353 beside 0 and return the value
  // the kernel left in v.
  const int rc = K(&v, a, b, c);
  EXPECT_TRUE(rc == 0 || rc == 2353) << rc;
  return v;
}
double k4(int (*K)(double *, double, double, double, double), double a, double b, double c,
          double d) {
  double v = 0;
  const int rc = K(&v, a, b, c, d);
  EXPECT_TRUE(rc == 0 || rc == 2353) << rc;
  return v;
}

struct Rule {
  std::string what;
  int op;
  std::vector<double> x;  // operands in push order
  // With -1 the test evaluates the row itself, otherwise the forward partial by that operand.
  int j;                  // partial by operand j (-1: the value)
  double expected;
};

TEST_F(DistributionTest, PartialRulesGiveTheValuesTheyDefine) {
  // Rate 2 times point 0.5 gives the exponent -1. The exponential's density is then 2 e1 and its
  // partial by the rate is x e^(-la x) = e1 / 2.
  const double e1 = std::exp(-1.0);
  const double fn = k3(ZQcalcPdfNormal, 1.1, 0.5, 1.5), qn = k3(ZQcalcCdfInverseNormal, 0.3, 0.5, 1.5);
  // A quantile's partial by its probability is 1 over the density, which has no finite value where
  // the density is 0. The expected partials at p = 1 are therefore taken at 1 - 1e-10: here qe =
  // -ln(1e-10) / 2, about 11.51, where the density is 2e-10 and the partial 5e9.
  const double qe = k2(ZQcalcCdfInverseExponential, 0.9999999999, 2);
  // The counterpart at the lower end: p = 0 is moved to 1e-10 for the partials, while the value
  // itself is expected at 0.
  const double qf0 = k3(ZQcalcCdfInverseFDist, 1e-10, 3, 7);
  // With scale s and shape k the quantile is s (-ln(1 - p))^(1/k). Its derivative by k is -q
  // ln(-ln 0.7) / k^2, which is where the 6.25 = 2.5^2 in the table comes from.
  const double qw = k3(ZQcalcCdfInverseWeibull, 0.3, 1.5, 2.5);
  // The expected partial is 1 over the rise of the distribution function between the integers on
  // either side of this quantile.
  const double qbb = k4(ZQcalcCdfInverseBetaBinomialLI, 0.5, 10.5, 2, 3);
  const double qt = k4(ZQcalcCdfInverseTriangular, 0.9999999999, 0, 2, 1);
  // A forward step would leave the interval: xb + hb is about 1.000000095, above the end of the
  // beta density's support. The expected quotient therefore steps back from xb.
  const double xb = 0.999999995, hb = 1e-7 * xb;
  // Some rows can be traced by hand. The geometric one is (1 + 2)(1 - 0.5)^2 = 0.75. The normal
  // ones use x - m = 0.6 and s^2 = 2.25. For F, the degree 3.4 counts as 3, so its partial is the
  // value at 4 less the value at 3. EP_TRIAINV at 0.5 on the symmetric triangle 0, 1, 2 gives the
  // mode 1.
  const std::vector<Rule> table = {
      {"geometric by p: (1 + x)(1 - p)^x", EP_PGE, {0.5, 2}, 0, 0.75},
      {"exponential by x: the density", EP_EXPN, {2, 0.5}, 1, 2 * e1},
      {"exponential by the rate: x f/la", EP_EXPN, {2, 0.5}, 0, e1 / 2},
      {"normal by the mean: -f", EP_NRM, {0.5, 1.5, 1.1}, 0, -fn},
      {"normal by the deviation: -f (x - m)/s", EP_NRM, {0.5, 1.5, 1.1}, 1, -fn * 0.6 / 1.5},
      {"normal quantile by the mean: 1", EP_NRMINV, {0.5, 1.5, 0.3}, 0, 1},
      {"normal quantile by the deviation: (q - m)/s", EP_NRMINV, {0.5, 1.5, 0.3}, 1, (qn - 0.5) / 1.5},
      {"normal density by x: (m - x)/s^2 v", EP_NRMDENS, {0.5, 1.5, 1.1}, 2, -0.6 / 2.25 * fn},
      {"F by d1: a unit difference", EP_PFD, {3.4, 7, 1.2}, 0,
       k3(ZQcalcCdfFDist, 1.2, 4, 7) - k3(ZQcalcCdfFDist, 1.2, 3, 7)},
      {"F quantile at p = 0: the value unguarded", EP_PFDINV, {3, 7, 0}, -1,
       k3(ZQcalcCdfInverseFDist, 0, 3, 7)},
      {"F quantile at p = 0: by p at the guarded quantile", EP_PFDINV, {3, 7, 0}, 2,
       1 / k3(ZQcalcPdfFDist, qf0, 3, 7)},
      {"F quantile at p = 0: by d1 a unit difference at 1e-10", EP_PFDINV, {3, 7, 0}, 0,
       k3(ZQcalcCdfInverseFDist, 1e-10, 4, 7) - qf0},
      {"exponential quantile at p = 1: by p at the guarded quantile", EP_EXPNINV, {2, 1}, 1,
       1 / k2(ZQcalcPdfExponential, qe, 2)},
      {"exponential quantile at p = 1: by the rate -g/la", EP_EXPNINV, {2, 1}, 0, -qe / 2},
      {"chi-square quantile at 1: limited in every kind", EP_PCXINV, {4, 1}, -1,
       k2(ZQcalcCdfInverseChiSquare, 0.9999999999, 4)},
      {"Weibull quantile by the shape", EP_PWBINV, {1.5, 2.5, 0.3}, 1,
       -qw * std::log(-std::log(0.7)) / 6.25},
      {"lognormal by the mean: -f x", EP_LGNM, {0.5, 1.5, 1.1}, 0,
       -k3(ZQcalcPdfLogNormal, 1.1, 0.5, 1.5) * 1.1},
      {"beta-binomial quantile by q: a discrete quantile", EP_PBBINV, {10.5, 2, 3, 0.5}, 3,
       1 / (k4(ZQcalcCdfBetaBinomialLI, std::floor(qbb + 1), 10.5, 2, 3) -
            k4(ZQcalcCdfBetaBinomialLI, std::floor(qbb), 10.5, 2, 3))},
      {"triangular quantile at 1: the upper end", EP_TRIANINV, {0, 2, 1, 1}, -1, 2},
      {"triangular quantile at 1: by q at the guarded quantile", EP_TRIANINV, {0, 2, 1, 1}, 3,
       1 / k4(ZQcalcPdfTriangular, qt, 0, 2, 1)},
      {"beta density near 1: the backward quotient", EP_BTDENS, {2.5, 1.5, xb}, 2,
       (k3(ZQcalcPdfBeta, xb, 2.5, 1.5) - k3(ZQcalcPdfBeta, xb - hb, 2.5, 1.5)) / hb},
      {"quantiles with lower, mode and upper in their own places", EP_TRIAINV, {0.5, 0, 1, 2}, -1, 1},
      {"chi-square at a point of 0: no clamp outside folding", EP_PCX, {3, 0}, -1,
       k2(ZQcalcCdfChiSquare, 0, 3)},
      {"t quantile below 0 stays valid", EP_PTDINV, {5, 0.05}, -1,
       k2(ZQcalcCdfInverseStudentsT, 0.05, 5)},
  };
  for (const Rule &t : table) {
    SCOPED_TRACE(t.what);
    load(t.op, int(t.x.size()));
    // The value goes through f and a partial through the forward run; the other methods are
    // compared with that run in the test above.
    const double got = t.j < 0 ? f(t.x) : partial(t.x, t.j);
    // The tolerance is relative for large results, which matters for partials at guarded
    // quantiles, where numbers of the order of 1e9 occur.
    EXPECT_NEAR(got, t.expected, 1e-10 * (1 + std::fabs(t.expected)));
  }
}

TEST_F(DistributionTest, NegativeResultsAndBadOperandsAreCountedViolations) {
  struct Bad {
    std::string what;
    int op;
    std::vector<double> x;
    // Both kinds return the same status and differ in whether a result is written.
    bool goes_on;  // a counted violation: the row runs to its end (1e30 written)
  };
  for (const Bad &t : std::vector<Bad>{
           {"stable Paretian quantile below 0", EP_SSINV, {1.5, 0.05}, true},
           {"Poisson with a negative mean", EP_PPS, {-1, 2}, true},
           {"triangular with the lower end above the mode", EP_TRIAN, {1.5, 2, 1, 1.2}, false},
           {"probability above 1 at a point", EP_NRMINV, {0, 1, 1.7}, false},
           {"exponential quantile with a mean of 0", EP_EXPOINV, {0.5, 0}, false},
       }) {
    SCOPED_TRACE(t.what);
    load(t.op, int(t.x.size()));
    // The start value tells the two kinds apart: 1e30 means the row ran to its end, and an
    // untouched -7 means evaluation stopped before writing a result.
    double v = -7;
    EXPECT_EQ(value(t.x, &v), ZQERR_NUMERIC_INSTABILITY);
    EXPECT_EQ(v, t.goes_on ? 1e30 : -7);
  }
}

// The constant a row over constants folds to (the row holds c + x0 <= 0).
class FoldClampTest : public ListsTest {
 protected:
  // The loader folds the operator over constants to c and moves it to the right-hand side, so c +
  // x0 <= 0 is stored as x0 <= -c and the constant is read back with its sign turned. Raw rows are
  // not kept here, because the loader's own folding is under test. The load status is returned,
  // and *out is 0 when loading fails.
  int fold(int op, const std::vector<double> &args, double *out) {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, 1);
    Lists l;
    l.nvars = 2;
    l.objective().x(0).x(1).op(EP_MULTIPLY);
    l.constraint('L');
    // The constants are pushed in operand order, so args follows the same convention as the points
    // in the tests above.
    for (double a : args) l.c(a);
    l.op(op).x(0).op(EP_PLUS);
    rc = l.load(m);
    *out = rc == 0 ? -m->rhs[0] : 0;
    // The model is local to the call and is released whether or not the load succeeded, after its
    // right-hand side has been read.
    ZQdeleteModel(&m);
    return rc;
  }
};

// Each expected value calls the kernel with the clamped arguments written out, so a changed limit
// shows up as a different constant.
TEST_F(FoldClampTest, ConstantsAreClampedIntoTheKernelsDomain) {
  struct Case {
    std::string what;
    int op;
    std::vector<double> args;
    double expected;
  };
  // Quantile kernels that write an int cannot go through k2 or k3, so small lambdas call them
  // while the table is built. The hypergeometric rows follow from the support: with 10, 3 and 4 it
  // ends at min(3, 4) = 3, so the point 5 becomes 3 and the probability is 1; with 10, 8 and 7 it
  // starts at 8 + 7 - 10 = 5, so the point 2 becomes 5.
  const std::vector<Case> table = {
      {"chi-square point 0 -> 1e-7", EP_PCX, {3, 0}, k2(ZQcalcCdfChiSquare, 1e-7, 3)},
      {"logarithmic p 1 -> 0.9999999, x 0 -> 1", EP_PLG, {1, 0}, k2(ZQcalcCdfLogarithmicLI, 1, 0.9999999)},
      {"logarithmic quantile p 0 -> just under 1e-4", EP_PLGINV, {0, 0.5}, [] {
         int k = 0;
         EXPECT_EQ(ZQcalcCdfInverseLogarithmic(&k, 0.5, 9.999999999998899e-05), 0);
         return double(k);
       }()},
      {"geometric p above 1 -> 1", EP_PGE, {1.5, 2}, k2(ZQcalcCdfGeometricLI, 2, 1)},
      {"stable Paretian alpha above 2 -> 2", EP_PSS, {3, 0.5}, k2(ZQcalcCdfStableParetian, 0.5, 2)},
      {"negative binomial p 1 -> 0.9999999", EP_NGBN, {2, 1, 2.5},
       k3(ZQcalcCdfNegativeBinomialLI, 2.5, 2, 0.9999999)},
      {"negative binomial quantile n -> 0.1, p -> 0.9999", EP_NGBNINV, {0.05, 1.5, 0.5}, [] {
         int k = 0;
         EXPECT_EQ(ZQcalcCdfInverseNegativeBinomial(&k, 0.5, 0.1, 0.9999), 0);
         return double(k);
       }()},
      {"Poisson quantile mean -> 0.01, p -> 1", EP_PPSINV, {0.003, 1.7}, [] {
         int k = 0;
         const int rc = ZQcalcCdfInversePoisson(&k, 1, 0.01);
         EXPECT_TRUE(rc == 0 || rc == 2353);
         return double(k);
       }()},
      {"hypergeometric point above the support -> its upper end", EP_PHG, {10, 3, 4, 5}, 1},
      {"hypergeometric point below the support -> its lower end", EP_PHG, {10, 8, 7, 2},
       k4(ZQcalcCdfHyperGeometricLI, 5, 10, 7, 8)},
  };
  for (const Case &t : table) {
    SCOPED_TRACE(t.what);
    double got = 0;
    // A refused load ends the test here, since the 0 in got would not be a folded constant.
    ASSERT_EQ(fold(t.op, t.args, &got), 0);
    EXPECT_NEAR(got, t.expected, 1e-12 * (1 + std::fabs(t.expected)));
  }
  // The loader writes NORMINV with the standard normal quantile, whose
  // domain is (0, 1): a constant probability of 1.7 is refused, not clamped.
  double got = 0;
  EXPECT_EQ(fold(EP_NORMINV, {1.7, 0, 1}, &got), ZQERR_NUMERIC_INSTABILITY);
}

}  // namespace
