// Strengthening paths of candidate cuts: slack terms of >= rows read with
// the opposite sign come back with their own sign whichever step rewrote
// the cut, and a column that is 0 or at least its link's coefficient counts
// with that least value in the coefficient reduction and the bound
// derivation (cuts and bounds checked by the shared oracle).
#include <random>

#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class ImprovePathTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    cg_ = cutgenar{};
    CutTest::TearDown();
  }
  void prepare() {
    bl_ = bound_list{};
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
  }
  int improve(std::vector<int> ind, std::vector<double> &val, double &rhs, int sense, int flip,
              const std::vector<double> &x) {
    std::vector<double> work(ind.size(), 0.0);
    return bnb_improve_cut(static_cast<int>(ind.size()), val.data(), x.data(), work.data(), nullptr,
                           &rhs, 1e-6, ind.data(), sense, "X", &ctx_, &cg_, flip);
  }
  cutgenar cg_{};
  bound_list bl_{};
};

// x0 + x1 + x2 >= 1 over binaries; its slack s = 1 - (x0 + x1 + x2) lies in
// [-2, 0] and is integral. A candidate c s reads as -c s' with s' = -s in
// [0, 2] once flipped; the same candidate given directly over s' (no flip,
// the slack read as a variable in [0, 2]) must come back identical except
// for the sign of the slack term.
TEST_F(ImprovePathTest, FlippedSlackSignsComeBackOnEveryRewritingPath) {
  const struct {
    const char *step;
    std::vector<double> val;  // over x0, x1, x2, s'
    double rhs;
  } cases[] = {
      {"rounding against the right-hand side", {4, 4, 4, 1}, 3.5},
      {"rounding against the largest activity", {2, 2, 0, 1}, 3.5},
      {"coefficient reduction", {7, 1, 0, 1}, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.step);
    TearDown();
    SetUp();
    load(make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'G', 1}}));
    prepare();
    b_.ip.intmap[b_.lp.n] = 0;  // the row's slack is integral
    b_.row_slack_ub[0] = 2;
    const std::vector<int> ind{0, 1, 2, 3};
    const std::vector<double> x{0.5, 0.5, 0.5};
    std::vector<double> direct(c.val), flipped(c.val);
    flipped[3] = -flipped[3];
    double rd = c.rhs, rf = c.rhs;
    improve(ind, direct, rd, -1, 0, x);
    improve(ind, flipped, rf, -1, 1, x);
    EXPECT_TRUE(direct != c.val || rd != c.rhs) << "the step did not rewrite the cut";
    flipped[3] = -flipped[3];
    EXPECT_EQ(flipped, direct);
    EXPECT_EQ(rf, rd);
  }
}

// x in [0, 10] with x >= 3y and x <= 10y (one literal y): x is 0 or at least 3.
class LeastValueTest : public ImprovePathTest {
 protected:
  // Columns x, y, w, v; the extra row is the candidate itself.
  void load_linked(const DenseRow &extra) {
    DenseMip d = make_dense_mip(4, 0, 1, {{{1, -3, 0, 0}, 'G', 0}, {{1, -10, 0, 0}, 'L', 0}, extra});
    d.ub[0] = 10;
    load(d);
    prepare();
    cg_.ivlb_link[0] = cg_.ivub_link[0] = 2;  // literal of column 1
    cg_.ivlb_coef[0] = 3;
    cg_.col_flags[0] &= ~2;
  }
};

TEST_F(LeastValueTest, ReductionTakesTheLeastValue) {
  // 2x + 5w >= 4: x alone at 3 meets 4, so its coefficient becomes 4/3.
  load_linked({{2, 0, 5, 0}, 'G', 4});
  std::vector<double> val{2, 5}, x{0, 0, 0.8, 0};
  double rhs = 4;
  EXPECT_EQ(improve({0, 2}, val, rhs, -1, 0, x), 1);
  EXPECT_DOUBLE_EQ(val[0], 4.0 / 3);
  EXPECT_EQ(val[1], 4.0);
  EXPECT_EQ(rhs, 4.0);
  EXPECT_TRUE(oracle_lost_points(d_, oracle_keeps_cut({val[0], 0, val[1], 0}, 'G', rhs)).empty());
}

TEST_F(LeastValueTest, DerivationFixesAColumnWhoseLeastValueTakesTheRoom) {
  // 4w - 2x + v >= 0: x at 3 takes 6 > 5, so x stays at 0.
  load_linked({{-2, 0, 4, 1}, 'G', 0});
  std::vector<double> val{-2, 4, 1}, x{1, 0.3, 0.5, 0.5};
  double rhs = 0;
  improve({0, 2, 3}, val, rhs, -1, 0, x);
  ASSERT_GE(bl_.bound_count, 1);
  EXPECT_EQ(bl_.key[0], 0);
  EXPECT_EQ(bl_.value[0], 0.0);
  std::vector<double> lb(4, 0.0), ub{10, 1, 1, 1};
  for (int t = 0; t < bl_.bound_count; ++t)
    (bl_.key[t] >= 0 ? ub[bl_.key[t]] : lb[~bl_.key[t]]) = bl_.value[t];
  EXPECT_TRUE(oracle_lost_points(d_, oracle_keeps_bounds(lb, ub)).empty());
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Rows of random knapsack-like models at random points as candidates, in
// either sense (reverse covers, both roundings, reduction, derivation and
// scaling all come up): the rewritten cut and the derived bounds keep every
// integer point of the row.
TEST_F(ImprovePathTest, RandomRowsKeepEveryPointOnEveryPath) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coef(-9, 9), ubd(1, 3), coin(0, 2);
  std::uniform_real_distribution<double> u(0, 1);
  int changed = 0, bounds = 0;
  for (int trial = 0; trial < 1000; ++trial) {
    SCOPED_TRACE(trial);
    TearDown();
    SetUp();
    const int n = 3 + trial % 4;
    std::vector<double> row(n), ub(n);
    for (int j = 0; j < n; ++j) row[j] = coef(rng), ub[j] = coin(rng) ? 1 : ubd(rng);
    const char sense = trial % 2 ? 'G' : 'L';
    const double rhs = (sense == 'G' ? 1 : 4) + coef(rng) / 2.0;
    DenseMip d = make_dense_mip(n, 0, 1, {{row, sense, rhs}});
    d.ub = ub;
    load(d);
    if (oracle_points(d).empty()) continue;
    prepare();
    std::vector<int> ind(n);
    std::vector<double> val(row), x(n);
    for (int j = 0; j < n; ++j) ind[j] = j, x[j] = u(rng) * ub[j];
    double r = rhs;
    changed += improve(ind, val, r, sense == 'G' ? -1 : 1, 0, x);
    changed += val != row || r != rhs;
    EXPECT_TRUE(oracle_lost_points(d, oracle_keeps_cut(val, sense, r, 1e-7)).empty())
        << "rhs " << r;
    std::vector<double> lb(d.lb), ubv(d.ub);
    for (int t = 0; t < bl_.bound_count; ++t)
      (bl_.key[t] >= 0 ? ubv[bl_.key[t]] : lb[~bl_.key[t]]) = bl_.value[t];
    bounds += bl_.bound_count;
    EXPECT_TRUE(oracle_lost_points(d, oracle_keeps_bounds(lb, ubv)).empty());
  }
  EXPECT_GT(changed, 100);
  EXPECT_GT(bounds, 10);
}

}  // namespace
}  // namespace tarvo_test
