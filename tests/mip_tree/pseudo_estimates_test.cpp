// Structural pseudo-cost estimates: a fractional column's own cost and the
// cost of the column linked to it make its estimates; a link whose column is
// already fixed on the side it needs is left out; other problem classes only
// clear the estimates; the best positive estimates are found, none when all
// are 0 or negative.
#include <gtest/gtest.h>

#include <vector>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class PseudoEstimates : public TreeTest {
 protected:
  void TearDown() override {
    if (bnb_) bnb_->ivb_col = nullptr;
    TreeTest::TearDown();
  }
  // min 2 y - 3 x, y binary, x continuous in [0, 5] linked to y (x <= 5 y).
  void make() {
    DenseMip d = make_dense_mip(2, 0, 1, {{{-5, 1}, 'L', 0}}, {2, -3});
    d.ub[1] = 5;
    build(d, true, {1});
    ivb_ = {0, 1};  // x's link names y (1-based)
    bnb_->ivb_col = ivb_.data();
    bnb_->zero_tol = 1e-10;
  }
  int k() { return bnb_->ip.intmap[0]; }
  std::vector<int> ivb_;
};

TEST_F(PseudoEstimates, OwnCostAndLinkedCostMakeTheEstimates) {
  make();
  bnb_->prob_class = 11;
  const int cols[1] = {0};
  const double x[2] = {0.4, 2};
  node_calculate_psoudo_estimates(bnb_.get(), 1, cols, x);
  ASSERT_NE(bnb_->ip.alt_up, nullptr);
  EXPECT_EQ(bnb_->ip.use_alt, 1);
  EXPECT_FLOAT_EQ(bnb_->ip.alt_up[k()], 0.6f * 2 - 3 * (5 - 2));  // -7.8
  EXPECT_FLOAT_EQ(bnb_->ip.alt_dn[k()], -2 * 0.4f + 2 * 3);       // 5.2
  int dn = 0, up = 0;
  double dv = 0, uv = 0;
  find_best_est_up_dn(bnb_.get(), 1, cols, &dn, &up, &dv, &uv);
  EXPECT_EQ(dn, 0);
  EXPECT_EQ(up, -1);  // only positive estimates count
  EXPECT_FLOAT_EQ(static_cast<float>(dv), 5.2f);
  // y fixed at 0: the link needs y free at 0, so x's cost is left out.
  bnb_->ip.iub[k()] = 0;
  node_calculate_psoudo_estimates(bnb_.get(), 1, cols, x);
  EXPECT_FLOAT_EQ(bnb_->ip.alt_dn[k()], -2 * 0.4f);
  find_best_est_up_dn(bnb_.get(), 1, cols, &dn, &up, &dv, &uv);
  EXPECT_EQ(dn, -1);
  EXPECT_EQ(up, 0);  // (1 - 0.4) 2 alone
}

TEST_F(PseudoEstimates, OtherClassesOnlyClearTheEstimates) {
  make();
  bnb_->prob_class = 11;
  const int cols[1] = {0};
  const double x[2] = {0.4, 2};
  node_calculate_psoudo_estimates(bnb_.get(), 1, cols, x);
  bnb_->prob_class = 0;
  node_calculate_psoudo_estimates(bnb_.get(), 1, cols, x);
  EXPECT_EQ(bnb_->ip.alt_up[k()], 0.0f);
  EXPECT_EQ(bnb_->ip.alt_dn[k()], 0.0f);
  EXPECT_EQ(bnb_->ip.use_alt, 1);  // the switch stays as it was
  EXPECT_EQ(bnb_->ip.iflags[k()] & (IPF_ALT_UP_OBJ | IPF_ALT_DN_OBJ), 0);
}

}  // namespace
}  // namespace tarvo_test
