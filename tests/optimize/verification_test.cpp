// The two checking aids beside the solve entry: ZQverifyOptimality on
// exact, perturbed and non-optimal solutions, and ZQcompareModels on equal
// and differing models. Both report through the model's log at the LP
// print level, so every case captures that log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/small_lp.h"
#include "model/model.h"
#include "model/results.h"
#include "optimize/mosek.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;

// min -x0 - 2x1 - x2 - x3 over x0 + x1 <= 4, x1 + x2 + x3 <= 5, x0 - x3 >= -2,
// every column in [0, 3]: a bounded LP whose optimum has columns at both
// bounds and basic ones.
tarvo_test::SmallLp four_columns() {
  tarvo_test::SmallLp lp;
  lp.c = {-1, -2, -1, -1};
  lp.b = {4, 5, -2};
  lp.types = "LLG";
  lp.lb = {0, 0, 0, 0};
  lp.ub = {3, 3, 3, 3};
  lp.beg = {0, 2, 4, 5, 7};
  lp.rows = {0, 2, 0, 1, 1, 1, 2};
  lp.vals = {1, 1, 1, 1, 1, 1, -1};
  return lp;
}

class Verification : public tarvo_test::EnvModelTest {
 protected:
  void capture(ZQmodel *m, std::string *log) {
    ASSERT_EQ(ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
    ASSERT_EQ(ZQsetModelLogfunc(
                  m,
                  [](ZQmodel *, const char *line, void *text) {
                    *static_cast<std::string *>(text) += line;
                    return 0;
                  },
                  log),
              0);
  }
  void solve(ZQmodel *m) {
    int status = 0;
    ASSERT_EQ(ZQoptimize(m, ZQ_METHOD_DSIMPLEX, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  }
  ZQmodel *second() {
    int rc = 0;
    other_ = ZQcreateModel(env_, &rc);
    EXPECT_NE(other_, nullptr);
    return other_;
  }
  void TearDown() override {
    if (other_) ZQdeleteModel(&other_);
    tarvo_test::EnvModelTest::TearDown();
  }
  ZQmodel *other_ = nullptr;
};

TEST_F(Verification, ExactOptimumIsSilentAndPerturbedBoundWarns) {
  tarvo_test::load_small_lp(model_, four_columns());
  solve(model_);
  std::string log;
  capture(model_, &log);
  log.clear();
  EXPECT_EQ(ZQverifyOptimality(model_), 0);
  EXPECT_EQ(log, "");

  // Push a column at a bound 1e-6 beyond it: P = 1e-12, sqrt 1e-6 > 1e-8.
  ZQsol *s = model_->sol;
  int at_bound = -1;
  for (int j = 0; j < 4 && at_bound < 0; ++j)
    if (s->x[j] == model_->ub[j]) at_bound = j;
  ASSERT_GE(at_bound, 0);
  s->x[at_bound] += 1e-6;
  EXPECT_EQ(ZQverifyOptimality(model_), 0);
  EXPECT_NE(log.find("\nPerror="), std::string::npos) << log;
  EXPECT_NE(log.find("\nWARNING: Dobj="), std::string::npos) << log;
}

TEST_F(Verification, RefusesWhatIsNotABasicOptimum) {
  EXPECT_EQ(ZQverifyOptimality(nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  // x0 >= 3 and x0 <= 1: infeasible.
  tarvo_test::SmallLp lp;
  lp.c = {1};
  lp.b = {3, 1};
  lp.types = "GL";
  lp.lb = {0};
  lp.ub = {kInf};
  lp.beg = {0, 2};
  lp.rows = {0, 1};
  lp.vals = {1, 1};
  tarvo_test::load_small_lp(model_, lp);
  int status = 0;
  ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &status);
  ASSERT_EQ(status, ZQ_STATUS_INFEASIBLE);
  std::string log;
  capture(model_, &log);
  log.clear();
  // The line carries the primal status as the solve left it; an infeasible
  // primal status reads as 3.
  const std::string line = "\nsolution status=" + std::to_string(model_->sol->primal_status);
  EXPECT_EQ(ZQverifyOptimality(model_), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_NE(log.find(line), std::string::npos) << log;
  model_->sol->primal_status = ZQ_STATUS_INFEASIBLE;
  log.clear();
  EXPECT_EQ(ZQverifyOptimality(model_), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(log, "\nsolution status=3\n");
}

TEST_F(Verification, ModelComparisonReportsTheFirstDifference) {
  tarvo_test::load_small_lp(model_, four_columns());
  std::string log;
  capture(model_, &log);
  log.clear();
  EXPECT_EQ(ZQcompareModels(model_, model_), 0);
  EXPECT_EQ(log, "");

  struct Case {
    const char *what;
    void (*edit)(ZQmodel *);
    const char *line;
  };
  const Case cases[] = {
      {"upper bound of column 3",
       [](ZQmodel *m) {
         const int col = 3;
         const double ub = 2.5;
         ASSERT_EQ(ZQmodifyUpperBounds(m, 1, &col, &ub), 0);
       },
       "\nError: Upper bounds differ for column 3\n"},
      {"rhs of row 1",
       [](ZQmodel *m) {
         const int row = 1;
         const double rhs = 6;
         ASSERT_EQ(ZQmodifyRHS(m, 1, &row, &rhs), 0);
       },
       "\nError: RHS coefficients do not match for constraint 1\n"},
      {"type of row 2",
       [](ZQmodel *m) {
         const int row = 2;
         ASSERT_EQ(ZQmodifyConstraintType(m, 1, &row, "E"), 0);
       },
       "\nError: Constaint types do not match for constraint 2\n"},
      {"cost of column 0",
       [](ZQmodel *m) {
         const int col = 0;
         const double c = -1.5;
         ASSERT_EQ(ZQmodifyObjective(m, 1, &col, &c), 0);
       },
       "\nError: Objective coefficients differ for column 0\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ZQmodel *b = second();
    tarvo_test::load_small_lp(b, four_columns());
    c.edit(b);
    log.clear();
    EXPECT_EQ(ZQcompareModels(model_, b), 0);
    EXPECT_EQ(log, c.line);
    ZQdeleteModel(&other_);
  }

  // A different row count ends the comparison at the first line.
  ZQmodel *b = second();
  tarvo_test::SmallLp fewer = four_columns();
  fewer.b.pop_back();
  fewer.types.pop_back();
  fewer.beg = {0, 1, 3, 4, 5};
  fewer.rows = {0, 0, 1, 1, 1};
  fewer.vals = {1, 1, 1, 1, 1};
  tarvo_test::load_small_lp(b, fewer);
  log.clear();
  EXPECT_EQ(ZQcompareModels(model_, b), 0);
  EXPECT_EQ(log, "\nError: Number of constraints do not match\n");
}

}  // namespace
