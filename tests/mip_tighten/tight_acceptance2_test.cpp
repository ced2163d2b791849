// Continuous bound changes of the tightening keep their double value, at the
// root and in the tree on both sides, and a tree change comes off to the
// exact bound it replaced; on the small published models the full tree
// level needs fewer branches than no tree tightening with the MIP presolve
// off as well.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "mip/tighten/tight_internal.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

TEST_F(TightTest, ContinuousBoundChangesKeepTheirExactValue) {
  struct Case {
    const char *what;
    bool at_root, upper;
    double loaded, value;  // the bound as loaded and the tightened one
  } cases[] = {
      {"root, upper", true, true, 2.3000000000000003, 1.7000000000000002},
      {"root, lower", true, false, 0.30000000000000004, 0.70000000000000007},
      {"tree, upper", false, true, 2.3000000000000003, 1.7000000000000002},
      {"tree, lower", false, false, 0.30000000000000004, 0.70000000000000007},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DenseMip d = make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 100}});
    (c.upper ? d.ub : d.lb)[1] = c.loaded;
    build(d, {1});
    bnbdata &b = *bnb_;
    const int root = make_root();
    const int at = c.at_root ? root : make_child(root);
    ASSERT_EQ(tight::tree_record_cont(&b, at, c.upper, 1, c.value), 0);
    const double *model_bound = c.upper ? model_->ub : model_->lb;
    EXPECT_EQ(model_bound[1], c.value);  // bit for bit, not rounded to an integer
    if (c.at_root) {
      EXPECT_EQ((c.upper ? b.ub : b.lb)[1], c.value);
      expect_activity_current(0);
    } else {
      const int carrier = node(at).parent;
      ASSERT_NE(carrier, root);
      EXPECT_EQ(node(carrier).mod.kind, c.upper ? MOD_CONT_UB : MOD_CONT_LB);
      int inf = -1;
      ASSERT_EQ(node_constructLP(at, root, &b, &inf, 0), 0);
      EXPECT_EQ(model_bound[1], c.loaded);
      ASSERT_EQ(node_constructLP(root, at, &b, &inf, 0), 0);
      EXPECT_EQ(model_bound[1], c.value);
    }
    TearDown();
    SetUp();
  }
}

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

class TightAcceptance2 : public EnvModelTest {};

TEST_F(TightAcceptance2, FullTreeLevelNeedsFewerBranchesWithoutThePresolve) {
  const std::string dir = std::string(TARVO_SHARED_DATA_DIR) + "/miplib3";
  const auto optima = read_optima(dir + "/optima.tsv");
  if (optima.empty()) GTEST_SKIP() << "shared model folder absent";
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
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, level);
      int status = -1, branches = 0;
      double obj = 0;
      ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      ZQgetInfo(model_, ZQ_IINFO_MIP_BRANCHCOUNT, &branches);
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(obj, opt, 1e-6 * std::fabs(opt));
      std::printf("%s presolve off, tree level %d: %d branches\n", name, level, branches);
      sums[pass] += branches;
    }
  }
  std::printf("summed branches, presolve off: tree level 686 %d, tree level 0 %d\n", sums[0],
              sums[1]);
  RecordProperty("branches_686_presolve_off", sums[0]);
  RecordProperty("branches_0_presolve_off", sums[1]);
  EXPECT_LT(sums[0], sums[1]);
}

}  // namespace
}  // namespace tarvo_test
