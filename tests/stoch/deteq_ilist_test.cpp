// Scenario-wise equivalents of instruction-list cores: the newsvendor
// solved in both load modes, the layout of the equivalent's code (weighted
// objectives joined by a plus, shifted variable pushes, the
// non-anticipativity row x(0) - x(2) = 0), a core left unshifted after a
// failed build, the count of non-anticipativity rows of a wider first
// stage, and a nonlinear core solved end to end.
#include <algorithm>
#include <vector>

#include "instruct/store.h"
#include "model/model.h"
#include "stoch/deteq/deteq.h"
#include "stoch/event_tree.h"
#include "stoch/spdata.h"
#include "stoch_fixture.h"

namespace stoch_test {
namespace {

constexpr int kD = 0;  // the stochastic parameter (demand)

class DeteqIlist : public StochTest {
 protected:
  // N: min x - 3 y  s.t.  x <= 10 (stage 0);  y - x <= 0,  y - d <= 0 (stage 1).
  void load_n(std::vector<double> probs = {0.5, 0.5}) {
    tarvo_test::Lists l;
    l.nvars = 2;
    l.ub = {1e30, 1e30};
    l.objective().x(0).c(3).x(1).op(EP_MULTIPLY).op(EP_MINUS);
    l.constraint('L').x(0).c(10).op(EP_MINUS);
    l.constraint('L').x(1).x(0).op(EP_MINUS);
    l.constraint('L').x(1).words({EP_PUSH_SPAR, kD}).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
    ASSERT_EQ(ZQloadStageData(model_, 2, std::vector<int>{0, 1, 1}.data(), std::vector<int>{0, 1}.data()), 0);
    const int stages[] = {1};
    const double values[] = {2};
    ASSERT_EQ(ZQloadStocParData(model_, stages, values), 0);
    const double v[] = {1, 3};
    ASSERT_EQ(ZQaddDiscreteIndep(model_, -1, -8, kD, 2, probs.data(), v, 0), 0);
  }
  double dinfo(int id) {
    double v = -12345;
    EXPECT_EQ(ZQgetStocInfo(model_, id, -1, &v), 0) << id;
    return v;
  }
};

TEST_F(DeteqIlist, NewsvendorInBothLoadModes) {
  // The third run takes the wait-and-see values on four threads.
  for (int run : {0, 1, 2}) {
    const int mode = run == 1 ? 1 : 0;
    TearDown();
    log_.clear();
    SetUp();
    load_n();
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_ADD_MPI, mode), 0);
    if (run == 2) {
      ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_NUM_THREADS, 4), 0);
    }
    int status = -1;
    ASSERT_EQ(ZQsolveSP(model_, &status), 0) << mode << log_;
    EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), -3, 1e-6) << mode;
    EXPECT_NEAR(dinfo(13288), -4, 1e-6) << mode;
    ZQmodel *e = model_->spdata->stoc.deteqExplicit;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->nvars, 4);
    EXPECT_EQ(e->ncons, 7);
  }
}

// The largest variable the core's rows push (the core has two columns).
int largest_row_variable(const SPCore &c) {
  int top = -1;
  for (int i = 0; i < c.numRows; ++i) {
    const int beg = c.conBeg[static_cast<size_t>(i)], end = beg + c.conLen[static_cast<size_t>(i)];
    for (int pc = beg; pc + 1 < end; ++pc)
      if (c.code[static_cast<size_t>(pc)] == EP_PUSH_VAR) top = std::max(top, c.code[static_cast<size_t>(pc) + 1]);
  }
  return top;
}

// Row r of a (linearised) equivalent: its type and its entries.
struct row_of {
  char type = 0;
  std::vector<int> cols;
  std::vector<double> vals;
  row_of(ZQmodel *m, int r) {
    int nnz = 0;
    double rhs = 0;
    cols.assign(64, -1), vals.assign(64, 0);
    EXPECT_EQ(ZQgetLPConstraintDatai(m, r, &type, &rhs, &nnz, cols.data(), vals.data()), 0);
    cols.resize(static_cast<size_t>(nnz)), vals.resize(static_cast<size_t>(nnz));
  }
  // The column with coefficient v.
  int col_with(double v) const {
    for (size_t k = 0; k < vals.size(); ++k)
      if (vals[k] == v) return cols[k];
    return -1;
  }
};

TEST_F(DeteqIlist, LayoutOfTheMasterList) {
  load_n();
  int rc = -1;
  ZQmodel *e = ZQgetDeteqModelPtr(model_, 1, &rc);
  ASSERT_EQ(rc, 0) << log_;
  ASSERT_NE(e, nullptr);
  // The non-anticipativity row x(0) - x(2) = 0 comes after the scenario rows.
  const row_of nac(e, 6);
  EXPECT_EQ(nac.type, 'E');
  EXPECT_EQ(nac.col_with(1), 0);
  EXPECT_EQ(nac.col_with(-1), 2);
  // Scenario 1's copy of row 1 (y - x <= 0) is on its own columns 3 and 2.
  const row_of r4(e, 4);
  EXPECT_EQ(r4.col_with(1), 3);
  EXPECT_EQ(r4.col_with(-1), 2);
  // The weighted objective copies.
  std::vector<double> cost(4);
  ASSERT_EQ(ZQgetLPData(e, nullptr, nullptr, cost.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr),
            0);
  EXPECT_EQ(cost, (std::vector<double>{0.5, -1.5, 0.5, -1.5}));
  // The core's own code still refers to columns 0 and 1.
  EXPECT_EQ(largest_row_variable(core()), 1);
}

