// The walked list of infeasible rows (heap sort, merge of newly infeasible
// rows, the walk with its merge budget) and the stall counters of the dual's
// progress test.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dual_work_fixture.h"
#include "model/model.h"
#include "simplex/dual.h"
#include "tarvo.h"

namespace {

TEST(DualLists, HeapSortPutsTheLargestScoreFirst) {
  const std::vector<std::vector<double>> cases = {
      {}, {3}, {1, 2}, {5, 1, 4, 2, 3}, {2, 2, 1, 2, 0, 9, 9}, {0.5, 0.25, 0.125, 1, 8, 4}};
  for (const auto &score : cases) {
    std::vector<int> list(score.size());
    for (size_t k = 0; k < list.size(); ++k) list[k] = static_cast<int>(k);
    bisort(static_cast<int>(list.size()), list.data(), score.data());
    std::vector<int> seen(list);
    std::sort(seen.begin(), seen.end());
    for (size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], static_cast<int>(k));
    for (size_t k = 1; k < list.size(); ++k)
      EXPECT_GE(score[list[k - 1]], score[list[k]]) << "size " << score.size() << " at " << k;
  }
}

TEST(DualLists, MergeBudgetGrowsWithTheRowCount) {
  EXPECT_EQ(zqi_init_rhscndmax(10, 0.7), 20);
  EXPECT_EQ(zqi_init_rhscndmax(1000, 0.7), 125);
  EXPECT_EQ(zqi_init_rhscndmax(0, 0.7), 20);
}

// A list-mode record of m rows with unit weights: the marks, squared
// violations and list are set by hand as the iterations would leave them.
struct ListRecord {
  dual_work w;
  explicit ListRecord(int m) {
    w.m = m;
    w.dpickrow = 0;
    w.candlist.assign(m, 0);
    w.candpos.assign(m, -1);
    w.infeas.assign(m, 0.0);
    w.dnorm.assign(m, 1.0);
    w.rowmark.assign(m, '1');
    w.dwork.assign(m, 0.0);
    w.iwork.assign(m, 0);
    w.rhscndmax = 20;
    w.maxmerge = 3;
    w.mergeleft = 3;
  }
  void list(const std::vector<int> &rows) {
    std::copy(rows.begin(), rows.end(), w.candlist.begin());
    w.ncinf = static_cast<int>(rows.size());
  }
  std::vector<int> listed() const {
    return std::vector<int>(w.candlist.begin(), w.candlist.begin() + w.ncinf);
  }
};

TEST(DualLists, MergeSortsSurvivorsAndNewRowsAndLeavesTheWorkArraysClean) {
  ListRecord r(8);
  dual_work &w = r.w;
  // Old list 5, 1, 6, 2: row 1 became feasible, row 6 was rejected, rows 5
  // and 2 survive with changed scores; rows 3 and 7 became infeasible (mark
  // '2'), row 4 was marked '2' but is feasible again.
  r.list({5, 1, 6, 2});
  w.rowmark = {'1', '1', '0', '2', '2', '0', '3', '2'};
  w.infeas = {0, 0, 4, 9, 0, 1, 7, 3};
  w.cndleft = -1;
  w.walkpos = 3;
  rhsmerg_phase2(w);
  EXPECT_EQ(r.listed(), (std::vector<int>{3, 2, 7, 5}));
  EXPECT_EQ(std::string(w.rowmark.begin(), w.rowmark.end()), "11001030");
  EXPECT_EQ(w.walkpos, 0);
  EXPECT_EQ(w.cndleft, 20);
  EXPECT_EQ(w.mergeleft, 3);  // a merge does not spend merges itself
  EXPECT_TRUE(std::all_of(w.dwork.begin(), w.dwork.end(), [](double v) { return v == 0; }));
  EXPECT_TRUE(std::all_of(w.iwork.begin(), w.iwork.end(), [](int v) { return v == 0; }));

  // One survivor and nothing new: the list keeps it.
  ListRecord one(3);
  one.list({1});
  one.w.rowmark = {'1', '0', '1'};
  one.w.infeas = {0, 2, 0};
  rhsmerg_phase2(one.w);
  EXPECT_EQ(one.listed(), (std::vector<int>{1}));
}

TEST(DualLists, WalkSpendsOneMergeAtTheEndOfTheList) {
  ListRecord r(4);
  dual_work &w = r.w;
  // Rows 0 and 1 of the list are no longer candidates; row 3 waits in '2'.
  r.list({0, 1});
  w.rowmark = {'1', '3', '1', '2'};
  w.infeas = {0, 5, 0, 2};
  EXPECT_EQ(dual_walk_list(w), 3);  // found after the merge
  EXPECT_EQ(w.mergeleft, 2);
  // Row 3 leaves the basis and is feasible.
  w.rowmark[3] = '1';
  w.infeas[3] = 0;
  EXPECT_EQ(dual_walk_list(w), -1);  // merged again: nothing left
  EXPECT_EQ(w.mergeleft, 1);
  w.mergeleft = 0;
  EXPECT_EQ(dual_walk_list(w), -2);  // no merge left: a refactorisation is due
}

