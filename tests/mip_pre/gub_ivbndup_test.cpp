// Mixed rows read against GUB sets through implied variable upper bounds:
// a general integer x with x <= F y (or x <= F (1 - y)) counts as a member
// of y's sets. The cases check the rows that cannot be read as sets (all
// marks handed back zero, the model untouched), the fixings and bound
// cuts on small models, and random models of GUB, bound and mixed rows on
// which a reduction must keep exactly the integer points of the rows.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "gub_family_fixture.h"

namespace {

using gubtest::Index;
using tarvo_test::DenseMip;
using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

// A model over columns in [0, 1] except the listed general integers.
DenseMip model(int n, const std::vector<DenseRow> &rows, const std::map<int, double> &ubs) {
  std::vector<double> cost(n, -1.0);
  auto d = make_dense_mip(n, 0, 1, rows, cost);
  for (auto [j, u] : ubs) d.ub[j] = u;
  return d;
}

// The row reduction with the marks the driver would build.
struct RowRun {
  MipKernel k;
  Index ix;
  gubtest::Work w;
  std::vector<int> marks, bmap;
  explicit RowRun(const DenseMip &d)
      : k(d, std::vector<bool>(d.n, true)), ix((gubtest::classify(k), k)), w(k, ix),
        marks(d.n + 1), bmap(d.n) {
    kgub::setup_ivbndup(&k.pd, &k.par, marks.data(), ix.g.start);
  }
  int call(int r) {
    return kgub::kgub_pre_ivbndup(&k.pd, r, w.args(k, ix), marks.data(), bmap.data());
  }
  void expect_cleared() const {
    w.expect_cleared();
    for (int v : bmap) EXPECT_EQ(v, 0);
  }
};

// Every integer point of d meets the reduced rows of k, its fixed columns
// at their values.
void expect_no_point_lost(const MipKernel &k, const DenseMip &d) {
  const DenseMip reduced = k.reduced();
  const auto lost = tarvo_test::oracle_lost_points(d, [&](const std::vector<double> &x) {
    std::vector<double> y = x;
    for (int j = 0; j < d.n; ++j)
      if (!k.present(j)) {
        if (k.lb[j] == k.ub[j] && x[j] != k.lb[j]) return false;
        y[j] = 0.0;
      }
    return tarvo_test::oracle_feasible(reduced, y);
  });
  EXPECT_TRUE(lost.empty()) << "first lost point " << lost.front();
}

TEST(GubIvbndup, RowsThatCannotBeReadAsSetsAreLeftAlone) {
  // Columns 0, 1: general integers in [0, 5]; column 2 = y, 3 = z, 4 = w.
  // Row 1 is x0 <= 5 y, row 2 x1 <= 5 y, row 3 the GUB row y + z <= 1.
  const DenseRow vub0{{1, 0, -5, 0, 0}, 'L', 0}, vub1{{0, 1, -5, 0, 0}, 'L', 0};
  const DenseRow gub{{0, 0, 1, 1, 0}, 'L', 1};
  struct Case {
    const char *name;
    DenseRow row;
    std::vector<DenseRow> others;
    std::map<int, double> ubs = {{0, 5}, {1, 5}};
  };
  const std::vector<Case> cases = {
      {"one active entry", {{2, 0, 0, 0, 0}, 'L', 3}, {vub0, gub}},
      {"two columns marked by the same binary", {{1, 1, 0, 0, 0}, 'L', 10}, {vub0, vub1, gub}},
      {"the marking binary sits in the row", {{2, 0, 1, 3, 0}, 'L', 4}, {vub0, gub}},
      // Column 3 is the bounded column here, after its binary y (column 2).
      {"the marking binary comes first", {{0, 0, 1, 2, 0}, 'L', 2},
       {{{0, 0, -5, 1, 0}, 'L', 0}, {{0, 0, 1, 0, 1}, 'L', 1}}, {{3, 5}}},
      {"no marked column", {{2, 3, 0, 3, 1}, 'L', 4}, {gub}},
      // x0 <= 5 y with the GUB row (1 - y) + z + (1 - w) <= 1: the literal
      // there is 1 - y, not the y that x0 > 0 forces (x0 = 5, z = 1 is a
      // point of x0 + z >= 6).
      {"the set holds the other literal", {{1, 0, 0, 1, 0}, 'G', 6},
       {vub0, {{0, 0, -1, 1, -1}, 'L', -1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DenseRow> rows{c.row};
    rows.insert(rows.end(), c.others.begin(), c.others.end());
    RowRun run(model(5, rows, c.ubs));
    const auto before = gubtest::row_coefs(run.k, 0);
    const double lb0 = run.k.lb[0], ub0 = run.k.ub[0];
    EXPECT_EQ(run.call(0), 0);
    EXPECT_EQ(run.w.nchg, 0);
    EXPECT_TRUE(run.k.row_on(0));
    EXPECT_EQ(gubtest::row_coefs(run.k, 0), before);
    EXPECT_EQ(run.k.lb[0], lb0);
    EXPECT_EQ(run.k.ub[0], ub0);
    run.expect_cleared();
  }
}

TEST(GubIvbndup, BoundedColumnsRideOnTheSetsOfTheirBinary) {
  // Columns: 0 = x in [0, 5] (x <= 5 y or x <= 5 (1 - y)), 1 = y, 2 = z,
  // 3 = w in [0, 3]; the GUB row y + z <= 1 (or (1 - y) + z <= 1).
  struct Case {
    const char *name;
    std::vector<DenseRow> rows;  // row 0 is the mixed row
    std::map<int, double> lb, ub;  // expected bounds afterwards
    bool deleted;
  };
  const DenseRow vub{{1, -5, 0, 0}, 'L', 0}, gub{{0, 1, 1, 0}, 'L', 1};
  const std::vector<Case> cases = {
      // x - 2 z <= -1 leaves x no room while y is on: y = 0, so x = 0.
      {"binary switched off", {{{1, 0, -2, 0}, 'L', -1}, vub, gub}, {}, {{0, 0}, {1, 0}}, false},
      // 2 x + 3 z + w <= 4: with z = 1, x = 0; with y = 1, x <= 2.
      {"bound of the bounded column", {{{2, 0, 3, 1}, 'L', 4}, vub, gub}, {}, {{0, 2}}, false},
      // x <= 5 (1 - y) with (1 - y) + z <= 1: 3 x + z <= 16 cannot be broken.
      {"complemented binary, row never broken", {{{3, 0, 1, 0}, 'L', 16},
        {{1, 5, 0, 0}, 'L', 5}, {{0, -1, 1, 0}, 'L', 0}}, {}, {}, true},
      // The same row with rhs 2: x <= 2 / 3 while 1 - y is on, so x = 0.
      {"complemented binary, bounded column fixed", {{{3, 0, 1, 0}, 'L', 2},
        {{1, 5, 0, 0}, 'L', 5}, {{0, -1, 1, 0}, 'L', 0}}, {}, {{0, 0}}, false},
      // A G row: -x - z - w >= -2 is x + z + w <= 2 read on the other side.
      {"G row", {{{-1, 0, -1, -1}, 'G', -2}, vub, gub}, {}, {{0, 2}}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const DenseMip d = model(4, c.rows, {{0, 5}, {3, 3}});
    RowRun run(d);
    ASSERT_NE(run.marks[0], 0);
    const int s = run.call(0);
    EXPECT_GE(s, 0);
    EXPECT_LE(s, 2);
    EXPECT_EQ(!run.k.row_on(0), c.deleted);
    for (auto [j, v] : c.lb) EXPECT_EQ(run.k.lb[j], v) << "column " << j;
    for (auto [j, v] : c.ub) EXPECT_EQ(run.k.ub[j], v) << "column " << j;
    run.expect_cleared();
    gubtest::expect_consistent(run.k);
    expect_no_point_lost(run.k, d);
    expect_replay(run.k, tarvo_test::oracle_optimum(d));
  }
}

// Random models: binaries 0 .. 4 in GUB rows, general integers 5 .. 7 in
// [0, 3] each bounded by a binary, and mixed rows over both.
DenseMip random_model(std::mt19937 &rng) {
  constexpr int n = 8;
  std::uniform_int_distribution<int> bin(0, 4), coin(0, 3), coef(-4, 4), cnt(1, 3);
  std::vector<DenseRow> rows;
  for (int i = 0, m = cnt(rng); i < m; ++i) {
    DenseRow r{std::vector<double>(n, 0.0), 'L', 1.0};
    int neg = 0;
    for (int j = 0; j < 5; ++j)
      if (coin(rng) < 2) r.coef[j] = coin(rng) ? 1 : -1, neg += r.coef[j] < 0;
    r.rhs = 1 - neg;
    if (coin(rng) == 0) r.sense = 'E';
    rows.push_back(r);
  }
  for (int x = 5; x < n; ++x) {
    DenseRow r{std::vector<double>(n, 0.0), 'L', 0.0};
    const int y = bin(rng);
    r.coef[x] = 1;
    if (coin(rng)) r.coef[y] = -3;
    else r.coef[y] = 3, r.rhs = 3;
    rows.push_back(r);
  }
  for (int i = 0, m = cnt(rng); i < m; ++i) {
    DenseRow r{std::vector<double>(n, 0.0), coin(rng) ? 'L' : 'G', 0.0};
    double sum = 0;
    for (int j = 0; j < n; ++j)
      if (coin(rng) < 2) r.coef[j] = coef(rng), sum += r.coef[j] * (j < 5 ? 0.5 : 1.5);
    r.rhs = std::floor(sum) + (coin(rng) - 1);
    rows.push_back(r);
  }
  std::vector<double> cost(n);
  for (double &c : cost) c = static_cast<double>(static_cast<int>(rng() % 11) - 5);
  auto d = make_dense_mip(n, 0, 1, rows, cost);
  for (int x = 5; x < n; ++x) d.ub[x] = 3;
  return d;
}

TEST(GubIvbndup, RandomMixedRowsLoseNoIntegerPoint) {
  std::mt19937 rng(103);
  int changed = 0;
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const DenseMip d = random_model(rng);
    RowRun run(d);
    bool infeasible = false;
    for (int r = 0; r < run.k.m && !infeasible; ++r) {
      const int c = run.k.rowclass[r];
      if (!run.k.row_on(r) || c == RCLS_SETPACK || c == RCLS_SETPACK_R) continue;
      const int s = run.call(r);
      infeasible = s < 0;
      if (infeasible) break;
      ASSERT_LE(s, 2);
      changed += s > 0;
      run.expect_cleared();
      gubtest::expect_consistent(run.k);
    }
    if (infeasible) {
      EXPECT_FALSE(tarvo_test::oracle_optimum(d).has_value());
      continue;
    }
    expect_no_point_lost(run.k, d);
    expect_replay(run.k, tarvo_test::oracle_optimum(d));
  }
  EXPECT_GT(changed, 20);
}

TEST(GubIvbndup, DriverKeepsTheOptimumOfRandomModels) {
  std::mt19937 rng(104);
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE(trial);
    const DenseMip d = random_model(rng);
    MipKernel k(d, std::vector<bool>(d.n, true));
    std::vector<int> iwork(2 * (k.n + k.m) + 8);
    std::vector<double> dwork(2 * (k.n + k.m) + 8);
    const int s = kgub::mip_gub_fixing(&k.pd, k.stack(), &k.par, &k.ps, iwork.data(),
                                       dwork.data(), static_cast<int>(iwork.size()),
                                       static_cast<int>(dwork.size()), 1, 0, 1, -1);
    if (s < 0) {
      EXPECT_FALSE(tarvo_test::oracle_optimum(d).has_value());
      continue;
    }
    ASSERT_LE(s, 2);
    gubtest::expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

}  // namespace
