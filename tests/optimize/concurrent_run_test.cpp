// The concurrent LP run: copies race under the default strategies and the
// caller ends with the optimum a single method finds, its own callbacks and
// print levels; the signal callback, the strategy table, the workload report
// and the failure paths (integer model, interrupt, unreadable parameter file).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/netlib_fixture.h"
#include "env/env.h"
#include "optimize/concurrent_run.h"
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
  // Collects the model's log; the lock keeps the collector safe should
  // lines come from several threads.
  void capture_log(std::string *text) {
    log_text_ = text;
    ASSERT_EQ(ZQsetModelLogfunc(
                  model_,
                  [](ZQmodel *, const char *line, void *self) {
                    auto *t = static_cast<ConcurrentRun *>(self);
                    const std::lock_guard<std::mutex> hold(t->log_lock_);
                    *t->log_text_ += line;
                    return 0;
                  },
                  this),
              0);
  }
  std::mutex log_lock_;
  std::string *log_text_ = nullptr;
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
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 4), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
  std::string log;
  capture_log(&log);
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
    // The race ran on four threads and reported each of them.
    EXPECT_NE(log.find("\nConcurrent LP run started..\n"), std::string::npos) << method;
    EXPECT_NE(log.find("\nThread-id:3, status:"), std::string::npos) << method;
    EXPECT_NE(log.find("Concurrent  workload:"), std::string::npos) << method;
    EXPECT_EQ(model_->sol->cc_nthreads, 4);
    EXPECT_NE(model_->sol->thread_times, nullptr);
    log.clear();
  }
  // The racers are gone; the model keeps its data and parameters.
  EXPECT_EQ(model_count(), before);
  EXPECT_EQ(model_->ncons, 14);
  EXPECT_EQ(model_->SplexPam_->inConcurrent, 0);
  int threads = 0;
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, &threads), 0);
  EXPECT_EQ(threads, 4);
  int level = 0;
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, &level), 0);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(model_->cc_copies, nullptr);
}

TEST_F(ConcurrentRun, NetlibModelsRaceToTheirPublishedOptima) {
  const auto optima = tarvo_test::read_optima();
  for (const char *name : {"afiro", "sc50a", "adlittle", "blend", "share2b"}) {
    TARVO_READ_NETLIB(model_, name, 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 4), 0);
    int status = -1;
    ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0) << name;
    EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL) << name;
    int primal = -1;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_PRIMAL_STATUS, &primal), 0);
    EXPECT_EQ(status, primal) << name;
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

// One thread: the switch message, the caller's model solved alone, and a
// workload report of one thread at 100%.
TEST_F(ConcurrentRun, OneThreadSolvesTheCallersModelAlone) {
  const double want = single(ZQ_METHOD_DSIMPLEX);
  load_transport(model_);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 1), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
  std::string log;
  capture_log(&log);
  const int before = model_count();
  int status = -1;
  ASSERT_EQ(ZQI_optimizeGenericCC(model_, ZQ_METHOD_DSIMPLEX, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, want, 1e-9 * (1 + std::fabs(want)));
  EXPECT_EQ(model_count(), before);
  EXPECT_NE(log.find("\nConcurrent threads is 1, switching to serial solver."), std::string::npos);
  EXPECT_NE(log.find("0:|100%|"), std::string::npos) << log;
  EXPECT_NE(log.find("\nThread-id:0, status:  2, error: 0"), std::string::npos) << log;
  EXPECT_EQ(model_->sol->cc_nthreads, 1);
}

// An integer column: refused before any copy is made, with the caller's
// callbacks, print levels and model count as they were.
TEST_F(ConcurrentRun, IntegerModelIsRefusedAndLeftAsItWas) {
  load_transport(model_);
  std::string types(48, 'C');
  types[5] = 'I';
  ASSERT_EQ(ZQloadVarType(model_, types.c_str()), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 4), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 2), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_PRINTLEVEL, 3), 0);
  auto host = [](ZQmodel *, int, void *) { return 0; };
  int data = 0;
  ASSERT_EQ(ZQsetCallback(model_, host, &data), 0);
  const int before = model_count();
  int status = -1;
  EXPECT_EQ(ZQI_optimizeGenericCC(model_, ZQ_METHOD_FREE, &status), ZQERR_NOT_SUPPORTED);
  EXPECT_EQ(model_count(), before);
  EXPECT_EQ(model_->cb_progress, reinterpret_cast<void *>(+host));
  EXPECT_EQ(model_->cb_progress_data, &data);
  int lp = 0, nlp = 0, msw = 0;
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, &lp), 0);
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_NLP_PRINTLEVEL, &nlp), 0);
  EXPECT_EQ(lp, 2);
  EXPECT_EQ(nlp, 3);
  EXPECT_EQ(model_->SplexPam_->inConcurrent, 0);
  EXPECT_EQ(ZQI_optimizeGenericCC(nullptr, ZQ_METHOD_FREE, &status), ZQERR_ILLEGAL_NULL_POINTER);
  (void)msw;
}

