// Nested branch and bound: the child's optimum against enumeration, the
// counters and bound handed back, the sub-model's settings put back after a
// success and after a stop, and the status a presolve verdict leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/tree_search.h"
#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "env/param_records.h"
#include "mip/bnb/bnbdata.h"
#include "mip/entry/nested_bnb.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

class NestedBnb : public tarvo_test::EnvModelTest {
 protected:
  void SetUp() override {
    EnvModelTest::SetUp();
    // A small knapsack-like model with a non-trivial tree.
    d_ = tarvo_test::make_dense_mip(
        4, 0, 3, {{{3, 5, 4, 6}, 'L', 13}, {{1, 1, 1, 1}, 'G', 2}, {{2, -1, 1, 0}, 'L', 4}},
        {-5, -7, -6, -9});
    ASSERT_EQ(tarvo_test::load_dense_mip(model_, d_), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 3);
    tarvo_test::keep_tree_search(model_);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NODESELRULE, 4);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, 10);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, 77);
  }
  void expect_settings_back() {
    int heu = 0, rule = 0, sb = 0, use = -1;
    double cut = 0;
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, &heu);
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_NODESELRULE, &rule);
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, &sb);
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_USECUTOFFOBJ, &use);
    ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, &cut);
    EXPECT_EQ(heu, 3);
    EXPECT_EQ(rule, 4);
    EXPECT_EQ(sb, 10);
    EXPECT_EQ(use, use0_);
    EXPECT_EQ(cut, 77);
  }
  // Settings of a caller that sets no limits of its own.
  static internal_bnb_settings plain() {
    internal_bnb_settings set{};
    set.incumbent_cap = 1e30;
    set.solution_limit = -1;
    return set;
  }
  int run(internal_bnb_settings &set, int stop) {
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_USECUTOFFOBJ, &use0_);
    stop_ = stop;
    return internal_bnbSolve(model_, &set, &lp_, &br_, &sim_, &bar_, &nlp_, &a_, &b_, &c_, &bound_,
                             &proven_, &presolved_, &stop_, stop_data_, nullptr, nullptr, buf_, 0,
                             -1);
  }
  tarvo_test::DenseMip d_;
  int lp_ = 5, br_ = 2, a_ = 0, b_ = 0, c_ = 0, proven_ = -1, presolved_ = -1, stop_ = 0;
  int stop_data_[2] = {0, 0};
  double sim_ = 10, bar_ = 0, nlp_ = 0, bound_ = 123;
  int use0_ = 0;
  char buf_[1024] = {};
};

TEST_F(NestedBnb, SolvesTheSubModelAndHandsTheWorkBack) {
  internal_bnb_settings set = plain();
  set.share_mode = 2;
  set.allow_rule_switch = 1;
  set.cutoff_flag = 1;
  set.cutoff = 1e6;
  ASSERT_EQ(run(set, 0), 0);
  double z = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &z), 0);
  EXPECT_NEAR(z, *tarvo_test::oracle_optimum(d_), 1e-9);
  std::vector<double> x(4);
  ASSERT_EQ(ZQgetMIPSolution(model_, nullptr, x.data()), 0);
  for (double &v : x) v = std::round(v);
  EXPECT_TRUE(tarvo_test::oracle_feasible(d_, x));
  // Counters continue from the caller's values; the shared bound moved
  // from its minimising start (-1e30 for caller kind -1) to the child's.
  EXPECT_GT(lp_, 5);
  EXPECT_GE(br_, 2);
  EXPECT_GT(sim_, 10);
  EXPECT_GT(bound_, -1e29);
  EXPECT_LE(bound_, z + 1e-6);
  EXPECT_EQ(presolved_, 0);
  expect_settings_back();
}

