// The parallel priority-list and node-split MIP solves: both end at the
// serial optimum with the thread counts and callbacks put back; the
// priority solve runs its five built-in tasks or the registered strategies
// (called with the copy, the slot and the registered data); the node solve
// splits into a power-of-two number of subproblems, reports an interrupt
// and never calls a model optimal or infeasible without proof.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/netlib_data.h"
#include "mip/entry/mip_concurrent.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

class MipParaSolves : public tarvo_test::EnvModelTest {
 protected:
  void capture_log() {
    ASSERT_EQ(ZQsetModelLogfunc(
                  model_,
                  [](ZQmodel *, const char *line, void *text) {
                    *static_cast<std::string *>(text) += line;
                    return 0;
                  },
                  &log_),
              0);
  }
  // max sum v_j x_j over 8 binaries with two knapsack rows whose relaxation
  // is fractional in several columns; a negative `rhs2` makes it infeasible.
  void load_knapsack(double rhs2 = 9) {
    const int n = 8;
    const double v[n] = {9, 7, 6, 5, 8, 4, 3, 6};
    const double w1[n] = {5, 4, 3, 3, 5, 2, 2, 4}, w2[n] = {2, 3, 4, 2, 3, 3, 1, 2};
    std::vector<int> beg{0}, rows;
    std::vector<double> vals;
    for (int j = 0; j < n; ++j) {
      rows.push_back(0), vals.push_back(w1[j]);
      rows.push_back(1), vals.push_back(w2[j]);
      beg.push_back(static_cast<int>(rows.size()));
    }
    // Infeasible: the second row asks for more weight than all columns give.
    const bool infeasible = rhs2 < 0;
    const double b[] = {11.5, infeasible ? 100 : rhs2};
    std::vector<double> lb(n, 0.0), ub(n, 1.0);
    ASSERT_EQ(ZQloadLPData(model_, 2, n, ZQ_MAX, 0.0, v, b, infeasible ? "LG" : "LL",
                           static_cast<int>(rows.size()), beg.data(), nullptr, vals.data(),
                           rows.data(), lb.data(), ub.data()),
              0);
    ASSERT_EQ(ZQloadVarType(model_, "BBBBBBBB"), 0);
  }
  // The knapsack's optimum by enumeration.
  static double knapsack_optimum() {
    const double v[8] = {9, 7, 6, 5, 8, 4, 3, 6};
    const double w1[8] = {5, 4, 3, 3, 5, 2, 2, 4}, w2[8] = {2, 3, 4, 2, 3, 3, 1, 2};
    double best = 0;
    for (int mask = 0; mask < 256; ++mask) {
      double a = 0, b = 0, z = 0;
      for (int j = 0; j < 8; ++j)
        if (mask >> j & 1) a += w1[j], b += w2[j], z += v[j];
      if (a <= 11.5 && b <= 9) best = std::fmax(best, z);
    }
    return best;
  }
  int iparam(int id) {
    int v = -1;
    EXPECT_EQ(ZQgetModelIntParameter(model_, id, &v), 0);
    return v;
  }
  int mip_status() {
    int st = -1;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_STATUS, &st), 0);
    return st;
  }
  double mip_obj() {
    double v = 0;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &v), 0);
    return v;
  }
  // Thread ids of the progress table's rows ("\n%3d%15.5e...").
  std::set<int> table_threads() const {
    std::set<int> ids;
    for (size_t at = log_.find('\n'); at != std::string::npos; at = log_.find('\n', at + 1)) {
      const std::string row = log_.substr(at + 1, 18);
      if (row.size() < 18 || row.find('e') == std::string::npos) continue;
      if (row[0] == ' ' && row[1] == ' ' && std::isdigit(static_cast<unsigned char>(row[2])) &&
          row[3] == ' ')
        ids.insert(row[2] - '0');
    }
    return ids;
  }
  std::string log_;
};

TEST_F(MipParaSolves, PriorityRaceWithoutStrategiesRunsFiveTasks) {
  load_knapsack();
  capture_log();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 8), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1), 0);
  ASSERT_EQ(ZQsolveParaPriorityMIP(model_), 0) << log_;
  EXPECT_EQ(mip_status(), ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), knapsack_optimum(), 1e-6);
  ASSERT_NE(model_->mipsol, nullptr);
  EXPECT_EQ(model_->mipsol->cc_nthreads, 5);
  EXPECT_EQ(iparam(ZQ_IPARAM_MIP_NUM_THREADS), 8);
  EXPECT_EQ(iparam(ZQ_IPARAM_MIP_PRINTLEVEL), 1);
  EXPECT_NE(log_.find("\nThread workload: "), std::string::npos);
  EXPECT_NE(log_.find("\nBest Bound = "), std::string::npos);
}

