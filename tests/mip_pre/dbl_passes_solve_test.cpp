// Verdicts of small models whose answer rests on the doubleton rows, the
// integer equality rows, the variable lower bounds of a set-partitioning
// choice and a merged continuous pair: solved with the presolve at its
// default level and off, both must give the same status, objective and
// point, and the point must meet the model as loaded.
#include <cmath>
#include <optional>
#include <random>

#include "common/mip_fixture.h"
#include "common/mixed_box_model.h"
#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_dbl_passes.h"
#include "mip_pre_fixture.h"

namespace mippre_test {
namespace {

struct Verdict {
  const char *name;
  Spec spec;
  int status;                               // expected solve status
  double obj;                               // expected objective (optimal only)
  std::vector<std::optional<double>> x;     // expected values (nullopt: any)
};

class DblPassesSolve : public PresolvedSolve {
 protected:
  void check(const Verdict &v) {
    for (int level : {3070, 0}) {
      SCOPED_TRACE(std::string(v.name) + " at level " + std::to_string(level));
      fresh_model();
      ASSERT_EQ(load(v.spec), 0);
      const Loaded loaded = read_loaded(model_);
      int status = 0;
      ASSERT_EQ(solve(level, &status), 0);
      ASSERT_EQ(status, v.status);
      if (status != ZQ_STATUS_OPTIMAL) continue;
      EXPECT_NEAR(mip_obj(), v.obj, 1e-6);
      const std::vector<double> x = mip_x();
      const Violation bad = violation(loaded, x);
      EXPECT_LE(bad.rows_bounds, 1e-6);
      EXPECT_LE(bad.integrality, 1e-6);
      for (size_t j = 0; j < v.x.size(); ++j)
        if (v.x[j]) {
          EXPECT_NEAR(x[j], *v.x[j], 1e-6) << "column " << j;
        }
    }
  }
};

// Columns y (binary) then z (integer in [0, 10]) unless said otherwise.
Spec two(double a, double c, double r, double zub, double zcost, int sense) {
  Spec s{{{a, c}}, "E", {r}, {0, 0}, {1, zub}, {0, zcost}, "BI"};
  s.objsense = sense;
  return s;
}

TEST_F(DblPassesSolve, IntegerEqualityDoubletons) {
  const Verdict cases[] = {
      {"2y + 3z = 7", two(2, 3, 7, 10, 1, ZQ_MIN), ZQ_STATUS_INFEASIBLE, 0, {}},
      {"2y + z = 5, min z", two(2, 1, 5, 10, 1, ZQ_MIN), ZQ_STATUS_OPTIMAL, 3, {1.0, 3.0}},
      {"2y + z = 5, max z", two(2, 1, 5, 10, 1, ZQ_MAX), ZQ_STATUS_OPTIMAL, 5, {0.0, 5.0}},
      {"y + z = 4, z <= 3", two(1, 1, 4, 3, 0, ZQ_MIN), ZQ_STATUS_OPTIMAL, 0, {1.0, 3.0}},
  };
  for (const Verdict &v : cases) check(v);
}

TEST_F(DblPassesSolve, IntegerEqualityRowOfTwoGeneralIntegers) {
  Spec s{{{3, 5}}, "E", {3}, {0, 0}, {5, 4}, {1, 1}, "II"};
  check({"3y1 + 5y2 = 3", s, ZQ_STATUS_OPTIMAL, 1, {1.0, 0.0}});
}

TEST_F(DblPassesSolve, VariableLowerBoundsOfAPartitionChoice) {
  // Columns x, y1, y2, y3: x >= 3 y1, x >= 5 y2, x >= 6 y3, one y chosen.
  Spec s{{{1, -3, 0, 0}, {1, 0, -5, 0}, {1, 0, 0, -6}, {0, 1, 1, 1}},
         "GGGE", {0, 0, 0, 1}, {0, 0, 0, 0}, {100, 1, 1, 1}, {1, 0, 0, 0}, "CBBB"};
  check({"min x over the choice", s, ZQ_STATUS_OPTIMAL, 3, {3.0, 1.0, 0.0, 0.0}});
}

TEST_F(DblPassesSolve, ContinuousPairOfOppositeCosts) {
  // x1 - x2 + 3y = 5, x1 and x2 in no other row: the returned pair must
  // stay non-negative and meet the row.
  Spec s{{{1, -1, 3}}, "E", {5}, {0, 0, 0}, {1e30, 1e30, 10}, {1, -1, 0}, "CCI"};
  check({"x1 - x2 + 3y = 5", s, ZQ_STATUS_OPTIMAL, -25, {}});
}


// Random variable lower bounds x >= rho y (or x >= rho (1 - y)) over a
// partition or covering row of the binaries, with general two-term
// inequalities among the binaries and an integer: solved with the
// presolve on and off, the objectives agree and the point holds.
TEST_F(DblPassesSolve, RandomBoundStructuresAgreeWithAndWithoutPresolve) {
  std::mt19937 g(6767);
  std::uniform_int_distribution<int> rho(1, 9), coin(0, 1), kind(0, 2), cost(-3, 3);
  int reported = 0;  // presolves whose doubleton rows changed the model
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    const int nb = 4, n = nb + 2;  // x, y1..y4, z
    Spec s;
    s.lb.assign(n, 0), s.ub.assign(n, 1), s.cost.assign(n, 0), s.types = "CBBBBI";
    s.ub[0] = 20, s.ub[n - 1] = 6, s.cost[0] = 1;
    for (int k = 1; k <= nb; ++k) {
      std::vector<double> r(n, 0.0);
      const double p = rho(g);
      r[0] = 1;
      if (coin(g)) {
        r[k] = -p;
        s.rhs.push_back(0);
      } else {
        r[k] = p;
        s.rhs.push_back(p);
      }
      s.rows.push_back(r), s.sense += 'G';
      s.cost[k] = cost(g);
    }
    std::vector<double> ys(n, 0.0);
    for (int k = 1; k <= nb; ++k) ys[k] = 1;
    const int t = kind(g);
    s.rows.push_back(ys), s.sense += (t == 0 ? 'E' : 'G'), s.rhs.push_back(t == 2 ? 2 : 1);
    // z <= 3 y1 + 2 and z + y2 >= 1: general integers around the binaries.
    std::vector<double> zr(n, 0.0), zs(n, 0.0);
    zr[n - 1] = 1, zr[1] = -3, zs[n - 1] = 1, zs[2] = 1;
    s.rows.push_back(zr), s.sense += 'L', s.rhs.push_back(2);
    s.rows.push_back(zs), s.sense += 'G', s.rhs.push_back(1);
    s.cost[n - 1] = cost(g) * 0.5;
    double objs[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
      fresh_model();
      ASSERT_EQ(load(s), 0);
      const Loaded loaded = read_loaded(model_);
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
      int status = 0;
      ASSERT_EQ(solve(pass == 0 ? 0 : 3070, &status), 0);
      ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
      reported += pass == 1 && log_.find(" sp3 ") != std::string::npos;
      objs[pass] = mip_obj();
      const Violation bad = violation(loaded, mip_x());
      EXPECT_LE(bad.rows_bounds, 1e-6);
      EXPECT_LE(bad.integrality, 1e-6);
    }
    EXPECT_NEAR(objs[0], objs[1], 1e-6);
  }
  EXPECT_GT(reported, 5);
}

// Each stage reports its size row when it changed the model.
TEST_F(DblPassesSolve, SizeTableNamesTheStagesThatChangedTheModel) {
  struct Case {
    const char *tag;
    Spec spec;
  };
  std::vector<Case> cases;
  // Integer equality row of three general integers.
  cases.push_back({" spe ", {{{3, 5, 7}, {1, 1, 1}}, "EL", {15, 6}, {0, 0, 0}, {5, 4, 3},
                             {1, 2, 3}, "III"}});
  // Variable lower bounds over a partition (x, y1, y2, y3).
  cases.push_back({" sp3 ", {{{1, -3, 0, 0}, {1, 0, -5, 0}, {1, 0, 0, -6}, {0, 1, 1, 1}},
                             "GGGE", {0, 0, 0, 1}, {0, 0, 0, 0}, {100, 1, 1, 1}, {1, 0, 0, 0},
                             "CBBB"}});
  // Doubleton integer column j of j + A + 2B = 4 and j + z <= 5, with the
  // pair in 2A + 4B + z <= 6 (columns j, A, B, z); A + B + z >= 1 gives A
  // and B a third row, so the continuous-column stage's doubleton
  // aggregation (of a two-term target row) leaves the model to this stage.
  // (A + B + z <= 7 there is implied by the pair's row, and the first
  // sweep's duplicate-row pass takes it out.)
  cases.push_back({" sp5 ", {{{1, 1, 2, 0}, {1, 0, 0, 1}, {0, 2, 4, 1}, {0, 1, 1, 1}}, "ELLG",
                             {4, 5, 6, 1}, {0, 0, 0, 0}, {5, 4, 4, 9}, {1, 1, 1, -1}, "IIII"}});
  // A continuous column of range 1 whose equality is integer apart from
  // it (x, y1, y2, y3).
  cases.push_back({" spi ", {{{1, 1, 1, 1}, {1, 2, 3, 1}, {1, -1, 0, 2}}, "ELG", {3, 7, 0.5},
                             {0, 0, 0, 0}, {1, 3, 3, 3}, {-1, 1, 2, 1}, "CIII"}});
  // A continuous pair in proportion in a second row (x1, x2, y, z).
  cases.push_back({" sp4 ", {{{1, 2, 1, 0}, {2, 4, 0, 1}, {1, 1, 1, 1}}, "ELL", {4, 10, 9},
                             {0, 0, 0, 0}, {10, 10, 5, 5}, {1, 1, -1, -1}, "CCII"}});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tag);
    fresh_model();
    ASSERT_EQ(load(c.spec), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
    int status = 0;
    ASSERT_EQ(solve(3070, &status), 0);
    EXPECT_NE(log_.find(c.tag), std::string::npos) << log_;
  }
}

