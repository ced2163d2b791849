// Knapsack cover separation: every candidate checked by the shared oracle on
// random single-row knapsacks (both senses, complemented items, shifted
// integer items, general integers relaxed to bounds), the worked examples of
// the cover builders, and the limits of the separation.
#include <random>

#include "mip/cuts/cut_cover.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class CoverTest : public CutTest {
 protected:
  // Loads d into a fresh model (trials of one test each get their own).
  void reload(const DenseMip &d) {
    ASSERT_TRUE(fresh_model());
    load(d);
    prepare();
  }
  void prepare() {
    cg_ = cutgenar{};
    cg_.col_lb = b_.lb, cg_.col_ub = b_.ub;
    best_ = best_cut{};
    best_ind_.assign(b_.lp.n + 8, 0);
    best_val_.assign(b_.lp.n + 8, 0.0);
    best_.ind = best_ind_.data(), best_.val = best_val_.data();
  }
  // Separates one row (sense < 0: >=) at x; true when a candidate was kept.
  bool separate(std::vector<int> ind, std::vector<double> a, double rhs, int sense,
                const std::vector<double> &x, double viol = 1e-6, int d2_per_term = 2) {
    const int L = static_cast<int>(ind.size());
    const int L2 = d2_per_term * L;  // room for the swaps from 3 values a term
    iw_.assign(L + 100, 0);
    d1_.assign(5 * L, 0.0), d2_.assign(L2, 0.0), d3_.assign(L, 0.0), cc_.assign(L, 0.0);
    best_.sense = 0, best_.nnz = 0;
    EXPECT_EQ(gen_knapsack_cover_sep(&ctx_, &cg_, x.data(), L, sense, ind.data(), rhs, 1e-6, viol,
                                     a.data(), cc_.data(), iw_.data(), d1_.data(), d2_.data(),
                                     d3_.data(), L + 100, 5 * L, L2, L, &best_, 0, -1),
              0);
    return best_.sense != 0;
  }
  std::vector<double> dense_best() const {
    std::vector<double> c(d_.n, 0.0);
    for (int k = 0; k < best_.nnz; ++k) c[best_.ind[k]] += best_.val[k];
    return c;
  }
  double best_activity(const std::vector<double> &x) const {
    double s = 0;
    for (int k = 0; k < best_.nnz; ++k) s += best_.val[k] * x[best_.ind[k]];
    return s;
  }
  cutgenar cg_{};
  best_cut best_{};
  std::vector<int> best_ind_, iw_;
  std::vector<double> best_val_, d1_, d2_, d3_, cc_;
};

TEST_F(CoverTest, TwoLiftedItemsTogetherKeepEveryPoint) {
  // Two items of 13.5 above a cover of 6.5 .. 9.5 (with a complemented item
  // and items at 1): each alone could take coefficient 2, both together
  // only 1 each, or the point x2 = x6 = x7 = x8 = x9 = 1 would be lost.
  const std::vector<double> a{2.5, 2.5, 13.5, 2.5, 7.5, 9.5, -3.5, 6.5, 6.5, 13.5, 7.5, 7.5};
  DenseMip d = make_dense_mip(12, 0, 1, {{a, 'L', 37}});
  reload(d);
  std::vector<int> ind(12);
  for (int j = 0; j < 12; ++j) ind[j] = j;
  const std::vector<double> x{0.561352, 0.314849, 0, 0.257202, 0.652243, 1, 0.392081, 1, 0.761715,
                              0.254918, 0.68583, 1};
  ASSERT_TRUE(separate(ind, a, 37, 1, x));
  EXPECT_TRUE(oracle_lost_points(d, oracle_keeps_cut(dense_best(), 'L', best_.rhs, 1e-7)).empty());
}

