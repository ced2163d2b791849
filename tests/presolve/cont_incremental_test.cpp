// Bookkeeping that spares the continuous presolve repeated work: the row
// activities kept current term by term, and the eliminator's later sweeps
// and rounds, which test again only the columns whose rows an elimination
// changed or whose fill limit grew, and the rows and columns the passes
// pass by until a change marks them. Each case checks the outcome against
// a fresh computation, or a row or column that a pass must not pass over.
// Also the bounds a substitution hands on, given back to the child when its
// rows imply them, with the postsolve still rebuilding the plain solve.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "model/model.h"
#include "presolve/cont_fixture.h"
#include "presolve/cont/cont_presolve.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;

using tarvo_test::DenseLp;
using tarvo_test::load_dense;

class ContIncremental : public tarvo_test::EnvModelTest {
 protected:
  void TearDown() override {
    cont_poststack_free(&ps_);
    tarvo_test::EnvModelTest::TearDown();
  }

  // Loads lp into a fresh model_ and its working copy into g_ (no slack
  // columns, no dual information), with an empty postsolve stack.
  void load(const DenseLp &lp) {
    cont_poststack_free(&ps_);
    g_ = genpredata{};
    int rc = 0;
    ZQdeleteModel(&model_);
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    load_dense(model_, lp);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(cpre_load_model(g_, model_, 1, 1), 0);
    ASSERT_TRUE(allocate_poststack(&ps_.st, 256));
    ps_.model = model_;
    ps_.n = g_.n;
    ps_.m = g_.m;
    g_.ps = &ps_;
    sz_ = genpre_size{};
    sz_.model = model_;
    sz_.rows = g_.m;
    sz_.cols = g_.n;
    for (int j = 0; j < g_.n; ++j) sz_.nnz += g_.colcnt[j];
  }

  // Every cached row activity without each of its columns against the sum
  // taken afresh.
  void expect_cache_matches(const char *when) {
    SCOPED_TRACE(when);
    for (int i = 0; i < g_.m; ++i)
      for (const cpre_ent &e : g_.row[i]) {
        if (e.val == 0.0 || !cpre_live_col(g_, e.idx)) continue;
        double cmin, cmax, fmin, fmax;
        int cn1, cn2, fn1, fn2;
        cpre_cached_activity(g_, i, e.idx, e.val, &cmin, &cn1, &cmax, &cn2);
        cpre_row_activity(g_, i, e.idx, &fmin, &fn1, &fmax, &fn2);
        EXPECT_EQ(cn1, fn1) << "row " << i << " without column " << e.idx;
        EXPECT_EQ(cn2, fn2) << "row " << i << " without column " << e.idx;
        EXPECT_NEAR(cmin, fmin, 1e-9 * (1 + std::fabs(fmin))) << "row " << i << ", " << e.idx;
        EXPECT_NEAR(cmax, fmax, 1e-9 * (1 + std::fabs(fmax))) << "row " << i << ", " << e.idx;
      }
  }

  // Column j's bounds moved to l, u, its term kept current in the cache.
  void move(int j, double l, double u) {
    cpre_cache_term(g_, j, g_.lb[j], g_.ub[j], -1);
    g_.lb[j] = l;
    g_.ub[j] = u;
    cpre_cache_term(g_, j, l, u, 1);
  }

  genpredata g_;
  cont_poststack ps_{};
  genpre_size sz_{};
};

// ---------------------------------------------------------------------------
// Row activities kept current term by term.