// Registered strategies are the tasks: each is called on its own copy with
// its slot index and the registered data, on the calling thread; a copy
// without priorities is not solved.
TEST_F(MipParaSolves, PriorityRaceCallsRegisteredStrategiesOnCopies) {
  load_knapsack();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 3), 0);
  struct Seen {
    ZQmodel *caller;
    std::vector<int> slots;
    int on_copies = 0;
  } seen{model_, {}, 0};
  auto strategy = [](ZQmodel *m, int slot, void *data) {
    auto *s = static_cast<Seen *>(data);
    s->slots.push_back(slot);
    s->on_copies += m != s->caller;
    return slot == 1 ? ZQparaPriorityRandom(m, 1) : 0;
  };
  ASSERT_EQ(ZQsetMIPCCStrategy(model_, strategy, 0, nullptr, &seen), 0);
  ASSERT_EQ(ZQsetMIPCCStrategy(model_, strategy, 1, nullptr, &seen), 0);
  ASSERT_EQ(ZQsolveParaPriorityMIP(model_), 0);
  // Both run on the calling thread before the race, each on its copy.
  EXPECT_EQ(seen.slots, (std::vector<int>{0, 1}));
  EXPECT_EQ(seen.on_copies, 2);
  EXPECT_EQ(mip_status(), ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), knapsack_optimum(), 1e-6);
}

TEST_F(MipParaSolves, NodeSplitAtSixThreadsSolvesFourSubproblems) {
  load_knapsack();
  capture_log();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 6), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 2), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1), 0);
  ASSERT_EQ(ZQsolveParaNodeMIP(model_), 0) << log_;
  EXPECT_EQ(mip_status(), ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), knapsack_optimum(), 1e-6);
  EXPECT_EQ(table_threads(), (std::set<int>{0, 1, 2, 3})) << log_;
  EXPECT_EQ(iparam(ZQ_IPARAM_MIP_NUM_THREADS), 6);
  EXPECT_EQ(iparam(ZQ_IPARAM_NUM_THREADS), 2);
}

// An integral relaxation leaves one subproblem, solved alone.
TEST_F(MipParaSolves, IntegralRelaxationIsSolvedAsOneSubproblem) {
  const double c[] = {1, 2};
  const double b[] = {1};
  const int beg[] = {0, 1, 2};
  const int rows[] = {0, 0};
  const double vals[] = {1, 1}, lb[] = {0, 0}, ub[] = {1, 1};
  ASSERT_EQ(ZQloadLPData(model_, 1, 2, ZQ_MAX, 0.0, c, b, "L", 2, beg, nullptr, vals, rows, lb, ub),
            0);
  ASSERT_EQ(ZQloadVarType(model_, "BB"), 0);
  capture_log();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 4), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1), 0);
  ASSERT_EQ(ZQsolveParaNodeMIP(model_), 0);
  EXPECT_EQ(mip_status(), ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), 2.0, 1e-9);
  EXPECT_EQ(table_threads(), (std::set<int>{0})) << log_;
}

// Proofs only: an infeasible model is infeasible through both solves; an
// interrupt by the host's progress callback is reported as 2023 and does
// not leave the model marked optimal.
TEST_F(MipParaSolves, InfeasibleAndInterruptedRuns) {
  load_knapsack(-1);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 4), 0);
  ASSERT_EQ(ZQsolveParaNodeMIP(model_), 0);
  EXPECT_EQ(mip_status(), ZQ_STATUS_INFEASIBLE);
  ASSERT_EQ(ZQsolveParaPriorityMIP(model_), 0);
  EXPECT_EQ(mip_status(), ZQ_STATUS_INFEASIBLE);

  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  load_knapsack();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 4), 0);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_CALLBACKFREQ, 0.0), 0);
  ASSERT_EQ(ZQsetCallback(
                model_, [](ZQmodel *, int, void *) { return 1; }, nullptr),
            0);
  // With a MIP callback thread 0 polls the run; the poll ends with the
  // failed subproblem instead of waiting for it.
  ASSERT_EQ(ZQsetMIPCallback(
                model_, [](ZQmodel *, void *, double, double *) { return 0; }, nullptr),
            0);
  EXPECT_EQ(ZQsolveParaNodeMIP(model_), ZQERR_USER_INTERRUPT);
  if (model_->mipsol) {
    EXPECT_NE(model_->mipsol->MIPstatus, ZQ_STATUS_OPTIMAL);
  }
  EXPECT_EQ(iparam(ZQ_IPARAM_MIP_NUM_THREADS), 4);
}

TEST_F(MipParaSolves, SerialSolveWithOneThreadEverywhere) {
  load_knapsack();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_IPM_NUM_THREADS, 3), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MULTITHREAD_MODE, 3), 0);
  ASSERT_EQ(ZQsolveParaNodeMIP2(model_), 0);
  EXPECT_EQ(mip_status(), ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), knapsack_optimum(), 1e-6);
  EXPECT_EQ(iparam(ZQ_IPARAM_IPM_NUM_THREADS), 3);
  EXPECT_EQ(iparam(ZQ_IPARAM_MULTITHREAD_MODE), 3);
}

}  // namespace
