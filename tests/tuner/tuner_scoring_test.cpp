// Scoring of tuner runs against an instance's best record: the five
// criteria with the status groups that gate them, the status merge, and the
// type-II recomputation when a feasible run follows infeasible ones.
#include <gtest/gtest.h>

#include "optimize/tuner.h"

namespace {

class TunerScoringTest : public ::testing::Test {
 protected:
  static constexpr int P = 3;
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr);
    t_ = tun_data(env_);
    t_->tuner_options.max_parsets = P;
    t_->tuner_print_level = 0;
    t_->results.assign(2, std::vector<TunerResult>(P + 2));
    for (int j = 0; j <= P + 1; ++j) zqtun_init_result(&t_->results[0][j], 0, j, 1, P);
  }
  void TearDown() override { ZQdeleteEnv(&env_); }
  TunerResult run(int j, int status, double obj, double cpu, double gap, double bound) {
    TunerResult r;
    zqtun_init_result(&r, 0, j, 1, P);
    r.status = status, r.opterr = 0, r.obj = obj, r.cputime = cpu, r.absgap = gap, r.relgap = gap / 10;
    r.bestbound = bound;
    t_->results[0][j] = r;
    return r;
  }
  TunerResult &best() { return t_->results[0][P + 1]; }
  ZQenv *env_ = nullptr;
  TunerData *t_ = nullptr;
};

TEST_F(TunerScoringTest, CriteriaFollowTheStatusGroups) {
  // The first solved run sets every criterion and the status.
  TunerResult r = run(0, 2, 5, 2, 1, 4);
  zqtun_update_best_result(env_, &best(), &r, 0, 1, nullptr);
  EXPECT_EQ(best().status, 2);
  EXPECT_EQ(best().opterr, 0);
  for (int c = 0; c < 5; ++c) EXPECT_EQ(best().bestcfg[c], 0) << c;
  // A faster infeasible run does not beat a feasible best; it keeps the status.
  r = run(1, 3, 1, 0.5, 0.1, 9);
  zqtun_update_best_result(env_, &best(), &r, 1, 1, nullptr);
  EXPECT_EQ(best().bestcfg[0], 0);
  EXPECT_EQ(best().bestcfg[1], 0);
  EXPECT_EQ(best().bestcfg[2], 0);
  EXPECT_EQ(best().bestcfg[4], 1);  // any solved run may raise the bound
  EXPECT_EQ(best().status, 2);
  // A feasible run improves what it betters; status 5 does not replace 2.
  r = run(2, 5, 4, 3, 0.5, 1);
  zqtun_update_best_result(env_, &best(), &r, 2, 1, nullptr);
  EXPECT_EQ(best().bestcfg[0], 2);
  EXPECT_EQ(best().bestcfg[1], 0);
  EXPECT_EQ(best().bestcfg[2], 2);
  EXPECT_DOUBLE_EQ(best().obj, 4);
  EXPECT_EQ(best().status, 2);
  // Unsolved statuses change nothing but what the gates allow.
  r = run(3, 12, -100, 0, 0, -5);
  zqtun_update_best_result(env_, &best(), &r, 3, 1, nullptr);
  EXPECT_DOUBLE_EQ(best().obj, 4);
  EXPECT_EQ(best().status, 2);
}

TEST_F(TunerScoringTest, FeasibleRunAfterInfeasibleOnesResetsThem) {
  TunerResult r = run(0, 3, 1e30, 1, 1e30, -1e30);
  zqtun_update_best_result(env_, &best(), &r, 0, 1, nullptr);
  EXPECT_EQ(best().status, 3);
  EXPECT_EQ(best().bestcfg[1], 0);
  r = run(1, 3, 1e30, 0.5, 1e30, -1e30);
  zqtun_update_best_result(env_, &best(), &r, 1, 1, nullptr);
  EXPECT_EQ(best().bestcfg[1], 1);
  // Set 2 is feasible: the infeasible records are downgraded and the best
  // record is rebuilt from the feasible run.
  r = run(2, 2, 7, 3, 0, 7);
  zqtun_update_best_result(env_, &best(), &r, 2, 1, nullptr);
  EXPECT_EQ(best().status, 2);
  EXPECT_EQ(best().bestcfg[1], 2);
  EXPECT_EQ(best().bestcfg[0], 2);
  for (int k : {0, 1}) {
    EXPECT_EQ(t_->results[0][k].status, 12) << k;
    EXPECT_EQ(t_->results[0][k].opterr, 2019) << k;
  }
}

}  // namespace