// Random mixed models over the shapes these stages read (a continuous pair
// with an integer in an equality, a row holding the pair in proportion, an
// exact big-M row with a transfer row, variable lower bounds over a
// partition): the optimum at the default level equals the brute-force one
// and the returned point meets the model.
TEST_F(DblPassesSolve, RandomMixedShapesKeepTheOptimum) {
  std::mt19937 g(16767);
  std::uniform_int_distribution<int> coin(0, 1), small(1, 4), cost(-4, 4);
  // Columns: x1, x2, x3 (continuous, 0..10), y, w (binary), z (0..4).
  const int n = 6;
  int reported = 0;  // presolves in which one of these stages changed the model
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    tarvo_test::BoxModel M;
    tarvo_test::DenseMip &d = M.d;
    d.n = n, M.types = "CCCBBI";
    d.lb.assign(n, 0), d.ub = {10, 10, 10, 1, 1, 4};
    for (int j = 0; j < n; ++j) d.cost.push_back(cost(g));
    auto row = [&](std::vector<double> a, char sense, double rhs) {
      d.a.insert(d.a.end(), a.begin(), a.end());
      d.sense.push_back(sense), d.rhs.push_back(rhs), ++d.m;
    };
    const double q = small(g);
    row({1, q, 0, 0, 0, static_cast<double>(small(g))}, 'E', coin(g) ? 7 : 7.5);
    if (coin(g)) row({2, 2 * q, 0, 0, 1, 0}, 'L', 17);
    if (coin(g)) {
      row({1, 1, 1, -30, 0, 0}, 'L', 0);
      row({1, 1, -1, 0, 0, 0}, 'E', 0);
    }
    if (coin(g)) {
      row({0, 0, 1, -static_cast<double>(small(g)), 0, 0}, 'G', 0);
      row({0, 0, 1, 0, -static_cast<double>(small(g) + 2), 0}, 'G', 0);
      row({0, 0, 0, 1, 1, 0}, coin(g) ? 'E' : 'G', 1);
    }
    const std::optional<double> best = tarvo_test::box_brute_force(env_, M);
    fresh_model();
    ASSERT_EQ(tarvo_test::load_dense_mip(model_, d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
    int status = 0;
    ASSERT_EQ(solve(3070, &status), 0);
    for (const char *tag : {" sp3 ", " sp4 ", " spi ", " spe "})
      if (log_.find(tag) != std::string::npos) {
        ++reported;
        break;
      }
    if (!best) {
      EXPECT_NE(status, ZQ_STATUS_OPTIMAL) << tarvo_test::describe(M);
      continue;
    }
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL) << tarvo_test::describe(M);
    EXPECT_NEAR(mip_obj(), *best, 1e-6) << tarvo_test::describe(M);
    EXPECT_EQ(tarvo_test::box_point_breach(M, mip_x(), 1e-6), "") << tarvo_test::describe(M);
  }
  EXPECT_GT(reported, 5) << reported;
}

