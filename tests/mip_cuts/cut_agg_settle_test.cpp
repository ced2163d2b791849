// The row slicing of the aggregation families reads the settledness of the
// point from the column verdicts its env keeps while the memo is on, or,
// in a dispatcher call, from the ones the call's envs share. The verdicts
// belong to one point, one count of filed cuts and one count of bound
// moves (and the shared ones to one call and one count cell): a slicing
// after any of them changed must read the columns again, or it would take
// a point that is no longer settled for one that is and offer no cut.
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
  bool slice_row() { return slice_row(E_); }
  bool slice_row(agg_env &E) {
    best_.sense = 0, best_.nnz = 0, best_.score = 0;
    std::vector<int> idx{0, 1};
    std::vector<double> val{2, 2};
    int reported = -1;
    const bool took =
        agg_slice(E, 1, 2, idx.data(), val.data(), 3, 0, -1, &reported) == 1 && best_.sense != 0;
    if (reported >= 0) {
      EXPECT_EQ(reported == 1, agg_row_settled(E, 2, idx.data()));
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

TEST_F(CutAggSettleTest, SharedVerdictsServeTheEnvsOfOneCallAtItsPointAndCounts) {
  DenseMip d = make_dense_mip(2, 0, 3, {{{2, 2}, 'L', 3}}, {-1, -1});
  load(d, "II");
  ASSERT_EQ(solve_relaxation(), 2);
  setup_pass(&cg_, &best_, &bind_, &bval_, 8);
  agg_memo shared;
  ctx_.agg_memo_shared = &shared;
  auto init = [&](agg_env &E, const double *x, int *counter) {
    agg_env_init(E, &ctx_, &cg_, &stats_, &best_, x, 1e-3, CUT_LEVEL_GOMORY, 1000, counter);
  };
  // Each case is a dispatcher call of its own. The first env reads the
  // columns at (1, 0), where the point is settled; then the point array
  // holds (1.5, 0), which the rounding cut z1 + z2 <= 1 cuts off. Unless
  // one of the keys changed too, a second env of the call is served the
  // first one's verdicts (which the point moving in place does not touch).
  const struct {
    const char *what;
    int change;  // -1 none, 0 the second env's point array, 1 a filed cut,
                 // 2 a bound move, 3 a new call, 4 another count cell
  } cases[] = {{"nothing", -1},     {"another point array", 0}, {"a filed cut", 1},
               {"a bound move", 2}, {"a new call", 3},          {"another count cell", 4}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ++shared.calls;
    std::vector<double> x{1, 0}, other{1.5, 0};
    init(E_, x.data(), &filed_);
    EXPECT_FALSE(slice_row());
    EXPECT_FALSE(slice_row());
    x[0] = 1.5;
    int count = filed_;
    if (c.change == 1) ++filed_;
    if (c.change == 2) ++ctx_.bound_moves;
    if (c.change == 3) ++shared.calls;
    agg_env F;
    init(F, c.change == 0 ? other.data() : x.data(), c.change == 4 ? &count : &filed_);
    EXPECT_EQ(slice_row(F), c.change >= 0);
  }
  ctx_.agg_memo_shared = nullptr;
  E_.x = b_.relax.x;
}

}  // namespace
}  // namespace tarvo_test
