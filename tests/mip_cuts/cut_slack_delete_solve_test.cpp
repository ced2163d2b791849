// The cut loop deletes the cuts of a round that the re-solved point leaves
// slack. Through the public MIP entry, published models whose root phase
// deletes cuts between rounds keep their optima at the default cut level
// and with the Gomory slicing alone: a binding cut must never be taken for
// a slack one (the pool's basis statuses of moved or unsolved cut rows).
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "common/env_model_fixture.h"
#include "common/netlib_data.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

class SlackDeleteSolve : public EnvModelTest,
                         public ::testing::WithParamInterface<const char *> {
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
};

TEST_P(SlackDeleteSolve, OptimumHoldsWithTheDeletionInTheCutLoop) {
  const auto opt_map = optima();
  if (opt_map.empty()) GTEST_FAIL() << "no MIPLIB 3 models";
  const std::string name = GetParam();
  const double opt = opt_map.at(name), tol = 1e-6 * std::fmax(1.0, std::fabs(opt));
  for (int level : {-1, 256}) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    const std::string path = data_dir() + "/miplib3/" + name + ".mps.gz";
    ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0) << name;
    if (level >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, level);
    int status = 0;
    double obj = 0;
    EXPECT_EQ(ZQsolveMIP(model_, &status), 0) << name << " level " << level;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL) << name << " level " << level;
    EXPECT_NEAR(obj, opt, tol) << name << " level " << level;
  }
}

INSTANTIATE_TEST_SUITE_P(Published, SlackDeleteSolve, ::testing::Values("fiber", "p0201"));

}  // namespace
}  // namespace tarvo_test
