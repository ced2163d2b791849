// Shared set-up of the cut suites: a small dense MIP loaded into a model, a
// search record loaded on it with the row activity bounds set up as the
// search sets them, the root relaxation solved and snapshotted, and a cut
// context at the root. pooled_cuts() reads the pool back so a test can hand
// every filed cut to the shared oracle.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"

namespace tarvo_test {

// What a best-cut record kept, compared whole (terms, sense, right-hand
// side and score).
struct cut_record {
  int sense, nnz;
  double rhs, score;
  std::vector<int> ind;
  std::vector<double> val;
  bool operator==(const cut_record &) const = default;
  static cut_record of(const best_cut &b) {
    return {b.sense,
            b.nnz,
            b.rhs,
            b.score,
            std::vector<int>(b.ind, b.ind + b.nnz),
            std::vector<double>(b.val, b.val + b.nnz)};
  }
};

// A generator's cut in dense form over the row's terms: its sense (0 when
// none), coefficients and right-hand side.
struct dense_cut {
  int sense = 0;
  std::vector<double> c;
  double rhs = 0;
};

struct pooled_cut {
  std::vector<double> coef;  // dense over the columns
  char sense;
  double rhs;
  char flags;
  char cls;
};

class CutTest : public EnvModelTest {
 protected:
  void SetUp() override {
    EnvModelTest::SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
  }
  void TearDown() override {
    // A test that tears down and sets up again per trial must not unload the
    // record a second time at its final tear-down.
    if (loaded_) bnb_unload(&b_);
    loaded_ = false;
    EnvModelTest::TearDown();
  }

  // Unloads the search record and starts a new empty model with the set-up's
  // parameters, for a test that loads one model per trial; false when the
  // model cannot be made.
  bool fresh_model() {
    if (loaded_) bnb_unload(&b_);
    loaded_ = false;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    if (!model_) return false;
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    return true;
  }

  // The loaded record's row classes, as the search's set-up gives them.
  void classify_rows() {
    lpdata &lp = b_.lp;
    std::vector<double> work(2 * lp.n + 2);
    lpdata_rowcla_args a{};
    int gub = 0, gmax = 0, infeasible = 0;
    a.model = model_, a.cls = lp.rowclass, a.gub_count = &gub, a.gub_max = &gmax;
    a.t = b_.feas_tol, a.u = b_.zero_tol, a.intmap = b_.ip.intmap, a.ilb = b_.ip.ilb;
    a.iub = b_.ip.iub, a.infeasible = &infeasible, a.lb = b_.lb, a.ub = b_.ub, a.rhs = b_.rhs;
    a.work = work.data();
    ASSERT_EQ(lpdata_rowcla(&lp, &a), 0);
  }

  // The row classes with the rows' column-wise copy, and a cut pass's
  // generator arrays over the loaded record (cuts of up to 100 terms).
  void classify_rows_and_columns() {
    classify_rows();
    if (!b_.lp.acol) {
      ASSERT_EQ(lpdata_create_acol(&b_.lp), 1);
    }
  }
  void setup_generator(cutgenar *cg) {
    ASSERT_EQ(setup_cutgenar(cg, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, cg);
    ctx_.col_pass = cg->col_flags;
    cg->max_cut_len = 100;
  }

  // Sets up the arrays of a cut pass at the relaxation's point: cg's rows,
  // bounds and links (its derived-bound list best's) and best's term
  // buffers of len entries in ind and val.
  void setup_pass(cutgenar *cg, best_cut *best, std::vector<int> *ind, std::vector<double> *val,
                  size_t len) {
    cg->bounds = &best->bounds;
    ASSERT_EQ(setup_cutgenar(cg, &ctx_, 0), 1);
    ctx_.col_pass = cg->col_flags;
    load_lb_ub_rhs(&ctx_, cg);
    setup_ivbnd2(&ctx_, cg, b_.relax.x, 0);
    ind->assign(len, 0), val->assign(len, 0.0);
    best->ind = ind->data(), best->val = val->data();
  }

  // Loads d into the model and the search record (no solve).
  // types: one letter per column ('I', 'B' or 'C'); empty: all integer.
  void load(const DenseMip &d, const std::string &types = "") {
    d_ = d;
    ASSERT_EQ(load_dense_mip(model_, d, true), 0);
    if (!types.empty()) {
      ASSERT_EQ(ZQloadVarType(model_, types.c_str()), 0);
    }
    char msg[1024];
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg_),
              0);
    (void)msg;
    loaded_ = true;
    // As the search does it: activity bounds only with integer columns.
    if (b_.ip.nint > 0) {
      ASSERT_TRUE(lpdata_setup_rowbounds2(&b_.lp, model_, b_.rhs, 0, b_.lb, b_.ub, b_.ip.intmap,
                                          b_.ip.ilb, b_.ip.iub));
    }
    cut_ctx_init(&ctx_, &b_, 0);
  }

  // Solves the relaxation and loads the snapshot; returns the status.
  int solve_relaxation() {
    int st = 0;
    bnb_optimizeLP(&b_, &st, 2, -1e30, 0);
    if (st == 1 || st == 2) {
      EXPECT_EQ(solution_load(&b_.relax, &b_, 1, nullptr), 0);
    }
    return st;
  }

  std::vector<pooled_cut> pooled_cuts() {
    std::vector<pooled_cut> out;
    const int k = cp_num_cuts(model_);
    std::vector<int> cols(d_.n);
    std::vector<double> vals(d_.n);
    for (int c = 0; c < k; ++c) {
      pooled_cut p{std::vector<double>(d_.n, 0.0), 'N', 0, 0, 0};
      int nnz = 0;
      char st = 0;
      ZQgetCut(model_, c, &st, &p.flags, &p.cls, &p.sense, &nnz, cols.data(), vals.data(), &p.rhs);
      for (int t = 0; t < nnz; ++t) p.coef[cols[t]] += vals[t];
      out.push_back(p);
    }
    return out;
  }

  // Every pooled cut keeps every integer point of the model; an objective
  // cut (class 10, or marked as one in the pool) with an incumbent only the
  // points that beat it.
  void expect_pool_valid() {
    const bool incumbent = b_.bnb_status >= 3;
    const double s = d_.objsense < 0 ? -1.0 : 1.0, level = s * b_.best_obj;
    for (const pooled_cut &p : pooled_cuts()) {
      auto keeps = oracle_keeps_cut(p.coef, p.sense, p.rhs, 1e-7);
      const bool objective = (p.cls == 10 || (p.flags & CP_FLAG_OBJECTIVE)) && incumbent;
      auto lost = oracle_lost_points(d_, [&](const std::vector<double> &x) {
        if (keeps(x)) return true;
        if (!objective) return false;
        double obj = 0;
        for (int j = 0; j < d_.n; ++j) obj += d_.cost[j] * x[j];
        return s * obj >= level - 1e-9;  // no better than the incumbent
      });
      EXPECT_TRUE(lost.empty()) << "a cut loses " << lost.size() << " points, first "
                                << (lost.empty() ? "" : lost[0]);
    }
  }

  DenseMip d_;
  bnbdata b_{};
  cut_ctx ctx_{};
  bool loaded_ = false;
  char msg_[1024] = {};
};

}  // namespace tarvo_test
