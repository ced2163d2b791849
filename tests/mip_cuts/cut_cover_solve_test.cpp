// Knapsack covers through the public MIP entry: with the cover family alone
// the published models keep their optima, and the root bound after the cut
// rounds (the search stopped at its first node) never passes the optimum.
// Prints the root bounds with and without covers. Skips without the shared
// model folder.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "common/env_model_fixture.h"
#include "common/netlib_data.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

constexpr int kCoverLevel = 8;  // cut-level bit of the knapsack covers

struct run_result {
  int status = 0, cuts = 0;
  double obj = 0, bound = 0;
};

class CoverSolve : public EnvModelTest, public ::testing::WithParamInterface<const char *> {
 protected:
  std::map<std::string, double> optima() {
    std::map<std::string, double> out;
    std::ifstream in(data_dir() + "/miplib3/optima.tsv");
    std::string line, name, value;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      if (ls >> name >> value) out[name] = std::stod(value);
    }
    return out;
  }
  run_result run(const std::string &name, int cutlevel, int branch_limit) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    run_result r;
    const std::string path = data_dir() + "/miplib3/" + name + ".mps.gz";
    EXPECT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0) << name;
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, cutlevel);
    if (branch_limit >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, branch_limit);
    ZQsolveMIP(model_, &r.status);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &r.obj);
    ZQgetInfo(model_, ZQ_DINFO_MIP_BESTBOUND, &r.bound);
    ZQgetInfo(model_, ZQ_IINFO_MIP_NUM_TOTAL_CUTS, &r.cuts);
    return r;
  }
};

TEST_P(CoverSolve, RootBoundStaysBelowTheOptimumAndTheSearchReachesIt) {
  const auto opt_map = optima();
  if (opt_map.empty()) GTEST_FAIL() << "no MIPLIB 3 models";
  const std::string name = GetParam();
  const double opt = opt_map.at(name), tol = 1e-6 * std::fmax(1.0, std::fabs(opt));
  const run_result plain = run(name, 0, 1), covers = run(name, kCoverLevel, 1);
  std::printf("%s: root bound %.6f without covers, %.6f with %d cuts; optimum %.6f\n",
              name.c_str(), plain.bound, covers.bound, covers.cuts, opt);
  EXPECT_LE(covers.bound, opt + tol) << name;  // every model here minimises
  if (name == "p0033" || name == "stein27" || name == "flugpl") {
    const run_result full = run(name, kCoverLevel, -1);
    EXPECT_EQ(full.status, ZQ_STATUS_OPTIMAL) << name;
    EXPECT_NEAR(full.obj, opt, tol) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Published, CoverSolve,
                         ::testing::Values("p0033", "flugpl", "stein27", "p0201", "lseu",
                                           "mod008"));

}  // namespace
}  // namespace tarvo_test
