// A linear model written as instruction lists solves to the optimum of the
// same model loaded as matrix data; the model record's queries of the
// store (the lists, row properties, model copies) work on a loaded store.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/netlib_data.h"
#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

// The instruction lists of the linear model held in `m`: each row is a sum
// of coefficient * variable products minus its right-hand side.
Lists lists_of(ZQmodel *m) {
  // The sizes are queried first because the arrays for the matrix query are allocated from them.
  int n = 0, rows = 0, nnz = 0;
  ZQgetInfo(m, ZQ_IINFO_NUM_VARS, &n);
  ZQgetInfo(m, ZQ_IINFO_NUM_CONS, &rows);
  ZQgetInfo(m, ZQ_IINFO_NUM_NONZ, &nnz);
  int sense;
  double objconst;
  std::vector<double> c(n), b(rows), val(nnz), lb(n), ub(n);
  std::vector<int> beg(n + 1), len(n), idx(nnz);
  std::string types(rows, ' ');
  ZQgetLPData(m, &sense, &objconst, c.data(), b.data(), types.data(), beg.data(), len.data(),
              val.data(), idx.data(), lb.data(), ub.data());
  // The matrix is stored by column, so it is turned into rows here. Columns are walked in
  // ascending order, which leaves the terms of each row sorted by variable index.
  std::vector<std::vector<std::pair<int, double>>> by_row(rows);
  for (int j = 0; j < n; ++j)
    for (int k = beg[j]; k < beg[j] + len[j]; ++k) by_row[idx[k]].push_back({j, val[k]});
  Lists l;
  l.nvars = n;
  l.lb = lb, l.ub = ub;
  l.objective(sense);
  int terms = 0;
  // EP_SUM takes its operand count as the next word, so terms must equal the number of values
  // pushed. A zero cost pushes nothing and is not counted.
  for (int j = 0; j < n; ++j)
    if (c[j] != 0) l.c(c[j]).x(j).op(EP_MULTIPLY), ++terms;
  // The constant is pushed even when it is zero, so the sum has at least one operand for a model
  // whose costs are all zero.
  l.c(objconst), ++terms;
  l.words({EP_SUM, terms});
  for (int i = 0; i < rows; ++i) {
    l.constraint(types[i]);
    for (auto [j, a] : by_row[i]) l.c(a).x(j).op(EP_MULTIPLY);
    l.c(-b[i]).words({EP_SUM, static_cast<int>(by_row[i].size()) + 1});  // SUM(a x) - b
  }
  return l;
}

TEST_F(ListsTest, NetlibModelSolvesAsInstructionLists) {
  const std::string path = tarvo_test::netlib_path("afiro");
  int rc = 0;
  ZQmodel *lp = ZQcreateModel(env_, &rc);
  // GTEST_FAIL returns from the test at once, so the second model has to be released before it.
  if (ZQreadMPSFile(lp, path.c_str(), 0) != 0) {
    ZQdeleteModel(&lp);
    GTEST_FAIL() << "afiro not found at " << path;
  }
  Lists l = lists_of(lp);
  ASSERT_EQ(l.load(model_), 0);
  EXPECT_EQ(model_->has_instructions, 0);  // linear and string-free: served by the matrix
  int status = 0;
  ASSERT_EQ(ZQoptimize(lp, ZQ_METHOD_FREE, &status), 0);
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
  double want = 0, got = 0;
  ZQgetInfo(lp, ZQ_DINFO_POBJ, &want);
  ZQgetInfo(model_, ZQ_DINFO_POBJ, &got);
  // The first check compares the two ways of loading with a tolerance relative to the optimum. The
  // second compares with the tabulated optimum, which also catches an error common to both solves.
  EXPECT_NEAR(got, want, 1e-7 * (1 + std::fabs(want)));
  EXPECT_NEAR(got, tarvo_test::read_optima().at("afiro"), 1e-6);
  ZQdeleteModel(&lp);
}

