// The tree tightening pays for itself through the public MIP entry: on the
// small published models the full tree level (686) proves the same optima as
// no tightening (0) in fewer nodes, summed over the models, with the MIP
// presolve at its default and off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "common/env_model_fixture.h"

namespace tarvo_test {
namespace {

std::map<std::string, double> read_optima(const std::string &path) {
  std::map<std::string, double> m;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string name;
    double v;
    if (s >> name >> v) m[name] = v;
  }
  return m;
}

class TightAcceptance : public EnvModelTest {};

TEST_F(TightAcceptance, FullTreeLevelNeedsFewerNodesThanNoTightening) {
  const std::string dir = std::string(TARVO_SHARED_DATA_DIR) + "/miplib3";
  const auto optima = read_optima(dir + "/optima.tsv");
  if (optima.empty()) GTEST_SKIP() << "shared model folder absent";
  for (int presolve : {1, 0}) {
    SCOPED_TRACE("presolve " + std::to_string(presolve));
    int sums[2] = {0, 0};  // tree level 686, tree level 0
    for (const char *name : {"p0033", "flugpl", "stein27"}) {
      const std::string path = dir + "/" + name + ".mps.gz";
      if (!std::ifstream(path).good()) GTEST_SKIP() << "shared model folder lacks " << path;
      const double opt = optima.at(name);
      for (int pass = 0; pass < 2; ++pass) {
        const int level = pass == 0 ? 686 : 0;
        SCOPED_TRACE(std::string(name) + " tree level " + std::to_string(level));
        ZQdeleteModel(&model_);
        int rc = 0;
        model_ = ZQcreateModel(env_, &rc);
        ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 1), 0);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, level);
        if (!presolve) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
        int status = -1, branches = 0;
        double obj = 0;
        ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
        ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
        ZQgetInfo(model_, ZQ_IINFO_MIP_BRANCHCOUNT, &branches);
        EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
        EXPECT_NEAR(obj, opt, 1e-6 * std::fabs(opt));
        std::printf("%s presolve %d tree level %d: %d branches\n", name, presolve, level, branches);
        sums[pass] += branches;
      }
    }
    std::printf("presolve %d: summed branches, tree level 686 %d, tree level 0 %d\n", presolve,
                sums[0], sums[1]);
    RecordProperty("branches_686_presolve" + std::to_string(presolve), sums[0]);
    RecordProperty("branches_0_presolve" + std::to_string(presolve), sums[1]);
    EXPECT_LT(sums[0], sums[1]);
  }
}

}  // namespace
}  // namespace tarvo_test
