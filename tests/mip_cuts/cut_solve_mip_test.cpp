// The root cut phase through the public MIP entry: published models reach
// their optima with cuts on and off, the root bound with cuts is never worse,
// the filed cuts are counted, the report reaches the log at print level 3,
// and a cut time limit of 0 warns without changing the optimum.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "common/netlib_data.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

int collect(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

struct mip_result {
  int rc, status, cuts;
  double obj, bound;
};

class CutSolveMipTest : public EnvModelTest {
 protected:
  mip_result solve() {
    mip_result r{0, 0, 0, 0, 0};
    r.rc = ZQsolveMIP(model_, &r.status);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &r.obj);
    ZQgetInfo(model_, ZQ_DINFO_MIP_BESTBOUND, &r.bound);
    ZQgetInfo(model_, ZQ_IINFO_MIP_NUM_TOTAL_CUTS, &r.cuts);
    return r;
  }
  // A fresh model for every solve: nothing of an earlier search carries over.
  void fresh() {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
  }
  bool read_model(const std::string &name, int cutlevel = -1, int branch_limit = -2, int heulevel = -1) {
    const std::string dir = data_dir() + "/miplib3";
    optima_ = read_optima_file(dir + "/optima.tsv");
    if (optima_.empty()) return false;
    fresh();
    EXPECT_EQ(ZQreadMPSFile(model_, (dir + "/" + name + ".mps.gz").c_str(), 0), 0);
    // The node loop cuts by the tree level: both levels make "without cuts".
    if (cutlevel >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, cutlevel);
    if (cutlevel >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, cutlevel);
    if (branch_limit >= -1) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, branch_limit);
    if (heulevel >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, heulevel);
    return true;
  }
  std::map<std::string, double> optima_;
};

class CutSolvePublished : public CutSolveMipTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(CutSolvePublished, OptimumWithAndWithoutCutsAndARootBoundNoWorse) {
  const std::string name = GetParam();
  if (!read_model(name)) GTEST_FAIL() << "no MIPLIB 3 models";
  const double opt = optima_.at(name), tol = 1e-6 * std::fmax(1.0, std::fabs(opt));
  mip_result with = solve();
  EXPECT_EQ(with.status, ZQ_STATUS_OPTIMAL) << name;
  EXPECT_NEAR(with.obj, opt, tol) << name;
  read_model(name, 0);
  mip_result without = solve();
  EXPECT_EQ(without.status, ZQ_STATUS_OPTIMAL) << name;
  EXPECT_NEAR(without.obj, opt, tol) << name;
  EXPECT_EQ(without.cuts, 0) << name;
  // Root bounds: the search stops at its first node (a branch limit of 0 ends
  // it before the cut rounds). The sub-MIP heuristics stay off (level 1): the
  // objective lift raises the root bound by contra cuts of its own, with or
  // without the cut rounds, so only the rounds' cuts are compared.
  read_model(name, 0, 1, 1);
  const mip_result root_plain = solve();
  read_model(name, -1, 1, 1);
  const mip_result root_cuts = solve();
  std::printf("%s: root bound %.6f without cuts, %.6f with %d cuts; optimum %.6f\n", name.c_str(),
              root_plain.bound, root_cuts.bound, root_cuts.cuts, opt);
  EXPECT_GE(root_cuts.bound, root_plain.bound - tol) << name;  // all of them minimise
  EXPECT_LE(root_cuts.bound, opt + tol) << name;
}

INSTANTIATE_TEST_SUITE_P(Small, CutSolvePublished, ::testing::Values("p0033", "flugpl", "stein27", "egout", "gen", "gt2", "misc03", "misc06", "p0282"));

TEST_F(CutSolveMipTest, MinimisationAndNegatedMaximisationAgree) {
  // max 10x1+13x2+7x3+8x4, 4x1+6x2+3x3+5x4 <= 10, binaries: 23.
  DenseMip mx = make_dense_mip(4, 0, 1, {{{4, 6, 3, 5}, 'L', 10}}, {10, 13, 7, 8}, -1);
  ASSERT_EQ(load_dense_mip(model_, mx), 0);
  const mip_result a = solve();
  EXPECT_EQ(a.status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(a.obj, 23.0, 1e-9);
  DenseMip mn = make_dense_mip(4, 0, 1, {{{4, 6, 3, 5}, 'L', 10}}, {-10, -13, -7, -8}, 1);
  fresh();
  ASSERT_EQ(load_dense_mip(model_, mn), 0);
  const mip_result b = solve();
  EXPECT_EQ(b.status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(b.obj, -23.0, 1e-9);
  EXPECT_NEAR(b.bound, -a.bound, 1e-9);
}

TEST_F(CutSolveMipTest, CutsAreCountedAndReportedAtPrintLevelThree) {
  // max 2 x0 + x1/2 + 3 z, 3 x0 + 2 x1 + 5 z <= 8, x in [0, 2], z binary: 5.
  // The root's families file one disaggregation cut; the round solves with
  // it before the basis round reads the basis, and the relaxation is then
  // integral at 5, so the basis round files nothing.
  DenseMip d = make_dense_mip(3, 0, 2, {{{3, 2, 5}, 'L', 8}}, {2, 0.5, 3}, -1);
  d.ub[2] = 1;
  ASSERT_EQ(load_dense_mip(model_, d), 0);
  std::string log;
  ZQsetModelLogfunc(model_, collect, &log);
  // The presolve rounding finds the optimum at once; without it the cut
  // closes the gap.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 3);
  const mip_result r = solve();
  ZQsetModelLogfunc(model_, nullptr, nullptr);
  EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(r.obj, 5.0, 1e-9);
  EXPECT_EQ(r.cuts, 1);
  int disagg = 0, gomory = 0;
  ZQgetInfo(model_, ZQ_IINFO_MIP_DISAGG_CUTS, &disagg);
  ZQgetInfo(model_, ZQ_IINFO_MIP_GOMORY_CUTS, &gomory);
  EXPECT_EQ(disagg, 1);
  EXPECT_EQ(gomory, 0);
  EXPECT_NE(log.find("\n Disagg cuts added          :1"), std::string::npos) << log;
  EXPECT_EQ(log.find("Gomory cuts added"), std::string::npos) << log;
}

TEST_F(CutSolveMipTest, CutTimeLimitZeroWarnsAndKeepsTheOptimum) {
  if (!read_model("p0282")) GTEST_FAIL() << "no MIPLIB 3 models";
  std::string log;
  ZQsetModelLogfunc(model_, collect, &log);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 3);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTTIMLIM, 0);
  const mip_result r = solve();
  ZQsetModelLogfunc(model_, nullptr, nullptr);
  EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(r.obj, optima_.at("p0282"), 1e-6 * optima_.at("p0282"));
  EXPECT_NE(log.find("\n WARNING: The time limit for adding cuts have run out \n"), std::string::npos);
}

}  // namespace
}  // namespace tarvo_test
