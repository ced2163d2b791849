// Coefficient events of the linear form of an instruction-list model: a
// discrete parameter s with W = 2 s + 1 becomes an event on that
// coefficient with the evaluated values and the same probabilities; a
// coefficient whose evaluation fails ends the translation with its error;
// events that are neither discrete nor block are refused. The expression
// model (one 'E' row per listed coefficient, over the instruction model's
// numbers) and the linear model are built by hand, as the linear-SP build
// of the decomposition layer would make them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "instruct/instruct.h"
#include "instruct/store.h"
#include "stoch/linear_sp.h"
#include "stoch/stoch_fixture.h"

namespace {

// r2: (2 s + 1) y + x >= 4, with `op` applied to the coefficient first.
std::string core_text(const char *op) {
  return std::string(
             "BEGINMODEL sp\n"
             "VARIABLES\n"
             " x 0 0 10 C\n"
             " y 0 0 10 C\n"
             "OBJECTIVES\n"
             " cost MINIMIZE\n"
             "  EP_PUSH_VAR x\n"
             "  EP_PUSH_VAR y\n"
             "  EP_PLUS\n"
             "CONSTRAINTS\n"
             " r1 G\n"
             "  EP_PUSH_VAR x\n"
             "  EP_PUSH_NUM 1\n"
             "  EP_MINUS\n"
             " r2 G\n"
             "  EP_PUSH_NUM 2\n"
             "  EP_PUSH_SPAR s\n"
             "  EP_MULTIPLY\n"
             "  EP_PUSH_NUM 1\n"
             "  EP_PLUS\n") +
         op +
         "  EP_PUSH_VAR y\n"
         "  EP_MULTIPLY\n"
         "  EP_PUSH_VAR x\n"
         "  EP_PLUS\n"
         "  EP_PUSH_NUM 4\n"
         "  EP_MINUS\n"
         "ENDMODEL\n";
}

const char *kTime = "TIME sp\nPERIODS IMPLICIT\n x r1 T1\n y r2 T2\nSPARS\n s T2 3.0\nENDATA\n";

class LinearSp : public stoch_test::StochTest {
 protected:
  void TearDown() override {
    ZQdeleteModel(&expr_);
    ZQdeleteModel(&linear_);
    for (const std::string &p : paths_) std::remove(p.c_str());
    StochTest::TearDown();
  }
  std::string file(const std::string &suffix, const std::string &text) {
    const std::string p = ::testing::TempDir() + "linsp_" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
    std::ofstream(p, std::ios::binary) << text;
    paths_.push_back(p);
    return p;
  }
  // Reads the instruction model with the given events and lists its
  // parameter-dependent coefficients.
  void read(const char *op, const std::string &stoc) {
    const std::string c = file(".mpi", core_text(op)), t = file(".tim", kTime), s = file(".sto", stoc);
    ASSERT_EQ(ZQreadSMPIFile(model_, c.c_str(), t.c_str(), s.c_str()), 0) << log_;
    ASSERT_EQ(StochLP_setup(model_), 0);
    ASSERT_FALSE(model_->instr->sto.exprs.empty());
  }
  // One 'E' row per coefficient over the instruction model's numbers, with
  // parameter pushes left as pushes of number 0 until the translation
  // points them at outcomes.
  void make_expression_model() {
    const Instruction &st = *model_->instr;
    std::vector<int> code, beg, len;
    for (const StoExpr &e : st.sto.exprs) {
      beg.push_back(static_cast<int>(code.size()));
      for (size_t k = 0; k < e.code.size(); ++k) {
        const bool spar = k + 1 < e.code.size() && e.code[k] == EP_PUSH_SPAR;
        code.push_back(spar ? EP_PUSH_NUM : e.code[k]);
        if (spar) code.push_back(0), ++k;
      }
      len.push_back(static_cast<int>(code.size()) - beg.back());
    }
    const int objbeg = static_cast<int>(code.size());
    code.push_back(EP_PUSH_VAR), code.push_back(0);
    const int rows = static_cast<int>(beg.size());
    std::vector<double> nums(st.nums.values.begin(), st.nums.values.begin() + st.nums.count);
    const std::string types(static_cast<size_t>(rows), 'E');
    const int sense[] = {ZQ_MIN}, vars[] = {0}, objlen[] = {2};
    const double x0[] = {0}, lb[] = {-1}, ub[] = {1};
    int rc = 0;
    expr_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(ZQsetModelIntParameter(expr_, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1), 0);
    ASSERT_EQ(ZQloadInstruct(expr_, rows, 1, 1, static_cast<int>(nums.size()), sense, types.c_str(), "C", code.data(),
                             static_cast<int>(code.size()), vars, nums.data(), x0, &objbeg, objlen, beg.data(),
                             len.data(), lb, ub),
              0);
    // The rows keep the coefficients' code words where the translation
    // expects them.
    for (int k = 0; k < rows; ++k)
      ASSERT_EQ(expr_->instr->con.code[static_cast<size_t>(expr_->instr->con.start[static_cast<size_t>(k)])],
                code[static_cast<size_t>(beg[static_cast<size_t>(k)])]);
  }
  // The linear form: r1: x >= 1 (stage 0), r2: x + 7 y >= 4 (stage 1).
  void make_linear_model() {
    int rc = 0;
    linear_ = ZQcreateModel(env_, &rc);
    std::swap(linear_, model_);
    stoch_test::DenseLp lp;
    lp.m = 2, lp.n = 2;
    lp.a = {1, 0, 1, 7};
    lp.rhs = {1, 4};
    lp.types = "GG";
    lp.cost = {1, 1};
    lp.lb = {0, 0};
    lp.ub = {10, 10};
    ASSERT_EQ(load(lp), 0);
    ASSERT_EQ(staged(2, {0, 1}, {0, 1}), 0) << log_;
    std::swap(linear_, model_);
  }
  int translate() {
    return ZOV_loadSLPEvents(model_->spdata, &linear_->spdata->core, &linear_->spdata->stoc, expr_);
  }
  ZQmodel *expr_ = nullptr, *linear_ = nullptr;
  std::vector<std::string> paths_;
};

TEST_F(LinearSp, DiscreteParameterBecomesACoefficientEvent) {
  read("", "NAME sp\nINDEP DISCRETE\n INST s 1.0 T2 0.4\n INST s 3.0 T2 0.6\nENDATA\n");
  make_expression_model();
  make_linear_model();
  ASSERT_EQ(translate(), 0) << log_;
  int row = -1, col = -1, n = 0;
  double probs[2], values[2];
  ASSERT_EQ(ZQgetDiscreteIndep(linear_, 0, nullptr, nullptr, &row, &col, nullptr, &n, probs, values, nullptr), 0);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 1);
  ASSERT_EQ(n, 2);
  EXPECT_DOUBLE_EQ(values[0], 3.0);
  EXPECT_DOUBLE_EQ(values[1], 7.0);
  EXPECT_DOUBLE_EQ(probs[0], 0.4);
  EXPECT_DOUBLE_EQ(probs[1], 0.6);
  EXPECT_EQ(model_->spdata->linearSpLists, nullptr);
  EXPECT_EQ(ZOV_ModifyWijList2(model_->spdata, nullptr, 0, 0), 0);
  EXPECT_EQ(ZOV_loadSLPEvents(model_->spdata, &linear_->spdata->core, &linear_->spdata->stoc, nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
}

// sqrt(2 s + 1) cannot be evaluated at s = -3: the translation stops with
// the evaluation's error and adds no event.
TEST_F(LinearSp, FailedEvaluationEndsTheTranslation) {
  read("  EP_SQRT\n", "NAME sp\nINDEP DISCRETE\n INST s 4.0 T2 0.5\n INST s -3.0 T2 0.5\nENDATA\n");
  make_expression_model();
  make_linear_model();
  const int rc = translate();
  EXPECT_NE(rc, 0);
  EXPECT_EQ(linear_->spdata->stoc.numEvents, 0);
}

TEST_F(LinearSp, ParametricEventsAreRefused) {
  read("", "NAME sp\nINDEP NORMAL\n INST s 3.0 T2 0.5\nENDATA\n");
  make_expression_model();
  make_linear_model();
  EXPECT_EQ(translate(), ZQERR_NOT_SUPPORTED);
}

}  // namespace
