// Local nonlinear solves of instruction-list models through ZQoptimize:
// the same classic problems as the black-box suite, written as postfix code,
// evaluated by the instruction-list interpreter and its derivatives.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "instruct/lists_fixture.h"
#include "nlp/nlp.h"
#include "tarvo.h"

namespace {

using tarvo_test::Lists;

// Holds one classic problem as a function that writes it in postfix code, with its known optimum.
// The test builds each problem into a fresh model, solves it once with forward and once with
// reverse derivatives, and compares status, objective and point. It then recomputes the slacks
// from the returned point, so the stored slacks are checked against the solution and not only
// against tolerances.
struct ListCase {
  const char *name;
  std::function<void(Lists &)> build;
  std::vector<double> xopt;
  double obj;
};

std::vector<ListCase> list_cases() {
  return {
      {"rosenbrock",
       [](Lists &l) {
         l.nvars = 2, l.lb = {-10, -10}, l.ub = {10, 10}, l.start = {-1.2, 1};
         // Leaves 100 (x1 - x0^2)^2 on the stack, and the next line adds (1 - x0)^2. At the start
         // (-1.2, 1) that is 19.36 + 4.84 = 24.2.
         l.objective().c(100).x(1).x(0).op(EP_SQR).op(EP_MINUS).op(EP_SQR).op(EP_MULTIPLY);
         l.c(1).x(0).op(EP_MINUS).op(EP_SQR).op(EP_PLUS);
       },
       {1, 1},
       0.0},
      {"hs71",
       [](Lists &l) {
         l.nvars = 4, l.lb = {1, 1, 1, 1}, l.ub = {5, 5, 5, 5}, l.start = {1, 5, 5, 1};
         l.objective().x(0).x(3).op(EP_MULTIPLY).x(0).x(1).op(EP_PLUS).x(2).op(EP_PLUS);
         l.op(EP_MULTIPLY).x(2).op(EP_PLUS);
         l.constraint('G').x(0).x(1).op(EP_MULTIPLY).x(2).op(EP_MULTIPLY).x(3).op(EP_MULTIPLY);
         // The right-hand side is part of the expression, so the row reads product - 25 >= 0. At
         // the start 1*5*5*1 - 25 = 0.
         l.c(25).op(EP_MINUS);
         l.constraint('E').x(0).op(EP_SQR).x(1).op(EP_SQR).op(EP_PLUS).x(2).op(EP_SQR);
         l.op(EP_PLUS).x(3).op(EP_SQR).op(EP_PLUS).c(40).op(EP_MINUS);
       },
       {1.0, 4.74299963, 3.82114998, 1.37940829},
       17.0140173},
      {"circle_max",
       [](Lists &l) {
         l.nvars = 2, l.lb = {-100, -100}, l.ub = {100, 100}, l.start = {0.1, 0.2};
         // The -1 makes this a maximisation; the expected objective is still the plain positive
         // sum, sqrt(2).
         l.objective(-1).x(0).x(1).op(EP_PLUS);
         l.constraint('L').x(0).op(EP_SQR).x(1).op(EP_SQR).op(EP_PLUS).c(1).op(EP_MINUS);
       },
       {std::sqrt(0.5), std::sqrt(0.5)},
       std::sqrt(2.0)},
  };
}

class NlpInstructionList : public tarvo_test::ListsTest {};

TEST_F(NlpInstructionList, ClassicProblemsReachKnownOptima) {
  // Forward and reverse derivatives of the interpreter.
  for (int autoderiv : {1, 2}) {
    for (const auto &c : list_cases()) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(autoderiv);
      // The framework has already run SetUp once, so the old model is released first; the
      // framework's own TearDown then handles the last one.
      TearDown();
      SetUp();
      ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_AUTODERIV, autoderiv);
      Lists l;
      c.build(l);
      ASSERT_EQ(0, l.load(model_));
      int status = 0;
      ASSERT_EQ(0, ZQoptimize(model_, ZQ_METHOD_NLP, &status));
      EXPECT_EQ(8, status);
      double obj = 0;
      ZQgetObjective(model_, &obj);
      EXPECT_NEAR(c.obj, obj, 1e-6);
      std::vector<double> x(c.xopt.size());
      ZQgetPrimalSolution(model_, x.data());
      for (size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(c.xopt[j], x[j], 1e-5) << j;
      int iters = 0;
      ZQgetInfo(model_, ZQ_IINFO_NLP_ITER, &iters);
      EXPECT_GT(iters, 0);
      // The stored slacks are those of the point, and the point is feasible.
      const int m = model_->ncons;
      // One element more than needed, so that data() still points to storage when a problem, such
      // as the first, has no rows.
      std::vector<double> s(m + 1), again(m + 1);
      ZQgetSlacks(model_, s.data());
      int errors = 0;
      ZQcalSlacks(model_, x.data(), again.data(), &errors, 0, 0);
      for (int i = 0; i < m; ++i) EXPECT_NEAR(again[i], s[i], 1e-9) << i;
      EXPECT_LE(do_slack_feas2(model_, s.data(), nullptr), 1e-6);
    }
  }
}

}  // namespace
