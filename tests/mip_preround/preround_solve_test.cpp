// The rounding inside a MIP solve: a covering model logs the presolve's
// FOUND line, a model without integer columns is left alone, and on random
// small models every point the MIP callback receives is integral and meets
// every loaded row and bound, and the optimum is the brute-force one.
#include <cmath>
#include <random>
#include <string>

#include "preround_fixture.h"

namespace preround_test {
namespace {

using tarvo_test::DenseMip;
using tarvo_test::make_dense_mip;

int collect_log(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

TEST(PreroundSolve, CoveringModelLogsTheFoundLine) {
  DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'G', 1}, {{0, 1, 1}, 'G', 1}});
  d.cost = {1, 1, 1};
  LoadedModel lm(d);
  std::string log;
  ASSERT_EQ(ZQsetModelLogfunc(lm.model, &collect_log, &log), 0);
  ASSERT_EQ(ZQsetModelIntParameter(lm.model, ZQ_IPARAM_MIP_PRINTLEVEL, 1), 0);
  int status = 0;
  ASSERT_EQ(ZQsolveMIP(lm.model, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NE(log.find("\nFOUND MIP solution in presolve   Objvalue  : 1.000000e+00  (*P)\n"),
            std::string::npos)
      << log;
}

TEST(PreroundSolve, ModelWithoutIntegerColumnsIsLeftAlone) {
  DenseMip d = make_dense_mip(2, 0, 1, {{{1, 1}, 'G', 1}});
  d.cost = {1, 1};
  RoundRecord r(d, {false, false});
  LoadedModel lm(d, false);
  mip_round_call call = r.call(lm.model, 1);
  EXPECT_EQ(mip_try_get_round_mip_solution(&call), 0);
  EXPECT_TRUE(!lm.model->mipsol || lm.model->mipsol->MIPstatus == 0);
  EXPECT_EQ(r.use_cutoff, 0);
}

struct Seen {
  const DenseMip *d;
  int points = 0;
  std::string bad;
};

int check_point(ZQmodel *, void *data, double obj, double *x) {
  Seen *s = static_cast<Seen *>(data);
  ++s->points;
  std::vector<double> v(x, x + s->d->n);
  for (double &e : v) {
    if (std::fabs(e - std::round(e)) > 1e-6) s->bad += "fractional point; ";
    e = std::round(e);
  }
  if (!tarvo_test::oracle_feasible(*s->d, v)) s->bad += "infeasible point; ";
  if (std::fabs(tarvo_test::oracle_objective(*s->d, v) - obj) > 1e-6) s->bad += "wrong objective; ";
  return 0;
}

// Random covering, packing, partitioning and knapsack rows over binaries
// and small integers: the shapes the rounding schemes are made for.
DenseMip random_model(std::mt19937 &g) {
  std::uniform_int_distribution<int> cols(3, 7), rows(1, 4), coef(-1, 3), shape(0, 3);
  DenseMip d = make_dense_mip(cols(g), 0, 1, {});
  const int m = rows(g);
  const char senses[] = {'G', 'L', 'E', 'L'};
  for (int i = 0; i < m; ++i) {
    const int sh = shape(g);
    std::vector<double> row(d.n, 0.0);
    for (int j = 0; j < d.n; ++j) row[j] = sh == 3 ? std::max(0, coef(g)) : (coef(g) > 0 ? 1.0 : 0.0);
    row[i % d.n] = row[i % d.n] == 0.0 ? 1.0 : row[i % d.n];
    d.a.insert(d.a.end(), row.begin(), row.end());
    d.sense.push_back(senses[sh]);
    d.rhs.push_back(sh == 3 ? 3.0 : 1.0);
    ++d.m;
  }
  std::uniform_int_distribution<int> c(-3, 5), ub(1, 2);
  for (int j = 0; j < d.n; ++j) d.cost[j] = c(g), d.ub[j] = ub(g);
  d.objsense = shape(g) == 0 ? -1 : 1;
  return d;
}

TEST(PreroundSolve, EveryReportedPointIsFeasibleAndTheOptimumHolds) {
  std::mt19937 g(20261219);
  for (int t = 0; t < 60; ++t) {
    const DenseMip d = random_model(g);
    SCOPED_TRACE("model " + std::to_string(t));
    LoadedModel lm(d);
    Seen seen{&d, 0, ""};
    ASSERT_EQ(ZQsetMIPCallback(lm.model, &check_point, &seen), 0);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(lm.model, &status), 0);
    EXPECT_EQ(seen.bad, "");
    const std::optional<double> opt = tarvo_test::oracle_optimum(d);
    if (!opt) {
      EXPECT_NE(status, ZQ_STATUS_OPTIMAL);
      continue;
    }
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(ZQgetInfo(lm.model, ZQ_DINFO_MIP_OBJ, &obj), 0);
    EXPECT_NEAR(obj, *opt, 1e-6);
  }
}

}  // namespace
}  // namespace preround_test
