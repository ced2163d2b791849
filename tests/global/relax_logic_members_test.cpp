// The logical, step and selection members: IF, the comparisons and NOT,
// SIGN, FLOOR and INT, MAX and MIN, AND, OR, VAND and VOR. Small models
// relaxed by the loader are solved as mixed-integer models to the values
// the operators take; single rows show the shortcuts, the variables and
// rows of each exact disjunction and where the bound limits withhold rows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "relax_logic_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::N;
using tarvo_test::V;

// Relaxes single rows and small whole models, and compares the results with rows, variable counts
// and optima worked out by hand. In the row tests, load stores the operator's code as constraint
// row 0, relax rewrites that row in place, and whatever the relaxation adds follows from row 1 and
// after the loaded variables. Expected strings depend on that numbering, so a change in the order
// in which variables or rows are added breaks them even if the relaxation is equivalent.
// TearDown(), SetUp() must precede each further load, so that the counts start from a fresh model.
class RelaxLogic : public tarvo_test::RelaxMember {};

TEST_F(RelaxLogic, RelaxedModelsSolveToTheOperatorsOptima) {
  struct Case {
    const char *name;
    void (*build)(Lists &);
    double want, tol;
  };
  const std::vector<Case> cases = {
      {"max MAX(x1, x2), x1 + x2 <= 3",
       [](Lists &l) {
         // The optimum 3 is reached at (0, 3): with a sum of at most 3 and x2 at least 1, the
         // first operand stops at 2, so the second one sets the maximum.
         l.nvars = 2, l.lb = {0, 1}, l.ub = {4, 3};
         l.objective(-1).x(0).x(1).words({EP_MAX, 2});
         l.constraint('L').x(0).x(1).op(EP_PLUS).c(3).op(EP_MINUS);
       },
       3, 1e-7},
      {"min IF(x - 1, x, 5 - x), x >= 1",
       [](Lists &l) {
         // A non-zero condition picks the first branch. At x = 1 the condition is zero and the
         // value is 5 - 1 = 4; just above 1 it is x, so the operator approaches 1 without taking
         // it there.
         l.nvars = 1, l.lb = {0}, l.ub = {2};
         l.objective(1).x(0).c(1).op(EP_MINUS).x(0).c(5).x(0).op(EP_MINUS).op(EP_IF);
         l.constraint('G').x(0).c(1).op(EP_MINUS);
       },
       1, 1e-6},
      {"min FLOOR(x) - x, toward zero",
       [](Lists &l) {
         // FLOOR drops the fraction toward zero, so FLOOR(-2.3) = -2 and the difference is never
         // negative on this range; it is 0 at whole numbers such as -3. The row x >= -10 holds
         // over the whole range and does not bind.
         l.nvars = 1, l.lb = {-7.9}, l.ub = {-2.3};
         l.objective(1).x(0).op(EP_FLOOR).x(0).op(EP_MINUS);
         l.constraint('G').x(0).c(-10).op(EP_MINUS);
       },
       0, 1e-7},
      {"min INT(x) - x, rounded down",
       [](Lists &l) {
         // Same range as the case before, but INT(-2.3) = -3, so the difference lies in (-1, 0].
         // The rows keep the result at least x - 1 + 1e-7, which makes the optimum -0.9999999; the
         // tolerance 1e-9 is tight enough to tell it from -1.
         l.nvars = 1, l.lb = {-7.9}, l.ub = {-2.3};
         l.objective(1).x(0).op(EP_INT).x(0).op(EP_MINUS);
         l.constraint('G').x(0).c(-10).op(EP_MINUS);
       },
       -0.9999999, 1e-9},
      {"max SIGN(x), x <= -0.5",
       [](Lists &l) {
         l.nvars = 1, l.lb = {-3}, l.ub = {5};
         l.objective(-1).x(0).op(EP_SIGN);
         l.constraint('L').x(0).c(-0.5).op(EP_MINUS);
       },
       -1, 1e-7},
      {"max AND(x, x), x <= 0.5, x continuous",
       [](Lists &l) {
         // Any non-zero value counts as true, so x = 0.5 gives 1. Folding AND(x, x) to x, which is
         // right for a binary, would give 0.5 here.
         l.nvars = 1, l.lb = {0}, l.ub = {1}, l.vartypes = "C";
         l.objective(-1).x(0).x(0).op(EP_AND);
         l.constraint('L').x(0).c(0.5).op(EP_MINUS);
       },
       1, 1e-7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    Lists l;
    c.build(l);
    // A failed load or solve returns a large negative marker and a model without an optimum
    // returns NAN; none of these is near a wanted value, so this one check also catches failures.
    EXPECT_NEAR(solved(l), c.want, c.tol);
  }
}

TEST_F(RelaxLogic, IfAsAnExactDisjunction) {
  // The result x3 gets the hull of both branch ranges, [0, 5] and [-3, 4], hence the bounds -3 and
  // 5 checked below.
  load({V, 0, V, 1, V, 2, EP_IF}, {-1, 0, -3}, {2, 5, 4});
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(nvars(), 3 + 7);
  EXPECT_EQ(nrows(), 1 + 13);
  EXPECT_EQ(senses(), "3E5G5L");
  EXPECT_EQ(row(0), "x3");
  EXPECT_EQ(vars().lb[3], -3);
  EXPECT_EQ(vars().ub[3], 5);
  // A binary condition is z itself: no p, q and no rows tying z to c.
  TearDown(), SetUp();
  load({V, 0, V, 1, V, 2, EP_IF}, {0, 0, -3}, {1, 5, 4}, {}, "BCC");
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(nvars(), 3 + 4);
  // Three variables and three rows fewer than with the continuous condition: 7 - 3 = 4 and 13 - 3
  // = 10.
  EXPECT_EQ(nrows(), 1 + 10);
}

TEST_F(RelaxLogic, IfShortcutsAndBoundLimits) {
  struct Case {
    const char *name;
    std::vector<int> code;
    std::vector<double> lb, ub;
    const char *types;
    const char *row0;
    int added_vars, added_rows;
  };
  // Pushes with operand -6 and -8 are the constants 1 and 0, so no number list is loaded. A
  // condition in [0.5, 3] excludes zero and leaves just the first branch. In the two limit cases
  // row 0 still reads a new result variable, but no row ties it to the operands, so its bounds
  // alone restrict it.
  const std::vector<Case> cases = {
      {"IF(z, 1, 0) is z", {V, 0, N, -6, N, -8, EP_IF}, {0}, {1}, "B", "x0", 0, 0},
      {"IF(z, 0, 1) is 1 - z", {V, 0, N, -8, N, -6, EP_IF}, {0}, {1}, "B", "x1", 1, 1},
      {"IF(c, x, x) is x", {V, 0, V, 1, V, 1, EP_IF}, {-1, 0}, {1, 3}, "CC", "x1", 0, 0},
      {"condition surely non-zero", {V, 0, V, 1, N, -8, EP_IF}, {0.5, 0}, {3, 3}, "CC", "x1", 0, 0},
      {"branch bound 2e29", {V, 0, V, 1, V, 2, EP_IF}, {-1, 0, 0}, {1, 2e29, 1}, "CCC", "x3", 1, 0},
      {"condition bound beyond the limit", {V, 0, V, 1, V, 2, EP_IF}, {-1, 0, 0}, {2e10, 1, 1},
       "CCC", "x3", 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    const int n0 = static_cast<int>(c.lb.size());
    load(c.code, c.lb, c.ub, {}, c.types);
    ASSERT_EQ(relax(2), 0);
    EXPECT_EQ(row(0), c.row0);
    EXPECT_EQ(nvars() - n0, c.added_vars);
    EXPECT_EQ(nrows() - 1, c.added_rows);
  }
  TearDown(), SetUp();
  // The fold to 1 - z still needs a variable of its own: row 1 reads 1 - x0 - x1, so z = 1 gives
  // x1 = 0, and x1 has to be binary like z.
  load({V, 0, N, -8, N, -6, EP_IF}, {0}, {1}, {}, "B");
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(row(1), "1 x0 - x1 -");
  EXPECT_EQ(vars().types[1], 'B');
  // Integer branches give an integer result.
  TearDown(), SetUp();
  load({V, 0, V, 1, V, 2, EP_IF}, {-1, 0, 2}, {1, 3, 4}, {}, "CII");
  ASSERT_EQ(relax(3), 0);
  EXPECT_EQ(vars().types[3], 'I');
}

TEST_F(RelaxLogic, ComparisonsFoldOrGetIndicatorRows) {
  struct Case {
    const char *name;
    int op;
    std::vector<double> lb, ub;
    const char *types;
    bool same;          // x op x
    const char *row0;   // the rewritten row
    int added_vars, added_rows;
  };
  // Comparing x with itself folds whatever its range. The "below" cases fold because [0, 1] lies
  // wholly under [2, 3]. The ranges [0, 4] and [1, 3] overlap and decide nothing, so the result
  // becomes x2, with more binaries for = and <> than for <.
  const std::vector<Case> cases = {
      {"x = x", EP_EQUAL, {0}, {1}, "C", true, "1", 0, 0},
      {"x <> x", EP_NOT_EQUAL, {0}, {1}, "C", true, "0", 0, 0},
      {"x < x", EP_LTHAN, {0}, {1}, "C", true, "0", 0, 0},
      {"x > x", EP_GTHAN, {0}, {1}, "C", true, "0", 0, 0},
      {"x <= x", EP_LTOREQ, {0}, {1}, "C", true, "1", 0, 0},
      {"x >= x", EP_GTOREQ, {0}, {1}, "C", true, "1", 0, 0},
      {"below: <", EP_LTHAN, {0, 2}, {1, 3}, "CC", false, "1", 0, 0},
      {"below: <=", EP_LTOREQ, {0, 2}, {1, 3}, "CC", false, "1", 0, 0},
      {"below: >", EP_GTHAN, {0, 2}, {1, 3}, "CC", false, "0", 0, 0},
      {"below: >=", EP_GTOREQ, {0, 2}, {1, 3}, "CC", false, "0", 0, 0},
      {"X = Y", EP_EQUAL, {0, 1}, {4, 3}, "CC", false, "x2", 4, 4},
      {"X <> Y", EP_NOT_EQUAL, {0, 1}, {4, 3}, "CC", false, "x2", 4, 4},
      {"X < Y", EP_LTHAN, {0, 1}, {4, 3}, "CC", false, "x2", 2, 3},
      {"X >= Y beyond the limit", EP_GTOREQ, {0, 1}, {4, 2e10}, "CC", false, "x2", 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    const int n0 = static_cast<int>(c.lb.size());
    load({V, 0, V, c.same ? 0 : 1, c.op}, c.lb, c.ub, {}, c.types);
    ASSERT_EQ(relax(2), 0);
    EXPECT_EQ(row(0), c.row0);
    EXPECT_EQ(nvars() - n0, c.added_vars);
    EXPECT_EQ(nrows() - 1, c.added_rows);
    // All added variables must be binary, the result included; a folded case adds none and skips
    // the loop.
    for (int j = n0; j < nvars(); ++j) EXPECT_EQ(vars().types[j], 'B');
  }
}

TEST_F(RelaxLogic, StrictComparisonMargins) {
  struct Case {
    const char *name;
    std::vector<double> lb, ub;
    const char *types;
    const char *l2;  // the row X < Y leaves when X >= Y fails
  };
  // Read as <= 0, the first row says x0 - x1 <= -1e-7 when x3 = 0 and x0 - x1 <= 3 when x3 = 1.
  // The factor is the largest possible difference plus the margin: 2 - (-1) + 1e-7 = 3.0000001,
  // and 12 - 0 + 1e-6 = 12.000001 in the last case. Both "IC" cases have different margins, so the
  // types alone do not fix it.
  const std::vector<Case> cases = {
      {"continuous", {-1, -1}, {2, 2}, "CC", "x0 x1 - 3.0000001 x3 * - 1e-07 +"},
      {"an integer operand", {-1, -1}, {2, 2}, "IC", "x0 x1 - 3.0001 x3 * - 0.0001 +"},
      {"intersection [5, 10]", {5, 0}, {12, 10}, "IC", "x0 x1 - 12.000001 x3 * - 1e-06 +"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load({V, 0, V, 1, EP_LTHAN}, c.lb, c.ub, {}, c.types);
    ASSERT_EQ(relax(2), 0);
    ASSERT_EQ(nrows(), 4);
    EXPECT_EQ(row(2), c.l2);
  }
}

TEST_F(RelaxLogic, NotIsTheEqualityWithZero) {
  load({V, 0, EP_NOT}, {-2}, {3});
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(nvars(), 1 + 4);
  EXPECT_EQ(nrows(), 1 + 4);
  for (int j = 1; j < 5; ++j) EXPECT_EQ(vars().types[j], 'B');
  // Read as >= 0 here and <= 0 in row 4, the pair splits the range [-2, 3]. With only x1 set, x0
  // lies in [-1e-7, 1e-7]; with only x3 set, in [-2, -1e-7]; with only x4 set, in [1e-7, 3].
  EXPECT_EQ(row(3), "x0 x3 -2 * - 1e-07 x4 x1 - * -");
  EXPECT_EQ(row(4), "x0 x4 3 * - 1e-07 x3 x1 - * +");
  for (int level : {1, 3}) {
    TearDown(), SetUp();
    load({V, 0, EP_NOT}, {-2}, {3});
    ASSERT_EQ(relax(level), 0);
    EXPECT_EQ(nvars(), 2) << level;
    // Both levels add just the result variable; level 1 also adds one row, level 3 none.
    EXPECT_EQ(nrows(), level == 1 ? 2 : 1) << level;
  }
}

TEST_F(RelaxLogic, StepFunctionRows) {
  struct Case {
    const char *name;
    int op;
    double lo, up;
    int added_vars, added_rows;
    std::vector<const char *> rows;  // the first added rows
  };
  // Above zero x = 2.3 leaves [1.3000001, 2.3], whose only integer is 2; below zero x = -2.3
  // leaves [-2.3, -1.3000001], so -2. These rows hold no bound as a factor, which is why 1e20
  // still gets them while SIGN with 2e10 gets none. Rendered rows carry no sense, so "x1 x0 -"
  // reads alike in both directions.
  const std::vector<Case> cases = {
      {"SIGN across zero", EP_SIGN, -3, 5, 6, 7, {"x0 x5 + x6 -", "x1 x2 + x3 -"}},
      {"SIGN of a positive range", EP_SIGN, 1, 5, 0, 0, {}},
      {"FLOOR above zero", EP_FLOOR, 2.3, 7.9, 1, 2, {"x1 x0 -", "x1 x0 - 1 + 1e-07 -"}},
      {"FLOOR below zero", EP_FLOOR, -7.9, -2.3, 1, 2, {"x1 x0 -", "x1 x0 - 1 - 1e-07 +"}},
      {"FLOOR across zero", EP_FLOOR, -4, 6, 3, 7, {"x2 x3 + 1 -"}},
      {"INT across zero", EP_INT, -4, 6, 1, 2, {"x1 x0 -", "x1 x0 - 1 + 1e-07 -"}},
      {"FLOOR with huge bounds", EP_FLOOR, 0, 1e20, 1, 2, {}},
      {"SIGN beyond the limit", EP_SIGN, -3, 2e10, 1, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load({V, 0, c.op}, {c.lo}, {c.up});
    ASSERT_EQ(relax(2), 0);
    EXPECT_EQ(nvars() - 1, c.added_vars);
    EXPECT_EQ(nrows() - 1, c.added_rows);
    if (c.added_vars > 0) {
      EXPECT_EQ(vars().types[1], 'I');
    }
    for (size_t k = 0; k < c.rows.size(); ++k) EXPECT_EQ(row(static_cast<int>(k) + 1), c.rows[k]);
  }
}

TEST_F(RelaxLogic, MaxAndMinSelectionRows) {
  struct Case {
    int op;
    std::vector<const char *> rows;
  };
  // For MAX, x3 = 0 selects x0: y <= x0 + 3 x3, where 3 is the other operand's upper bound less
  // x0's lower, 3 - 0. Row 6 starts at the larger lower bound 1 and climbs to 4 while x0 goes from
  // 0 to 4, a slope of 3 / 4. Row 7 joins max(0, 3) = 3 and max(4, 3) = 4, a slope of 1 / 4. MIN
  // mirrors this from the upper bounds.
  const std::vector<Case> cases = {
      {EP_MAX,
       {"x2 x0 -", "x2 x1 -", "x3 x4 + 1 -", "x2 x0 - 3 x3 * -", "x2 x1 - 3 x4 * -",
        "x2 x0 0 - 0.75 * - x1 1 - 1 * - 1 -", "x2 0.25 x0 * - -3 +"}},
      {EP_MIN,
       {"x2 x0 -", "x2 x1 -", "x3 x4 + 1 -", "x2 x0 - 3 x3 * +", "x2 x1 - 3 x4 * +",
        "x2 4 x0 - 0.75 * + 3 x1 - 1 * + 3 -", "x2 0.25 x0 * - 0 +"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.op);
    TearDown(), SetUp();
    load({V, 0, V, 1, c.op, 2}, {0, 1}, {4, 3});
    ASSERT_EQ(relax(2), 0);
    ASSERT_EQ(nrows() - 1, static_cast<int>(c.rows.size()));
    for (size_t k = 0; k < c.rows.size(); ++k) EXPECT_EQ(row(static_cast<int>(k) + 1), c.rows[k]);
    // The rendered text has no sense, so the types are compared separately; MIN swaps every
    // inequality and keeps the selection row an equality.
    const char le = c.op == EP_MAX ? 'L' : 'G', ge = c.op == EP_MAX ? 'G' : 'L';
    const std::string want = {ge, ge, 'E', le, le, le, le};
    std::string got;
    for (int r = 1; r < nrows(); ++r) got.push_back(type(r));
    EXPECT_EQ(got, want);
  }
}

TEST_F(RelaxLogic, MaxShortcutsIntegralityAndBoundLimit) {
  load({V, 0, V, 0, V, 0, EP_MAX, 3}, {0}, {1});
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(row(0), "x0");
  EXPECT_EQ(nvars(), 1);
  TearDown(), SetUp();  // x in [0, 1] can never be the maximum of w in [2, 3]
  load({V, 0, V, 1, EP_MAX, 2}, {0, 2}, {1, 3});
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(row(0), "x1");
  EXPECT_EQ(nrows(), 1);
  TearDown(), SetUp();  // an unbounded operand: only y >= x_k
  load({V, 0, V, 1, EP_MAX, 2}, {0, 1}, {1e30, 3});
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(nvars(), 3);
  ASSERT_EQ(nrows(), 3);
  EXPECT_EQ(row(1), "x2 x0 -");
  EXPECT_EQ(row(2), "x2 x1 -");
  for (const char *t : {"II", "IC"}) {
    TearDown(), SetUp();
    load({V, 0, V, 1, EP_MIN, 2}, {0, 1}, {4, 3}, {}, t);
    ASSERT_EQ(relax(3), 0);
    // The two type strings differ in the second operand alone: the result is integer when both
    // operands are, and one continuous operand makes it continuous.
    EXPECT_EQ(vars().types[2], t[1] == 'I' ? 'I' : 'C') << t;
  }
}

TEST_F(RelaxLogic, AndOrShortcutsAndIndicators) {
  struct Case {
    const char *name;
    std::vector<int> code;
    std::vector<double> lb, ub;
    const char *types;
    const char *row0;
    std::vector<const char *> rows;
  };
  // A binary operand serves as its own truth value, while a continuous one gets an indicator, as
  // x3 does for u in OR(u, v). AND keeps y at or below each truth value and at or above their sum
  // less n - 1, which is the 2 in the row for three operands. An operand known to be true drops
  // out of AND.
  const std::vector<Case> cases = {
      {"AND with a false operand", {V, 0, V, 1, EP_AND}, {0, 0}, {0, 1}, "CC", "0", {}},
      {"OR with a true operand", {V, 0, V, 1, EP_OR}, {2, 0}, {5, 1}, "CC", "1", {}},
      {"AND(b, b) of a binary", {V, 0, V, 0, EP_AND}, {0}, {1}, "B", "x0", {}},
      {"AND(t, b): b", {V, 0, V, 1, EP_AND}, {1, 0}, {3, 1}, "CB", "x1", {}},
      {"OR(b, 0): b", {V, 0, N, -8, EP_OR}, {0}, {1}, "B", "x0", {}},
      {"AND(b, 0)", {V, 0, N, -8, EP_AND}, {0}, {1}, "B", "0", {}},
      // A continuous x in [0, 1] is true at 0.5: AND(x, x) is not x.
      {"AND(x, x) of a continuous x", {V, 0, V, 0, EP_AND}, {0}, {1}, "C", "x1",
       {"x1 x2 -", "x1 x3 -", "x1 x2 - x3 - 1 +"}},
      {"AND(x, 2) of a continuous x", {V, 0, N, 0, EP_AND}, {0}, {1}, "C", "x1", {"x1 x2 -", "x1 x2 -"}},
      {"AND(t, i) of an integer [0, 1]", {V, 0, V, 1, EP_AND}, {1, 0}, {3, 1}, "CI", "x2",
       {"x2 x1 -", "x2 x1 -"}},
      {"OR(u, v)", {V, 0, V, 1, EP_OR}, {-1, 0}, {1, 1}, "CB", "x2",
       {"x2 x3 -", "x2 x1 -", "x2 x3 - x1 -"}},
      {"VAND of three", {V, 0, V, 1, V, 2, EP_VAND, 3}, {-1, -1, -1}, {1, 1, 1}, "CCC", "x3",
       {"x3 x4 -", "x3 x5 -", "x3 x6 -", "x3 x4 - x5 - x6 - 2 +"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    // The number list {2} is loaded for every case, but only AND(x, 2) reads it, through index 0.
    load(c.code, c.lb, c.ub, {2}, c.types);
    ASSERT_EQ(relax(2), 0);
    EXPECT_EQ(row(0), c.row0);
    // The lists are complete here, unlike those of StepFunctionRows, so one extra row fails the
    // case; the assertion also keeps the loop from reading rows that do not exist.
    ASSERT_EQ(nrows() - 1, static_cast<int>(c.rows.size()));
    for (size_t k = 0; k < c.rows.size(); ++k) EXPECT_EQ(row(static_cast<int>(k) + 1), c.rows[k]);
  }
}

}  // namespace
