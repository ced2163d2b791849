// The local solve's behaviour as a host sees it through ZQoptimize: passes
// and retries, the feasibility-check downgrade, the log lines by print
// level, host stop requests, the time limit, and the parameter record.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "nlp/nlp.h"
#include "nlp/nlp_fixture.h"
#include "tarvo.h"

namespace {

using namespace nlp_test;

// Rosenbrock with forward differences ends by the stall limit as FEASIBLE,
// which the driver retries once.
TEST(NlpPasses, RetryLimitBoundsThePasses) {
  const auto c = classics()[0];
  for (int retries : {5, 1}) {
    NlpFixture fx(c.n, c.types, c.rhs, c.lb, c.ub, c.sense, c.f);
    std::string log;
    ZQsetModelLogfunc(fx.model, collect_line, &log);
    ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_PRINTLEVEL, 101);
    ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_STALL_ITRLMT, 30);
    ASSERT_EQ(0, ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_MAX_RETRY, retries));
    ZQloadVarStartPoint(fx.model, c.start.data());
    int status = 0;
    ASSERT_EQ(0, ZQoptimize(fx.model, ZQ_METHOD_NLP, &status));
    const int passes = count_of(log, "\npass:");
    if (retries == 1) {
      EXPECT_EQ(1, passes);
      EXPECT_EQ(0, count_of(log, "NLP retry #"));
    } else if (status == 5) {
      EXPECT_EQ(2, passes);  // FEASIBLE is retried once at most
      EXPECT_EQ(1, count_of(log, "NLP retry #1 to refine the final iterate"));
    }
    // The user's start point is back in place.
    std::vector<double> start(2);
    ZQgetVarStartPoint(fx.model, start.data());
    EXPECT_EQ(c.start, start);
  }
}

// HS71 from (1, 5, 5, 1) violates its equality by 12: with the check at 2 a
// local optimum is downgraded to UNKNOWN with a warning; at 1 (final
// violation within ten tolerances) to FEASIBLE; without a start point or
// with the check off it stays LOCAL OPTIMAL.
TEST(NlpPasses, FeasibilityCheckDowngrades) {
  const auto c = classics()[1];
  struct Case {
    int check;
    bool start;
    int status;
  } cases[] = {{2, true, 12}, {1, true, 5}, {0, true, 8}, {2, false, 8}};
  for (const Case &k : cases) {
    NlpFixture fx(c.n, c.types, c.rhs, c.lb, c.ub, c.sense, c.f);
    std::string log;
    ZQsetModelLogfunc(fx.model, collect_line, &log);
    ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_PRINTLEVEL, 1);
    ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_DERIV_DIFFTYPE, 3);
    ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_FEASCHK, k.check);
    if (k.start) ZQloadVarStartPoint(fx.model, c.start.data());
    int status = 0;
    ASSERT_EQ(0, ZQoptimize(fx.model, ZQ_METHOD_NLP, &status));
    EXPECT_EQ(k.status, status) << k.check << k.start;
    EXPECT_EQ(k.status == 8 ? 0 : 1, count_of(log, "Warning: NLP solution status downgraded to"))
        << k.check << k.start;
  }
}

// Lines of the progress table: seven fields, the first a number.
int table_rows(const std::string &log) {
  std::istringstream in(log);
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::vector<std::string> w;
    for (std::string t; f >> t;) w.push_back(t);
    if (w.size() == 7 && std::isdigit(static_cast<unsigned char>(w[0][0]))) ++rows;
  }
  return rows;
}

TEST(NlpLog, LinesAndTableHeaderByPrintLevel) {
  const auto c = classics()[1];
  struct Case {
    int level, every;
    bool started, table;
  } cases[] = {{0, 50, false, false}, {1, 50, true, true}, {1, 1, true, true},
               {11, 50, true, false}};
  for (const Case &k : cases) {
    NlpFixture fx(c.n, c.types, c.rhs, c.lb, c.ub, c.sense, c.f);
    std::string log;
    ZQsetModelLogfunc(fx.model, collect_line, &log);
    ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_PRINTLEVEL, k.level);
    ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_ITERS_PER_LOGLINE, k.every);
    ZQsetModelIntParameter(fx.model, ZQ_IPARAM_NLP_DERIV_DIFFTYPE, 3);
    ZQloadVarStartPoint(fx.model, c.start.data());
    int status = 0;
    ASSERT_EQ(0, ZQoptimize(fx.model, ZQ_METHOD_NLP, &status));
    SCOPED_TRACE(k.level);
    EXPECT_EQ(k.started ? 1 : 0, count_of(log, "\nNLP local optimizer started.\n"));
    EXPECT_EQ(k.started ? 1 : 0, count_of(log, "\n\nNLP local optimizer terminated, obj:"));
    // The kit's own message lines appear above level 10 only.
    EXPECT_EQ(k.level > 10 ? 1 : 0, count_of(log, " ** Locally optimal solution."));
    EXPECT_EQ(k.level > 10 ? 1 : 0, count_of(log, "Iterations: "));
    const int headers = count_of(log, "Dinf(rgmax)");
    if (!k.table) {
      EXPECT_EQ(0, headers);
      continue;
    }
    EXPECT_EQ(1, headers);
    int iters = 0;
    ZQgetInfo(fx.model, ZQ_IINFO_NLP_ITER, &iters);
    // One line per report at every iteration; with the interval of 50 only
    // the forced final line (iteration 0 aside).
    const int lines = table_rows(log);
    if (k.every == 1)
      EXPECT_GE(lines, iters);
    else
      EXPECT_LE(lines, 3);
  }
}