class DualProgress : public dual_test::DualWorkTest {
 protected:
  void SetUp() override {
    make_model();
    ASSERT_FALSE(HasFatalFailure());
    double c[] = {1, 1}, b[] = {1}, lb[] = {0, 0}, ub[] = {1, 1}, a[] = {1, 1};
    int beg[] = {0, 1, 2}, len[] = {1, 1}, rows[] = {0, 0};
    start(1, 2, c, b, "G", 2, beg, len, a, rows, lb, ub);
    ASSERT_FALSE(HasFatalFailure());
    p_->xstat = PXSTAT_CONT;
    p_->iter = 100;  // past the pre-perturbation
    p_->nnoimp = p_->nworse = p_->badnum = 0;
    p_->dj[0] = p_->dj[1] = 0;  // dual degenerate: a perturbation moves them
  }
  // One progress check after `iters` more iterations, `degenerate` of them
  // degenerate, with the objective unchanged.
  void stalled_check(int iters, int degenerate) {
    p_->olditer = p_->iter;
    p_->olddeg = p_->toldeg;
    p_->iter += iters;
    p_->toldeg += degenerate;
    check_progress_phase2(w_);
  }
};

TEST_F(DualProgress, NonDegenerateStallsCountTowardsGivingUp) {
  stalled_check(10, 0);  // first check: bookkeeping only
  int checks = 0;
  while (p_->xstat == PXSTAT_CONT && checks < 200) {
    stalled_check(10, 0);
    ++checks;
    // Only the 11th, 21st, ... check without improvement counts as bad, and
    // each restarts the count.
    if (p_->badnum == 0) {
      EXPECT_LE(p_->nnoimp, 11);
    }
  }
  EXPECT_EQ(p_->xstat, PXSTAT_SWITCH);
  EXPECT_EQ(p_->badnum, 5);
  EXPECT_EQ(checks, 5 * 11);
  EXPECT_EQ(w_.pertflag, 1);  // every bad stall perturbs
}

TEST_F(DualProgress, DegenerateStallsPerturbWithoutGivingUp) {
  stalled_check(10, 10);
  for (int k = 0; k < 60; ++k) stalled_check(10, 10);
  EXPECT_EQ(p_->xstat, PXSTAT_CONT);
  EXPECT_EQ(p_->badnum, 0);
  EXPECT_EQ(p_->nnoimp, 60);
}

TEST_F(DualProgress, ANewBestObjectiveResetsTheCounters) {
  stalled_check(10, 0);
  for (int k = 0; k < 11; ++k) stalled_check(10, 0);
  ASSERT_EQ(p_->badnum, 1);
  // Worse objectives count separately.
  w_.curobj -= 1;
  stalled_check(10, 0);
  EXPECT_EQ(p_->nworse, 1);
  w_.curobj += 5;
  w_.truobj = w_.curobj;
  stalled_check(10, 0);
  EXPECT_EQ(p_->badnum, 0);
  EXPECT_EQ(p_->nnoimp, 0);
  EXPECT_EQ(p_->nworse, 0);
}

TEST_F(DualProgress, BadStallsLowerThePivotCandidateCountDownToTwo) {
  ASSERT_EQ(primal_refactor(p_), 0);
  p_->ratrange0 = 4;
  ASSERT_EQ(pset_ratrange(p_, 4, "set", __LINE__), 0);
  stalled_check(10, 0);
  std::vector<int> seen;
  while (p_->xstat == PXSTAT_CONT) {
    const int before = p_->badnum;
    stalled_check(10, 0);
    if (p_->badnum != before) seen.push_back(p_->ratrange);
  }
  EXPECT_EQ(seen, (std::vector<int>{3, 2, 2, 2, 2}));
}

TEST_F(DualProgress, DegeneracyTestPerturbsOnlyOverNearlyAllDegenerateWindows) {
  struct Case {
    int nfactor, shifted, iters, degenerate;
    bool perturbs;
  };
  const Case cases[] = {
      {3, 1, 100, 96, true},    // odd count, shifts, 96% degenerate
      {3, 1, 100, 95, false},   // not above 95%
      {4, 1, 100, 100, false},  // even count
      {3, 0, 100, 100, false},  // the scan shifted nothing
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.nfactor << " " << c.shifted << " " << c.degenerate);
    w_.pertflag = 0;
    w_.dphase = DPHASE_ORD;
    p_->nfactor = c.nfactor;
    w_.scanshift = c.shifted;
    p_->olditer = p_->iter;
    p_->olddeg = p_->toldeg;
    p_->iter += c.iters;
    p_->toldeg += c.degenerate;
    check_degeneracy(w_);
    EXPECT_EQ(w_.pertflag == 1, c.perturbs);
  }
}

}  // namespace
