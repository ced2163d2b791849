// The model's cut pool: growth and filing rules, rows written into the model
// and counted around a solve, in-place switching of single cuts (model and
// resident simplex work record), ageing, scans, changes and slack bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mip/data/lpdata.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "model/model_fixture.h"
#include "simplex/glp.h"

namespace model_test {
namespace {

class CutPoolTest : public ModelTest {
 protected:
  // Files one cut through ZQaddCuts.
  int add(std::vector<int> cols, std::vector<double> vals, char sense, double rhs,
          char status = 1) {
    const int starts[2] = {0, static_cast<int>(cols.size())};
    return ZQaddCuts(model_, 1, &status, &sense, starts, vals.data(), 0.0, cols.data(), &rhs, 0,
                     0);
  }
  cutpool *pool() { return model_->mip->cutpool; }
  std::vector<int> cut_cols(int i) {
    const lmat *a = pool()->rows;
    return {a->indices + a->starts[i], a->indices + a->starts[i + 1]};
  }
  struct Snapshot {
    int m, n, nnz;
    std::vector<Entries> cols;
    std::vector<double> rhs;
    std::string types;
    bool operator==(const Snapshot &) const = default;
  };
  Snapshot snap() {
    Snapshot s{model_->ncons, model_->nvars, model_->nnz, {}, {}, {}};
    for (int j = 0; j < model_->nvars; ++j) s.cols.push_back(col(j));
    s.rhs.assign(model_->rhs, model_->rhs + model_->ncons);
    s.types.assign(model_->contype, model_->contype + model_->ncons);
    return s;
  }
};

TEST_F(CutPoolTest, FirstAppendSizesThePoolAndFilesStatusAndTerms) {
  load_small();
  EXPECT_EQ(ZQaddCuts(model_, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, 0),
            0);
  EXPECT_EQ(pool(), nullptr);  // nothing filed, nothing created
  // Three cuts: status -1 (active), 0 (inactive), 5 (kept as given).
  const char status[] = {-1, 0, 5};
  const char senses[] = {'L', 'G', 'E'};
  const int starts[] = {0, 3, 4, 6};
  const int cols[] = {0, 1, 2, 3, 0, 2};
  const double vals[] = {1.0, 0.5, -0.25, 2.0, 0.5, -3.0};
  const double rhs[] = {1, 2, 3};
  ASSERT_EQ(ZQaddCuts(model_, 3, status, senses, starts, vals, 0.5, cols, rhs, 0, 0), 0);
  ASSERT_NE(pool(), nullptr);
  EXPECT_EQ(pool()->capacity, 3 + 1100);
  EXPECT_EQ(pool()->rows->maxnnz, 10 * 6 + 5001);
  // |coefficient| equal to the drop tolerance is dropped.
  EXPECT_EQ(cut_cols(0), (std::vector<int>{0}));
  EXPECT_EQ(cut_cols(2), (std::vector<int>{2}));
  EXPECT_EQ(std::string(pool()->status, pool()->status + 3), std::string("\1\0\5", 3));
  EXPECT_DOUBLE_EQ(pool()->coefmax[2], 3.0);
  EXPECT_DOUBLE_EQ(pool()->slackbound[1], 1e30);
  // A missing status array files active cuts; keepall keeps even zeros.
  const int s1[] = {0, 2};
  const int c1[] = {1, 3};
  const double v1[] = {0.0, 1e-20};
  ASSERT_EQ(ZQaddCuts(model_, 1, nullptr, "L", s1, v1, 0.5, c1, rhs, 1, 0), 0);
  EXPECT_EQ(pool()->status[3], CP_ACTIVE);
  EXPECT_EQ(cut_cols(3), (std::vector<int>{1, 3}));
  // A freed pool is created afresh by the next append; freeing a null model
  // is harmless.
  EXPECT_EQ(ZQfreeCutpool(model_), 0);
  EXPECT_EQ(pool(), nullptr);
  EXPECT_EQ(ZQfreeCutpool(nullptr), 0);
  ASSERT_EQ(add({0}, {1.0}, 'L', 1.0), 0);
  EXPECT_EQ(pool()->capacity, 1 + 1100);
}

TEST_F(CutPoolTest, GrowthByHintOrHalfAndTrimmingAfterARound) {
  load_small();
  // Negative hint: ncuts + 100 cuts at first, then ncuts + c/2 + 100.
  std::vector<char> senses(150, 'L');
  std::vector<int> starts(151), cols(150, 0);
  std::vector<double> vals(150, 1.0), rhs(150, 0.0);
  for (int k = 0; k <= 150; ++k) starts[k] = k;
  ASSERT_EQ(ZQaddCuts(model_, 50, nullptr, senses.data(), starts.data(), vals.data(), 0, cols.data(),
                      rhs.data(), 0, -1),
            0);
  EXPECT_EQ(pool()->capacity, 150);
  ASSERT_EQ(ZQaddCuts(model_, 101, nullptr, senses.data(), starts.data(), vals.data(), 0,
                      cols.data(), rhs.data(), 0, -1),
            0);
  EXPECT_EQ(pool()->capacity, 150 + 101 + 75 + 100);
  EXPECT_EQ(pool()->ncuts, 151);
  // Trimming: capacity min(ncuts + 100, capacity), room of 1000 terms.
  ASSERT_EQ(ZQfixCutpoolSpace(model_), 0);
  EXPECT_EQ(pool()->capacity, 251);
  EXPECT_EQ(pool()->rows->maxnnz, 151 + 1000);
  ASSERT_EQ(ZQfreeCutpool(model_), 0);
  ASSERT_EQ(ZQaddCuts(model_, 50, nullptr, senses.data(), starts.data(), vals.data(), 0,
                      cols.data(), rhs.data(), 0, 900),
            0);
  EXPECT_EQ(pool()->capacity, 50 + 1100);
  ASSERT_EQ(ZQfixCutpoolSpace(model_), 0);
  EXPECT_EQ(pool()->capacity, 150);
}

TEST_F(CutPoolTest, EmptySlotsKeepTermsInOrder) {
  load_small();
  ASSERT_EQ(add({0, 1}, {1, 2}, 'L', 1), 0);
  ASSERT_EQ(add({2}, {3}, 'L', 1), 0);
  ASSERT_EQ(add({1, 3}, {4, 5}, 'L', 1), 0);
  // On the last cut: slots at the end, nothing else moves.
  ASSERT_EQ(ZQinsertEmptySpacesCut(model_, 2, 2), 0);
  EXPECT_EQ(std::vector<int>(pool()->rows->starts, pool()->rows->starts + 4),
            (std::vector<int>{0, 2, 3, 7}));
  // On cut 0: every other cut moves up.
  ASSERT_EQ(ZQinsertEmptySpacesCut(model_, 0, 1), 0);
  EXPECT_EQ(std::vector<int>(pool()->rows->starts, pool()->rows->starts + 4),
            (std::vector<int>{0, 3, 4, 8}));
  const int counts[] = {0, 2, -1};
  ASSERT_EQ(ZQinsertEmptySpacesCuts(model_, counts), 0);
  EXPECT_EQ(std::vector<int>(pool()->rows->starts, pool()->rows->starts + 4),
            (std::vector<int>{0, 3, 6, 10}));
  int nnz = 0;
  std::vector<int> c(8);
  std::vector<double> v(8);
  double rhs = 0;
  int sign = 0;
  for (int i = 0; i < 3; ++i) {
    cp_get_cut(pool(), i, &nnz, c.data(), v.data(), &rhs, &sign);
    const std::vector<std::vector<double>> want = {{1, 2}, {3}, {4, 5}};
    EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + nnz), want[i]);
  }
}

