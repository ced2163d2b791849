// The objective lattice of two costs: its set-up from the costed columns,
// the node bound raised to the next lattice value, and whole searches of
// random small programs whose costs take two magnitudes, with the lattice
// on and off, against enumeration.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>

#include "bnb_fixture.h"
#include "mip/tree/tree.h"

namespace tarvo_test {
namespace {

// An odd cycle over the binaries 0, 1 and 2: for each pair, at least one
// of the two leaves the bound its cost wants (l_i + l_j >= 1, l_j being x_j
// when the cost pulls x_j down, 1 - x_j when it pulls it up). When no cost
// magnitude of the three reaches the sum of the other two, the relaxation
// takes every l at 1/2, and no single row shows the tightening before the
// root anything to fix.
std::vector<DenseRow> triangle_rows(const std::vector<double> &cost, int sense) {
  std::vector<DenseRow> rows;
  const int pairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
  for (const auto &p : pairs) {
    DenseRow r{std::vector<double>(cost.size(), 0.0), 'G', 1};
    for (const int j : p) {
      const bool up = sense * cost[j] < 0;
      r.coef[j] = up ? -1 : 1;
      if (up) r.rhs -= 1;
    }
    rows.push_back(r);
  }
  return rows;
}

class TwoCostTest : public BnbTest {
 protected:
  // Loads d and runs its search; the lattice fields as the search left them.
  struct lattice {
    int two_cost = -1;
    double a = 0, b = 0, off = 0;
    int two_values = -1;
    double value1 = 0;
  };
  bnb_run solve(const DenseMip &d, bool on, lattice *out = nullptr) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    load(d);
    return run(0, false, [&](bnbdata &b) { b.two_cost_lattice = on ? 1 : 0; },
               [&](bnbdata &b) {
                 if (out)
                   *out = {b.ip.two_cost, b.ip.cost_a, b.ip.cost_b, b.ip.two_cost_obj,
                           b.ip.two_values, b.ip.value1};
               });
  }
};

TEST_F(TwoCostTest, LatticeSetUpFromTheCostedColumns) {
  // The odd cycle of triangle_rows leaves the root fractional, so the
  // search reaches its set-up.
  struct Case {
    std::vector<double> cost;
    int sense;
    double ub3;  // upper bound of column 3 (an integer column)
    int two_cost;
    double off;  // offset of the lattice (model sign)
  } cases[] = {
      {{3, 5, 3, 0}, 1, 1, 1, 0},        // costs 3 and 5, best bounds at 0
      {{3, 5, 7, 0}, 1, 1, 0, 0},        // three magnitudes
      {{-3, 5, 5, -3}, 1, 4, 1, -15},    // negative costs sit at their upper bounds
      {{3, 5, 3, 5}, -1, 4, 1, 31},      // maximising: every column at its upper bound
      {{3, 3, 3, 0}, 1, 1, 0, 0},        // one magnitude: the plain grid
  };
  for (const Case &c : cases) {
    DenseMip d = make_dense_mip(4, 0, 1, triangle_rows(c.cost, c.sense), c.cost, c.sense);
    d.ub[3] = c.ub3;
    lattice L;
    solve(d, true, &L);
    EXPECT_EQ(L.two_cost, c.two_cost) << c.cost[0] << " " << c.cost[2];
    if (c.two_cost == 1) {
      EXPECT_EQ(std::fmin(L.a, L.b), 3) << c.cost[0];
      EXPECT_EQ(std::fmax(L.a, L.b), 5) << c.cost[0];
      EXPECT_DOUBLE_EQ(L.off, c.off) << c.cost[0];
    }
    lattice off;
    solve(d, false, &off);
    EXPECT_EQ(off.two_cost, 0);
  }
}

TEST_F(TwoCostTest, TwoValueMarkFromTheUnfixedCostedColumns) {
  // The mark counts magnitudes only: signs, the sense, unbounded sides and
  // continuous columns do not matter; a fixed column's cost is left out.
  struct Case {
    std::vector<double> cost;
    int sense;
    double lb3, ub3;  // bounds of column 3
    int two_values;
    double value1;
  } cases[] = {
      {{3, 5, 3, 0}, 1, 0, 1, 1, 3},      // two magnitudes
      {{-3, 5, 5, -3}, 1, 0, 4, 1, 3},    // signs do not count
      {{5, 3, 5, 3}, -1, 0, 4, 1, 5},     // nor does the sense
      {{3, 5, 7, 0}, 1, 0, 1, 0, 0},      // three magnitudes
      {{3, 5, 3, 7}, 1, 1, 1, 1, 3},      // the third sits on a fixed column
      {{3, 3, 3, 0}, 1, 0, 1, 0, 0},      // one magnitude
      {{0, 0, 0, 0}, 1, 0, 1, 0, 0},      // no objective
  };
  for (const Case &c : cases) {
    DenseMip d = make_dense_mip(4, 0, 1, triangle_rows(c.cost, c.sense), c.cost, c.sense);
    d.lb[3] = c.lb3, d.ub[3] = c.ub3;
    lattice L;
    solve(d, true, &L);
    EXPECT_EQ(L.two_values, c.two_values) << c.cost[0] << " " << c.cost[3];
    EXPECT_EQ(L.value1, c.value1) << c.cost[0] << " " << c.cost[3];
  }
}

TEST_F(TwoCostTest, NodeBoundRisesToTheNextLatticeValue) {
  bnbdata b{};
  b.lp.objsign = 1, b.lp.objconst = 1;  // k0 = 1
  b.ip.two_cost = 1, b.ip.cost_a = 3, b.ip.cost_b = 5, b.ip.two_cost_obj = 2;
  // Lattice values above 3 = k0 + offset: 3, 6, 8, 9, 11, 12, ...
  struct Case { double bound, want; } cases[] = {
      {7.2, 8}, {9, 9}, {8.5, 9}, {3.5, 6}, {2, 2}, {10.99999, 11}};
  for (const Case &c : cases)
    EXPECT_DOUBLE_EQ(bnb_local_bound_obj(&b, c.bound), c.want) << c.bound;
  b.ip.two_cost = 0;
  EXPECT_DOUBLE_EQ(bnb_local_bound_obj(&b, 7.2), 7.2);
}

// Random packing and covering rows over binaries and one general integer,
// costs of two magnitudes with random signs.
DenseMip two_cost_mip(std::mt19937 &g) {
  std::uniform_int_distribution<int> ncol(5, 9), pick(0, 99), coef(1, 4);
  const int n = ncol(g);
  const double A = 2 + static_cast<double>(g() % 5), B = A + 1 + static_cast<double>(g() % 6);
  std::vector<DenseRow> rows;
  const int m = 2 + static_cast<int>(g() % 3);
  for (int i = 0; i < m; ++i) {
    DenseRow r{std::vector<double>(static_cast<size_t>(n), 0.0), 'L', 0};
    double sum = 0;
    for (int j = 0; j < n; ++j)
      if (pick(g) < 60) r.coef[static_cast<size_t>(j)] = coef(g), sum += r.coef[static_cast<size_t>(j)];
    const bool ge = g() % 2;
    r.sense = ge ? 'G' : 'L';
    r.rhs = std::floor(sum * (ge ? 0.4 : 0.6));
    rows.push_back(r);
  }
  std::vector<double> c;
  for (int j = 0; j < n; ++j) c.push_back((g() % 2 ? A : B) * (g() % 3 ? 1 : -1));
  DenseMip d = make_dense_mip(n, 0, 1, rows, c, g() % 2 ? 1 : -1);
  d.ub[0] = 3;
  return d;
}

TEST_F(TwoCostTest, SearchesKeepTheEnumeratedOptimum) {
  // TARVO_TWOCOST_HUNT_SEED and TARVO_TWOCOST_HUNT_MODELS run longer hunts
  // outside the suite.
  const char *seed = std::getenv("TARVO_TWOCOST_HUNT_SEED");
  const char *count = std::getenv("TARVO_TWOCOST_HUNT_MODELS");
  std::mt19937 g(seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 4711u);
  const int models = count ? std::atoi(count) : 150;
  int solved = 0, with_lattice = 0;
  for (int t = 0; t < models; ++t) {
    const DenseMip d = two_cost_mip(g);
    const std::optional<double> opt = oracle_optimum(d);
    for (const bool on : {true, false}) {
      lattice L;
      const bnb_run r = solve(d, on, &L);
      ASSERT_EQ(r.rc, 0) << "model " << t;
      if (!opt) {
        EXPECT_NE(r.mip_status, 1) << "model " << t << " infeasible";
        continue;
      }
      EXPECT_EQ(r.mip_status, 1) << "model " << t << (on ? " on" : " off");
      EXPECT_NEAR(r.obj, *opt, 1e-6 * (1 + std::fabs(*opt))) << "model " << t << (on ? " on" : " off");
      solved += on;
      with_lattice += on && L.two_cost == 1;
    }
  }
  if (count) return;
  EXPECT_GT(solved, 100);
  EXPECT_GT(with_lattice, 50);
}

}  // namespace
}  // namespace tarvo_test