TEST_F(ContIncremental, CachedActivitiesFollowBoundMovesAndColumnsLeaving) {
  // Coefficients of both signs, bounds finite, one-sided and free, and a
  // huge finite bound whose term dwarfs the rest of its row.
  DenseLp lp{ZQ_MIN,
             {1, 1, 1, 1, 1},
             {{1, -2, 3, 0, 1}, {-1, 4, 0, 2, 1}, {2, 0, -1, -3, 0}},
             {1, 2, 3},
             "EEE",
             {0, -kInf, -1, 1, 0},
             {4, 5, kInf, 1e20, 2}};
  load(lp);
  ASSERT_FALSE(HasFatalFailure());
  ++g_.act_now;
  expect_cache_matches("as loaded");
  move(0, -3, 7);
  expect_cache_matches("a finite box moved");
  move(1, 0, 5);
  move(2, -kInf, kInf);
  expect_cache_matches("an infinite side made finite and a column made free");
  // The huge bound goes: what is left of the sum must not be the rounding
  // of 1e20 terms.
  move(3, 1, 1);
  expect_cache_matches("a huge bound dropped");
  // Column 4 leaves its rows (fixed at 2 and removed from the live set).
  move(4, 2, 2);
  cpre_cache_term(g_, 4, 2, 2, -1);
  g_.colcnt[4] = -1;
  for (int i : {0, 1}) g_.rhs[i] -= 2;
  expect_cache_matches("a column gone");
}

// ---------------------------------------------------------------------------
// The eliminator's later sweeps and rounds.

// A free column B = 0 whose pivot row p (row 1) would fill two other rows
// too much, and a free column A = 1 whose elimination through row 0 cancels
// A, c1 and c2 from row p. Columns: B, A, c1, c2, d1..d(nd), e1, e2, f1.
// Rows: 0  A + c1 + c2 = 0; 1 (p)  B + A + c1 + c2 + d's = 5 (without A, c1,
// c2 when with_a is false); 2  A + f1 >= -100; 3, 4  B + e >= -100.
DenseLp fill_fixture(int nd, bool with_a) {
  const int n = 4 + nd + 3, m = 5;
  DenseLp lp;
  lp.sense = ZQ_MIN;
  lp.c.assign(n, 1.0);
  lp.a.assign(m, std::vector<double>(n, 0.0));
  lp.lb.assign(n, 0.0);
  lp.ub.assign(n, 1.0);
  lp.lb[0] = lp.lb[1] = -kInf;
  lp.ub[0] = lp.ub[1] = kInf;
  lp.ub[2] = lp.ub[3] = kInf;
  const int e1 = 4 + nd, e2 = e1 + 1, f1 = e1 + 2;
  if (with_a) lp.a[0][1] = lp.a[0][2] = lp.a[0][3] = 1;
  lp.a[1][0] = 1;
  if (with_a) lp.a[1][1] = lp.a[1][2] = lp.a[1][3] = 1;
  for (int k = 0; k < nd; ++k) lp.a[1][4 + k] = 1;
  if (with_a) lp.a[2][1] = 1;
  lp.a[2][f1] = 1;
  lp.a[3][0] = lp.a[3][e1] = 1;
  lp.a[4][0] = lp.a[4][e2] = 1;
  lp.b = {0, 5, -100, -100, -100};
  lp.types = "EEGGG";
  return lp;
}

TEST_F(ContIncremental, ColumnRefusedForFillIsTakenOnceItsPivotRowShortens) {
  // Round two takes columns of three entries with a fill limit of 10: B's
  // pivot row has 15 entries (net fill 11) until A's elimination, later in
  // the same sweep, leaves 12 (net fill 8). The next sweep must test B again.
  load(fill_fixture(11, true));
  ASSERT_FALSE(HasFatalFailure());
  int infeasible = 0;
  EXPECT_EQ(genpre_eliminator(g_, &ps_, &sz_, 10, &infeasible), 1);
  EXPECT_EQ(infeasible, 0);
  EXPECT_LT(g_.colcnt[1], 0) << "A eliminated";
  EXPECT_LT(g_.colcnt[0], 0) << "B eliminated in a later sweep";
  EXPECT_FALSE(cpre_live_row(g_, 0));
  EXPECT_FALSE(cpre_live_row(g_, 1));
}

TEST_F(ContIncremental, ColumnRefusedForFillIsTestedAgainWhenTheLimitGrows) {
  // B alone, with a pivot row of 16 entries: net fill 12, over the limit of
  // the first two rounds and within the last round's 40 unless the caller's
  // own limit is lower.
  struct Case {
    int fill;
    bool eliminated;
  };
  for (const Case &c : {Case{1000, true}, Case{10, false}}) {
    SCOPED_TRACE("fill limit " + std::to_string(c.fill));
    load(fill_fixture(15, false));
    ASSERT_FALSE(HasFatalFailure());
    int infeasible = 0;
    EXPECT_EQ(genpre_eliminator(g_, &ps_, &sz_, c.fill, &infeasible), c.eliminated ? 1 : 0);
    EXPECT_EQ(g_.colcnt[0] < 0, c.eliminated);
  }
}