TEST(CutPoolRecord, DirectAppendsFileInactiveCutsAndCopiesAreIndependent) {
  cutpool *p = cp_create();
  ASSERT_NE(p, nullptr);
  const int c[] = {4, 1};
  const double v[] = {-2.0, 0.5};
  ASSERT_EQ(cp_insert_one_cut_cutpool(p, 2, c, v, -1, 3.0), 0);
  EXPECT_EQ(p->capacity, 100);
  EXPECT_EQ(p->rows->maxnnz, 2 + 1001);
  EXPECT_EQ(p->status[0], CP_INACTIVE);
  EXPECT_EQ(p->sense[0], 'G');
  EXPECT_EQ(p->coefmax[0], 2.0);
  // Rows of a row-wise matrix with senses from an int per row.
  lmat *rows = lmat_make(3, 3, 6);
  ASSERT_NE(rows, nullptr);
  const int starts[] = {0, 1, 3, 4}, idx[] = {0, 1, 2, 3};
  const double val[] = {1, 2, 3, 4};
  std::copy(starts, starts + 4, rows->starts);
  std::copy(idx, idx + 4, rows->indices);
  std::copy(val, val + 4, rows->values);
  const int pick[] = {2, 1}, sense[] = {-1, 1, 0};
  const double rhs[] = {7, 8, 9};
  ASSERT_EQ(cp_insert_cuts_cutpool(p, 2, pick, rows, rhs, sense), 0);
  EXPECT_EQ(std::string(p->sense, p->sense + 3), "GEL");
  EXPECT_EQ(p->rhs[1], 9.0);
  EXPECT_EQ(p->rhs[2], 8.0);
  cutpool *q = cp_copy(p);
  ASSERT_NE(q, nullptr);
  p->rhs[1] = -1;
  p->rows->values[0] = 99;
  EXPECT_EQ(q->ncuts, 3);
  EXPECT_EQ(q->rhs[1], 9.0);
  EXPECT_EQ(q->rows->values[0], -2.0);
  lmat_destroy(&rows);
  cp_destroy(&p);
  cp_destroy(&q);
  EXPECT_EQ(q, nullptr);
}

TEST_F(CutPoolTest, CutsAreAppendedAsRowsAndTakenOutWithoutATrace) {
  load_small();
  const Snapshot before = snap();
  ASSERT_EQ(add({1, 3}, {7.0, -1.0}, 'L', 5.0), 0);
  ASSERT_EQ(add({0, 1, 2}, {2.0, 3.0, 4.0}, 'G', -1.0, 0), 0);  // inactive: row 'N'
  ASSERT_EQ(ZQuseCuts(model_), 0);
  EXPECT_EQ(cp_cuts_in_use(model_), 1);
  ASSERT_EQ(model_->ncons, 5);
  EXPECT_EQ(model_->nnz, before.nnz + 5);
  EXPECT_EQ(row(3), (Entries{{1, 7.0}, {3, -1.0}}));
  EXPECT_EQ(row(4), (Entries{{0, 2.0}, {1, 3.0}, {2, 4.0}}));
  EXPECT_EQ(std::string(model_->contype, 5), "LGELN");
  EXPECT_DOUBLE_EQ(model_->rhs[4], -1.0);
  for (int j = 0; j < 4; ++j) {
    const Entries c = col(j);
    for (size_t k = 1; k < c.size(); ++k) EXPECT_LT(c[k - 1].first, c[k].first);
  }
  // A second use changes nothing; unuse twice leaves the model as it was.
  ASSERT_EQ(ZQuseCuts(model_), 0);
  EXPECT_EQ(model_->ncons, 5);
  EXPECT_EQ(model_->nnz, before.nnz + 5);
  ZQunuseCuts(model_);
  EXPECT_EQ(snap(), before);
  ZQunuseCuts(model_);
  EXPECT_EQ(snap(), before);
  // The column entries of a cut, read while not in use.
  int cnt = 0, *rows = nullptr;
  double *vals = nullptr;
  ASSERT_EQ(ZQgetCutColPrt(model_, 1, &cnt, &rows, &vals), 0);
  ASSERT_EQ(cnt, 2);
  EXPECT_EQ(rows[0], 3);
  EXPECT_EQ(vals[1], 3.0);
  // Used again without re-insertion, the same rows come back.
  EXPECT_EQ(model_->mip->cuts_inserted, 1);
  ASSERT_EQ(ZQuseCuts(model_), 0);
  EXPECT_EQ(row(4), (Entries{{0, 2.0}, {1, 3.0}, {2, 4.0}}));
  ZQunuseCuts(model_);
  EXPECT_EQ(snap(), before);
}

// Inside a search the solution block keeps room for the cut rows still to
// come: a pool that grows by one cut at a time does not regrow the block at
// every cut, and the model rows' values survive the one regrowth there is.
TEST_F(CutPoolTest, SolutionBlockKeepsRowRoomForCutsInsideASearch) {
  load_small();
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  ZQsol *sol = model_->sol;
  for (int i = 0; i < model_->ncons; ++i) sol->slack[i] = 10 + i, sol->y[i] = 20 + i;
  ASSERT_EQ(add({0}, {1}, 'L', 2), 0);
  model_->SplexPam_->inMIP = 1;
  ASSERT_EQ(ZQreallocateSolution(model_), 0);
  const int m = model_->ncons + pool()->ncuts;
  EXPECT_GE(sol->nrows_alloc, m + 100);
  for (int i = 0; i < model_->ncons; ++i) {
    EXPECT_EQ(sol->slack[i], 10 + i);
    EXPECT_EQ(sol->y[i], 20 + i);
  }
  const double *slack = sol->slack;
  const int room = sol->nrows_alloc;
  for (int c = 0; c < 50; ++c) {
    ASSERT_EQ(add({1}, {1}, 'L', 3 + c), 0);
    ASSERT_EQ(ZQreallocateSolution(model_), 0);
  }
  EXPECT_EQ(sol->slack, slack);
  EXPECT_EQ(sol->nrows_alloc, room);
  model_->SplexPam_->inMIP = 0;
}

TEST_F(CutPoolTest, ChangingThePoolWhileInUseKeepsTheModelWhole) {
  load_small();
  const Snapshot before = snap();
  ASSERT_EQ(add({1, 3}, {7.0, -1.0}, 'L', 5.0), 0);
  ASSERT_EQ(ZQuseCuts(model_), 0);
  ASSERT_EQ(model_->ncons, 4);
  // Appending takes the rows out of use; using again shows both cuts.
  ASSERT_EQ(add({0, 2}, {1.0, 1.0}, 'G', 1.0), 0);
  EXPECT_EQ(cp_cuts_in_use(model_), 0);
  EXPECT_EQ(snap(), before);
  ASSERT_EQ(ZQuseCuts(model_), 0);
  EXPECT_EQ(model_->ncons, 5);
  EXPECT_EQ(row(4), (Entries{{0, 1.0}, {2, 1.0}}));
  const int first[] = {0};
  ASSERT_EQ(ZQdeleteCuts(model_, 1, first), 0);
  EXPECT_EQ(snap(), before);
  ASSERT_EQ(ZQuseCuts(model_), 0);
  EXPECT_EQ(row(3), (Entries{{0, 1.0}, {2, 1.0}}));
  ZQunuseCuts(model_);
  EXPECT_EQ(snap(), before);
}

// min -x - y, x + y <= 4, x, y in [0, 3]; cuts x + y <= 3 and x - y >= -10.
class CutPoolLpTest : public CutPoolTest {
 protected:
  void load_lp(bool cuts_as_rows) {
    double c[] = {-1, -1}, lb[] = {0, 0}, ub[] = {3, 3};
    if (!cuts_as_rows) {
      double b[] = {4}, a[] = {1, 1};
      int beg[] = {0, 1, 2}, len[] = {1, 1}, r[] = {0, 0};
      ASSERT_EQ(ZQloadLPData(model_, 1, 2, ZQ_MIN, 0.0, c, b, "L", 2, beg, len, a, r, lb, ub), 0);
      return;
    }
    double b[] = {4, 3, -10}, a[] = {1, 1, 1, 1, 1, -1};
    int beg[] = {0, 3, 6}, len[] = {3, 3}, r[] = {0, 1, 2, 0, 1, 2};
    ASSERT_EQ(ZQloadLPData(model_, 3, 2, ZQ_MIN, 0.0, c, b, "LLG", 6, beg, len, a, r, lb, ub), 0);
  }
  void file_cuts() {
    ASSERT_EQ(add({0, 1}, {1, 1}, 'L', 3), 0);
    ASSERT_EQ(add({0, 1}, {1, -1}, 'G', -10), 0);
  }
  void solve_in_mip(int *status) {
    model_->SplexPam_->inMIP = 1;
    ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, status), 0);
    model_->SplexPam_->inMIP = 0;
  }
};

TEST_F(CutPoolLpTest, PooledCutsInUseSolveLikeTheSameCutsAsRows) {
  load_lp(true);
  int status = 0;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
  const double want = model_->sol->pobj;
  std::vector<double> want_x(model_->sol->x, model_->sol->x + 2);
  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  load_lp(false);
  file_cuts();
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
  EXPECT_NEAR(model_->sol->pobj, -4.0, 1e-9);  // outside a MIP search the pool is not used
  solve_in_mip(&status);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(model_->sol->pobj, want, 1e-9);
  EXPECT_NEAR(model_->sol->x[0], want_x[0], 1e-9);
  EXPECT_NEAR(model_->sol->x[1], want_x[1], 1e-9);
  EXPECT_EQ(cp_cuts_in_use(model_), 0);
  EXPECT_EQ(model_->ncons, 1);
  EXPECT_EQ(model_->nnz, 2);
}

