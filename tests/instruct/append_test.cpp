// Appending variables, numbers, rows and code to a loaded model: the code
// of the extended rows, the re-based number operands, the conversion of a
// model loaded through the linear interface, and refusals that leave the
// model exactly as it was.
#include <gtest/gtest.h>

#include <vector>

#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"
#include "tarvo.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;

std::vector<int> row_code(const Equation &e, int r) {
  if (e.end[r] > static_cast<int>(e.code.size())) return {-1};  // the code was dropped
  return std::vector<int>(e.code.begin() + e.start[r], e.code.begin() + e.end[r]);
}

class Append : public ListsTest {
 protected:
  // min x s.t. x >= 1 (row 0), x + y <= 4 (row 1), y >= 0 (row 2); three numbers.
  // Row-by-row placement keeps the code of the linear model.
  void load() {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1);
    Lists L;
    L.nvars = 2;
    L.lb = {0, 0}, L.ub = {10, 10};
    L.objective().x(0);
    L.constraint('G').x(0).c(1).op(EP_MINUS);
    L.constraint('L').x(0).x(1).op(EP_PLUS).c(4).op(EP_MINUS);
    L.constraint('G').x(1).c(0).op(EP_MINUS);
    ASSERT_EQ(L.load(model_), 0);
    ASSERT_EQ(model_->instr->nums.count, 3);
  }
  int add(int ncons, int nobjs, int nvars, const std::vector<int> &code,
          const std::vector<double> &nums, const int *targets, const char *types,
          const std::vector<int> &conbeg, const std::vector<int> &conlen,
          const std::vector<int> &objbeg = {}, const std::vector<int> &objlen = {},
          const int *sense = nullptr) {
    return ZQaddInstruct(model_, ncons, nobjs, nvars, static_cast<int>(nums.size()), sense, types,
                         nullptr, code.data(), static_cast<int>(code.size()), targets, nums.data(),
                         nullptr, objbeg.data(), objlen.data(), conbeg.data(), conlen.data(),
                         nullptr, nullptr);
  }
};

TEST_F(Append, NewRowGetsItsNumbersRebased) {
  load();
  // New row x + 2 >= 0 with its own number 0 (= 2.0).
  ASSERT_EQ(add(1, 0, 0, {V, 0, N, 0, EP_PLUS}, {2.0}, nullptr, "G", {0}, {5}), 0);
  const Instruction &st = *model_->instr;
  ASSERT_EQ(st.con.nrows, 4);
  EXPECT_EQ(row_code(st.con, 3), (std::vector<int>{V, 0, N, 3, EP_PLUS}));
  EXPECT_EQ(st.nums.values[3], 2.0);
  EXPECT_EQ(model_->ncons, 4);
  EXPECT_EQ(model_->rhs[3], -2.0);
}

TEST_F(Append, PiecesExtendTheirTargetRowsOnly) {
  load();
  const Instruction before = *model_->instr;
  // Two pieces (y and x) both for row 0; objective piece y with sense -1.
  const int targets[] = {0, 0};
  const int sense = -1;
  ASSERT_EQ(
      add(2, 1, 0, {V, 1, V, 0, V, 1}, {}, targets, nullptr, {0, 2}, {2, 2}, {4}, {2}, &sense), 0);
  const Instruction &st = *model_->instr;
  ASSERT_EQ(st.con.nrows, 3);
  EXPECT_EQ(row_code(st.con, 0),
            (std::vector<int>{V, 0, N, 0, EP_MINUS, V, 1, EP_PLUS, V, 0, EP_PLUS}));
  EXPECT_EQ(row_code(st.con, 1), row_code(before.con, 1));
  EXPECT_EQ(row_code(st.con, 2), row_code(before.con, 2));
  EXPECT_EQ(row_code(st.obj, 0), (std::vector<int>{V, 0, V, 1, EP_PLUS}));
  EXPECT_EQ(st.obj.type[0], 'G');
  EXPECT_EQ(model_->objsense, -1);
}

TEST_F(Append, NewVariablesJoinTheModel) {
  load();
  // z (index 2) appended with bounds [0, 3]; row z - x <= 0 new.
  const double lb[] = {0}, ub[] = {3};
  const std::vector<int> code = {V, 2, V, 0, EP_MINUS};
  const int beg[] = {0}, len[] = {5};
  ASSERT_EQ(ZQaddInstruct(model_, 1, 0, 1, 0, nullptr, "L", "I", code.data(), 5, nullptr, nullptr,
                          nullptr, nullptr, nullptr, beg, len, lb, ub),
            0);
  ASSERT_EQ(model_->nvars, 3);
  EXPECT_EQ(model_->ub[2], 3);
  EXPECT_EQ(model_->vartype[2], 'I');
  EXPECT_EQ(model_->instr->vars.start[2], 1.5);
}

