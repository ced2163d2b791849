// GUB tightening of coefficient-reduced cuts: the worked row, and random
// binary knapsack rows beside a GUB row whose coefficient-reduction cuts
// (with the GUB references of the search record) must keep every point.
#include <random>

#include "mip/cuts/cut_gomory.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class CoefGubTest : public CutTest {
 protected:
  void TearDown() override {
    if (loaded_) b_.colrow_work = saved_;
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  // Loads d (all binary), marks row 0 as the GUB of its columns and sets up
  // the generator arrays.
  void build(const DenseMip &d) {
    if (loaded_) b_.colrow_work = saved_, bnb_unload(&b_), loaded_ = false;
    delete_cutgenar(&cg_);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    load(d);
    members_.assign(d.n + d.m, 0);
    for (int j = 0; j < d.n; ++j)
      if (d.at(0, j) == 1.0) members_[j] = 1;  // column j is the literal of GUB row 0
    saved_ = b_.colrow_work;
    b_.colrow_work = members_.data();
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 0), 1);
  }
  cutgenar cg_{};
  std::vector<int> members_;
  int *saved_ = nullptr;
};

TEST_F(CoefGubTest, WorkedRow) {
  // GUB x0 + x1 <= 1; cut row 5 x0 - 3 x1 + 2 x2 >= 2 (b = 2). x0 reaches b;
  // x1 enters complemented (opposite orientation) and adds 3 whenever x0 = 1,
  // so x0 drops by 3 to 2.
  build(make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{5, -3, 2}, 'G', 2}}));
  const int ind[] = {0, 1, 2};
  double c[] = {5, -3, 2};
  EXPECT_EQ(zqcred_gub_tight(search_view_of(&b_), 3, ind, c, 2, 1e-5, &cg_), 1);
  EXPECT_EQ(c[0], 2);
  EXPECT_EQ(c[1], -3);
  EXPECT_EQ(c[2], 2);
  for (int g = 0; g < b_.lp.m; ++g) EXPECT_EQ(cg_.gub_touch[g], 0);
  // Opposite terms reaching b on their own take the coefficient to 0, not below.
  double e[] = {2, -3, 1};
  EXPECT_EQ(zqcred_gub_tight(search_view_of(&b_), 3, ind, e, 2, 1e-5, &cg_), 1);
  EXPECT_EQ(e[0], 0);
  // Without an opposite term of the GUB nothing changes.
  double d[] = {5, 3, 2};
  EXPECT_EQ(zqcred_gub_tight(search_view_of(&b_), 3, ind, d, 2, 1e-5, &cg_), 0);
  EXPECT_EQ(d[0], 5);
  // Two literals of one GUB in x0 + x1 >= 1: neither coefficient may drop,
  // whatever the relaxation values (x1 >= 1 alone would cut off x = (1, 0, 0)).
  double f[] = {1, 1, 0};
  EXPECT_EQ(zqcred_gub_tight(search_view_of(&b_), 3, ind, f, 1, 1e-5, &cg_), 0);
  EXPECT_EQ(f[0], 1);
  EXPECT_EQ(f[1], 1);
}

TEST_F(CoefGubTest, RandomReductionCutsKeepEveryPoint) {
  std::mt19937 rng(19);
  std::uniform_int_distribution<int> coef(-6, 9), coin(0, 2);
  int cuts = 0, tightened = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 5;
    std::vector<double> gub(n, 0.0), a(n);
    for (int j = 0; j < n; ++j) gub[j] = j < 3 ? 1 : 0, a[j] = coef(rng);
    double act = 0;
    for (int j = 0; j < n; ++j) act += std::max(0.0, a[j]);
    const double rhs = std::floor(act * 0.4) + 0.5;
    const DenseMip d = make_dense_mip(n, 0, 1, {{gub, 'L', 1}, {a, 'G', rhs}});
    build(d);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<double> x(n), lb(n, 0.0), u(n, 1.0), c(n), aa(a);
    for (int j = 0; j < n; ++j) x[j] = coin(rng) * 0.5;
    std::vector<int> ind(n);
    for (int j = 0; j < n; ++j) ind[j] = j;
    double crhs = 0;
    int cs = 0;
    zqcred(search_view_of(&b_), n, aa.data(), x.data(), nullptr, lb.data(), rhs, 0.01, 1e-4, -1, u.data(),
           c.data(), &crhs, ind.data(), &cs, &cg_);
    // The same reduction without GUB references, to count what they changed.
    std::vector<double> c0(n), aa0(a);
    double crhs0 = 0;
    int cs0 = 0;
    b_.colrow_work = nullptr;
    zqcred(search_view_of(&b_), n, aa0.data(), x.data(), nullptr, lb.data(), rhs, 0.01, 1e-4, -1, u.data(),
           c0.data(), &crhs0, ind.data(), &cs0, &cg_);
    b_.colrow_work = members_.data();
    tightened += c != c0;
    if (!cs) continue;
    ++cuts;
    EXPECT_TRUE(oracle_lost_points(d, oracle_keeps_cut(c, cs < 0 ? 'G' : 'L', crhs, 1e-9)).empty())
        << "trial " << trial;
    for (int g = 0; g < b_.lp.m; ++g) EXPECT_EQ(cg_.gub_touch[g], 0);
  }
  EXPECT_GT(cuts, 40);
  EXPECT_GT(tightened, 5);
}

}  // namespace
}  // namespace tarvo_test