// Cuts switched off and on follow in place. A switch to or from 'G' turns
// the slack column's sign in the record's column and row copies, and the
// methods' attached record, built with the old sign, is built again (kept,
// it took the new bounds with the old sign at its next run: on p0282 a
// re-solve after pooled cuts were reactivated called a feasible node
// infeasible). A basic slack that turns its sign gets the factors of the
// new basis matrix at once, and with them its value of the new sign.
TEST_F(CutPoolLpTest, SwitchingCutsFollowsEverySenseInPlace) {
  load_lp(false);
  file_cuts();
  model_->SplexPam_->lp_prelevel = 0;  // the work record stays on the model itself
  int status = 0;
  solve_in_mip(&status);
  ASSERT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  glp *g = model_->glp_;
  ASSERT_NE(g, nullptr);  // the work record stays with the cut rows
  ASSERT_EQ(g->m, 3);
  const int kl = g->n + 1;  // slack of the 'L' cut (row 1)
  const int zero = 0, one = 1;
  ASSERT_EQ(ZQunsetCutsActive(model_, 1, &zero), 0);
  EXPECT_EQ(model_->glp_, g);  // updated, not rebuilt
  EXPECT_EQ(model_->contype[1], 'N');
  EXPECT_EQ(g->clb[kl], -g->inf);
  EXPECT_EQ(g->cub[kl], g->inf);
  ASSERT_EQ(ZQsetCutsActive(model_, 1, &zero), 0);
  EXPECT_EQ(model_->glp_, g);
  EXPECT_EQ(model_->contype[1], 'L');
  EXPECT_EQ(g->clb[kl], 0.0);
  // The 'G' cut (row 2, never binding: its slack is basic) off and on.
  const int kg = g->n + 2;
  solve_in_mip(&status);
  ASSERT_EQ(model_->glp_, g);
  ASSERT_GE(g->cbas[kg], 0);
  ASSERT_NE(g->solver, nullptr);
  ASSERT_EQ(g->col[kg].val[0], -1.0);
  const int pos = g->cbas[kg];
  const double value = g->xbar[pos];
  ASSERT_GT(value, 0.0);
  ASSERT_EQ(ZQunsetCutsActive(model_, 1, &one), 0);
  ASSERT_EQ(model_->glp_, g);  // updated, not rebuilt
  EXPECT_EQ(model_->contype[2], 'N');
  EXPECT_EQ(pool()->status[1], CP_INACTIVE);
  EXPECT_EQ(g->col[kg].val[0], 1.0);
  EXPECT_EQ(g->clb[kg], -g->inf);
  EXPECT_EQ(g->cbas[kg], pos);
  EXPECT_EQ(g->solver, nullptr);  // built again at the next run
  // Fresh factors of the new basis matrix: the slack's value turned its
  // sign, and the bound edits of the tree still go into the record.
  EXPECT_EQ(g->recompute, 0);
  EXPECT_EQ(g->wfact, WFACT_NO);
  EXPECT_NEAR(g->xbar[pos], -value, 1e-12);
  ASSERT_EQ(ZQsetCutsActive(model_, 1, &one), 0);
  ASSERT_EQ(model_->glp_, g);
  EXPECT_EQ(model_->contype[2], 'G');
  EXPECT_EQ(g->col[kg].val[0], -1.0);
  EXPECT_EQ(g->clb[kg], 0.0);
  EXPECT_NEAR(g->xbar[pos], value, 1e-12);
  solve_in_mip(&status);
  EXPECT_EQ(model_->glp_, g);
  EXPECT_NEAR(model_->sol->pobj, -3.0, 1e-9);
}

// A binding cut turned from 'L' to 'G' changes the sign of its slack: the
// re-solve on the resident record must see the new row (x0 + x1 >= 3 under
// x0 + x1 <= 4 gives -4), not the old one (-3), and the saved bounds of the
// slack follow its new bounds.
TEST_F(CutPoolLpTest, SenseChangeOfABindingCutReachesTheReSolve) {
  load_lp(false);
  file_cuts();
  model_->SplexPam_->lp_prelevel = 0;
  int status = 0;
  solve_in_mip(&status);
  ASSERT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  ASSERT_NEAR(model_->sol->pobj, -3.0, 1e-9);
  glp *g = model_->glp_;
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->solver, nullptr);  // the methods' record stays attached
  const int zero = 0;
  ASSERT_EQ(ZQmodifyCutsType(model_, 1, &zero, "G"), 0);
  // The slack turns its sign: the record is rebuilt, or kept with the
  // slack's saved bounds following its new ones.
  if (model_->glp_ == g) {
    const int k = g->n + 1;
    EXPECT_EQ(g->clb0[k], g->clb[k]);
    EXPECT_EQ(g->cub0[k], g->cub[k]);
  }
  solve_in_mip(&status);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(model_->sol->pobj, -4.0, 1e-9);
  // And back: the cut binds again.
  ASSERT_EQ(ZQmodifyCutsType(model_, 1, &zero, "L"), 0);
  solve_in_mip(&status);
  EXPECT_NEAR(model_->sol->pobj, -3.0, 1e-9);
}

// A cut's sense and right-hand side set in one call leave what the sense
// change and then the right-hand-side change leave: the rows, the pool, the
// solution's marks and the record's recompute mark, and the re-solve after
// them bit for bit. Where the sense turns a basic slack's sign, the single
// call leaves the factors to the re-solve instead of making them.
TEST_F(CutPoolLpTest, SenseAndRhsSetTogetherLeaveWhatTheTwoCallsLeave) {
  struct Case {
    const char *what;
    int cut;
    bool active;  // before the change (it is switched on after it)
    char sense;
    double rhs;
    bool basic;  // the cut's slack is basic at the change
  };
  const Case cases[] = {{"basic slack, 'G' to 'L'", 1, true, 'L', 10, true},
                        {"basic slack, 'G' to 'E'", 1, true, 'E', 0, true},
                        {"binding 'L' to 'G'", 0, true, 'G', 2, false},
                        {"right-hand side only", 0, true, 'L', 2.5, false},
                        {"inactive cut to 'G'", 0, false, 'G', 2, false}};
  struct State {
    std::string types;
    std::vector<double> rhs, pool_rhs;
    std::string pool_sense;
    std::vector<int> marks;
    bool record = false;
    int recompute = -1, status = -1, iters = -1;
    std::vector<std::uint64_t> x;
    bool operator==(const State &) const = default;
  };
  auto bits = [](const double *v, int n) {
    std::vector<std::uint64_t> b;
    for (int k = 0; k < n; ++k) b.push_back(std::bit_cast<std::uint64_t>(v[k]));
    return b;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    State st[2];
    int factorised[2] = {0, 0};
    for (int joint = 0; joint < 2; ++joint) {
      int rc = 0;
      ZQdeleteModel(&model_);
      model_ = ZQcreateModel(env_, &rc);
      load_lp(false);
      file_cuts();
      model_->SplexPam_->lp_prelevel = 0;
      int status = 0;
      solve_in_mip(&status);
      solve_in_mip(&status);
      ASSERT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
      if (!c.active) ASSERT_EQ(ZQunsetCutsActive(model_, 1, &c.cut), 0);
      glp *g = model_->glp_;
      ASSERT_NE(g, nullptr);
      ASSERT_EQ(g->cbas[g->n + 1 + c.cut] >= 0, c.basic);
      const int nfact = g->nfact;
      if (joint) {
        ASSERT_EQ(cp_set_sense_rhs(model_, c.cut, c.sense, c.rhs), 0);
      } else {
        ASSERT_EQ(ZQmodifyCutsType(model_, 1, &c.cut, &c.sense), 0);
        int list = c.cut;
        ASSERT_EQ(ZQmodifyCutsRHS(model_, 1, &list, &c.rhs), 0);
      }
      ASSERT_EQ(ZQsetCutsActive(model_, 1, &c.cut), 0);
      State &s = st[joint];
      s.types.assign(model_->contype, model_->contype + 3);
      s.rhs.assign(model_->rhs, model_->rhs + 3);
      s.pool_sense.assign(pool()->sense, pool()->sense + 2);
      s.pool_rhs.assign(pool()->rhs, pool()->rhs + 2);
      const ZQsol *sol = model_->sol;
      s.marks = {model_->status, sol->model_status, sol->basic_status, sol->primal_status,
                 sol->method};
      s.record = model_->glp_ == g;
      if (s.record) {
        s.recompute = g->recompute;
        factorised[joint] = g->nfact - nfact;
      }
      solve_in_mip(&s.status);
      ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_SIM_ITER, &s.iters), 0);
      s.x = bits(model_->sol->x, 2);
    }
    EXPECT_TRUE(st[0] == st[1]);
    EXPECT_EQ(st[0].types, st[1].types);
    EXPECT_EQ(st[0].marks, st[1].marks);
    EXPECT_EQ(st[0].recompute, st[1].recompute);
    EXPECT_EQ(factorised[0], c.basic ? 1 : 0);
    EXPECT_EQ(factorised[1], 0);
  }
}

