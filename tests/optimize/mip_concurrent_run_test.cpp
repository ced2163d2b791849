// The concurrent MIP run: copies of a mixed-integer model race under the
// built-in, priority-list or host strategies and the caller ends with the
// proven optimum, its own callbacks, thread counts and print levels; the
// entry's refusals and the one-thread switch; the shared incumbent and the
// host's MIP callback, called one thread at a time; the priority lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/netlib_data.h"
#include "mip/entry/mip_concurrent.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

std::map<std::string, double> read_optima(const std::string &path) {
  std::map<std::string, double> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string name, value;
    if (ls >> name >> value && name != "name") out[name] = std::stod(value);
  }
  return out;
}

class MipConcurrent : public tarvo_test::EnvModelTest {
 protected:
  // Collects the log and counts calls that overlapped another one.
  void capture_log() {
    ASSERT_EQ(ZQsetModelLogfunc(
                  model_,
                  [](ZQmodel *, const char *line, void *self) {
                    auto *t = static_cast<MipConcurrent *>(self);
                    if (t->log_inside_.fetch_add(1) != 0) t->log_overlaps_.fetch_add(1);
                    t->log_ += line;
                    t->log_inside_.fetch_sub(1);
                    return 0;
                  },
                  this),
              0);
  }
  // A small knapsack with a linked continuous column: maximise
  // 5x0 + 4x1 + 3x2 + 7x3 + y over binaries x with 2x0 + 3x1 + x2 + 4x3 <= 6,
  // x0 + x1 <= 1, and 0 <= y <= 1.5 with y <= x2 + x3; with ZQ_MIN the
  // costs are negated (the same problem as a minimisation).
  void load_small(int sense) {
    const double s = sense == ZQ_MAX ? 1 : -1;
    const double c[] = {5 * s, 4 * s, 3 * s, 7 * s, s};
    const double b[] = {6, 1, 0};
    const int beg[] = {0, 2, 4, 6, 8, 9};
    const int rows[] = {0, 1, 0, 1, 0, 2, 0, 2, 2};
    const double vals[] = {2, 1, 3, 1, 1, -1, 4, -1, 1};
    const double lb[] = {0, 0, 0, 0, 0}, ub[] = {1, 1, 1, 1, 1.5};
    ASSERT_EQ(
        ZQloadLPData(model_, 3, 5, sense, 0.0, c, b, "LLL", 9, beg, nullptr, vals, rows, lb, ub),
        0);
    ASSERT_EQ(ZQloadVarType(model_, "BBBBC"), 0);
  }
  // Optimum of load_small by enumeration of the binaries (y at its best).
  static double small_optimum(int sense) {
    const double c[] = {5, 4, 3, 7};
    const double w[] = {2, 3, 1, 4};
    double best = -1e30;
    for (int mask = 0; mask < 16; ++mask) {
      double wt = 0, v = 0, cap = 0;
      for (int j = 0; j < 4; ++j)
        if (mask >> j & 1) wt += w[j], v += c[j], cap += j >= 2;
      if (wt > 6 || ((mask & 1) && (mask & 2))) continue;
      best = std::fmax(best, v + std::fmin(1.5, cap));
    }
    return sense == ZQ_MAX ? best : -best;
  }
  int iparam(int id) {
    int v = -1;
    EXPECT_EQ(ZQgetModelIntParameter(model_, id, &v), 0);
    return v;
  }
  std::string log_;
  std::atomic<int> log_inside_{0}, log_overlaps_{0};
};

TEST_F(MipConcurrent, RefusalsLeaveTheThreadCountsAlone) {
  int st = -1;
  EXPECT_EQ(ZQsolveMIPCC(nullptr, &st), ZQERR_ILLEGAL_NULL_POINTER);
  load_small(ZQ_MAX);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_IPM_NUM_THREADS, 3), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_MSW_NUM_THREADS, 5), 0);
  for (int strategy : {ZQ_STRATEGY_NODEMIP, ZQ_STRATEGY_HEUMIP, 7}) {
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CONCURRENT_STRATEGY, strategy), 0);
    EXPECT_EQ(ZQsolveMIPCC(model_, &st), ZQERR_NOT_SUPPORTED) << strategy;
    EXPECT_EQ(iparam(ZQ_IPARAM_IPM_NUM_THREADS), 3);
    EXPECT_EQ(iparam(ZQ_IPARAM_NLP_MSW_NUM_THREADS), 5);
    EXPECT_EQ(model_->SplexPam_->inConcurrent, 0);
  }
}

