// Small all-integer models with general integers whose boxes reach below
// zero, with equality rows, solved through ZQsolveMIP with the presolve on
// and the cuts, heuristics, node presolve and reduced-cost fixing off: the
// status and the optimum must match the brute-force enumeration. Models
// with a pair of twin columns (merged by the duplicate-column pass) are
// also solved at default settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../common/mip_oracle.h"
#include "tarvo.h"

namespace {

using tarvo_test::DenseMip;

// A random all-integer model: general integers whose boxes may start below
// zero, binaries, and rows of which about a third are equalities. Most
// models are built around a point of the box so that they are feasible;
// the rest get random right-hand sides and are often infeasible. Many hold
// a two-binary equality x_a + x_b = 1 whose pair sits with one common
// coefficient in other rows, so that taking the pair out of those rows
// (and the sums that must follow) is exercised.
DenseMip random_integer_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> nd(4, 7), md(2, 4), coef(-4, 4), lo(-3, 0), width(1, 4),
      pick(0, 9);
  DenseMip d;
  d.n = nd(rng), d.m = md(rng);
  const bool pair = pick(rng) < 6;
  const int pa = d.n - 2, pb = d.n - 1;  // the pair's columns, when there is one
  for (int j = 0; j < d.n; ++j) {
    const bool binary = (pair && j >= pa) || pick(rng) < 4;
    d.lb.push_back(binary ? 0 : lo(rng));
    d.ub.push_back(binary ? 1 : d.lb.back() + width(rng));
    d.cost.push_back(coef(rng) + (pick(rng) < 4 ? 0.5 : 0.0));
  }
  std::vector<double> x(d.n);
  for (int j = 0; j < d.n; ++j)
    x[j] = std::uniform_int_distribution<int>(static_cast<int>(d.lb[j]),
                                              static_cast<int>(d.ub[j]))(rng);
  if (pair) x[pb] = 1 - x[pa];
  const int pair_row = pair ? std::uniform_int_distribution<int>(0, d.m)(rng) : -1;
  const bool around_point = pick(rng) < 8;
  for (int i = 0; i <= d.m; ++i) {
    std::vector<double> row(d.n, 0.0);
    char sense = 'E';
    double rhs = 1.0;
    if (i == pair_row) {
      row[pa] = row[pb] = 1.0;
    } else {
      if (i == d.m) break;
      for (double &v : row) v = pick(rng) < 5 ? coef(rng) : 0.0;
      if (pair && pick(rng) < 6) row[pb] = row[pa] = coef(rng);
      double act = 0.0;
      for (int j = 0; j < d.n; ++j) act += row[j] * x[j];
      const int t = pick(rng);
      sense = t < 4 ? 'E' : t < 8 ? 'L' : 'G';
      double slack = sense == 'E' ? 0.0 : pick(rng) / 3 + (pick(rng) < 3 ? 0.5 : 0.0);
      if (sense == 'G') slack = -slack;
      rhs = around_point ? act + slack : coef(rng) + 0.5 * (pick(rng) < 2);
    }
    d.a.insert(d.a.end(), row.begin(), row.end());
    d.sense.push_back(sense);
    d.rhs.push_back(rhs);
  }
  d.m = static_cast<int>(d.rhs.size());
  d.objsense = pick(rng) < 7 ? 1 : -1;
  return d;
}

// A random all-integer model whose last two columns are twins (the same
// coefficient in every row, the same cost), so that the presolve merges
// them into one column; about half the rows are equalities and most models
// are built around a point so that they are feasible.
DenseMip random_twin_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> nd(3, 7), md(1, 4), coef(-4, 4), lo(-1, 0), width(1, 3),
      pick(0, 9);
  DenseMip d;
  d.n = nd(rng), d.m = md(rng);
  const int ta = d.n - 2, tb = d.n - 1;  // the twins
  for (int j = 0; j < d.n; ++j) {
    const bool binary = j >= ta || pick(rng) < 6;
    d.lb.push_back(binary ? 0 : lo(rng));
    d.ub.push_back(binary ? 1 : d.lb.back() + width(rng));
    d.cost.push_back(coef(rng) + (pick(rng) < 3 ? 0.5 : 0.0));
  }
  d.cost[tb] = d.cost[ta];
  std::vector<double> x(d.n);
  for (int j = 0; j < d.n; ++j)
    x[j] = std::uniform_int_distribution<int>(static_cast<int>(d.lb[j]),
                                              static_cast<int>(d.ub[j]))(rng);
  const bool around_point = pick(rng) < 8;
  for (int i = 0; i < d.m; ++i) {
    std::vector<double> row(d.n, 0.0);
    for (double &v : row) v = pick(rng) < 6 ? coef(rng) : 0.0;
    row[tb] = row[ta] = pick(rng) < 8 ? coef(rng) : 1.0;
    double act = 0.0;
    for (int j = 0; j < d.n; ++j) act += row[j] * x[j];
    const int t = pick(rng);
    const char sense = t < 5 ? 'E' : t < 8 ? 'L' : 'G';
    double slack = sense == 'E' ? 0.0 : pick(rng) / 3 + (pick(rng) < 3 ? 0.5 : 0.0);
    if (sense == 'G') slack = -slack;
    d.a.insert(d.a.end(), row.begin(), row.end());
    d.sense.push_back(sense);
    d.rhs.push_back(around_point ? act + slack : coef(rng) + 0.5 * (pick(rng) < 3));
  }
  d.objsense = pick(rng) < 5 ? 1 : -1;
  return d;
}