TEST_F(DeteqIlist, AFailedAppendLeavesTheCoreOnItsOwnColumns) {
  load_n();
  SPData *d = model_->spdata;
  ASSERT_EQ(ZOV_buildEventTree(d), 0);
  int rc = -1;
  IListBuilder *b = ZOV_newIList(d, &rc);
  ASSERT_EQ(rc, 0);
  ZQmodel *m = ZQcreateModel(env_, &rc);
  // No room for scenario 1's columns: the append refuses after the shift.
  b->varCapacity = 0;
  EXPECT_EQ(ZOV_appendBlockDeteqeInstrFast(d, 1, b, m), ZQERR_INTERNAL_ERROR);
  EXPECT_EQ(largest_row_variable(core()), 1);
  ZOV_freeIList(&b);
  EXPECT_EQ(b, nullptr);
  ZQdeleteModel(&m);
}

TEST_F(DeteqIlist, FourScenariosAndThreeFirstStageColumns) {
  // x0 + x1 + x2 <= 10 (stage 0); y - x0 - x1 - x2 <= 0, y <= d (stage 1).
  tarvo_test::Lists l;
  l.nvars = 4;
  l.objective().x(0).x(1).op(EP_PLUS).x(2).op(EP_PLUS).c(3).x(3).op(EP_MULTIPLY).op(EP_MINUS);
  l.constraint('L').x(0).x(1).op(EP_PLUS).x(2).op(EP_PLUS).c(10).op(EP_MINUS);
  l.constraint('L').x(3).x(0).op(EP_MINUS).x(1).op(EP_MINUS).x(2).op(EP_MINUS);
  l.constraint('L').x(3).words({EP_PUSH_SPAR, kD}).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQloadStageData(model_, 2, std::vector<int>{0, 1, 1}.data(), std::vector<int>{0, 0, 0, 1}.data()), 0);
  const int stages[] = {1};
  const double values[] = {2};
  ASSERT_EQ(ZQloadStocParData(model_, stages, values), 0);
  const double p[] = {0.25, 0.25, 0.25, 0.25}, v[] = {1, 2, 3, 4};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, -1, -8, kD, 4, p, v, 0), 0);
  int rc = -1;
  ZQmodel *e = ZQgetDeteqModelPtr(model_, 1, &rc);
  ASSERT_EQ(rc, 0) << log_;
  EXPECT_EQ(e->ncons, 4 * 3 + 9);
  // Rows in column order within each scenario pair: x0 of scenario 0
  // against scenario 1's, then x1, x2, then scenario 2's.
  const int first = 12;
  const int expect_b[9] = {4, 5, 6, 8, 9, 10, 12, 13, 14};
  for (int k = 0; k < 9; ++k) {
    const row_of r(e, first + k);
    EXPECT_EQ(r.type, 'E');
    EXPECT_EQ(r.col_with(1), k % 3) << k;
    EXPECT_EQ(r.col_with(-1), expect_b[k]) << k;
  }
}

TEST_F(DeteqIlist, QuadraticObjectiveWithAStochasticTarget) {
  // min (x - 2)^2 + (y - p)^2  s.t.  y - x = 0 (stage 1), p in {1, 3}.
  tarvo_test::Lists l;
  l.nvars = 2;
  l.lb = {-100, -100};
  l.ub = {100, 100};
  l.objective().x(0).c(2).op(EP_MINUS).c(2).op(EP_POWER).x(1).words({EP_PUSH_SPAR, kD}).op(EP_MINUS).c(2)
      .op(EP_POWER).op(EP_PLUS);
  l.constraint('E').x(1).x(0).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQloadStageData(model_, 2, std::vector<int>{1}.data(), std::vector<int>{0, 1}.data()), 0);
  const int stages[] = {1};
  const double values[] = {2};
  ASSERT_EQ(ZQloadStocParData(model_, stages, values), 0);
  const double p[] = {0.5, 0.5}, v[] = {1, 3};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, -1, -8, kD, 2, p, v, 0), 0);
  int status = -1;
  ASSERT_EQ(ZQsolveSP(model_, &status), 0) << log_;
  EXPECT_NEAR(dinfo(ZQ_DINFO_STOC_EVOBJ), 1, 1e-5);
  EXPECT_NEAR(dinfo(13288), 0.5, 1e-5);
}

}  // namespace
}  // namespace stoch_test