// The host's progress callback is called from the calling thread only,
// while the race runs, and is the model's callback again afterwards.
TEST_F(ConcurrentRun, HostProgressCallbackRunsOnTheCallingThreadOnly) {
  load_transport(model_);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 4), 0);
  model_->SplexPam_->callbackfreq = 0;
  struct seen {
    std::mutex lock;
    std::set<std::thread::id> threads;
  } s;
  auto host = [](ZQmodel *, int, void *p) {
    auto *v = static_cast<seen *>(p);
    const std::lock_guard<std::mutex> hold(v->lock);
    v->threads.insert(std::this_thread::get_id());
    return 0;
  };
  ASSERT_EQ(ZQsetCallback(model_, host, &s), 0);
  int status = -1;
  ASSERT_EQ(ZQI_optimizeGenericCC(model_, ZQ_METHOD_FREE, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  ASSERT_FALSE(s.threads.empty());
  EXPECT_EQ(s.threads.size(), 1u);
  EXPECT_EQ(*s.threads.begin(), std::this_thread::get_id());
  EXPECT_EQ(model_->cb_progress, reinterpret_cast<void *>(+host));
  EXPECT_EQ(model_->cb_progress_data, &s);
}

// An interrupt from the host's callback before any thread finished is the
// run's result, never a success.
TEST_F(ConcurrentRun, HostInterruptBeforeAnyResultReturns2023) {
  load_transport(model_);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 1), 0);
  model_->SplexPam_->callbackfreq = 0;
  ASSERT_EQ(ZQsetCallback(model_, [](ZQmodel *, int, void *) { return 1; }, nullptr), 0);
  int status = -1;
  EXPECT_EQ(ZQI_optimizeGenericCC(model_, ZQ_METHOD_PSIMPLEX, &status), ZQERR_USER_INTERRUPT);
  EXPECT_NE(status, ZQ_STATUS_BASIC_OPTIMAL);
}

