// The row slicing of the aggregation families reads the settledness of the
// point from the column verdicts its env keeps while the memo is on. The
// verdicts belong to one point, one count of filed cuts and one count of
// bound moves: a slicing after any of them changed must read the columns
// again, or it would take a point that is no longer settled for one that is
// and offer no cut.
#include <vector>

#include "mip/cuts/cut_agg.h"
#include "mip_cuts/agg_fixture.h"

namespace tarvo_test {
namespace {

class CutAggSettleTest : public AggCutTest {
 protected:
  // Slices 2 z1 + 2 z2 <= 3 at E_'s point; whether the record took a cut.
  // The settledness the slicing reports on the way must be the env's
  // answer on the row as it is, or none.
  bool slice_row() {
    best_.sense = 0, best_.nnz = 0, best_.score = 0;
    std::vector<int> idx{0, 1};
    std::vector<double> val{2, 2};
    int reported = -1;
    const bool took =
        agg_slice(E_, 1, 2, idx.data(), val.data(), 3, 0, -1, &reported) == 1 && best_.sense != 0;
    if (reported >= 0) {
      EXPECT_EQ(reported == 1, agg_row_settled(E_, 2, idx.data()));
    }
    reports += reported >= 0;
    return took;
  }
  int reports = 0;
};

TEST_F(CutAggSettleTest, KeptVerdictsAreReadAgainAfterThePointOrTheCountsMove) {
  // Two integer columns in [0, 3] under the row the slicing reads.
  DenseMip d = make_dense_mip(2, 0, 3, {{{2, 2}, 'L', 3}}, {-1, -1});
  load(d, "II");
  ASSERT_EQ(solve_relaxation(), 2);
  setup_pass(&cg_, &best_, &bind_, &bval_, 8);
  agg_env_init(E_, &ctx_, &cg_, &stats_, &best_, b_.relax.x, 1e-3, CUT_LEVEL_GOMORY, 1000, &filed_);
  E_.memo.on = true;
  // At (1, 0) the point is settled on the row; at (1.5, 0) the rounding cut
  // z1 + z2 <= 1 cuts it off.
  std::vector<double> other{1.5, 0};
  const struct {
    const char *what;
    int change;  // 0 a new point array, 1 a filed cut, 2 a bound move
  } cases[] = {{"a new point", 0}, {"a filed cut", 1}, {"a bound move", 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> x{1, 0};
    E_.x = x.data();
    EXPECT_FALSE(slice_row());
    EXPECT_FALSE(slice_row());  // served from the kept verdicts
    if (c.change == 0) {
      E_.x = other.data();
    } else {
      x[0] = 1.5;  // the same array now holds the other point
      if (c.change == 1)
        ++filed_;
      else
        ++ctx_.bound_moves;
    }
    EXPECT_TRUE(slice_row());
  }
  EXPECT_EQ(reports, 9);
  // A column bounded only from above is turned round by the slicing's
  // normal form, whose test then reads it differently: nothing is reported.
  reports = 0;
  cg_.col_lb[0] = -1e30;
  std::vector<double> x{1, 0};
  E_.x = x.data();
  slice_row();
  EXPECT_EQ(reports, 0);
  cg_.col_lb[0] = 0;
  E_.x = b_.relax.x;
}

}  // namespace
}  // namespace tarvo_test
