// Search data the reduced model inherits from the loaded one through
// mip_pre: priorities of the kept columns, the MIP start carried through
// the records (not while a cutoff is in force: then the start already is
// the incumbent), and a stored incumbent, which the reduced model takes
// over only when the mapped point keeps its objective and holds there.
#include <gtest/gtest.h>

#include <vector>

#include "model/model.h"
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_relay.h"
#include "tarvo.h"

namespace {

class RedStarts : public ::testing::Test {
 protected:
  // max 5 x0 + 4 x1 + 3 x2 + 2 x3 over integers; x3 = 2 x4 lets the
  // presolve substitute a column out, so points travel through records.
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    m_ = ZQcreateModel(env_, &rc);
    const double c[] = {5, 4, 3, 2, 0}, b[] = {12.5, 11.5, 13.5, 0};
    const double lb[] = {0, 0, 0, 0, 0}, ub[] = {4, 4, 4, 6, 3};
    const int beg[] = {0, 3, 6, 9, 11, 13};
    const int rows[] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 3, 2, 3};
    const double vals[] = {2, 4, 3, 3, 1, 4, 1, 2, 2, 1, 1, 1, -2};
    ASSERT_EQ(ZQloadLPData(m_, 4, 5, ZQ_MAX, 0.0, c, b, "LLLE", 13, beg, nullptr, vals, rows, lb,
                           ub),
              0);
    ASSERT_EQ(ZQloadVarType(m_, "IIIII"), 0);
    ASSERT_EQ(ZQmipallocateSolution(m_), 0);
  }
  void TearDown() override {
    if (red_) ZQdeleteModel(&red_);
    deallocate_poststack(&st_);
    ZQdeleteModel(&m_);
    ZQdeleteEnv(&env_);
  }
  void presolve() {
    const mip_pre_opts o{3070, 0, 1, -1.0};
    int outcome = 0;
    ASSERT_EQ(mip_pre(m_, &st_, &o, &red_, &outcome), 0);
    ASSERT_EQ(outcome, MIPPRE_REDUCED);
    ASSERT_NE(red_, nullptr);
    ASSERT_LT(red_->nvars, 5);
  }
  // Objective of a reduced point replayed into the loaded space.
  double loaded_objective(const double *xr) {
    std::vector<double> x(6, 0.0);
    int status = 0;
    mip_undo_pre_stack(&st_, nullptr, x.data(), xr, &status);
    EXPECT_EQ(status, 0);
    return mip_relay_linear_objective(m_, x.data());
  }

  const std::vector<double> start_{1, 1, 1, 2, 1};  // objective 16, feasible
  ZQenv *env_ = nullptr;
  ZQmodel *m_ = nullptr, *red_ = nullptr;
  poststack st_{};
};

TEST_F(RedStarts, PrioritiesAndTheMipStartFollowTheKeptColumns) {
  const int prio[] = {10, 20, 30, 40, 50};
  ASSERT_EQ(ZQloadVarPriorities(m_, prio), 0);
  ASSERT_EQ(ZQloadMIPVarStartPoint(m_, start_.data()), 0);
  presolve();
  ASSERT_NE(red_->var_priority, nullptr);
  for (int k = 0; k < red_->nvars; ++k) {
    const int j = st_.colmap[k];
    if (j >= 0 && j < 5) {
      EXPECT_EQ(red_->var_priority[k], prio[j]) << k;
    }
  }
  ASSERT_NE(red_->mip_var_start, nullptr);
  EXPECT_NEAR(mip_relay_linear_objective(red_, red_->mip_var_start), 16.0, 1e-9);
  EXPECT_NEAR(loaded_objective(red_->mip_var_start), 16.0, 1e-9);
}

TEST_F(RedStarts, MipStartStaysBehindWhileACutoffIsInForce) {
  ASSERT_EQ(ZQloadMIPVarStartPoint(m_, start_.data()), 0);
  m_->BandBPam_->mip_usecutoffobj = 1;
  m_->BandBPam_->mip_cutoffobj = -16.0;
  presolve();
  EXPECT_EQ(red_->mip_var_start, nullptr);
}

TEST_F(RedStarts, StoredIncumbentHandedOverOnlyWhenItHolds) {
  struct Case {
    const char *what;
    double obj_shift;  // stored objective minus the point's true objective
    bool handed;
  } cases[] = {{"consistent incumbent", 0.0, true}, {"objective off by 1e-6", 1e-6, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (red_) ZQdeleteModel(&red_);
    deallocate_poststack(&st_);
    st_ = poststack{};
    ZQmipsol *s = m_->mipsol;
    std::copy(start_.begin(), start_.end(), s->mip_x);
    s->mip_obj = 16.0 + c.obj_shift;
    s->MIPstatus = ZQ_STATUS_FEASIBLE;
    presolve();
    ASSERT_NE(red_->mipsol, nullptr);
    EXPECT_EQ(red_->mipsol->MIPstatus == ZQ_STATUS_FEASIBLE, c.handed);
    if (c.handed) {
      EXPECT_NEAR(red_->mipsol->mip_obj, 16.0, 1e-9);
      EXPECT_NEAR(loaded_objective(red_->mipsol->mip_x), 16.0, 1e-9);
    }
  }
}

}  // namespace