// An 'L' cut switched off and on in place leaves its slack at 0 and the
// basis matrix as it was: the record keeps taking the tree's column bound
// edits in place afterwards (marked for a recompute it was rebuilt at the
// next bound change, about one node solve in eight on vpm2), and the
// re-solves on it meet the optima of the changed problem.
TEST_F(CutPoolLpTest, BoundEditsAfterAnInPlaceCutSwitchKeepTheRecord) {
  load_lp(false);
  file_cuts();
  model_->SplexPam_->lp_prelevel = 0;
  int status = 0;
  solve_in_mip(&status);
  ASSERT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  ASSERT_NEAR(model_->sol->pobj, -3.0, 1e-9);  // the 'L' cut binds
  glp *g = model_->glp_;
  ASSERT_NE(g, nullptr);
  const int zero = 0, x = 0;
  struct step {
    bool active;     // the 'L' cut's state for the re-solve
    double ub;       // new upper bound of x
    double optimum;  // of min -x - y under it
  };
  // Off: x <= ub and y <= 3 bind under x + y <= 4; on: x + y <= 3 binds.
  const step steps[] = {{false, 0.5, -3.5}, {false, 0.25, -3.25}, {true, 0.5, -3.0},
                        {false, 0.75, -3.75}};
  for (const step &t : steps) {
    SCOPED_TRACE(t.ub);
    if (t.active)
      ASSERT_EQ(ZQsetCutsActive(model_, 1, &zero), 0);
    else
      ASSERT_EQ(ZQunsetCutsActive(model_, 1, &zero), 0);
    EXPECT_EQ(model_->glp_, g);
    EXPECT_EQ(g->recompute, 0);
    ASSERT_EQ(ZQmodifyUpperBounds(model_, 1, &x, &t.ub), 0);
    EXPECT_EQ(model_->glp_, g);  // the bound went into the record
    solve_in_mip(&status);
    ASSERT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_NEAR(model_->sol->pobj, t.optimum, 1e-9);
    EXPECT_EQ(model_->glp_, g);
  }
}

// Random small LPs with pooled cuts of all three senses, switched on and off
// in random batches between re-solves (now and then after a cut's
// right-hand side moved), each followed by a column bound edit as the tree
// makes them. Before the bound edit the resident record must
// hold for every cut row what a record built afresh holds (slack sign in
// the column and in the row copy, slack bounds, free flag, a nonbasic status
// its bounds allow), and while it is not marked for a recompute its basic
// values must be those its factors give and meet the record's rows (the
// factors are of the basis matrix as it stands); every re-solve must meet the
// optimum of the same rows solved from scratch. A point x0 meets every row
// and bound, so each problem of the sequence is feasible.
TEST_F(CutPoolLpTest, RandomCutSwitchesMatchARebuiltRecordAndAFreshSolve) {
  struct lp_rows {
    std::vector<std::vector<double>> a;
    std::vector<double> b;
    std::string types;
  };
  auto dot = [](const std::vector<double> &a, const std::vector<double> &x) {
    double v = 0;
    for (size_t j = 0; j < a.size(); ++j) v += a[j] * x[j];
    return v;
  };
  // Loads min c x over the rows into `md` (column-wise, zeros left out).
  auto load = [](ZQmodel *md, int n, const std::vector<double> &c, const lp_rows &r,
                 std::vector<double> lb, std::vector<double> ub) {
    const int m = static_cast<int>(r.b.size());
    std::vector<int> beg, len, ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j) {
      beg.push_back(static_cast<int>(ind.size()));
      for (int i = 0; i < m; ++i)
        if (r.a[i][j] != 0) ind.push_back(i), val.push_back(r.a[i][j]);
      len.push_back(static_cast<int>(ind.size()) - beg.back());
    }
    beg.push_back(static_cast<int>(ind.size()));
    std::vector<double> cc = c, bb = r.b;
    std::string tt = r.types;
    return ZQloadLPData(md, m, n, ZQ_MIN, 0.0, cc.data(), bb.data(), tt.data(),
                        static_cast<int>(ind.size()), beg.data(), len.data(), val.data(),
                        ind.data(), lb.data(), ub.data());
  };
  int in_place = 0, in_place_bounds = 0, checked_values = 0, rhs_moves = 0;
  for (int seed = 0; seed < 150; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(static_cast<unsigned>(seed) * 7919u + 17u);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int n = pick(3, 6), m0 = pick(1, 3), ncut = pick(3, 7);
    std::vector<double> x0(n), c(n), lb(n, 0.0), ub(n, 4.0);
    for (int j = 0; j < n; ++j) x0[j] = pick(0, 8) / 2.0, c[j] = pick(-4, 3);
    auto row = [&] {
      std::vector<double> a(n);
      for (double &v : a) v = pick(-3, 3);
      if (std::all_of(a.begin(), a.end(), [](double v) { return v == 0; })) a[0] = 1;
      return a;
    };
    lp_rows base;
    for (int i = 0; i < m0; ++i) {
      base.a.push_back(row());
      base.b.push_back(dot(base.a.back(), x0) + pick(0, 2));
      base.types += 'L';
    }
    lp_rows cuts;
    std::vector<char> active(ncut);
    if (model_) ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load(model_, n, c, base, lb, ub), 0);
    for (int k = 0; k < ncut; ++k) {
      const int t = pick(0, 9);
      const char sense = t < 4 ? 'G' : t < 9 ? 'L' : 'E';
      std::vector<double> a = row();
      const double gap = sense == 'E' ? 0 : pick(0, 2);
      const double b = dot(a, x0) + (sense == 'G' ? -gap : gap);
      cuts.a.push_back(a), cuts.b.push_back(b), cuts.types += sense;
      active[k] = pick(0, 1) != 0;
      std::vector<int> cols(n);
      for (int j = 0; j < n; ++j) cols[j] = j;
      ASSERT_EQ(add(cols, a, sense, b, active[k] ? 1 : 0), 0);
    }
    model_->SplexPam_->lp_prelevel = 0;
    int status = 0;
    for (int step = 0; step < 12; ++step) {
      SCOPED_TRACE(step);
      solve_in_mip(&status);
      // The same rows from scratch.
      lp_rows all = base;
      for (int k = 0; k < ncut; ++k) {
        if (active[k])
          all.a.push_back(cuts.a[k]), all.b.push_back(cuts.b[k]), all.types += cuts.types[k];
      }
      ZQmodel *fresh = ZQcreateModel(env_, &rc);
      ASSERT_NE(fresh, nullptr);
      ASSERT_EQ(load(fresh, n, c, all, lb, ub), 0);
      int want = 0;
      ASSERT_EQ(ZQoptimize(fresh, ZQ_METHOD_FREE, &want), 0);
      ASSERT_EQ(want, ZQ_STATUS_BASIC_OPTIMAL);
      ASSERT_EQ(status, want);
      EXPECT_NEAR(model_->sol->pobj, fresh->sol->pobj, 1e-7 * (1 + std::fabs(fresh->sol->pobj)));
      ZQdeleteModel(&fresh);
      // A batch of switches.
      std::vector<int> on, off;
      for (int k = 0; k < ncut; ++k) {
        if (pick(0, 2) != 0) continue;
        (active[k] ? off : on).push_back(k);
        active[k] = !active[k];
      }
      // Now and then a cut's right-hand side moves, x0 still meeting it.
      if (pick(0, 2) == 0) {
        int k = pick(0, ncut - 1);
        if (cuts.types[k] != 'E') {
          const double gap = pick(0, 2), ax = dot(cuts.a[k], x0);
          const double b = cuts.types[k] == 'G' ? ax - gap : ax + gap;
          cuts.b[k] = b;
          ASSERT_EQ(ZQmodifyCutsRHS(model_, 1, &k, &b), 0);
          ++rhs_moves;
        }
      }
      glp *g = model_->glp_;
      const glp *before = g;
      // Empty lists switch nothing.
      ASSERT_EQ(ZQsetCutsActive(model_, static_cast<int>(on.size()), on.data()), 0);
      ASSERT_EQ(ZQunsetCutsActive(model_, static_cast<int>(off.size()), off.data()), 0);
      g = model_->glp_;
      if (g) {
        ASSERT_EQ(g->m, m0 + ncut);
        if (g == before && !(on.empty() && off.empty())) ++in_place;
        // A record built afresh from the model with the cut rows in use.
        model_->SplexPam_->inMIP = 1;
        ASSERT_EQ(ZQuseCuts(model_), 0);
        ASSERT_EQ(model_->glp_, g);
        int err = 0;
        glp *r = spx_lpini_model(model_, &err);
        ZQunuseCuts(model_);
        model_->SplexPam_->inMIP = 0;
        ASSERT_NE(r, nullptr) << err;
        ASSERT_EQ(r->m, g->m);
        for (int i = m0; i < g->m; ++i) {
          SCOPED_TRACE(i);
          const int k = g->n + i;
          EXPECT_EQ(g->col[k].val[0], r->col[k].val[0]);
          EXPECT_EQ(g->clb[k], r->clb[k]);
          EXPECT_EQ(g->cub[k], r->cub[k]);
          EXPECT_EQ(g->cflag[k] & CFLAG_FREE, r->cflag[k] & CFLAG_FREE);
          if (g->clb0 && g->cub0) {
            EXPECT_EQ(g->clb0[k], g->clb[k]);
            EXPECT_EQ(g->cub0[k], g->cub[k]);
          }
          if (g->row) {
            const lu_spcol &w = g->row[i];
            for (int t = 0; t < w.len; ++t) {
              if (w.ind[t] == k) {
                EXPECT_EQ(w.val[t], g->col[k].val[0]);
              }
            }
          }
          // A nonbasic status its bounds allow.
          const int st = g->cbas[k];
          const bool lower = g->clb[k] > -g->inf, upper = g->cub[k] < g->inf;
          const bool allowed = st >= 0 || (st == -1 && lower) || (st == -2 && upper) ||
                               (st == -3 && !lower && !upper) ||
                               (st == -4 && g->clb[k] == g->cub[k]);
          EXPECT_TRUE(allowed) << st;
        }
        freeglp(r);
        // Values not marked for a recompute are those of the factors.
        if (!g->recompute && g->wfact == WFACT_NO && !g->nobasis && g->nsbas == 0) {
          std::vector<double> xbar(g->xbar, g->xbar + g->m), x(g->n + g->m);
          int np = 0;
          zqi_calc_primal(g, x.data(), 0, &np);
          for (int i = 0; i < g->m; ++i) EXPECT_NEAR(g->xbar[i], xbar[i], 1e-9) << i;
          // And the factors are those of the basis matrix as it stands: the
          // values meet every row of the record (a slack that turned its
          // sign while basic changed that matrix).
          std::vector<double> resid(g->rhs, g->rhs + g->m);
          for (int j = 0; j < g->n + g->m; ++j) {
            const int st = g->cbas[j];
            const double v = st >= 0 ? g->xbar[st]
                             : st == -1 || st == -4 ? g->clb[j]
                             : st == -2             ? g->cub[j]
                                                    : 0.0;
            for (int e = 0; e < g->col[j].len; ++e) resid[g->col[j].ind[e]] -= g->col[j].val[e] * v;
          }
          for (int i = 0; i < g->m; ++i) EXPECT_NEAR(resid[i], 0.0, 1e-8) << i;
          ++checked_values;
        }
      }
      // The tree's next bound change, kept around x0.
      const int j = pick(0, n - 1);
      const double v = pick(0, 8) / 2.0;
      if (v >= x0[j]) {
        ub[j] = v;
        ASSERT_EQ(ZQmodifyUpperBounds(model_, 1, &j, &v), 0);
      } else {
        lb[j] = v;
        ASSERT_EQ(ZQmodifyLowerBounds(model_, 1, &j, &v), 0);
      }
      if (g && model_->glp_ == g) ++in_place_bounds;
    }
  }
  // The table reaches the in-place paths.
  EXPECT_GT(in_place, 100);
  EXPECT_GT(in_place_bounds, 100);
  EXPECT_GT(checked_values, 100);
  EXPECT_GT(rhs_moves, 100);
}

