// Free items the crossover cannot block: pushed to zero (or into the basis
// when an item blocks on the way) rather than left between their bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "msk_fixture.h"

using msk_test::kInf;
using msk_test::MskTask;

TEST_F(MskTask, CrossoverMovesUnblockedFreeItemsToZero) {
  // x0 + x1 + x2 = 3 with x0, x1 free and x2 in [0, 4], no cost: the
  // interior point ends inside the optimal face, with the free items away
  // from zero; only one of the three can be basic.
  load(1, 3, {0, 0, 0}, {1, 1, 1}, {MSK_BK_FX}, {3}, {3}, {MSK_BK_FR, MSK_BK_FR, MSK_BK_RA},
       {-kInf, -kInf, 0}, {kInf, kInf, 4});
  ASSERT_EQ(MSK_putnaintparam(task, "MSK_IPAR_INTPNT_BASIS", 1), MSK_RES_OK);
  ASSERT_EQ(MSK_optimize(task), MSK_RES_OK);
  Sol s = solution(MSK_SOL_BAS);
  EXPECT_EQ(s.solsta, MSK_SOL_STA_OPTIMAL);
  int basic = s.skc[0] == MSK_SK_BAS;
  for (int j = 0; j < 3; ++j) {
    if (s.skx[j] == MSK_SK_BAS) {
      ++basic;
      continue;
    }
    // Nonbasic: a free item at zero, the bounded one on a bound.
    if (j < 2)
      EXPECT_EQ(s.xx[j], 0.0) << j;
    else
      EXPECT_TRUE(s.xx[2] == 0.0 || s.xx[2] == 4.0) << s.xx[2];
  }
  EXPECT_EQ(basic, 1);
  EXPECT_NEAR(s.xx[0] + s.xx[1] + s.xx[2], 3.0, 1e-9);
  std::vector<int> head(1);
  EXPECT_EQ(MSK_initbasissolve(task, head.data()), MSK_RES_OK);
}
