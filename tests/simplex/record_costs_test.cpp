// Cost edits written into the resident work record: after each edit the
// record (with its basis) stays, and the warm re-solve reaches the optimum a
// cold solve of the same costs reaches, for both senses, with and without
// scaling, with a column the record stores negated (only a finite upper
// bound) and with the objective constant changed.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/model.h"
#include "model/objective_in_place.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;
constexpr int kCols = 5;

class RecordCostsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
  }
  void TearDown() override {
    if (warm_) ZQdeleteModel(&warm_);
    if (env_) ZQdeleteEnv(&env_);
  }
  // Three rows over five columns; column 3 has only an upper bound.
  ZQmodel *make(int sense, int scale, const double *cost, double constant) {
    int rc = 0;
    ZQmodel *md = ZQcreateModel(env_, &rc);
    EXPECT_NE(md, nullptr) << rc;
    double b[] = {10, 4, -3}, lb[] = {0, 0, -2, -kInf, 0}, ub[] = {4, kInf, 5, 3, 6};
    double a[] = {1, 2, 1, 1, -1, 1, 1, 1, 3, 1, 1, 1, 2, 1};
    int beg[] = {0, 3, 5, 8, 11, 14}, len[] = {3, 2, 3, 3, 3}, rows[] = {0, 1, 2, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2};
    EXPECT_EQ(ZQloadLPData(md, 3, kCols, sense, constant, cost, b, "LLG", 14, beg, len, a, rows, lb, ub), 0);
    ZQsetModelIntParameter(md, ZQ_IPARAM_LP_SCALE, scale);
    ZQsetModelIntParameter(md, ZQ_IPARAM_LP_PRELEVEL, 0);
    return md;
  }
  static double solve(ZQmodel *md) {
    int status = 0;
    EXPECT_EQ(ZQoptimize(md, ZQ_METHOD_PSIMPLEX, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
    double obj = 0;
    ZQgetObjective(md, &obj);
    return obj;
  }
  ZQenv *env_ = nullptr;
  ZQmodel *warm_ = nullptr;
};

TEST_F(RecordCostsTest, AWarmResolveAfterACostEditMeetsTheColdOptimum) {
  const double start[kCols] = {-1, -2, 1, -1, 0.5};
  const std::vector<std::vector<double>> costs = {
      {3, -1, 2, 1, -4}, {-2, -2, -1, 0.5, 1}, {0, 5, -3, -2, 0}, {1e-3, -1e3, 7, 1, -0.25}};
  for (int sense : {ZQ_MIN, ZQ_MAX}) {
    for (int scale : {0, 1}) {
      warm_ = make(sense, scale, start, 0.0);
      solve(warm_);
      ASSERT_NE(warm_->glp_, nullptr);
      const int cols[kCols] = {0, 1, 2, 3, 4};
      double constant = 1.5;
      for (const std::vector<double> &c : costs) {
        const glp *before = warm_->glp_;
        ASSERT_EQ(model_set_objective_in_place(warm_, kCols, cols, c.data(), constant), 0);
        EXPECT_EQ(warm_->glp_, before) << "the record stays";
        const double w = solve(warm_);
        EXPECT_EQ(warm_->glp_, before) << "the re-solve runs on the kept record";
        ZQmodel *cold = make(sense, scale, c.data(), constant);
        EXPECT_NEAR(w, solve(cold), 1e-7) << "sense " << sense << " scale " << scale;
        ZQdeleteModel(&cold);
        std::vector<double> got(kCols);
        ZQgetLPData(warm_, nullptr, nullptr, got.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr);
        EXPECT_EQ(got, c);
        constant += 1.0;
      }
      ZQdeleteModel(&warm_);
    }
  }
}

TEST_F(RecordCostsTest, AnEditWithoutARecordIsAPlainObjectiveChange) {
  const double start[kCols] = {-1, -2, 1, -1, 0.5}, c[kCols] = {3, -1, 2, 1, -4};
  warm_ = make(ZQ_MIN, 1, start, 0.0);
  ASSERT_EQ(warm_->glp_, nullptr);
  const int cols[kCols] = {0, 1, 2, 3, 4};
  ASSERT_EQ(model_set_objective_in_place(warm_, kCols, cols, c, 2.0), 0);
  ZQmodel *cold = make(ZQ_MIN, 1, c, 2.0);
  EXPECT_NEAR(solve(warm_), solve(cold), 1e-7);
  ZQdeleteModel(&cold);
  const int bad[1] = {kCols};
  EXPECT_NE(model_set_objective_in_place(warm_, 1, bad, c, 0.0), 0);
}

}  // namespace