TEST_F(CoverTest, RandomKnapsacksLoseNoIntegerPoint) {
  std::mt19937 rng(35);
  int produced = 0;
  for (int trial = 0; trial < 600; ++trial) {
    const int n = 4 + static_cast<int>(rng() % 9);
    std::vector<double> a(n);
    double pos = 0;
    for (int j = 0; j < n; ++j) {
      a[j] = static_cast<double>(static_cast<int>(rng() % 19) - 4);
      if (trial % 3 == 0) a[j] += 0.5;
      pos += std::fabs(a[j]);
    }
    const int sense = trial % 2 ? 1 : -1;
    const double rhs = std::floor((sense > 0 ? 0.45 : 0.25) * pos) * (sense > 0 ? 1 : -1) +
                       (trial % 5 == 0 ? 0.5 : 0.0);
    DenseMip d = make_dense_mip(n, 0, 1, {{a, sense > 0 ? 'L' : 'G', rhs}});
    if (trial % 4 == 1) d.lb[0] = 2, d.ub[0] = 3;   // an item with variable x - 2
    if (trial % 4 == 2) d.lb[n - 1] = 0, d.ub[n - 1] = 2;  // relaxed to a bound
    if (!oracle_optimum(d)) continue;
    reload(d);
    std::vector<int> ind(n);
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j) {
      ind[j] = j;
      const double u = std::uniform_real_distribution<double>(0, 1)(rng);
      x[j] = d.lb[j] + (u < 0.25 ? 0.0 : u > 0.8 ? 1.0 : u) * 1.0;
    }
    if (separate(ind, a, rhs, sense, x)) {
      ++produced;
      EXPECT_GT(best_activity(x) - best_.rhs, 1e-6) << "trial " << trial;
      const auto lost = oracle_lost_points(d, oracle_keeps_cut(dense_best(), 'L', best_.rhs, 1e-7));
      EXPECT_TRUE(lost.empty()) << "trial " << trial << " loses " << lost.size() << ", first "
                                << lost[0];

    }
    for (int k = 0; k < best_.bounds.bound_count; ++k) {
      const int key = best_.bounds.key[k];
      const int j = key >= 0 ? key : ~key;
      std::vector<double> lb = d.lb, ub = d.ub;
      (key >= 0 ? ub : lb)[j] = best_.bounds.value[k];
      EXPECT_TRUE(oracle_lost_points(d, oracle_keeps_bounds(lb, ub, 1e-7)).empty())
          << "trial " << trial << " bound on " << j;
    }
  }
  EXPECT_GT(produced, 20);
}

TEST_F(CoverTest, RowsWithSlackTermsLoseNoIntegerPoint) {
  // The separated row is row 0 plus lambda times row 1 written with its
  // slack s1 = d - c x in [0, S]: a negative lambda needs the slack's bound,
  // a positive one lets the slack go. Every candidate must keep every point
  // of the two rows.
  std::mt19937 rng(37);
  std::uniform_int_distribution<int> coef(-3, 8), pickn(4, 8);
  const double lambdas[] = {-1, -0.5, 0.5, 1};
  int produced = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = pickn(rng);
    std::vector<double> a(n), c(n);
    double pa = 0, pc = 0;
    for (int j = 0; j < n; ++j) a[j] = coef(rng), c[j] = coef(rng), pa += std::max(0.0, a[j]), pc += std::max(0.0, c[j]);
    const double b = std::floor(0.5 * pa), dd = std::floor(0.6 * pc);
    const DenseMip d = make_dense_mip(n, 0, 1, {{a, 'L', b}, {c, 'L', dd}});
    if (!oracle_optimum(d)) continue;
    reload(d);
    double *own = b_.row_slack_ub;  // set up by the search's start; lent here
    std::vector<double> slack_ub{1e30, bnb_cal_slack_bound(&b_, 1, b_.lb, b_.ub)};
    b_.row_slack_ub = slack_ub.data();
    const double lam = lambdas[trial % 4];
    std::vector<int> ind(n + 1);
    std::vector<double> row(n + 1), x(n);
    for (int j = 0; j < n; ++j) {
      ind[j] = j, row[j] = a[j] + lam * c[j];
      const double u = std::uniform_real_distribution<double>(0, 1)(rng);
      x[j] = u < 0.25 ? 0.0 : (u > 0.8 ? 1.0 : u);
    }
    ind[n] = n + 1, row[n] = lam;  // the slack of row 1
    if (separate(ind, row, b + lam * dd, 1, x)) {
      ++produced;
      EXPECT_TRUE(oracle_lost_points(d, oracle_keeps_cut(dense_best(), 'L', best_.rhs, 1e-7)).empty())
          << "trial " << trial << " lambda " << lam;
    }
    b_.row_slack_ub = own;
  }
  EXPECT_GT(produced, 20);
}

