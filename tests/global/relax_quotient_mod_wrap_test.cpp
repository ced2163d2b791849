// MOD and WRAP, relaxed through quotients, integer parts and products:
// the trivial folds, constant operands left alone, the defining row and
// its reuse, the decomposition rows a relaxing pass adds (which are relaxed
// and which are not), the bound screen, and the look-up of an earlier
// defining row by its code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "global/reform/global_rows.h"
#include "relax_fixture.h"

namespace {

using tarvo_test::con_row;
using tarvo_test::Lists;
using tarvo_test::ListsTest;

constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;

class RelaxModWrap : public ListsTest {
 protected:
  void load(const std::vector<std::vector<int>> &rows, const std::vector<double> &lb,
            const std::vector<double> &ub, const std::vector<double> &nums = {}) {
    Lists l;
    l.nvars = static_cast<int>(lb.size()), l.lb = lb, l.ub = ub, l.nums = nums;
    l.objective().x(0).op(EP_EXP);
    for (const auto &r : rows) l.constraint('L').words({}), l.cons.back() = r;
    ASSERT_EQ(l.load(model_), 0);
    global_rows_get(model_)->first_search_row = static_cast<int>(rows.size());
  }
  int relax(int level, int row = 0) {
    RelaxStack s;
    relax_stack_init(s, 4);
    return ZQconvexrelaxEquation(model_, 1, row, 0, 0, s, -1, level);
  }
  const VariableTable &vars() { return model_->instr->vars; }
  int nrows() { return model_->instr->con.nrows; }
};

TEST_F(RelaxModWrap, SameOperandsFoldAndConstantsStay) {
  struct Case {
    const char *name;
    std::vector<int> code;
    const char *after;
  };
  for (const Case &c : {Case{"MOD(x, x)", {V, 0, V, 0, EP_MOD}, "0"},
                        Case{"WRAP(x, x)", {V, 0, V, 0, EP_WRAP}, "x0"}}) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    load({c.code}, {0, 1}, {10, 4});
    ASSERT_EQ(relax(2), 0);
    EXPECT_EQ(con_row(model_, 0), c.after);
    EXPECT_EQ(nrows(), 1);
    EXPECT_EQ(vars().count, 2);
  }
  TearDown(), SetUp();
  load({{N, 0, N, 1, EP_MOD, V, 0, EP_PLUS}}, {0, 1}, {10, 4}, {5, 3});
  const std::string before = con_row(model_, 0);
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(con_row(model_, 0), before);
  EXPECT_EQ(vars().count, 2);
}

TEST_F(RelaxModWrap, DefiningRowIsWrittenOnceAndReused) {
  load({{V, 0, V, 1, EP_MOD}, {V, 0, V, 1, EP_MOD, V, 0, EP_PLUS}}, {0, 1}, {10, 4});
  ASSERT_EQ(relax(1, 0), 0);
  ASSERT_EQ(nrows(), 3);
  EXPECT_EQ(vars().count, 3);
  const std::string def = con_row(model_, 2);  // x0 x1 MOD x2 -
  EXPECT_EQ(def.substr(0, 6), "x0 x1 ");
  EXPECT_EQ(def.substr(def.size() - 5), " x2 -");
  EXPECT_EQ(std::count(def.begin(), def.end(), ' '), 4);
  ASSERT_EQ(relax(1, 1), 0);
  EXPECT_EQ(nrows(), 3);
  EXPECT_EQ(vars().count, 3);
  EXPECT_EQ(con_row(model_, 1), "x2 x0 +");
}

// MOD(x, 3), x in [0, 10]: q = x/3, f = INT(q), p = 3 f (not relaxed: a
// constant times a variable), then x - p - w = 0.
TEST_F(RelaxModWrap, RelaxingPassDecomposesMod) {
  load({{V, 0, N, 0, EP_MOD}}, {0}, {10}, {3});
  ASSERT_EQ(relax(2), 0);
  EXPECT_EQ(con_row(model_, 0), "x1");
  int product_rows = 0, last = nrows() - 1;
  for (int r = 1; r < nrows(); ++r)
    product_rows += con_row(model_, r).find("3 x") == 0 && con_row(model_, r).find(" * ") != std::string::npos;
  EXPECT_EQ(product_rows, 1);
  const std::string tail = con_row(model_, last);
  EXPECT_EQ(tail.substr(0, 3), "x0 ");
  EXPECT_EQ(tail.substr(tail.size() - 4), "x1 -");
  EXPECT_EQ(model_->instr->con.type[last], 'E');
  // every decomposition row holds at points of the graph where the rows are identities
  // (the relaxed rows name further auxiliaries, so only the final row is checked here)
  for (double x : {0.0, 2.5, 3.0, 7.9, 10.0}) {
    std::vector<double> pt(vars().start.begin(), vars().start.begin() + vars().count);
    const double w = std::fmod(x, 3.0);
    pt[0] = x, pt[1] = w;
    const int p = model_->instr->con.code[model_->instr->con.start[last] + 3];
    pt[p] = x - w;
    EXPECT_TRUE(tarvo_test::row_holds(model_, last, pt, 1e-12));
  }
}

TEST_F(RelaxModWrap, BoundsAtTheLimitStillGetRowsBeyondItNone) {
  for (auto [up, rows] : {std::pair{1e10, true}, {2e10, false}}) {
    TearDown(), SetUp();
    load({{V, 0, N, 0, EP_WRAP}}, {1}, {up}, {7});
    ASSERT_EQ(relax(2), 0);
    EXPECT_EQ(nrows() > 1, rows) << up;
  }
}

TEST_F(RelaxModWrap, LookUpFindsAnEarlierDefiningRow) {
  load({{V, 0, V, 1, EP_MULTIPLY, V, 2, EP_MINUS}, {V, 0, V, 1, EP_MULTIPLY, V, 2, EP_PLUS}},
       {0, 0, 0}, {1, 1, 1});
  const Instruction &st = *model_->instr;
  const int frag[] = {V, 0, V, 1, EP_MULTIPLY};
  int var = 7;
  EXPECT_EQ(look_up_rpexp(st.nums, st.reserved, st.strs, st.con, frag, 0, 5, &var), 0);
  EXPECT_EQ(var, 2);
  Lists none;  // the same fragment before "w +" only: no match
  TearDown(), SetUp();
  load({{V, 0, V, 1, EP_MULTIPLY, V, 2, EP_PLUS}}, {0, 0, 0}, {1, 1, 1});
  const Instruction &st2 = *model_->instr;
  EXPECT_EQ(look_up_rpexp(st2.nums, st2.reserved, st2.strs, st2.con, frag, 0, 5, &var), 0);
  EXPECT_EQ(var, -1);
}

}  // namespace
