// The normal form of a row mixes structural and slack terms. A slack term
// takes the range of its row's slack (0 for an equality or a row that may be
// treated as one, else the row's slack bound; a pooled cut's slack, with no
// pool, is unbounded) and, when asked, the sign of a less-or-equal row; a
// structural term at a nonzero lower bound is shifted by it. The slack terms
// are read through the row tables taken once per row, so a table of row
// kinds in one row pins each reading.
#include <vector>

#include "mip/cuts/cut_gomory.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

using ShiftSlackTest = CutTest;

TEST_F(ShiftSlackTest, SlackTermsTakeTheirRowsRangeAndSign) {
  const int n = 3;
  // Rows 0..3: <=, >=, =, and a <= row marked as equality-like below.
  DenseMip d = make_dense_mip(
      n, 0, 4,
      {{{1, 1, 0}, 'L', 3}, {{1, 0, 1}, 'G', 1}, {{0, 1, 1}, 'E', 2}, {{1, 1, 1}, 'L', 6}});
  d.lb[1] = 1;
  ASSERT_TRUE(fresh_model());
  load(d, "ICI");
  if (testing::Test::HasFatalFailure()) return;
  const int m = b_.lp.m;
  ASSERT_EQ(m, 4);
  b_.lp.rowflags[3] |= ROWF_EQLIKE;

  struct slack_case {
    int row;  // model row, or m for the first pooled cut
    bool ge;  // the slack enters with its sign turned
    bool eq;  // range 0
  };
  const slack_case cases[] = {
      {0, false, false}, {1, true, false}, {2, false, true}, {3, false, true}, {m, false, false}};
  // Structural and slack terms interleaved, as the rows come.
  std::vector<int> ind{0, n + 0, 1, n + 1, n + 2, 2, n + 3, n + m};
  const std::vector<double> a0{2, 3, -1, 4, 5, 1.5, -6, 7};
  for (int negate : {0, 1}) {
    SCOPED_TRACE(negate);
    std::vector<double> a = a0, x{1.5, 2.5, 0.5}, lb(b_.lb, b_.lb + n), u(ind.size(), -1);
    double rhs = 10;
    ASSERT_TRUE(setup_lval(&b_, lb.data(), b_.ub, x.data(), u.data(), &rhs, 0,
                           static_cast<int>(ind.size()), ind.data(), a.data(), negate, n));
    // Column 1 sits at lower bound 1: the row moves by its coefficient.
    EXPECT_EQ(rhs, 10 - (-1) * 1);
    EXPECT_EQ(u[0], b_.ub[0]);
    EXPECT_EQ(u[2], b_.ub[1] - 1);
    EXPECT_EQ(u[5], b_.ub[2]);
    EXPECT_EQ(a[0], 2);
    EXPECT_EQ(a[2], -1);
    int t = 0;
    for (const slack_case &c : cases) {
      while (ind[t] < n) ++t;
      SCOPED_TRACE(c.row);
      ASSERT_EQ(ind[t], n + c.row);
      const double want_u = c.eq ? 0.0 : (c.row < m ? b_.row_slack_ub[c.row] : 1e30);
      EXPECT_EQ(u[t], want_u);
      EXPECT_EQ(a[t], negate && c.ge ? -a0[t] : a0[t]);
      ++t;
    }
  }
}

}  // namespace
}  // namespace tarvo_test