class IntegerHunt : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
  }
  void TearDown() override {
    if (env_) ZQdeleteEnv(&env_);
  }

  // Solves d with the presolve level given and every other helper off;
  // returns the status and, when the model solved to optimality, sets *obj
  // and checks that the returned point is feasible in the loaded model and
  // has that objective.
  // A negative prelevel keeps every setting at its default; -2 also turns
  // the presolve off.
  int solve(const DenseMip &d, int prelevel, double *obj, std::string *log = nullptr) {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    EXPECT_NE(m, nullptr) << rc;
    if (!m) return -1;
    if (log) {
      ZQsetModelLogfunc(m, &IntegerHunt::record, log);
      ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1);
    }
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    if (prelevel >= 0) helpers_off(m, prelevel);
    if (prelevel == -2) ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, 0);
    int status = -1;
    EXPECT_EQ(tarvo_test::load_dense_mip(m, d), 0);
    EXPECT_EQ(ZQsolveMIP(m, &status), 0);
    if (status == ZQ_STATUS_OPTIMAL) {
      EXPECT_EQ(ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, obj), 0);
      std::vector<double> x(d.n + 1, 0.0);
      EXPECT_EQ(ZQgetMIPPrimalSolution(m, x.data()), 0);
      x.resize(d.n);
      EXPECT_TRUE(tarvo_test::oracle_feasible(d, x, 1e-6)) << "level " << prelevel;
      EXPECT_NEAR(tarvo_test::oracle_objective(d, x), *obj, 1e-6) << "level " << prelevel;
    }
    ZQdeleteModel(&m);
    return status;
  }

  static void helpers_off(ZQmodel *m, int prelevel) {
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, prelevel);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL_TREE, 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_CUTLEVEL_TREE, 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_HEULEVEL, 0);
    ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF, 0.0);
    ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF_TREE, 0.0);
  }

  // Runs count models from seed; returns the number that solved to
  // optimality. Every model must get the oracle's verdict and optimum.
  int hunt(unsigned seed, int count, int *infeasible, DenseMip (*make)(std::mt19937 &) = random_integer_model,
           int prelevel = 3070) {
    // TARVO_HUNT_PRELEVEL sets the level for a local run (-2: defaults, presolve off).
    if (const char *lv = std::getenv("TARVO_HUNT_PRELEVEL")) prelevel = std::atoi(lv);
    std::mt19937 rng(seed);
    int optimal = 0;
    for (int t = 0; t < count; ++t) {
      const DenseMip d = make(rng);
      const std::optional<double> want = tarvo_test::oracle_optimum(d);
      double obj = 0.0;
      const int status = solve(d, prelevel, &obj);
      const std::string where = "seed " + std::to_string(seed) + " model " + std::to_string(t);
      if (!want) {
        EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE) << where;
        ++*infeasible;
        continue;
      }
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL) << where;
      if (status != ZQ_STATUS_OPTIMAL) continue;
      EXPECT_NEAR(obj, *want, 1e-6) << where;
      ++optimal;
    }
    return optimal;
  }

  static int record(ZQmodel *, const char *line, void *log) {
    *static_cast<std::string *>(log) += line;
    return 0;
  }

  ZQenv *env_ = nullptr;
};

