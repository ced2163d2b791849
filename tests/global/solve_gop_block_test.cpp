// The block path: a derived model whose block structure has no linking rows
// or columns is solved block by block and the block points are combined;
// one with a linking part is solved whole. The global-solver callback
// tells which model each box search ran on.
#include <algorithm>
#include <cmath>

#include "global/bnb/gop.h"
#include "global/entry/entry.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

int g_calls = 0;
int g_max_cols = 0;

// The global-solver callback sees the model each search runs on: a block's
// subproblem (one column here) or the whole model (two).
int record_search(ZQmodel *m, void *, double, double *) {
  ++g_calls, g_max_cols = std::max(g_max_cols, m->nvars);
  return 0;
}

class GopBlockTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    g_calls = 0, g_max_cols = 0;
    // min x + 2y, exp(x) >= e, exp(y) >= e^2, x, y in [0, 3]: 1 + 4 = 5 at (1, 2).
    Lists l;
    l.nvars = 2;
    l.objective().x(0).x(1).c(2).op(EP_MULTIPLY).op(EP_PLUS);
    l.constraint('G').x(0).op(EP_EXP).c(std::exp(1.0)).op(EP_MINUS);
    l.constraint('G').x(1).op(EP_EXP).c(std::exp(2.0)).op(EP_MINUS);
    l.lb = {0, 0}, l.ub = {3, 3};
    l.start = {2, 2.5};
    ASSERT_EQ(l.load(model_), 0);
    model_->cb_gop = reinterpret_cast<void *>(&record_search);
  }
};

TEST_F(GopBlockTest, BlocksWithoutLinkingPartAreSolvedApartAndCombined) {
  const int rows[] = {1, 2}, cols[] = {1, 2};
  ASSERT_EQ(ZQloadBlockStructure(model_, 3, rows, cols, 1), 0);
  int status = -1;
  ASSERT_EQ(ZQsolveGOP_block(model_, &status), 0);
  EXPECT_GE(g_calls, 2);
  EXPECT_EQ(g_max_cols, 1);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  ASSERT_NE(model_->gopsol, nullptr);
  EXPECT_NEAR(model_->gopsol->gop_x[0], 1.0, 1e-5);
  EXPECT_NEAR(model_->gopsol->gop_x[1], 2.0, 1e-5);
  EXPECT_NEAR(model_->gopsol->gop_obj, 5.0, 1e-5);
  ASSERT_NE(model_->sol, nullptr);
  EXPECT_NEAR(model_->sol->x[1], 2.0, 1e-5);
}

TEST_F(GopBlockTest, LinkingRowOrColumnKeepsTheModelWhole) {
  struct Case { const char *name; int rows[2], cols[2]; } cases[] = {
      {"linking row", {0, 2}, {1, 2}},
      {"linking column", {1, 2}, {1, 0}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh model each time: a search that starts from an earlier
    // incumbent may find nothing better and then never calls back.
    TearDown();
    SetUp();
    ASSERT_EQ(ZQloadBlockStructure(model_, 3, k.rows, k.cols, 1), 0);
    int status = -1;
    ASSERT_EQ(ZQsolveGOP_block(model_, &status), 0);
    EXPECT_GE(g_calls, 1);
    EXPECT_EQ(g_max_cols, 2);
    EXPECT_NEAR(model_->gopsol->gop_obj, 5.0, 1e-5);
  }
}

}  // namespace
