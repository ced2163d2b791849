// The root bound through the public MIP entry on every published model: a
// search stopped at its first branch (branch limit 1; a limit of 0 ends it
// before the root cut rounds) reports a best bound with the root cuts that
// is never worse than without them, and never past the published optimum.
// The named models, whose root cuts are known to close part of the gap,
// must see the bound rise.
#include <cmath>
#include <cstdio>
#include <set>

#include "common/env_model_fixture.h"
#include "common/netlib_data.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

struct root_result {
  int rc, status, cuts;
  double bound, obj;
};

class CutRootBoundSolve : public EnvModelTest, public ::testing::WithParamInterface<const char *> {
 protected:
  // A fresh model of name with the root cuts on (default) or off (0).
  root_result solve_root(const std::string &file, int cutlevel, int branch_limit) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    root_result r{0, 0, 0, 0, 0};
    EXPECT_EQ(ZQreadMPSFile(model_, file.c_str(), 0), 0) << file;
    if (cutlevel >= 0) {
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, cutlevel);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, cutlevel);
    }
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, branch_limit);
    // The root bound of the cut phase alone: no pump incumbent fixes columns first.
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 0);
    // Nor does the enumeration before the tree settle the small ones.
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    r.rc = ZQsolveMIP(model_, &r.status);
    ZQgetInfo(model_, ZQ_DINFO_MIP_BESTBOUND, &r.bound);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &r.obj);
    ZQgetInfo(model_, ZQ_IINFO_MIP_NUM_TOTAL_CUTS, &r.cuts);
    return r;
  }
};

// Models whose root cuts close part of the gap (bound after the root phase
// above the bound without cuts). flugpl is not among them: its presolved
// relaxation (right-hand sides rounded, coefficients reduced) already
// reaches the optimum.
const std::set<std::string> kRising = {
    "bell3a", "bell5",    "blend2",    "egout", "fiber",   "fixnet6", "gen",  "gt2",
    "khb05250", "lseu",   "mas74",     "mas76", "misc06",  "mod008",  "p0033",  "p0201", "p0282",
    "p0548",  "pp08a",    "pp08aCUTS", "qnet1", "qnet1_o", "rout",    "set1ch", "vpm1", "vpm2"};

TEST_P(CutRootBoundSolve, RootBoundWithCutsIsNeverWorse) {
  const std::string dir = data_dir() + "/miplib3";
  const auto optima = read_optima_file(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  const std::string name = GetParam(), file = dir + "/" + name + ".mps.gz";
  const double opt = optima.at(name), tol = 1e-6 * (std::fabs(opt) + 1);
  // A branch limit of 0 ends the search after the root relaxation, before
  // the root cut rounds: the same bound either way, no cuts.
  const root_result plain0 = solve_root(file, 0, 0), cuts0 = solve_root(file, -1, 0);
  EXPECT_EQ(cuts0.cuts, 0) << name;
  EXPECT_NEAR(cuts0.bound, plain0.bound, tol) << name;
  // A branch limit of 1 stops at the first branch, after the root cut phase.
  const root_result plain = solve_root(file, 0, 1), cuts = solve_root(file, -1, 1);
  int sense = 1;
  ZQgetInfo(model_, ZQ_IINFO_OBJSENSE, &sense);
  const double s = sense < 0 ? -1.0 : 1.0;  // bounds compared in minimisation sense
  std::printf("%s: root bound %.6f without cuts, %.6f with %d cuts; optimum %.6f\n", name.c_str(),
              plain.bound, cuts.bound, cuts.cuts, opt);
  EXPECT_GE(s * cuts.bound, s * plain.bound - tol) << name;
  EXPECT_LE(s * cuts.bound, s * opt + tol) << name;
  // A search that the branch limit left finished (the root phase's final
  // search of the remaining problem may settle it) holds the optimum.
  if (cuts.status == ZQ_STATUS_OPTIMAL) EXPECT_NEAR(cuts.obj, opt, tol) << name;
  if (kRising.count(name)) {
    EXPECT_GT(s * cuts.bound, s * plain.bound + tol) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Miplib3, CutRootBoundSolve,
    ::testing::Values("bell3a", "bell5", "blend2", "egout", "enigma", "fiber", "fixnet6", "flugpl",
                      "gen", "gt2", "khb05250", "lseu", "mas74", "mas76", "misc03", "misc06",
                      "mod008", "p0033", "p0201", "p0282", "p0548", "pk1", "pp08a", "pp08aCUTS",
                      "qnet1", "qnet1_o", "rout", "set1ch", "stein27", "stein45", "vpm1", "vpm2"));

}  // namespace
}  // namespace tarvo_test
