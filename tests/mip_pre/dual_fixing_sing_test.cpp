// Dual fixing from singleton continuous columns: which columns the row
// prices fix and where, the cases it must leave alone (an integer singleton
// does not price its row, a price that only meets the cost, a row no
// singleton prices, the wrong side of an equality), the unbounded answers,
// and random mixed models whose optimum with the fixings applied must be
// the brute-force one.
#include <gtest/gtest.h>

#include <random>

#include "common/mip_fixture.h"
#include "common/mixed_box_model.h"
#include "dup_rows_fixture.h"
#include "mip/presolve/mip_dual_fixing_sing.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

constexpr double kNoBound = 1e30;
constexpr double kGapTol = 1e-4;

struct Built {
  tarvo_test::DenseMip d;
  std::string types;
};

// The working record of d with column types ('I' or 'C').
MipKernel kernel_of(const Built &b) {
  std::vector<bool> isint;
  for (char t : b.types) isint.push_back(t != 'C');
  return MipKernel(b.d, isint);
}

TEST(DualFixingSing, RowPricesFixColumnsTheirCostSendsToABound) {
  // x0 integer in [0, 3], y = x1 continuous; -1 in `fixed` is still present.
  struct Case {
    const char *what;
    std::vector<DenseRow> rows;
    std::vector<double> cost;
    int objsense;
    std::string types;
    double ub0, lb1, ub1;
    int expect;
    std::vector<double> fixed;
  } cases[] = {
      {"y prices 2x0 + 3y >= 2 at 2/3, below x0's cost 1.5 per unit of row: x0 at 0",
       {{{2, 3}, 'G', 2}}, {1.5, 2}, 1, "IC", 3, 0, kNoBound, 1, {0, -1}},
      {"the same when maximising the negated costs", {{{2, 3}, 'G', 2}}, {-1.5, -2}, -1, "IC", 3,
       0, kNoBound, 1, {0, -1}},
      {"an integer y does not price the row (x0 = 1 is the optimum)", {{{2, 3}, 'G', 2}},
       {1.5, 2}, 1, "II", 3, 0, kNoBound, 0, {-1, -1}},
      {"a price that only meets the cost fixes nothing", {{{2, 3}, 'G', 2}}, {4.0 / 3.0, 2}, 1,
       "IC", 3, 0, kNoBound, 0, {-1, -1}},
      {"x0 also in a row nothing prices", {{{2, 3}, 'G', 2}, {{1, 0}, 'G', 0}}, {1.5, 2}, 1, "IC",
       3, 0, kNoBound, 0, {-1, -1}},
      {"an equality priced from above: x0 at 0", {{{2, 3}, 'E', 2}}, {1.5, 2}, 1, "IC", 3, 0,
       kNoBound, 1, {0, -1}},
      {"the wrong side of that equality fixes nothing", {{{-2, 3}, 'E', 0}}, {1.5, 2}, 1, "IC", 3,
       0, kNoBound, 0, {-1, -1}},
      {"y with a finite upper bound prices nothing", {{{2, 3}, 'G', 2}}, {1.5, 2}, 1, "IC", 3, 0,
       10, 0, {-1, -1}},
      {"a free y prices both sides and x0 with cost -1 goes up", {{{2, 3}, 'G', 2}}, {-1, 2}, 1,
       "IC", 3, -kNoBound, kNoBound, 1, {3, -1}},
      {"x0 would go up without a bound: unbounded, nothing changed",
       {{{2, 3}, 'G', 2}, {{1, 0}, 'G', 0}}, {-1, 2}, 1, "CC", kNoBound, -kNoBound, kNoBound,
       PRESOLVE_PASS_INFORUNB, {-1, -1}},
      {"y lowers an L row and gains as it rises without limit", {{{2, -3}, 'L', 2}}, {0, -1},
       1, "IC", 3, 0, kNoBound, PRESOLVE_PASS_INFORUNB, {-1, -1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Built b{make_dense_mip(2, 0, 3, c.rows, c.cost, c.objsense), c.types};
    b.d.ub[0] = c.ub0, b.d.lb[1] = c.lb1, b.d.ub[1] = c.ub1;
    MipKernel k = kernel_of(b);
    EXPECT_EQ(dual_fixing_sing(&k.pd, &k.ps, kGapTol), c.expect);
    for (int j = 0; j < 2; ++j) {
      EXPECT_EQ(k.present(j), c.fixed[j] < 0) << "column " << j;
      if (c.fixed[j] >= 0) {
        EXPECT_EQ(k.lb[j], c.fixed[j]) << "column " << j;
        EXPECT_EQ(k.ub[j], c.fixed[j]) << "column " << j;
      }
    }
  }
}

TEST(DualFixingSing, CrossingPricesInOneRowAreUnbounded) {
  // x1 + x2 - x3 = 1: x2 prices the row at most 1, x3 at least 2, so
  // raising x2 and x3 together keeps the row and lowers the cost.
  Built b{make_dense_mip(4, 0, kNoBound, {{{1, 1, 0, 0}, 'G', 0}, {{0, 1, 1, -1}, 'E', 1}},
                         {1, 0, 1, -2}),
          "ICCC"};
  b.d.ub[0] = b.d.ub[1] = 3;
  MipKernel k = kernel_of(b);
  EXPECT_EQ(dual_fixing_sing(&k.pd, &k.ps, kGapTol), PRESOLVE_PASS_INFORUNB);
  for (int j = 0; j < 4; ++j) EXPECT_TRUE(k.present(j)) << "column " << j;
}

// A random mixed model: three integer columns in [0, 2] or [0, 3] over
// three rows, and up to two continuous singleton columns per row, most of
// them without an upper bound (some free).
Built random_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> coef(-3, 3), rhs(-2, 5), pick(0, 5), bit(0, 1), c(-3, 4);
  const int nint = 3, m = 3;
  std::vector<int> sing_row;
  for (int i = 0; i < m; ++i)
    for (int s = pick(rng) % 3; s > 0; --s) sing_row.push_back(i);
  const int n = nint + static_cast<int>(sing_row.size());
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    DenseRow r{std::vector<double>(n), "LGGE"[pick(rng) % 4], static_cast<double>(rhs(rng))};
    for (int j = 0; j < nint; ++j) r.coef[j] = bit(rng) ? coef(rng) : 0;
    rows.push_back(r);
  }
  std::string types(nint, 'I');
  for (size_t s = 0; s < sing_row.size(); ++s) {
    int a = coef(rng);
    rows[sing_row[s]].coef[nint + s] = a == 0 ? 1 : a;
    types += 'C';
  }
  std::vector<double> cost(n);
  for (double &v : cost) v = c(rng);
  Built b{make_dense_mip(n, 0, kNoBound, rows, cost, bit(rng) ? 1 : -1), types};
  for (int j = 0; j < nint; ++j) b.d.ub[j] = 2 + bit(rng);
  for (int j = nint; j < n; ++j) {
    if (pick(rng) == 0) b.d.ub[j] = 4;
    if (pick(rng) == 0) b.d.lb[j] = -kNoBound;
  }
  return b;
}

