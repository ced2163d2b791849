// The repeated-code look-up: which fragments count as the same code
// (erased words, numbers by value, the square and square-root short forms,
// vector pushes), which defining rows are searched, and the lifted model's
// answer by position, given only when the fragment closes its own row.
#include <gtest/gtest.h>

#include <vector>

#include "global/reform/global_rows.h"
#include "relax_fixture.h"

namespace {

constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;

TEST(RepeatedCode, FragmentsCompareAsCode) {
  NumberTable nums;
  nums.values = {2, 0.5, 0, 3, 1};
  nums.count = 5;
  const double reserved[5] = {1e5, 1e-6, 1e30, 1e15, 5e-15};
  StringTable strs;
  struct Case {
    const char *name;
    std::vector<int> a, b;
    int same;
  };
  const std::vector<Case> cases = {
      {"erased words in other places", {V, 0, 0, 0, V, 1, EP_PLUS}, {V, 0, V, 1, 0, EP_PLUS}, 1},
      {"square as a power of 2", {V, 0, EP_SQR}, {V, 0, N, 0, EP_POWER}, 1},
      {"power of 2 as a square", {V, 0, N, 0, EP_POWER}, {V, 0, EP_SQR}, 1},
      {"square root as a power of 0.5", {V, 0, EP_SQRT}, {V, 0, N, 1, EP_POWER}, 1},
      {"power of 3 is no square", {V, 0, N, 3, EP_POWER}, {V, 0, EP_SQR}, 0},
      {"a stored zero equals operand -8", {V, 0, N, 2, EP_PLUS}, {V, 0, N, -8, EP_PLUS}, 1},
      {"a stored one equals operand -6", {N, 4}, {N, -6}, 1},
      {"other variables", {V, 0, EP_EXP}, {V, 1, EP_EXP}, 0},
      {"other operators", {V, 0, EP_EXP}, {V, 0, EP_LN}, 0},
      {"longer fragment", {V, 0, EP_EXP}, {V, 0, EP_EXP, EP_EXP}, 0},
      {"vector counts differ", {EP_VPUSH_VAR, 2, 0, 1}, {EP_VPUSH_VAR, 1, 0}, 0},
      {"vector element differs", {EP_VPUSH_VAR, 2, 0, 1}, {EP_VPUSH_VAR, 2, 0, 2}, 0},
      {"vector equal", {EP_VPUSH_VAR, 2, 0, 1}, {EP_VPUSH_VAR, 2, 0, 1}, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(compare_rpkod(nums, reserved, strs, c.a.data(), c.b.data(), 0,
                            static_cast<int>(c.b.size()), 0, static_cast<int>(c.a.size())),
              c.same)
        << c.name;
  }
}

class RepeatedCodeSearch : public tarvo_test::ListsTest {
 protected:
  // Objective EXP(x0); constraint rows as given; x0, x1, x2, x3 in [0, 1].
  void load(const std::vector<std::vector<int>> &rows) {
    tarvo_test::Lists l;
    l.nvars = 4, l.lb = {0, 0, 0, 0}, l.ub = {1, 1, 1, 1};
    l.objective().x(0).op(EP_EXP);
    for (const auto &r : rows) l.constraint('E').words({}), l.cons.back() = r;
    ASSERT_EQ(l.load(model_), 0);
  }
  // The variable the look-up gives the code [b, e) of the objective.
  int find(int first_row, int atomic_rows = 0, int *whole = nullptr) {
    global_rows *g = global_rows_get(model_);
    g->first_search_row = first_row, g->atomic_rows = atomic_rows;
    const Instruction &st = *model_->instr;
    int w = -1, at = 0;
    double lo = 0, hi = 0;
    look_up_rpkod(model_, st.obj, st.con, st.vars, st.obj.start[0], st.obj.end[0], -1, &w, &lo,
                  &hi, &at);
    if (whole) *whole = at;
    return w;
  }
};

TEST_F(RepeatedCodeSearch, SearchesDefiningRowsFromTheFirstSearchableRow) {
  load({{V, 1, V, 2, EP_PLUS, N, -6, EP_MINUS},
        {V, 0, EP_EXP, V, 2, EP_MINUS},
        {V, 0, EP_EXP, V, 3, EP_MINUS}});
  EXPECT_EQ(find(0), -1);  // the search is off
  EXPECT_EQ(find(1), 2);   // the lower row wins
  EXPECT_EQ(find(3), -1);  // rows before the first searchable one are never read
  model_->instr->con.flags[1] = 2;  // a copied row is never offered
  EXPECT_EQ(find(1), 3);
  model_->instr->con.type[2] = 'L';  // the row type is not looked at
  EXPECT_EQ(find(1), 3);
}

TEST_F(RepeatedCodeSearch, LiftedModelAnswersByPositionOnlyForARowsOwnLeftSide) {
  load({{V, 0, V, 1, EP_PLUS, N, -6, EP_MINUS},
        {V, 0, EP_EXP, V, 2, EP_MINUS},
        {V, 0, EP_EXP, V, 1, EP_PLUS, V, 3, EP_MINUS}});
  global_rows *g = global_rows_get(model_);
  g->first_search_row = 1, g->atomic_rows = 3;
  const Instruction &st = *model_->instr;
  int w = -1, whole = 0;
  // The left side of row 1: by position, with the whole-row request.
  look_up_rpkod(model_, st.con, st.con, st.vars, st.con.start[1], st.con.start[1] + 3, -1, &w,
                nullptr, nullptr, &whole);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(whole, 1);
  // EXP(x0) inside row 2 is followed by "x1 +", not by its own variable:
  // compared, and found as row 1's fragment, with no whole-row request.
  whole = 0;
  look_up_rpkod(model_, st.con, st.con, st.vars, st.con.start[2], st.con.start[2] + 3, -1, &w,
                nullptr, nullptr, &whole);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(whole, 0);
}

}  // namespace