// x0 in [-2, 2], x1 in [0, 4], the rest binary; feasible with optimum -19.5
// at (0, 3, 1, 0, 0, 0, 1).
DenseMip negative_box_model() {
  DenseMip d;
  d.n = 7;
  d.m = 3;
  d.a = {2, 0, 3, 3, 1, 0, -1,  //
         0, 6, -1, -1, 0, 0, -3,  //
         6, -3, 1, -4, -1, 4, 0};
  d.rhs = {2, 14, -2.5};
  d.sense = {'E', 'E', 'L'};
  d.lb = {-2, 0, 0, 0, 0, 0, 0};
  d.ub = {2, 4, 1, 1, 1, 1, 1};
  d.cost = {3, -5.5, -5.5, 4.5, -1, 1, 2.5};
  return d;
}

// The model is feasible at every presolve level: the two-term equality
// x2 + x3 = 1 moves its pair out of the first row, whose sums must then be
// rebuilt against the working right-hand side before that row (now
// 2 x0 + x4 = 0) is judged forcing; rebuilt from the loaded one it fixed
// x0 at 1 and called the model infeasible.
TEST_F(IntegerHunt, NegativeBoxModelKeepsItsOptimum) {
  const DenseMip d = negative_box_model();
  ASSERT_NEAR(*tarvo_test::oracle_optimum(d), -19.5, 1e-9);
  for (int level : {0, 2, 18, 3070}) {
    SCOPED_TRACE(level);
    double obj = 0.0;
    std::string log;
    ASSERT_EQ(solve(d, level, &obj, &log), ZQ_STATUS_OPTIMAL) << log;
    EXPECT_NEAR(obj, -19.5, 1e-6);
  }
}

// max -2 x0 - x1 + 2.5 x2 + 0.5 x3 subject to
// 2 x1 - x2 + 3 x3 + x4 - x5 - x6 = 3 (x1 in [0, 3], x2 in [0, 2], the
// rest binary; x5 and x6 are twins): optimum 4.5 at x1 = x3 = 1, x2 = 2
// with x4 = x5 + x6. The integer-equality row's dual step caps x1 at one
// and keeps the optimum where x1 = 1 sends x3 to one and x4, x5, x6 to
// zero; a later step that settled x4 = 1 by a dual argument of its own
// (another optimum) left probing to fix x1 = 0 and the answer fell to 3.
DenseMip two_dual_choices_model() {
  DenseMip d;
  d.n = 7;
  d.m = 1;
  d.a = {0, 2, -1, 3, 1, -1, -1};
  d.rhs = {3};
  d.sense = {'E'};
  d.lb = {0, 0, 0, 0, 0, 0, 0};
  d.ub = {1, 3, 2, 1, 1, 1, 1};
  d.cost = {-2, -1, 2.5, 0.5, 0, 0, 0};
  d.objsense = -1;
  return d;
}

TEST_F(IntegerHunt, TwoDualReductionsKeepACommonOptimum) {
  const DenseMip d = two_dual_choices_model();
  ASSERT_NEAR(*tarvo_test::oracle_optimum(d), 4.5, 1e-9);
  for (int level : {-1, 2 | 16 | 32, 32}) {
    SCOPED_TRACE(level);
    double obj = 0.0;
    std::string log;
    ASSERT_EQ(solve(d, level, &obj, &log), ZQ_STATUS_OPTIMAL) << log;
    EXPECT_NEAR(obj, 4.5, 1e-6) << log;
  }
}

