// Internals of the dual that a wrong answer would hide: the nonbasic-first
// row partition through basis changes, the bound-flipping ratio test on a
// hand-made pivot row, and the rejection budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dual_work_fixture.h"
#include "model/model.h"
#include "simplex/dual.h"
#include "tarvo.h"

namespace {

class DualInternals : public dual_test::DualWorkTest {
 protected:
  void SetUp() override {
    make_model();
    ASSERT_FALSE(HasFatalFailure());
    // 2 rows, 4 boxed columns [0, 1]:
    //   row 0: x0 + 2 x1 + x2       <= 10
    //   row 1:      x1 - x2 + 3 x3  <= 10
    double c[] = {1, 1, 1, 1}, b[] = {10, 10}, lb[] = {0, 0, 0, 0}, ub[] = {1, 1, 1, 1};
    double a[] = {1, 2, 1, 1, -1, 3};
    int beg[] = {0, 1, 3, 5, 6}, len[] = {1, 2, 2, 1}, rows[] = {0, 0, 1, 0, 1, 1};
    start(2, 4, c, b, "LL", 6, beg, len, a, rows, lb, ub);
    ASSERT_FALSE(HasFatalFailure());
  }
};

TEST_F(DualInternals, RowPartitionFollowsBasisChanges) {
  // Slack basis: every structural entry is nonbasic, logicals are basic.
  EXPECT_EQ(w_.rnnb[0], 3);
  EXPECT_EQ(w_.rnnb[1], 3);
  EXPECT_EQ(check_row(w_), 0);
  // x1 replaces the logical of row 0 (variable 4).
  p_->cbas[1] = 0;
  p_->head[0] = 1;
  p_->cbas[4] = -1;
  ASSERT_EQ(row_update(w_, 1, 4), 0);
  EXPECT_EQ(check_row(w_), 0);
  EXPECT_EQ(w_.rnnb[0], 3);  // x1 out of the front, the logical in
  EXPECT_EQ(w_.rnnb[1], 2);
  for (int pos = w_.rbeg[1]; pos < w_.rbeg[1] + w_.rnnb[1]; ++pos)
    EXPECT_NE(dual_row_col(w_, pos), 1);
  // Moving it again is inconsistent and reported.
  EXPECT_EQ(row_update(w_, 1, -1), 1);
}

// A refactorisation skips the partition pass only while the partition is in
// step with the statuses: pivots keep it so, a status changed beside them
// (a column fixed in place) or a pivot found out of step does not.
TEST_F(DualInternals, PartitionIsInStepOnlyWhilePivotsAloneMovedTheStatuses) {
  EXPECT_TRUE(nnb_in_step(w_));
  p_->cbas[1] = 0;
  p_->head[0] = 1;
  p_->cbas[4] = -1;
  ASSERT_EQ(row_update(w_, 1, 4), 0);
  EXPECT_TRUE(nnb_in_step(w_));
  // x3 becomes fixed at its bound: its entries belong behind the split point.
  p_->cbas[3] = -4;
  EXPECT_FALSE(nnb_in_step(w_));
  reset_nnb(w_);
  EXPECT_TRUE(nnb_in_step(w_));
  EXPECT_EQ(check_row(w_), 0);
  EXPECT_EQ(w_.rnnb[1], 1);  // x2 alone is left in front of row 1
  // A pivot found out of step leaves the copy unknown, and a later pivot that
  // succeeds does not make it known again.
  EXPECT_EQ(row_update(w_, 1, -1), 1);
  EXPECT_FALSE(nnb_in_step(w_));
  p_->cbas[2] = 1;
  p_->head[1] = 2;
  p_->cbas[5] = -1;
  ASSERT_EQ(row_update(w_, 2, 5), 0);
  EXPECT_FALSE(nnb_in_step(w_));
  reset_nnb(w_);
  EXPECT_TRUE(nnb_in_step(w_));
  EXPECT_EQ(check_row(w_), 0);
}

// The partition pass gives the arrangement of a scan from both ends of each
// row (entries, cross positions and front counts alike), on rows of every
// mix of sides, from a built order and from one already partitioned, in
// both storage forms: the order of the front entries is the order the pivot
// rows list their candidates in, so a faster pass must keep it exactly.
TEST(DualRowPartition, ArrangementIsThatOfTheScanFromBothEnds) {
  auto scan = [](dual_work &w) {
    for (int i = 0; i < w.m; ++i) {
      int lo = w.rbeg[i], hi = w.rbeg[i + 1] - 1;
      auto front = [&](int pos) {
        const int s = w.p->cbas[dual_row_col(w, pos)];
        return s < 0 && s != -4;
      };
      for (;;) {
        while (lo <= hi && front(lo)) ++lo;
        while (lo < hi && !front(hi)) --hi;
        if (lo >= hi) break;
        if (w.rcolbits)
          std::swap(w.rpk[lo], w.rpk[hi]);
        else
          std::swap(w.rdat[lo], w.rdat[hi]);
        std::swap(w.rent[lo], w.rent[hi]);
        w.rpos[w.rent[lo]] = lo;
        w.rpos[w.rent[hi]] = hi;
        ++lo;
        --hi;
      }
      w.rnnb[i] = lo - w.rbeg[i];
    }
  };
  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    pglp p;
    dual_work a;
    a.p = &p;
    a.m = 1 + static_cast<int>(rng() % 6);
    a.N = 1 + static_cast<int>(rng() % 40);
    // Statuses: basic, at a bound, free, fixed; some rows all of one side.
    p.cbas.resize(a.N);
    const int mix = trial % 4;
    for (int j = 0; j < a.N; ++j) {
      const int r = static_cast<int>(rng() % 4);
      p.cbas[j] = mix == 0 ? -1 : mix == 1 ? (r == 0 ? -1 : 0) : (r == 0 ? 0 : r == 1 ? -4 : -1 - r % 3);
    }
    a.rbeg.assign(a.m + 1, 0);
    for (int i = 0; i < a.m; ++i) {
      for (int j = 0; j < a.N; ++j)
        if (rng() % 3 != 0) a.rdat.push_back({j, static_cast<double>(j + 1)});
      a.rbeg[i + 1] = static_cast<int>(a.rdat.size());
    }
    const int nz = a.rbeg[a.m];
    // Cross positions: any one-to-one map between row positions and entries.
    a.rent.resize(nz);
    a.rpos.resize(nz);
    for (int k = 0; k < nz; ++k) a.rent[k] = k;
    std::shuffle(a.rent.begin(), a.rent.end(), rng);
    for (int k = 0; k < nz; ++k) a.rpos[a.rent[k]] = k;
    a.rnnb.assign(a.m, 0);
    if (trial % 2) {  // packed form
      for (const auto &e : a.rdat) a.rpk.push_back(static_cast<std::uint32_t>(e.col) | (1u << 8));
      a.rcolbits = 8;
      a.rdat.clear();
    }
    for (int round = 0; round < 2; ++round) {
      dual_work b = a;
      reset_nnb(a);
      scan(b);
      ASSERT_EQ(a.rnnb, b.rnnb) << trial;
      ASSERT_EQ(a.rent, b.rent) << trial;
      ASSERT_EQ(a.rpos, b.rpos) << trial;
      for (int pos = 0; pos < nz; ++pos) ASSERT_EQ(dual_row_col(a, pos), dual_row_col(b, pos));
      // Again from the partitioned order, after a few statuses moved.
      for (int j = 0; j < a.N; j += 3) p.cbas[j] = p.cbas[j] >= 0 ? -2 : 0;
    }
  }
}

