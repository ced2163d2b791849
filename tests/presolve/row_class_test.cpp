// Single-row classification: the class codes of small rows over binaries,
// variable-upper-bound rows, singleton and redundant rows.
#include <gtest/gtest.h>

#include "common/mip_fixture.h"

using tarvo_test::DenseRow;

namespace {

// One row with the class code it must get. An empty lb leaves both bounds at the 0 to 1 box, and
// an empty isint makes each column an integer one.
struct ClassCase {
  const char *name;
  std::vector<double> coef;  // over the columns below
  char sense;
  double rhs;
  std::vector<double> lb, ub;
  std::vector<bool> isint;
  int expect;
};

// Turns a case into a one-row model with zero costs and wraps it in a kernel, so the row under
// test has index 0.
MipKernel one_row(const ClassCase &c) {
  auto d = tarvo_test::make_dense_mip(static_cast<int>(c.coef.size()), 0, 1,
                                      {DenseRow{c.coef, c.sense, c.rhs}});
  // Only lb is tested, so a case that gives lb must give ub too, with one entry per coefficient.
  if (!c.lb.empty()) d.lb = c.lb, d.ub = c.ub;
  std::vector<bool> isint = c.isint.empty() ? std::vector<bool>(c.coef.size(), true) : c.isint;
  return MipKernel(d, isint);
}

TEST(RowClass, CodesOfSmallRows) {
  const std::vector<bool> cont2bin{false, false, true};
  // Three cases differ only in bounds: with -20 on the binary, upper bounds summing to 10 + 10 =
  // 20 give 19, 5 + 5 = 10 gives 7 and 20 + 20 = 40 gives 27.
  const ClassCase cases[] = {
      {"packing", {1, 1, 1}, 'L', 1, {}, {}, {}, 3},
      {"packing negated", {-1, -1, -1}, 'G', -1, {}, {}, {}, 15},
      {"precedence", {1, -1}, 'L', 0, {}, {}, {}, 3},
      {"cover", {1, 1, 1}, 'G', 1, {}, {}, {}, 4},
      {"two-term cover", {1, 1}, 'G', 1, {}, {}, {}, 15},
      {"cover negated", {1, 1, 1}, 'L', 2, {}, {}, {}, 22},
      {"unit binary", {1, 1, 1, 1}, 'L', 2, {}, {}, {}, 1},
      {"switch", {1, 1, 2}, 'L', 2, {}, {}, {}, 6},
      {"one non-unit", {1, 1, 3}, 'L', 3, {}, {}, {}, 23},
      {"knapsack", {1, 2, 3}, 'L', 3, {}, {}, {}, 2},
      {"exact vub", {1, 1, -20}, 'L', 0, {0, 0, 0}, {10, 10, 1}, cont2bin, 19},
      {"vub", {1, 1, -20}, 'L', 0, {0, 0, 0}, {5, 5, 1}, cont2bin, 7},
      {"loose vub", {1, 1, -20}, 'L', 0, {0, 0, 0}, {20, 20, 1}, cont2bin, 27},
      {"singleton", {3, 0}, 'E', 2, {0, 0}, {5, 5}, {false, true}, 11},
      {"linking", {1, -10}, 'L', 0, {0, 0}, {10, 1}, {false, true}, 12},
      {"continuous", {1, 2}, 'L', 4, {0, 0}, {5, 5}, {false, false}, 16},
      {"continuous equal", {2, 2}, 'L', 4, {0, 0}, {5, 5}, {false, false}, 24},
      {"redundant", {1, 1}, 'L', 10, {0, 0}, {5, 5}, {false, false}, 10},
      {"general integer", {2, 3}, 'L', 7, {0, 0}, {5, 5}, {true, true}, 25},
      {"unit integer", {1, -1}, 'L', 3, {0, 0}, {5, 5}, {true, true}, 28},
      {"int and cont", {2, 1}, 'L', 7, {0, 0}, {5, 5}, {true, false}, 17},
      {"int and two cont", {2, 1, 1}, 'L', 7, {0, 0, 0}, {5, 5, 5}, {true, false, false}, 33},
  };
  for (const ClassCase &c : cases) {
    MipKernel k = one_row(c);
    EXPECT_EQ(k.cls(0), c.expect) << c.name;
  }
}

TEST(RowClass, FixedColumnsMoveIntoTheRightHandSide) {
  // x1 + x2 + x3 + x4 <= 2 with x4 fixed at 1 reads x1 + x2 + x3 <= 1.
  auto d = tarvo_test::make_dense_mip(4, 0, 1, {DenseRow{{1, 1, 1, 1}, 'L', 2}});
  // The upper bound is 1 already, so this fixes the column. Four free binaries with right-hand
  // side 2 would be code 1, as in the table above.
  d.lb[3] = 1;
  MipKernel k(d, {true, true, true, true});
  EXPECT_EQ(k.cls(0), 3);
}

TEST(RowClass, InfeasibleAndIntegralFlags) {
  // Over binaries the first row reaches at most 1 + 1 = 2, short of 3. The second can hold, but
  // its 0.5 is not integral.
  auto d = tarvo_test::make_dense_mip(2, 0, 1, {DenseRow{{1, 1}, 'G', 3}, DenseRow{{0.5, 1}, 'L', 1}});
  MipKernel k(d, {true, true});
  int inf = 0, fl = 0;
  mip_rowclass_irow(&k.pd, &k.par, &inf, &fl, 0);
  EXPECT_EQ(inf, -1);
  EXPECT_EQ(fl & 1, 1);
  // The flags are cleared so that bit 0 shows the second row alone. inf keeps its -1, so the 0
  // expected below proves that the call writes it.
  fl = 0;
  mip_rowclass_irow(&k.pd, &k.par, &inf, &fl, 1);
  EXPECT_EQ(inf, 0);
  EXPECT_EQ(fl & 1, 0);
}

TEST(RowClass, RemovedFreeAndNonlinearRows) {
  auto d = tarvo_test::make_dense_mip(2, 0, 1, {DenseRow{{1, 1}, 'L', 1}, DenseRow{{1, 1}, 'N', 0}});
  MipKernel k(d, {true, true});
  EXPECT_EQ(k.cls(1), 10);
  // With both flags set the nonlinear code 18 wins over the code 10 of a removed row.
  k.rowflags[0] |= ROWF_REMOVED | ROWF_NONLINEAR;
  EXPECT_EQ(k.cls(0), 18);
  k.rowflags[0] &= ~ROWF_NONLINEAR;
  EXPECT_EQ(k.cls(0), 10);
}

}  // namespace