// Random models of a binary y holding x (integer) by x - u y <= 0, a >= row
// of y and x whose maximum has the continuous w on [0, inf) as its one open
// term, and rows bounding w (or not): the optimum equals the brute-force
// one (the continuous rest an LP, w unbounded above) and the point meets
// the model.
TEST_F(DblPassesSolve, RandomOpenTermsKeepTheOptimum) {
  std::mt19937 g(132);
  std::uniform_int_distribution<int> coin(0, 1), small(1, 4), cost(-3, 3);
  // Columns: y (binary), x (0..u), w (continuous, [0, inf)), z (binary).
  const int n = 4;
  int solved = 0;
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(trial);
    tarvo_test::BoxModel M;
    tarvo_test::DenseMip &d = M.d;
    const double u = 2 + small(g);
    d.n = n, M.types = "BICB";
    d.lb.assign(n, 0), d.ub = {1, u, tarvo_test::kBoxInf, 1};
    for (int j = 0; j < n; ++j) d.cost.push_back(cost(g));
    d.cost[2] = std::abs(d.cost[2]);  // w never pays to grow without a bound
    d.objsense = ZQ_MIN;
    auto row = [&](std::vector<double> a, char sense, double rhs) {
      d.a.insert(d.a.end(), a.begin(), a.end());
      d.sense.push_back(sense), d.rhs.push_back(rhs), ++d.m;
    };
    row({-u, 1, 0, 0}, 'L', 0);
    row({-static_cast<double>(small(g)), -static_cast<double>(small(g)), 1,
         coin(g) ? 1.0 : 0.0},
        'G', -static_cast<double>(small(g) + 3));
    if (coin(g)) row({static_cast<double>(small(g)), 0, 1, coin(g) ? -1.0 : 0.0}, 'L',
                     static_cast<double>(small(g) + 2));
    if (coin(g)) row({1, 0, 0, 1}, coin(g) ? 'L' : 'G', 1);
    bool unbounded = false;
    const std::optional<double> best = tarvo_test::box_brute_force(env_, M, &unbounded);
    ASSERT_FALSE(unbounded) << tarvo_test::describe(M);
    fresh_model();
    ASSERT_EQ(tarvo_test::load_dense_mip(model_, d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
    int status = 0;
    ASSERT_EQ(solve(3070, &status), 0);
    if (!best) {
      EXPECT_NE(status, ZQ_STATUS_OPTIMAL) << tarvo_test::describe(M);
      continue;
    }
    ++solved;
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL) << tarvo_test::describe(M);
    EXPECT_NEAR(mip_obj(), *best, 1e-6) << tarvo_test::describe(M);
    EXPECT_EQ(tarvo_test::box_point_breach(M, mip_x(), 1e-6), "") << tarvo_test::describe(M);
  }
  EXPECT_GT(solved, 30);
}