TEST_F(DualInternals, BoundFlippingPassesBoxedBreakpointsWhileTheSlopeLasts) {
  // Leaving row below its lower bound by 2.5 (direction -1): candidates at
  // lower need a negative pivot-row entry.
  w_.dirlv = 0;
  w_.delta = -2.5;
  w_.pivi = 0;
  const int js[] = {0, 1, 2, 3};
  const double alpha[] = {-1.0, -2.0, -1.0, -0.5};
  const double dj[] = {0.1, 0.4, 0.3, 0.2};  // ratios 0.1, 0.2, 0.3, 0.4
  for (int k = 0; k < 4; ++k) {
    int j = js[k];
    p_->cbas[j] = -1;
    p_->dj[j] = dj[k];
    w_.alphar[j] = alpha[k];
    w_.armark[j] = 1;
    w_.arind[w_.artop++] = j;
  }
  ASSERT_EQ(dual_ratios_long_phase2(w_), 0);
  // Slope 2.5: x0 (|a| range 1) and x1 (2) would use 3 > 2.5, so x0 flips
  // and x1 enters.
  EXPECT_EQ(w_.nflip, 1);
  EXPECT_EQ(w_.flips[0], 0);
  EXPECT_EQ(p_->pivj, 1);
  EXPECT_DOUBLE_EQ(w_.dstep, 0.2);
  // With a larger infeasibility every breakpoint is passed: the row cannot
  // reach its bound and no entering variable is named.
  w_.delta = -100;
  EXPECT_EQ(dual_ratios_long_phase2(w_), 2);
  EXPECT_EQ(p_->pivj, -1);
  EXPECT_EQ(w_.nflip, 0);
}

TEST_F(DualInternals, HarrisPicksTheLargestPivotWithinTheTolerance) {
  w_.dirlv = 0;
  w_.delta = -1;
  p_->ceps = 1e-2;
  const double alpha[] = {-1.0, -3.0};
  const double dj[] = {0.100, 0.303};  // ratios 0.1 and 0.101: within the tolerance band
  for (int j = 0; j < 2; ++j) {
    p_->cbas[j] = -1;
    p_->dj[j] = dj[j];
    w_.alphar[j] = alpha[j];
    w_.armark[j] = 1;
    w_.arind[w_.artop++] = j;
  }
  double bound = 0;
  int ncand = 0;
  ASSERT_EQ(dual_ratio1_harris(w_, &bound, &ncand), 0);
  EXPECT_EQ(ncand, 2);
  ASSERT_EQ(dual_ratio2_harris(w_, ncand, bound), 0);
  EXPECT_EQ(p_->pivj, 1);
}

