// Plain branch and bound on published models: the small MIPLIB 3 models that
// the search settles within a minute and the sample models, checked against
// the published optima (1e-6 relative) with the bound within the gap
// tolerances.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "bnb_fixture.h"
#include "common/netlib_data.h"

namespace tarvo_test {
namespace {

class BnbMiplibTest : public BnbTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(BnbMiplibTest, ProvesThePublishedOptimum) {
  const std::string dir = data_dir() + "/miplib3";
  const auto optima = read_optima_file(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  const std::string name = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  // About 25000 nodes: minutes under the sanitizers; the optimised build covers it.
  if (name == "mod008") GTEST_SKIP() << "mod008 runs in optimised builds only";
#endif
  ASSERT_EQ(ZQreadMPSFile(model_, (dir + "/" + name + ".mps.gz").c_str(), 0), 0) << name;
  const auto t0 = std::chrono::steady_clock::now();
  bnb_run r = run();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%s: %d nodes, %d relaxations, %.2f s\n", name.c_str(), r.branches, r.lp_solves, secs);
  const double opt = optima.at(name);
  EXPECT_EQ(r.rc, 0) << name;
  EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL) << name;
  EXPECT_NEAR(r.obj, opt, 1e-6 * std::fmax(1.0, std::fabs(opt))) << name;
  EXPECT_LE(std::fabs(r.obj - r.bound), 1e-6 * std::fmax(1.0, std::fabs(opt)) + 1e-9) << name;
}

// exmip1 has two binaries: its optimum is the best of the four LPs with them fixed.
TEST_F(BnbTest, Exmip1MatchesItsFourBinaryAssignments) {
  const std::string path = data_dir() + "/sample/exmip1.mps";
  if (!std::ifstream(path)) GTEST_FAIL() << "no sample models in " << data_dir();
  ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0);
  std::vector<int> bins;
  for (int j = 0; j < model_->nvars; ++j)
    if (model_->vartype && model_->vartype[j] != 'C') bins.push_back(j);
  ASSERT_EQ(bins.size(), 2u);
  bnb_run r = run();
  ASSERT_EQ(r.rc, 0);
  ASSERT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL);
  // The four assignments, solved as LPs on a continuous copy.
  double best = 1e30;
  for (int a = 0; a < 4; ++a) {
    int rc = 0;
    ZQmodel *lp = ZQcreateModel(env_, &rc);
    ASSERT_EQ(ZQreadMPSFile(lp, path.c_str(), 0), 0);
    std::string cont(static_cast<size_t>(lp->nvars), 'C');
    ASSERT_EQ(ZQloadVarType(lp, cont.c_str()), 0);
    for (int t = 0; t < 2; ++t) {
      const double v = (a >> t) & 1;
      ZQmodifyLowerBounds(lp, 1, &bins[t], &v);
      ZQmodifyUpperBounds(lp, 1, &bins[t], &v);
    }
    int status = 0;
    ASSERT_EQ(ZQoptimize(lp, 2, &status), 0);
    if (status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL) {
      double obj = 0;
      ZQgetObjective(lp, &obj);
      best = std::fmin(best, obj);
    }
    ZQdeleteModel(&lp);
  }
  EXPECT_NEAR(r.obj, best, 1e-6 * std::fmax(1.0, std::fabs(best)));
  EXPECT_NEAR(r.bound, best, 1e-6 * std::fmax(1.0, std::fabs(best)));
}

INSTANTIATE_TEST_SUITE_P(Small, BnbMiplibTest,
                         ::testing::Values("p0033", "flugpl", "stein27", "misc03", "mod008", "gt2",
                                           "misc06", "p0201", "enigma"));

}  // namespace
}  // namespace tarvo_test