// The variable-bound step alone on random models of that shape, w's rows
// bounding it or not: the reduced model (w's bound written where the rows
// imply one) has the original's optimum, both solved by brute force.
TEST_F(DblPassesSolve, OpenTermBoundAloneKeepsTheOptimum) {
  std::mt19937 g(1320);
  std::uniform_int_distribution<int> coin(0, 1), small(1, 4), cost(-3, 3);
  const int n = 4;
  int moved = 0;
  for (int trial = 0; trial < 120; ++trial) {
    SCOPED_TRACE(trial);
    const double u = 2 + small(g);
    std::vector<tarvo_test::DenseRow> rows;
    rows.push_back({{-u, 1, 0, 0}, 'L', 0});
    rows.push_back({{-static_cast<double>(small(g)), -static_cast<double>(small(g)), 1,
                     coin(g) ? 1.0 : 0.0},
                    'G', -static_cast<double>(small(g) + 3)});
    const int nr = coin(g) + coin(g);
    for (int t = 0; t < nr; ++t)
      rows.push_back({{coin(g) ? 1.0 : 0.0, 0, static_cast<double>(small(g)),
                       coin(g) ? -1.0 : 1.0},
                      'L', static_cast<double>(small(g) + 2)});
    std::vector<double> c{static_cast<double>(cost(g)), static_cast<double>(cost(g)),
                          static_cast<double>(1 + std::abs(cost(g))),
                          static_cast<double>(cost(g))};
    tarvo_test::BoxModel M{tarvo_test::make_dense_mip(n, 0, 1, rows, c), "BICB"};
    // With a row over w, w may be pushed up to the bound its rows give.
    if (nr > 0 && coin(g)) M.d.objsense = ZQ_MAX;
    M.d.ub[1] = u, M.d.ub[2] = tarvo_test::kBoxInf;
    bool unbounded = false;
    const std::optional<double> best = tarvo_test::box_brute_force(env_, M, &unbounded);
    ASSERT_FALSE(unbounded);
    MipKernel k(M.d, {true, true, false, true}, 16);
    std::vector<int> colwork(2 * static_cast<size_t>(k.n) + 1);
    int cls = 0;
    ASSERT_EQ(mip_rowclass(&k.pd, nullptr, &k.par, &k.ps, colwork.data(), nullptr, &cls), 0);
    if (cls != 0) continue;
    std::vector<char> seen(k.m, 0);
    const double ub_before = k.ub[2];
    const int r = check_binary_vub_rows(&k.pd, &k.ps, 0, 3070, seen);
    ASSERT_TRUE(r == 0 || r == 1) << r;
    moved += k.ub[2] < ub_before;
    tarvo_test::BoxModel R{k.reduced(), M.types};
    const std::optional<double> after = tarvo_test::box_brute_force(env_, R);
    ASSERT_EQ(best.has_value(), after.has_value()) << tarvo_test::describe(M);
    if (best) {
      EXPECT_NEAR(*after, *best, 1e-6) << tarvo_test::describe(M);
    }
  }
  EXPECT_GT(moved, 10) << moved;
}