// ---------------------------------------------------------------------------
// Rows and columns a pass found nothing in are passed by until a change
// marks them: a change must bring them back.

TEST_F(ContIncremental, RowPassTakesUpARowAgainOnceABoundOfItsColumnsMoves) {
  // Row 0, x0 + x1 <= 6 with both columns in [0, 4], holds nothing until
  // x1's upper bound falls to 1 (as a substitution hands it on): then its
  // largest activity 5 stays below 6 and the row goes.
  DenseLp lp{ZQ_MIN, {1, 1, 1}, {{1, 1, 0}, {0, 1, 1}}, {6, 3}, "LL", {0, 0, 0}, {4, 4, 4}};
  load(lp);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(check_rows(g_, &ps_, &sz_, 0, 0), 0);
  EXPECT_EQ(check_rows(g_, &ps_, &sz_, 0, 0), 0) << "nothing changed in between";
  cpre_transfer_bounds(g_, 1, false, 0.0, true, 1.0);
  EXPECT_GT(check_rows(g_, &ps_, &sz_, 0, 0), 0);
  EXPECT_FALSE(cpre_live_row(g_, 0));
  EXPECT_TRUE(cpre_live_row(g_, 1)) << "x1 + x2 <= 3 with x1 <= 1, x2 <= 4: not redundant";
}

TEST_F(ContIncremental, FullRowStepStillTestsParallelSingletonsAfterTheFirstStep) {
  // Row 0 holds the column singletons x0 and x1 (same cost per unit of
  // coefficient) besides x2: the first step finds nothing in it, the full
  // step that follows, with nothing changed, must still merge the pair.
  DenseLp lp{ZQ_MIN,       {1, 2, 1, 1}, {{1, 2, 1, 0}, {0, 0, 1, 1}}, {5, 2}, "EG",
             {0, 0, 0, 0}, {4, 4, 4, 4}};
  load(lp);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(check_rows(g_, &ps_, &sz_, 1, 0), 0);
  EXPECT_GT(check_rows(g_, &ps_, &sz_, 0, 0), 0);
  EXPECT_TRUE(g_.colcnt[0] < 0 || g_.colcnt[1] < 0) << "x0 and x1 merged";
}

