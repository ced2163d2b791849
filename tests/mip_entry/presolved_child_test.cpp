// The presolved child of a nested solve: a search loaded on a reduced model
// (with the sub-model as its full model) keeps the loaded right-hand sides
// the separators read, and a cutoff the reduced model carries reaches the
// child with its value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_cover.h"
#include "mip/entry/nested_bnb.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

// x0 + x1 <= 4, x0 + 2 x1 >= 1, x0 - x1 = 0 on integers in [0, 3].
tarvo_test::DenseMip three_rows() {
  return tarvo_test::make_dense_mip(
      2, 0, 3, {{{1, 1}, 'L', 4}, {{1, 2}, 'G', 1}, {{1, -1}, 'E', 0}}, {1, 1});
}

class PresolvedChildLoad : public tarvo_test::EnvModelTest {};

// A search loaded with a full model beside it (the nested solve's presolved
// child) holds the rows' right-hand sides as loaded, as a search of its own
// does, so the largest-slack service answers in both.
TEST_F(PresolvedChildLoad, SearchOnAReducedModelKeepsTheLoadedRows) {
  const tarvo_test::DenseMip d = three_rows();
  ASSERT_EQ(tarvo_test::load_dense_mip(model_, d), 0);
  int rc = 0;
  ZQmodel *full = ZQcreateModel(env_, &rc);
  ASSERT_NE(full, nullptr);
  ASSERT_EQ(tarvo_test::load_dense_mip(full, d), 0);
  const double expected[] = {4.0, 8.0, 0.0};  // rhs minus least activity, <= form
  for (ZQmodel *beside : {static_cast<ZQmodel *>(nullptr), full}) {
    SCOPED_TRACE(beside ? "loaded beside a full model" : "loaded on its own");
    auto *b = static_cast<bnbdata *>(std::calloc(1, sizeof(bnbdata)));
    ASSERT_NE(b, nullptr);
    char buf[512] = {};
    const lt_time t0 = lt_get_realtime();
    ASSERT_EQ(bnb_load(b, model_, beside, model_->BandBPam_, model_->BandBPam_, t0, 0,
                       beside ? 1 : 0, t0, nullptr, buf),
              0);
    ASSERT_NE(b->lp.rhs, nullptr);
    for (int i = 0; i < d.m; ++i) {
      EXPECT_EQ(b->lp.rhs[i], d.rhs[i]) << "row " << i;
      EXPECT_DOUBLE_EQ(bnb_cal_slack_bound(b, i, b->lb, b->ub), expected[i]) << "row " << i;
    }
    bnb_unload(b);
    std::free(b);
  }
  ZQdeleteModel(&full);
}

class PresolvedChildCutoff : public tarvo_test::EnvModelTest {
 protected:
  // min 5x0 + 7x1 + 6x2 + 9x3 over a covering row and two packing rows.
  tarvo_test::DenseMip d_ = tarvo_test::make_dense_mip(
      4, 0, 3, {{{3, 5, 4, 6}, 'G', 13}, {{1, 1, 1, 1}, 'L', 3}, {{2, -1, 1, 0}, 'L', 4}},
      {5, 7, 6, 9});
};

// A sub-model that carries a cutoff of its own (as the copies the sub-MIP
// heuristics build do) and a caller that gives none: the presolved child
// searches under the carried cutoff, not under the caller's unset 0, which
// would cut off every point of this positive minimisation.
TEST_F(PresolvedChildCutoff, CarriedCutoffReachesThePresolvedChild) {
  const double opt = *tarvo_test::oracle_optimum(d_);
  ASSERT_GT(opt, 1);
  struct Case {
    const char *what;
    double carried;
    int status;
  } cases[] = {
      {"carried cutoff above the optimum", opt + 100, ZQ_STATUS_OPTIMAL},
      {"carried cutoff below the optimum", opt - 1, ZQ_STATUS_INFEASIBLE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(tarvo_test::load_dense_mip(model_, d_), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_USECUTOFFOBJ, 2);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, c.carried);
    internal_bnb_settings set{};
    set.incumbent_cap = 1e30;
    set.solution_limit = -1;
    set.share_mode = 1;
    set.prelevel = 766;
    int lp = 0, br = 0, a = 0, b = 0, cc = 0, proven = 0, presolved = 0, stop = 0;
    int stop_data[2] = {0, 0};
    double sim = 0, bar = 0, nlp = 0, bound = -1e30;
    char buf[1024] = {};
    ASSERT_EQ(internal_bnbSolve(model_, &set, &lp, &br, &sim, &bar, &nlp, &a, &b, &cc, &bound,
                                &proven, &presolved, &stop, stop_data, nullptr, nullptr, buf, 0,
                                6),
              0);
    int status = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_STATUS, &status), 0);
    EXPECT_EQ(status, c.status);
    if (c.status != ZQ_STATUS_OPTIMAL) continue;
    EXPECT_NE(set.cutoff_flag, 0);
    EXPECT_EQ(set.cutoff, c.carried);
    double z = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &z), 0);
    EXPECT_NEAR(z, opt, 1e-9);
    std::vector<double> x(d_.n);
    ASSERT_EQ(ZQgetMIPSolution(model_, nullptr, x.data()), 0);
    for (double &v : x) v = std::round(v);
    EXPECT_TRUE(tarvo_test::oracle_feasible(d_, x));
  }
}

}  // namespace