// ---- The binary minimum's implied-integer mark in its general form -----------

// Columns j (continuous, [lj, lj + 1]), kp, b (binary), m (continuous or
// integer, [0, 2]): pair rows j + c x_kp <= c and j - cb x_b <= 0, the
// row r over j, kp, b, m, and x_kp + x_b <= 1 when `pack`.
struct MinbinSpec {
  double lj, c, cb;
  std::vector<double> r;  // r's coefficients over j, kp, b, m
  char rsense;
  double rrhs;
  char mtype;
  bool pack;
};

tarvo_test::BoxModel minbin_box(const MinbinSpec &s, const std::vector<double> &cost, int sense) {
  std::vector<tarvo_test::DenseRow> rows{{{1, s.c, 0, 0}, 'L', s.c},
                                         {{1, 0, -s.cb, 0}, 'L', 0},
                                         {s.r, s.rsense, s.rrhs}};
  if (s.pack) rows.push_back({{0, 1, 1, 0}, 'L', 1});
  tarvo_test::BoxModel M{tarvo_test::make_dense_mip(4, 0, 1, rows, cost),
                         std::string("CBB") + s.mtype};
  M.d.lb[0] = s.lj, M.d.ub[0] = s.lj + 1, M.d.ub[3] = 2;
  M.d.objsense = sense;
  return M;
}

// Runs the step on j; the reduced model, with j integer when marked, must
// have the original's optimum. Returns the step's result; *marked out.
int run_minbin(ZQenv *env, const tarvo_test::BoxModel &M, bool *marked) {
  MipKernel k(M.d, {false, true, true, M.types[3] == 'I'}, 16);
  std::vector<int> colwork(2 * static_cast<size_t>(k.n) + 1);
  int cls = 0;
  EXPECT_EQ(mip_rowclass(&k.pd, nullptr, &k.par, &k.ps, colwork.data(), nullptr, &cls), 0);
  *marked = false;
  std::vector<two_set_entry> set;
  if (cls != 0 || !find_J2_set(&k.pd, 0, nullptr, &set, 1)) return -1;
  const int r = check_binary_minimum(&k.pd, &k.ps, 0, set);
  *marked = k.impint_marks[0] != 0;
  tarvo_test::BoxModel R{k.reduced(), M.types};
  if (*marked) R.types[0] = 'I';
  const std::optional<double> before = tarvo_test::box_brute_force(env, M);
  const std::optional<double> after = tarvo_test::box_brute_force(env, R);
  EXPECT_EQ(before.has_value(), after.has_value()) << tarvo_test::describe(M);
  if (before && after) {
    EXPECT_NEAR(*after, *before, 1e-6) << tarvo_test::describe(M);
  }
  return r;
}