TEST_F(ContIncremental, RefusedColumnIsTestedAgainOnceItsRowImpliesItsBounds) {
  // x0 in [0, 10] sits in x0 + x1 + x2 = 5 and x0 + x3 + x4 = 6, the other
  // columns in [0, 10]: no row implies x0 >= 0, so the eliminator refuses
  // it and keeps the refusal. Once x1 and x2 are capped at 2, row 0 implies
  // 1 <= x0 <= 5 and the next call must take x0.
  DenseLp lp{ZQ_MIN,          {1, 1, 1, 1, 1},     {{1, 1, 1, 0, 0}, {1, 0, 0, 1, 1}}, {5, 6}, "EE",
             {0, 0, 0, 0, 0}, {10, 10, 10, 10, 10}};
  load(lp);
  ASSERT_FALSE(HasFatalFailure());
  int infeasible = 0;
  EXPECT_EQ(genpre_eliminator(g_, &ps_, &sz_, 1000, &infeasible), 0);
  EXPECT_EQ(genpre_eliminator(g_, &ps_, &sz_, 1000, &infeasible), 0) << "still refused";
  for (int j : {1, 2}) cpre_transfer_bounds(g_, j, false, 0.0, true, 2.0);
  EXPECT_EQ(genpre_eliminator(g_, &ps_, &sz_, 1000, &infeasible), 1);
  EXPECT_EQ(infeasible, 0);
  EXPECT_LT(g_.colcnt[0], 0);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Bounds handed on by a substitution and implied again by the rows.

// Row 0, x0 + x1 = 4 with x0 a column singleton in [0, 3], hands x1 the
// bounds [1, 4]. In the first model row 1 (x1 + x2 + x3 <= 2) caps x1 at 2
// anyway, so the child keeps x1's own upper bound 10; in the second row 1
// (x1 + 2 x2 + x3 + x4 <= 6) does not, and the 4 stays. The first model
// has a single dual solution, which the postsolve must rebuild from the
// child solved with the wider bound.
struct RelaxCase {
  const char *what;
  DenseLp lp;
  double child_ub;   // x1's upper bound in the child
  bool check_duals;  // the model has one dual solution to compare
};

std::vector<RelaxCase> relax_cases() {
  return {
      {"implied by a later row",
       {ZQ_MIN,
        {1, -2, -1, 1, 2},
        {{1, 1, 0, 0, 0}, {0, 1, 1, 1, 0}, {0, 1, -1, 2, 0}, {0, 0, 1, 1, 1}, {0, 0, -1, 1, 1}},
        {4, 2, -5, 1, 3},
        "ELGGL",
        {0, 0, 0, 0, 0},
        {3, 10, kInf, kInf, kInf}},
       10,
       true},
      {"not implied",
       {ZQ_MAX,
        {-1, 2, 1, -1, 1},
        {{1, 1, 0, 0, 0}, {0, 1, 2, 1, 1}, {0, 1, -1, 2, 1}, {0, 1, 1, 1, 3}},
        {4, 6, 3, 5},
        "ELLL",
        {0, 0, 0, 0, 0},
        {3, 10, kInf, kInf, kInf}},
       4,
       false},
  };
}

using tarvo_test::Outcome;
using tarvo_test::solve_dense;

TEST_F(ContIncremental, HandedOnBoundThatTheRowsImplyIsGivenBack) {
  for (const RelaxCase &rc : relax_cases()) {
    SCOPED_TRACE(rc.what);
    {
      int err = 0;
      ZQdeleteModel(&model_);
      model_ = ZQcreateModel(env_, &err);
      load_dense(model_, rc.lp);
      cont_poststack ps{};
      ZQmodel *child = nullptr;
      int status = 0;
      ASSERT_EQ(gen_pre(model_, &child, &ps, 254, 1000, 0, -1, &status, 2, 1, 1, 0, 1), 0);
      ASSERT_EQ(status, 1);
      ASSERT_NE(child, nullptr);
      // x0 went through row 0; x1 is the child's first column.
      EXPECT_TRUE(tarvo_test::has(tarvo_test::record_codes(ps), CPRE_REC_ELIM));
      EXPECT_DOUBLE_EQ(child->lb[0], 1);
      EXPECT_DOUBLE_EQ(child->ub[0], rc.child_ub);
      ZQdeleteModel(&child);
      cont_poststack_free(&ps);
    }
    if (!rc.check_duals) continue;
    // The postsolve rebuilds the plain solve's point, duals and basis size.
    const Outcome plain = solve_dense(env_, rc.lp, 0, 1);
    EXPECT_EQ(plain.rc, 0);
    ASSERT_EQ(plain.status, ZQ_STATUS_BASIC_OPTIMAL);
    for (int solves : {1, 2}) {
      SCOPED_TRACE(solves == 1 ? "cold" : "from the basis of an earlier solve");
      const Outcome pre = solve_dense(env_, rc.lp, 254, solves);
      EXPECT_EQ(pre.rc, 0);
      EXPECT_EQ(pre.status, ZQ_STATUS_BASIC_OPTIMAL);
      EXPECT_FALSE(pre.reoptimized);
      EXPECT_NEAR(pre.obj, plain.obj, 1e-9 * (1 + std::fabs(plain.obj)));
      for (size_t j = 0; j < rc.lp.c.size(); ++j) {
        EXPECT_NEAR(pre.x[j], plain.x[j], 1e-9) << "column " << j;
        EXPECT_NEAR(pre.dj[j], plain.dj[j], 1e-9) << "column " << j;
      }
      for (size_t i = 0; i < rc.lp.b.size(); ++i)
        EXPECT_NEAR(pre.y[i], plain.y[i], 1e-9) << "row " << i;
      EXPECT_EQ(pre.basics, static_cast<int>(rc.lp.b.size()));
    }
  }
}

// ---------------------------------------------------------------------------
// Long passes on large models: the eliminator asks the caller's clock and
// ends between two eliminations, and the duplicate-row pass pairs a large
// class of rows only where a pair can reduce.

// A chain x(i+1) - x(i) = 1 of free columns: every inner column can go.
DenseLp free_chain(int rows) {
  DenseLp lp;
  lp.c.assign(rows + 1, 1.0);
  lp.c[0] = 0;
  lp.a.assign(rows, std::vector<double>(rows + 1, 0.0));
  for (int i = 0; i < rows; ++i) lp.a[i][i] = -1, lp.a[i][i + 1] = 1;
  lp.b.assign(rows, 1.0);
  lp.types.assign(rows, 'E');
  lp.lb.assign(rows + 1, -kInf);
  lp.ub.assign(rows + 1, kInf);
  lp.lb[0] = lp.ub[0] = 0;
  return lp;
}

int eliminated(const genpredata &g) {
  int n = 0;
  for (int j = 0; j < g.n; ++j) n += g.colcnt[j] < 0;
  return n;
}

TEST_F(ContIncremental, EliminatorStopsWhenThePollSaysSoAndAnotherCallGoesOn) {
  load(free_chain(600));
  ASSERT_FALSE(HasFatalFailure());
  int infeasible = 0;
  ASSERT_EQ(genpre_eliminator(g_, &ps_, &sz_, 10, &infeasible), 1);
  const int all = eliminated(g_);
  ASSERT_GT(all, 300);

  load(free_chain(600));
  ASSERT_FALSE(HasFatalFailure());
  struct Clock {
    int asked = 0;
  } clock;
  const cpre_poll stop_now{[](void *d) { return ++static_cast<Clock *>(d)->asked; }, &clock};
  EXPECT_EQ(genpre_eliminator(g_, &ps_, &sz_, 10, &infeasible, &stop_now), 1);
  EXPECT_EQ(clock.asked, 1);
  const int first = eliminated(g_);
  EXPECT_GT(first, 0);
  EXPECT_LT(first, all) << "ended at the first ask";
  EXPECT_EQ(sz_.cols, g_.n - first);
  EXPECT_EQ(genpre_eliminator(g_, &ps_, &sz_, 10, &infeasible), 1);
  EXPECT_EQ(eliminated(g_), all);
}

TEST_F(ContIncremental, DuplicateRowsPairAManySingletonClassWithItsRowWithout) {
  // Rows i < k: d + s(i) + t(i) = i + 5 with singletons s(i), t(i); row k:
  // 2 d = 6. All share the common part {d}; two rows with two singletons
  // each never reduce, but each of them against row k loses d and becomes
  // a multiple of s(i) + t(i) = i + 2.
  const int k = 300;
  DenseLp lp;
  const int n = 1 + 2 * k;
  lp.c.assign(n, 1.0);
  lp.a.assign(k + 1, std::vector<double>(n, 0.0));
  for (int i = 0; i < k; ++i) {
    lp.a[i][0] = 1;
    lp.a[i][1 + 2 * i] = lp.a[i][2 + 2 * i] = 1;
    lp.b.push_back(i + 5);
  }
  lp.a[k][0] = 2;
  lp.b.push_back(6);
  lp.types.assign(k + 1, 'E');
  lp.lb.assign(n, 0.0);
  lp.ub.assign(n, 100.0);
  load(lp);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(genpre_dup_row(g_, &ps_, &sz_), 1);
  int with_d = 0;
  for (const cpre_ent &e : g_.col[0])
    if (e.val != 0.0 && cpre_live_row(g_, e.idx)) ++with_d;
  EXPECT_EQ(with_d, 1) << "only row k keeps d";
  for (int i = 0; i < k; i += 37) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(cpre_live_row(g_, i));
    // The row is a multiple of s(i) + t(i) = i + 2.
    double cs = 0;
    for (const cpre_ent &e : g_.row[i])
      if (e.idx == 1 + 2 * i && e.val != 0.0) cs = e.val;
    ASSERT_NE(cs, 0.0);
    EXPECT_NEAR(g_.rhs[i] / cs, i + 2, 1e-12);
  }
}

}  // namespace
