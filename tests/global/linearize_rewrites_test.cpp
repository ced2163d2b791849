// The single rewrites of the linearization as they leave the store: the
// variables (types and bounds) and rows each adds, the folds that add
// nothing, and the cases that must be left alone. Models are loaded with
// ZQ_IPARAM_NLP_LINEARZ 3 (or 1, then linearized by the exported entry).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"

namespace {

using tarvo_test::Lists;

class LinearizeRewrites : public tarvo_test::EnvModelTest {
 protected:
  // Loads constraint row 0 "f(x) - 100 <= 0" (objective: x0) at a level.
  void load(const std::function<void(Lists &)> &f, std::vector<double> lb, std::vector<double> ub,
            std::string types = "", int linearz = 3, std::vector<double> start = {}) {
    if (model_) ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARZ, linearz);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CONVEXRELAX, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
    Lists l;
    l.nvars = static_cast<int>(lb.size());
    l.lb = lb, l.ub = ub, l.vartypes = types, l.start = start;
    l.objective().x(0);
    l.constraint('L');
    f(l);
    l.c(100).op(EP_MINUS);
    nvars_ = l.nvars, ncons_ = 1;
    ASSERT_EQ(l.load(model_), 0);
  }
  const VariableTable &vars() const { return model_->instr->vars; }
  int cols_added() const { return vars().count - nvars_; }
  int rows_added() const { return model_->instr->con.nrows - ncons_; }
  // Type and bounds of added variable k.
  std::string var(int k) const {
    const size_t j = static_cast<size_t>(nvars_ + k);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%c[%g,%g]", vars().types[j], vars().lb[j], vars().ub[j]);
    return buf;
  }
  int nvars_ = 0, ncons_ = 0;
};

TEST_F(LinearizeRewrites, AddedColumnsAndRowsPerOperator) {
  const struct {
    const char *name;
    std::function<void(Lists &)> f;
    std::vector<double> lb, ub;
    const char *types;
    int cols, rows;
  } cases[] = {
      {"AND of two binaries", [](Lists &l) { l.x(0).x(1).op(EP_AND); }, {0, 0}, {1, 1}, "BB", 1, 3},
      {"IF of a continuous condition", [](Lists &l) { l.x(0).x(1).x(2).op(EP_IF); },
       {-3, 0, 0}, {4, 5, 5}, "", 6, 12},
      {"FLOOR of a non-negative range", [](Lists &l) { l.x(0).op(EP_FLOOR); }, {2.5}, {7.2}, "", 1, 2},
      {"FLOOR of a mixed range", [](Lists &l) { l.x(0).op(EP_FLOOR); }, {-3.5}, {2.5}, "", 3, 7},
      {"INT", [](Lists &l) { l.x(0).op(EP_INT); }, {-3}, {3}, "", 1, 2},
      {"NOT", [](Lists &l) { l.x(0).op(EP_NOT); }, {-3}, {5}, "", 4, 4},
      {"SIGN", [](Lists &l) { l.x(0).op(EP_SIGN); }, {0}, {5}, "", 5, 7},
      {"ABS of a non-negative range", [](Lists &l) { l.x(0).op(EP_ABS); }, {1}, {4}, "", 0, 0},
      {"ABS of a constant", [](Lists &l) { l.c(-2).op(EP_ABS).x(0).op(EP_PLUS); }, {-1}, {1}, "", 0, 0},
      {"x >= y decided true", [](Lists &l) { l.x(0).x(1).op(EP_GTOREQ); }, {3, 0}, {5, 2}, "", 0, 0},
      {"x >= y with difference [-4, 0]", [](Lists &l) { l.x(0).x(1).op(EP_GTOREQ); },
       {0, 2}, {2, 4}, "", 2, 3},
      {"x <= y with difference [0, 4]", [](Lists &l) { l.x(0).x(1).op(EP_LTOREQ); },
       {2, 0}, {4, 2}, "", 2, 3},
      {"x >= y decided false", [](Lists &l) { l.x(0).x(1).op(EP_GTOREQ); }, {0, 3}, {2, 5}, "", 0, 0},
      {"MOD by a range holding 0", [](Lists &l) { l.x(0).x(1).op(EP_MOD); }, {0, -1e-11}, {9, 1e-11},
       "", 0, 0},
      {"MOD by a constant", [](Lists &l) { l.x(0).c(7).op(EP_MOD); }, {0}, {30}, "I", 2, 3},
      {"b^2 and SQRT(b) of a binary", [](Lists &l) {
         l.x(0).c(2).op(EP_POWER).x(0).op(EP_SQRT).op(EP_PLUS); }, {0}, {1}, "B", 0, 0},
      {"x^2 of a continuous x", [](Lists &l) { l.x(0).c(2).op(EP_POWER); }, {-1}, {1}, "", 0, 0},
      {"product with a fixed factor", [](Lists &l) { l.x(0).x(1).op(EP_MULTIPLY); },
       {4, -1}, {4, 1}, "", 0, 0},
      {"short integer of range 1 times x", [](Lists &l) { l.x(0).x(1).op(EP_MULTIPLY); },
       {3, -1}, {4, 1}, "IC", 3, 6},
      {"binary times a sum, multiplied out",
       [](Lists &l) { l.x(0).x(1).x(2).op(EP_PLUS).op(EP_MULTIPLY); }, {0, -1, -1}, {1, 2, 2},
       "BCC", 2, 8},
      {"integer spanning less than 1", [](Lists &l) { l.x(0).x(1).op(EP_MULTIPLY); },
       {2, -1}, {2.5, 1}, "IC", 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    load(c.f, c.lb, c.ub, c.types);
    EXPECT_EQ(cols_added(), c.cols);
    EXPECT_EQ(rows_added(), c.rows);
  }
}

TEST_F(LinearizeRewrites, BoundsOfTheAddedVariables) {
  load([](Lists &l) { l.x(0).op(EP_FLOOR); }, {2.5}, {7.2});
  EXPECT_EQ(var(0), "I[2,7]");
  load([](Lists &l) { l.x(0).op(EP_INT); }, {-3}, {3});
  EXPECT_EQ(var(0), "I[-4,3]");
  // SIGN of [0, 5]: the negative part is fixed at 0, the positive one spans [0, 5].
  load([](Lists &l) { l.x(0).op(EP_SIGN); }, {0}, {5});
  EXPECT_EQ(var(3), "C[0,0]");
  EXPECT_EQ(var(4), "C[0,5]");
  // SIGN of [-2, -1e-9]: the range lies below 0 but not below -delta.
  load([](Lists &l) { l.x(0).op(EP_SIGN); }, {-2}, {-1e-9});
  EXPECT_EQ(var(3), "C[0,2]");
  EXPECT_EQ(var(4), "C[0,0]");
}

TEST_F(LinearizeRewrites, UndefinedCombinationsAreExcluded) {
  // LN(n) for n in [0, 3]: n = 0 has no value, its binary is fixed at 0.
  load([](Lists &l) { l.x(0).op(EP_LN); }, {0}, {3}, "I", 3, {2});
  ASSERT_EQ(cols_added(), 4 + 1);
  EXPECT_EQ(vars().ub[static_cast<size_t>(nvars_)], 0);
  for (int k = 1; k < 4; ++k) EXPECT_EQ(vars().ub[static_cast<size_t>(nvars_ + k)], 1);
  // The enumeration puts the start point back.
  EXPECT_EQ(vars().start[0], 2);
}

TEST_F(LinearizeRewrites, SignDisjunctionNeedsItsVariableAlone) {
  // x*y - 0 - (-z) = 0 with z in [0, 5]: same signs, when z is used nowhere else.
  const auto row = [](Lists &l) {
    l.x(0).x(1).op(EP_MULTIPLY).c(0).op(EP_MINUS).op(EP_NEGATE).x(2).op(EP_PLUS);
  };
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARZ, 3);
  Lists l;
  l.nvars = 3, l.lb = {-2, -2, 0}, l.ub = {3, 3, 5};
  l.objective().x(0).x(1).op(EP_PLUS);
  l.constraint('E');
  row(l);
  ASSERT_EQ(l.load(model_), 0);
  EXPECT_EQ(model_->instr->vars.count - 3, 3);
  EXPECT_EQ(model_->instr->vars.lb[3], 0);
  EXPECT_EQ(model_->instr->vars.ub[3], 1e5);
  // The same row when z is also in the objective: no disjunction.
  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARZ, 3);
  Lists m;
  m.nvars = 3, m.lb = {-2, -2, 0}, m.ub = {3, 3, 5};
  m.objective().x(0).x(2).op(EP_PLUS);
  m.constraint('E');
  row(m);
  ASSERT_EQ(m.load(model_), 0);
  EXPECT_EQ(model_->instr->vars.count, 3);
}

