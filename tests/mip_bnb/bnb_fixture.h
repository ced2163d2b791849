// Shared set-up of the branch-and-bound driver tests: one environment and
// model, a small dense MIP loaded into it, and one call that runs the search
// record's life cycle (load, solve, unload) and keeps what the tests look at.
// The relaxations are solved by the dual simplex (MIP_TOPOPT and MIP_REOPT 2)
// so that no barrier run is involved.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/tree_search.h"
#include "mip/bnb/bnbdata.h"
#include "common/mip_oracle.h"
#include "model/model.h"

namespace tarvo_test {

struct bnb_run {
  int rc = 0;              // result of bnb_solve (or of bnb_load)
  int bnb_status = 0;      // search status
  unsigned stop_reason = 0;
  int mip_status = 0;      // status of the MIP solution block
  double obj = 0.0;        // ZQ_DINFO_MIP_OBJ
  double bound = 0.0;      // ZQ_DINFO_MIP_BESTBOUND
  int ltype = 0;           // source of the incumbent
  int branches = 0;        // nodes solved
  int lp_solves = 0;       // relaxations solved
  int scanback_moves = 0;  // dead nodes whose complement the scan-back moved up
  int scanback_splits = 0;  // of those, failed sides reopened higher up with a better bound
  int prob_class = 0;      // problem class of the root set-up
  std::vector<double> x;   // incumbent of the MIP block
  std::string log;         // text written to the log callback
};

inline int collect_log(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

class BnbTest : public EnvModelTest {
 protected:
  void SetUp() override {
    EnvModelTest::SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    keep_tree_search(env_);
    keep_tree_search(model_);
  }

  void load(const DenseMip &d) { ASSERT_EQ(load_dense_mip(model_, d), 0); }

  // Plain branch and bound: no root cut rounds, no heuristics (the
  // feasibility pump included).
  void plain() {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 0);
  }

  // min x0 + 10 x1 + 2 y, x0 + x1 + y >= 1.5, x0 in 0..5 and x1 in 0..1
  // integer, y in [0, 10]: a plain search with a branch limit of 0 that the
  // rounding before the root and the fast enumeration leave to the tree.
  void load_mixed_three(bnbdata &b) {
    ASSERT_EQ(load_dense_mip(model_, make_dense_mip(3, 0, 5, {{{1, 1, 1}, 'G', 1.5}}, {1, 10, 2})),
              0);
    const int x1 = 1, y = 2;
    const double one = 1, ten = 10;
    const char c = 'C';
    ASSERT_EQ(ZQmodifyUpperBounds(model_, 1, &x1, &one), 0);
    ASSERT_EQ(ZQmodifyUpperBounds(model_, 1, &y, &ten), 0);
    ASSERT_EQ(ZQmodifyVariableType(model_, 1, &y, &c), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
    plain();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    ASSERT_NO_FATAL_FAILURE(load_to_root(b));
  }

  // Loads the model into the search record b with the model's parameters.
  void load_record(bnbdata &b) {
    char msg[1024] = "";
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg),
              0)
        << msg;
  }

  // Loads the model into b and takes it to the root by its branch limit
  // of 0 (b is unloaded again when that fails).
  void load_to_root(bnbdata &b) {
    ASSERT_NO_FATAL_FAILURE(load_record(b));
    const int rc = bnb_solve(&b, 1);
    if (rc != ZQERR_BRANCH_LIMIT) bnb_unload(&b);
    ASSERT_EQ(rc, ZQERR_BRANCH_LIMIT);
  }

  // Runs load, solve and unload with the model's own parameters; before_solve
  // (when given) sees the loaded record first, after_solve the solved one.
  bnb_run run(int printlevel = 0, bool with_log = false,
              const std::function<void(bnbdata &)> &before_solve = nullptr,
              const std::function<void(bnbdata &)> &after_solve = nullptr) {
    bnb_run r;
    if (with_log) ZQsetModelLogfunc(model_, collect_log, &r.log);
    bnbdata b{};
    char msg[1024];
    lt_time now = lt_get_realtime();
    r.rc = bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, printlevel, 0,
                    now, nullptr, msg);
    if (r.rc == 0 && before_solve) before_solve(b);
    if (r.rc == 0) r.rc = bnb_solve(&b, 1);
    if (r.rc != ZQERR_OUT_OF_MEMORY && after_solve) after_solve(b);
    r.bnb_status = b.bnb_status;
    r.stop_reason = b.stop_reason;
    r.branches = b.branches;
    r.lp_solves = b.lp_solves;
    r.scanback_moves = b.scanback_moves;
    r.scanback_splits = b.scanback_splits;
    r.prob_class = b.prob_class;
    bnb_unload(&b);
    if (with_log) ZQsetModelLogfunc(model_, nullptr, nullptr);
    ZQmipsol *s = model_->mipsol;
    if (s) {
      r.mip_status = s->MIPstatus;
      r.obj = s->mip_obj;
      r.bound = s->mip_bestbound;
      r.ltype = s->ltype;
      r.x.assign(s->mip_x, s->mip_x + model_->nvars);
    }
    return r;
  }
};

}  // namespace tarvo_test