int stop_at_first_poll(ZQmodel *, int location, void *data) {
  ++*static_cast<int *>(data);
  return location == 4 ? -1 : 0;
}

TEST(NlpStops, HostStopTimeLimitAndIterationLimit) {
  const auto c = classics()[1];
  {
    NlpFixture fx(c.n, c.types, c.rhs, c.lb, c.ub, c.sense, c.f);
    int calls = 0;
    ZQsetCallback(fx.model, stop_at_first_poll, &calls);
    ZQloadVarStartPoint(fx.model, c.start.data());
    int status = 0;
    EXPECT_EQ(ZQERR_USER_INTERRUPT, ZQoptimize(fx.model, ZQ_METHOD_NLP, &status));
    EXPECT_GT(calls, 0);
  }
  {
    NlpFixture fx(c.n, c.types, c.rhs, c.lb, c.ub, c.sense, c.f);
    ZQsetModelDouParameter(fx.model, ZQ_DPARAM_SOLVER_TIMLMT, 1e-9);
    ZQloadVarStartPoint(fx.model, c.start.data());
    int status = 0;
    EXPECT_EQ(ZQERR_TIME_LIMIT, ZQoptimize(fx.model, ZQ_METHOD_NLP, &status));
    int iters = -1, mstatus = 0;
    ZQgetInfo(fx.model, ZQ_IINFO_NLP_ITER, &iters);
    ZQgetInfo(fx.model, ZQ_IINFO_MODEL_STATUS, &mstatus);
    EXPECT_GE(iters, 0);
    EXPECT_EQ(14, mstatus);
  }
  {
    // The iteration limit counts over the passes of one local solve.
    NlpFixture fx(c.n, c.types, c.rhs, c.lb, c.ub, c.sense, c.f);
    ZQsetModelDouParameter(fx.model, ZQ_DPARAM_NLP_ITRLMT, 3);
    ZQloadVarStartPoint(fx.model, c.start.data());
    int status = 0;
    EXPECT_EQ(ZQERR_ITER_LIMIT, ZQoptimize(fx.model, ZQ_METHOD_NLP, &status));
    int iters = -1;
    ZQgetInfo(fx.model, ZQ_IINFO_NLP_ITER, &iters);
    EXPECT_EQ(3, iters);
  }
}

TEST(NlpParameters, DefaultsAndQuirks) {
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  ZQmodel *m = ZQcreateModel(env, &err);
  struct IntDefault {
    int id, value;
  } ints[] = {{ZQ_IPARAM_NLP_SOLVER, 7},          {ZQ_IPARAM_NLP_PRINTLEVEL, 1},
              {ZQ_IPARAM_NLP_MAX_RETRY, 5},       {ZQ_IPARAM_NLP_ITERS_PER_LOGLINE, 50},
              {ZQ_IPARAM_NLP_STALL_ITRLMT, 100},  {ZQ_IPARAM_NLP_XSMODE, 197152},
              {ZQ_IPARAM_NLP_CONOPT_VER, 3},      {ZQ_IPARAM_NLP_MAXSUP, 2147483647},
              {ZQ_IPARAM_NLP_FEASCHK, 0},         {ZQ_IPARAM_NLP_ITRLMT, 2147483647},
              {ZQ_IPARAM_NLP_DERIV_DIFFTYPE, 0},  {ZQ_IPARAM_NLP_MAXLOCALSEARCH, 5}};
  for (const auto &d : ints) {
    int v = -7;
    EXPECT_EQ(0, ZQgetModelIntParameter(m, d.id, &v)) << d.id;
    EXPECT_EQ(d.value, v) << d.id;
  }
  double feastol = 0, redgtol = 0, step = 0;
  ZQgetModelDouParameter(m, ZQ_DPARAM_NLP_FEASTOL, &feastol);
  ZQgetModelDouParameter(m, ZQ_DPARAM_NLP_REDGTOL, &redgtol);
  ZQgetModelDouParameter(m, ZQ_DPARAM_NLP_PSTEP_FINITEDIFF, &step);
  EXPECT_EQ(1e-6, feastol);
  EXPECT_EQ(1e-7, redgtol);
  EXPECT_EQ(5e-7, step);
  // Retry limit: 3 reads back, 0 is refused and changes nothing.
  int v = 0;
  EXPECT_EQ(0, ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_MAX_RETRY, 3));
  EXPECT_NE(0, ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_MAX_RETRY, 0));
  ZQgetModelIntParameter(m, ZQ_IPARAM_NLP_MAX_RETRY, &v);
  EXPECT_EQ(3, v);
  ZQgetModelIntParameter(m, ZQ_IPARAM_NLP_MAXSUP, &v);
  EXPECT_EQ(2147483647, v);
  // The two iteration-limit parameters are one value; the environment's
  // block is untouched by the model's setters.
  ZQsetModelDouParameter(m, ZQ_DPARAM_NLP_ITRLMT, 40);
  ZQgetModelIntParameter(m, ZQ_IPARAM_NLP_ITRLMT, &v);
  EXPECT_EQ(40, v);
  ZQgetEnvIntParameter(env, ZQ_IPARAM_NLP_MAX_RETRY, &v);
  EXPECT_EQ(5, v);
  ZQdeleteModel(&m);
  ZQdeleteEnv(&env);
}

}  // namespace
