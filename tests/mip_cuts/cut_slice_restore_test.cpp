// The row slicing shifts its row to the normal form in place (terms
// mirrored, the point and the lower bounds moved) and must hand the row, the
// point and the bounds back as they came on every path. A column with
// finite bounds whose range is beyond the huge threshold is shifted, not
// mirrored: it must not be turned round on the way back.
#include <vector>

#include "mip/cuts/cut_gomory.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class SliceRestoreTest : public CutTest {};

TEST_F(SliceRestoreTest, RowPointAndBoundsComeBackForEveryKindOfTerm) {
  // 2 z + y <= 3, z integer in [0, 3], y continuous with the bounds of the case.
  DenseMip d = make_dense_mip(2, 0, 3, {{{2, 1}, 'L', 3}}, {-1, 0});
  load(d, "IC");
  const struct {
    const char *what;
    double lb, ub;
  } cases[] = {
      {"at zero", 0, 10},
      {"shifted", -4, 10},
      {"bounded above only: mirrored", -1e30, 10},
      {"free", -1e30, 1e30},
      {"shifted, no upper bound", -4, 1e30},
      {"shifted, finite bounds of a huge range", -6e27, 6e27},
      {"lower bound beyond the huge threshold", -5e28, 10},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    for (const int level : {int(CUT_LEVEL_GOMORY), CUT_LEVEL_COEF_REDUCTION | CUT_LEVEL_GCD}) {
      std::vector<double> lb{0, c.lb}, ub{3, c.ub};
      cutgenar cg{};
      cg.col_lb = lb.data(), cg.col_ub = ub.data();
      std::vector<int> ind{0, 1};
      std::vector<double> a{2, 1}, x{1.25, 0.5}, ranges(4), cut(2), work(44);
      std::vector<int> iwork(132), bind(4);
      std::vector<double> bval(4);
      best_cut best{};
      best.ind = bind.data(), best.val = bval.data();
      const slice_work sw{ranges.data(), 4, cut.data(), work.data(), 44, iwork.data(), 132};
      const std::vector<double> a0(a), x0(x), lb0(lb), ub0(ub);
      bnb_zqlice2(1, a.data(), x.data(), nullptr, 2, 3, 1e-4, 1e-6, ind.data(), sw, level, 2, &ctx_,
                  &best, 0, 0, 0, &cg, 1);
      EXPECT_EQ(a, a0);
      EXPECT_EQ(x, x0);
      EXPECT_EQ(lb, lb0);
      EXPECT_EQ(ub, ub0);
      EXPECT_EQ(ind, (std::vector<int>{0, 1}));
    }
  }
}

}  // namespace
}  // namespace tarvo_test
