// The basis round brings each row it cuts to the normal form in place (terms
// mirrored, the point and the lower bounds moved) and must hand the point
// and the bounds back as they came. A column with finite bounds whose range
// is beyond the huge threshold is shifted, not mirrored: it must not be
// turned round on the way back.
#include <vector>

#include "mip/cuts/cut_basis.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class BasisRestoreTest : public CutTest {};

TEST_F(BasisRestoreTest, PointAndBoundsComeBackForEveryKindOfTerm) {
  // z integer, y and w continuous (w costs 1):
  //   2 z + y + w = 5,  1e5 y + w = 2e5.
  // At the point y = 2, w = 0 and z = 1.5 basic and fractional. The
  // tableau row of z takes the second row with a multiplier too small for
  // the part of the row near z, so that part, 0.5 times the first row,
  // keeps y and is cut as well. y has the bounds of the case.
  const struct {
    const char *what;
    double lb, ub;
  } cases[] = {
      {"shifted", -4, 10},
      {"bounded above only: mirrored", -1e30, 10},
      {"free", -1e30, 1e30},
      {"shifted, no upper bound", -4, 1e30},
      {"shifted, finite bounds of a huge range", -5e27, 5e27},
      {"lower bound beyond the huge threshold", -5e28, 10},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    if (loaded_) bnb_unload(&b_), loaded_ = false;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    DenseMip d =
        make_dense_mip(3, 0, 10, {{{2, 1, 1}, 'E', 5}, {{0, 1e5, 1}, 'E', 2e5}}, {0, 0, 1});
    d.lb[1] = c.lb, d.ub[1] = c.ub;
    load(d, "ICC");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(solve_relaxation(), 2);
    ASSERT_NEAR(b_.relax.x[0], 1.5, 1e-9);
    cutgenar cg{};
    ASSERT_EQ(setup_cutgenar(&cg, &ctx_, 100), 1);
    cg.col_lb = b_.lb, cg.col_ub = b_.ub;
    bound_list bounds{};
    cg.bounds = &bounds;
    load_lb_ub_rhs(&ctx_, &cg);
    const std::vector<double> lb0(b_.lb, b_.lb + 3), ub0(b_.ub, b_.ub + 3),
        x0(b_.relax.x, b_.relax.x + 3);
    cut_stats st{};
    int added = 0, last = 0;
    cut_buffers bufs{};
    // A score nothing reaches: every row of the round is tried, none filed.
    EXPECT_EQ(new_basis_gomory_cuts(&ctx_, &cg, 100, &added, 1e30, &bufs, &st, &last, 4096), 0);
    delete_cutgenar(&cg);
    EXPECT_EQ(added, 0);
    // y's bounds come back as they were; the others may only have taken
    // derived bounds that keep the point (w <= 3.00003 from the two rows).
    EXPECT_EQ(b_.lb[1], lb0[1]);
    EXPECT_EQ(b_.ub[1], ub0[1]);
    for (int j = 0; j < 3; ++j) {
      EXPECT_GE(b_.lb[j], lb0[j]) << j;
      EXPECT_LE(b_.ub[j], ub0[j]) << j;
      EXPECT_GE(x0[j], b_.lb[j]) << j;
      EXPECT_LE(x0[j], b_.ub[j]) << j;
    }
    EXPECT_EQ(std::vector<double>(b_.relax.x, b_.relax.x + 3), x0);
  }
}

}  // namespace
}  // namespace tarvo_test
