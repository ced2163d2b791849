// The objective bisection after the root cut rounds runs once an incumbent
// is known, whatever the gap. Close to the bound its own tests decide: a
// few levels left between incumbent and bound are searched (a knapsack
// whose optimum is known 0.5% below its bound), too many of them keep it
// pending; any cut it files keeps every feasible point. On miplib3, mod008 reaches it
// with an incumbent 4% above the bound and closes the levels below; both
// models keep their published optimum.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/netlib_data.h"
#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "mip_submip/record_fixture.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

class BisectionGapTest : public SearchRecordTest {
 protected:
  // Twelve binaries, at most 4.5 of them at 1, maximised with costs
  // 100 + j: the optimum takes the four dearest (438) and is the
  // incumbent; the relaxation point takes half of the fifth too (491.5),
  // and the bound after the cut rounds is `bound` (model sense).
  void load_model(double bound) {
    std::vector<double> cost(12);
    for (int j = 0; j < 12; ++j) cost[static_cast<size_t>(j)] = 100 + j;
    load_model(cost, bound, 438);
  }
  // The same row with other costs, increasing in j, and the incumbent
  // `best` on the four dearest.
  void load_model(const std::vector<double> &cost, double bound, double best) {
    constexpr int n = 12;
    DenseMip d = make_dense_mip(n, 0, 1, {{std::vector<double>(n, 1.0), 'L', 4.5}}, cost, -1);
    load(d, {RCLS_BIN_UNIT});
    static int searches = 0;
    b_.solve_start.seconds += ++searches;
    for (int j = 0; j < n; ++j) b_.relax.x[j] = j >= n - 4 ? 1 : 0;
    b_.relax.x[n - 5] = 0.5;
    b_.relax.obj = 0;
    for (int j = 0; j < n; ++j) b_.relax.obj += cost[static_cast<size_t>(j)] * b_.relax.x[j];
    b_.best_bound = -bound;
    if (!b_.inc_x) b_.inc_x = static_cast<double *>(std::calloc(n + 1, sizeof(double)));
    for (int j = 0; j < n; ++j) b_.inc_x[j] = j >= n - 4 ? 1 : 0;
    b_.has_incumbent = 1;
    b_.bnb_status = BNB_INCUMBENT;
    b_.best_obj = best;
    b_.cutoff = -best;
    b_.relaxgin_done = 1;  // the relaxed general-integer step is not under test
  }
  // Every cut filed from position pool0 on keeps every feasible point.
  void expect_cuts_keep_points(int pool0, const char *what) {
    const int ncut = cp_num_cuts(model_);
    for (int k = pool0; k < ncut; ++k) {
      int nnz = 0;
      std::vector<int> idx(12);
      std::vector<double> val(12), dense(12, 0.0);
      double rhs = 0;
      char status = 0, flags = 0, cls = 0, sense = 0;
      ASSERT_EQ(
          ZQgetCut(model_, k, &status, &flags, &cls, &sense, &nnz, idx.data(), val.data(), &rhs),
          0);
      for (int t = 0; t < nnz; ++t)
        dense[static_cast<size_t>(idx[static_cast<size_t>(t)])] = val[static_cast<size_t>(t)];
      for (const auto &p : oracle_points(d_)) {
        if (!oracle_feasible(d_, p, 1e-9)) continue;
        double act = 0;
        for (int j = 0; j < 12; ++j)
          act += dense[static_cast<size_t>(j)] * p[static_cast<size_t>(j)];
        if (sense == 'G') {
          EXPECT_GE(act, rhs - 1e-9) << what << " cut " << k;
        } else {
          EXPECT_LE(act, rhs + 1e-9) << what << " cut " << k;
        }
      }
    }
  }
  // One run of the sequence after the cut rounds; the levels it searched.
  int run_after_rounds(int *result) {
    cut_ctx ctx;
    cut_ctx_init(&ctx, &b_, 0);
    const int before = submip::runs().bisection;
    int ncuts = 0, err = 0, stop = 0;
    *result = submip::name_guess_branching(&b_, &ctx, nullptr, &ncuts, 10, 1, 1, &err, &stop, 1, 2);
    EXPECT_EQ(err, 0);
    return submip::runs().bisection - before;
  }
};

TEST_F(BisectionGapTest, FewLevelsCloseToTheBoundAreSearched) {
  struct Case {
    const char *what;
    double bound;
    bool searched;
  } cases[] = {
      {"two levels, 0.5% gap", 440, true},
      {"thirty levels, 6.8% gap: it stays pending", 468, false},
  };
  for (const Case &c : cases) {
    fresh();
    load_model(c.bound);
    const int pool0 = cp_num_cuts(model_);
    int result = 0;
    EXPECT_EQ(run_after_rounds(&result) > 0, c.searched) << c.what;
    EXPECT_EQ(b_.bisection_done != 0, c.searched) << c.what;
    EXPECT_EQ(b_.best_obj, 438) << c.what;
    // Whatever it filed keeps every feasible point.
    expect_cuts_keep_points(pool0, c.what);
  }
}

// Costs of 1/3 and 2/3 written to six places have no common divisor the
// divisor chain can find (it falls to nothing at the first 2/3); their step
// is then the largest cost halved, 0.3333335, on which the incumbent (four
// costs of 2/3) lies one level below the relaxation's 4.5 x 2/3. That level
// is searched and found empty, and its cut keeps every feasible point.
TEST_F(BisectionGapTest, StepFromTheDivisorsOfTheLargestCost) {
  std::vector<double> cost(12);
  for (int j = 0; j < 12; ++j) cost[static_cast<size_t>(j)] = j < 6 ? 0.333333 : 0.666667;
  load_model(cost, 4.5 * 0.666667, 4 * 0.666667);
  const int pool0 = cp_num_cuts(model_);
  int result = 0;
  EXPECT_EQ(run_after_rounds(&result), 1);
  EXPECT_NE(b_.bisection_done, 0);
  EXPECT_EQ(result, 2);
  EXPECT_GT(cp_num_cuts(model_), pool0);
  expect_cuts_keep_points(pool0, "sixths");
}

TEST(BisectionGap, MiplibModelsKeepTheirOptimum) {
  const std::string dir = data_dir() + "/miplib3";
  const auto optima = read_optima_file(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  struct Case {
    const char *name;
    bool bisects;
  };
  const Case cases[] = {{"p0548", false}, {"mod008", true}};
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr) << rc;
  for (const Case &c : cases) {
    ZQmodel *model = ZQcreateModel(env, &rc);
    ASSERT_NE(model, nullptr) << rc;
    ASSERT_EQ(ZQreadMPSFile(model, (dir + "/" + c.name + ".mps.gz").c_str(), 0), 0) << c.name;
    const int before = submip::runs().bisection;
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model, &status), 0) << c.name;
    if (c.bisects) {
      EXPECT_GT(submip::runs().bisection, before) << c.name;
    }
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL) << c.name;
    double obj = 0;
    ASSERT_EQ(ZQgetInfo(model, ZQ_DINFO_MIP_OBJ, &obj), 0) << c.name;
    const double opt = optima.at(c.name);
    EXPECT_NEAR(obj, opt, 1e-6 * (std::fabs(opt) + 1)) << c.name;
    ZQdeleteModel(&model);
  }
  ZQdeleteEnv(&env);
}

}  // namespace
}  // namespace tarvo_test