TEST_F(MipConcurrent, OneThreadSwitchesToTheSerialSolver) {
  load_small(ZQ_MAX);
  capture_log();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 1), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 2), 0);
  // The serial solve runs silent: the MIP print level is 0 while it runs.
  static int level_seen;
  level_seen = -1;
  ASSERT_EQ(ZQsetMIPCallback(
                model_,
                [](ZQmodel *m, void *, double, double *) {
                  ZQgetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, &level_seen);
                  return 0;
                },
                nullptr),
            0);
  int st = -1;
  ASSERT_EQ(ZQsolveMIPCC(model_, &st), 0);
  EXPECT_NE(log_.find("\nConcurrent threads is 1, switching to serial MIP solver."),
            std::string::npos)
      << log_;
  EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj), 0);
  EXPECT_NEAR(obj, small_optimum(ZQ_MAX), 1e-6);
  EXPECT_EQ(level_seen, 0);
  EXPECT_EQ(iparam(ZQ_IPARAM_MIP_PRINTLEVEL), 2);
  EXPECT_EQ(iparam(ZQ_IPARAM_MIP_NUM_THREADS), 1);
}

// The small race at 4 threads for every strategy and both senses: the
// optimum, the thread counts and print levels back, the log in order, the
// host's MIP callback and log function never entered by two threads at once.
TEST_F(MipConcurrent, SmallModelRaceEndsAtTheOptimum) {
  struct Counter {
    std::atomic<int> inside{0}, overlaps{0}, calls{0};
  };
  for (int sense : {ZQ_MIN, ZQ_MAX})
    for (int strategy : {ZQ_MTMODE_FREE, ZQ_STRATEGY_USER, ZQ_STRATEGY_PRIMIP}) {
      SCOPED_TRACE(::testing::Message() << "sense " << sense << " strategy " << strategy);
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_NE(model_, nullptr);
      load_small(sense);
      log_.clear();
      capture_log();
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 4), 0);
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CONCURRENT_STRATEGY, strategy), 0);
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1), 0);
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 0), 0);
      Counter count;
      ASSERT_EQ(ZQsetMIPCallback(
                    model_,
                    [](ZQmodel *, void *data, double, double *) {
                      auto *c = static_cast<Counter *>(data);
                      if (c->inside.fetch_add(1) != 0) c->overlaps.fetch_add(1);
                      c->calls.fetch_add(1);
                      c->inside.fetch_sub(1);
                      return 0;
                    },
                    &count),
                0);
      int st = -1;
      ASSERT_EQ(ZQsolveMIPCC(model_, &st), 0) << log_;
      EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
      double obj = 0;
      ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj), 0);
      EXPECT_NEAR(obj, small_optimum(sense), 1e-6);
      EXPECT_EQ(count.overlaps.load(), 0);
      EXPECT_EQ(log_overlaps_.load(), 0);
      EXPECT_GT(count.calls.load(), 0);
      EXPECT_EQ(iparam(ZQ_IPARAM_MIP_NUM_THREADS), 4);
      EXPECT_EQ(iparam(ZQ_IPARAM_MIP_PRINTLEVEL), 1);
      EXPECT_EQ(iparam(ZQ_IPARAM_LP_PRINTLEVEL), 0);
      EXPECT_EQ(model_->cb_mip_data, &count);
      EXPECT_EQ(model_->cc_copies, nullptr);
      ASSERT_NE(model_->mipsol, nullptr);
      EXPECT_EQ(model_->mipsol->cc_nthreads, 4);
      EXPECT_NE(model_->mipsol->thread_times, nullptr);
      const size_t warn = log_.find("\nWarning: Concurrent strategy-callbacks are not set.");
      const size_t start = log_.find("\nConcurrent MIP run started..\n");
      const size_t end = log_.find("\n\nConcurrent run terminated..\n");
      EXPECT_LT(warn, start);
      EXPECT_LT(start, end);
      ASSERT_NE(end, std::string::npos) << log_;
      size_t at = end;
      for (int i = 0; i < 4; ++i) {
        at = log_.find("\nThread-id:" + std::to_string(i) + ", status: ", at);
        EXPECT_NE(at, std::string::npos) << i;
      }
      EXPECT_NE(log_.find("\nConcurrent MIP workload: "), std::string::npos);
    }
}