TEST_F(DualInternals, RejectionsAreCountedAgainstTheRows) {
  // Two rows: the first rejection is kept, the second would reject every
  // row and is a numerical failure, although there are four columns.
  EXPECT_EQ(dual_reject_row(w_, 0), 0);
  EXPECT_EQ(w_.rowmark[0], '3');
  EXPECT_EQ(w_.rejwait, 5);
  EXPECT_EQ(dual_reject_row(w_, 1), 1);
  zqi_unreject_allrow(w_);
  EXPECT_EQ(w_.rowmark[0], '1');
  EXPECT_TRUE(w_.rejrow.empty());
}

TEST_F(DualInternals, RowWithinToleranceIsFeasibleForTheCandidateList) {
  p_->reps = 1e-7;
  p_->xb[0] = -5e-8;  // logical of row 0 slightly below 0
  p_->xb[1] = -2e-7;  // logical of row 1 beyond the tolerance
  rhssort_phase2(w_);
  EXPECT_EQ(w_.ncinf, 1);
  EXPECT_EQ(w_.candlist[0], 1);
  EXPECT_EQ(dual_row_infeasible(w_, 0, nullptr), 0);
}

// After the flips and the primal step of one iteration, in each scoring
// mode, the candidate list holds exactly the infeasible rows with their
// squared violations, including a row only the flips moved (x3 sits in row 1
// alone; the pivot column reaches row 0 alone).
TEST_F(DualInternals, FlipsAndStepLeaveTheCandidateListExact) {
  ASSERT_EQ(primal_refactor(p_), 0);
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    w_.dpickrow = mode;
    p_->reps = 1e-7;
    rhssort_phase2(w_);
    // Row 1 feasible 2 inside its bound, moved 3 across it by the flip;
    // row 0 feasible, and the leaving position of the step.
    const bool lower1 = w_.bpos[1].lo > -p_->lpinf;
    ASSERT_TRUE(lower1 || w_.bpos[1].hi < p_->lpinf);
    p_->xb[1] = lower1 ? w_.bpos[1].lo + 2 : w_.bpos[1].hi - 2;
    p_->xb[0] = w_.bpos[0].lo > -p_->lpinf ? w_.bpos[0].lo + 1 : w_.bpos[0].hi - 1;
    rhssort_phase2(w_);
    ASSERT_EQ(w_.ncinf, 0);
    // x3 at the bound that moves row 1 the right way.
    const double sign = lower1 ? 1.0 : -1.0;  // wanted change of x3
    p_->cbas[3] = sign > 0 ? -1 : -2;
    w_.flips[0] = 3;
    w_.nflip = 1;
    dual_apply_flips(w_);
    EXPECT_EQ(p_->cbas[3], sign > 0 ? -2 : -1);
    // Pivot column e_0: row 0 leaves and takes the entering value.
    for (int k = 0; k < w_.aqtop; ++k) w_.aq[w_.aqind[k]] = 0.0;
    w_.pivi = 0;
    w_.aq[0] = 1.0;
    w_.aqind[0] = 0;
    w_.aqtop = 1;
    w_.aq[1] = 0.0;
    update_rhs(w_, 0.5, 1e6);
    w_.aq[0] = 0.0;
    w_.aqtop = 0;
    int infeasible = 0;
    for (int i = 0; i < 2; ++i) {
      double v = 0;
      const bool inf = dual_row_infeasible(w_, i, &v) != 0;
      infeasible += inf;
      EXPECT_EQ(w_.candpos[i] >= 0, inf) << "row " << i;
      EXPECT_DOUBLE_EQ(w_.infeas[i], v * v) << "row " << i;
    }
    EXPECT_EQ(w_.ncinf, infeasible);
    EXPECT_TRUE(w_.candpos[1] >= 0);  // the row only the flip moved
    // Undo the flip for the next mode.
    p_->cbas[3] = sign > 0 ? -1 : -2;
  }
}

// The step's re-marking of the pivot column's rows against the one test of
// infeasibility, bit for bit: inside, on the tolerance's edge, beyond
// either bound, bounds the wrong way round (below wins, as in the test),
// a value that is not a number, infinite bounds and values, signed zeros,
// and rows leaving the list.
TEST_F(DualInternals, StepMarksRowsAsTheInfeasibilityTestSays) {
  ASSERT_EQ(primal_refactor(p_), 0);
  w_.dpickrow = 1;
  p_->reps = 1e-7;
  const double tol = p_->reps, nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct row_case {
    double lo, hi, x;
  };
  const row_case cases[] = {{0, 1, 0.5},        {0, 1, -tol},      {0, 1, -2 * tol}, {0, 1, 1 + tol},
                            {0, 1, 1 + 2 * tol}, {0, 1, -3},        {0, 1, 4},        {1, 0, 0.25},
                            {1, 0, -5},          {1, 0, 5},         {0, 1, nan},      {-1e30, 1, -1e20},
                            {0, 1, 0.25},        {-inf, inf, inf},  {-inf, inf, -inf}, {0, inf, -inf},
                            {-inf, 0, inf},      {0, 0, -0.0},      {-0.0, 0, tol},    {-inf, 0, 2 * tol},
                            {1, 0, nan},         {5, 5, 5 + 1.5 * tol}};
  for (size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE(c);
    const row_case &rc = cases[c];
    // Row 0 takes the case; row 1 alternates between the two ends of the
    // list so that rows enter and leave it.
    for (int i = 0; i < 2; ++i) {
      const int v = p_->head[i];
      const double lo = i == 0 ? rc.lo : 0.0, hi = i == 0 ? rc.hi : 1.0;
      w_.lbw[v] = lo;
      w_.ubw[v] = hi;
      w_.bpos[i] = {lo, hi};
    }
    p_->xb[0] = rc.x;
    p_->xb[1] = c % 2 ? 3.0 : 0.5;
    const int rows[] = {0, 1};
    const double dx[] = {0.0, 0.0};
    dual_step_mark_rows(w_, rows, 2, dx, 1.0, -1);
    int listed = 0;
    for (int i = 0; i < 2; ++i) {
      double v = 0;
      const bool inf = dual_row_infeasible(w_, i, &v) != 0;
      listed += inf;
      EXPECT_EQ(w_.candpos[i] >= 0, inf) << "row " << i;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(w_.infeas[i]), std::bit_cast<std::uint64_t>(v * v))
          << "row " << i;
    }
    EXPECT_EQ(w_.ncinf, listed);
  }
}