TEST_F(LinearizeRewrites, SignDisjunctionThroughAPartnerRow) {
  // w - x*y = 0 and -(w - 0) + z = 0: z carries the product's sign.
  const struct {
    double zlo;
    int cols;
  } cases[] = {{0, 3}, {-1, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.zlo);
    if (model_) ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARZ, 3);
    Lists l;
    l.nvars = 4, l.lb = {-2, -2, -1e30, c.zlo}, l.ub = {3, 3, 1e30, 5};
    l.objective().x(0).x(1).op(EP_PLUS);
    l.constraint('E').x(0).x(1).op(EP_MULTIPLY).op(EP_NEGATE).x(2).op(EP_PLUS);
    l.constraint('E').x(2).c(0).op(EP_MINUS).op(EP_NEGATE).x(3).op(EP_PLUS);
    ASSERT_EQ(l.load(model_), 0);
    EXPECT_EQ(model_->instr->vars.count - 4, c.cols);
  }
}

TEST_F(LinearizeRewrites, TheEntryRewritesAbsAfterALoadWithoutLinearization) {
  load([](Lists &l) { l.x(0).op(EP_ABS); }, {-4}, {2}, "", 1);
  EXPECT_EQ(cols_added(), 0);
  ASSERT_EQ(ZQlinearizeModel(model_, 1), 0);
  EXPECT_EQ(cols_added(), 4);
  EXPECT_EQ(rows_added(), 4);
}

TEST_F(LinearizeRewrites, RowLeavingTwoOperandsIsASyntaxError) {
  load([](Lists &l) { l.x(0).op(EP_ABS); }, {-4}, {2}, "", 1);
  Equation &con = model_->instr->con;
  // Row 0 becomes "x0 x0": two operands left.
  con.code[static_cast<size_t>(con.start[0]) + 2] = EP_PUSH_VAR;
  con.code[static_cast<size_t>(con.start[0]) + 3] = 0;
  for (int k = con.start[0] + 4; k < con.end[0]; ++k) con.code[static_cast<size_t>(k)] = 0;
  con.cls[0] = 1;
  EXPECT_EQ(ZQlinearizeModel(model_, 1), ZQERR_INSTRUCTION_SYNTAX);
}

}  // namespace
