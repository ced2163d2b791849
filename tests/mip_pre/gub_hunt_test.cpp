// Random binary models built around GUB rows (unit coefficients, literal
// side 1, one row's literals copied into another) solved through
// ZQsolveMIP with the full presolve and the cuts, heuristics, node
// presolve and reduced-cost fixing off: the status and optimum must match
// the brute-force enumeration, and the GUB stage ("sgs") must take part.
// TARVO_GUB_HUNT_SEED and TARVO_GUB_HUNT_COUNT widen the hunt outside the
// suite; TARVO_GUB_HUNT_LEVEL changes the presolve level to triage a find.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../common/mip_oracle.h"
#include "tarvo.h"

namespace {

using tarvo_test::DenseMip;
using tarvo_test::DenseRow;

// A row over unit coefficients whose literal side is 1 (now and then off
// by one) in the row's own orientation.
DenseRow gub_row(std::mt19937 &rng, int n) {
  std::uniform_int_distribution<int> coin(0, 3), sense(0, 2), shift(-1, 1);
  DenseRow r{std::vector<double>(n, 0.0), "ELG"[sense(rng)], 0.0};
  int neg = 0;
  for (int j = 0; j < n; ++j)
    if (coin(rng) < 2) {
      r.coef[j] = coin(rng) == 0 ? -1 : 1;
      neg += r.coef[j] < 0;
    }
  const double side = 1 - neg + (coin(rng) == 0 ? shift(rng) : 0);
  if (r.sense == 'G')
    for (double &v : r.coef) v = -v;
  r.rhs = r.sense == 'G' ? -side : side;
  return r;
}

DenseMip random_gub_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> nd(5, 8), md(2, 5), c(-3, 3), pick(0, 9), coef(-3, 3);
  const int n = nd(rng), m = md(rng);
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) rows.push_back(gub_row(rng, n));
  // Copies of row 0's entries into later rows, with its literal signs.
  rows[0].sense = 'E';
  for (int i = 1; i < m; ++i) {
    if (pick(rng) < 4) continue;
    const double s = rows[i].sense == 'G' ? -1 : 1;
    for (int j = 0; j < n; ++j)
      if (rows[0].coef[j] != 0) rows[i].coef[j] = s * rows[0].coef[j];
    int neg = 0;
    for (int j = 0; j < n; ++j) neg += s * rows[i].coef[j] < 0;
    rows[i].rhs = s * (1 - neg);
  }
  // Now and then a general knapsack row as well.
  if (pick(rng) < 3) {
    DenseRow r{std::vector<double>(n, 0.0), pick(rng) < 5 ? 'L' : 'G', 0.0};
    for (double &v : r.coef) v = pick(rng) < 6 ? coef(rng) : 0.0;
    r.rhs = coef(rng) + 0.5 * (pick(rng) < 3);
    rows.push_back(r);
  }
  std::vector<double> cost(n);
  for (double &v : cost) v = c(rng) + (pick(rng) < 3 ? 0.5 : 0.0);
  return tarvo_test::make_dense_mip(n, 0, 1, rows, cost, pick(rng) < 6 ? 1 : -1);
}

int record(ZQmodel *, const char *line, void *log) {
  *static_cast<std::string *>(log) += line;
  return 0;
}

// Solves d at the presolve level given with the other helpers off; returns the
// status, sets *obj at an optimum (the point checked against d), and the
// presolve's size table into *log.
int solve(ZQenv *env, const DenseMip &d, int level, double *obj, std::string *log) {
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  EXPECT_NE(m, nullptr) << rc;
  if (!m) return -1;
  ZQsetModelLogfunc(m, &record, log);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, level);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL_TREE, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_CUTLEVEL_TREE, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_HEULEVEL, 0);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF, 0.0);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF_TREE, 0.0);
  int status = -1;
  EXPECT_EQ(tarvo_test::load_dense_mip(m, d), 0);
  EXPECT_EQ(ZQsolveMIP(m, &status), 0);
  if (status == ZQ_STATUS_OPTIMAL) {
    EXPECT_EQ(ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, obj), 0);
    std::vector<double> x(d.n + 1, 0.0);
    EXPECT_EQ(ZQgetMIPPrimalSolution(m, x.data()), 0);
    x.resize(d.n);
    EXPECT_TRUE(tarvo_test::oracle_feasible(d, x, 1e-6));
  }
  ZQdeleteModel(&m);
  return status;
}

TEST(GubHunt, RandomGubModelsMatchTheOracle) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr) << rc;
  const char *seed_env = std::getenv("TARVO_GUB_HUNT_SEED");
  const char *count_env = std::getenv("TARVO_GUB_HUNT_COUNT");
  const unsigned seed = seed_env ? static_cast<unsigned>(std::strtoul(seed_env, nullptr, 10)) : 7;
  const int count = count_env ? std::atoi(count_env) : 400;
  const char *level_env = std::getenv("TARVO_GUB_HUNT_LEVEL");
  const int level = level_env ? std::atoi(level_env) : 3070;
  std::mt19937 rng(seed);
  int gub_rows_reported = 0, wrong = 0;
  for (int t = 0; t < count && wrong < (seed_env ? 1000 : 5); ++t) {
    const DenseMip d = random_gub_model(rng);
    const std::optional<double> want = tarvo_test::oracle_optimum(d);
    double obj = 0.0;
    std::string log;
    const int status = solve(env, d, level, &obj, &log);
    const std::string where = "seed " + std::to_string(seed) + " model " + std::to_string(t);
    gub_rows_reported += log.find("\n sgs") != std::string::npos;
    if (std::getenv("TARVO_GUB_HUNT_LOG")) std::printf("%s: %s\n", where.c_str(), log.c_str());
    if (!want) {
      EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE) << where;
      wrong += status != ZQ_STATUS_INFEASIBLE;
      continue;
    }
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL) << where;
    if (status == ZQ_STATUS_OPTIMAL) {
      EXPECT_NEAR(obj, *want, 1e-6) << where;
      wrong += std::fabs(obj - *want) > 1e-6;
    } else {
      ++wrong;
    }
  }
  ZQdeleteEnv(&env);
  RecordProperty("sgs_models", gub_rows_reported);
  if (!seed_env) {
    EXPECT_GT(gub_rows_reported, 0);  // the stage takes part
  }
}

}  // namespace
