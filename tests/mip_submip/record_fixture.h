// A search record loaded on a small dense model, with row classes set by
// hand and the row activity bounds the search keeps: the ground on which
// the fixing rules of the dives are tested one call at a time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "mip/submip/submip.h"
#include "model/model.h"

namespace tarvo_test {

class SearchRecordTest : public EnvModelTest {
 protected:
  // types (B/I/C per column) when the columns are not all integer.
  void load(const DenseMip &d, const std::vector<int> &classes, const char *types = nullptr) {
    d_ = d;
    ASSERT_EQ(load_dense_mip(model_, d_, types == nullptr), 0);
    if (types) {
      ASSERT_EQ(ZQloadVarType(model_, types), 0);
    }
    const lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now, nullptr, msg_), 0);
    loaded_ = true;
    for (size_t r = 0; r < classes.size(); ++r) b_.lp.rowclass[r] = static_cast<char>(classes[r]);
    ASSERT_TRUE(lpdata_setup_rowbounds2(&b_.lp, b_.model, b_.rhs, 0, b_.lb, b_.ub, b_.ip.intmap, b_.ip.ilb,
                                        b_.ip.iub));
    saved_lb_.assign(b_.ip.ilb, b_.ip.ilb + b_.ip.nint);
    saved_ub_.assign(b_.ip.iub, b_.ip.iub + b_.ip.nint);
    queue_ = submip::implied_queue(&b_);
  }
  void TearDown() override {
    if (loaded_) bnb_unload(&b_);
    EnvModelTest::TearDown();
  }
  // A new model and record for the next case of a table.
  void fresh() {
    if (loaded_) bnb_unload(&b_);
    loaded_ = false;
    b_ = bnbdata{};
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
  }
  int pos(int j) const { return b_.ip.intmap[j]; }
  // The rows the root set-up lists first (those over every integer column),
  // given by hand.
  void list_allint_rows(const std::vector<int> &rows) {
    std::free(b_.knap_rows);
    b_.knap_rows = static_cast<int *>(std::malloc((rows.size() + 1) * sizeof(int)));
    std::copy(rows.begin(), rows.end(), b_.knap_rows);
    b_.n_knap_rows = static_cast<int>(rows.size());
  }
  // Every integer bound back to its value at load.
  void restore_all() { submip::restore_bounds(&b_, saved_lb_.data(), saved_ub_.data()); }
  void fix(int j, int v) { submip::fix_int_at(&b_, pos(j), v); }
  // Fixed columns by value (free ones left out).
  std::map<int, int> fixed() const {
    std::map<int, int> out;
    for (int j = 0; j < d_.n; ++j)
      if (pos(j) >= 0 && b_.ip.ilb[pos(j)] == b_.ip.iub[pos(j)]) out[j] = b_.ip.ilb[pos(j)];
    return out;
  }
  // The kept activity bounds of every row equal a fresh computation.
  void expect_activities_current() {
    for (int i = 0; i < b_.lp.m; ++i) {
      lpdata_activity a{};
      double coef = 0;
      lpdata_setup_rowbounds_irow2(&b_.lp, b_.rhs, b_.lb, b_.ub, b_.ip.intmap, b_.ip.ilb, b_.ip.iub, i, nullptr, -1,
                                   &a, &coef);
      EXPECT_EQ(a.nmin, b_.lp.row_nmin[i]) << "row " << i;
      EXPECT_EQ(a.nmax, b_.lp.row_nmax[i]) << "row " << i;
      EXPECT_NEAR(a.minres, b_.lp.row_minres[i], 1e-9) << "row " << i;
      EXPECT_NEAR(a.maxres, b_.lp.row_maxres[i], 1e-9) << "row " << i;
    }
  }
  // Twelve binaries, at most 4.5 of them at 1, maximised with costs 1..12,
  // loaded as a search of its own (a fresh start time, even within one
  // millisecond at the address of the record before): the relaxation point
  // *x takes the four dearest columns and half of the fifth (46), the
  // optimum the four (42). The incumbent is that optimum, or with optimal
  // unset four cheap columns (3 + 4 + 5 + 6 = 18).
  void load_twelve_binary_knapsack(bool optimal, std::vector<double> *x) {
    constexpr int n = 12;
    std::vector<double> cost(n);
    for (int j = 0; j < n; ++j) cost[static_cast<size_t>(j)] = 1 + j;
    DenseMip d = make_dense_mip(n, 0, 1, {{std::vector<double>(n, 1.0), 'L', 4.5}}, cost, -1);
    load(d, {RCLS_BIN_UNIT});
    static int searches = 0;
    b_.solve_start.seconds += ++searches;
    x->assign(n, 0.0);
    for (int j = n - 4; j < n; ++j) (*x)[static_cast<size_t>(j)] = 1;
    (*x)[n - 5] = 0.5;
    for (int j = 0; j < n; ++j) b_.relax.x[j] = (*x)[static_cast<size_t>(j)];
    b_.relax.obj = 46;  // model sense
    b_.best_bound = -46;
    if (!b_.inc_x) b_.inc_x = static_cast<double *>(std::calloc(n + 1, sizeof(double)));
    for (int j = 0; j < n; ++j)
      b_.inc_x[j] = j >= (optimal ? n - 4 : 2) && j < (optimal ? n : 6) ? 1 : 0;
    b_.has_incumbent = 1;
    b_.bnb_status = BNB_INCUMBENT;
    b_.best_obj = optimal ? 42 : 18;  // model sense; the cutoff minimises
    b_.cutoff = -b_.best_obj;
  }
  // What one dive gave back.
  struct dive_run {
    int res = 0, ncuts = 0, target = 0, err = 0;
    int solves = 0;  // sub-MIPs it solved
    submip::dive_outputs out;
  };
  // One dive with these settings, from a fixing target of `target`.
  dive_run dive(const submip::dive_settings &set, cut_ctx *ctx = nullptr, int target = 0) {
    dive_run run;
    run.target = target;
    const int before = submip::runs().dive_solves;
    run.res = submip::do_name_guess_branching(&b_, ctx, nullptr, set, &run.ncuts, &run.target,
                                              &run.out, &run.err);
    run.solves = submip::runs().dive_solves - before;
    return run;
  }
  DenseMip d_;
  bnbdata b_{};
  bool loaded_ = false;
  char msg_[1024];
  std::vector<int> saved_lb_, saved_ub_, queue_;
};

}  // namespace tarvo_test
