// Semi-binary columns: continuous columns that a binary of their own
// switches on, parallel elsewhere with equal unit costs, bounds and binary
// costs, merge into one column and an integer count ("sob1" in the size
// table). The optimum and a feasible loaded point survive every case; the
// cases that must not merge leave the stage silent.
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "mip_pre_fixture.h"

namespace mippre_test {
namespace {

// Groups of semi-binary columns: group g has `size` columns x with upper
// bound 5, linked to binaries y (x <= 5 y, or x <= 5 (1 - y) when
// complemented), a demand row over the group and one capacity row over
// every column. Columns: the x of every group, then their binaries.
struct SemiSpec {
  int groups = 4;
  int size = 3;
  bool complemented = false;    // links x <= 5 (1 - y)
  double bin_cost_step = 0.0;   // added to the binary cost per member
  double ratio_last = 1.0;      // coefficient scale of the group's last member
};

Spec semibin_model(const SemiSpec &p) {
  const int nx = p.groups * p.size, n = 2 * nx;
  Spec s;
  s.lb.assign(n, 0.0), s.ub.assign(n, 1.0), s.cost.assign(n, 0.0);
  s.types.assign(n, 'B');
  for (int k = 0; k < nx; ++k) {
    const int g = k / p.size, member = k % p.size;
    const double scale = member == p.size - 1 ? p.ratio_last : 1.0;
    s.ub[k] = 5.0 / scale, s.types[k] = 'C';
    s.cost[k] = (1.0 + g) * scale;
    s.cost[nx + k] = (p.complemented ? -1.0 : 1.0) * (8.0 + g + p.bin_cost_step * member);
    std::vector<double> link(n, 0.0);
    link[k] = scale;
    link[nx + k] = p.complemented ? 5.0 : -5.0;
    s.rows.push_back(link);
    s.sense += 'L';
    s.rhs.push_back(p.complemented ? 5.0 : 0.0);
  }
  std::vector<double> cap(n, 0.0);
  for (int g = 0; g < p.groups; ++g) {
    std::vector<double> demand(n, 0.0);
    for (int m = 0; m < p.size; ++m) {
      const int k = g * p.size + m;
      const double scale = m == p.size - 1 ? p.ratio_last : 1.0;
      demand[k] = (g + 1) * scale;
      cap[k] = scale;
    }
    s.rows.push_back(demand);
    s.sense += 'G';
    s.rhs.push_back((g + 1) * (5.0 * (p.size - 1) - 3.5 + 0.1 * g));
  }
  s.rows.push_back(cap);
  s.sense += 'L';
  s.rhs.push_back(5.0 * nx - 3.0);
  return s;
}

class Semibin : public PresolvedSolve {
 protected:
  // Solves with presolve off and at 3070; checks the optima agree and the
  // presolved point holds in the loaded model. True when "sob" was logged.
  bool solve_both(const Spec &s) {
    double objs[2] = {0, 0};
    bool merged = false;
    for (int pass = 0; pass < 2; ++pass) {
      fresh_model();
      EXPECT_EQ(load(s), 0);
      EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
      const Loaded loaded = read_loaded(model_);
      int status = 0;
      EXPECT_EQ(solve(pass == 0 ? 0 : 3070, &status), 0);
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
      objs[pass] = mip_obj();
      const std::vector<double> x = mip_x();
      const Violation v = violation(loaded, x);
      EXPECT_LE(v.rows_bounds, 1e-6);
      EXPECT_LE(v.integrality, 1e-6);
      EXPECT_NEAR(objective(loaded, x), objs[pass], 1e-6);
      if (pass == 1) merged = log_.find("\n sob") != std::string::npos;
    }
    EXPECT_NEAR(objs[1], objs[0], 1e-6);
    return merged;
  }
};

TEST_F(Semibin, GroupsOfThreeOrMoreMergeAndKeepTheOptimum) {
  for (bool complemented : {false, true}) {
    SCOPED_TRACE(complemented ? "x <= 5 (1 - y)" : "x <= 5 y");
    SemiSpec p;
    p.complemented = complemented;
    EXPECT_TRUE(solve_both(semibin_model(p)));
  }
}

TEST_F(Semibin, ProportionalMemberJoinsItsGroup) {
  SemiSpec p;
  p.ratio_last = 2.0;  // the last member has doubled coefficients and cost, half the bound
  EXPECT_TRUE(solve_both(semibin_model(p)));
}

TEST_F(Semibin, CasesThatMustNotMerge) {
  struct Case {
    const char *what;
    SemiSpec p;
  };
  SemiSpec ten_links;  // exactly 10 links: the stage does not run
  ten_links.groups = 5, ten_links.size = 2;
  SemiSpec pairs;      // runs of two are never merged
  pairs.groups = 6, pairs.size = 2;
  SemiSpec costs;      // binary costs differ by more than 10 x the zero tolerance
  costs.bin_cost_step = 1e-6;
  for (const Case &c : {Case{"ten links", ten_links}, Case{"pairs", pairs},
                        Case{"binary costs differ", costs}}) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(solve_both(semibin_model(c.p)));
  }
}

// Pairs of semi-binary columns (x <= 5 y, binary cost bin_cost) and one
// unlinked continuous column h per group, parallel to the pair in the
// group's demand row and the common capacity row, with unit cost h_cost
// times the pair's and box [h_lb, h_ub]. Pairs never merge, so a size
// line "sob" comes from the dominance fixing alone.
Spec dominated_pairs_model(double h_cost, double h_lb, double h_ub, double bin_cost) {
  const int G = 6, nx = 2 * G, n = 2 * nx + G;  // pair columns, their binaries, the h
  Spec s;
  s.lb.assign(n, 0.0), s.ub.assign(n, 1.0), s.cost.assign(n, 0.0), s.types.assign(n, 'B');
  std::vector<double> cap(n, 0.0);
  for (int g = 0; g < G; ++g) {
    std::vector<double> demand(n, 0.0);
    for (int k = 2 * g; k < 2 * g + 2; ++k) {
      s.types[k] = 'C', s.ub[k] = 5.0, s.cost[k] = 1.0 + g, s.cost[nx + k] = bin_cost;
      std::vector<double> link(n, 0.0);
      link[k] = 1.0, link[nx + k] = -5.0;
      s.rows.push_back(link), s.sense += 'L', s.rhs.push_back(0.0);
      demand[k] = cap[k] = 1.0;
    }
    const int h = 2 * nx + g;
    s.types[h] = 'C', s.lb[h] = h_lb, s.ub[h] = h_ub, s.cost[h] = h_cost * (1.0 + g);
    demand[h] = cap[h] = 1.0;
    s.rows.push_back(demand), s.sense += 'G', s.rhs.push_back(3.5 + g);
  }
  s.rows.push_back(cap), s.sense += 'L', s.rhs.push_back(50.0);
  return s;
}

// An unlinked member whose rows imply its bound on the side it moves
// fixes the linked members it dominates, through the whole solve: the
// dearer ones at 0. With a binary cost the cheaper members stay free:
// forcing them on could cost more than the continuous part saves (the
// optimum here uses h alone in the first groups). The kernel-level cases
// are in semibin_fixing_test.cpp.
TEST_F(Semibin, UnlinkedMemberFixesTheLinkedMembersItDominates) {
  struct Case {
    const char *what;
    double h_cost, h_lb, h_ub, bin_cost;
    bool fixed;  // a "sob" line is expected
  } cases[] = {
      {"cheaper unlinked member, dearer pair at 0", 0.5, 0, 1e30, 2, true},
      {"dearer unlinked member, costly binaries: no fixing", 3, -1e30, 20, 4, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(solve_both(dominated_pairs_model(c.h_cost, c.h_lb, c.h_ub, c.bin_cost)), c.fixed);
  }
}

// Random groups of semi-binary columns, some of them spoilt (another unit
// cost, binary cost or bound, a member without a link, a complemented
// link, doubled coefficients), under random demand and capacity rows and
// an objective sense drawn at random.
Spec random_semibin_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> groups(3, 5), size(2, 5), small(1, 4), pct(0, 99);
  struct col {
    int g;
    double scale, cost, ub;
    int link;  // 0 none, 1 x <= u y, -1 x <= u (1 - y)
    double bin_cost;
  };
  std::vector<col> cols;
  const int G = groups(rng);
  for (int g = 0; g < G; ++g) {
    const double c = small(rng), u = 1 + small(rng), b = 2 + small(rng);
    const int link = pct(rng) < 30 ? -1 : 1;
    for (int k = size(rng); k > 0; --k) {
      col x{g, 1.0, c, u, link, b};
      if (pct(rng) < 10) x.cost += 1;
      if (pct(rng) < 10) x.bin_cost += 1;
      if (pct(rng) < 10) x.ub += 1;
      if (pct(rng) < 10) x.link = 0;
      if (pct(rng) < 10) x.link = -x.link;
      if (pct(rng) < 15) x.scale = 2.0, x.cost *= 2, x.ub /= 2;
      cols.push_back(x);
    }
  }
  const int nx = static_cast<int>(cols.size());
  std::vector<int> bin_of(nx, -1);
  int n = nx;
  for (int k = 0; k < nx; ++k)
    if (cols[k].link) bin_of[k] = n++;
  Spec s;
  s.lb.assign(n, 0.0), s.ub.assign(n, 1.0), s.cost.assign(n, 0.0), s.types.assign(n, 'B');
  s.objsense = pct(rng) < 70 ? ZQ_MIN : ZQ_MAX;
  const double sign = s.objsense == ZQ_MIN ? 1.0 : -1.0;
  for (int k = 0; k < nx; ++k) {
    const col &x = cols[k];
    s.types[k] = 'C', s.ub[k] = x.ub, s.cost[k] = sign * x.cost;
    if (!x.link) continue;
    const int y = bin_of[k];
    s.cost[y] = x.link > 0 ? x.bin_cost : -x.bin_cost;
    std::vector<double> row(n, 0.0);
    row[k] = x.scale;
    row[y] = x.link > 0 ? -x.ub * x.scale : x.ub * x.scale;
    s.rows.push_back(row), s.sense += 'L', s.rhs.push_back(x.link > 0 ? 0.0 : x.ub * x.scale);
  }
  for (int g = 0; g < G; ++g) {
    std::vector<double> row(n, 0.0);
    double top = 0.0;
    const double d = small(rng);
    for (int k = 0; k < nx; ++k)
      if (cols[k].g == g) row[k] = d * cols[k].scale, top += d * cols[k].scale * cols[k].ub;
    s.rows.push_back(row), s.sense += 'G';
    s.rhs.push_back(std::floor(top * pct(rng) / 100.0) + 0.5);
  }
  for (int c = 0; c < 2; ++c) {
    std::vector<double> row(n, 0.0);
    double top = 0.0;
    for (int g = 0; g < G; ++g) {
      const double r = pct(rng) < 30 ? 0.0 : small(rng);
      for (int k = 0; k < nx; ++k)
        if (cols[k].g == g) row[k] = r * cols[k].scale, top += r * cols[k].scale * cols[k].ub;
    }
    s.rows.push_back(row), s.sense += 'L';
    s.rhs.push_back(std::floor(top * (50 + pct(rng) / 2) / 100.0) + 0.5);
  }
  return s;
}

// Presolve off and on agree; both points hold in the loaded model.
// TARVO_HUNT_SEED and TARVO_HUNT_COUNT widen the run.
TEST_F(Semibin, RandomGroupsAgreeWithAndWithoutPresolve) {
  const char *seed_env = std::getenv("TARVO_HUNT_SEED");
  const char *count_env = std::getenv("TARVO_HUNT_COUNT");
  std::mt19937 rng(seed_env ? static_cast<unsigned>(std::strtoul(seed_env, nullptr, 10)) : 7);
  const int count = count_env ? std::atoi(count_env) : 200;
  int optimal = 0, merged = 0;
  for (int t = 0; t < count; ++t) {
    const Spec s = random_semibin_model(rng);
    const std::string where = "model " + std::to_string(t);
    int status[2] = {0, 0};
    double obj[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
      fresh_model();
      ASSERT_EQ(load(s), 0) << where;
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
      ASSERT_EQ(solve(pass ? 3070 : 0, &status[pass]), 0) << where;
      if (pass) merged += log_.find("\n sob") != std::string::npos;
      if (status[pass] != ZQ_STATUS_OPTIMAL) continue;
      obj[pass] = mip_obj();
      const Violation v = violation(read_loaded(model_), mip_x());
      EXPECT_LE(v.rows_bounds, 1e-6) << where << " pass " << pass;
      EXPECT_LE(v.integrality, 1e-6) << where << " pass " << pass;
    }
    EXPECT_EQ(status[1], status[0]) << where;
    if (status[0] == ZQ_STATUS_OPTIMAL && status[1] == ZQ_STATUS_OPTIMAL) {
      ++optimal;
      EXPECT_NEAR(obj[1], obj[0], 1e-6 * (1 + std::fabs(obj[0]))) << where;
    }
  }
  EXPECT_GT(optimal, count / 4);
  EXPECT_GT(merged, count / 10);
}

// A semi-binary hunt model (seed 10351, model 2118): 13 continuous columns
// linked to 10 binaries, optimum 53. With the presolve on (the simple and
// dual-reduction bits are enough) the flip loop of the fixed-integer
// improvement after the pump flipped one binary back and forth, each flip
// offering a point that did not beat the incumbent 53, so its failure
// count never grew and only the time limit ended the solve (the hunt,
// which sets none, hung there).
TEST_F(Semibin, HuntModelWithAFlipCycleFinishesItsSearch) {
  const std::vector<std::vector<std::pair<int, double>>> terms = {
        {{0, 1}, {13, -3}},
        {{1, 2}, {14, 2}},
        {{2, 1}, {15, 2}},
        {{4, 1}, {16, -5}},
        {{5, 2}, {17, -5}},
        {{6, 2}, {18, -5}},
        {{7, 1}, {19, -5}},
        {{8, 1}, {20, -5}},
        {{9, 1}, {21, -3}},
        {{10, 1}, {22, 4}},
        {{0, 1}, {1, 2}, {2, 1}, {3, 1}},
        {{4, 4}, {5, 8}, {6, 8}, {7, 4}, {8, 4}},
        {{9, 1}, {10, 1}, {11, 2}, {12, 1}},
        {{0, 4}, {1, 8}, {2, 4}, {3, 4}, {4, 3}, {5, 6}, {6, 6}, {7, 3}, {8, 3}, {9, 2}, {10, 2}, {11, 4}, {12, 2}},
        {{9, 1}, {10, 1}, {11, 2}, {12, 1}},
  };
  Spec s;
  for (const auto &row : terms) {
    std::vector<double> dense(23, 0.0);
    for (const auto &[j, v] : row) dense[j] = v;
    s.rows.push_back(dense);
  }
  s.sense = "LLLLLLLLLLGGGLL";
  s.rhs = {0, 2, 2, 0, 0, 0, 0, 0, 0, 4, 0.5, 37.5, 4.5, 102.5, 11.5};
  s.lb.assign(23, 0.0);
  s.ub = {3, 1, 2, 2, 5, 2.5, 2.5, 5, 5, 3, 4, 1.5, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  s.cost = {2, 4, 2, 2, 4, 8, 10, 5, 4, 4, 4, 8, 5, 4, -4, -4, 4, 3, 4, 3, 3, 3, -3};
  s.types = "CCCCCCCCCCCCCBBBBBBBBBB";
  for (const int level : {0, 3070}) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_TIMLIM, 20.0);
    int status = 0;
    ASSERT_EQ(solve(level, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), 53, 1e-6);
  }
}

