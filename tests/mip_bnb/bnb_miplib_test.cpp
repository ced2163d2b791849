// Plain branch and bound on published models: the small MIPLIB 3 models that
// the search settles within a minute and the sample models, checked against
// the published optima (1e-6 relative) with the bound within the gap
// tolerances. Skips when the shared model folder is absent.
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

std::map<std::string, double> read_optima(const std::string &path) {
  std::map<std::string, double> out;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string name, value;
    if (ls >> name >> value) out[name] = std::stod(value);
  }
  return out;
}

class BnbMiplibTest : public BnbTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(BnbMiplibTest, ProvesThePublishedOptimum) {
  const std::string dir = shared_dir() + "/miplib3";
  const auto optima = read_optima(dir + "/optima.tsv");
  if (optima.empty()) GTEST_SKIP() << "no MIPLIB 3 models in " << dir;
  const std::string name = GetParam();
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

INSTANTIATE_TEST_SUITE_P(Small, BnbMiplibTest,
                         ::testing::Values("p0033", "flugpl", "stein27", "misc03", "mod008"));

}  // namespace
}  // namespace tarvo_test
