// A knapsack row whose set groups come from GUB rows of either
// orientation, where forcing one set fixes a column that is the 1 of
// another set's row outside the knapsack row. The kernel then reclassifies
// that set row (a GUB row whose literal was fixed at 1 is no longer one),
// and the set check must still read the set the way it was grouped: it has
// no 1 left for its group. Each case runs the row reduction on row 0 and
// checks that no point is let in and that the optimum survives.
#include <gtest/gtest.h>

#include "gub_family_fixture.h"

namespace {

using gubtest::expect_no_point_let_in;
using gubtest::Index;
using gubtest::Work;
using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

struct Case {
  const char *name;
  int n;
  std::vector<DenseRow> rows;
};

// Row 0 is 4 x1 + 5 x2 + 4 x6 + 4 x7 <= 8 with x2 + x6 + x7 = 2 (the set
// of their complements): the equality moves 8 into the side, leaving
// 4 x1 + x2 <= 0, which needs 1 - x2 (forcing x6 = x7 = 1) and 1 - x1.
// The second set (1 - x1 with x7) has lost its 1 to x7, so there is no
// point. Written as a >= row, the set row read from its new class would
// have room for 1 - x1 again, the knapsack row was deleted and x1, x2 left
// free.
TEST(GubSetOrient, SetRowThatLostItsOneToAnEarlierForcingHasNoRoomLeft) {
  const std::vector<Case> cases = {
      {"set row x1 - x7 >= 0", 8,
       {{{0, 4, 5, 0, 0, 0, 4, 4}, 'L', 8},
        {{0, 0, 1, 0, 0, 0, 1, 1}, 'E', 2},
        {{0, 1, 0, 0, 0, 0, 0, -1}, 'G', 0}}},
      {"set row x7 - x1 <= 0", 8,
       {{{0, 4, 5, 0, 0, 0, 4, 4}, 'L', 8},
        {{0, 0, 1, 0, 0, 0, 1, 1}, 'E', 2},
        {{0, -1, 0, 0, 0, 0, 0, 1}, 'L', 0}}},
      // The rest of the original find: more rows around the same three.
      {"with the rows of the find", 8,
       {{{0, 4, 5, 0, 0, 0, 4, 4}, 'L', 8},
        {{0, 0, 1, 0, 0, 0, 1, 1}, 'E', 2},
        {{0, 1, 0, 0, 0, 0, 0, -1}, 'G', 0},
        {{0, -1, 0, 1, 0, 1, 0, 0}, 'E', 1},
        {{1, 0, 0, 1, 0, 0, 0, 0}, 'E', 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = make_dense_mip(c.n, 0, 1, c.rows, std::vector<double>(c.n, -1.0));
    ASSERT_FALSE(tarvo_test::oracle_optimum(d).has_value());
    MipKernel k(d, std::vector<bool>(c.n, true));
    gubtest::classify(k);
    Index ix(k);
    Work w(k, ix);
    const int s = kgub::kgub_pre(&k.pd, 0, w.args(k, ix));
    if (s < 0) continue;
    gubtest::expect_consistent(k);
    w.expect_cleared();
    expect_no_point_let_in(k);
  }
}

}  // namespace
