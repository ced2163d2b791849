// Empty, singleton, forcing and redundant rows and the bound tightening of
// short rows, with replays of the reduced models.
#include <gtest/gtest.h>

#include "common/mip_fixture.h"

using tarvo_test::DenseRow;

namespace {

// Runs the row check with no changed column. rows and coefs run in parallel and must have the same
// length, as the count comes from rows alone. The change lists are dropped on return, so tests
// read the outcome from the kernel and the status: -1 for infeasible, 1 when the check succeeds
// with a reduction.
int check_rows(MipKernel &k, std::vector<int> rows, std::vector<double> coefs, int maxlen = 20) {
  int nchg = 0;
  std::vector<int> chg(k.n + 1), list(k.n + 2 * k.m + 10);
  return check_sing_rows(&k.pd, k.stack(), &k.par, &k.ps, -1, static_cast<int>(rows.size()),
                         rows.data(), coefs.data(), nullptr, nullptr, &nchg, chg.data(),
                         list.data(), static_cast<int>(list.size()), 0, maxlen, 0);
}

TEST(SingRows, EmptyEqualityRow) {
  // The two values lie on either side of the tolerance: an empty row reading 0 = 1e-8 counts as
  // met and is removed, while 0 = 1e-6 is infeasible.
  for (double rhs : {1e-8, 1e-6}) {
    auto d = tarvo_test::make_dense_mip(1, 0, 1, {DenseRow{{1}, 'E', rhs}});
    // Bounds of 0 and 0 fix the column, and taking it out is what leaves the row empty. The
    // coefficient passed below is therefore 0.
    d.ub[0] = 0;
    MipKernel k(d, {true});
    ASSERT_EQ(remove_fixe_int(&k.pd, k.stack(), 0, &k.ps, 0, "test"), 1);
    const int s = check_rows(k, {0}, {0.0});
    if (rhs < 1e-7) {
      EXPECT_EQ(s, 1);
      EXPECT_TRUE(k.rowflags[0] & ROWF_REMOVED);
    } else {
      EXPECT_EQ(s, -1);
    }
  }
}

TEST(SingRows, SingletonRowsBecomeBoundsOrFixings) {
  // lb and ub are the bounds expected after the call and are not read when status is -1. For 2x <=
  // 7 the bound 3.5 rounds down to 3. For 2x <= 7.999999 the quotient 3.9999995 counts as 4, but x
  // = 4 gives 8, above the right-hand side, so the row has to stay.
  struct Case {
    const char *name;
    char sense;
    double a, rhs;
    int status;
    double lb, ub;
    bool row_removed;
  } cases[] = {
      {"3x = 6", 'E', 3, 6, 1, 2, 2, true},
      {"3x = 7", 'E', 3, 7, -1, 0, 0, false},
      {"2x <= 7", 'L', 2, 7, 1, 0, 3, true},
      {"2x <= 7.999999", 'L', 2, 7.999999, 1, 0, 4, false},
      {"2x >= 3", 'G', 2, 3, 1, 2, 5, true},
      {"2x >= 11", 'G', 2, 11, -1, 0, 0, false},
  };
  for (const Case &c : cases) {
    auto d = tarvo_test::make_dense_mip(1, 0, 5, {DenseRow{{c.a}, c.sense, c.rhs}}, {1});
    MipKernel k(d, {true});
    // The optimum is taken from the dense model d, independent of the kernel's reductions, and
    // serves as the reference for the replay.
    const auto opt = tarvo_test::oracle_optimum(d);
    const int s = check_rows(k, {0}, {c.a});
    EXPECT_EQ(s, c.status) << c.name;
    // An infeasible status must agree with the oracle finding no solution, and there is nothing to
    // replay then.
    if (s < 0) {
      EXPECT_FALSE(opt.has_value()) << c.name;
      continue;
    }
    EXPECT_DOUBLE_EQ(k.lb[0], c.lb) << c.name;
    EXPECT_DOUBLE_EQ(k.ub[0], c.ub) << c.name;
    EXPECT_EQ((k.rowflags[0] & ROWF_REMOVED) != 0, c.row_removed) << c.name;
    expect_replay(k, opt);
  }
}

TEST(SingRows, FarImpliedBoundIsIgnored) {
  // The row implies x <= 1e9, tighter than the column's 1e10, yet neither the bound nor the row
  // may change.
  auto d = tarvo_test::make_dense_mip(1, 0, 1e10, {DenseRow{{1}, 'L', 1e9}});
  MipKernel k(d, {false});
  EXPECT_EQ(check_rows(k, {0}, {1.0}), 1);
  EXPECT_DOUBLE_EQ(k.ub[0], 1e10);
  EXPECT_FALSE(k.rowflags[0] & ROWF_REMOVED);
}

TEST(SingRows, ForcingRowsFixTheirColumns) {
  // With lower bounds of 0 the least activity of row 0 is 0, equal to its right-hand side, so both
  // of its columns must sit at 0. Their costs of -1 pull them upward, so losing the row without
  // fixing them would spoil the replayed optimum of -5.
  auto d = tarvo_test::make_dense_mip(3, 0, 5,
                                      {DenseRow{{1, 1, 0}, 'L', 0}, DenseRow{{0, 1, 1}, 'L', 7}},
                                      {-1, -1, -1});
  MipKernel k(d, {true, true, true});
  const auto opt = tarvo_test::oracle_optimum(d);
  EXPECT_EQ(mip_check_if_force_row(&k.pd, k.stack(), &k.par, &k.ps, 0, nullptr, nullptr, nullptr,
                                   nullptr, 0),
            1);
  // A negative column count marks a column that has been removed.
  EXPECT_LT(k.colcnt[0], 0);
  EXPECT_LT(k.colcnt[1], 0);
  EXPECT_DOUBLE_EQ(k.lb[1], 0);
  expect_replay(k, opt);
  // A tiny coefficient keeps the row from being acted on.
  auto d2 = tarvo_test::make_dense_mip(2, 0, 5, {DenseRow{{1e-5, 1}, 'L', 0}});
  MipKernel k2(d2, {false, false});
  EXPECT_EQ(mip_check_if_force_row(&k2.pd, k2.stack(), &k2.par, &k2.ps, 0, nullptr, nullptr,
                                   nullptr, nullptr, 0),
            0);
  EXPECT_EQ(k2.colcnt[0], 1);
}

TEST(SingRows, ShortRowsTightenIntegerBounds) {
  // Row 0 gives x0 <= 4 and x1 <= 4 / 2 = 2, the other column being at its lower bound 0 each
  // time.
  auto d = tarvo_test::make_dense_mip(
      3, 0, 10, {DenseRow{{1, 2, 0}, 'L', 4}, DenseRow{{1, 1, 1}, 'G', 2}}, {-1, -1, 1});
  MipKernel k(d, {true, true, true});
  const auto opt = tarvo_test::oracle_optimum(d);
  EXPECT_EQ(check_rows(k, {0}, {1.0}), 1);
  EXPECT_DOUBLE_EQ(k.ub[0], 4);
  EXPECT_DOUBLE_EQ(k.ub[1], 2);
  // The integer copy of the bound has to move together with ub.
  EXPECT_EQ(k.iub[1], 2);
  expect_replay(k, opt);
}

TEST(SingRows, MaxlenLimitsTheTightening) {
  std::vector<double> coef(12, 1.0);
  auto d = tarvo_test::make_dense_mip(12, 0, 10, {DenseRow{coef, 'L', 5}});
  // The row has 12 entries, so 11 leaves the bound at 10 and 12, an inclusive limit, lowers it to
  // 5.
  for (int maxlen : {11, 12}) {
    MipKernel k(d, std::vector<bool>(12, true));
    check_rows(k, {0}, {1.0}, maxlen);
    EXPECT_EQ(k.ub[0], maxlen == 11 ? 10 : 5) << maxlen;
  }
}

TEST(SingRows, RedundantAndInfeasibleGreaterRows) {
  // Both columns lie in 1 to 3, so the activity runs from 2 to 6: a right-hand side of 2 is met at
  // every point (1), and 6.5 is out of reach (-1).
  auto d = tarvo_test::make_dense_mip(2, 1, 3, {DenseRow{{1, 1}, 'G', 2}, DenseRow{{1, 1}, 'G', 6.5}});
  MipKernel k(d, {false, false});
  EXPECT_EQ(mip_test_infeas_row(&k.lp, 0, 1e-7, 1e-10), 1);
  EXPECT_EQ(mip_test_infeas_row(&k.lp, 1, 1e-7, 1e-10), -1);
  EXPECT_EQ(check_rows(k, {0}, {1.0}), 1);
  EXPECT_TRUE(k.rowflags[0] & ROWF_REMOVED);
  EXPECT_EQ(check_rows(k, {1}, {1.0}), -1);
}

TEST(SingRows, InfeasRowOfEqualityAndLessRows) {
  // The activity of x0 + x1 runs from 0 to 2, so = 3 and <= -1 cannot hold, while <= 2 holds
  // everywhere.
  auto d = tarvo_test::make_dense_mip(
      2, 0, 1, {DenseRow{{1, 1}, 'E', 3}, DenseRow{{1, 1}, 'L', 2}, DenseRow{{1, 1}, 'L', -1}});
  MipKernel k(d, {false, false});
  EXPECT_EQ(mip_test_infeas_row(&k.lp, 0, 1e-7, 1e-10), -1);
  EXPECT_EQ(mip_test_infeas_row(&k.lp, 1, 1e-7, 1e-10), 1);
  EXPECT_EQ(mip_test_infeas_row(&k.lp, 2, 1e-7, 1e-10), -1);
}

}  // namespace

