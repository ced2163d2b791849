// Conversion of linear, quadratic and cone data into instruction lists: the
// code of each row, the number table, the cone rows and their quadratic
// terms, and refusals that leave the model as it was.
#include <gtest/gtest.h>

#include <vector>

#include "common/env_model_fixture.h"
#include "instruct/instruct.h"
#include "tarvo.h"

namespace {

using tarvo_test::EnvModelTest;

constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;

std::vector<int> row_code(const Equation &e, int r) {
  return std::vector<int>(e.code.begin() + e.start[r], e.code.begin() + e.end[r]);
}

class ConvertLp : public EnvModelTest {
 protected:
  // min 2x - y + 3 s.t. -x <= 5, (empty) = 4, x + y >= 1; x, y in [0, 10].
  void load(double lb0 = 0) {
    const double cost[] = {2, -1}, rhs[] = {5, 4, 1}, lb[] = {lb0, 0}, ub[] = {10, 10};
    const int beg[] = {0, 2, 3}, rows[] = {0, 2, 2};
    const double val[] = {-1, 1, 1};
    ASSERT_EQ(ZQloadLPData(model_, 3, 2, 1, 3.0, cost, rhs, "LEG", 3, beg, nullptr, val, rows, lb,
                           ub),
              0);
  }
};

TEST_F(ConvertLp, RowsComputeTheirTermsLessTheRightHandSide) {
  load();
  ASSERT_EQ(ZQloadData2Inst(model_), 0);
  ASSERT_NE(model_->instr, nullptr);
  EXPECT_EQ(model_->has_instructions, 1);
  const Instruction &st = *model_->instr;
  // Numbers: 2 (objective), 3 (constant), 5, 4 (right-hand sides), 1 (third row).
  ASSERT_GE(st.nums.count, 4);
  EXPECT_EQ(st.nums.values[0], 2);
  EXPECT_EQ(st.nums.values[1], 3);
  EXPECT_EQ(row_code(st.obj, 0),
            (std::vector<int>{V, 0, N, 0, EP_MULTIPLY, V, 1, EP_MINUS, N, 1, EP_PLUS}));
  EXPECT_EQ(st.obj.type[0], 'L');
  EXPECT_EQ(row_code(st.con, 0), (std::vector<int>{V, 0, EP_NEGATE, N, 2, EP_MINUS}));
  EXPECT_EQ(row_code(st.con, 1), (std::vector<int>{N, 3, EP_NEGATE}));
  EXPECT_EQ(row_code(st.con, 2), (std::vector<int>{V, 0, V, 1, EP_PLUS, N, 4, EP_MINUS}));
  EXPECT_EQ(std::string(st.con.type.begin(), st.con.type.begin() + 3), "LEG");
  EXPECT_EQ(st.vars.ub[1], 10);
}

TEST_F(ConvertLp, EmptyObjectiveIsTheConstantZero) {
  const double rhs[] = {1}, lb[] = {0}, ub[] = {1};
  const int beg[] = {0, 1}, rows[] = {0};
  const double val[] = {1}, cost[] = {0};
  ASSERT_EQ(ZQloadLPData(model_, 1, 1, -1, 0.0, cost, rhs, "L", 1, beg, nullptr, val, rows, lb, ub),
            0);
  ASSERT_EQ(ZQloadData2Inst(model_), 0);
  EXPECT_EQ(row_code(model_->instr->obj, 0), (std::vector<int>{N, -8}));
  EXPECT_EQ(model_->instr->obj.type[0], 'G');
}

TEST_F(ConvertLp, DiagonalQuadraticTermIsHalved) {
  load();
  const int qr[] = {-1}, q1[] = {0}, q2[] = {0};
  const double qv[] = {4};
  ASSERT_EQ(ZQloadQCData(model_, 1, qr, q1, q2, qv), 0);
  ASSERT_EQ(ZQloadData2Inst(model_), 0);
  const Instruction &st = *model_->instr;
  const std::vector<int> obj = row_code(st.obj, 0);
  // After the linear terms (7 words): x x * 2 * +
  const std::vector<int> quad(obj.begin() + 8, obj.begin() + 16);
  EXPECT_EQ(quad, (std::vector<int>{V, 0, V, 0, EP_MULTIPLY, N, quad[6], EP_MULTIPLY}));
  EXPECT_EQ(st.nums.values[quad[6]], 2);
  EXPECT_EQ(st.nl_var[0], 1);
}

TEST_F(ConvertLp, ConesBecomeRowsAndKeepTheModelsQuadraticTerms) {
  // t >= ||(x, y)||, then a rotated cone (u, v; w); objective t^2 kept.
  const double cost[] = {1, 0, 0, 0, 0, 0}, lb[] = {0, -5, -5, 0, 0, 0}, ub[] = {10, 5, 5, 5, 5, 5};
  const int beg[] = {0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(ZQloadLPData(model_, 0, 6, 1, 0.0, cost, nullptr, "", 0, beg, nullptr, nullptr,
                         nullptr, lb, ub),
            0);
  const int qr[] = {-1}, q1[] = {0}, q2[] = {0};
  const double qv[] = {2};
  ASSERT_EQ(ZQloadQCData(model_, 1, qr, q1, q2, qv), 0);
  const int cbeg[] = {0, 3, 6}, ccols[] = {0, 1, 2, 3, 4, 5};
  ASSERT_EQ(ZQloadConeData(model_, 2, "QR", nullptr, cbeg, ccols), 0);
  ASSERT_EQ(ZQloadData2Inst(model_), 0);
  const Instruction &st = *model_->instr;
  ASSERT_EQ(st.con.nrows, 2);
  EXPECT_EQ(row_code(st.con, 0), (std::vector<int>{V, 0, EP_SQR, EP_NEGATE, V, 1, EP_SQR, EP_PLUS,
                                                   V, 2, EP_SQR, EP_PLUS}));
  const std::vector<int> rot = row_code(st.con, 1);
  EXPECT_EQ(std::vector<int>(rot.begin(), rot.begin() + 5), (std::vector<int>{V, 3, V, 4, EP_MULTIPLY}));
  EXPECT_EQ(st.nums.values[rot[6]], -2);
  EXPECT_EQ(st.con.type[0], 'L');
  EXPECT_EQ(st.con.props[0], 5);
  ASSERT_EQ(st.special.size(), 2u);
  EXPECT_EQ(st.special[1].cols, (std::vector<int>{3, 4, 5}));
  // The model: two empty rows, no cones, quadratic terms of the objective and both cones.
  EXPECT_EQ(model_->ncons, 2);
  EXPECT_EQ(model_->ncones, 0);
  EXPECT_EQ(model_->nqc_nnz, 1 + 3 + 2);
}

// The conversion gives the model a zeroed per-variable nonlinear-variable
// list; a model copy carries its own copy of the list, which outlives the
// source, and clearing the model releases it.
TEST_F(ConvertLp, NonlinearVariableListIsZeroedCopiedAndReleased) {
  load();
  model_->nnonlin_vars = 3;
  ASSERT_EQ(ZQloadData2Inst(model_), 0);
  ASSERT_NE(model_->nlp_var_list, nullptr);
  ASSERT_EQ(model_->nlp_var_list_len, 2);
  EXPECT_EQ(model_->nlp_var_list[0], 0);
  EXPECT_EQ(model_->nlp_var_list[1], 0);
  EXPECT_EQ(model_->nnonlin_vars, 0);
  model_->nlp_var_list[1] = 7;  // as a later pass would mark it

  int rc = 0;
  ZQmodel *copy = ZQcopyModel(model_, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_NE(copy, nullptr);
  ZQclearModel(model_);
  EXPECT_EQ(model_->nlp_var_list, nullptr);
  EXPECT_EQ(model_->nlp_var_list_len, 0);
  ASSERT_NE(copy->nlp_var_list, nullptr);
  ASSERT_EQ(copy->nlp_var_list_len, 2);
  EXPECT_EQ(copy->nlp_var_list[0], 0);
  EXPECT_EQ(copy->nlp_var_list[1], 7);
  ZQdeleteModel(&copy);
}

TEST_F(ConvertLp, RefusalsLeaveTheModelAsItWas) {
  load(11);  // lower bound above the upper bound
  EXPECT_EQ(ZQloadData2Inst(model_), ZQERR_INSTRUCTION_BOUND_CONFLICT);
  EXPECT_EQ(model_->has_instructions, 0);
  EXPECT_EQ(model_->instr, nullptr);
  EXPECT_EQ(model_->nlp_var_list, nullptr);

  int rc = 0;
  ZQmodel *m2 = ZQcreateModel(env_, &rc);
  const double cost[] = {0, 0, 0}, lb[] = {0, 0, 0}, ub[] = {1, 1, 1}, alpha[] = {0.5};
  const int beg[] = {0, 0, 0, 0}, cbeg[] = {0, 3}, ccols[] = {0, 1, 2};
  ASSERT_EQ(ZQloadLPData(m2, 0, 3, 1, 0.0, cost, nullptr, "", 0, beg, nullptr, nullptr, nullptr,
                         lb, ub),
            0);
  ASSERT_EQ(ZQloadConeData(m2, 1, "P", alpha, cbeg, ccols), 0);
  EXPECT_EQ(ZQloadData2Inst(m2), ZQERR_NOT_SUPPORTED);
  EXPECT_EQ(m2->ncones, 1);
  EXPECT_EQ(m2->ncons, 0);
  EXPECT_EQ(m2->instr, nullptr);
  ZQdeleteModel(&m2);
}

}  // namespace
