// Reference-weight pricing of the primal: the pivot row formed from rho by
// each of its products against the plain sum, and the pricer list carried
// over a pivot (levels, restarts, kept and dropped entries).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/netlib_fixture.h"
#include "model/model.h"
#include "simplex/primal.h"
#include "simplex/primal_fixture.h"
#include "tarvo.h"

namespace {

class PrimalReferencePricing : public tarvo_test::PrimalRecordTest {
 protected:
};

TEST_F(PrimalReferencePricing, PivotRowAgreesWithThePlainProductOnEveryPath) {
  TARVO_READ_NETLIB(model_, "afiro", 1);
  int err = 0;
  p_ = primal_lpini(model_, &err);
  ASSERT_NE(p_, nullptr) << err;
  primal_own_work(p_);  // as the primal's first step finds it
  const int n = p_->n, m = p_->m, N = n + m;
  // Rows by length, to steer between the scatter and the gather.
  std::vector<int> shortrows, longrows;
  for (int i = 0; i < m; ++i)
    (p_->rowbeg[i + 1] - p_->rowbeg[i] <= 3 ? shortrows : longrows).push_back(i);
  ASSERT_GE(shortrows.size(), 6u);
  ASSERT_GE(longrows.size(), 6u);
  struct Case {
    const char *what;
    std::vector<int> rows;  // nonzeros of rho
    bool dense;             // rho handed over dense
  };
  const Case cases[] = {
      {"few rows: row-wise, tiny entries dropped", {longrows[0], longrows[1]}, false},
      {"short rows: scattered",
       {shortrows[0], shortrows[1], shortrows[2], shortrows[3], shortrows[4], shortrows[5]},
       false},
      {"long rows: gathered by column", longrows, false},
      {"dense rho", longrows, true},
  };
  p_->aijeps = 1e-12;
  p_->npinf = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(p_->rho.begin(), p_->rho.end(), 0.0);
    int top = 0;
    for (size_t k = 0; k < c.rows.size(); ++k) {
      const int i = c.rows[k];
      p_->rho[i] = 0.5 + 0.25 * static_cast<double>(k % 5) - (k % 2 ? 1.5 : 0.0);
      p_->rhoind[top++] = i;
    }
    if (c.dense) {
      p_->rho[shortrows[0]] = 1e-14;  // at or below the drop tolerance: ignored
      top = -1;
    }
    p_->rhotop = top;
    // Each case follows the row of the one before, which must not survive.
    pgetrow(p_, 1);
    std::vector<double> want(static_cast<size_t>(N), 0.0);
    for (int i = 0; i < m; ++i) {
      double v = p_->rho[i];
      if (c.dense && std::fabs(v) <= p_->aijeps) continue;
      for (int k = p_->rowbeg[i]; k < p_->rowbeg[i + 1]; ++k)
        want[p_->rowcol[k]] += p_->rowval[k] * v;
    }
    std::vector<char> listed(static_cast<size_t>(N), 0);
    for (int k = 0; k < p_->alphartop; ++k) {
      const int j = p_->alpharind[k];
      ASSERT_FALSE(listed[j]) << "listed twice: " << j;
      listed[j] = 1;
    }
    for (int j = 0; j < N; ++j) {
      EXPECT_NEAR(p_->alphar[j], want[j], 1e-12) << j;
      if (std::fabs(want[j]) > 1e-9) {
        EXPECT_TRUE(listed[j]) << j;
      }
      if (!listed[j]) {
        EXPECT_EQ(p_->alphar[j], 0.0) << j;
      }
      EXPECT_EQ(p_->iwork[j], 0) << "mark left behind at " << j;
    }
  }
}