TEST_F(CoverTest, GreaterRowIsSeparatedWithBothItemsComplemented) {
  // 3 x0 + 2 x1 >= 4 reads 3 (1 - x0) + 2 (1 - x1) <= 1: each item alone
  // covers, so the cut has one term and becomes the bound x >= 1.
  load(make_dense_mip(2, 0, 1, {{{3, 2}, 'G', 4}}));
  prepare();
  EXPECT_FALSE(separate({0, 1}, {3, 2}, 4, -1, {0.5, 0.7}));
  ASSERT_EQ(best_.bounds.bound_count, 1);
  EXPECT_LT(best_.bounds.key[0], 0);  // a lower bound
  EXPECT_EQ(best_.bounds.value[0], 1.0);
}

TEST_F(CoverTest, LeastWeightCoverIsFoundWhenBothGreedyFillsMissIt) {
  // 5 x0 + 5 x1 + 9 x2 + 9 x3 + x4 <= 9 at (0.6, 0.6, 0.3, 0.3, 0): the fill
  // by weight stops at {x0, x1} in the middle of the list and the fill by
  // weight per unit coefficient gives {x2, x3} of weight 1.4, so only the
  // exact solve finds {x0, x1} (weight 0.8); extended by the large items it
  // reads x0 + x1 + x2 + x3 <= 1.
  const DenseMip d = make_dense_mip(5, 0, 1, {{{5, 5, 9, 9, 1}, 'L', 9}});
  reload(d);
  const std::vector<double> x{0.6, 0.6, 0.3, 0.3, 0};
  ASSERT_TRUE(separate({0, 1, 2, 3, 4}, {5, 5, 9, 9, 1}, 9, 1, x));
  EXPECT_NEAR(best_activity(x) - best_.rhs, 0.8, 1e-9);
  EXPECT_TRUE(oracle_lost_points(d, oracle_keeps_cut(dense_best(), 'L', best_.rhs, 1e-9)).empty());
}

TEST_F(CoverTest, ExtensionRaisesTheEstimateBeforeThePairSwaps) {
  // 5 x0 + 5 x1 + 6 x2 + 3 x3 + 3 x4 <= 9 at (0.5, 0.5, 0.3, 0.6, 0.6):
  // the cover {x0, x1} weighs 1 exactly. Extended by x2 the estimate is
  // 0.3, above the tolerance, so the pair {x3, x4} is not swapped in and
  // the cut reads x0 + x1 + x2 <= 1 (swapped in, it would read
  // x0 + x1 + x2 + x3 + x4 <= 2). The swaps need the larger sort room.
  const std::vector<double> a{5, 5, 6, 3, 3};
  const DenseMip d = make_dense_mip(5, 0, 1, {{a, 'L', 9}});
  reload(d);
  const std::vector<double> x{0.5, 0.5, 0.3, 0.6, 0.6};
  ASSERT_TRUE(separate({0, 1, 2, 3, 4}, a, 9, 1, x, 1e-6, 3));
  EXPECT_EQ(best_.nnz, 3);
  EXPECT_EQ(best_.rhs, 1);
  EXPECT_NEAR(best_activity(x) - best_.rhs, 0.3, 1e-9);
  EXPECT_TRUE(oracle_lost_points(d, oracle_keeps_cut(dense_best(), 'L', best_.rhs, 1e-9)).empty());
}

TEST_F(CoverTest, WeightInequalityIsStrengthenedOverItsColumns) {
  // 6 x0 + 9 x1 + 2 x2 + 2 x3 + 6 x4 + 5 x5 <= 15: no cover is violated at
  // this point, and the weight inequality 2 x0 + 9 x1 + 2 x2 + 2 x4 + x5 <= 11
  // is strengthened before it is offered: x1's coefficient comes down to
  // the room the others leave, 2 x0 + 5 x1 + 2 x2 + 2 x4 + x5 <= 7.
  const std::vector<double> a{6, 9, 2, 2, 6, 5};
  const DenseMip d = make_dense_mip(6, 0, 1, {{a, 'L', 15}});
  reload(d);
  const std::vector<double> x{0.3, 0.94, 0.48, 0.04, 0.48, 0.14};
  ASSERT_TRUE(separate({0, 1, 2, 3, 4, 5}, a, 15, 1, x));
  EXPECT_EQ(dense_best(), (std::vector<double>{2, 5, 2, 0, 2, 1}));
  EXPECT_EQ(best_.rhs, 7);
  EXPECT_TRUE(oracle_lost_points(d, oracle_keeps_cut(dense_best(), 'L', best_.rhs, 1e-9)).empty());
}