TEST_F(Append, RefusalsLeaveTheModelAsItWas) {
  load();
  const std::vector<int> before = row_code(model_->instr->con, 0);
  const int past[] = {3}, below[] = {-2};
  struct Case {
    const char *what;
    std::vector<int> code;
    const int *targets;
    std::vector<int> beg, len;
    int rc;
  } cases[] = {
      {"target = row count", {V, 1}, past, {0}, {2}, ZQERR_INDEX_OUT_OF_RANGE},
      {"target below -1", {V, 1}, below, {0}, {2}, ZQERR_INDEX_OUT_OF_RANGE},
      {"piece past the code", {V, 1}, nullptr, {1}, {2}, ZQERR_INSTRUCTION_TOO_SHORT},
      {"empty piece", {V, 1}, nullptr, {0}, {0}, ZQERR_INSTRUCTION_SYNTAX},
      {"operator short of operands", {V, 1, EP_PLUS}, nullptr, {0}, {3}, ZQERR_INSTRUCTION_SYNTAX},
      {"variable out of range", {V, 7}, nullptr, {0}, {2}, ZQERR_INSTRUCTION_SYNTAX},
      {"number out of range", {N, 0}, nullptr, {0}, {2}, ZQERR_INSTRUCTION_SYNTAX},
      {"two values left", {V, 0, V, 1}, nullptr, {0}, {4}, ZQERR_INSTRUCTION_SYNTAX},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(add(1, 0, 0, c.code, {}, c.targets, "G", c.beg, c.len), c.rc) << c.what;
    ASSERT_NE(model_->instr, nullptr) << c.what;
    EXPECT_EQ(model_->ncons, 3) << c.what;
    EXPECT_EQ(model_->has_instructions, 1) << c.what;
    EXPECT_EQ(row_code(model_->instr->con, 0), before) << c.what;
  }
  // An empty objective piece is refused too.
  EXPECT_EQ(add(0, 1, 0, {V, 0}, {}, nullptr, nullptr, {}, {}, {0}, {0}), ZQERR_INSTRUCTION_SYNTAX);
  const int bad_sense = 2;
  EXPECT_EQ(add(0, 1, 0, {V, 0}, {}, nullptr, nullptr, {}, {}, {0}, {2}, &bad_sense),
            ZQERR_BAD_OBJECTIVE_SENSE);
  EXPECT_EQ(model_->objsense, 1);
  // Nothing to do: numbers alone are not added.
  EXPECT_EQ(add(0, 0, 0, {}, {1, 2, 3, 4, 5}, nullptr, nullptr, {}, {}), 0);
  EXPECT_EQ(model_->instr->nums.count, 3);
}

TEST_F(Append, FailedRebuildLeavesTheModelUnloadedWithoutStore) {
  load();
  // The piece passes every check of the arguments but pushes a string of a
  // model without strings, which the reload refuses.
  const int rc = add(1, 0, 0, {EP_PUSH_STR, 0, V, 0, EP_PLUS}, {}, nullptr, "G", {0}, {5});
  EXPECT_NE(rc, 0);
  EXPECT_EQ(model_->instr, nullptr);
  EXPECT_EQ(model_->status, ZQ_STATUS_UNLOADED);
  EXPECT_EQ(model_->has_instructions, 0);
}

TEST_F(Append, UnloadedModelAndConesAreRefused) {
  const std::vector<int> code = {V, 0};
  EXPECT_EQ(add(1, 0, 0, code, {}, nullptr, "G", {0}, {2}), ZQERR_MODEL_NOT_LOADED);
  const double cost[] = {0, 0, 1}, rhs[] = {1}, lb[] = {0, 0, 0};
  const int beg[] = {0, 1, 1, 1}, rows[] = {0};
  const double val[] = {1};
  ASSERT_EQ(
      ZQloadLPData(model_, 1, 3, 1, 0, cost, rhs, "G", 1, beg, nullptr, val, rows, lb, nullptr), 0);
  const int cbeg[] = {0, 3}, ccols[] = {2, 0, 1};
  ASSERT_EQ(ZQloadConeData(model_, 1, "Q", nullptr, cbeg, ccols), 0);
  EXPECT_EQ(add(1, 0, 0, code, {}, nullptr, "G", {0}, {2}), ZQERR_NOT_SUPPORTED);
  EXPECT_EQ(model_->instr, nullptr);
}

TEST_F(Append, LinearModelIsConvertedAndSolves) {
  // min x + y s.t. x >= 1; then the row y >= 2 appended as code.
  const double cost[] = {1, 1}, rhs[] = {1}, lb[] = {0, 0}, ub[] = {10, 10};
  const int beg[] = {0, 1, 1}, rows[] = {0};
  const double val[] = {1};
  ASSERT_EQ(ZQloadLPData(model_, 1, 2, 1, 0, cost, rhs, "G", 1, beg, nullptr, val, rows, lb, ub),
            0);
  ASSERT_EQ(add(1, 0, 0, {V, 1, N, 0, EP_MINUS}, {2.0}, nullptr, "G", {0}, {5}), 0);
  EXPECT_EQ(model_->instr_origin, 1);
  ASSERT_EQ(model_->ncons, 2);
  int status = 0;
  ASSERT_EQ(ZQoptimize(model_, 0, &status), 0);
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
  EXPECT_NEAR(obj, 3.0, 1e-9);
}

}  // namespace