// The recompute's passes written for speed (the objective without
// branches, the list rebuild that forms the primal infeasibility figures
// too) against their definitions, bit for bit, on random LPs with every
// kind of bound, statuses of every kind, and signed zeros among the costs
// and bounds.
namespace recompute_cases {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

}  // namespace recompute_cases

class DualRecompute : public dual_test::DualWorkTest {
 protected:
  // A random LP of m rows and n columns; its nonbasic statuses and costs
  // (slacks' included, so that the multipliers are not all zero) are drawn
  // after the start. With `per_col` > 0 each column has 1 to per_col
  // entries in random rows (a long sparse model), else each row is in a
  // column with chance 1/3.
  void random_lp(std::mt19937 &rng, int m, int n, int per_col = 0) {
    make_model();
    ASSERT_FALSE(HasFatalFailure());
    std::uniform_real_distribution<double> u(-3, 3);
    std::vector<double> c(n), b(m), lb(n), ub(n), a;
    std::vector<int> beg(n + 1), len(n), rows;
    std::string types;
    for (int i = 0; i < m; ++i) {
      b[i] = u(rng);
      types += "LGE"[rng() % 3];
    }
    for (int j = 0; j < n; ++j) {
      c[j] = u(rng);
      const double l = std::floor(u(rng)), h = l + 1 + std::floor(3 + u(rng));
      switch (rng() % 6) {
        case 0: lb[j] = l, ub[j] = h; break;
        case 1: lb[j] = -0.0, ub[j] = ZQ_INFINITY; break;
        case 2: lb[j] = -ZQ_INFINITY, ub[j] = h; break;
        case 3: lb[j] = -ZQ_INFINITY, ub[j] = ZQ_INFINITY; break;
        case 4: lb[j] = ub[j] = l; break;
        default: lb[j] = 0.0, ub[j] = h; break;
      }
      beg[j] = static_cast<int>(a.size());
      if (per_col > 0) {
        std::vector<int> at(1 + rng() % per_col);
        for (int &i : at) i = static_cast<int>(rng() % m);
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end()), at.end());
        for (int i : at) {
          a.push_back(u(rng));
          rows.push_back(i);
        }
      } else {
        for (int i = 0; i < m; ++i)
          if (rng() % 3 == 0) {
            a.push_back(u(rng));
            rows.push_back(i);
          }
      }
      len[j] = static_cast<int>(a.size()) - beg[j];
    }
    beg[n] = static_cast<int>(a.size());
    start(m, n, c.data(), b.data(), types.c_str(), static_cast<int>(a.size()), beg.data(),
          len.data(), a.data(), rows.data(), lb.data(), ub.data());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(primal_refactor(p_), 0);
    p_->nfactor = 0;  // no perturbation from the scan's degeneracy test
    w_.dphase = DPHASE_ORD;
    dual_set_phase_bounds(w_, DPHASE_ORD);
    const double zeros[] = {0.0, -0.0};
    for (int j = 0; j < w_.N; ++j) {
      p_->cost[j] = rng() % 5 == 0 ? zeros[rng() % 2] : u(rng);
      if (p_->cbas[j] < 0) p_->cbas[j] = -1 - static_cast<int>(rng() % 4);
    }
  }
  // The random model of a trial, with cost shifts on about a quarter of the
  // variables (signed zeros on every third trial; none in force, as a run
  // starts, on every fourth); m rows and n columns of up to per_col entries
  // when given. Every shift made sets pertflag, as in a run.
  void shifted_lp(std::mt19937 &rng, int trial, int m = 0, int n = 0, int per_col = 0) {
    if (m > 0)
      random_lp(rng, m, n, per_col);
    else
      random_lp(rng, 3 + trial % 7, 5 + trial % 11);
    if (HasFatalFailure()) return;
    if (trial % 4 == 3) return;
    for (int j = 0; j < w_.N; ++j)
      if (rng() % 4 == 0) {
        w_.cshift[j] = trial % 3 ? 1e-3 * (j + 1) : -0.0;
        w_.pertflag = 1;
      }
  }
  void expect_passes_match(std::mt19937 &rng);
  // The objective's definition, one term at a time (values at zero add
  // nothing): t with the true costs, c with the shifted ones.
  void objective_sums(double *t, double *c) {
    for (int j = 0; j < w_.N; ++j) {
      const int s = p_->cbas[j];
      const double x = s >= 0 ? p_->xb[s] : dual_nbval(w_, j);
      if (x == 0.0) continue;
      *t += p_->cost[j] * x;
      *c += (p_->cost[j] + w_.cshift[j]) * x;
    }
  }
  // The objective pass gives both objectives of their definitions, bit for bit.
  void expect_objective_matches_sums() {
    using recompute_cases::bits;
    double t = 0, c = 0;
    objective_sums(&t, &c);
    dual_objective(w_);
    EXPECT_EQ(bits(w_.truobj), bits(t / p_->oscale + p_->objconst));
    EXPECT_EQ(bits(w_.curobj), bits(c / p_->oscale + p_->objconst));
  }
};

