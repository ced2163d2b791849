// The slicing tells its caller when it gave a row up for its terms alone
// (no integer terms and no linked continuous ones): the aggregation then
// leaves out the slicing of the other orientation. The report must hold for
// both orientations and never be made for a row the slicing can work on.
#include <string>
#include <vector>

#include "mip/cuts/cut_agg.h"
#include "mip_cuts/agg_fixture.h"

namespace tarvo_test {
namespace {

struct BarrenCase {
  const char *types;  // of the row's two columns and of an integer one off the row
  bool barren;
};

class CutAggBarrenTest : public AggCutTest, public ::testing::WithParamInterface<BarrenCase> {};

TEST_P(CutAggBarrenTest, GivenUpRowsAreReportedInBothOrientations) {
  const BarrenCase &c = GetParam();
  DenseMip d = make_dense_mip(3, 0, 3, {{{2, 2, 0}, 'L', 3}}, {-1, -1, -1});
  load(d, c.types);
  ASSERT_EQ(solve_relaxation(), 2);
  setup_pass(&cg_, &best_, &bind_, &bval_, 8);
  agg_env_init(E_, &ctx_, &cg_, &stats_, &best_, b_.relax.x, 1e-3,
               CUT_LEVEL_GOMORY | CUT_LEVEL_COEF_REDUCTION, 1000, &filed_);
  std::vector<double> x{1.5, 0, 3};
  E_.x = x.data();
  for (int sense : {1, -1}) {
    for (int eq_mode : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "sense " << sense << " eq_mode " << eq_mode);
      std::vector<int> idx{0, 1};
      std::vector<double> val{2, 2};
      bool barren = false;
      best_.sense = 0, best_.nnz = 0, best_.score = 0;
      const int got =
          agg_slice(E_, sense, 2, idx.data(), val.data(), 3, eq_mode, -1, nullptr, &barren);
      EXPECT_EQ(barren, c.barren);
      // The aggregation's own test, taken before any slicing, answers as
      // the slicing reports.
      EXPECT_EQ(agg_slice_barren(E_, 2, idx.data()), c.barren);
      if (barren) {
        EXPECT_EQ(got, 0);
      }
      // The row is left as it came.
      EXPECT_EQ(idx, (std::vector<int>{0, 1}));
      EXPECT_EQ(val, (std::vector<double>{2, 2}));
    }
  }
  E_.x = b_.relax.x;
}

INSTANTIATE_TEST_SUITE_P(RowTerms, CutAggBarrenTest,
                         ::testing::Values(BarrenCase{"CCI", true}, BarrenCase{"ICI", false},
                                           BarrenCase{"CII", false}, BarrenCase{"III", false}),
                         [](const ::testing::TestParamInfo<BarrenCase> &i) {
                           return std::string(i.param.types);
                         });

}  // namespace
}  // namespace tarvo_test
