// The Levenberg-Marquardt solver on residual functions given directly:
// linear and exponential fits reach their least-squares answers, the input
// check evaluates nothing, a stopping callback ends the run at once, and the
// evaluation limit ends it with its own code.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "nlp/lev_marquardt.h"

namespace {

// A residual function with its sizes, the calls it saw and a planned stop.
struct Problem {
  int p = 2, r = 2;
  // Takes the x and out arrays alone; a function must read no more than p values and write exactly
  // r, since nothing checks the sizes.
  void (*f)(const double *x, double *out) = nullptr;
  int calls = 0;
  int stop_flag = 0;  // flag set on every call when non-zero
  std::vector<int> codes;  // progress codes in order
};

void shift_residuals(const double *x, double *out) {
  out[0] = x[0] - 3.0;
  out[1] = x[1] - 1.0;
}

const double kT[5] = {0.0, 1.0, 2.0, 3.0, 4.0};
// These points lie on no single line, so the best fit keeps non-zero residuals and the solver must
// settle at a true minimum, not a root.
const double kLineY[5] = {1.0, 2.9, 5.2, 7.1, 8.8};

void line_residuals(const double *x, double *out) {
  for (int i = 0; i < 5; ++i) out[i] = x[0] + x[1] * kT[i] - kLineY[i];
}

void exp_residuals(const double *x, double *out) {
  for (int i = 0; i < 5; ++i) out[i] = x[0] * std::exp(x[1] * kT[i]) - 2.0 * std::exp(-0.5 * kT[i]);
}

// Bridges the solver's callback to the Problem passed as ctx. The flag is written only when a stop
// is planned; otherwise the solver's own value stays as it was.
void evaluate(void *ctx, const double *x, double *f, int *flag) {
  auto *pb = static_cast<Problem *>(ctx);
  ++pb->calls;
  pb->f(x, f);
  if (pb->stop_flag) *flag = pb->stop_flag;
}

void progress(void *ctx, const double *, const double *, int code, int) {
  static_cast<Problem *>(ctx)->codes.push_back(code);
}

struct Outcome {
  // Starting values that no test expects, so a result such as nfev 0 proves that the solver wrote
  // it.
  int info = -99, nfev = -1;
  std::vector<double> x;
};

Outcome run(Problem &pb, int max_eval, std::vector<double> x0 = {1.0, 1.0}) {
  const int p = pb.p, r = pb.r;
  // The extra element in the work arrays keeps every buffer non-empty even when a size is 0.
  std::vector<double> x = x0, f(r > 0 ? r : 1), diag(p > 0 ? p : 1), fjac(r * p + 1),
      qtf(p + 1), wa1(p + 1), wa2(p + 1), wa3(p + 1), wa4(r + p + 1);
  std::vector<int> ipvt(p + 1);
  // Cuts or pads the start point to p values, with 1.0 for missing ones, so x always matches the
  // size told to the solver.
  x.resize(p > 0 ? p : 1, 1.0);
  const LmWork work{fjac.data(), ipvt.data(), qtf.data(), wa1.data(), wa2.data(), wa3.data(),
                    wa4.data()};
  const LmSettings set{max_eval, 6.661338147750939e-15, 100.0, 1};
  Outcome o;
  lm_lmdif(&pb, p, r, x.data(), f.data(), set, diag.data(), work, evaluate, progress, &o.info,
           &o.nfev);
  o.x = x;
  return o;
}

TEST(LevMarquardt, FitsReachTheLeastSquaresAnswer) {
  // Normal equations of the line through (kT, kLineY).
  double st = 0, sy = 0, stt = 0, sty = 0;
  for (int i = 0; i < 5; ++i) {
    st += kT[i];
    sy += kLineY[i];
    stt += kT[i] * kT[i];
    sty += kT[i] * kLineY[i];
  }
  // Here st = 10, sy = 25, stt = 30 and sty = 69.8, so the slope is (349 - 250) / (150 - 100) =
  // 1.98 and the intercept (25 - 19.8) / 5 = 1.04.
  const double slope = (5 * sty - st * sy) / (5 * stt - st * st);
  const double icept = (sy - slope * st) / 5;
  struct Case {
    const char *name;
    void (*f)(const double *, double *);
    int r;
    double want0, want1, tol;
  } cases[] = {
      {"shift", shift_residuals, 2, 3.0, 1.0, 1e-10},
      {"line", line_residuals, 5, icept, slope, 1e-8},
      {"exponential", exp_residuals, 5, 2.0, -0.5, 1e-6},
  };
  for (const Case &c : cases) {
    Problem pb;
    pb.r = c.r;
    pb.f = c.f;
    const Outcome o = run(pb, -1);
    EXPECT_GE(o.info, 1) << c.name;
    EXPECT_LE(o.info, 4) << c.name;
    EXPECT_NEAR(o.x[0], c.want0, c.tol) << c.name;
    EXPECT_NEAR(o.x[1], c.want1, c.tol) << c.name;
    // The solver receives no derivative routine, so evaluations spent on estimating derivatives
    // must be counted as well.
    EXPECT_EQ(o.nfev, pb.calls) << c.name;
    ASSERT_FALSE(pb.codes.empty());
    EXPECT_EQ(pb.codes[0], 0) << c.name;
    EXPECT_EQ(pb.codes[1], 3) << c.name;
    EXPECT_EQ(pb.codes[2], 1) << c.name;
  }
}

TEST(LevMarquardt, ImproperInputEvaluatesNothing) {
  Problem pb;
  // Three unknowns against two residuals is the improper part; the start point has three values,
  // so nothing else is out of order.
  pb.p = 3;
  pb.r = 2;
  pb.f = shift_residuals;
  const Outcome o = run(pb, -1, {1.0, 1.0, 1.0});
  EXPECT_EQ(o.info, LM_IMPROPER_INPUT);
  EXPECT_EQ(o.nfev, 0);
  EXPECT_EQ(pb.calls, 0);
}

TEST(LevMarquardt, StoppingFlagEndsTheRunAtOnce) {
  Problem pb;
  pb.f = shift_residuals;
  pb.stop_flag = -2017;
  const Outcome o = run(pb, -1);
  // The callback's flag comes back unchanged as the result code.
  EXPECT_EQ(o.info, -2017);
  EXPECT_EQ(o.nfev, 1);
  // Code 0 is reported even though the first evaluation asks to stop, and no other code follows.
  EXPECT_EQ(pb.codes, std::vector<int>{0});
}

TEST(LevMarquardt, EvaluationLimitGivesCodeFive) {
  Problem pb;
  pb.r = 5;
  pb.f = exp_residuals;
  // From (1, 1) the exponential is far from its answer, so a budget of one evaluation cannot reach
  // convergence first.
  const Outcome o = run(pb, 1);
  EXPECT_EQ(o.info, LM_EVAL_LIMIT);
}

TEST(LevMarquardt, NormIsSafeFromOverflowAndUnderflow) {
  const double big[2] = {3e200, 4e200}, small[2] = {3e-200, 4e-200}, mid[2] = {3.0, 4.0};
  // Squaring 3e200 would exceed the double range and squaring 3e-200 would vanish to zero, so a
  // plain sum of squares fails both; dividing by the expected norm makes the tolerance relative.
  EXPECT_NEAR(lm_enorm(2, big) / 5e200, 1.0, 1e-15);
  EXPECT_NEAR(lm_enorm(2, small) / 5e-200, 1.0, 1e-15);
  EXPECT_DOUBLE_EQ(lm_enorm(2, mid), 5.0);
  EXPECT_EQ(lm_enorm(0, mid), 0.0);
}

}  // namespace