// Every caller kind and share mode reaches the optimum; with share mode 2
// the caller's bound takes the child's, otherwise it stays the caller's.
TEST_F(NestedBnb, CallerKindsAndShareModesReachTheOptimum) {
  struct Case {
    int kind, share;
  } cases[] = {{1, 0}, {1, 1}, {1, 2}, {7, 1}, {-1, 1}};
  const double opt = *tarvo_test::oracle_optimum(d_);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " share " << c.share);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(tarvo_test::load_dense_mip(model_, d_), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    internal_bnb_settings set = plain();
    set.share_mode = c.share;
    set.fp_choice = 3;
    int stop = 0, proven = 0;
    double bound = opt - 50;  // a valid bound of the caller
    ASSERT_EQ(internal_bnbSolve(model_, &set, &lp_, &br_, &sim_, &bar_, &nlp_, &a_, &b_, &c_,
                                &bound, &proven, &presolved_, &stop, stop_data_, nullptr, nullptr,
                                buf_, 0, c.kind),
              0);
    double z = 0;
    int status = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &z), 0);
    ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_STATUS, &status), 0);
    EXPECT_NEAR(z, opt, 1e-9);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    if (c.kind == -1)
      EXPECT_EQ(bound, -1e30);
    else if (c.share >= 2)
      EXPECT_NEAR(bound, opt, 1e-6);
    else
      EXPECT_EQ(bound, opt - 50);
  }
}

// With a presolve level the sub-model goes through the MIP presolve: the
// reduced model's optimum comes back in the sub-model's columns, a verdict
// keeps its meaning, and a model the presolve fixes entirely is solved.
TEST_F(NestedBnb, PresolvedSubModelsKeepTheirOptima) {
  struct Case {
    const char *what;
    tarvo_test::DenseMip d;
    int status;
  } cases[] = {
      {"knapsack", d_, ZQ_STATUS_OPTIMAL},
      {"no integer point", tarvo_test::make_dense_mip(2, 0, 5, {{{2, 2}, 'E', 3}}, {1, 1}),
       ZQ_STATUS_INFEASIBLE},
      {"fixed by bounds and rows",
       tarvo_test::make_dense_mip(2, 0, 1, {{{1, 1}, 'G', 2}}, {3, 4}), ZQ_STATUS_OPTIMAL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(tarvo_test::load_dense_mip(model_, c.d), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    internal_bnb_settings set = plain();
    set.prelevel = 3070;
    ASSERT_EQ(internal_bnbSolve(model_, &set, &lp_, &br_, &sim_, &bar_, &nlp_, &a_, &b_, &c_,
                                &bound_, &proven_, &presolved_, &stop_, stop_data_, nullptr,
                                nullptr, buf_, 0, -1),
              0);
    int status = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_STATUS, &status), 0);
    EXPECT_EQ(status, c.status);
    if (c.d.n == 2 && c.status == ZQ_STATUS_OPTIMAL) {
      EXPECT_EQ(presolved_, 1);  // no search left
    }
    if (c.status != ZQ_STATUS_OPTIMAL) continue;
    double z = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &z), 0);
    EXPECT_NEAR(z, *tarvo_test::oracle_optimum(c.d), 1e-9);
    std::vector<double> x(c.d.n);
    ASSERT_EQ(ZQgetMIPSolution(model_, nullptr, x.data()), 0);
    for (double &v : x) v = std::round(v);
    EXPECT_TRUE(tarvo_test::oracle_feasible(c.d, x));
  }
}

TEST_F(NestedBnb, StopOfTheCallerEndsTheChildAndSettingsComeBack) {
  internal_bnb_settings set = plain();
  set.allow_rule_switch = 1;
  EXPECT_EQ(run(set, 1), ZQERR_USER_INTERRUPT);
  expect_settings_back();
  // A null argument is refused before anything changes.
  EXPECT_EQ(internal_bnbSolve(model_, &set, nullptr, &br_, &sim_, &bar_, &nlp_, &a_, &b_, &c_,
                              &bound_, &proven_, &presolved_, &stop_, stop_data_, nullptr, nullptr,
                              buf_, 0, -1),
            ZQERR_ILLEGAL_NULL_POINTER);
  expect_settings_back();
}

