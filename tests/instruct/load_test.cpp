// Loading models written as instruction lists: where the linear, constant
// and quadratic parts land in the model's data, the refusals that leave the
// model unchanged, variable types, and a failed load that leaves no store.
#include <gtest/gtest.h>

#include <vector>

#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

// objective 2 x0 - x1 + 3; row x0 x1 - 4 <= 0
Lists quadratic_example() {
  // The number table becomes {2, 3, 4}. The objective takes 11 words and the row 8, 19 in all; the
  // geometry and gap tests below depend on these lengths.
  Lists l;
  l.nvars = 2;
  l.objective().c(2).x(0).op(EP_MULTIPLY).x(1).op(EP_MINUS).c(3).op(EP_PLUS);
  l.constraint('L').x(0).x(1).op(EP_MULTIPLY).c(4).op(EP_MINUS);
  l.lb = {0, 0}, l.ub = {10, 10};
  return l;
}

TEST_F(ListsTest, QuadraticRowGoesToQuadraticData) {
  Lists l = quadratic_example();
  ASSERT_EQ(l.load(model_), 0);
  int sense = 0;
  double objconst = 0, cost[2], rhs[1];
  char types[2] = {};
  ASSERT_EQ(ZQgetLPData(model_, &sense, &objconst, cost, rhs, types, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(cost[0], 2.0);
  EXPECT_EQ(cost[1], -1.0);
  EXPECT_EQ(objconst, 3.0);
  // The row is written as x0 x1 - 4 <= 0, so its constant moves to the right-hand side with the
  // opposite sign.
  EXPECT_EQ(rhs[0], 4.0);
  EXPECT_EQ(types[0], 'L');
  int nqc = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_NUM_QC_NONZ, &nqc), 0);
  ASSERT_EQ(nqc, 1);
  int row, c1, c2;
  double q;
  ASSERT_EQ(ZQgetQCData(model_, &row, &c1, &c2, &q), 0);
  EXPECT_EQ(row, 0);
  // The order of the two columns in a quadratic entry is left open, so the check takes the smaller
  // and the larger one.
  EXPECT_EQ(std::min(c1, c2), 0);
  EXPECT_EQ(std::max(c1, c2), 1);
  EXPECT_EQ(q, 1.0);  // x0 x1 = 0.5 (x0 x1 + x1 x0)
  int linearity = -1;
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARITY, &linearity), 0);
  // The product keeps the model from counting as linear even though the row is held as quadratic
  // data.
  EXPECT_EQ(linearity, 0);
  // This call also offers only 2 code words for an 11-word objective. The expected answer shows
  // that the check for a loaded model comes before the checks of the row geometry.
  EXPECT_EQ(ZQloadInstruct(model_, 0, 1, 1, 0, l.sense.data(), "", nullptr, l.code.data(), 2,
                           nullptr, nullptr, nullptr, l.objbeg.data(), l.objlen.data(), nullptr,
                           nullptr, nullptr, nullptr),
            ZQERR_MODEL_ALREADY_LOADED);
}

TEST_F(ListsTest, ProductRowIsNonlinearWithoutQuadraticRecognition) {
  // The parameter has to be set before the load, since the rows are sorted into linear, quadratic
  // and nonlinear parts while loading.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 0);
  Lists l = quadratic_example();
  ASSERT_EQ(l.load(model_), 0);
  int nqc = -1, linearity = -1;
  ZQgetInfo(model_, ZQ_IINFO_NUM_QC_NONZ, &nqc);
  ZQgetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARITY, &linearity);
  EXPECT_EQ(nqc, 0);
  EXPECT_EQ(linearity, 0);
  EXPECT_EQ(model_->instr->con.cls[0], 1);
  EXPECT_EQ(model_->nnlp_nnz, 2);  // x0 and x1 enter row 0 nonlinearly
  // The value starts at -1 so that a query that leaves it untouched cannot pass for the expected
  // 0.
  double rhs = -1;
  ZQgetLPData(model_, nullptr, nullptr, nullptr, &rhs, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr);
  EXPECT_EQ(rhs, 0.0);  // the constant stays inside the code
  double v = 0, x[2] = {2, 3};
  // The second argument after the model picks the constraint list and the next one row 0. At (2,
  // 3) the row gives 2 * 3 - 4 = 2.
  EXPECT_EQ(ZQexecuteInstruct(model_, 1, 1, 0, 0, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr,
                              nullptr),
            0);
  EXPECT_EQ(v, 2.0);
}