// A continuous model raced through the MIP entry: the LP default strategies
// apply, and the LP block carries the MIP status and objective.
TEST_F(MipConcurrent, ContinuousModelCarriesTheResultIntoTheLpBlock) {
  load_small(ZQ_MAX);
  ASSERT_EQ(ZQloadVarType(model_, "CCCCC"), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 4), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CONCURRENT_STRATEGY, 0), 0);
  int st = -1;
  ASSERT_EQ(ZQsolveMIPCC(model_, &st), 0);
  int mip_status = 0, primal_status = 0;
  double mip_obj = 0, pobj = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_STATUS, &mip_status), 0);
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_PRIMAL_STATUS, &primal_status), 0);
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &mip_obj), 0);
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &pobj), 0);
  EXPECT_EQ(st, mip_status);
  EXPECT_EQ(primal_status, mip_status);
  EXPECT_DOUBLE_EQ(pobj, mip_obj);
}

// ZQsolveMIP's concurrent route reaches the run.
TEST_F(MipConcurrent, SolveMipRoutesConcurrentModesToTheRun) {
  load_small(ZQ_MAX);
  capture_log();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 2), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MULTITHREAD_MODE, 3), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1), 0);
  int st = -1;
  ASSERT_EQ(ZQsolveMIP(model_, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
  EXPECT_NE(log_.find("\nConcurrent MIP run started..\n"), std::string::npos) << log_;
  ASSERT_NE(model_->mipsol, nullptr);
  EXPECT_EQ(model_->mipsol->cc_nthreads, 2);
}

// A host strategy configures its own thread's copy, called with the
// registered data; an unreadable parameter file returns its error and no
// thread solves.
TEST_F(MipConcurrent, HostStrategiesAndParameterFiles) {
  load_small(ZQ_MAX);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 3), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CONCURRENT_STRATEGY, 0), 0);
  struct Seen {
    std::vector<int> threads;
    std::vector<bool> copies;
    ZQmodel *caller = nullptr;
  } seen;
  seen.caller = model_;
  auto strategy = [](ZQmodel *m, int thread, void *data) {
    auto *s = static_cast<Seen *>(data);
    s->threads.push_back(thread);
    s->copies.push_back(m != s->caller);
    return ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_NODESELRULE, 4);
  };
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ZQsetMIPCCStrategy(model_, strategy, i, nullptr, &seen), 0);
  int st = -1;
  ASSERT_EQ(ZQsolveMIPCC(model_, &st), 0);
  EXPECT_EQ(seen.threads, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(seen.copies, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);

  ASSERT_EQ(ZQsetMIPCCStrategy(model_, strategy, 1, "/nonexistent/dir/thread1.par", &seen), 0);
  seen.threads.clear();
  const int rc = ZQsolveMIPCC(model_, &st);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(model_->cc_copies, nullptr);
}

// A host MIP callback that stops every thread at its first incumbent: no
// thread completes, so the run reports the interrupt, never success.
TEST_F(MipConcurrent, StoppingEveryThreadIsNoSuccess) {
  load_small(ZQ_MAX);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 4), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CONCURRENT_STRATEGY, 0), 0);
  ASSERT_EQ(ZQsetMIPCallback(
                model_, [](ZQmodel *, void *, double, double *) { return 1; }, nullptr),
            0);
  int st = -1;
  EXPECT_EQ(ZQsolveMIPCC(model_, &st), ZQERR_USER_INTERRUPT);
  EXPECT_NE(st, ZQ_STATUS_OPTIMAL);
  EXPECT_EQ(model_->cc_copies, nullptr);
}

