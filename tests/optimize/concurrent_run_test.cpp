// The concurrent run: methods race on private copies and the winner's
// optimum is the one a single method finds; a racer that starts after the
// race is decided stops at its first poll.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/netlib_fixture.h"
#include "env/env.h"
#include "optimize/optimize.h"
#include "tarvo.h"

namespace {

class ConcurrentRun : public tarvo_test::EnvModelTest {
 protected:
  void TearDown() override {
    if (other_) ZQdeleteModel(&other_);
    EnvModelTest::TearDown();
  }
  // A transportation problem: 6 sources with supplies, 8 sinks with
  // demands, costs (3i + 5j) mod 11 + 1; enough pivots for a real race.
  void load_transport(ZQmodel *m) {
    const int S = 6, D = 8, n = S * D;
    std::vector<double> c, lb(n, 0.0), ub(n, 1e30), vals;
    std::vector<int> beg{0}, rows;
    for (int i = 0; i < S; ++i)
      for (int j = 0; j < D; ++j) {
        c.push_back((3 * i + 5 * j) % 11 + 1);
        rows.push_back(i), vals.push_back(1.0);
        rows.push_back(S + j), vals.push_back(1.0);
        beg.push_back(static_cast<int>(rows.size()));
      }
    std::vector<double> b;
    std::string types;
    for (int i = 0; i < S; ++i) b.push_back(40 + 7 * i), types += 'L';
    for (int j = 0; j < D; ++j) b.push_back(20 + 3 * j), types += 'G';
    ASSERT_EQ(ZQloadLPData(m, S + D, n, ZQ_MIN, 0.0, c.data(), b.data(), types.c_str(),
                           static_cast<int>(rows.size()), beg.data(), nullptr, vals.data(),
                           rows.data(), lb.data(), ub.data()),
              0);
  }
  // Solves with one method on one thread; returns the objective.
  double single(int method) {
    int rc = 0;
    if (other_) ZQdeleteModel(&other_);
    other_ = ZQcreateModel(env_, &rc);
    EXPECT_NE(other_, nullptr);
    load_transport(other_);
    int status = -1;
    EXPECT_EQ(ZQoptimize(other_, method, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
    double obj = 0;
    EXPECT_EQ(ZQgetInfo(other_, ZQ_DINFO_POBJ, &obj), 0);
    return obj;
  }
  int model_count() {
    int count = 0;
    for (const ZQenvModelNode *m = env_->modelList; m; m = m->next) ++count;
    return count;
  }
  ZQmodel *other_ = nullptr;
};

TEST_F(ConcurrentRun, RaceFindsTheOptimumOfASingleMethod) {
  const double dual = single(ZQ_METHOD_DSIMPLEX);
  const double primal = single(ZQ_METHOD_PSIMPLEX);
  ASSERT_NEAR(dual, primal, 1e-9);
  load_transport(model_);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 2), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
  std::string log;
  ASSERT_EQ(ZQsetModelLogfunc(
                model_,
                [](ZQmodel *, const char *line, void *text) {
                  *static_cast<std::string *>(text) += line;
                  return 0;
                },
                &log),
            0);
  const int before = model_count();
  for (int method : {ZQ_METHOD_FREE, ZQ_METHOD_PSIMPLEX, ZQ_METHOD_DSIMPLEX}) {
    int status = -1;
    ASSERT_EQ(ZQoptimize(model_, method, &status), 0) << method;
    EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
    double obj = 0, x[48];
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
    EXPECT_NEAR(obj, dual, 1e-9 * (1 + std::fabs(dual))) << method;
    // The installed point is the model's: every demand met.
    ASSERT_EQ(ZQgetPrimalSolution(model_, x), 0);
    for (int j = 0; j < 8; ++j) {
      double got = 0;
      for (int i = 0; i < 6; ++i) got += x[i * 8 + j];
      EXPECT_GE(got, 20 + 3 * j - 1e-7);
    }
    int basic = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_BASIC_STATUS, &basic), 0);
    EXPECT_EQ(basic, ZQ_STATUS_BASIC_OPTIMAL);
    // The race ran (the racers themselves log nothing).
    EXPECT_NE(log.find("finished first."), std::string::npos) << method;
    log.clear();
  }
  // The racers are gone; the model keeps its data and parameters.
  EXPECT_EQ(model_count(), before);
  EXPECT_EQ(model_->ncons, 14);
  EXPECT_EQ(model_->SplexPam_->inConcurrent, 0);
  int threads = 0;
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, &threads), 0);
  EXPECT_EQ(threads, 2);
}

TEST_F(ConcurrentRun, NetlibModelsRaceToTheirPublishedOptima) {
  const auto optima = tarvo_test::read_optima();
  for (const char *name : {"afiro", "sc50a", "adlittle"}) {
    TARVO_READ_NETLIB_OR_SKIP(model_, name, 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 2), 0);
    int status = -1;
    ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0) << name;
    EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL) << name;
    double obj = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
    const double want = optima.at(name);
    EXPECT_NEAR(obj, want, 1e-7 * (1 + std::fabs(want))) << name;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
  }
}

TEST_F(ConcurrentRun, RacerStartingAfterTheDecisionStopsAtItsFirstPoll) {
  load_transport(model_);
  opt_race race;
  race.winner = 0;
  model_->SplexPam_->inConcurrent = 1;
  model_->SplexPam_->callbackfreq = 0;
  ASSERT_EQ(ZQsetCallback(model_, opt_race_poll, &race), 0);
  int status = -1;
  EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_PSIMPLEX, &status), ZQERR_USER_INTERRUPT);
  EXPECT_NE(status, ZQ_STATUS_BASIC_OPTIMAL);
  // While the race is open the poll lets the solve run.
  race.winner = -1;
  EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_PSIMPLEX, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  model_->SplexPam_->inConcurrent = 0;
}

}  // namespace