TEST_F(DblPassesSolve, BinaryMinimumMarkInItsGeneralForm) {
  struct Case {
    const char *name;
    MinbinSpec s;
    bool marked;
  };
  const Case cases[] = {
      {">= row with an extra member", {0, 1, 1, {1, 1, -1, -1}, 'G', 0, 'C', false}, true},
      {"equality, kp with 2", {0, 1, 1, {1, 2, -1, -1}, 'E', 0, 'I', true}, true},
      {"the equality negated", {0, 2, 1, {-1, -1, 1, 1}, 'E', 0, 'C', false}, true},
      {"lower bound 0.5 moved to 0 first", {0.5, 1, 1, {1, 1, -1, -1}, 'G', 0.5, 'C', false},
       true},
      // At x_kp = 1, j may lie anywhere in [-0.5, 0]: no mark.
      {"negative lower bound", {-0.5, 1, 1, {1, 1, -1, 0}, 'G', -0.5, 'C', false}, false},
      {"a second positive term", {0, 1, 1, {1, 1, -1, 1}, 'G', 0, 'C', false}, false},
      {"right-hand side off the lower bounds", {0, 1, 1, {1, 1, -1, -1}, 'G', -0.5, 'C', false},
       false},
      {"<= row", {0, 1, 1, {-1, -1, 1, 1}, 'L', 0, 'C', false}, false},
  };
  const std::vector<std::vector<double>> costs{{-1, 0, 0, 0}, {-2, 1, -1, 0.5}, {1, -1, 1, -1}};
  for (const Case &c : cases)
    for (const auto &cost : costs)
      for (int sense : {ZQ_MIN, ZQ_MAX}) {
        SCOPED_TRACE(c.name);
        bool marked = false;
        const int r = run_minbin(env_, minbin_box(c.s, cost, sense), &marked);
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ(r, c.marked ? 1 : 0);
      }
}

TEST_F(DblPassesSolve, RandomBinaryMinimumMarksKeepTheOptimum) {
  std::mt19937 g(146);
  std::uniform_int_distribution<int> coin(0, 1), w(-3, 3);
  const double ratios[] = {0.5, 1, 2}, lows[] = {0, 0, 0.5, -0.5};
  int marked_count = 0;
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE(trial);
    MinbinSpec s;
    s.lj = lows[g() % 4], s.c = ratios[g() % 3], s.cb = ratios[g() % 3];
    s.r = {1, static_cast<double>(1 + coin(g)), -1, coin(g) ? -1.0 : 0.0};
    s.rsense = coin(g) ? 'G' : 'E';
    s.rrhs = s.lj + (g() % 4 == 0 ? 0.5 : 0.0);
    s.mtype = coin(g) ? 'C' : 'I';
    s.pack = coin(g);
    std::vector<double> cost{static_cast<double>(w(g)), static_cast<double>(w(g)),
                             static_cast<double>(w(g)), static_cast<double>(w(g))};
    bool marked = false;
    const int r = run_minbin(env_, minbin_box(s, cost, coin(g) ? ZQ_MIN : ZQ_MAX), &marked);
    ASSERT_TRUE(r == -1 || r == 0 || r == 1) << r;
    marked_count += marked;
  }
  EXPECT_GT(marked_count, 30) << marked_count;
}

// ---- The equality j + x_kp - x_b - p = 0 in its general form ---------------

// Columns j (continuous, [lj, lj + 1]), kp, b (binary), p (continuous,
// [lp, lp + pu]), y (binary): the pair rows of j on kp and b, the equality
// read from the lower bounds, and optionally j's pair row on p, bound rows
// of p on b or kp, a row of p's own and a row over kp and b.
struct EqualitySpec {
  double lj, lp, pu, c, cb;
  bool p_pair;
  std::vector<tarvo_test::DenseRow> more;
};

tarvo_test::BoxModel equality_box(const EqualitySpec &s, const std::vector<double> &cost,
                                  int sense) {
  std::vector<tarvo_test::DenseRow> rows{{{1, s.c, 0, 0, 0}, 'L', s.c},
                                         {{1, 0, -s.cb, 0, 0}, 'L', 0},
                                         {{1, 1, -1, -1, 0}, 'E', s.lj - s.lp}};
  if (s.p_pair) rows.push_back({{1, 0, 0, 1, 0}, 'L', 1 + s.lj + s.lp});
  rows.insert(rows.end(), s.more.begin(), s.more.end());
  tarvo_test::BoxModel M{tarvo_test::make_dense_mip(5, 0, 1, rows, cost), "CBBCB"};
  M.d.lb[0] = s.lj, M.d.ub[0] = s.lj + 1, M.d.lb[3] = s.lp, M.d.ub[3] = s.lp + s.pu;
  M.d.objsense = sense;
  return M;
}