// The priority lists: the most fractional column first (direction 1), the
// fixed-seed shuffle over integer columns only, repeated call for call.
TEST_F(MipConcurrent, PriorityListsRankIntegerColumns) {
  // min -x0 - x1 - x2 + 0 y with x0 + x1 + x2 <= 1.5 and 2 x2 <= 1 ...
  // relaxation: x2 = 0.5 exactly, x0 + x1 = 1 at a vertex.
  const double c[] = {-1, 0, -1.01, -1};
  const double b[] = {1.5, 1};
  const int beg[] = {0, 1, 2, 4, 5};
  const int rows[] = {0, 0, 0, 1, 0};
  const double vals[] = {1, 1, 1, 2, 0};
  const double lb[] = {0, 0, 0, 0}, ub[] = {1, 5, 1, 1};
  ASSERT_EQ(
      ZQloadLPData(model_, 2, 4, ZQ_MIN, 0.0, c, b, "LL", 5, beg, nullptr, vals, rows, lb, ub), 0);
  ASSERT_EQ(ZQloadVarType(model_, "BCBB"), 0);
  ASSERT_EQ(ZQparaPriorityMostFrac(model_, 1), 0);
  ASSERT_NE(model_->var_priority, nullptr);
  EXPECT_EQ(model_->var_priority[2], 3 + 1);  // x2 = 0.5: m + 1 with m = 3 integer columns
  EXPECT_EQ(model_->var_priority[1], 0);
  EXPECT_EQ(iparam(ZQ_IPARAM_MIP_BRANCH_PRIO), 2);

  ASSERT_EQ(ZQparaPriorityRandom(model_, 1), 0);
  const std::vector<int> first(model_->var_priority, model_->var_priority + 4);
  ASSERT_EQ(ZQparaPriorityRandom(model_, 1), 0);
  const std::vector<int> second(model_->var_priority, model_->var_priority + 4);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first[1], 0);
  std::vector<int> ints{first[0], first[2], first[3]};
  std::sort(ints.begin(), ints.end());
  EXPECT_EQ(ints, (std::vector<int>{1, 2, 3}));
}

// The miplib3 models at 4 threads, each strategy, both senses.
struct MiplibCase {
  const char *name;
  int strategy;
};

class MipConcurrentMiplib : public MipConcurrent, public ::testing::WithParamInterface<MiplibCase> {
 protected:
  // Reloads the model as max -c x, whose optimum is -z*.
  void negate_objective() {
    int m = 0, n = 0, nnz = 0, sense = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_NUM_CONS, &m), 0);
    ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_NUM_VARS, &n), 0);
    ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_NUM_NONZ, &nnz), 0);
    double k = 0;
    std::vector<double> c(n), b(m), vals(nnz), lb(n), ub(n);
    std::vector<int> beg(n + 1), len(n), rows(nnz);
    std::string types(m, ' '), vt(n, ' ');
    ASSERT_EQ(ZQgetLPData(model_, &sense, &k, c.data(), b.data(), types.data(), beg.data(),
                          len.data(), vals.data(), rows.data(), lb.data(), ub.data()),
              0);
    ASSERT_EQ(ZQgetVarType(model_, vt.data()), 0);
    for (double &v : c) v = -v;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(ZQloadLPData(model_, m, n, -sense, -k, c.data(), b.data(), types.c_str(), nnz,
                           beg.data(), len.data(), vals.data(), rows.data(), lb.data(), ub.data()),
              0);
    ASSERT_EQ(ZQloadVarType(model_, vt.c_str()), 0);
  }
};

TEST_P(MipConcurrentMiplib, RaceProvesTheKnownOptimum) {
  const std::string dir = tarvo_test::data_dir() + "/miplib3";
  const auto optima = read_optima(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  const std::string name = GetParam().name;
  const int strategy = GetParam().strategy;
  for (int negate : {0, 1}) {
    SCOPED_TRACE(::testing::Message() << name << " negated " << negate);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(ZQreadMPSFile(model_, (dir + "/" + name + ".mps.gz").c_str(), 0), 0);
    if (negate) negate_objective();
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 4), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CONCURRENT_STRATEGY, strategy), 0);
    int st = -1;
    ASSERT_EQ(ZQsolveMIPCC(model_, &st), 0);
    EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
    double obj = 0, tol = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj), 0);
    ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_ABSOPTTOL, &tol), 0);
    const double want = negate ? -optima.at(name) : optima.at(name);
    EXPECT_NEAR(obj, want, std::fmax(tol, 1e-6 * std::fabs(want)));
    EXPECT_EQ(iparam(ZQ_IPARAM_MIP_NUM_THREADS), 4);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Small, MipConcurrentMiplib,
    ::testing::Values(MiplibCase{"p0033", ZQ_MTMODE_FREE}, MiplibCase{"p0033", ZQ_STRATEGY_USER},
                      MiplibCase{"p0033", ZQ_STRATEGY_PRIMIP}, MiplibCase{"lseu", ZQ_MTMODE_FREE},
                      MiplibCase{"lseu", ZQ_STRATEGY_USER}, MiplibCase{"lseu", ZQ_STRATEGY_PRIMIP},
                      MiplibCase{"stein27", ZQ_MTMODE_FREE},
                      MiplibCase{"stein27", ZQ_STRATEGY_USER},
                      MiplibCase{"stein27", ZQ_STRATEGY_PRIMIP}));

}  // namespace