TEST_F(DualRecompute, ObjectiveAndPrimalFiguresMatchTheirDefinitions) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    shifted_lp(rng, trial);
    ASSERT_FALSE(HasFatalFailure());
    p_->reps = trial % 2 ? 1e-9 : 0.25;
    compute_rhs(w_);
    // The objective by its definition.
    double t = 0, c = 0;
    objective_sums(&t, &c);
    int npinf = 0;
    double sumpinf = 0, maxpinf = 0;
    for (int i = 0; i < w_.m; ++i) {
      const int j = p_->head[i];
      const double x = p_->xb[i], lo = w_.lbw[j], hi = w_.ubw[j];
      const double v = x < lo - p_->reps ? lo - x : x > hi + p_->reps ? x - hi : 0.0;
      if (v == 0.0) continue;
      ++npinf;
      sumpinf += v;
      maxpinf = std::max(maxpinf, v);
    }
    for (int mode : {1, 0}) {
      SCOPED_TRACE(mode);
      w_.dpickrow = mode;
      rhssort_phase2(w_);
      compute_pinfeas(w_, false);
      EXPECT_EQ(p_->npinf, npinf);
      EXPECT_EQ(w_.ncinf, npinf);
      EXPECT_EQ(recompute_cases::bits(p_->sumpinf), recompute_cases::bits(sumpinf));
      EXPECT_EQ(recompute_cases::bits(p_->maxpinf), recompute_cases::bits(maxpinf));
      EXPECT_EQ(recompute_cases::bits(w_.truobj),
                recompute_cases::bits(t / p_->oscale + p_->objconst));
      EXPECT_EQ(recompute_cases::bits(w_.curobj),
                recompute_cases::bits(c / p_->oscale + p_->objconst));
    }
    // Figures taken once: a later call scans the values as they are then.
    const int j0 = p_->head[0];
    const double lo0 = w_.lbw[j0], hi0 = w_.ubw[j0], x0 = p_->xb[0];
    if (lo0 > -p_->lpinf || hi0 < p_->lpinf) {
      const bool was = x0 < lo0 - p_->reps || x0 > hi0 + p_->reps;
      p_->xb[0] = lo0 > -p_->lpinf ? lo0 - 1 : hi0 + 1;
      compute_pinfeas(w_, false);
      EXPECT_EQ(p_->npinf, npinf + (was ? 0 : 1));
    }
    TearDown();
  }
}