// Row 0 is linear, x0 + x1 - 3 <= 0, and row 1 is not, 2 x1 / x0 - 1 >= 0. The lower bound 0.5 on
// x0 keeps the division away from zero.
Lists small_nonlinear() {
  Lists l;
  l.nvars = 2;
  l.objective(-1).x(0).x(1).op(EP_MULTIPLY).x(0).op(EP_MULTIPLY);  // max x0^2 x1
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(3).op(EP_MINUS);
  l.constraint('G').c(2).x(1).op(EP_MULTIPLY).x(0).op(EP_DIVIDE).c(1).op(EP_MINUS);
  l.lb = {0.5, 0}, l.ub = {4, 4}, l.start = {1, 1};
  return l;
}

TEST_F(ListsTest, ListQueryReturnsTheLoadedLayout) {
  Lists l = small_nonlinear();
  ASSERT_EQ(l.load(model_), 0);
  // The objective has 8 words, row 0 has 8 and row 1 has 11, so the rows begin at words 8 and 16
  // of 27.
  const int ncode = static_cast<int>(l.code.size());
  int sense = 0, objbeg = -1, objlen = -1, rowbeg[2], rowlen[2];
  std::vector<int> code(ncode);
  std::vector<double> nums(l.nums.size()), start(2), lb(2), ub(2);
  char contypes[2], vartypes[2];
  ASSERT_EQ(ZQgetInstruct(model_, &sense, contypes, vartypes, code.data(), nums.data(),
                          start.data(), &objbeg, &objlen, rowbeg, rowlen, lb.data(), ub.data()),
            0);
  EXPECT_EQ(sense, -1);
  EXPECT_EQ(code, l.code);
  EXPECT_EQ(nums, l.nums);
  EXPECT_EQ(objbeg, 0);
  EXPECT_EQ(objlen, l.objlen[0]);
  EXPECT_EQ(rowbeg[0], l.conbeg[0]);
  EXPECT_EQ(rowbeg[1], l.conbeg[1]);
  EXPECT_EQ(rowlen[1], l.conlen[1]);
  EXPECT_EQ(contypes[1], 'G');
  EXPECT_EQ(start, l.start);
  EXPECT_EQ(ub, l.ub);
  int prop = -1;
  ASSERT_EQ(ZQgetConstraintProperty(model_, 0, &prop), 0);
  EXPECT_EQ(prop, 2);  // linear
  ASSERT_EQ(ZQgetConstraintProperty(model_, 1, &prop), 0);
  EXPECT_EQ(prop, 0);
  EXPECT_EQ(ZQgetConstraintProperty(model_, 2, &prop), ZQERR_INDEX_OUT_OF_RANGE);
}

TEST_F(ListsTest, CopyReloadsTheLists) {
  Lists l = small_nonlinear();
  // The positive lower bound of x0 matters: it is what the copy must carry in its semicontinuous
  // record, checked at the end.
  l.vartypes = "SC";  // x0 semicontinuous on [0.5, 4]
  ASSERT_EQ(l.load(model_), 0);
  int rc = 0;
  ZQmodel *copy = ZQcopyModel(model_, &rc);
  ASSERT_NE(copy, nullptr) << rc;
  ASSERT_NE(copy->instr, nullptr);
  double x[2] = {1.5, 2.5};
  // Row -1 is the objective.
  for (int row = -1; row < 2; ++row) {
    // The two results start with different values, so calls that succeed without writing them
    // would fail the comparison. Exact equality is expected because both models evaluate the same
    // code at the same point.
    double a = 0, b = 1;
    ASSERT_EQ(ZQFuncalcNLPCode(model_, nullptr, row, x, 0, 0, &a, nullptr), 0);
    ASSERT_EQ(ZQFuncalcNLPCode(copy, nullptr, row, x, 0, 0, &b, nullptr), 0);
    EXPECT_EQ(a, b) << row;
  }
  double rhs_a[2], rhs_b[2];
  ZQgetLPData(model_, nullptr, nullptr, nullptr, rhs_a, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr);
  ZQgetLPData(copy, nullptr, nullptr, nullptr, rhs_b, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr);
  EXPECT_EQ(rhs_a[0], rhs_b[0]);
  EXPECT_EQ(copy->nnlp_nnz, model_->nnlp_nnz);
  ASSERT_EQ(copy->nsc, 1);
  EXPECT_EQ(copy->sc_lb[0], 0.5);
  ZQdeleteModel(&copy);  // releases the copy's store
}

}  // namespace
