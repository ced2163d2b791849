// The multistart search end to end through ZQoptimize: global optima that
// one local search misses, the run's information items, the settings echo
// and summary in the log, the re-solve shortcut, the model left as it was,
// and the outcomes that end a run (free variables, cutoff, infeasible
// searches, a host stop, the time limit).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "nlp_fixture.h"
#include "tarvo.h"

using namespace nlp_test;

namespace {

double camel(const double *x) {
  const double a = x[0] * x[0], b = x[1] * x[1];
  return (4 - 2.1 * a + a * a / 3) * a + x[0] * x[1] + (-4 + 4 * b) * b;
}

constexpr double kCamelLocal = 2.104250;
constexpr double kCamelGlobal = -1.0316285;

// A model set up for the multistart search with its log collected.
struct Msw : NlpFixture {
  std::string log;
  Msw(int n, const std::vector<char> &types, const std::vector<double> &rhs, std::vector<double> lb,
      std::vector<double> ub, int sense, RowFn f, const std::vector<double> &start,
      int searches = 5, int threads = 1)
      : NlpFixture(n, types, rhs, std::move(lb), std::move(ub), sense, std::move(f)) {
    if (!start.empty()) ZQloadVarStartPoint(model, start.data());
    ZQsetModelLogfunc(model, collect_line, &log);
    ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_SOLVER, ZQ_NMETHOD_MSW_GRG);
    ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_MAXLOCALSEARCH, searches);
    ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_MSW_NUM_THREADS, threads);
  }
  int solve() {
    int status = 0;
    return ZQoptimize(model, ZQ_METHOD_NLP, &status);
  }
  double info_d(int item) {
    double v = 0;
    ZQgetInfo(model, item, &v);
    return v;
  }
  int info_i(int item) {
    int v = 0;
    ZQgetInfo(model, item, &v);
    return v;
  }
  int iparam(int id) {
    int v = 0;
    ZQgetModelIntParameter(model, id, &v);
    return v;
  }
};

Msw camel_model(int searches, int threads) {
  return Msw(
      2, {}, {}, {-3, -2}, {3, 2}, ZQ_MIN, [](int, const double *x) { return camel(x); },
      {1.6, 0.57}, searches, threads);
}

int host_progress(ZQmodel *, int, void *data) {
  ++*static_cast<int *>(data);
  return 0;
}
int host_stop(ZQmodel *, int, void *) { return -1; }

TEST(MultistartSearch, CamelOneSearchStopsAtTheLocalMinimum) {
  Msw c = camel_model(1, 1);
  ASSERT_EQ(0, c.solve());
  EXPECT_NEAR(kCamelLocal, c.info_d(ZQ_DINFO_POBJ), 1e-5);
}

// One and four threads reach the global minimum, report it in the run's
// items and leave bounds, parameters, callbacks, start point and the
// environment as they were.
TEST(MultistartSearch, CamelFindsTheGlobalMinimumAndLeavesTheModelAsItWas) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    Msw c = camel_model(5, threads);
    int models_before = 0, models_after = -1;
    ZQgetEnvModelCount(c.env, &models_before);
    int calls = 0;
    ZQsetCallback(c.model, host_progress, &calls);
    ZQsetModelIntParameter(c.model, ZQ_IPARAM_NLP_CONOPT_VER, 3);
    ZQsetModelIntParameter(c.model, ZQ_IPARAM_IPM_NUM_THREADS, 3);
    ZQsetModelIntParameter(c.model, ZQ_IPARAM_GOP_NUM_THREADS, 2);
    ZQsetModelIntParameter(c.model, ZQ_IPARAM_SOLVER_CONCURRENT_OPTMODE, 1);
    ASSERT_EQ(0, c.solve()) << c.log;
    EXPECT_NEAR(kCamelGlobal, c.info_d(ZQ_DINFO_POBJ), 1e-6);
    EXPECT_DOUBLE_EQ(c.info_d(ZQ_DINFO_POBJ), c.info_d(ZQ_DINFO_MSW_POBJ));
    EXPECT_LE(c.info_i(ZQ_IINFO_MSW_PASS), 5);
    EXPECT_GE(c.info_i(ZQ_IINFO_MSW_NSOL), 2);
    EXPECT_GT(calls, 0);
    EXPECT_EQ(c.model->cb_progress, reinterpret_cast<void *>(&host_progress));
    EXPECT_EQ(c.model->cb_progress_data, &calls);
    EXPECT_EQ(3, c.iparam(ZQ_IPARAM_NLP_CONOPT_VER));
    EXPECT_EQ(3, c.iparam(ZQ_IPARAM_IPM_NUM_THREADS));
    EXPECT_EQ(2, c.iparam(ZQ_IPARAM_GOP_NUM_THREADS));
    EXPECT_EQ(1, c.iparam(ZQ_IPARAM_SOLVER_CONCURRENT_OPTMODE));
    EXPECT_EQ(threads, c.iparam(ZQ_IPARAM_NLP_MSW_NUM_THREADS));
    EXPECT_EQ(-3, c.model->lb[0]);
    EXPECT_EQ(2, c.model->ub[1]);
    ASSERT_NE(nullptr, c.model->var_start);
    EXPECT_EQ(1.6, c.model->var_start[0]);
    EXPECT_EQ(0.57, c.model->var_start[1]);
    ZQgetEnvModelCount(c.env, &models_after);
    EXPECT_GE(models_before, 1);
    EXPECT_EQ(models_before, models_after);
    EXPECT_EQ(0, c.model->nworkers);
    EXPECT_EQ(nullptr, c.model->workers);
    EXPECT_EQ(0, c.model->SplexPam_->inMultistart);
  }
}

