// The Hessian structure the parser builds when Hessian groups are asked for
// (ZQ_IPARAM_NLP_AUTOHESS with bit value 2): constant second derivatives of
// linear and quadratic rows, and for a general nonlinear row the pairs of
// variables that meet in one nonlinear operation (only cross pairs for a
// product), read back through ZQgetHess.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;
using Entry = std::tuple<int, int>;

// min x0 x1 + exp(x2); 3 x3^2 + x0 <= 9; x0 + x1 >= 1; x1 / x3 <= 2;
// x0 x1 x2 >= 1 (products of three: no diagonal); x0 + x1 x1 <= 5
Lists mixed_rows() {
  Lists l;
  l.nvars = 4;
  l.objective().x(0).x(1).op(EP_MULTIPLY).x(2).op(EP_EXP).op(EP_PLUS);
  l.constraint('L').c(3).x(3).op(EP_SQR).op(EP_MULTIPLY).x(0).op(EP_PLUS).c(9).op(EP_MINUS);
  l.constraint('G').x(0).x(1).op(EP_PLUS).c(1).op(EP_MINUS);
  l.constraint('L').x(1).x(3).op(EP_DIVIDE).c(2).op(EP_MINUS);
  l.constraint('G').x(0).x(1).op(EP_MULTIPLY).x(2).op(EP_MULTIPLY).c(1).op(EP_MINUS);
  l.constraint('L').x(0).x(1).x(1).op(EP_MULTIPLY).op(EP_PLUS).c(5).op(EP_MINUS);
  l.lb = {1, 1, 1, 1}, l.ub = {5, 5, 5, 5};
  return l;
}

TEST_F(ListsTest, HessianGroupsGivePatternsAndConstantBlocks) {
  for (int quadchk : {1, 0}) {
    SCOPED_TRACE(quadchk);
    TearDown();
    SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_AUTOHESS, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, quadchk);
    Lists l = mixed_rows();
    ASSERT_EQ(l.load(model_), 0);
    int nnz = 0, beg[7];
    ASSERT_EQ(ZQgetHess(model_, &nnz, beg, nullptr, nullptr, nullptr, nullptr), 0);
    std::vector<int> i1(nnz), i2(nnz);
    std::vector<double> val(nnz);
    ASSERT_EQ(ZQgetHess(model_, nullptr, nullptr, i1.data(), i2.data(), val.data(), nullptr), 0);
    auto block = [&](int slot) {
      std::vector<Entry> e;
      for (int k = beg[slot]; k < beg[slot + 1]; ++k) e.emplace_back(i1[k], i2[k]);
      return e;
    };
    EXPECT_EQ(beg[0], 0);
    EXPECT_EQ(block(0), (std::vector<Entry>{{1, 0}, {2, 2}}));
    EXPECT_EQ(block(2), (std::vector<Entry>{}));
    EXPECT_EQ(block(3), (std::vector<Entry>{{3, 3}, {3, 1}, {1, 1}}));
    EXPECT_EQ(block(4), (std::vector<Entry>{{1, 0}, {2, 0}, {2, 1}}));
    const ZQhessian &h = model_->hess;
    EXPECT_EQ(h.beg1[0], 0);  // exp: not constant
    EXPECT_EQ(h.beg1[2], 1);  // linear
    EXPECT_EQ(h.beg1[3], 0);
    if (quadchk) {
      // Quadratic rows carry their constant second derivatives.
      EXPECT_EQ(block(1), (std::vector<Entry>{{3, 3}}));
      EXPECT_EQ(val[beg[1]], 6.0);
      EXPECT_EQ(block(5), (std::vector<Entry>{{1, 1}}));
      EXPECT_EQ(val[beg[5]], 2.0);
      EXPECT_EQ(h.beg1[1], 1);
    } else {
      // Without quadratic recognition they are patterns like any other row.
      EXPECT_EQ(block(1), (std::vector<Entry>{{3, 3}}));
      EXPECT_EQ(block(5), (std::vector<Entry>{{1, 1}}));
      EXPECT_EQ(h.beg1[1], 0);
    }
  }
}

TEST_F(ListsTest, NoHessianStructureWithoutGroups) {
  Lists l = mixed_rows();
  ASSERT_EQ(l.load(model_), 0);
  int nnz = -1;
  EXPECT_EQ(ZQgetHess(model_, &nnz, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZQERR_INFO_NOT_AVAILABLE);
}

}  // namespace