// The caller's stop data travel through the child; a stop inside the child
// (here the incumbent callback) reaches the caller's stop code unless the
// caller is a top-level kind (-1), whose code is never overwritten. The
// sub-model's callback and settings are back afterwards.
TEST_F(NestedBnb, StopInformationFlowsBackByCallerKind) {
  auto stop_cb = [](ZQmodel *, void *data, double, double *) -> int {
    ++*static_cast<int *>(data);
    return 1;
  };
  for (int kind : {-1, 1}) {
    SCOPED_TRACE(kind);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(tarvo_test::load_dense_mip(model_, d_), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
    int hits = 0;
    ASSERT_EQ(ZQsetMIPCallback(model_, stop_cb, &hits), 0);
    void *cb0 = model_->cb_mip;
    internal_bnb_settings set = plain();
    int stop = 0, data[2] = {7, 9};
    bound_ = 55;
    EXPECT_EQ(internal_bnbSolve(model_, &set, &lp_, &br_, &sim_, &bar_, &nlp_, &a_, &b_, &c_,
                                &bound_, &proven_, &presolved_, &stop, data, nullptr, nullptr, buf_,
                                0, kind),
              ZQERR_USER_INTERRUPT);
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(stop, kind == -1 ? 0 : 1);
    EXPECT_EQ(data[0], 7);
    EXPECT_EQ(data[1], 9);
    // Kind -1 starts the shared bound from scratch; others keep the caller's.
    EXPECT_EQ(bound_, kind == -1 ? -1e30 : 55);
    EXPECT_EQ(model_->cb_mip, cb0);
  }
}

// The child of a caller that shares little searches with less effort.
TEST(NestedEffort, ChildEffortFollowsShareModeModelAndCutSetting) {
  struct Case {
    const char *what;
    int share, nonlinear, sb, donum, cuts_heu, cutoff_flag, rule;
    int sb_out, donum_out, top_out, tree_out, rule_out, obs_cap;
  } cases[] = {
      {"linear defaults", 0, 0, 10, 3, 1, 0, 1, 4, 0, 0xffff, 0xffff, 1, 4},
      {"nonlinear", 1, 1, 10, 3, 1, 0, 1, 1, 3, 0xffff, 0xffff, 1, 4},
      {"deep strong branching", 0, 0, 30, 20, 1, 0, 1, 10, 10, 0xffff, 0xffff, 1, 4},
      {"shares everything", 2, 0, 10, 3, 0, 0, 0, 10, 3, 0xffff, 0xffff, 0, 0},
      {"no cuts", 0, 0, 10, 3, 0, 1, 0, 4, 0, 0, 0, 0, 4},
      {"no heavy cuts", 0, 0, 10, 3, -1, 1, 0, 4, 0, 0xffff & ~(2048 | 16384), 0xffff & ~2048,
       0, 4},
      {"pseudo-costs without cutoff", 0, 0, 10, 3, 1, 0, 0, 4, 0, 0xffff, 0xffff, 1, 4},
  };
  BandBPam pam{};
  ZQmodel m{};
  m.BandBPam_ = &pam;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto b = std::make_unique<bnbdata>();
    b->strongbranchlevel = c.sb, b->strongbranchdonum = c.donum;
    b->cutlevel_top = b->cutlevel_tree = 0xffff;
    b->pseudocost_rule = c.rule;
    b->treereorderlevel = 3, b->maxcutpass_top = 50, b->maxnonimp_cutpass = 5;
    b->relopttol = 1e-6, b->absopttol = 1e-3;
    m.nqc_nnz = c.nonlinear;
    pam.mip_use_cuts_heu = c.cuts_heu;
    internal_bnb_settings set{};
    set.share_mode = c.share, set.cutoff_flag = c.cutoff_flag;
    nested_reduce_effort(b.get(), &m, set);
    EXPECT_EQ(b->strongbranchlevel, c.sb_out);
    EXPECT_EQ(b->strongbranchdonum, c.donum_out);
    EXPECT_EQ(b->cutlevel_top, c.top_out);
    EXPECT_EQ(b->cutlevel_tree, c.tree_out);
    EXPECT_EQ(b->pseudocost_rule, c.rule_out);
    EXPECT_EQ(b->sb_obs_cap, c.obs_cap);
    const bool reduced = c.share < 2;
    EXPECT_EQ(b->treereorderlevel, reduced ? 1 : 3);
    EXPECT_EQ(b->maxcutpass_top, reduced ? 20 : 50);
    EXPECT_EQ(b->maxnonimp_cutpass, reduced ? 2 : 5);
    EXPECT_EQ(b->relopttol, reduced ? 1e-8 : 1e-6);
    EXPECT_EQ(b->absopttol, reduced ? 0 : 1e-3);
    if (c.rule == 0 && c.rule_out == 1) {
      EXPECT_EQ(b->pcost_w_hi, 6.25);
    }
  }
}

