// The level a pass round runs with, by the widest coefficient range of a
// row: from 1e8 the binary-row stages stay out, from 1e10 the round runs at
// level 6 (simple stages and probing) whatever the level asked for, and a
// variable-bound, nonlinear or removed widest row leaves the level alone.
#include <gtest/gtest.h>

#include <vector>

#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_pre.h"

namespace {

TEST(PreRoundLevel, WidestRowSetsTheRoundLevel) {
  struct Case {
    double ratio;
    int cls, level, want;
  } cases[] = {
      {1e7, RCLS_MIXED, 3070, 3070},
      {1e8, RCLS_MIXED, 3070, 3070 & ~128},
      {9.9e9, RCLS_MIXED, 3070 & ~256, 3070 & ~256 & ~128},
      {1e10, RCLS_MIXED, 3070, 6},
      // Without probing or without the simple stages in the level asked
      // for, the round still runs both.
      {1e10, RCLS_MIXED, 3070 & ~4, 6},
      {1e12, RCLS_MIXED, 8 | 16, 6},
      {1e12, RCLS_VARBOUND, 3070 & ~4, 3070 & ~4},
      {1e12, RCLS_REMOVED, 3070, 3070},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.ratio << " class " << c.cls << " level " << c.level);
    lpdata lp{};
    std::vector<char> rowclass = {static_cast<char>(RCLS_MIXED), static_cast<char>(c.cls)};
    lp.m = 2;
    lp.rowclass = rowclass.data();
    lp.ratio_max = c.ratio;
    lp.ratio_row = 1;
    EXPECT_EQ(mip_pre_round_level(&lp, c.level), c.want);
  }
  lpdata none{};
  none.m = 1, none.ratio_row = -1, none.ratio_max = 1.0;
  EXPECT_EQ(mip_pre_round_level(&none, 3070), 3070);
}

}  // namespace
