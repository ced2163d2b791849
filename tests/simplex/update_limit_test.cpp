// The update limit of a basis between two refactorisations: the
// refactorisation frequency parameter on bases below 20000 rows (every
// netlib model, so their runs stay as they are), a multiple of it that
// grows with the rows of larger bases, bounded, and without overflow for a
// parameter near its upper end.
#include <gtest/gtest.h>

#include "simplex/glp.h"

namespace {

TEST(UpdateLimit, ParameterBelowTwentyThousandRowsMultipleAbove) {
  struct Case {
    int refacfrq, m, limit;
  } cases[] = {
      {200, 0, 200},         {200, 16676, 200},   {200, 19999, 200},
      {200, 20000, 400},     {200, 129086, 2400}, {200, 1000000, 20000},
      {200, 5000000, 20000}, {50, 100000, 500},   {2147483647, 1000000, 2147483647},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.refacfrq << " " << c.m);
    EXPECT_EQ(spx_update_limit(c.refacfrq, c.m), c.limit);
  }
}

}  // namespace