TEST_F(CoverTest, CoverThresholdOfIntegralAndFractionalRows) {
  // 3 x0 + 3 x1 + 3 x2 <= 5: integral, R = 6, two items cover. 2.5 x0 +
  // 2.5 x1 + 2.5 x2 <= 5: x0 = x1 = 1 fits exactly, R lies just above 5, and
  // only all three items cover.
  struct Case { double a, want_rhs; } cases[] = {{3, 1}, {2.5, 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.a);
    const DenseMip d = make_dense_mip(3, 0, 1, {{{c.a, c.a, c.a}, 'L', 5}});
    reload(d);
    ASSERT_TRUE(separate({0, 1, 2}, {c.a, c.a, c.a}, 5, 1, {0.9, 0.9, 0.6}));
    EXPECT_EQ(best_.rhs, c.want_rhs);
    EXPECT_TRUE(oracle_lost_points(d, oracle_keeps_cut(dense_best(), 'L', best_.rhs, 1e-9)).empty());
  }
}

TEST_F(CoverTest, ExtendedCoverCoversEveryLargeItem) {
  // 5 x0 + 4 x1 + 3 x2 + 6 x3 <= 8: cover {x0, x1} (weights 0.1, 0.2),
  // extended by x3 (6 >= 5): x0 + x1 + x3 <= 1.
  load(make_dense_mip(4, 0, 1, {{{5, 4, 3, 6}, 'L', 8}}));
  prepare();
  ASSERT_TRUE(separate({0, 1, 2, 3}, {5, 4, 3, 6}, 8, 1, {0.9, 0.8, 0.0, 0.05}));
  EXPECT_EQ(dense_best(), (std::vector<double>{1, 1, 0, 1}));
  EXPECT_EQ(best_.rhs, 1.0);
  EXPECT_STREQ(best_.tag, "COV");
}

TEST_F(CoverTest, LiftedCoverIsNotTriedWhenItsEstimateFallsShortOfTheTolerance) {
  // The least-weight cover {x1, x2, x7, x9} has weight 1.2; x3 (coefficient
  // 9, above the cover's largest 8) adds its value 0.25: the extended
  // cover's estimate 0.05 does not exceed the tolerance 0.05, so the lifted
  // cover is not built. Built anyway, it gives x1 + x2 + x3 + x7 + x9 <= 3,
  // violated by exactly the tolerance at this point and offered only through
  // the rounding of its activity.
  const std::vector<double> a{2, 7, 8, 9, 3, 5, 7, 8, 1, 8};
  DenseMip d = make_dense_mip(10, 0, 1, {{a, 'L', 29}});
  reload(d);
  std::vector<int> ind(10);
  for (int j = 0; j < 10; ++j) ind[j] = j;
  const std::vector<double> x{0, 0.7, 0.7, 0.25, 0.7, 0.75, 0, 0.6, 0, 0.8};
  EXPECT_FALSE(separate(ind, a, 29, 1, x, 0.05));
  // A lower tolerance takes the same cut.
  ASSERT_TRUE(separate(ind, a, 29, 1, x, 0.01));
  EXPECT_EQ(dense_best(), (std::vector<double>{0, 1, 1, 1, 0, 0, 0, 1, 0, 1}));
  EXPECT_EQ(best_.rhs, 3);
}

TEST_F(CoverTest, RowsThatCannotBeRelaxedOrHaveNoFractionalItemGiveNothing) {
  load(make_dense_mip(3, 0, 1, {{{3, 3, 3}, 'L', 5}}));
  prepare();
  const int slack = b_.lp.n;  // the row's slack column; its bound is infinite
  EXPECT_FALSE(separate({0, 1, 2}, {3, 3, 3}, 5, 1, {1, 1, 0}));           // no fractional item
  EXPECT_FALSE(separate({0, 1, 2, slack}, {3, 3, 3, -1}, 5, 1, {0.9, 0.9, 0}));  // slack given up
  // A nonnegative slack with a positive coefficient just leaves the row.
  // The fractional items fit only alone and are raised to 5 first, so the
  // item at 0 (3 < 5) does not extend the cover.
  EXPECT_TRUE(separate({0, 1, 2, slack}, {3, 3, 3, 1}, 5, 1, {0.9, 0.9, 0}));
  EXPECT_EQ(dense_best(), (std::vector<double>{1, 1, 0}));
  EXPECT_EQ(best_.rhs, 1.0);
}