TEST_F(ListsTest, RefusedLoadsChangeNothing) {
  // Each case spoils one thing in a fresh copy of the example. The lambdas capture nothing, so
  // they convert to the plain function pointer held here.
  struct Case {
    const char *what;
    int expect;
    void (*edit)(Lists &);
  };
  const Case cases[] = {
      {"no variables", ZQERR_BAD_INSTRUCTION_COUNT, [](Lists &l) { l.nvars = 0; }},
      {"bound conflict", ZQERR_INSTRUCTION_BOUND_CONFLICT,
       [](Lists &l) {
         // x0 would need to lie in [11, 10], which is empty.
         l.lb = {11, 0};
       }},
      {"binary outside [0,1]", ZQERR_VALUE_OUT_OF_RANGE,
       [](Lists &l) {
         // The range [2, 5] has no point in common with [0, 1]. A binary whose range overlaps [0,
         // 1] is accepted and clipped instead, as BinaryAndSemicontinuousTypes shows.
         l.vartypes = "BC", l.lb = {2, 0}, l.ub = {5, 1};
       }},
      {"objective sense 0", ZQERR_BAD_OBJECTIVE_SENSE, [](Lists &l) { l.sense[0] = 0; }},
      {"no objective", ZQERR_BAD_OBJECTIVE_SENSE,
       [](Lists &l) { l.objs.clear(), l.sense.clear(); }},
  };
  for (const Case &c : cases) {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    // The fixture's settings apply to model_ only, so a model created inside a test has to be
    // given its own.
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, 1);
    Lists l = quadratic_example();
    c.edit(l);
    EXPECT_EQ(l.load(m), c.expect) << c.what;
    // The checks from here on confirm that a refused load leaves neither a store nor any row or
    // column counts behind.
    EXPECT_EQ(m->instr, nullptr) << c.what;
    EXPECT_EQ(ZQgetLnzInfo(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr),
              ZQERR_INFO_NOT_AVAILABLE);
    EXPECT_EQ(m->ncons, 0) << c.what;
    EXPECT_EQ(m->nvars, 0) << c.what;
    ZQdeleteModel(&m);
  }
}

