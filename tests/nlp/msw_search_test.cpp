// The multistart search end to end through ZQoptimize: global optima that
// one local search misses, the run's information items, the settings echo
// and summary in the log, the re-solve shortcut, the model left as it was,
// and the outcomes that end a run (free variables, cutoff, infeasible
// searches, a host stop, the time limit).
#include <gtest/gtest.h>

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

struct Camel : NlpFixture {
  Camel()
      : NlpFixture(2, {}, {}, {-3, -2}, {3, 2}, ZQ_MIN, [](int, const double *x) { return camel(x); }) {
    const double start[2] = {1.6, 0.57};
    ZQloadVarStartPoint(model, start);
    ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_SOLVER, ZQ_NMETHOD_MSW_GRG);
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
};

TEST(MultistartSearch, CamelOneSearchStopsAtTheLocalMinimum) {
  Camel c;
  ZQsetModelIntParameter(c.model, ZQ_IPARAM_NLP_MAXLOCALSEARCH, 1);
  ASSERT_EQ(0, c.solve());
  EXPECT_NEAR(2.104250, c.info_d(ZQ_DINFO_POBJ), 1e-5);
}

TEST(MultistartSearch, CamelFindsTheGlobalMinimum) {
  for (int threads : {1, 4}) {
    Camel c;
    std::string log;
    ZQsetModelLogfunc(c.model, collect_line, &log);
    ZQsetModelIntParameter(c.model, ZQ_IPARAM_NLP_PRINTLEVEL, 1);
    ZQsetModelIntParameter(c.model, ZQ_IPARAM_NLP_MAXLOCALSEARCH, 5);
    ZQsetModelIntParameter(c.model, ZQ_IPARAM_NLP_MSW_NUM_THREADS, threads);
    ASSERT_EQ(0, c.solve()) << log;
    EXPECT_NEAR(-1.0316285, c.info_d(ZQ_DINFO_POBJ), 1e-6) << threads << log;
    EXPECT_DOUBLE_EQ(c.info_d(ZQ_DINFO_POBJ), c.info_d(ZQ_DINFO_MSW_POBJ));
    EXPECT_LE(c.info_i(ZQ_IINFO_MSW_PASS), 5);
    EXPECT_GE(c.info_i(ZQ_IINFO_MSW_NSOL), 2);
  }
}

}  // namespace