// Two models whose two-valued columns have boxes below zero ([-1, 0],
// [-2, -1]), solved with the presolve off: the set-covering rounding once
// set such a column at 1, outside its box, and the hand-over took the point
// (6.5 against 5, -10.5 against -7.5). solve() checks the point's bounds.
TEST_F(IntegerHunt, ShiftedTwoValuedColumnsStayInTheirBoxes) {
  DenseMip twin;
  twin.n = 7, twin.m = 2, twin.objsense = -1;
  twin.a = {0, 1, 4, -1, 1, 0, 0,  //
            -1, 0, -4, 1, -3, -3, -3};
  twin.sense = {'L', 'G'};
  twin.rhs = {8.5, -10.5};
  twin.lb = {0, -1, 0, 0, 0, 0, 0};
  twin.ub = {1, 0, 3, 3, 1, 1, 1};
  twin.cost = {0, 4.5, 2, -2, 3, -0.5, -0.5};
  DenseMip neg;
  neg.n = 7, neg.m = 2, neg.objsense = 1;
  neg.a = {4, -4, 0, -3, 2, -4, 0,  //
           -4, 0, -1, 0, -2, 0, -1};
  neg.sense = {'G', 'L'};
  neg.rhs = {-8.5, 5};
  neg.lb = {-2, 0, 0, -1, 0, 0, -2};
  neg.ub = {-1, 1, 1, 0, 1, 1, 2};
  neg.cost = {-1, -1, -2.5, -2.5, 1, -2, 2};
  const struct {
    const DenseMip *d;
    double want;
  } cases[] = {{&twin, 5.0}, {&neg, -7.5}};
  for (const auto &c : cases) {
    ASSERT_NEAR(*tarvo_test::oracle_optimum(*c.d), c.want, 1e-9);
    for (int level : {-2, 0}) {  // -2: the presolve off, every other setting at its default
      SCOPED_TRACE(::testing::Message() << "want " << c.want << " level " << level);
      double obj = 0.0;
      ASSERT_EQ(solve(*c.d, level, &obj), ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(obj, c.want, 1e-6);
    }
  }
}

// min 4.5 x0 - 4 x1 - 4 x2 subject to 4 x1 <= -4, -3 x0 - 2 x1 + x2 = 0
// (x0 in [0, 2], x1 in [-2, 0], x2 in [0, 4]): optimum -3 at (2, -1, 4),
// where x2 = 4 takes two units of the other side (x0 and x1 one above their
// lower bounds). The gap search of the equality row counted the room of
// those units from zero, not from the lower-bound sum -1, held them to one
// unit and cut x2 to 2 (4.5 came back). The second model is the hunt's
// seven-column one that the eliminator and the component split bring to
// the first (-2 against -9.5).
TEST_F(IntegerHunt, GapSearchCountsTheOtherSidesLowerBounds) {
  DenseMip small;
  small.n = 3, small.m = 2;
  small.a = {0, 4, 0,  //
             -3, -2, 1};
  small.sense = {'L', 'E'};
  small.rhs = {-4, 0};
  small.lb = {0, -2, 0};
  small.ub = {2, 0, 4};
  small.cost = {4.5, -4, -4};
  DenseMip hunt;
  hunt.n = 7, hunt.m = 5;
  hunt.a = {0, 4, 3, 0, 0, 1, 1,     //
            0, 0, -3, 0, 0, 4, 4,    //
            -3, -2, 0, 0, 1, -3, -3,  //
            0, 0, 0, -3, 0, 1, 1,    //
            0, 0, 0, 0, 0, 1, 1};
  hunt.sense = {'L', 'E', 'E', 'E', 'E'};
  hunt.rhs = {-4, 7, -3, 1, 1};
  hunt.lb = {-2, -2, -1, -1, 0, 0, 0};
  hunt.ub = {2, 0, 3, 0, 4, 1, 1};
  hunt.cost = {4.5, -4, 4.5, 4, -4, -2, -1.5};
  const struct {
    const DenseMip *d;
    double want;
  } cases[] = {{&small, -3.0}, {&hunt, -9.5}};
  for (const auto &c : cases) {
    ASSERT_NEAR(*tarvo_test::oracle_optimum(*c.d), c.want, 1e-9);
    for (int level : {2, 16, 3070}) {
      SCOPED_TRACE(::testing::Message() << "want " << c.want << " level " << level);
      double obj = 0.0;
      std::string log;
      ASSERT_EQ(solve(*c.d, level, &obj, &log), ZQ_STATUS_OPTIMAL) << log;
      EXPECT_NEAR(obj, c.want, 1e-6) << log;
    }
  }
}

// The twin hunt's model (seed 10975, model 58539): max -1.5 x0 + 3.5 x1 +
// 0.5 x2 + 2 x3 + x4 over 2 x1 - 2 x2 + x3 + 2 x5 + 2 x6 = -2 and
// 3 x0 - x3 + x5 + x6 <= 0.5 (x1, x2 in [-1, 2], x3 in [0, 3], the rest
// binary), optimum 6 at x1 = 0, x2 = x3 = 2, x4 = 1. Once x1 is taken out
// and x3 halved the rows read x3 + x5 + x6 <= 2 (a cover row) and
// -2 x3 + x5 + x6 <= 0 (a switching row); the dual fixing of the twins left
// them x3 <= 2 and -2 x3 <= 0 under their old classes, the duplicate-row
// pass merged them as a cover facing a switch into -2 x3 + s = 0 with s in
// [0, 1], and x3 went to 0 (5.5 came back).
TEST_F(IntegerHunt, RowsThatDualFixingsShortenedKeepTheOptimum) {
  DenseMip d;
  d.n = 7, d.m = 2, d.objsense = -1;
  d.a = {0, 2, -2, 1, 0, 2, 2,  //
         3, 0, 0, -1, 0, 1, 1};
  d.sense = {'E', 'L'};
  d.rhs = {-2, 0.5};
  d.lb = {0, -1, -1, 0, 0, 0, 0};
  d.ub = {1, 2, 2, 3, 1, 1, 1};
  d.cost = {-1.5, 3.5, 0.5, 2, 1, 0, 0};
  ASSERT_NEAR(*tarvo_test::oracle_optimum(d), 6.0, 1e-9);
  for (int level : {2 | 32, 50, -1}) {
    SCOPED_TRACE(level);
    double obj = 0.0;
    std::string log;
    ASSERT_EQ(solve(d, level, &obj, &log), ZQ_STATUS_OPTIMAL) << log;
    EXPECT_NEAR(obj, 6.0, 1e-6) << log;
  }
}

// The presolve on every level bit, everything else off, against the
// brute-force optimum. TARVO_HUNT_SEED and TARVO_HUNT_COUNT widen the hunt
// for a local run.
TEST_F(IntegerHunt, RandomModelsMatchTheOracle) {
  const char *seed_env = std::getenv("TARVO_HUNT_SEED");
  const char *count_env = std::getenv("TARVO_HUNT_COUNT");
  const unsigned seed = seed_env ? static_cast<unsigned>(std::strtoul(seed_env, nullptr, 10)) : 30;
  const int count = count_env ? std::atoi(count_env) : 400;
  int infeasible = 0;
  const int optimal = hunt(seed, count, &infeasible);
  EXPECT_GT(optimal, count / 2);
  EXPECT_GT(infeasible, 0);
}

}  // namespace

