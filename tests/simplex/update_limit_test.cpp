// The update limit of a basis between two refactorisations: the
// refactorisation frequency parameter on bases below 20000 rows (every
// netlib model, so their runs stay as they are), a multiple of it that
// grows as the square root of the rows of larger bases, bounded, and
// without overflow for a parameter near its upper end.
#include <gtest/gtest.h>

#include "simplex/glp.h"

namespace {

TEST(UpdateLimit, ParameterBelowTwentyThousandRowsRootGrowthAbove) {
  struct Case {
    int refacfrq, m, limit;
  } cases[] = {
      {200, 0, 200},        {200, 16676, 200},
      {200, 19999, 200},    {200, 20000, 894},
      {200, 100000, 2000},  {200, 129086, 2272},
      {200, 1000000, 6324}, {200, 20000000, 20000},
      {50, 100000, 500},    {2147483647, 1000000, 2147483647},
  };

  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.refacfrq << " " << c.m);
    EXPECT_EQ(spx_update_limit(c.refacfrq, c.m), c.limit);
  }
}

}  // namespace