TEST_F(CoverTest, AtMostFiftyItemsNotAtZeroAreSeparated) {
  // sum x <= 1 over 51 binaries with two at 0.6: separated only when at most
  // 50 items are away from 0.
  for (int at_zero : {0, 1}) {
    const int n = 51;
    reload(make_dense_mip(n, 0, 1, {{std::vector<double>(n, 1.0), 'L', 1}}));
    std::vector<int> ind(n);
    std::vector<double> x(n, 0.001);
    for (int j = 0; j < n; ++j) ind[j] = j;
    x[0] = x[1] = 0.6;
    if (at_zero) x[n - 1] = 0;
    EXPECT_EQ(separate(ind, std::vector<double>(n, 1.0), 1, 1, x), at_zero == 1) << at_zero;
  }
}

// (1,k)-configurations: x1 + x2 + x3 fit, x4 with any two of them does
// not; at the point the covers hold but x1 + x2 + x3 + 2 x4 <= 3 is violated.
// A cover of weight exactly 1 is taken by the lifted cover, which then holds
// at the point: nothing is offered, and no configuration is tried after it.
// When x4 and the two smallest items fit, only two items are left and there
// is no configuration. Then
// random rows of one large item among smaller ones, every cut checked.
TEST_F(CoverTest, ConfigurationInequalityWhenTheCoversHold) {
  {
    const std::vector<double> a{2, 2, 2, 3};
    DenseMip d = make_dense_mip(4, 0, 1, {{a, 'L', 6}});
    reload(d);
    // The least-weight cover {x1, x2, x4} weighs 1.05.
    ASSERT_TRUE(separate({0, 1, 2, 3}, a, 6, 1, {0.8, 0.8, 0.8, 0.35}));
    const std::vector<double> c = dense_best();
    EXPECT_EQ(c, (std::vector<double>{1, 1, 1, 2}));
    EXPECT_EQ(best_.rhs, 3.0);
    EXPECT_NEAR(best_activity({0.8, 0.8, 0.8, 0.35}) - best_.rhs, 0.1, 1e-12);
    // Weight 1: the lifted cover x1 + x2 + x4 <= 2 is built, not violated.
    EXPECT_FALSE(separate({0, 1, 2, 3}, a, 6, 1, {0.8, 0.8, 0.8, 0.4}));
  }
  {
    // x1 + x2 + x4 fit, so x1 leaves the configuration and only two items
    // stay: no cut (x1 + x2 + x3 + 2 x4 <= 3 would lose that point).
    const std::vector<double> a{1, 2, 2, 3};
    DenseMip d = make_dense_mip(4, 0, 1, {{a, 'L', 6}});
    reload(d);
    EXPECT_FALSE(separate({0, 1, 2, 3}, a, 6, 1, {0.8, 0.8, 0.8, 0.4}));
  }
  std::mt19937 rng(12);
  int produced = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 5 + static_cast<int>(rng() % 5);
    std::vector<double> a(n);
    double small = 0;
    for (int j = 0; j + 1 < n; ++j) a[j] = 2 + static_cast<double>(rng() % 3), small += a[j];
    a[n - 1] = 4 + static_cast<double>(rng() % 4);
    if (trial % 3 == 0) a[0] = -a[0];  // a complemented item
    const double rhs = std::floor(small * (0.55 + 0.1 * (rng() % 3))) - (a[0] < 0 ? -a[0] : 0);
    DenseMip d = make_dense_mip(n, 0, 1, {{a, 'L', rhs}});
    reload(d);
    std::vector<int> ind(n);
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j) {
      ind[j] = j;
      x[j] = std::uniform_real_distribution<double>(0.5, 1)(rng);
    }
    x[n - 1] = std::uniform_real_distribution<double>(0.1, 0.6)(rng);
    if (a[0] < 0) x[0] = 1 - x[0];
    if (!separate(ind, a, rhs, 1, x)) continue;
    ++produced;
    EXPECT_GT(best_activity(x) - best_.rhs, 1e-6) << "trial " << trial;
    EXPECT_TRUE(oracle_lost_points(d, oracle_keeps_cut(dense_best(), 'L', best_.rhs, 1e-7)).empty())
        << "trial " << trial;
  }
  EXPECT_GT(produced, 30);
}

