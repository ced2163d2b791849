// The row-slicing families and the basis round through the public MIP
// entry: with each slicing bit alone (Gomory 256, coefficient reduction 512,
// GCD 1024, disjunctive 16384, lifting 8), the basis cuts alone (4096), no
// cuts and the default cut level, published models keep their optima.
// Prints the cut counters of each run.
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

struct solve_result {
  int status = 0;
  double obj = 0;
  int gomory = 0, lift = 0, gcd = 0, coef = 0, total = 0;
};

class SliceSolve : public EnvModelTest, public ::testing::WithParamInterface<const char *> {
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
  // cutlevel < 0: the default level.
  solve_result run(const std::string &name, int cutlevel) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    solve_result r;
    const std::string path = data_dir() + "/miplib3/" + name + ".mps.gz";
    EXPECT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0) << name;
    if (cutlevel >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, cutlevel);
    ZQsolveMIP(model_, &r.status);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &r.obj);
    ZQgetInfo(model_, ZQ_IINFO_MIP_GOMORY_CUTS, &r.gomory);
    ZQgetInfo(model_, ZQ_IINFO_MIP_LIFT_CUTS, &r.lift);
    ZQgetInfo(model_, ZQ_IINFO_MIP_GCD_CUTS, &r.gcd);
    ZQgetInfo(model_, ZQ_IINFO_MIP_COEF_REDC_CUTS, &r.coef);
    ZQgetInfo(model_, ZQ_IINFO_MIP_NUM_TOTAL_CUTS, &r.total);
    return r;
  }
};

TEST_P(SliceSolve, OptimaHoldUnderEachCutFamily) {
  const auto opt_map = optima();
  if (opt_map.empty()) GTEST_FAIL() << "no MIPLIB 3 models";
  const std::string name = GetParam();
  const double opt = opt_map.at(name), tol = 1e-6 * std::fmax(1.0, std::fabs(opt));
  for (int level : {256, 512, 1024, 16384, 8, 4096, 0, -1}) {
    const solve_result r = run(name, level);
    std::printf("%s level %d: obj %.6f gomory %d lift %d gcd %d coef %d total %d\n", name.c_str(),
                level, r.obj, r.gomory, r.lift, r.gcd, r.coef, r.total);
    EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL) << name << " level " << level;
    EXPECT_NEAR(r.obj, opt, tol) << name << " level " << level;
  }
}

INSTANTIATE_TEST_SUITE_P(Published, SliceSolve,
                         ::testing::Values("p0033", "flugpl", "p0201", "p0282"));

}  // namespace
}  // namespace tarvo_test
