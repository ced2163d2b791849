// The root cleanup after a basis round: the coefficient tightening of the
// pooled cuts may fix a column without changing any cut, and the row walk
// that follows in the same round reads rows over their unfixed columns with
// right-hand sides net of the fixed ones, so those must follow the fixing.
#include "mip/cuts/cut_basis.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class BasisCleanupTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  cutgenar cg_{};
};

// x0 + x1 + x2 + 3 x3 = -2 with x3 continuous on [-1, 0]; the pooled cut
// x3 <= -1 fixes x3 at -1 (a bound moved, no coefficient changed). The row
// read without x3 is x0 + x1 + x2 = 1; with the right-hand side left at -2
// it would claim x0 + x1 + x2 = -2, which no point meets.
TEST_F(BasisCleanupTest, NetRightHandSidesFollowAColumnTheTighteningFixed) {
  DenseMip d = make_dense_mip(4, 0, 2, {{{1, 1, 1, 3}, 'E', -2}}, {1, 1, 1, 0});
  d.lb = {0, 0, -2, -1};
  d.ub = {1, 2, 0, 0};
  load(d, "BIIC");
  ASSERT_EQ(solve_relaxation(), 2);
  ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 0), 1);
  load_lb_ub_rhs(&ctx_, &cg_);
  ASSERT_EQ(cg_.row_rhs[0], -2.0);
  const int ind = 3, starts[2] = {0, 1};
  const double val = 1, rhs = -1;
  const char sense = 'L';
  ASSERT_EQ(ZQaddCuts(model_, 1, nullptr, &sense, starts, &val, 1e-10, &ind, &rhs, 0, 10), 0);
  ctx_.basis_cut_count = 1, ctx_.basis_cut_nnz = 1000;  // a dense round: the cleanup runs
  int last = 0;
  basis_root_cleanup(&ctx_, &cg_, 0, &last);
  ASSERT_EQ(b_.lb[3], -1.0);
  ASSERT_EQ(b_.ub[3], -1.0);
  EXPECT_EQ(last, 0);
  EXPECT_NEAR(cg_.row_rhs[0], 1.0, 1e-12);
}

}  // namespace
}  // namespace tarvo_test