// Strategy slots: each thread's model gets its slot's callback with its
// index and the caller's data; an unreadable parameter file stops the run
// with the read error and no thread solves.
TEST_F(ConcurrentRun, StrategySlotsConfigureEachThreadAndBadFilesFail) {
  load_transport(model_);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 3), 0);
  struct calls {
    std::vector<int> index;
    std::vector<ZQmodel *> models;
  } c;
  auto strategy = [](ZQmodel *m, int i, void *p) {
    auto *v = static_cast<calls *>(p);
    v->index.push_back(i);
    v->models.push_back(m);
    return 0;
  };
  model_->cc_nslots = 2;
  model_->cc_slots = static_cast<cc_strategy_slot *>(std::calloc(2, sizeof(cc_strategy_slot)));
  ASSERT_NE(model_->cc_slots, nullptr);
  model_->cc_slots[0].cc_strategy = strategy;
  model_->cc_slots[1].cc_strategy = strategy;
  model_->cc_strategy_data = &c;
  int status = -1;
  ASSERT_EQ(ZQI_optimizeGenericCC(model_, ZQ_METHOD_FREE, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  ASSERT_EQ(c.index, (std::vector<int>{0, 1}));  // thread 2 is beyond the slots
  EXPECT_EQ(c.models[0], model_);
  EXPECT_NE(c.models[1], model_);

  std::strcpy(model_->cc_slots[1].cc_param_file, "/nonexistent/dir/strategy.par");
  c.index.clear();
  status = -1;
  const int rc = ZQI_optimizeGenericCC(model_, ZQ_METHOD_FREE, &status);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(model_->cc_copies, nullptr);
}

// The default strategies by thread index on a purely linear model.
TEST_F(ConcurrentRun, DefaultStrategiesByThreadIndex) {
  load_transport(model_);
  struct row {
    int i, method_in, method_out, param, value;
  };
  const row rows[] = {
      {0, ZQ_METHOD_DSIMPLEX, ZQ_METHOD_DSIMPLEX, 0, 0},
      {1, ZQ_METHOD_FREE, ZQ_METHOD_BARRIER, 0, 0},
      {2, ZQ_METHOD_FREE, ZQ_METHOD_PSIMPLEX, 0, 0},
      {2, ZQ_METHOD_DSIMPLEX, ZQ_METHOD_PSIMPLEX, 0, 0},
      {2, ZQ_METHOD_PSIMPLEX, ZQ_METHOD_DSIMPLEX, 0, 0},
      {2, ZQ_METHOD_BARRIER, ZQ_METHOD_BARRIER, 0, 0},
      {3, ZQ_METHOD_FREE, ZQ_METHOD_FREE, ZQ_IPARAM_PROB_TO_SOLVE, 2},
      {4, ZQ_METHOD_FREE, ZQ_METHOD_SPRINT, 0, 0},
      {5, ZQ_METHOD_FREE, ZQ_METHOD_FREE, ZQ_IPARAM_LU_UPDATE_TYPE, 0},
      {7, ZQ_METHOD_FREE, ZQ_METHOD_FREE, ZQ_IPARAM_SPLEX_REFACFRQ, 500},
      {9, ZQ_METHOD_FREE, ZQ_METHOD_FREE, ZQ_IPARAM_SPLEX_REFACFRQ, 600},
  };
  for (const row &r : rows) {
    ccdata run;
    ccthread rec;
    rec.method = r.method_in;
    ASSERT_EQ(ZQI_Default_CCLP_Strategy_Thread_cb(model_, r.i, &run, &rec), 0);
    EXPECT_EQ(rec.method, r.method_out) << r.i;
    if (r.param) {
      int v = -1;
      ASSERT_EQ(ZQgetModelIntParameter(model_, r.param, &v), 0);
      EXPECT_EQ(v, r.value) << r.i;
    }
  }
  ccthread rec;
  EXPECT_EQ(ZQI_Default_CCLP_Strategy_Thread_cb(nullptr, 1, nullptr, &rec),
            ZQERR_ILLEGAL_NULL_POINTER);
}

// The signal callback: a terminal status stops every thread but the
// winner of a continuous run; a shared interrupt stops it with -1.
TEST_F(ConcurrentRun, SignalCallbackStopsLosersAndInterrupts) {
  load_transport(model_);
  ccdata run;
  run.continuous = 1;
  ccthread rec;
  rec.shared = &run;
  run.cud_status = ZQ_STATUS_BASIC_OPTIMAL;
  run.winner = 1;
  rec.thread_id = 1;
  EXPECT_EQ(fnCallback(model_, ZQLOC_PRIMAL_SIMPLEX, &rec), 0);
  EXPECT_EQ(rec.term_received, 1);
  rec.thread_id = 2;
  EXPECT_EQ(fnCallback(model_, ZQLOC_PRIMAL_SIMPLEX, &rec), 1);
  run.continuous = 0;
  rec.thread_id = 1;
  EXPECT_EQ(fnCallback(model_, ZQLOC_PRIMAL_SIMPLEX, &rec), 1);

  ccdata open;
  open.continuous = 1;
  ccthread other;
  other.shared = &open;
  open.error = ZQERR_USER_INTERRUPT;
  EXPECT_EQ(fnCallback(model_, ZQLOC_PRIMAL_SIMPLEX, &other), -1);
  EXPECT_EQ(other.error, ZQERR_USER_INTERRUPT);
  // Once a feasible point was announced the interrupt no longer stops it.
  open.cud_status = ZQ_STATUS_FEASIBLE;
  other.error = 0;
  EXPECT_EQ(fnCallback(model_, ZQLOC_PRIMAL_SIMPLEX, &other), 0);
  // Another shared error stops the thread without marking it.
  ccdata failed;
  failed.error = ZQERR_OUT_OF_MEMORY;
  ccthread third;
  third.shared = &failed;
  EXPECT_EQ(fnCallback(model_, ZQLOC_PRIMAL_SIMPLEX, &third), 1);
  EXPECT_EQ(third.error, 0);
}

// The workload report: header, digit row, then rows of ten shares.
TEST_F(ConcurrentRun, WorkloadReportLayout) {
  std::string log;
  capture_log(&log);
  const double two[] = {1.0, 3.0};
  cc_workload_report(model_, "\nConcurrent ", two, 2);
  const std::string digits = "  0   1   2   3   4   5   6   7   8   9 \n";
  EXPECT_EQ(log, "\n\nConcurrent  workload: 4.00 secs\n  " + digits + "0:|25%|75%|");
  log.clear();
  const std::vector<double> twelve(12, 0.5);
  cc_workload_report(model_, "\nConcurrent ", twelve.data(), 12);
  std::string want = "\n\nConcurrent  workload: 6.00 secs\n  " + digits + "0:|";
  for (int j = 0; j < 10; ++j) want += "8%|";
  want += "\n1:|8%|8%|";
  EXPECT_EQ(log, want);
}

}  // namespace
