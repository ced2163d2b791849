// Nested branch and bound: the child's optimum against enumeration, the
// counters and bound handed back, the sub-model's settings put back after a
// success and after a stop, and the status a presolve verdict leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/entry/nested_bnb.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

class NestedBnb : public tarvo_test::EnvModelTest {
 protected:
  void SetUp() override {
    EnvModelTest::SetUp();
    // A small knapsack-like model with a non-trivial tree.
    d_ = tarvo_test::make_dense_mip(
        4, 0, 3, {{{3, 5, 4, 6}, 'L', 13}, {{1, 1, 1, 1}, 'G', 2}, {{2, -1, 1, 0}, 'L', 4}},
        {-5, -7, -6, -9});
    ASSERT_EQ(tarvo_test::load_dense_mip(model_, d_), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 3);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NODESELRULE, 4);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, 10);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, 77);
  }
  void expect_settings_back() {
    int heu = 0, rule = 0, sb = 0, use = -1;
    double cut = 0;
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, &heu);
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_NODESELRULE, &rule);
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, &sb);
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_USECUTOFFOBJ, &use);
    ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, &cut);
    EXPECT_EQ(heu, 3);
    EXPECT_EQ(rule, 4);
    EXPECT_EQ(sb, 10);
    EXPECT_EQ(use, use0_);
    EXPECT_EQ(cut, 77);
  }
  int run(internal_bnb_settings &set, int stop) {
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_USECUTOFFOBJ, &use0_);
    stop_ = stop;
    return internal_bnbSolve(model_, &set, &lp_, &br_, &sim_, &bar_, &nlp_, &a_, &b_, &c_, &bound_,
                             &proven_, &presolved_, &stop_, stop_data_, nullptr, nullptr, buf_, 0,
                             -1);
  }
  tarvo_test::DenseMip d_;
  int lp_ = 5, br_ = 2, a_ = 0, b_ = 0, c_ = 0, proven_ = -1, presolved_ = -1, stop_ = 0;
  int stop_data_[2] = {0, 0};
  double sim_ = 10, bar_ = 0, nlp_ = 0, bound_ = 123;
  int use0_ = 0;
  char buf_[1024] = {};
};

TEST_F(NestedBnb, SolvesTheSubModelAndHandsTheWorkBack) {
  internal_bnb_settings set{};
  set.share_mode = 2;
  set.allow_rule_switch = 1;
  set.cutoff_flag = 1;
  set.cutoff = 1e6;
  set.solution_limit = -1;
  ASSERT_EQ(run(set, 0), 0);
  double z = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &z), 0);
  EXPECT_NEAR(z, *tarvo_test::oracle_optimum(d_), 1e-9);
  std::vector<double> x(4);
  ASSERT_EQ(ZQgetMIPSolution(model_, nullptr, x.data()), 0);
  for (double &v : x) v = std::round(v);
  EXPECT_TRUE(tarvo_test::oracle_feasible(d_, x));
  // Counters continue from the caller's values; the shared bound moved
  // from its minimising start (-1e30 for caller kind -1) to the child's.
  EXPECT_GT(lp_, 5);
  EXPECT_GE(br_, 2);
  EXPECT_GT(sim_, 10);
  EXPECT_GT(bound_, -1e29);
  EXPECT_LE(bound_, z + 1e-6);
  EXPECT_EQ(presolved_, 0);
  expect_settings_back();
}

// With a presolve level the sub-model goes through the MIP presolve: the
// reduced model's optimum comes back in the sub-model's columns, a verdict
// keeps its meaning, and a model the presolve fixes entirely is solved.
TEST_F(NestedBnb, PresolvedSubModelsKeepTheirOptima) {
  struct Case {
    const char *what;
    tarvo_test::DenseMip d;
    int status;
  } cases[] = {
      {"knapsack", d_, ZQ_STATUS_OPTIMAL},
      {"no integer point", tarvo_test::make_dense_mip(2, 0, 5, {{{2, 2}, 'E', 3}}, {1, 1}),
       ZQ_STATUS_INFEASIBLE},
      {"fixed by bounds and rows",
       tarvo_test::make_dense_mip(2, 0, 1, {{{1, 1}, 'G', 2}}, {3, 4}), ZQ_STATUS_OPTIMAL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(tarvo_test::load_dense_mip(model_, c.d), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    internal_bnb_settings set{};
    set.prelevel = 3070;
    set.solution_limit = -1;
    ASSERT_EQ(internal_bnbSolve(model_, &set, &lp_, &br_, &sim_, &bar_, &nlp_, &a_, &b_, &c_,
                                &bound_, &proven_, &presolved_, &stop_, stop_data_, nullptr,
                                nullptr, buf_, 0, -1),
              0);
    int status = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_STATUS, &status), 0);
    EXPECT_EQ(status, c.status);
    if (c.d.n == 2 && c.status == ZQ_STATUS_OPTIMAL) EXPECT_EQ(presolved_, 1);  // no search left
    if (c.status != ZQ_STATUS_OPTIMAL) continue;
    double z = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &z), 0);
    EXPECT_NEAR(z, *tarvo_test::oracle_optimum(c.d), 1e-9);
    std::vector<double> x(c.d.n);
    ASSERT_EQ(ZQgetMIPSolution(model_, nullptr, x.data()), 0);
    for (double &v : x) v = std::round(v);
    EXPECT_TRUE(tarvo_test::oracle_feasible(c.d, x));
  }
}

TEST_F(NestedBnb, StopOfTheCallerEndsTheChildAndSettingsComeBack) {
  internal_bnb_settings set{};
  set.allow_rule_switch = 1;
  set.solution_limit = -1;
  EXPECT_EQ(run(set, 1), ZQERR_USER_INTERRUPT);
  expect_settings_back();
  // A null argument is refused before anything changes.
  EXPECT_EQ(internal_bnbSolve(model_, &set, nullptr, &br_, &sim_, &bar_, &nlp_, &a_, &b_, &c_,
                              &bound_, &proven_, &presolved_, &stop_, stop_data_, nullptr, nullptr,
                              buf_, 0, -1),
            ZQERR_ILLEGAL_NULL_POINTER);
  expect_settings_back();
}

TEST(NestedVerdict, PresolveVerdictsKeepTheirMeaning) {
  struct Case {
    int outcome, block_status, expected;
  } cases[] = {
      {-1, ZQ_STATUS_UNKNOWN, ZQ_STATUS_INFEASIBLE},
      {-1, ZQ_STATUS_FEASIBLE, ZQ_STATUS_OPTIMAL},  // the known solution is optimal
      {-2, ZQ_STATUS_UNKNOWN, ZQ_STATUS_UNBOUNDED},
      {-2, ZQ_STATUS_FEASIBLE, ZQ_STATUS_UNBOUNDED},
      {-3, ZQ_STATUS_UNKNOWN, ZQ_STATUS_NUMERICAL_ERROR},
      {-3, ZQ_STATUS_FEASIBLE, ZQ_STATUS_NUMERICAL_ERROR},
  };
  for (const Case &c : cases)
    EXPECT_EQ(nested_verdict_status(c.outcome, c.block_status), c.expected)
        << c.outcome << " " << c.block_status;
}

}  // namespace