// Rosenbrock on one thread, the constrained HS071 on one and four.
TEST(MultistartSearch, ClassicsReachTheirOptima) {
  struct Case {
    const char *name;
    int threads;
  } cases[] = {{"rosenbrock", 1}, {"hs71", 1}, {"hs71", 4}};
  const std::vector<KnownOptimum> all = classics();
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " threads " + std::to_string(c.threads));
    const KnownOptimum &k = *std::find_if(all.begin(), all.end(), [&](const KnownOptimum &o) {
      return std::string(o.name) == c.name;
    });
    Msw p(k.n, k.types, k.rhs, k.lb, k.ub, k.sense, k.f, k.start, 5, c.threads);
    ASSERT_EQ(0, p.solve()) << p.log;
    EXPECT_NEAR(k.obj, p.info_d(ZQ_DINFO_POBJ), 1e-5);
    const std::vector<double> x = p.x();
    for (int j = 0; j < k.n; ++j) EXPECT_NEAR(k.xopt[j], x[j], 1e-3) << j;
  }
}

// Two searches on one thread: the first, one population, the second from
// its best trial point, and no second phase.
TEST(MultistartSearch, TwoSearchesEndAfterThePhaseOnePopulation) {
  Msw c = camel_model(2, 1);
  ZQsetModelIntParameter(c.model, ZQ_IPARAM_NLP_PRINTLEVEL, 1);
  ASSERT_EQ(0, c.solve()) << c.log;
  EXPECT_EQ(2, c.info_i(ZQ_IINFO_MSW_PASS));
  EXPECT_EQ(1, count_of(c.log, "Phase-I trial point #"));
  EXPECT_EQ(1, count_of(c.log, "Initializing reference set ("));
  EXPECT_NEAR(kCamelGlobal, c.info_d(ZQ_DINFO_POBJ), 1e-6);
}

// The collect mode saves the qualifying points first, then gives one to
// each thread.
TEST(MultistartSearch, CollectModeOnTwoThreads) {
  Msw c = camel_model(5, 2);
  ZQsetModelIntParameter(c.model, ZQ_IPARAM_NLP_PRINTLEVEL, 1);
  ZQsetModelIntParameter(c.model, ZQ_IPARAM_NLP_MSW_PREPMODE, 272 | ZQ_MSW_MODE_PRECOLLECT);
  ASSERT_EQ(0, c.solve()) << c.log;
  EXPECT_GE(count_of(c.log, "qualifying points in"), 1);
  EXPECT_NEAR(kCamelGlobal, c.info_d(ZQ_DINFO_POBJ), 1e-6);
  EXPECT_LE(c.info_i(ZQ_IINFO_MSW_PASS), 5);
}

TEST(MultistartSearch, TheSameSeedAndThreadsGiveTheSameAnswer) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    Msw a = camel_model(5, threads), b = camel_model(5, threads);
    ASSERT_EQ(0, a.solve());
    ASSERT_EQ(0, b.solve());
    EXPECT_DOUBLE_EQ(a.info_d(ZQ_DINFO_POBJ), b.info_d(ZQ_DINFO_POBJ));
    EXPECT_EQ(a.x(), b.x());
  }
}

// A model that completed a run gets a single local search next time.
TEST(MultistartSearch, ASecondCallMakesOneLocalSearch) {
  Msw c = camel_model(5, 1);
  ZQsetModelIntParameter(c.model, ZQ_IPARAM_NLP_PRINTLEVEL, 1);
  ASSERT_EQ(0, c.solve());
  c.log.clear();
  ASSERT_EQ(0, c.solve());
  EXPECT_EQ(1, count_of(c.log, "Starting local search #"));
  EXPECT_EQ(0, count_of(c.log, "Summary for"));
  EXPECT_EQ(5, c.info_i(ZQ_IINFO_MSW_PASS));
}

// 30 variables, each with two minima of different depth.
Msw thirty(int printlevel) {
  const int n = 30;
  Msw p(
      n, {}, {}, std::vector<double>(n, -2), std::vector<double>(n, 2), ZQ_MIN,
      [](int, const double *x) {
        double s = 0;
        for (int j = 0; j < 30; ++j) s += x[j] * x[j] * x[j] * x[j] - 2 * x[j] * x[j] + 0.3 * x[j];
        return s;
      },
      std::vector<double>(n, 1.0), 2);
  ZQsetModelIntParameter(p.model, ZQ_IPARAM_NLP_PRINTLEVEL, printlevel);
  return p;
}