namespace {

// Twin-heavy models at default settings and with the presolve alone: the
// merged pair must reach the enumerated verdict and optimum. The same
// TARVO_HUNT_SEED and TARVO_HUNT_COUNT widen it.
TEST_F(IntegerHunt, TwinModelsMatchTheOracle) {
  const char *seed_env = std::getenv("TARVO_HUNT_SEED");
  const char *count_env = std::getenv("TARVO_HUNT_COUNT");
  const unsigned seed = seed_env ? static_cast<unsigned>(std::strtoul(seed_env, nullptr, 10)) : 5;
  const int count = count_env ? std::atoi(count_env) : 2000;
  for (int prelevel : {-1, 2 | 16 | 32}) {
    SCOPED_TRACE(prelevel);
    int infeasible = 0;
    const int optimal = hunt(seed, count, &infeasible, random_twin_model, prelevel);
    EXPECT_GT(optimal, count / 2);
    EXPECT_GT(infeasible, 0);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace

namespace {

// The integer models above with one to three free rows added: a free row
// bounds nothing, so the optimum is the one without them. Singleton free
// rows are frequent, since the row pass once read one as a bound.
DenseMip random_free_row_model(std::mt19937 &rng) {
  DenseMip d = random_integer_model(rng);
  std::uniform_int_distribution<int> count(1, 3), coef(-4, 4), pick(0, 9), col(0, d.n - 1);
  const int k = count(rng);
  for (int r = 0; r < k; ++r) {
    std::vector<double> row(d.n, 0.0);
    if (pick(rng) < 5) {
      row[col(rng)] = coef(rng) | 1;
    } else {
      for (double &v : row) v = pick(rng) < 5 ? coef(rng) : 0.0;
    }
    d.a.insert(d.a.end(), row.begin(), row.end());
    d.sense.push_back('N');
    d.rhs.push_back(coef(rng));
  }
  d.m = static_cast<int>(d.rhs.size());
  return d;
}

TEST_F(IntegerHunt, FreeRowsBoundNothing) {
  for (int prelevel : {3070, 2, 16}) {
    SCOPED_TRACE(prelevel);
    int infeasible = 0;
    const int optimal = hunt(11, 300, &infeasible, random_free_row_model, prelevel);
    EXPECT_GT(optimal, 100);
    if (::testing::Test::HasFailure()) return;
  }
}

// A continuous model whose first and fourth rows are free: -3z N 0 once
// became z <= 0 in the row pass and 3y - 2z <= -2 then left no point. The
// LP optimum is -3 at x = -3, y = -1.2, z = 1.2.
TEST_F(IntegerHunt, ContinuousModelWithFreeRowsKeepsItsOptimum) {
  const double c[3] = {1, 1, 1}, rhs[5] = {0, 0, -2, -3, 0};
  const int beg[4] = {0, 2, 6, 11}, len[3] = {2, 4, 5};
  const int rows[11] = {3, 4, 1, 2, 3, 4, 0, 1, 2, 3, 4};
  const double a[11] = {1, -2, 2, 3, 3, 3, -3, 2, -2, 2, -2};
  const double lb[3] = {-3, -2, -3}, ub[3] = {1, 3, 2};
  for (int prelevel : {3070, 2, 16, 0}) {
    SCOPED_TRACE(prelevel);
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ASSERT_NE(m, nullptr);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, prelevel);
    ASSERT_EQ(ZQloadLPData(m, 5, 3, ZQ_MIN, 0.0, c, rhs, "NELNE", 11, beg, len, a, rows, lb, ub),
              0);
    int status = -1;
    double obj = 0.0;
    EXPECT_EQ(ZQsolveMIP(m, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_EQ(ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &obj), 0);
    EXPECT_NEAR(obj, -3.0, 1e-7);
    ZQdeleteModel(&m);
  }
}

}  // namespace
namespace {

// Infeasible (x2 = x3 = x5 = x4 = 0 breaks the last two rows, the other
// solutions of the equality break the first). The presolve rewrites the
// rows into two GUB rows sharing x4 and x6 with complementary literals;
// fixing the first row's other literals at 0 fixes x2 at 1, whose
// propagation through the equality fixes x5 at 1 against that row. Skipped
// as already fixed, x5 let the row be dropped as implied and an optimum 8.5
// was answered with a point that breaks row 0.
TEST_F(IntegerHunt, SharedGubLiteralFixedTheWrongWayIsInfeasible) {
  DenseMip d;
  d.n = 7;
  d.m = 3;
  d.a = {0, 0, 4, 0, -4, -4, 3,  //
         0, 2, 0, 0, -2, 0, 4,  //
         0, 0, 3, 3, -2, -4, 0};
  d.rhs = {2, 2.5, 0};
  d.sense = {'G', 'L', 'E'};
  d.lb = {0, 0, 0, 0, -3, -2, 0};
  d.ub = {1, 1, 1, 1, 1, 1, 2};
  d.cost = {1, 0, 2, 1, -2.5, 4, 4};
  ASSERT_FALSE(tarvo_test::oracle_optimum(d).has_value());
  for (int level : {3070, 138}) {
    SCOPED_TRACE(level);
    double obj = 0.0;
    EXPECT_EQ(solve(d, level, &obj), ZQ_STATUS_INFEASIBLE);
  }
}

}  // namespace
namespace {

// Infeasible (row 3 needs 2 x1 + 3 x2 >= 10 + 2 x6, which with row 1 leaves
// no integer point). The presolve holds rows 4 and 1 as two GUB rows with
// a shared column; the same-literal fixing of one column propagates and
// fixes another against the second row, whose classes and sides are then
// out of date. Read as they were, the two rows were dropped as if the two
// shared literals summed to 1, and an optimum 8.5 was answered with a point
// that breaks the rows.
TEST_F(IntegerHunt, SameLiteralFixingThatPropagatesLeavesTheRowsAsTheyAre) {
  DenseMip d;
  d.n = 7;
  d.m = 5;
  d.a = {1,  -3, 3,  -2, 0,  0,  0,   //
         -2, 6,  -6, 0,  -2, 0,  0,   //
         3,  -3, 0,  0,  0,  -2, -3,  //
         0,  -2, -3, 0,  0,  0,  2,   //
         1,  0,  0,  0,  0,  1,  1};
  d.rhs = {-3, 2, -9, -10, 1};
  d.sense = {'G', 'G', 'G', 'L', 'G'};
  d.lb = {-1, 0, -1, 0, 0, 0, 0};
  d.ub = {0, 3, 2, 1, 1, 1, 1};
  d.cost = {-1, 2, 1, 0, 1.5, -2, -1};
  d.objsense = -1;
  ASSERT_FALSE(tarvo_test::oracle_optimum(d).has_value());
  for (int level : {3070, 138, 130, -1}) {
    SCOPED_TRACE(level);
    double obj = 0.0;
    EXPECT_EQ(solve(d, level, &obj), ZQ_STATUS_INFEASIBLE);
  }
}

}  // namespace