// A bound row of p (shifted by lp) on b or kp of kind 0..3: p' <= u x_b,
// p' <= u (1 - x_b), p' <= u x_kp, p' <= u (1 - x_kp).
tarvo_test::DenseRow p_bound_row(int kind, double u, double lp) {
  const int col = kind < 2 ? 2 : 1;
  std::vector<double> a{0, 0, 0, 1, 0};
  const bool complement = kind % 2 == 1;
  a[col] = complement ? u : -u;
  return {a, 'L', (complement ? u : 0) + lp};
}

TEST_F(DblPassesSolve, RandomBinaryMinimumEqualitiesKeepTheOptimum) {
  std::mt19937 g(24146);
  std::uniform_int_distribution<int> coin(0, 1), w(-3, 3), kind(0, 3);
  const double ratios[] = {0.5, 1, 2}, lows[] = {0, 0, 0, 0.5, 1.5, -2};
  int changed = 0, p_gone = 0;
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    EqualitySpec s;
    s.lj = g() % 4 == 0 ? 0.5 : 0.0, s.lp = lows[g() % 6], s.pu = ratios[g() % 3];
    s.c = ratios[g() % 3], s.cb = ratios[g() % 3], s.p_pair = g() % 4 != 0;
    for (int t = 0; t < 2; ++t)
      if (coin(g)) s.more.push_back(p_bound_row(kind(g), ratios[g() % 3], s.lp));
    if (g() % 3 == 0) s.more.push_back({{0, 0, 0, 1, 1}, 'L', 1 + s.lp});
    if (g() % 3 == 0) s.more.push_back({{0, 1, 1, 0, 0}, coin(g) ? 'L' : 'G', 1});
    std::vector<double> cost(5);
    for (double &v : cost) v = g() % 3 == 0 ? 0.0 : w(g);
    const tarvo_test::BoxModel M = equality_box(s, cost, coin(g) ? ZQ_MIN : ZQ_MAX);
    MipKernel k(M.d, {false, true, true, false, true}, 16);
    std::vector<int> colwork(2 * static_cast<size_t>(k.n) + 1);
    int cls = 0;
    ASSERT_EQ(mip_rowclass(&k.pd, nullptr, &k.par, &k.ps, colwork.data(), nullptr, &cls), 0);
    std::vector<two_set_entry> set;
    if (cls != 0 || !find_J2_set(&k.pd, 0, nullptr, &set, 1)) continue;
    const int r = check_binary_minimum(&k.pd, &k.ps, 0, set);
    ASSERT_TRUE(r == 0 || r == 1) << r;
    changed += r, p_gone += !k.present(3);
    tarvo_test::BoxModel R{k.reduced(), M.types};
    for (int j : {0, 3})
      if (k.impint_marks[j]) R.types[j] = 'I';
    const std::optional<double> before = tarvo_test::box_brute_force(env_, M);
    const std::optional<double> after = tarvo_test::box_brute_force(env_, R);
    ASSERT_EQ(before.has_value(), after.has_value()) << tarvo_test::describe(M);
    if (!before) continue;
    EXPECT_NEAR(*after, *before, 1e-6) << tarvo_test::describe(M);
    if ((k.present(0) && !k.impint_marks[0]) || (k.present(3) && !k.impint_marks[3]))
      continue;  // a continuous column left: no integer replay
    // Every column left is integer: replay the reduced optimum.
    std::vector<double> xr, x(k.n, 0.0);
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    ASSERT_TRUE(tarvo_test::oracle_optimum(k.reduced(), &xr).has_value());
    int status = -1;
    mip_undo_pre_stack(k.stack(), nullptr, x.data(), xr.data(), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(tarvo_test::box_point_breach(M, x), "") << tarvo_test::describe(M);
    EXPECT_NEAR(tarvo_test::oracle_objective(M.d, x), *before, 1e-6) << tarvo_test::describe(M);
  }
  EXPECT_GT(changed, 150) << changed;
  EXPECT_GT(p_gone, 50) << p_gone;
}

}  // namespace
}  // namespace mippre_test