// Pricer-list fixture: four nonbasic variables at their lower bounds with
// weight 1, a ladder built from ceps = 1e-7.
class PricerList : public PrimalReferencePricing {
 protected:
  void SetUp() override {
    PrimalReferencePricing::SetUp();
    // min sum c_j x_j with one row x0 + x1 + x2 + x3 <= 10.
    double c[] = {1, 1, 1, 1}, rhs[] = {10}, lb[] = {0, 0, 0, 0}, ub[] = {1e30, 1e30, 1e30, 1e30};
    double a[] = {1, 1, 1, 1};
    int beg[] = {0, 1, 2, 3, 4}, len[] = {1, 1, 1, 1}, rows[] = {0, 0, 0, 0};
    char type[] = {'L', 0};
    ASSERT_EQ(ZQloadLPData(model_, 1, 4, ZQ_MIN, 0.0, c, rhs, type, 4, beg, len, a, rows, lb, ub),
              0);
    int err = 0;
    p_ = primal_lpini(model_, &err);
    ASSERT_NE(p_, nullptr) << err;
    primal_own_work(p_);  // as the primal's first step finds it
    p_->ceps = 1e-7;
    p_->pprice = 2;
    p_->dnormmode = 2;
    std::vector<int> stat = {-1, -1, -1, -1, 0};
    ASSERT_EQ(plpini(p_, stat.data()), 0);
    p_->npinf = 0;
    p_->dj = {-1e-3, -1e-3, 0.5, 0.5, 0};
    ASSERT_EQ(pdscanfull(p_), 0);  // x0 and x1 tie at the level of 1e-6; the first wins
    level0_ = p_->plevel;
  }
  // Reduced costs of the variables in the pivot row changed.
  void pivot_row(std::vector<int> js) {
    p_->alphartop = 0;
    for (int j : js) {
      p_->alpharind[p_->alphartop++] = j;
      p_->alphar[j] = 1.0;
    }
    p_->dvxstate = 2;
  }
  int level0_ = 0;
};

TEST_F(PricerList, HigherScoreRestartsTheListWithThatVariableAlone) {
  EXPECT_EQ(p_->dvxlen, 2);
  p_->dj[2] = -1.0;  // score 1: many levels above 1e-6
  pivot_row({2});
  EXPECT_EQ(pdupdrdc(p_), 2);
  EXPECT_GT(p_->plevel, level0_);
  ASSERT_EQ(p_->dvxlen, 1);
  EXPECT_EQ(p_->plist[0], 2);
  EXPECT_EQ(p_->dvxstate, 1);
}

TEST_F(PricerList, KeptEntriesLeadAndStaleOnesDrop) {
  // x1 turned unattractive, x3 joins at the present level.
  p_->dj[1] = 0.2;
  p_->dj[3] = -1.2e-3;
  pivot_row({1, 3});
  EXPECT_EQ(pdupdrdc(p_), 3);  // the largest score of the list
  EXPECT_EQ(p_->plevel, level0_);
  ASSERT_EQ(p_->dvxlen, 2);
  EXPECT_EQ(p_->plist[0], 0);
  EXPECT_EQ(p_->plist[1], 3);
  for (int j = 0; j < 5; ++j) EXPECT_EQ(p_->iwork[j], 0);
}

TEST_F(PricerList, EmptiedListFallsBackToAFullPricing) {
  // Both listed variables dropped below the level; x2 is attractive only at
  // a lower level, which the full pricing finds.
  p_->dj[0] = 0.1;
  p_->dj[1] = 0.1;
  p_->dj[2] = -1e-6;
  pivot_row({0, 1});
  const int full = p_->npricer;
  EXPECT_EQ(pdupdrdc(p_), 2);
  EXPECT_EQ(p_->npricer, full + 1);
  EXPECT_EQ(p_->scannedfull, 1);
  EXPECT_LT(p_->plevel, level0_);
}

TEST_F(PricerList, TooManyUpdatesResetTheWeights) {
  p_->pweight[0] = 50;
  p_->nrdcupd = 40 * p_->m + 10 * p_->n;  // the next update passes the budget
  pivot_row({3});
  pdupdrdc(p_);
  EXPECT_EQ(p_->nrdcupd, 0);
  EXPECT_EQ(p_->nrdcdiff, 1);
  EXPECT_EQ(p_->pweight[0], 1.0);
  EXPECT_EQ(p_->scannedfull, 1);
}

}  // namespace