// The passes of the recompute over all variables (reduced costs, the
// phase-2 scan of the dual infeasibilities, the nonbasic values and the
// basic values solved from them) against their definitions, bit for bit:
// statuses of every kind in random order, fixed variables, signed zeros
// among the costs, the shifts and the bounds.
void DualRecompute::expect_passes_match(std::mt19937 &rng) {
  using recompute_cases::bits;
  {
    // Reduced costs: zero for a basic variable, else the cost and shift less
    // the column's terms in order; as a recompute asks for them (listing
    // what the scan below reads) or not.
    w_.nblist_want = rng() % 2 == 0;
    compute_redcost(w_);
    w_.nblist_want = false;
    for (int j = 0; j < w_.N; ++j) {
      double d = 0.0;
      if (p_->cbas[j] < 0) {
        d = p_->cost[j] + w_.cshift[j];
        for (int k = p_->colbeg[j]; k < p_->colbeg[j + 1]; ++k)
          d -= p_->dual[p_->colind[k]] * p_->colval[k];
      }
      EXPECT_EQ(bits(p_->dj[j]), bits(d)) << "variable " << j;
    }
    // Reduced costs on both sides of the tolerance (and at zero) for the
    // scan, which must not shift them away here.
    p_->ceps = 0.5;
    w_.noshift = 1;
    for (int j = 0; j < w_.N; ++j)
      if (p_->cbas[j] < 0 && rng() % 3 == 0) p_->dj[j] = rng() % 2 ? -0.0 : 0.5 * (rng() % 5) - 1;
    std::vector<int> want(p_->cbas.begin(), p_->cbas.begin() + w_.N);
    int ndinf = 0;
    double sumdinf = 0, maxdinf = 0;
    for (int j = 0; j < w_.N; ++j) {
      const int s = want[j];
      if (s >= 0 || s == -4 || w_.lbw[j] == w_.ubw[j]) continue;
      const double d = p_->dj[j], tol = p_->ceps;
      if (w_.lbw[j] > -p_->lpinf && w_.ubw[j] < p_->lpinf) {
        if (s == -3) want[j] = d >= 0 ? -1 : -2;
        if (s == -1 && d < -tol) want[j] = -2;
        if (s == -2 && d > tol) want[j] = -1;
        continue;
      }
      double v = 0;
      if (s == -1 && d < -tol) v = -d;
      if (s == -2 && d > tol) v = d;
      if (s == -3 && std::fabs(d) > tol) v = std::fabs(d);
      if (v == 0) continue;
      ++ndinf;
      sumdinf += v;
      maxdinf = std::max(maxdinf, v);
    }
    compute_dinfeas(w_);
    for (int j = 0; j < w_.N; ++j) EXPECT_EQ(p_->cbas[j], want[j]) << "variable " << j;
    EXPECT_EQ(w_.ndinf, ndinf);
    EXPECT_EQ(bits(w_.sumdinf), bits(sumdinf));
    EXPECT_EQ(bits(w_.maxdinf), bits(maxdinf));
    // Nonbasic values as read (0 for a basic or free variable) and the basic
    // values solved from the right-hand side less their columns in order.
    std::vector<double> b(w_.rhsw.begin(), w_.rhsw.begin() + w_.m), xb(w_.m);
    for (int j = 0; j < w_.N; ++j) {
      const double x = p_->cbas[j] >= 0 ? 0.0 : dual_nbval(w_, j);
      if (x == 0.0) continue;
      for (int k = p_->colbeg[j]; k < p_->colbeg[j + 1]; ++k)
        b[p_->colind[k]] -= p_->colval[k] * x;
    }
    primal_ftran_dense(p_, b.data(), xb.data());
    std::vector<std::uint64_t> xn(w_.N, 1);
    dual_basic_values(w_, xn.data());
    for (int j = 0; j < w_.N; ++j)
      EXPECT_EQ(xn[j], bits(p_->cbas[j] >= 0 ? 0.0 : dual_nbval(w_, j))) << "variable " << j;
    for (int i = 0; i < w_.m; ++i) EXPECT_EQ(bits(p_->xb[i]), bits(xb[i])) << "row " << i;
  }
}

TEST_F(DualRecompute, PassesOverAllVariablesMatchTheirDefinitions) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    shifted_lp(rng, trial);
    ASSERT_FALSE(HasFatalFailure());
    expect_passes_match(rng);
    TearDown();
  }
}

// The same passes on models long enough that they fetch the scattered row
// entries of the columns ahead (the nonbasic values then wait in a ring
// until their column's turn), and the objective over the values they give.
TEST_F(DualRecompute, PassesOfLongModelsMatchTheirDefinitions) {
  std::mt19937 rng(13);
  for (int trial = 0; trial < 2; ++trial) {
    SCOPED_TRACE(trial);
    const int m = kDualFetchRows + 3 + trial;
    shifted_lp(rng, 2 * trial + 1, m, m + kDualFetchAhead + 7, 3);
    ASSERT_FALSE(HasFatalFailure());
    expect_passes_match(rng);
    expect_objective_matches_sums();
    TearDown();
  }
}

// The passes over the variables run a block of 256 at a time: models of
// several blocks (ending on a block's end, one past it, inside one), with
// and without shifts, must give the values of the definitions across the
// block ends too.
TEST_F(DualRecompute, PassesOverSeveralBlocksMatchTheirDefinitions) {
  std::mt19937 rng(17);
  constexpr int kBlocks = 4 * 256;
  const int sizes[][2] = {{256, kBlocks - 256}, {101, kBlocks - 100}, {40, kBlocks + 600}};
  for (int trial = 0; trial < 6; ++trial) {
    SCOPED_TRACE(trial);
    const int *mn = sizes[trial % 3];
    shifted_lp(rng, trial, mn[0], mn[1], 3);
    ASSERT_FALSE(HasFatalFailure());
    expect_passes_match(rng);
    expect_objective_matches_sums();
    TearDown();
  }
}