TEST(CoverBuilders, LiftingCoefficients) {
  const double members[] = {1, 1, 2, 3, 3};
  EXPECT_EQ(cover_lift_alpha(5, members, 8, 6), 3);  // running sum 2 at position 1
  EXPECT_EQ(cover_lift_alpha(5, members, 8, 3.5), 1);  // position 3: 3 + 2 >= 5
  EXPECT_EQ(cover_lift_alpha(5, members, 8, 7), 4);  // position 0
}

TEST(CoverBuilders, PlainCoverAndConfigurationInequalities) {
  const double lb[] = {0, 0, 2, 0, 0};
  int ind[5];
  double coef[5];
  const int items[] = {0, ~1, 2};
  // x0 + (1 - x1) + (x2 - 2) <= 2  ->  x0 - x1 + x2 <= 3.
  EXPECT_EQ(make_cut2(3, items, lb, coef, ind), 3.0);
  EXPECT_EQ(coef[1], -1.0);
  // g = 3, J = 1: members 1, the configuration item g - 1 = 2, rhs 3.
  const int kitems[] = {0, 1, 3, 4};
  const int cls[] = {1, 1, 1, 2};
  double rhs = 0;
  ASSERT_EQ(make_cut_kone(4, kitems, cls, lb, 3, 1, ind, coef, &rhs), 4);
  EXPECT_EQ(coef[3], 2.0);
  EXPECT_EQ(rhs, 3.0);
  // A tail item at 1 enters with J (g - 1) on both sides.
  const int cls2[] = {1, 1, 3, 2};
  ASSERT_EQ(make_cut_kone(4, kitems, cls2, lb, 3, 1, ind, coef, &rhs), 4);
  EXPECT_EQ(coef[2], 2.0);
  EXPECT_EQ(rhs, 5.0);
}

TEST_F(CoverTest, SlackBoundOfARow) {
  load(make_dense_mip(2, 0, 3, {{{1, 1}, 'L', 4}, {{1, 1}, 'E', 4}}));
  std::vector<double> lb{0, 0}, ub{3, 3};
  EXPECT_EQ(bnb_cal_slack_bound(&b_, 0, lb.data(), ub.data()), 4.0);
  EXPECT_EQ(bnb_cal_slack_bound(&b_, 1, lb.data(), ub.data()), 0.0);
  lb[0] = -1e9;
  EXPECT_EQ(bnb_cal_slack_bound(&b_, 0, lb.data(), ub.data()), 1e30);
}

// x + 4 z >= 11.5 over x in [0, 4], z in [2, 3], held by the search as
// x + 3.5 z >= 10.5 (the root's coefficient tightening; the same points).
// The held row's slack reaches 4 at x = 4, z = 3; its terms read against
// the loaded side 11.5 gave 3, a bound that point breaks.
TEST_F(CoverTest, SlackBoundReadsTheHeldRow) {
  load(make_dense_mip(2, 0, 3, {{{1, 4}, 'G', 11.5}}));
  std::vector<double> lb{0, 2}, ub{4, 3};
  EXPECT_EQ(bnb_cal_slack_bound(&b_, 0, lb.data(), ub.data()), 4.5);
  for (int q = b_.lp.arow->starts[0]; q < b_.lp.arow->starts[1]; ++q)
    if (b_.lp.arow->indices[q] == 1) b_.lp.arow->values[q] = 3.5;
  b_.rhs[0] = 10.5;
  EXPECT_EQ(bnb_cal_slack_bound(&b_, 0, lb.data(), ub.data()), 4.0);
}