TEST_F(CutPoolTest, PermanentCutsAndStatusSwitches) {
  load_small();
  ASSERT_EQ(add({0}, {1}, 'L', 1, 0), 0);
  const int zero = 0;
  ASSERT_EQ(ZQsetCutsPermActive(model_, 1, &zero), 0);
  EXPECT_EQ(pool()->status[0], CP_PERM_ACTIVE);
  EXPECT_TRUE(pool()->flags[0] & CP_FLAG_NOTOUCH);
  ASSERT_EQ(ZQunsetCutsActive(model_, 1, &zero), 0);
  EXPECT_EQ(pool()->status[0], CP_PERM_ACTIVE);
  ASSERT_EQ(ZQsetCutsActive(model_, 1, &zero), 0);
  EXPECT_EQ(pool()->status[0], CP_ACTIVE);
  // Inactive inserted cut: a sense change reaches the row only on activation.
  ASSERT_EQ(ZQunsetCutsActive(model_, 1, &zero), 0);
  ASSERT_EQ(ZQinsertCuts(model_), 0);
  EXPECT_EQ(model_->contype[3], 'N');
  ASSERT_EQ(ZQmodifyCutsType(model_, 1, &zero, "G"), 0);
  EXPECT_EQ(model_->contype[3], 'N');
  ASSERT_EQ(ZQsetCutsActive(model_, 1, &zero), 0);
  EXPECT_EQ(model_->contype[3], 'G');
  // A right-hand side change reaches the inserted row; the list is intact.
  int list[] = {0};
  const double b[] = {9.5};
  ASSERT_EQ(ZQmodifyCutsRHS(model_, 1, list, b), 0);
  EXPECT_EQ(list[0], 0);
  EXPECT_DOUBLE_EQ(model_->rhs[3], 9.5);
  EXPECT_EQ(model_->mip->cuts_inserted, 1);
}

// An outside simplex solver's relay: records the row-sense and right-hand
// side updates, optionally failing them.
struct SenseRelay {
  static inline std::vector<int> rows;
  static inline std::string senses;
  static inline std::vector<double> rhs;
  static inline int rows_seen = 0;  // the model's row count during the call
  static inline int fail = 0;
  static void *create(ZQmodel *, void *, int *e) { return *e = 0, &fail; }
  static int del(void **m) { return *m = nullptr, 0; }
  static int load(ZQmodel *, void *, int, int, int, double, const double *, const double *,
                  const char *, int, const int *, const int *, const double *, const int *,
                  const double *, const double *) {
    return 0;
  }
  static int basis(ZQmodel *, void *, const int *, const int *) { return 0; }
  static int seti(ZQmodel *, void *, int, int) { return 0; }
  static int setd(ZQmodel *, void *, int, double) { return 0; }
  static int solve(ZQmodel *, void *, int, int *) { return 0; }
  static int info(ZQmodel *, void *, int, void *) { return 0; }
  static int sol(ZQmodel *, void *, int *, int *, int *, double *, double *, double *, double *,
                 double *, double *) {
    return 0;
  }
  static int types(ZQmodel *m, void *, int n, const int *r, const char *t) {
    rows.assign(r, r + n);
    senses.assign(t, t + n);
    rows_seen = m->ncons;
    return fail;
  }
  static int rhs_update(ZQmodel *, void *, int n, const int *r, const double *v) {
    rows.assign(r, r + n);
    rhs.assign(v, v + n);
    return fail;
  }
};

