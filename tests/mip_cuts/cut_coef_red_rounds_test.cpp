// Coefficient reduction with terms near their bounds: random integer rows at
// points whose values sit at 60 to 95 percent of the ranges, where the ratio
// rounds settle terms (at and below the largest magnitudes of the row), must
// give cuts that keep every integer point of the box.
#include <random>

#include "mip/cuts/cut_gomory.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class CoefRedRoundsTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  void build(const DenseMip &d) {
    delete_cutgenar(&cg_);
    ASSERT_TRUE(fresh_model());
    load(d);
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 0), 1);
  }
  cutgenar cg_{};
};

TEST_F(CoefRedRoundsTest, CutsNearTheBoundsKeepEveryPoint) {
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> coef(-4, 9), ub(1, 2), pick(0, 5);
  const double share[] = {0.0, 0.6, 0.7, 0.8, 0.95, 1.0};
  int cuts = 0;
  for (int trial = 0; trial < 150; ++trial) {
    const int n = 5;
    std::vector<double> a(n), u(n);
    double act = 0;
    for (int j = 0; j < n; ++j) {
      a[j] = coef(rng), u[j] = ub(rng);
      // Equal magnitudes now and then: settled terms at the maximum.
      if (j > 0 && pick(rng) == 0) a[j] = a[0];
      act += std::max(0.0, a[j]) * u[j];
    }
    const double rhs = std::floor(act * 0.5) + 0.5;
    DenseMip d = make_dense_mip(n, 0, 1, {{a, 'G', rhs}});
    d.ub = u;
    build(d);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<double> x(n), lb(n, 0.0), c(n), aa(a);
    for (int j = 0; j < n; ++j) x[j] = share[pick(rng)] * u[j];
    std::vector<int> ind(n);
    for (int j = 0; j < n; ++j) ind[j] = j;
    double crhs = 0;
    int cs = 0;
    zqcred(search_view_of(&b_), n, aa.data(), x.data(), nullptr, lb.data(), rhs, 0.01, 1e-4, -1,
           u.data(), c.data(), &crhs, ind.data(), &cs, &cg_);
    EXPECT_EQ(aa, a) << "trial " << trial;
    if (!cs) continue;
    ++cuts;
    EXPECT_TRUE(oracle_lost_points(d, oracle_keeps_cut(c, cs < 0 ? 'G' : 'L', crhs, 1e-9)).empty())
        << "trial " << trial;
  }
  EXPECT_GT(cuts, 20);
}

}  // namespace
}  // namespace tarvo_test