// Plain covers reworked with the other knapsack rows: the worked extension,
// then random pure-binary models whose reworked covers must keep every point.
TEST_F(CoverTest, OtherKnapsackRowsShrinkOrExtendAPlainCover) {
  struct Out {
    int nnz;
    std::vector<int> ind;
    std::vector<double> coef;
    double rhs;
  };
  const auto check = [&](std::vector<int> ind, std::vector<double> coef, double rhs) {
    std::vector<int> marks(b_.lp.n, 0);
    int nnz = static_cast<int>(ind.size());
    ind.resize(b_.lp.n), coef.resize(b_.lp.n);
    check_cover_with_nallknaps(search_view_of(&b_), b_.lb, b_.ub, 0, &nnz, ind.data(), coef.data(), &rhs, b_.lp.n,
                               marks.data());
    for (int v : marks) EXPECT_EQ(v, 0);
    ind.resize(nnz), coef.resize(nnz);
    return Out{nnz, ind, coef, rhs};
  };
  const auto classify = [&] {
    for (int i = 0; i < b_.lp.m; ++i) b_.lp.rowclass[i] = 2, b_.lp.rowflags[i] |= ROWF_INTCOEF;
  };
  // Row 0: 3 x0 + 3 x1 + 3 x2 <= 5 has the cover x0 + x1 <= 1; row 1:
  // 4 x0 + 4 x1 + 2 x2 + 5 x3 <= 7 is covered by it too and takes x3.
  reload(make_dense_mip(4, 0, 1, {{{3, 3, 3, 0}, 'L', 5}, {{4, 4, 2, 5}, 'L', 7}}));
  classify();
  Out o = check({0, 1}, {1, 1}, 1);
  ASSERT_EQ(o.nnz, 3);
  EXPECT_EQ(o.ind, (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(o.rhs, 1);
  // Member swaps: row 1 6 x0 + 6 x1 + 5 x3 + 5 x4 <= 9 (no two of them fit)
  // takes x3 and x4 at the threshold 4 < v = 6: each enters as an ordinary
  // member while the largest member stays as an extended one, so both join.
  reload(make_dense_mip(5, 0, 1, {{{3, 3, 3, 0, 0}, 'L', 5}, {{6, 6, 0, 5, 5}, 'L', 9}}));
  classify();
  o = check({0, 1}, {1, 1}, 1);
  EXPECT_EQ(o.ind, (std::vector<int>{0, 1, 3, 4}));
  EXPECT_EQ(o.rhs, 1);

  std::mt19937 rng(5);
  std::uniform_int_distribution<int> c(-3, 7), cap(3, 12);
  int changed = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 6;
    std::vector<DenseRow> rows;
    for (int i = 0; i < 3; ++i) {
      std::vector<double> a(n);
      for (double &v : a) v = c(rng);
      rows.push_back({a, 'L', static_cast<double>(cap(rng))});
    }
    const DenseMip d = make_dense_mip(n, 0, 1, rows);
    reload(d);
    classify();
    // A cover of row 0 over its literals: largest coefficients first until
    // they exceed the capacity (complemented literals for negative ones).
    std::vector<int> order(n);
    for (int j = 0; j < n; ++j) order[j] = j;
    std::sort(order.begin(), order.end(),
              [&](int p, int q) { return std::fabs(d.at(0, p)) > std::fabs(d.at(0, q)); });
    double capacity = d.rhs[0], sum = 0;
    for (int j = 0; j < n; ++j)
      if (d.at(0, j) < 0) capacity -= d.at(0, j);
    std::vector<int> ind;
    std::vector<double> coef;
    double rhs = -1;
    for (int j : order) {
      if (d.at(0, j) == 0 || sum > capacity) break;
      sum += std::fabs(d.at(0, j));
      ind.push_back(j), coef.push_back(d.at(0, j) > 0 ? 1 : -1);
      rhs += d.at(0, j) > 0 ? 1 : 0;
    }
    if (!(sum > capacity) || ind.size() < 2) continue;
    const Out before{static_cast<int>(ind.size()), ind, coef, rhs};
    o = check(ind, coef, rhs);
    if (o.ind != before.ind || o.rhs != before.rhs) ++changed;
    std::vector<double> dense(n, 0.0);
    for (int t = 0; t < o.nnz; ++t) dense[o.ind[t]] += o.coef[t];
    EXPECT_TRUE(oracle_lost_points(d, oracle_keeps_cut(dense, 'L', o.rhs, 1e-9)).empty())
        << "trial " << trial;
  }
  EXPECT_GT(changed, 10);
}

}  // namespace
}  // namespace tarvo_test