// The brute-force optimum with every open bound closed at +-big.
std::optional<double> boxed_optimum(ZQenv *env, const Built &b, double big) {
  tarvo_test::BoxModel M{b.d, b.types};
  for (int j = 0; j < M.d.n; ++j) {
    M.d.lb[j] = std::max(M.d.lb[j], -big);
    M.d.ub[j] = std::min(M.d.ub[j], big);
  }
  return tarvo_test::box_brute_force(env, M);
}

class DualFixingSingSolve : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
  }
  void TearDown() override {
    if (env_) ZQdeleteEnv(&env_);
  }
  ZQenv *env_ = nullptr;
};

// Every fixing keeps the optimum (the open bounds closed far beyond what
// any optimum uses), and an unbounded answer comes only where the optimum
// keeps improving as the closing bound grows.
TEST_F(DualFixingSingSolve, RandomMixedModelsKeepTheOptimum) {
  constexpr double kBig = 1e3;
  std::mt19937 rng(2608);
  int fixed = 0, unbounded = 0;
  for (int t = 0; t < 250; ++t) {
    const Built b = random_model(rng);
    SCOPED_TRACE(testing::Message() << "model " << t << "\n" << tarvo_test::describe({b.d, b.types}));
    MipKernel k = kernel_of(b);
    const int r = dual_fixing_sing(&k.pd, &k.ps, kGapTol);
    const std::optional<double> opt = boxed_optimum(env_, b, kBig);
    if (r == PRESOLVE_PASS_INFORUNB) {
      ++unbounded;
      if (opt) {
        const std::optional<double> wider = boxed_optimum(env_, b, 2 * kBig);
        ASSERT_TRUE(wider.has_value());
        EXPECT_LT(b.d.objsense * *wider, b.d.objsense * *opt - 1.0);
      }
      continue;
    }
    ASSERT_TRUE(r == PRESOLVE_PASS_NONE || r == PRESOLVE_PASS_CHANGED) << r;
    if (r == PRESOLVE_PASS_NONE) continue;
    expect_consistent(k);
    Built f = b;
    for (int j = 0; j < b.d.n; ++j)
      if (!k.present(j)) {
        f.d.lb[j] = f.d.ub[j] = k.lb[j];
        ++fixed;
      }
    const std::optional<double> after = boxed_optimum(env_, f, kBig);
    ASSERT_EQ(opt.has_value(), after.has_value());
    if (opt) {
      EXPECT_NEAR(*after, *opt, 1e-6);
    }
  }
  EXPECT_GT(fixed, 40);
  EXPECT_GT(unbounded, 5);
}

}  // namespace
