// A presolve-style working record (the MIP fixture's dense model with row and
// column classes set by the test) with the work arrays, tolerances and
// cutoff a rounding call needs, and a loaded model of the same shape that
// receives model-mode installs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../common/mip_fixture.h"
#include "../common/mip_oracle.h"
#include "env/param_records.h"
#include "mip/preround/preround.h"
#include "model/model.h"
#include "tarvo.h"

namespace preround_test {

struct RoundRecord {
  MipKernel k;
  std::vector<int> colstate, rowstate, iwork;
  std::vector<double> dwork;
  BandBPam bb{};
  int use_cutoff = 0;
  double cutoff = 1e30;

  RoundRecord(const tarvo_test::DenseMip &d, std::vector<bool> is_int)
      : k(d, std::move(is_int)),
        colstate(d.n, 0),
        rowstate(d.m, 0),
        iwork(6 * (d.n + d.m) + 8, 0),
        dwork(6 * (d.n + d.m) + 8, 0.0) {
    bb.mip_feastol = 1e-7, bb.mip_zero_tol = 1e-10, bb.mip_inttol = 1e-6;
    bb.mip_cutoffobj = 1e30;
  }
  void set_row_classes(const std::vector<int> &cls) {
    for (size_t i = 0; i < cls.size(); ++i) k.rowclass[i] = static_cast<char>(cls[i]);
  }
  void set_col_classes(const std::vector<int> &cls) {
    for (size_t j = 0; j < cls.size(); ++j) k.colclass[j] = static_cast<short>(cls[j]);
  }
  mip_round_call call(ZQmodel *model = nullptr, int print = 0, int top = 1, double tlim = -1) {
    return mip_round_call{&k.lp, &k.ip, k.lb.data(), k.ub.data(), k.rhs.data(), k.cost.data(),
                          tlim, &bb, print, model, &use_cutoff, &cutoff, lt_get_realtime(), top,
                          colstate.data(), rowstate.data(), dwork.data(), iwork.data(),
                          static_cast<int>(dwork.size()), static_cast<int>(iwork.size())};
  }
  // The scheme context over the record, with the point and residuals in
  // dwork.
  round_ctx ctx() {
    round_ctx c;
    c.lp = &k.lp, c.ip = &k.ip, c.lb = k.lb.data(), c.ub = k.ub.data(), c.rhs = k.rhs.data();
    c.cost = k.cost.data(), c.tol = round_tols_of(&bb), c.n = k.n, c.m = k.m, c.s = k.lp.objsign;
    c.x = dwork.data(), c.resid = dwork.data() + k.n;
    c.colmark = iwork.data(), c.collist = iwork.data() + k.n, c.rowmark = iwork.data() + 2 * k.n;
    c.changelog = iwork.data() + 2 * k.n + k.m;
    return c;
  }
  bool scratch_clear() const {
    for (int v : colstate)
      if (v) return false;
    for (int v : rowstate)
      if (v) return false;
    return true;
  }
};

// An environment and a model loaded from a dense MIP.
struct LoadedModel {
  ZQenv *env = nullptr;
  ZQmodel *model = nullptr;
  explicit LoadedModel(const tarvo_test::DenseMip &d, bool integer = true) {
    int rc = 0;
    env = ZQcreateEnv(&rc, nullptr);
    model = ZQcreateModel(env, &rc);
    EXPECT_EQ(tarvo_test::load_dense_mip(model, d, integer), 0);
  }
  ~LoadedModel() {
    if (model) ZQdeleteModel(&model);
    if (env) ZQdeleteEnv(&env);
  }
};

}  // namespace preround_test
