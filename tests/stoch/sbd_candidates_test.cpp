// Candidate first-stage points of the SBD method: the stack's capacity,
// order and refusals, fixing the master at a candidate and giving it back
// the core's bounds, and a solve in candidate mode (the chance-constrained
// mark of the stochastic data) that evaluates the master's k best integer
// points as extra passes and keeps the optimum.
#include <string>
#include <vector>

#include "stoch/sbd/sbd.h"
#include "stoch/stoch_fixture.h"

namespace stoch_test {
namespace {

// min x - 1.5 y1 - 1.5 y2;  x <= 10 integer;  y1 <= x, y1 <= 1.5;
// y2 <= x, y2 <= 3.5: optimum -3.75 at x = 3. With x = 2 b1 + b2 over two
// binaries (columns b1, b2, y1, y2) the optimum is the same.
DenseLp n_binary() {
  DenseLp lp;
  lp.m = 5, lp.n = 4;
  lp.a = {2, 1, 0, 0, -2, -1, 1, 0, 0, 0, 1, 0, -2, -1, 0, 1, 0, 0, 0, 1};
  lp.rhs = {10, 0, 1.5, 0, 3.5};
  lp.types = "LLLLL";
  lp.cost = {2, 1, -1.5, -1.5};
  lp.lb = {0, 0, 0, 0};
  lp.ub = {1, 1, 1e30, 1e30};
  return lp;
}

DenseLp n_integer() {
  DenseLp lp;
  lp.m = 5, lp.n = 3;
  lp.a = {1, 0, 0, -1, 1, 0, 0, 1, 0, -1, 0, 1, 0, 0, 1};
  lp.rhs = {10, 0, 1.5, 0, 3.5};
  lp.types = "LLLLL";
  lp.cost = {1, -1.5, -1.5};
  lp.lb = {0, 0, 0};
  lp.ub = {1e30, 1e30, 1e30};
  return lp;
}

class SbdCandidates : public StochTest {
 protected:
  // Solves N with x integer by SBD (the mixed-integer route) and returns
  // the master passes.
  int solve(bool mark, int k) {
    EXPECT_EQ(load(n_binary()), 0);
    EXPECT_EQ(ZQloadVarType(model_, "BBCC"), 0);
    const int rows[] = {0, 1, 1, 1, 1}, cols[] = {0, 0, 1, 1};
    EXPECT_EQ(ZQloadStageData(model_, 2, rows, cols), 0);
    if (mark) model_->spdata->flags |= SP_FLAG_CHANCE_MIP;
    EXPECT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_SBD_NUMCANDID, k), 0);
    int status = -1;
    EXPECT_EQ(ZQsolveSBD(model_, 0, nullptr, nullptr, &status), 0) << log_;
    EXPECT_EQ(status, 1);
    double obj = 0;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
    EXPECT_NEAR(obj, -3.75, 1e-7);
    double x[4] = {0, 0, 0, 0};
    EXPECT_EQ(ZQgetPrimalSolution(model_, x), 0);
    EXPECT_NEAR(2 * x[0] + x[1], 3, 1e-7);
    EXPECT_EQ((model_->spdata->flags & SP_FLAG_CHANCE_MIP) != 0, mark);
    return model_->spdata && model_->spdata->sbd ? model_->spdata->sbd->nPasses : -1;
  }
};

TEST_F(SbdCandidates, StackCapacityAndOrder) {
  ASSERT_EQ(load(n_integer()), 0);
  const int rows[] = {0, 1, 1, 1, 1}, cols[] = {0, 1, 1};
  ASSERT_EQ(ZQloadStageData(model_, 2, rows, cols), 0);
  ASSERT_EQ(ZQloadStocParData(model_, nullptr, nullptr), 0);
  int rc = -1;
  EXPECT_EQ(ZOV_newSBDCand(nullptr, 3, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_ILLEGAL_NULL_POINTER);
  SBDCand *c = ZOV_newSBDCand(model_->spdata, 3, &rc);
  ASSERT_NE(c, nullptr);
  const double v[4][2] = {{1, 9}, {2, 9}, {3, 9}, {4, 9}};
  // Two values offered for one stage-0 column: one is kept.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ZOV_pushSBDCandy(c, 2, v[k], 5, 10.0 * k), 0);
  for (int k = 2; k >= 0; --k) {
    int n = -1, st = -1;
    double obj = 0;
    const double *x = nullptr;
    ASSERT_EQ(ZOV_popSBDCandy(c, &n, &x, &obj, &st), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(x[0], k + 1);
    EXPECT_EQ(st, 5);
    EXPECT_EQ(obj, 10.0 * k);
  }
  int st = -1, n = -7;
  ASSERT_EQ(ZOV_popSBDCandy(c, &n, nullptr, nullptr, &st), 0);
  EXPECT_EQ(st, 12);
  EXPECT_EQ(n, -7);
  ZOV_deleteSBDCand(&c);
  // A stack without room ignores every push.
  c = ZOV_newSBDCand(model_->spdata, -1, &rc);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(ZOV_pushSBDCandy(c, 1, v[0], 5, 0), 0);
  EXPECT_EQ(c->top, -1);
  ZOV_deleteSBDCand(&c);
  EXPECT_EQ(ZOV_loadSBDNodeCandy(nullptr, nullptr), ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  EXPECT_EQ(ZOV_unloadSBDNodeCandy(model_->spdata, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
}

// Without the mark the candidates asked for are not collected; with it the
// k best points of the free master solves are evaluated in passes of their
// own, and the optimum stays.
TEST_F(SbdCandidates, CandidateModeKeepsTheOptimum) {
  const int plain = solve(false, 3);
  TearDown();
  log_.clear();
  SetUp();
  const int with = solve(true, 3);
  EXPECT_GT(with, plain);
}

}  // namespace
}  // namespace stoch_test
