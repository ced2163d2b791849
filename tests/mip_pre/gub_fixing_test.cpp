// GUB fixing on working records: when every literal of a "exactly one"
// row sits, with its sign, in an "at most one" row, that row's other
// literals go to 0 (complemented binaries to 1); rows that are not over
// unit binaries, or whose literal side is not 1, are left alone. Each
// reduced model keeps every integer point of the model and replays to the
// enumerated optimum.
#include <gtest/gtest.h>

#include <random>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_gub_fixing.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

// No integer point of d is cut off by the bounds the pass left.
void expect_no_point_lost(const MipKernel &k, const tarvo_test::DenseMip &d) {
  const auto lost = tarvo_test::oracle_lost_points(d, tarvo_test::oracle_keeps_bounds(k.lb, k.ub));
  EXPECT_TRUE(lost.empty()) << "first lost point " << lost.front();
}

TEST(GubFixing, FixesTheOtherLiteralsOfRowsHoldingAnEquality) {
  // x0 + x1 = 1 is the equality. Rows that hold both its literals:
  //   x0 + x1 + x2 <= 1                 -> x2 = 0
  //   x0 + x1 + x4 - x3 <= 0            -> literals x0,x1,x4,(1-x3): x4 = 0, x3 = 1
  //   -x0 - x1 - x6 >= -1               -> x6 = 0
  // x0 + x5 <= 1 lacks x1 and x1 - x0 + x7 <= 1 holds x0 complemented: both
  // stay, and so do x5 and x7.
  auto d = make_dense_mip(8, 0, 1,
                          {{{1, 1, 0, 0, 0, 0, 0, 0}, 'E', 1},
                           {{1, 1, 1, 0, 0, 0, 0, 0}, 'L', 1},
                           {{1, 1, 0, -1, 1, 0, 0, 0}, 'L', 0},
                           {{-1, -1, 0, 0, 0, 0, -1, 0}, 'G', -1},
                           {{1, 0, 0, 0, 0, 1, 0, 0}, 'L', 1},
                           {{-1, 1, 0, 0, 0, 0, 0, 1}, 'L', 1}},
                          {1, 2, -1, 1, -2, -1, -3, -1});
  MipKernel k(d, std::vector<bool>(8, true));
  ASSERT_EQ(mip_gub_fixing_simple(&k.pd, &k.ps), 1);
  for (int j : {2, 3, 4, 6}) EXPECT_FALSE(k.present(j)) << "column " << j;
  for (int j : {0, 1, 5, 7}) EXPECT_TRUE(k.present(j)) << "column " << j;
  EXPECT_EQ(k.lb[3], 1.0);
  EXPECT_EQ(k.ub[2] + k.ub[4] + k.ub[6], 0.0);
  EXPECT_EQ(mip_gub_fixing_simple(&k.pd, &k.ps), 0);  // nothing left to fix
  expect_no_point_lost(k, d);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(GubFixing, ALiteralSetToOneByAFixingEndsItsRowsUse) {
  // Row 0 (literals x0, x3, 1-x4) sits in row 1, whose other literals go to
  // 0: x1 = 1, x2 = x5 = 0. Row 3 then holds the literal 1 - x5 = 1, so its
  // live literals x0, x3 are 0; read as "exactly one of x0, x3" it would fix
  // x4 = 1 through row 0 and lose the point x = (0,1,0,0,0,0,0).
  auto d = make_dense_mip(7, 0, 1,
                          {{{1, 0, 0, 1, -1, 0, 0}, 'E', 0},
                           {{1, -1, 1, 1, -1, 1, 0}, 'E', -1},
                           {{0, 0, 0, -1, -1, 0, 1}, 'G', 0},
                           {{1, -1, 0, 1, 0, -1, 0}, 'E', -1}},
                          {1, 0, 0, 1, 0, 0, 0});
  MipKernel k(d, std::vector<bool>(7, true));
  ASSERT_EQ(mip_gub_fixing_simple(&k.pd, &k.ps), 1);
  EXPECT_TRUE(k.present(4));
  expect_no_point_lost(k, d);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(GubFixing, LeavesRowsThatAreNotGubRows) {
  struct Case {
    const char *name;
    std::vector<DenseRow> rows;
    bool x1_int_range;  // x1 in [0, 2] instead of binary
  };
  const std::vector<Case> cases = {
      {"equality side 2", {{{1, 1, 0}, 'E', 2}, {{1, 1, 1}, 'L', 2}}, false},
      {"coefficient 2", {{{1, 2, 0}, 'E', 2}, {{1, 2, 1}, 'L', 2}}, false},
      {"general integer", {{{1, 1, 0}, 'E', 1}, {{1, 1, 1}, 'L', 1}}, true},
      {"packing rows only", {{{1, 1, 0}, 'L', 1}, {{1, 1, 1}, 'L', 1}}, false},
      {"covering superset", {{{1, 1, 0}, 'E', 1}, {{1, 1, 1}, 'G', 1}}, false},
  };
  for (const Case &c : cases) {
    auto d = make_dense_mip(3, 0, 1, c.rows, {1, 1, -1});
    if (c.x1_int_range) d.ub[1] = 2;
    MipKernel k(d, std::vector<bool>(3, true));
    EXPECT_EQ(mip_gub_fixing_simple(&k.pd, &k.ps), 0) << c.name;
    for (int j = 0; j < 3; ++j) EXPECT_TRUE(k.present(j)) << c.name << " column " << j;
  }
}

// Random all-binary models built around GUB rows (unit coefficients, a
// literal side of 1 in most rows): no point is lost and the optimum replays.
TEST(GubFixing, RandomModelsKeepEveryPoint) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> coin(0, 3), sense(0, 2), c(-3, 3), shift(-1, 1);
  int fixed = 0;
  for (int t = 0; t < 400; ++t) {
    const int n = 7, m = 4;
    std::vector<DenseRow> rows;
    for (int i = 0; i < m; ++i) {
      DenseRow r{std::vector<double>(n, 0.0), "ELG"[sense(rng)], 0.0};
      int neg = 0;
      for (int j = 0; j < n; ++j)
        if (coin(rng) < 2) {
          r.coef[j] = coin(rng) == 0 ? -1 : 1;
          neg += r.coef[j] < 0;
        }
      // Literal side 1 (rarely off by one), in the row's own orientation.
      double side = 1 - neg + (coin(rng) == 0 ? shift(rng) : 0);
      if (r.sense == 'G')
        for (double &v : r.coef) v = -v;
      r.rhs = r.sense == 'G' ? -side : side;
      rows.push_back(r);
    }
    // Chains of rows holding the first one's literals are what the pass
    // reads: copy row 0's entries into row 1 most of the time.
    if (coin(rng) != 0) {
      rows[0].sense = 'E';
      const double s1 = rows[1].sense == 'G' ? -1 : 1;
      for (int j = 0; j < n; ++j)
        if (rows[0].coef[j] != 0) rows[1].coef[j] = s1 * rows[0].coef[j];
      int neg = 0;
      for (int j = 0; j < n; ++j) neg += s1 * rows[1].coef[j] < 0;
      rows[1].rhs = s1 * (1 - neg);
    }
    std::vector<double> cost(n);
    for (double &v : cost) v = c(rng);
    const auto d = make_dense_mip(n, 0, 1, rows, cost, t % 2 ? -1 : 1);
    MipKernel k(d, std::vector<bool>(n, true));
    const int r = mip_gub_fixing_simple(&k.pd, &k.ps);
    ASSERT_GE(r, 0) << "model " << t;
    ASSERT_LE(r, 1) << "model " << t;
    fixed += r;
    expect_no_point_lost(k, d);
    expect_replay(k, tarvo_test::oracle_optimum(d));
    if (::testing::Test::HasFailure()) {
      std::string dump;
      for (const DenseRow &r : rows) {
        for (double v : r.coef) dump += std::to_string(static_cast<int>(v)) + " ";
        dump += std::string(1, r.sense) + " " + std::to_string(r.rhs) + "\n";
      }
      ADD_FAILURE() << "model " << t << "\n" << dump;
      return;
    }
  }
  EXPECT_GT(fixed, 40);  // the family does exercise the fixing
}

}  // namespace