// A run whose phase is unchosen leaves out the scan at the real bounds
// before the phase choice, which then makes that scan's flips itself: the
// statuses, the phase and its bounds, the infeasibility figures, the shifts
// and the list left for the next scan must be those of the scan followed by
// the choice. Reduced costs on both sides of the tolerance, large ones on
// every other trial (both phases are chosen), shifts allowed or not, and
// bounds of either phase in force at the start.
TEST_F(DualRecompute, PhaseChoiceWithoutTheScanBeforeItIsThatAfterTheScan) {
  using recompute_cases::bits;
  std::mt19937 rng(19);
  int chosen[4] = {0, 0, 0, 0};  // by phase; [0]: figures checked by a scan
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(trial);
    random_lp(rng, 3 + trial % 7, 5 + trial % 13);
    ASSERT_FALSE(HasFatalFailure());
    compute_redcost(w_);
    p_->ceps = 0.5;
    w_.noshift = trial % 3 == 0;
    const double scale = trial % 2 ? 1e4 : 1.0;
    for (int j = 0; j < w_.N; ++j)
      if (p_->cbas[j] < 0 && rng() % 2 == 0)
        p_->dj[j] = rng() % 4 == 0 ? -0.0 : scale * (0.5 * (rng() % 5) - 1);
    const int start_bounds = trial % 4 == 1 ? DPHASE_AUX : DPHASE_ORD;
    const std::vector<int> cbas0(p_->cbas.begin(), p_->cbas.end());
    const std::vector<double> dj0(p_->dj.begin(), p_->dj.end());
    const std::vector<double> shift0(w_.cshift.begin(), w_.cshift.end());
    const int nshift0 = w_.nshiftcost, pert0 = w_.pertflag;
    const auto run = [&](bool left_out) {
      std::copy(cbas0.begin(), cbas0.end(), p_->cbas.begin());
      std::copy(dj0.begin(), dj0.end(), p_->dj.begin());
      std::copy(shift0.begin(), shift0.end(), w_.cshift.begin());
      w_.nshiftcost = nshift0;
      w_.pertflag = pert0;
      dual_set_phase_bounds(w_, start_bounds);
      w_.dphase = DPHASE_NONE;
      if (!left_out) compute_dinfeas(w_);
      choose_dual_phase(w_, left_out);
    };
    run(false);
    const std::vector<int> cbas(p_->cbas.begin(), p_->cbas.end());
    const std::vector<double> dj(p_->dj.begin(), p_->dj.end()), lbw(w_.lbw), ubw(w_.ubw),
        rhsw(w_.rhsw), shift(w_.cshift.begin(), w_.cshift.end());
    const std::vector<unsigned char> wfixed(w_.wfixed);
    const int phase = w_.dphase, bounds = w_.phase_bounds, ndinf = w_.ndinf;
    const double sumdinf = w_.sumdinf, maxdinf = w_.maxdinf;
    const int nshift = w_.nshiftcost, pert = w_.pertflag, scanshift = w_.scanshift;
    const bool listed = w_.nblist_ready;
    run(true);
    ++chosen[phase];
    for (int j = 0; j < w_.N; ++j) {
      EXPECT_EQ(p_->cbas[j], cbas[j]) << "variable " << j;
      EXPECT_EQ(bits(p_->dj[j]), bits(dj[j])) << "variable " << j;
      EXPECT_EQ(bits(w_.cshift[j]), bits(shift[j])) << "variable " << j;
      EXPECT_EQ(bits(w_.lbw[j]), bits(lbw[j])) << "variable " << j;
      EXPECT_EQ(bits(w_.ubw[j]), bits(ubw[j])) << "variable " << j;
      EXPECT_EQ(w_.wfixed[j], wfixed[j]) << "variable " << j;
    }
    for (int i = 0; i < w_.m; ++i) EXPECT_EQ(bits(w_.rhsw[i]), bits(rhsw[i])) << "row " << i;
    EXPECT_EQ(w_.dphase, phase);
    EXPECT_EQ(w_.phase_bounds, bounds);
    EXPECT_EQ(w_.ndinf, ndinf);
    EXPECT_EQ(bits(w_.sumdinf), bits(sumdinf));
    EXPECT_EQ(bits(w_.maxdinf), bits(maxdinf));
    EXPECT_EQ(w_.nshiftcost, nshift);
    EXPECT_EQ(w_.pertflag, pert);
    EXPECT_EQ(w_.scanshift, scanshift);
    EXPECT_EQ(w_.nblist_ready, listed);
    // Either phase takes its figures from the choice: a scan of its
    // statuses finds them again, changes no status and has nothing left to
    // shift (unless the choice's shifts moved the costs).
    if (phase == DPHASE_AUX || nshift == nshift0) {
      compute_dinfeas(w_);
      for (int j = 0; j < w_.N; ++j) EXPECT_EQ(p_->cbas[j], cbas[j]) << "variable " << j;
      EXPECT_EQ(w_.ndinf, ndinf);
      EXPECT_EQ(bits(w_.sumdinf), bits(sumdinf));
      EXPECT_EQ(bits(w_.maxdinf), bits(maxdinf));
      EXPECT_EQ(w_.nshiftcost, nshift);
      ++chosen[0];
    }
    TearDown();
  }
  EXPECT_GT(chosen[0], 0);
  EXPECT_GT(chosen[DPHASE_AUX], 0);
  EXPECT_GT(chosen[DPHASE_ORD], 0);
}