TEST(MultistartSearch, PrintLevelOneEchoesSettingsAndSummary) {
  Msw p = thirty(1);
  ASSERT_EQ(0, p.solve()) << p.log;
  for (const char *line :
       {"Multistart max. population size.........: 3120 (ref:40)",
        "Multistart max. fevals..................: 312000",
        "Multistart prep. mode...................: 272",
        "Multistart filter mode..................: 5",
        "Multistart L(p(x),p(y)) threshold.......: 0.01 (filter disabled)", "Summary for ",
        "multistarts in ", "(*) Estimated Global Optimal", "Multistart terminated successfully."})
    EXPECT_EQ(1, count_of(p.log, line)) << line;
}

TEST(MultistartSearch, PrintLevelZeroLogsNoneOfIt) {
  Msw p = thirty(0);
  ASSERT_EQ(0, p.solve());
  EXPECT_EQ(0, count_of(p.log, "Multistart")) << p.log;
  EXPECT_EQ(0, count_of(p.log, "Summary for"));
}

TEST(MultistartSearch, OutcomesThatEndARun) {
  // All variables free: one search with both warnings.
  {
    Msw p(2, {}, {}, {-kInf, -kInf}, {kInf, kInf}, ZQ_MIN,
          [](int, const double *x) {
            return 100 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1 - x[0], 2);
          },
          {-1.2, 1});
    ZQsetModelIntParameter(p.model, ZQ_IPARAM_NLP_PRINTLEVEL, 1);
    ASSERT_EQ(0, p.solve()) << p.log;
    EXPECT_EQ(1, p.info_i(ZQ_IINFO_MSW_PASS));
    EXPECT_EQ(1, count_of(p.log, "multistart will perform a single run"));
    EXPECT_EQ(1, count_of(p.log, "multistart will terminate"));
    EXPECT_NEAR(0.0, p.info_d(ZQ_DINFO_POBJ), 1e-6);
  }
  // A cutoff the first solution reaches ends the run successfully.
  {
    Msw c = camel_model(5, 1);
    ZQsetModelIntParameter(c.model, ZQ_IPARAM_NLP_PRINTLEVEL, 1);
    ZQsetModelIntParameter(c.model, ZQ_IPARAM_NLP_USECUTOFFOBJ, 1);
    ZQsetModelDouParameter(c.model, ZQ_DPARAM_NLP_CUTOFFOBJ, 3.0);
    ASSERT_EQ(0, c.solve()) << c.log;
    EXPECT_EQ(1, c.info_i(ZQ_IINFO_MSW_PASS));
    EXPECT_EQ(1, count_of(c.log, "Multistart terminated successfully."));
    EXPECT_NEAR(kCamelLocal, c.info_d(ZQ_DINFO_POBJ), 1e-5);
  }
  // Only locally infeasible searches: status 9 and no error.
  {
    Msw p(
        2, {'L'}, {-1}, {-2, -2}, {2, 2}, ZQ_MIN,
        [](int r, const double *x) { return r == -1 ? x[0] + x[1] : x[0] * x[0] + x[1] * x[1]; },
        {0.5, 0.5}, 3);
    ASSERT_EQ(0, p.solve()) << p.log;
    EXPECT_EQ(ZQ_STATUS_LOCAL_INFEASIBLE, p.info_i(ZQ_IINFO_MODEL_STATUS));
  }
  // An unbounded search ends the run after it, without the global line.
  {
    Msw p(2, {}, {}, {0, -1}, {kInf, 1}, ZQ_MIN,
          [](int, const double *x) { return -x[0] * x[0] + x[1] * x[1]; }, {});
    ZQsetModelIntParameter(p.model, ZQ_IPARAM_NLP_PRINTLEVEL, 1);
    ASSERT_EQ(0, p.solve()) << p.log;
    EXPECT_EQ(ZQ_STATUS_UNBOUNDED, p.info_i(ZQ_IINFO_MODEL_STATUS));
    EXPECT_EQ(1, p.info_i(ZQ_IINFO_MSW_PASS));
    EXPECT_EQ(0, count_of(p.log, "Estimated Global Optimal"));
  }
  // The host asks to stop.
  {
    Msw c = camel_model(5, 1);
    ZQsetCallback(c.model, host_stop, nullptr);
    EXPECT_EQ(ZQERR_USER_INTERRUPT, c.solve());
    EXPECT_EQ(c.model->cb_progress, reinterpret_cast<void *>(&host_stop));
  }
  // A time budget used up before the first search.
  {
    Msw c = camel_model(5, 1);
    ZQsetModelDouParameter(c.model, ZQ_DPARAM_SOLVER_TIMLMT, 1e-9);
    EXPECT_EQ(ZQERR_TIME_LIMIT, c.solve());
    EXPECT_EQ(-3, c.model->lb[0]);
  }
}

}  // namespace
