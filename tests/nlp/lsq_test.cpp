// Least squares on instruction-list models: sums of squares written with
// SQR, POWER 2 or a product are recognised and fitted (straight line,
// exponential), other forms answer 2071, the evaluation limit ends the fit
// with its error, and a failed fit still hands back the point it reached.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "instruct/relax_standin.h"
#include "nlp/lsq.h"
#include "tarvo.h"

namespace {

// Postfix code of one objective and no rows, built term by term.
struct Code {
  // Operand pushes take two words, the opcode and an index; operators take one. For example
  // var(0).num(3.0).op(EP_MINUS) on empty code gives EP_PUSH_VAR, 0, EP_PUSH_NUM, 0, EP_MINUS,
  // with 3.0 in nums[0].
  std::vector<int> w;
  std::vector<double> nums;
  Code &var(int j) { return w.push_back(EP_PUSH_VAR), w.push_back(j), *this; }
  Code &num(double v) {
    w.push_back(EP_PUSH_NUM);
    // The index is taken before the value is appended, so it names the new entry; equal constants
    // are not shared.
    w.push_back(static_cast<int>(nums.size()));
    nums.push_back(v);
    return *this;
  }
  Code &op(int o) { return w.push_back(o), *this; }
};

// kPower3 is the odd one out: a cube, used to check that the recogniser refuses it.
enum class Square { kSqr, kPower2, kProduct, kPower3 };

// (x_j - c) squared in the given form.
void square_of_shift(Code &c, int j, double shift, Square form) {
  // Leaves x_j - shift on the stack. The product form emits it twice, because postfix code has no
  // way here to reuse the first copy.
  auto base = [&] { c.var(j).num(shift).op(EP_MINUS); };
  base();
  switch (form) {
    case Square::kSqr: c.op(EP_SQR); break;
    case Square::kPower2: c.num(2.0).op(EP_POWER); break;
    case Square::kPower3: c.num(3.0).op(EP_POWER); break;
    case Square::kProduct: base(); c.op(EP_MULTIPLY); break;
  }
}

// Owns an environment and a model loaded from Code, and deletes the model before the environment
// it was created in.
struct LsqModel {
  ZQenv *env = nullptr;
  ZQmodel *model = nullptr;
  // With obj_len left at -1 the objective spans all the code. A test that appends row code must
  // pass the objective's own length, or the row's words would be read as part of it.
  LsqModel(const Code &c, int nvars, int sense = ZQ_MIN, const char *contypes = "",
           const std::vector<int> &con_beg = {}, const std::vector<int> &con_len = {},
           int obj_len = -1) {
    int err = 0;
    env = ZQcreateEnv(&err, nullptr);
    model = ZQcreateModel(env, &err);
    const int ncons = static_cast<int>(con_beg.size());
    const int obeg = 0, olen = obj_len < 0 ? static_cast<int>(c.w.size()) : obj_len;
    std::vector<double> lb(nvars, -1e30), ub(nvars, 1e30);
    std::vector<double> nums = c.nums;
    // Gives the pointer passed below something to point at when there are no constants; the count
    // passed is still that of c.nums, so 0.
    if (nums.empty()) nums.push_back(0.0);
    EXPECT_EQ(0, ZQloadInstruct(model, ncons, 1, nvars, static_cast<int>(c.nums.size()), &sense,
                                contypes, nullptr, c.w.data(), static_cast<int>(c.w.size()),
                                nullptr, nums.data(), nullptr, &obeg, &olen,
                                ncons ? con_beg.data() : nullptr,
                                ncons ? con_len.data() : nullptr, lb.data(), ub.data()));
    ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
  }
  ~LsqModel() {
    ZQdeleteModel(&model);
    ZQdeleteEnv(&env);
  }
  std::vector<double> x() {
    std::vector<double> v(model->nvars);
    ZQgetPrimalSolution(model, v.data());
    return v;
  }
};

// Builds weight * (x0 - 3)^2 + (x1 - 1)^2, with its minimum at (3, 1). A weight of 1 emits no
// multiplication, so the plain sum of squares stays intact.
Code two_squares(Square form, double weight = 1.0) {
  Code c;
  square_of_shift(c, 0, 3.0, form);
  if (weight != 1.0) c.num(weight).op(EP_MULTIPLY);
  square_of_shift(c, 1, 1.0, form);
  c.op(EP_PLUS);
  return c;
}

TEST(Lsq, SquaresInEveryFormReachTheMinimum) {
  for (Square form : {Square::kSqr, Square::kPower2, Square::kProduct}) {
    LsqModel lm(two_squares(form), 2);
    int status = -1;
    EXPECT_EQ(0, ZQsolveLSQ(lm.model, &status)) << int(form);
    EXPECT_EQ(status, ZQ_STATUS_LOCAL_OPTIMAL) << int(form);
    const std::vector<double> x = lm.x();
    EXPECT_NEAR(x[0], 3.0, 1e-8) << int(form);
    EXPECT_NEAR(x[1], 1.0, 1e-8) << int(form);
  }
}

const double kT[5] = {0.0, 1.0, 2.0, 3.0, 4.0};
const double kLineY[5] = {1.0, 2.9, 5.2, 7.1, 8.8};

TEST(Lsq, StraightLineMatchesTheNormalEquations) {
  Code c;  // sum (a + b t - y)^2 with a = x0, b = x1
  for (int i = 0; i < 5; ++i) {
    c.var(0).var(1).num(kT[i]).op(EP_MULTIPLY).op(EP_PLUS).num(kLineY[i]).op(EP_MINUS).op(EP_SQR);
    // In postfix a sum needs two operands first, so the first term gets no EP_PLUS and each later
    // one is added to the running total.
    if (i) c.op(EP_PLUS);
  }
  LsqModel lm(c, 2);
  int status = -1;
  ASSERT_EQ(0, ZQsolveLSQ(lm.model, &status));
  EXPECT_EQ(status, ZQ_STATUS_LOCAL_OPTIMAL);
  double st = 0, sy = 0, stt = 0, sty = 0;
  for (int i = 0; i < 5; ++i) st += kT[i], sy += kLineY[i], stt += kT[i] * kT[i], sty += kT[i] * kLineY[i];
  // The sums are st = 10, sy = 25, stt = 30 and sty = 69.8, which give slope 1.98 and intercept
  // 1.04.
  const double slope = (5 * sty - st * sy) / (5 * stt - st * st);
  const double icept = (sy - slope * st) / 5;
  const std::vector<double> x = lm.x();
  EXPECT_NEAR(x[0], icept, 1e-8);
  EXPECT_NEAR(x[1], slope, 1e-8);
}

TEST(Lsq, ExponentialThroughExactPoints) {
  Code c;  // sum (a e^(b t) - y)^2 with a = x0, b = x1
  for (int i = 0; i < 5; ++i) {
    c.var(0).var(1).num(kT[i]).op(EP_MULTIPLY).op(EP_EXP).op(EP_MULTIPLY);
    // The target values come from the curve itself at a = 2, b = -0.5, so the best objective is
    // zero, which the last check relies on.
    c.num(2.0 * std::exp(-0.5 * kT[i])).op(EP_MINUS).op(EP_SQR);
    if (i) c.op(EP_PLUS);
  }
  LsqModel lm(c, 2);
  int status = -1;
  ASSERT_EQ(0, ZQsolveLSQ(lm.model, &status));
  EXPECT_EQ(status, ZQ_STATUS_LOCAL_OPTIMAL);
  const std::vector<double> x = lm.x();
  EXPECT_NEAR(x[0], 2.0, 1e-6);
  EXPECT_NEAR(x[1], -0.5, 1e-6);
  double obj = -1;
  ZQgetInfo(lm.model, ZQ_DINFO_POBJ, &obj);
  EXPECT_NEAR(obj, 0.0, 1e-12);
}

TEST(Lsq, OtherFormsAreNotLeastSquares) {
  {
    LsqModel lm(two_squares(Square::kPower3), 2);
    int status = -1;
    EXPECT_EQ(ZQsolveLSQ(lm.model, &status), LSQ_ERR_NOT_LSQ);
    // The refusal also overwrites the caller's status, which started at -1.
    EXPECT_EQ(status, ZQ_STATUS_UNKNOWN);
  }
  {
    // The terms are still squares; the maximising sense alone rules the model out. The null status
    // pointer is accepted too.
    LsqModel lm(two_squares(Square::kSqr), 2, ZQ_MAX);
    EXPECT_EQ(ZQsolveLSQ(lm.model, nullptr), LSQ_ERR_NOT_LSQ);
  }
  {
    // A factor of 2 on the first square is enough for refusal, since the term is then a product of
    // a square and a number.
    LsqModel lm(two_squares(Square::kSqr, 2.0), 2);
    EXPECT_EQ(ZQsolveLSQ(lm.model, nullptr), LSQ_ERR_NOT_LSQ);
  }
  {
    Code c = two_squares(Square::kSqr);
    // Taken before the row is appended: the objective fills words 0 to 12, so the row starts at 13
    // and is 8 words long.
    const int obj_len = static_cast<int>(c.w.size());
    c.var(0).var(1).op(EP_PLUS).num(4.0).op(EP_MINUS);  // x0 + x1 - 4 <= 0
    // The unconstrained minimum (3, 1) satisfies this row exactly, as 3 + 1 - 4 = 0, yet the
    // presence of a row is enough to refuse the model.
    LsqModel lm(c, 2, ZQ_MIN, "L", {obj_len}, {static_cast<int>(c.w.size()) - obj_len}, obj_len);
    EXPECT_EQ(ZQsolveLSQ(lm.model, nullptr), LSQ_ERR_NOT_LSQ);
  }
  EXPECT_EQ(ZQsolveLSQ(nullptr, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST(Lsq, EvaluationLimitEndsTheFitWithItsError) {
  LsqModel lm(two_squares(Square::kSqr), 2);
  // The nonlinear iteration limit serves as the fit's evaluation budget, and one evaluation is too
  // few to finish.
  ZQsetModelDouParameter(lm.model, ZQ_DPARAM_NLP_ITRLMT, 1.0);
  int status = -1;
  EXPECT_EQ(ZQsolveLSQ(lm.model, &status), ZQERR_ITER_LIMIT);
  // Despite the error return, the status tells the caller that a point is available.
  EXPECT_EQ(status, ZQ_STATUS_FEASIBLE);
}

TEST(Lsq, RecognitionFindsParametersAndResiduals) {
  LsqModel lm(two_squares(Square::kSqr), 2);
  RelaxedModel rm;
  // Calls the recogniser directly on the prepared model, so its findings can be checked without
  // running a fit.
  ASSERT_EQ(0, setup_relax_standin(lm.model, &rm));
  int verdict = 0;
  ASSERT_EQ(0, LSQ_check(&rm, &verdict));
  EXPECT_EQ(verdict, 1);
  // Both variables appear as parameters by index, and each of the two squares counts as one
  // residual.
  EXPECT_EQ(rm.lsq.params, (std::vector<int>{0, 1}));
  EXPECT_EQ(rm.lsq.r, 2);
  // A second check returns the kept verdict.
  verdict = 0;
  // The verdict was reset to 0 first, so the 1 expected below has to be written by this second
  // call.
  ASSERT_EQ(0, LSQ_check(&rm, &verdict));
  EXPECT_EQ(verdict, 1);
}

}  // namespace

namespace {

// Solver 5 of the nonlinear route runs the fit.
TEST(Lsq, OptimizeRouteRunsTheFit) {
  Code c;
  for (int i = 0; i < 5; ++i) {
    c.var(0).var(1).num(kT[i]).op(EP_MULTIPLY).op(EP_EXP).op(EP_MULTIPLY);
    c.num(2.0 * std::exp(-0.5 * kT[i])).op(EP_MINUS).op(EP_SQR);
    if (i) c.op(EP_PLUS);
  }
  LsqModel lm(c, 2);
  // Choosing the solver is the only extra step; the general entry point must then reach the same
  // answer as a direct ZQsolveLSQ call on this exponential.
  ZQsetModelIntParameter(lm.model, ZQ_IPARAM_NLP_SOLVER, ZQ_NEMTHOD_LSQ);
  int status = -1;
  ASSERT_EQ(0, ZQoptimize(lm.model, ZQ_METHOD_NLP, &status));
  EXPECT_EQ(status, ZQ_STATUS_LOCAL_OPTIMAL);
  const std::vector<double> x = lm.x();
  EXPECT_NEAR(x[0], 2.0, 1e-6);
  EXPECT_NEAR(x[1], -0.5, 1e-6);
}

}  // namespace