// A variable of zero cost adds nothing to the objective at a finite value
// and is passed over; at a value that is not a finite number (a bound in
// force it rests on, or its basic value) its term is not a number, which
// the sums must keep. Mostly zero costs, so that whole runs of variables
// are passed over, on models that end inside and past the blocks.
TEST_F(DualRecompute, ObjectiveKeepsTermsOfZeroCostsThatAreNotNumbers) {
  enum poison { kNone, kAtLower, kAtUpper, kBasic };
  std::mt19937 rng(23);
  for (int trial = 0; trial < 8; ++trial) {
    SCOPED_TRACE(trial);
    const poison what = static_cast<poison>(trial % 4);
    random_lp(rng, 30 + trial, 150 + 60 * trial, 3);
    ASSERT_FALSE(HasFatalFailure());
    compute_rhs(w_);
    for (int j = 0; j < w_.N; ++j)
      if (rng() % 5 != 0) p_->cost[j] = rng() % 2 ? 0.0 : -0.0;
    // One variable of zero cost, drawn from the middle on, of the kind the
    // trial poisons.
    int j = w_.N / 2 + static_cast<int>(rng() % (w_.N / 2));
    if (what == kBasic) {
      j = p_->head[rng() % w_.m];
      p_->xb[p_->cbas[j]] = std::numeric_limits<double>::quiet_NaN();
    } else if (what != kNone) {
      while (p_->cbas[j] >= 0) j = (j + 1) % w_.N;
      p_->cbas[j] = what == kAtLower ? -1 : -2;
      (what == kAtLower ? w_.lbw[j] : w_.ubw[j]) = what == kAtLower
                                                       ? -std::numeric_limits<double>::infinity()
                                                       : std::numeric_limits<double>::infinity();
    }
    p_->cost[j] = 0.0;
    expect_objective_matches_sums();
    EXPECT_EQ(std::isnan(w_.truobj), what != kNone);
    TearDown();
  }
}

// The list of infeasible rows through many steps of the pivot column's
// re-marking: rows enter at its end, and a row that leaves gives its place
// to the last one (itself when it is the last), in the order of the step's
// rows. After each step the list holds exactly the infeasible rows, in the
// order that upkeep gives, and each listed row knows its place.
TEST_F(DualRecompute, StepMarksKeepTheInfeasibleListInItsOrder) {
  std::mt19937 rng(29);
  for (int trial = 0; trial < 4; ++trial) {
    SCOPED_TRACE(trial);
    random_lp(rng, 9 + 7 * trial, 20);
    ASSERT_FALSE(HasFatalFailure());
    const int m = w_.m;
    w_.dpickrow = 1;
    p_->reps = 1e-7;
    compute_rhs(w_);
    rhssort_phase2(w_);
    std::vector<int> ref(w_.candlist.begin(), w_.candlist.begin() + w_.ncinf);
    std::uniform_real_distribution<double> u(-2, 2);
    std::vector<int> rows(m);
    std::vector<double> dx(m);
    for (int step = 0; step < 200; ++step) {
      SCOPED_TRACE(step);
      // A random subset of the rows in random order (the whole list at times).
      for (int i = 0; i < m; ++i) rows[i] = i;
      std::shuffle(rows.begin(), rows.end(), rng);
      const int cnt = step % 10 == 0 ? m : 1 + static_cast<int>(rng() % m);
      for (int i = 0; i < m; ++i) dx[i] = rng() % 4 == 0 ? 0.0 : u(rng);
      const int keep = rng() % 3 == 0 ? rows[rng() % cnt] : -1;
      dual_step_mark_rows(w_, rows.data(), cnt, dx.data(), 0.5, keep);
      for (int k = 0; k < cnt; ++k) {
        const int i = rows[k];
        double v = 0;
        const bool bad = dual_row_infeasible(w_, i, &v) != 0;
        const auto at = std::find(ref.begin(), ref.end(), i);
        if (bad && at == ref.end()) {
          ref.push_back(i);
        } else if (!bad && at != ref.end()) {
          *at = ref.back();
          ref.pop_back();
        }
      }
      ASSERT_EQ(w_.ncinf, static_cast<int>(ref.size()));
      ASSERT_EQ(std::vector<int>(w_.candlist.begin(), w_.candlist.begin() + w_.ncinf), ref);
      for (int i = 0; i < m; ++i) {
        const int at = w_.candpos[i];
        if (at >= 0) {
          ASSERT_LT(at, w_.ncinf) << "row " << i;
          ASSERT_EQ(w_.candlist[at], i) << "row " << i;
        } else {
          ASSERT_EQ(at, -1) << "row " << i;
          ASSERT_EQ(std::find(ref.begin(), ref.end(), i), ref.end()) << "row " << i;
        }
      }
    }
    TearDown();
  }
}

// The fixed-variable marks are those of the compare of the bounds in force,
// eight at a time and in the tail alike: -0.0 equals 0.0, a NaN equals
// nothing, infinite bounds equal their like.
TEST(DualFixedMarks, AreThoseOfTheBoundCompare) {
  std::mt19937 rng(7);
  const double vals[] = {0.0, -0.0, 1.0, -1.0, 1e30, -1e30, std::nan(""), 2.5};
  for (const int N : {0, 1, 7, 8, 9, 16, 23, 64}) {
    SCOPED_TRACE(testing::Message() << "N=" << N);
    dual_work w;
    w.N = N;
    w.lbw.resize(N);
    w.ubw.resize(N);
    for (int j = 0; j < N; ++j) {
      w.lbw[j] = vals[rng() % 8];
      w.ubw[j] = rng() % 2 ? w.lbw[j] : vals[rng() % 8];
    }
    dual_sync_wfixed(w);
    ASSERT_EQ(w.wfixed.size(), static_cast<size_t>(N));
    for (int j = 0; j < N; ++j)
      EXPECT_EQ(w.wfixed[j], w.lbw[j] == w.ubw[j] ? 1 : 0) << j << ": " << w.lbw[j] << " " << w.ubw[j];
  }
}

}  // namespace