// What the presolve leaves of another semi-binary hunt model (seed 10353,
// model 823; loaded optimum 57, the search ended at 58): ten columns and
// seven rows, optimum 15.5 (columns 0 and 1 at 3.5 and 3, the binaries 5,
// 7 and 9 at 1, the integer 8 at 3, the rest at 0). With the
// presolve off the search ended at 16.5 unless the flow-cover cuts (cut
// level bit 4) were off: the binary cover of the demand row 3 read its
// loaded right-hand side against the coefficient the root had tightened
// (-4 to -3.5 on column 8, the side moved with it) and cut off x9 = 1.
TEST_F(PresolvedSolve, FlowCoverCutsKeepTheOptimumOfAReducedSemiBinaryModel) {
  Spec s;
  s.rows = {{1, 0, 0, 0, 0, -4, 0, 0, 0, 0},  {0, 0, 1, 0, 0, 0, -4, 0, 0, 0},
            {0, 0, 0, 1, 0, 0, 0, 4, 0, 0},   {0, 0, 0, -1, -1, 0, 0, 0, -4, 0},
            {0, 0, 0, 0, 1, 0, 0, 0, 0, 4},   {1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
            {3, 3, 3, 0, 0, 0, 0, 0, 0, 0}};
  s.sense = "LLLLLGL";
  s.rhs = {0, 0, 4, -11.5, 4, 6.5, 25};
  s.lb = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  s.ub = {4, 3, 4, 4, 4, 1, 1, 1, 3, 1};
  s.cost = {1, 1, 1, 1, 0, 6, 6, -4, 4, -5};
  s.types = "CCCCCBBBIB";
  for (const int level : {0, 3070}) expect_optimum_at(s, level, 15.5);
}

}  // namespace
}  // namespace mippre_test