TEST_F(CutPoolTest, OutsideSolverFollowsSwitchesAndDropsTheInsertionOnError) {
  load_small();
  ASSERT_EQ(ZQinstalExternalSolver(env_, 4, &SenseRelay::fail, nullptr, SenseRelay::create,
                                   SenseRelay::del, SenseRelay::load, nullptr, nullptr,
                                   SenseRelay::rhs_update, nullptr, nullptr, nullptr, nullptr,
                                   SenseRelay::types, nullptr, nullptr, nullptr, nullptr,
                                   SenseRelay::basis, SenseRelay::seti, SenseRelay::setd,
                                   SenseRelay::solve, SenseRelay::info, SenseRelay::sol, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(add({0}, {1}, 'G', 1), 0);
  ASSERT_EQ(add({1}, {1}, 'L', 2), 0);
  ASSERT_EQ(ZQinsertCuts(model_), 0);
  model_->ext_model = &SenseRelay::fail;  // an outside solver holds the model
  const int second = 1;
  ASSERT_EQ(ZQunsetCutsActive(model_, 1, &second), 0);
  EXPECT_EQ(SenseRelay::rows, (std::vector<int>{4}));
  EXPECT_EQ(SenseRelay::senses, "N");
  EXPECT_EQ(SenseRelay::rows_seen, 5);  // rows counted with the cuts during the call
  EXPECT_EQ(model_->ncons, 3);
  EXPECT_EQ(model_->mip->cuts_inserted, 1);
  int list[] = {0};
  const double b[] = {4.5};
  ASSERT_EQ(ZQmodifyCutsRHS(model_, 1, list, b), 0);
  EXPECT_EQ(SenseRelay::rows, (std::vector<int>{3}));
  EXPECT_EQ(SenseRelay::rhs, (std::vector<double>{4.5}));
  // A failing update drops the insertion; the switch itself still holds.
  SenseRelay::fail = ZQERR_NUMERIC_INSTABILITY;
  ASSERT_EQ(ZQsetCutsActive(model_, 1, &second), 0);
  EXPECT_EQ(pool()->status[1], CP_ACTIVE);
  EXPECT_EQ(model_->mip->cuts_inserted, 0);
  SenseRelay::fail = 0;
  model_->ext_model = nullptr;
  ZQdeleteExternalSolver(env_);
}

TEST_F(CutPoolTest, SlackAgeingRetiresBasicCutsAndRevivesBindingOnes) {
  load_small();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(add({0, 1}, {1, 1}, 'L', 1, i == 2 ? 0 : 1), 0);
  // Rows 3..5 are the cuts; row 3 basic, row 4 nonbasic, row 5 nonbasic.
  const int rowstatus[] = {0, -1, 1, 2, -1, -1};
  for (int t = 0; t < 3; ++t) ZQupdateSlackCounter(model_, rowstatus);
  EXPECT_EQ(pool()->slackage[0], 3);
  EXPECT_EQ(pool()->slackage[1], 0);
  // agelimit 3: cut 0 retires; the inactive, binding cut 2 comes back.
  EXPECT_EQ(ZQcheckBasisSlackCounter(model_, rowstatus, 3, 0, 0), 1);
  EXPECT_EQ(pool()->status[0], CP_INACTIVE);
  EXPECT_EQ(pool()->status[2], CP_ACTIVE);
  // nodeactivate only reactivates; branching cuts are left alone.
  ASSERT_EQ(ZQsetCutsActive(model_, 1, std::vector<int>{0}.data()), 0);
  pool()->slackage[0] = 5;
  EXPECT_EQ(ZQcheckBasisSlackCounter(model_, rowstatus, 3, 1, 0), 0);
  EXPECT_EQ(pool()->status[0], CP_ACTIVE);
  const char branch = CP_FLAG_BRANCH;
  ASSERT_EQ(ZQsetCutsFlag(model_, 1, std::vector<int>{0}.data(), &branch), 0);
  EXPECT_EQ(ZQcheckBasisSlackCounter(model_, rowstatus, 3, 0, 0), 0);
  EXPECT_EQ(pool()->status[0], CP_ACTIVE);
  ZQresetSlackCounter(model_);
  EXPECT_EQ(pool()->slackage[0], 0);
}

// The violated-cut scan folds the fixed columns of a cut it may touch into
// the right-hand side and measures the cut without them (the value of a
// fixed column at the point is not read); a no-touch cut is measured as
// stored.
TEST_F(CutPoolTest, ViolatedCutScanFoldsFixedColumnsBeforeMeasuring) {
  load_small();
  ASSERT_EQ(add({0, 1, 2}, {1, 2, 1}, 'L', 4, 0), 0);  // x0 + 2 x1 + x2 <= 4
  ASSERT_EQ(add({0, 1}, {1, 2}, 'G', 6, 0), 0);        // x0 + 2 x1 >= 6, no touch
  cp_mark_cut_as_notouch(model_, 1);
  const double lb[] = {0, 1, 0, 0}, ub[] = {5, 1, 5, 5};  // x1 fixed at 1
  const double x[] = {2.5, std::nan(""), 0.25, 0};
  model_->mip->cuts_inserted = 1;
  int list[4], cnt = 0;
  EXPECT_EQ(cp_check_for_vio_cuts(model_, x, lb, ub, list, &cnt, 0.001, 4, -1), 1);
  ASSERT_EQ(cnt, 1);
  EXPECT_EQ(list[0], 0);
  EXPECT_DOUBLE_EQ(pool()->rhs[0], 2.0);
  EXPECT_EQ(pool()->rows->values[pool()->rows->starts[0] + 1], 0.0);
  EXPECT_EQ(model_->mip->cuts_inserted, 0);
  EXPECT_DOUBLE_EQ(pool()->rhs[1], 6.0);  // not folded: its violation is NaN, not listed
  // Measured again on the folded cut: x0 + x2 <= 2 is met at x0 = 1.5.
  const double x2[] = {1.5, std::nan(""), 0.25, 0};
  EXPECT_EQ(cp_check_for_vio_cuts(model_, x2, lb, ub, list, &cnt, 0.001, 4, -1), 0);
  EXPECT_DOUBLE_EQ(pool()->rhs[0], 2.0);
}

// The violated-cut scan keeps its measures for a repeat at the same point,
// bounds and pool; every change of one of them must be seen by the next scan.
// Each case edits the pool, the point or the bounds after a first scan and
// compares the second scan (list and folded cuts) with the scan of a fresh
// copy of the pool, which keeps nothing; each edit changes the list, so a
// measure kept across it would show.
class CutPoolScanMemoTest : public CutPoolTest {
 public:
  using CutPoolTest::add;
  using CutPoolTest::model_;
  using CutPoolTest::pool;
  struct Scan {
    std::vector<int> list;
    std::vector<double> rhs, vals;
    bool operator==(const Scan &) const = default;
  };
  std::vector<double> x{0.5, 0.5, 0.5, 0.5}, lb{0, 0, 0, 0}, ub{1, 1, 1, 1};
  // Four inactive cuts, none violated at x = 0.5: x0 + x1 <= 1, x1 + x2 >=
  // 0.5, x0 + x2 + x3 <= 2, x0 + x3 <= 1.2.
  void file() {
    ASSERT_EQ(add({0, 1}, {1, 1}, 'L', 1, 0), 0);
    ASSERT_EQ(add({1, 2}, {1, 1}, 'G', 0.5, 0), 0);
    ASSERT_EQ(add({0, 2, 3}, {1, 1, 1}, 'L', 2, 0), 0);
    ASSERT_EQ(add({0, 3}, {1, 1}, 'L', 1.2, 0), 0);
  }
  Scan scan() {
    Scan s;
    std::vector<int> list(pool()->ncuts + 1);
    int cnt = 0;
    cp_check_for_vio_cuts(model_, x.data(), lb.data(), ub.data(), list.data(), &cnt, 0.001, 100,
                          -1);
    s.list.assign(list.begin(), list.begin() + cnt);
    s.rhs.assign(pool()->rhs, pool()->rhs + pool()->ncuts);
    s.vals.assign(pool()->rows->values, pool()->rows->values + pool()->rows->starts[pool()->ncuts]);
    return s;
  }
  // The same scan over a copy of the pool, which holds no kept measures.
  Scan plain_scan() {
    cutpool *copy = cp_copy(pool());
    cutpool *own = cp_swap_model_pool(model_, copy);
    const Scan s = scan();
    cp_swap_model_pool(model_, own);
    cp_destroy(&copy);
    return s;
  }
};

TEST_F(CutPoolScanMemoTest, RepeatAtTheSamePointTakesTheKeptMeasures) {
  load_small();
  file();
  const Scan first = scan();
  const unsigned epoch = pool()->vio_epoch;
  ASSERT_NE(epoch, 0u);  // measures kept for this pool
  EXPECT_EQ(scan(), first);
  EXPECT_EQ(pool()->vio_epoch, epoch);  // the repeat measured nothing afresh
  x[0] = 0.25;
  scan();
  EXPECT_NE(pool()->vio_epoch, epoch);
}

TEST_F(CutPoolScanMemoTest, EveryEditReachesTheNextScan) {
  using Step = std::function<void(CutPoolScanMemoTest &)>;
  const Step nothing = [](CutPoolScanMemoTest &) {};
  auto set_rhs = [](CutPoolScanMemoTest &t, int c, double r) {
    ZQmodifyCutsRHS(t.model_, 1, &c, &r);
  };
  const double fixed_lb[] = {0, 0, 0, 1}, fixed_ub[] = {1, 1, 1, 1};  // x3 fixed at 1
  struct Case {
    const char *name;
    Step prepare;  // before the first scan
    Step edit;     // between the scans
  } cases[] = {
      {"rhs", nothing, [&](auto &t) { set_rhs(t, 0, 0.5); }},
      {"sense", nothing,
       [](auto &t) {
         const int c = 1;
         ZQmodifyCutsType(t.model_, 1, &c, "L");
       }},
      {"coefficient", nothing, [](auto &t) { ZQmodifyCutsAij(t.model_, 2, 3, 3.0); }},
      {"new term", nothing, [](auto &t) { ZQinsertCutsAij(t.model_, 0, 3, 1.0); }},
      {"rewritten cut", nothing,
       [](auto &t) {
         const int cols[] = {0, 2, 3};
         const double vals[] = {2, 2, 2};
         std::vector<int> work(t.model_->nvars);
         cp_modifyCut(t.model_, 2, 'L', 3, cols, vals, 2, work.data());
       }},
      {"replaced cut", nothing,
       [](auto &t) {
         const int cols[] = {0, 1}, c = 0;
         const double vals[] = {3, 1};
         ZQreplaceCut(t.model_, 0, 2, cols, vals, 'L', 1, 0);
         ZQunsetCutsActive(t.model_, 1, &c);
       }},
      {"terms written in place", nothing,
       [](auto &t) {
         int n = 0, *cols = nullptr;
         double *vals = nullptr;
         ZQgetCutPrt(t.model_, 3, nullptr, nullptr, nullptr, &n, &cols, &vals, nullptr);
         vals[1] = 2;
         cp_modified_cut(t.model_, 3);
       }},
      // The violated first cut leaves; the cuts after it move up one place.
      {"deletion", [&](auto &t) { set_rhs(t, 0, 0.5); },
       [](auto &t) {
         const int c = 0;
         ZQdeleteCuts(t.model_, 1, &c);
       }},
      {"cleared and filed again", nothing,
       [](auto &t) {
         cp_clear(t.pool());
         t.add({0, 1}, {1, 1}, 'L', 0.5, 0);  // violated in place of x0 + x1 <= 1
         t.add({1, 2}, {1, 1}, 'G', 0.5, 0);
       }},
      {"fixed column folded by the pool", nothing,
       [&](auto &t) { ZQdeleteFixed(t.model_, fixed_lb, fixed_ub); }},
      {"fixed column folded by the slack scan", nothing,
       [&](auto &t) {
         const int c = 3;
         ZQsetCutsActive(t.model_, 1, &c);
         std::vector<cp_cut_slack> out(t.pool()->ncuts);
         int f = 0;
         cp_check_for_inactive_cuts(t.model_, t.x.data(), fixed_lb, fixed_ub, out.data(), &f, 0.1,
                                    10, 0);
         ZQunsetCutsActive(t.model_, 1, &c);
       }},
      // x3 fixed at 1 by the bounds: measured plainly its term reads 0.5
      // from the point, folded it reads 1.
      {"no-touch mark lifted",
       [](auto &t) {
         t.lb[3] = 1;
         cp_mark_cut_as_notouch(t.model_, 3);
       },
       [](auto &t) {
         const char bits[] = {static_cast<char>(CP_FLAG_NOTOUCH)};
         const int c = 3;
         ZQunsetCutsFlag(t.model_, 1, &c, bits);
       }},
      {"point", nothing, [](auto &t) { t.x[1] = 0.9; }},
      {"lower bound", nothing, [](auto &t) { t.lb[3] = 1; }},
      {"upper bound", [](auto &t) { t.lb[3] = 0.9; }, [](auto &t) { t.ub[3] = 0.9; }},
  };
  load_small();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ZQfreeCutpool(model_);
    file();
    x = {0.5, 0.5, 0.5, 0.5}, lb = {0, 0, 0, 0}, ub = {1, 1, 1, 1};
    c.prepare(*this);
    const Scan before = scan();
    c.edit(*this);
    const Scan after = scan();
    EXPECT_NE(after.list, before.list);  // the edit shows in the list
    EXPECT_EQ(after, plain_scan());
  }
}

TEST_F(CutPoolTest, ScansApplyTheirLengthAndSlackThresholds) {
  load_small();
  // A violated inactive cut of stored length 40 (x0 <= 0.996 at x0 = 1).
  ASSERT_EQ(add({0}, {1}, 'L', 0.996, 0), 0);
  ASSERT_EQ(ZQinsertEmptySpacesCut(model_, 0, 39), 0);
  const double x[] = {1, 0, 0, 0};
  int list[4], cnt = 0;
  struct Case {
    double rhs;
    int maxlen;
    int listed;
  } cases[] = {{0.996, 50, 1}, {0.996, 30, 0}, {0.994, 30, 1}, {0.994, -1, 1}};
  for (const Case &c : cases) {
    int first = 0;
    ZQmodifyCutsRHS(model_, 1, &first, &c.rhs);
    EXPECT_EQ(cp_check_for_vio_cuts(model_, x, nullptr, nullptr, list, &cnt, 0.001, 4, c.maxlen),
              c.listed)
        << c.rhs << " " << c.maxlen;
  }
  // Slack test of one active cut: 1e-4 stands in for a larger tol1.
  ASSERT_EQ(add({0}, {1}, 'L', 1.0002), 0);
  EXPECT_EQ(cp_check_for_inactive_cut(model_, x, nullptr, nullptr, 1, 0, 0.5, 1.0), 1);
  pool()->rhs[1] = 1.00005;
  EXPECT_EQ(cp_check_for_inactive_cut(model_, x, nullptr, nullptr, 1, 0, 0.5, 1.0), 0);
  // No-touch and equality cuts are never dropped.
  pool()->rhs[1] = 5;
  cp_mark_cut_as_notouch(model_, 1);
  EXPECT_EQ(cp_check_for_inactive_cut(model_, x, nullptr, nullptr, 1, 0, 0.5, 1.0), 0);
}

// Scans over a solved block: rows 3.. are the cuts; cut rows are basic
// unless listed otherwise.
TEST_F(CutPoolTest, AgeingAndClassScansListTheRightCuts) {
  load_small();
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  // Five slack cuts x0 <= 2 at x0 = 1 (scaled slack 1/2): two active old
  // ones, an inactive one, an active one of class 23 and a basis cut.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(add({0}, {1}, 'L', 2, i == 2 || i == 4 ? 0 : 1), 0);
  // The cut rows went through a solve (in use), so their statuses count.
  ASSERT_EQ(ZQuseCuts(model_), 0);
  ASSERT_EQ(ZQunuseCuts(model_), 0);
  model_->SplexPam_->inMIP = 1;  // inside a search the block has room for the cut rows
  ASSERT_EQ(ZQreallocateSolution(model_), 0);
  model_->SplexPam_->inMIP = 0;
  ZQsol *sol = model_->sol;
  ASSERT_GE(sol->nrows_alloc, 8);
  sol->basic_status = ZQ_STATUS_BASIC_OPTIMAL;
  for (int r = 3; r < 8; ++r) sol->rbas[r] = r;
  pool()->slackage[0] = 3;
  pool()->slackage[1] = 4;
  pool()->cls[3] = CP_CLASS_IMPLIED_BOUND;
  pool()->flags[4] = CP_FLAG_BASIS;
  const double x[] = {1, 0, 0, 0};
  int list[8], cnt = 0;
  // Before `first` only with agelimit > 0 and a counter above it.
  ASSERT_EQ(cp_get_inactive_cuts(model_, 2, list, &cnt, 8, 0, 0.1, 100, 3, x), 1);
  EXPECT_EQ(std::vector<int>(list, list + cnt), (std::vector<int>{1, 2, 3, 4}));
  ASSERT_EQ(cp_get_inactive_cuts(model_, 2, list, &cnt, 8, 0, 0.1, 100, 0, x), 1);
  EXPECT_EQ(std::vector<int>(list, list + cnt), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(cp_get_inactive_cuts(model_, 6, list, &cnt, 8, 0, 0.1, 100, 3, x), 0);
  // A full list stops the scan.
  ASSERT_EQ(cp_get_inactive_cuts(model_, 0, list, &cnt, 2, 0, 0.1, 100, 0, x), 1);
  EXPECT_EQ(cnt, 2);
  // Basis cuts: inactive with flag 0x10 only.
  ASSERT_EQ(cp_get_inactive_basis_cuts(model_, list, &cnt, 8, 0, 0.1, x), 1);
  EXPECT_EQ(std::vector<int>(list, list + cnt), (std::vector<int>{4}));
  // Slack active cuts with their scaled slack; a nonbasic row is kept.
  sol->rbas[3] = -1;
  cp_cut_slack out[8];
  ASSERT_EQ(cp_check_for_inactive_cuts(model_, x, nullptr, nullptr, out, &cnt, 0.1, 8, 0), 1);
  ASSERT_EQ(cnt, 2);
  EXPECT_EQ(out[0].cut, 1);
  EXPECT_DOUBLE_EQ(out[0].slack, 0.5);
  EXPECT_EQ(out[1].cut, 3);
  // By class: mode 1 lists an inactive cut of the class at once.
  const char cls = CP_CLASS_IMPLIED_BOUND;
  pool()->cls[2] = cls;
  ASSERT_EQ(cp_get_inactive_cuts_cut_class(model_, list, &cnt, 8, 1, x, 0.9, cls), 1);
  EXPECT_EQ(std::vector<int>(list, list + cnt), (std::vector<int>{2, 3}));
}

TEST_F(CutPoolTest, CoefficientChangesKeepTermsSortedAndBoundsHonest) {
  load_small();
  ASSERT_EQ(add({0, 2, 3}, {2, 7, 9}, 'L', 1), 0);
  ASSERT_EQ(add({0, 1}, {1, 4}, 'L', 1), 0);
  ASSERT_EQ(ZQinsertCutsAij(model_, 0, 1, 5.0), 0);
  EXPECT_EQ(cut_cols(0), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(cp_get_cut_coef_max(model_, 0), 9.0);
  EXPECT_EQ(ZQmodifyCutsAij(model_, 0, 1, -3.0), 0);
  EXPECT_EQ(ZQmodifyCutsAij(model_, 0, 6, 1.0), ZQERR_PARAMETER_OUT_OF_RANGE);
  // Zeroing the largest term of the last cut leaves it with its true largest.
  EXPECT_EQ(ZQmodifyCutsAij(model_, 1, 1, 0.0), 0);
  EXPECT_EQ(cut_cols(1), (std::vector<int>{0}));
  EXPECT_EQ(cp_get_cut_coef_max(model_, 1), 1.0);
  // A longer replacement than the stored row is refused.
  const int c5[] = {0, 1, 2, 3, 4 % 4};
  const double v5[] = {1, 1, 1, 1, 1};
  EXPECT_EQ(ZQreplaceCut(model_, 1, 2, c5, v5, 'G', 0, 3), 0);
  EXPECT_EQ(ZQreplaceCut(model_, 0, 2, c5, v5, 'G', 0, 3), 1);
  EXPECT_EQ(pool()->sense[0], 'G');
  EXPECT_EQ(cp_get_cut_coef_max(model_, 0), 1.0);
  // cp_modifyCut needs every new column among the stored terms.
  std::vector<int> work(4);
  const int cnew[] = {3};
  const double vnew[] = {2};
  EXPECT_EQ(cp_modifyCut(model_, 1, 'L', 1, cnew, vnew, 1, work.data()),
            ZQERR_PARAMETER_OUT_OF_RANGE);
}

TEST_F(CutPoolTest, DeletionRemovesListedAndFreeCutsAndFoldingKeepsRhsRight) {
  load_small();
  ASSERT_EQ(add({0, 1}, {1, 2}, 'L', 10), 0);
  ASSERT_EQ(add({1}, {1}, 'L', 1), 0);
  ASSERT_EQ(add({2, 3}, {3, 4}, 'G', 5), 0);
  pool()->sense[1] = 'N';
  const int none[] = {-1, 7};
  ASSERT_EQ(ZQdeleteCuts(model_, 2, none), 0);
  EXPECT_EQ(pool()->ncuts, 3);  // no valid entry: untouched
  const int two[] = {2};
  ASSERT_EQ(ZQdeleteCuts(model_, 1, two), 0);
  EXPECT_EQ(pool()->ncuts, 1);
  // Folding a fixed column: 1 x0 + 2 x1 <= 10 with x1 fixed at 3.
  ASSERT_EQ(add({2, 3}, {3, 4}, 'G', 5), 0);
  const double lb[] = {0, 3, 0, 0}, ub[] = {5, 3, 5, 5};
  ZQdeleteFixed(model_, lb, ub);
  EXPECT_EQ(cut_cols(0), (std::vector<int>{0}));
  EXPECT_DOUBLE_EQ(pool()->rhs[0], 4.0);
  EXPECT_EQ(cut_cols(1), (std::vector<int>{2, 3}));
}

TEST_F(CutPoolTest, SlackBoundsAndViolations) {
  load_small();
  ASSERT_EQ(add({0, 1}, {2, 3}, 'L', 10), 0);     // 2x + 3y <= 10
  ASSERT_EQ(add({0}, {1}, 'L', 2e8), 0);          // slack 2e8
  ASSERT_EQ(add({0, 1}, {1, 1}, 'E', 1), 0);
  struct Case {
    double lb0, ub1;
    double want;
  } cases[] = {{0, 4, 10}, {0, 1e30, 10}, {-1e30, 4, 1e30}};
  for (const Case &c : cases) {
    const double lb[] = {c.lb0, 0, 0, 0}, ub[] = {4, c.ub1, 4, 4};
    cp_cal_slack_bounds(model_, 0, lb, ub);
    EXPECT_EQ(cp_get_slack_bound(model_, 0), c.want);
  }
  const double lb[] = {0, 0, 0, 0}, ub[] = {4, 4, 4, 4};
  EXPECT_EQ(cp_get_slack_bound(model_, 1), 1e30);
  EXPECT_EQ(cp_cal_slack_bound(model_, 1, lb, ub), 2e8);
  EXPECT_EQ(cp_get_slack_bound(model_, 2), 0.0);
  cp_set_slack_bound(model_, 0, 3.0);
  EXPECT_EQ(cp_get_slack_bound(model_, 0), 3.0);
  // Violations: an 'E' cut counts only a.x below b.
  const double x[] = {2, 1, 0, 0};
  const int list[] = {0, 2, 9};
  double viol[3];
  ASSERT_EQ(ZQgetCutsViolation(model_, 3, list, x, viol, 0), 0);
  EXPECT_DOUBLE_EQ(viol[0], 0.0);
  EXPECT_DOUBLE_EQ(viol[1], 0.0);
  EXPECT_DOUBLE_EQ(viol[2], 0.0);
  const double x2[] = {3, 3, 0, 0};
  ASSERT_EQ(ZQgetCutsViolation(model_, 1, list, x2, viol, 1), 0);
  EXPECT_DOUBLE_EQ(viol[0], 5.0 / 3.0);
}

}  // namespace
}  // namespace model_test

namespace model_test {
namespace {

TEST(CutPoolRowLists, RowsAreListedByClass) {
  lpdata lp{};
  ZQmodel model{};
  double rhs[] = {1, 1, 0, 5, 1, 1};
  char classes[] = {6, 7, 20, 20, 8, 3};
  model.rhs = rhs;
  lp.model = &model;
  lp.m = 6;
  lp.rowclass = classes;
  cp_info info{};
  ASSERT_EQ(cp_setup_info(&info, &lp), 0);
  EXPECT_EQ(info.na, 1);
  EXPECT_EQ(info.nb, 2);
  EXPECT_EQ(info.nc, 2);
  EXPECT_EQ(info.block[0], 0);
  EXPECT_EQ(info.listb[0], 1);
  EXPECT_EQ(info.listb[2], 2);  // class 20 with a zero right-hand side
  EXPECT_EQ(info.listb[1], 0);  // markers start at 0
  EXPECT_EQ(info.listc[0], 3);
  EXPECT_EQ(info.listc[1], 4);
  cp_destroy_info(&info);
  EXPECT_EQ(info.block, nullptr);
  // Rows of no listed class: nothing is allocated.
  char others[] = {3, 3, 1, 2, 9, 10};
  lp.rowclass = others;
  ASSERT_EQ(cp_setup_info(&info, &lp), 0);
  EXPECT_EQ(info.block, nullptr);
  EXPECT_EQ(info.na + info.nb + info.nc, 0);
}

}  // namespace
}  // namespace model_test
