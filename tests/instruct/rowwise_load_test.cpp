// Row-wise load of linear models from instruction-list rows: the built
// model's data, the numbers' table entries, the refusals of the status table
// and what a refusal leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/env_model_fixture.h"
#include "instruct/instruct.h"
#include "tarvo.h"

namespace {

using tarvo_test::EnvModelTest;

constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;

class RowwiseLoad : public EnvModelTest {
 protected:
  // Variables x, y (y binary with bounds [0, 2]); numbers 2, 5, 4, 1, -1, 0.
  void begin() {
    const double lb[] = {0, 0}, ub[] = {10, 2};
    ASSERT_EQ(ZQloadLPInstRowWise(model_, 1, 1, 2, "CB", nullptr, nullptr, lb, ub), 0);
    const double vals[] = {2, 5, 4, 1, -1, 0};
    int idx[6] = {-1, -1, -1, -1, -1, -1};
    ASSERT_EQ(ZQaddLRWNumbers(model_, 6, vals, idx), 0);
    for (int k = 0; k < 6; ++k) ASSERT_EQ(idx[k], k);
  }
};

TEST_F(RowwiseLoad, BuildsTheLinearModelOfItsRows) {
  begin();
  // Every value got its own entry, the reserved ones included.
  EXPECT_EQ(model_->instr->nums.count, 6);
  const int obj[] = {V, 0, N, 0, EP_MULTIPLY, N, 1, EP_PLUS};  // 2x + 5
  int r = -1;
  ASSERT_EQ(ZQaddLRWobjective(model_, -1, 8, obj, &r), 0);
  EXPECT_EQ(r, 0);
  const int con[] = {V, 0, V, 1, EP_PLUS, N, 2, EP_MINUS};  // x + y - 4 <= 0
  ASSERT_EQ(ZQaddLRWconstraint(model_, 'L', 8, con, &r), 0);
  EXPECT_EQ(r, 0);
  // The caller's code is not kept.
  EXPECT_TRUE(model_->instr->con.code.empty());
  ASSERT_EQ(ZQbuildLRWModel(model_), 0);
  ASSERT_EQ(model_->nvars, 2);
  ASSERT_EQ(model_->ncons, 1);
  EXPECT_EQ(model_->objsense, -1);
  EXPECT_EQ(model_->objconst, 5);
  EXPECT_EQ(model_->cost[0], 2);
  EXPECT_EQ(model_->cost[1], 0);
  EXPECT_EQ(model_->rhs[0], 4);
  EXPECT_EQ(model_->contype[0], 'L');
  EXPECT_EQ(model_->acol_beg[2] - model_->acol_beg[0], 2);
  // A binary whose bounds are not [0, 1] is loaded as a general integer.
  EXPECT_EQ(model_->vartype[1], 'I');
  // A second build finds the model loaded.
  EXPECT_EQ(ZQbuildLRWModel(model_), ZQERR_MODEL_ALREADY_LOADED);
}

TEST_F(RowwiseLoad, BeginRefusals) {
  const double lb[] = {5}, ub[] = {3};
  struct Case {
    int ncons, nobjs, nvars;
    const double *lb, *ub;
    int rc;
  } cases[] = {
      {1, 2, 1, nullptr, nullptr, ZQERR_BAD_INSTRUCTION_COUNT},
      {0, 1, 1, nullptr, nullptr, ZQERR_BAD_INSTRUCTION_COUNT},
      {1, 1, 0, nullptr, nullptr, ZQERR_BAD_INSTRUCTION_COUNT},
      {1, 1, 1, lb, ub, ZQERR_INSTRUCTION_BOUND_CONFLICT},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ZQloadLPInstRowWise(model_, c.ncons, c.nobjs, c.nvars, nullptr, nullptr, nullptr,
                                  c.lb, c.ub),
              c.rc);
    EXPECT_EQ(model_->instr, nullptr) << "a failed begin leaves no store";
  }
  EXPECT_EQ(ZQloadLPInstRowWise(nullptr, 1, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
  const int code[] = {V, 0};
  EXPECT_EQ(ZQaddLRWconstraint(model_, 'L', 2, code, nullptr), ZQERR_MODEL_NOT_LOADED);
  EXPECT_EQ(ZQbuildLRWModel(model_), ZQERR_MODEL_NOT_LOADED);
}

TEST_F(RowwiseLoad, RowRefusals) {
  begin();
  const int xy[] = {V, 0, V, 1, EP_MULTIPLY};
  const int x[] = {V, 0};
  EXPECT_EQ(ZQaddLRWconstraint(model_, 'X', 2, x, nullptr), ZQERR_BAD_CONSTRAINT_TYPE);
  EXPECT_EQ(ZQaddLRWobjective(model_, 1, 0, x, nullptr), ZQERR_BAD_INSTRUCTION_COUNT);
  EXPECT_EQ(ZQaddLRWobjective(model_, 1, 2, nullptr, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQaddLRWobjective(model_, 1, 5, xy, nullptr), ZQERR_MODEL_NOT_LINEAR);
  // The objective row was used up, and there is room for one constraint only.
  EXPECT_EQ(ZQaddLRWobjective(model_, 1, 2, x, nullptr), ZQERR_BAD_INSTRUCTION_COUNT);
  EXPECT_EQ(ZQaddLRWconstraint(model_, 'L', 2, x, nullptr), ZQERR_BAD_INSTRUCTION_COUNT);
  const int bad[] = {V, 0, EP_PLUS};
  int err = 0;
  ZQmodel *other = ZQcreateModel(env_, &err);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(ZQloadLPInstRowWise(other, 2, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ZQaddLRWconstraint(other, 'E', 3, bad, nullptr), ZQERR_INSTRUCTION_SYNTAX);
  EXPECT_EQ(other->instr->error_row, 0);
  ASSERT_EQ(ZQaddLRWobjective(other, 1, 2, x, nullptr), 0);
  // Fewer constraint rows than declared: the build fails and drops the store.
  EXPECT_EQ(ZQbuildLRWModel(other), ZQERR_BAD_MODEL);
  EXPECT_EQ(other->instr, nullptr);
  EXPECT_EQ(other->nvars, 0);
  ZQdeleteModel(&other);
}

TEST_F(RowwiseLoad, BuiltModelSolvesToItsOptimum) {
  // max x + y s.t. x + 2y <= 4, 3x + y <= 6; optimum 2.8 at (1.6, 1.2).
  const double lb[] = {0, 0};
  ASSERT_EQ(ZQloadLPInstRowWise(model_, 2, 1, 2, nullptr, nullptr, nullptr, lb, nullptr), 0);
  const double vals[] = {2, 4, 3, 6};
  ASSERT_EQ(ZQaddLRWNumbers(model_, 4, vals, nullptr), 0);
  const int obj[] = {V, 0, V, 1, EP_PLUS};
  const int c1[] = {V, 0, V, 1, N, 0, EP_MULTIPLY, EP_PLUS, N, 1, EP_MINUS};
  const int c2[] = {N, 2, V, 0, EP_MULTIPLY, V, 1, EP_PLUS, N, 3, EP_MINUS};
  ASSERT_EQ(ZQaddLRWobjective(model_, -1, 5, obj, nullptr), 0);
  ASSERT_EQ(ZQaddLRWconstraint(model_, 'L', 11, c1, nullptr), 0);
  ASSERT_EQ(ZQaddLRWconstraint(model_, 'L', 11, c2, nullptr), 0);
  ASSERT_EQ(ZQbuildLRWModel(model_), 0);
  int status = 0;
  ASSERT_EQ(ZQoptimize(model_, 0, &status), 0);
  double obj_val = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj_val), 0);
  EXPECT_NEAR(obj_val, 2.8, 1e-9);
}

}  // namespace
