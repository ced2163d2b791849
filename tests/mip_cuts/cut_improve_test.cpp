// Strengthening of candidate cuts: every rewritten cut and every derived
// bound keeps the integer points of the model (shared oracle), with and
// without row-slack terms read in the opposite sign.
#include <random>

#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class ImproveTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  void prepare() {
    bl_ = bound_list{};
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
  }
  // Keeps the point x when the dense cut over columns (then row slacks
  // s_i = rhs_i - a_i x) holds.
  bool holds(const std::vector<double> &x, const std::vector<int> &ind, const std::vector<double> &val,
             double rhs, int sense) {
    double act = 0;
    for (size_t k = 0; k < ind.size(); ++k) {
      const int j = ind[k];
      double v;
      if (j < d_.n) {
        v = x[j];
      } else {
        const int i = j - d_.n;
        v = d_.rhs[i];
        for (int c = 0; c < d_.n; ++c) v -= d_.at(i, c) * x[c];
      }
      act += val[k] * v;
    }
    return sense > 0 ? act <= rhs + 1e-7 : act >= rhs - 1e-7;
  }
  cutgenar cg_{};
  bound_list bl_{};
};

TEST_F(ImproveTest, KnapsackCoverRoundsToTheCountOfItsBigItems) {
  // 5x0 + 5x1 + 5x2 >= 6 over binaries: at least two of them, 2 items of
  // target 1 each ... rewritten with the right-hand side q = 2.
  load(make_dense_mip(3, 0, 1, {{{5, 5, 5}, 'G', 6}}));
  prepare();
  std::vector<int> ind{0, 1, 2};
  std::vector<double> val{5, 5, 5}, x{0.5, 0.5, 0.5}, work(3);
  double rhs = 6;
  bnb_improve_cut(3, val.data(), x.data(), work.data(), nullptr, &rhs, 1e-6, ind.data(), -1, "COV",
                  &ctx_, &cg_, 0);
  EXPECT_EQ(val, (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(rhs, 2.0);
}

TEST_F(ImproveTest, LargeCoefficientsAreReducedToTheRightHandSide) {
  // 7x0 + x1 + x2 >= 2 over binaries and x2 in [0, 3]: 7 reduces to 2.
  DenseMip d = make_dense_mip(3, 0, 1, {{{7, 1, 1}, 'G', 2}});
  d.ub[2] = 3;
  load(d);
  prepare();
  std::vector<int> ind{0, 1, 2};
  std::vector<double> val{7, 1, 1}, x{0.2, 0.5, 0.5}, work(3);
  double rhs = 2;
  EXPECT_EQ(bnb_improve_cut(3, val.data(), x.data(), work.data(), nullptr, &rhs, 1e-6, ind.data(), -1,
                            "X", &ctx_, &cg_, 0),
            1);
  EXPECT_EQ(val[0], 2.0);
  EXPECT_TRUE(oracle_lost_points(d_, [&](const std::vector<double> &p) {
                return holds(p, ind, val, rhs, -1);
              }).empty());
}

// Rows of random models (and sums of them, with slack terms) as candidate
// cuts: whatever the strengthening writes keeps every integer point.
TEST_F(ImproveTest, RandomRowsStayValid) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> c(-5, 9), ub(1, 3), pick(0, 2);
  int changed = 0;
  for (int trial = 0; trial < 80; ++trial) {
    SCOPED_TRACE(trial);
    TearDown();
    SetUp();
    const int n = 4;
    std::vector<DenseRow> rows;
    for (int i = 0; i < 3; ++i) {
      std::vector<double> a(n);
      for (double &v : a) v = c(rng);
      rows.push_back({a, i == 0 ? 'G' : 'L', static_cast<double>(i == 0 ? 1 : 4 + std::abs(c(rng)))});
    }
    DenseMip d = make_dense_mip(n, 0, 1, rows);
    for (int j = 0; j < n; ++j) d.ub[j] = trial % 3 ? 1 : ub(rng);
    load(d);
    if (oracle_points(d).empty()) continue;
    prepare();
    const int i = 1 + pick(rng) % 2;
    std::vector<int> ind{0, 1, 2, 3};
    std::vector<double> val(n), x(n), work(8, 0.0);
    for (int j = 0; j < n; ++j) val[j] = d.at(i, j), x[j] = d.ub[j] * 0.5;
    double rhs = d.rhs[i];
    const bool with_slack = trial % 2;
    if (with_slack) {
      // Row 0 is >=: its slack s0 = rhs0 - a0 x is <= 0; adding 2 s0 to a
      // valid <= cut keeps it valid.
      ind.push_back(n), val.push_back(2.0);
    }
    const int nn = static_cast<int>(ind.size());
    // Cover-tagged cuts also take the rounding steps; every path must give
    // the slack terms their own sign back.
    const char *tag = trial % 4 < 2 ? "X" : "COV";
    changed += bnb_improve_cut(nn, val.data(), x.data(), work.data(), nullptr, &rhs, 1e-6, ind.data(),
                               1, tag, &ctx_, &cg_, with_slack);
    EXPECT_TRUE(oracle_lost_points(d, [&](const std::vector<double> &p) {
                  return holds(p, ind, val, rhs, 1);
                }).empty())
        << "rhs " << rhs;
    std::vector<double> lb(d.lb), ubv(d.ub);
    for (int t = 0; t < bl_.bound_count; ++t) {
      const int k = bl_.key[t];
      (k >= 0 ? ubv[k] : lb[~k]) = bl_.value[t];
    }
    EXPECT_TRUE(oracle_lost_points(d, oracle_keeps_bounds(lb, ubv)).empty());
  }
  EXPECT_GT(changed, 5);
}

}  // namespace
}  // namespace tarvo_test