TEST(NestedEffort, PumpChoiceAndHeuristicLevel) {
  struct Pump {
    int choice, cutoff_flag, kind, mode_in, mode_out, itrlim_out;
  } pumps[] = {
      {0, 0, 1, 2, 0, 200},  {1, 0, 7, 0, 2, 200},   {1, 0, -1, 0, 2, 200}, {1, 0, 1, 2, 0, 200},
      {2, 1, 1, 2, 0, 200},  {4, 0, 1, 0, 1, 200},   {2, 0, 1, -1, -1, 200},
      {3, 1, 1, 0, -1, 50},  {3, 1, 1, 2, 2, 50},    {3, 0, 1, 0, 0, 200},
  };
  for (const Pump &c : pumps) {
    SCOPED_TRACE(testing::Message() << c.choice << " " << c.cutoff_flag << " " << c.kind);
    auto b = std::make_unique<bnbdata>();
    b->fp_mode = c.mode_in, b->fp_itrlim = 200;
    internal_bnb_settings set{};
    set.fp_choice = c.choice, set.cutoff_flag = c.cutoff_flag;
    nested_pump_choice(b.get(), set, c.kind);
    EXPECT_EQ(b->fp_mode, c.mode_out);
    EXPECT_EQ(b->fp_itrlim, c.itrlim_out);
  }
  struct Heu {
    int level, n_red, nint_red, n_sub, nint_sub, out;
  } heus[] = {
      {1, 10, 6, 20, 5, 1},    // at most 1: unchanged
      {3, 10, 4, 20, 5, 2},    // one step
      {3, 10, 6, 20, 5, 1},    // more integers than the sub-model: two steps
      {5, 30, 4, 40, 5, 3},    // few continuous columns
      {5, 50, 1, 600, 5, 3},   // much smaller than the sub-model
      {5, 100, 1, 600, 5, 4},  // smaller, not a tenth
      {5, 60, 1, 605, 5, 3},   // a tenth of 605 is 60.5: fewer
      {5, 61, 1, 605, 5, 4},
  };
  for (const Heu &c : heus)
    EXPECT_EQ(nested_child_heulevel(c.level, c.n_red, c.nint_red, c.n_sub, c.nint_sub), c.out)
        << c.level << " " << c.n_red << " " << c.nint_red;
}

TEST(NestedVerdict, PresolveVerdictsKeepTheirMeaning) {
  struct Case {
    int outcome, block_status, expected;
  } cases[] = {
      {-1, ZQ_STATUS_UNKNOWN, ZQ_STATUS_INFEASIBLE},
      {-1, ZQ_STATUS_FEASIBLE, ZQ_STATUS_OPTIMAL},  // the known solution is optimal
      {-2, ZQ_STATUS_UNKNOWN, ZQ_STATUS_UNBOUNDED},
      {-2, ZQ_STATUS_FEASIBLE, ZQ_STATUS_UNBOUNDED},
      {-3, ZQ_STATUS_UNKNOWN, ZQ_STATUS_NUMERICAL_ERROR},
      {-3, ZQ_STATUS_FEASIBLE, ZQ_STATUS_NUMERICAL_ERROR},
  };
  for (const Case &c : cases)
    EXPECT_EQ(nested_verdict_status(c.outcome, c.block_status), c.expected)
        << c.outcome << " " << c.block_status;
}

}  // namespace