TEST_F(ListsTest, RowGeometryIsCheckedBeforeLoading) {
  Lists l = quadratic_example();
  // The arrays are passed to the loader directly instead of through load(), so the flat layout has
  // to be built first.
  l.layout();
  struct Case {
    const char *what;
    int expect;
    int obj_beg, obj_len, con_beg, con_len, ncode, ncons, nobjs, nnums;
  };
  // Here ol = 11, cl = 8, n = 19 and nn = 3. With one word less, the row ending at 11 + 8 = 19
  // passes the 18 words given; a row beginning at n - 2 = 17 would need 25.
  const int ol = l.objlen[0], cl = l.conlen[0], n = int(l.code.size()), nn = int(l.nums.size());
  const Case cases[] = {
      {"exact length loads", 0, 0, ol, ol, cl, n, 1, 1, nn},
      {"one word short", ZQERR_INSTRUCTION_TOO_SHORT, 0, ol, ol, cl, n - 1, 1, 1, nn},
      {"negative begin", ZQERR_BAD_INSTRUCTION_COUNT, 0, ol, -1, cl, n, 1, 1, nn},
      {"negative length", ZQERR_BAD_INSTRUCTION_COUNT, 0, ol, ol, -3, n, 1, 1, nn},
      {"row past the end", ZQERR_INSTRUCTION_TOO_SHORT, 0, ol, n - 2, cl, n, 1, 1, nn},
      {"negative objective count", ZQERR_BAD_INSTRUCTION_COUNT, 0, ol, ol, cl, n, 1, -1, nn},
      {"negative number count", ZQERR_BAD_INSTRUCTION_COUNT, 0, ol, ol, cl, n, 1, 1, -1},
      {"negative constraint count", ZQERR_BAD_INSTRUCTION_COUNT, 0, ol, ol, cl, n, -1, 1, nn},
  };
  for (const Case &c : cases) {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    const int sense = 1;
    // There is one objective and one constraint at most, so the addresses of single ints serve as
    // the begin and length arrays.
    EXPECT_EQ(ZQloadInstruct(m, c.ncons, c.nobjs, 2, c.nnums, &sense, "L", nullptr, l.code.data(),
                             c.ncode, nullptr, l.nums.data(), nullptr, &c.obj_beg, &c.obj_len,
                             &c.con_beg, &c.con_len, nullptr, nullptr),
              c.expect)
        << c.what;
    // The case that expects 0 does load and therefore has a store, so only the refusals are
    // checked for its absence.
    if (c.expect) {
      EXPECT_EQ(m->instr, nullptr) << c.what;
    }
    ZQdeleteModel(&m);
  }
  const int sense = 1;
  EXPECT_EQ(ZQloadInstruct(nullptr, 1, 1, 2, 2, &sense, "L", nullptr, l.code.data(), n, nullptr,
                           l.nums.data(), nullptr, l.objbeg.data(), l.objlen.data(),
                           l.conbeg.data(), l.conlen.data(), nullptr, nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
  // The constraint types may not be null when there is a constraint to type.
  EXPECT_EQ(ZQloadInstruct(model_, 1, 1, 2, 2, &sense, nullptr, nullptr, l.code.data(), n, nullptr,
                           l.nums.data(), nullptr, l.objbeg.data(), l.objlen.data(),
                           l.conbeg.data(), l.conlen.data(), nullptr, nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(ListsTest, BinaryAndSemicontinuousTypes) {
  Lists l;
  l.nvars = 3;
  l.objective().x(0).x(1).op(EP_PLUS).x(2).op(EP_PLUS);
  // x0 is binary, and x1 and x2 are semicontinuous, with lower bounds 2 and 0.
  l.vartypes = "BSS";
  l.lb = {-3, 2, 0}, l.ub = {0.5, 10, 10};
  ASSERT_EQ(l.load(model_), 0);
  double lb[3], ub[3];
  char types[4] = {};
  ZQgetLPData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, lb, ub);
  ZQgetVarType(model_, types);
  // The given range [-3, 0.5] is cut to its overlap with [0, 1], which leaves [0, 0.5].
  EXPECT_EQ(lb[0], 0.0);
  EXPECT_EQ(ub[0], 0.5);
  EXPECT_EQ(types[0], 'B');
  // A semicontinuous column is reported as continuous with lower bound 0, because zero must stay
  // reachable. Its positive lower bound 2 moves to the separate record checked below.
  EXPECT_EQ(types[1], 'C');
  EXPECT_EQ(lb[1], 0.0);
  EXPECT_EQ(ub[1], 10.0);
  EXPECT_EQ(model_->nsc, 1);  // only the column with a positive lower bound
  EXPECT_EQ(model_->sc_col[0], 1);
  EXPECT_EQ(model_->sc_lb[0], 2.0);
}

TEST_F(ListsTest, DomainErrorWhileLoadingNamesTheRow) {
  Lists l;
  l.nvars = 1;
  l.objective().x(0);
  l.constraint('E').x(0);
  l.constraint('E').c(1).c(0).op(EP_DIVIDE).x(0).op(EP_PLUS);  // 1/0 + x0
  // The quotient of constants is evaluated during the load, so the error appears before any point
  // is given.
  EXPECT_EQ(l.load(model_), ZQERR_NUMERIC_INSTABILITY);
  EXPECT_EQ(model_->instr, nullptr);
  EXPECT_EQ(model_->status, ZQ_STATUS_UNLOADED);
  int row = -9;
  ASSERT_EQ(ZQgetErrorRowIndex(model_, &row), 0);
  // The index counts constraints from 0 and leaves the objective out, so the second constraint is
  // row 1.
  EXPECT_EQ(row, 1);
  EXPECT_EQ(ZQgetLnzInfo(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr),
            ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(ListsTest, SyntaxErrorsAreRefusedWithTheirRow) {
  Lists l;
  l.nvars = 2;
  l.objective().x(0);
  l.constraint('E').x(0).x(1);  // two values left
  // Postfix code must leave a single value on the stack. Row 0 pushes two and has no operator to
  // join them.
  EXPECT_EQ(l.load(model_), ZQERR_INSTRUCTION_SYNTAX);
  EXPECT_EQ(model_->instr, nullptr);
}

TEST_F(ListsTest, LinearModelDropsItsCode) {
  Lists l;
  l.nvars = 2;
  l.objective().c(3).x(0).op(EP_MULTIPLY).x(1).op(EP_PLUS);
  l.constraint('G').x(0).x(1).op(EP_PLUS).c(1).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  // With all rows linear the matrix holds the whole model. The code is no longer available for
  // evaluation, while instr_origin still records that the model came from instruction lists.
  EXPECT_EQ(model_->has_instructions, 0);
  EXPECT_EQ(model_->instr_origin, 1);
  double x[2] = {1, 1}, v;
  EXPECT_EQ(ZQexecuteInstruct(model_, 1, 0, 0, 0, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr,
                              nullptr),
            ZQERR_INSTRUCT_NOT_LOADED);
  int linearity = -1;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARITY, &linearity);
  EXPECT_EQ(linearity, 1);
}

// In x = a y1 + y2 with integer y1 and y2, x is typed integer when a is 1 and the relaxation
// parameter is -1. With a = 2 it stays continuous here, and with the parameter at 0 it stays
// continuous even for a = 1.
TEST_F(ListsTest, ImpliedIntegerFromAnEqualityRow) {
  struct Case {
    int relax;
    double coef;
    char expect;
  } cases[] = {{-1, 1, 'I'}, {-1, 2, 'C'}, {0, 1, 'C'}};
  for (const Case &c : cases) {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, 1);
    // The parameter must be in place before the load, because the type of x is settled there.
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_CONVEXRELAX, c.relax);
    Lists l;
    l.nvars = 3;
    l.vartypes = "CII";
    l.objective().x(0);
    // x - a y1 - y2 = 0
    l.constraint('E').x(0).c(c.coef).x(1).op(EP_MULTIPLY).op(EP_MINUS).x(2).op(EP_MINUS);
    ASSERT_EQ(l.load(m), 0);
    char types[4] = {};
    ZQgetVarType(m, types);
    EXPECT_EQ(types[0], c.expect) << c.relax << " " << c.coef;
    ZQdeleteModel(&m);
  }
}

}  // namespace

namespace {

TEST_F(ListsTest, DataResetKeepsTheStoreForAReload) {
  Lists l = quadratic_example();
  ASSERT_EQ(l.load(model_), 0);
  // The address is kept to show that the reset leaves the same store in place instead of building
  // a new one.
  Instruction *st = model_->instr;
  ASSERT_EQ(ZQdeleteMatrixData(model_), 0);
  EXPECT_EQ(model_->instr, st);  // lists and code stay
  EXPECT_EQ(st->con.nrows, 1);
  // What the load derived for the row, its class and constant, returns to 0, while the row itself
  // stays in the list.
  EXPECT_EQ(st->con.cls[0], 0);
  EXPECT_EQ(st->con.constant[0], 0.0);
  EXPECT_EQ(model_->ncons, 0);
  EXPECT_EQ(model_->nvars, 0);
  EXPECT_EQ(model_->nqc_nnz, 0);
  EXPECT_EQ(model_->has_instructions, 0);
  EXPECT_EQ(model_->objsense, 1);
  // The smallest-coefficient record returns to a start value that ordinary coefficients fall
  // below, and -1 stands for no row.
  EXPECT_EQ(model_->inst_min_coef, 1e30);
  EXPECT_EQ(model_->inst_max_coef_row, -1);
  // The model accepts a load again; the old store is replaced on the way.
  ZQdeleteInstruction(&model_->instr);
  // The same Lists object can be loaded twice because layout() clears the flat arrays before
  // filling them.
  EXPECT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQdeleteMatrixData(model_), 0);
  ASSERT_EQ(ZQdeleteMatrixData(model_), 0);  // twice is harmless
  ZQdeleteModel(&model_);                    // releases the kept store
}

}  // namespace

namespace {

TEST_F(ListsTest, DenseBlackBoxModelIsOneUserCallPerRow) {
  const double lb[3] = {0, 0, 0}, ub[3] = {1, 1, 1};
  ASSERT_EQ(ZQloadNLPDense(model_, 2, 3, 1, "LG", nullptr, nullptr, lb, ub), 0);
  const Instruction &st = *model_->instr;
  // The number table holds the row numbers passed to the user function: -1 for the objective comes
  // first and 1 for the second constraint last.
  ASSERT_EQ(st.nums.count, 3);
  EXPECT_EQ(st.nums.values[0], -1.0);
  EXPECT_EQ(st.nums.values[2], 1.0);
  // One row is a number push (2 words), three variable pushes (6) and the call with its argument
  // count (2), so 10 words; two constraints make 20.
  EXPECT_EQ(st.obj.code_len, 10);
  ASSERT_EQ(st.con.code_len, 20);
  // Words 10 to 19 are the second constraint. Its call takes 4 arguments: number 2 of the table,
  // which is row 1, and then the three variables.
  EXPECT_EQ(std::vector<int>(st.con.code.begin() + 10, st.con.code.begin() + 20),
            (std::vector<int>{EP_PUSH_NUM, 2, EP_PUSH_VAR, 0, EP_PUSH_VAR, 1, EP_PUSH_VAR, 2,
                              EP_USER, 4}));
  EXPECT_EQ(model_->nnlp_nnz, 6);  // every column nonlinear in both rows
}

}  // namespace

namespace {

TEST_F(ListsTest, RowByRowPlacementMatchesTheBlock) {
  // Rows laid out with a gap between the objective and the constraints.
  Lists l = quadratic_example();
  l.layout();
  std::vector<int> code = l.code;
  // The three filler words belong to no row. The objective ends at word 11, so the constraint now
  // begins at word 14.
  code.insert(code.begin() + l.objlen[0], {0, 0, 0});
  const int conbeg = l.conbeg[0] + 3;
  for (int loadtype : {0, 1}) {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, 1);
    ZQsetModelIntParameter(m, ZQ_IPARAM_INSTRUCT_LOADTYPE, loadtype);
    ASSERT_EQ(
        ZQloadInstruct(m, 1, 1, 2, int(l.nums.size()), l.sense.data(), "L", nullptr, code.data(),
                       int(code.size()), nullptr, l.nums.data(), nullptr, l.objbeg.data(),
                       l.objlen.data(), &conbeg, l.conlen.data(), nullptr, nullptr),
        0)
        << loadtype;
    // The buffer has room for 19 words, not the 22 passed in, so the query must return the rows
    // without the gap.
    std::vector<int> back(l.code.size());
    int rowbeg = -1;
    ASSERT_EQ(ZQgetInstruct(m, nullptr, nullptr, nullptr, back.data(), nullptr, nullptr, nullptr,
                            nullptr, &rowbeg, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(back, l.code) << loadtype;
    // The constraint is reported at word 11, directly behind the objective, although it was passed
    // at 14.
    EXPECT_EQ(rowbeg, l.objlen[0]);
    double x[2] = {2, 3}, v = 0;
    EXPECT_EQ(
        ZQexecuteInstruct(m, 1, 1, 0, 0, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr, nullptr),
        0);
    EXPECT_EQ(v, 2.0);  // the whole row, its constant included
    ZQdeleteModel(&m);
  }
}

}  // namespace