// Callers without a changed column (jskip -1, a placeholder coefficient of
// either sign for every row) over a model whose infeasibility sits in a
// doubleton equation -3x1 - 2x4 = -1 against 4x1 <= -2 (x4 binary, x1
// continuous): the long-row path must end with -1, whatever the order.
TEST(SingRows, LongRowPathWithoutAChangedColumnKeepsInfeasibility) {
  auto d = tarvo_test::make_dense_mip(5, 0, 1,
                                      {DenseRow{{0, -3, 0, 0, -2}, 'E', -1},
                                       DenseRow{{1, 0, -1, 0, 0}, 'E', 4},
                                       DenseRow{{0, 0, 4, 3, 0}, 'L', 5},
                                       DenseRow{{-1, 0, -3, 0, 0}, 'L', 5},
                                       DenseRow{{0, 4, 0, 0, 0}, 'L', -2},
                                       DenseRow{{0, 0, 2, 0, 2}, 'L', -1}});
  // Row 4 gives x1 <= -0.5, and row 0 then needs 2x4 = 1 - 3x1 >= 2.5, so x4 >= 1.25, above its
  // bound of 1.
  d.lb = {-1, -1, -2, 0, 0};
  d.ub = {4, 0, -1, 1, 1};
  // Row 0 alone can be met, by x4 = 1 and x1 = -1/3. The cases that pass only this row therefore
  // need the check to carry on to row 4 through x1.
  struct Case {
    std::vector<int> rows;
    double coef;
  } cases[] = {{{0, 1, 2, 3, 4, 5}, 1.0}, {{0, 1, 2, 3, 4, 5}, -1.0}, {{5, 4, 3, 2, 1, 0}, 1.0},
               {{0}, 1.0}, {{0}, -1.0}};
  for (const Case &c : cases) {
    MipKernel k(d, {false, false, true, true, true});
    // Codes are stored for all rows, not just those in c.rows, because the check may go on to
    // others.
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    EXPECT_EQ(check_rows(k, c.rows, std::vector<double>(c.rows.size(), c.coef)), -1)
        << "first row " << c.rows[0] << " coef " << c.coef;
  }
}
