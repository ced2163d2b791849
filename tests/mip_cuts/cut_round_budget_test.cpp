// The root cut rounds on a spent budget: with a cut room far below what the
// families find, the rounds make room by putting slack cuts out of use (and
// say so in the log) and the search still reaches the published optimum; the
// default room never leaves the pool full for good. The rounds also round
// their points: the root incumbents of models whose rounds keep many
// fractional columns improve with the rounding on, and none is better than
// the optimum.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "common/env_model_fixture.h"
#include "common/netlib_data.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

double published_optimum(const std::string &dir, const std::string &name) {
  std::ifstream in(dir + "/optima.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string n, v;
    if (ls >> n >> v && n == name) return std::stod(v);
  }
  return NAN;
}

int collect(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

class CutRoundBudgetTest : public EnvModelTest {};

size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(CutRoundBudgetTest, SpentBudgetFreesSlackCutsAndKeepsTheOptimum) {
  const std::string dir = data_dir() + "/miplib3";
  // p0282: its tight room runs out (on p0548 the structural-cut room the
  // load adds keeps even the tight room from running out).
  const double opt = published_optimum(dir, "p0282");
  if (std::isnan(opt)) GTEST_FAIL() << "no MIPLIB 3 models";
  struct Case {
    const char *what;
    double addcutper;  // negative: the default room
    bool warns;
  } cases[] = {{"tight room", 1e-6, true}, {"default room", -1, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(ZQreadMPSFile(model_, (dir + "/p0282.mps.gz").c_str(), 0), 0);
    std::string log;
    ZQsetModelLogfunc(model_, collect, &log);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 2);
    if (c.addcutper >= 0) ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_ADDCUTPER, c.addcutper);
    int status = 0;
    double obj = 0;
    EXPECT_EQ(ZQsolveMIP(model_, &status), 0);
    ZQsetModelLogfunc(model_, nullptr, nullptr);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(obj, opt, 1e-6 * std::fabs(opt));
    const size_t freed = count_of(log, "\n WARNING: The cut pool is empty, deleting cuts with slack num=");
    const size_t full = count_of(log, "\n WARNING: The cut pool is empty, try and increase ZQ_DPARAM_MIP_ADDCUTPER");
    // Freeing slack cuts is housekeeping either way; only a tight room
    // must need it, and only a tight room may leave the pool full.
    if (c.warns) {
      EXPECT_GT(freed, 0u) << log;
    } else {
      EXPECT_EQ(full, 0u) << log;
    }
  }
}

// Root incumbent (model sense) of a search stopped after the root, with the
// rounding of the cut rounds on (ZQ_IPARAM_MIP_ENUM_HEUMODE at its default)
// or off; 1e30 without one.
// The best incumbent reported before the search made its first branch: the
// one the root's heuristics and cut rounds found. What the tree and the
// driver's try after it find later is left out.
int note_root_incumbent(ZQmodel *model, void *data, double obj, double *) {
  int branches = 0;
  ZQgetInfo(model, ZQ_IINFO_MIP_BRANCHCOUNT, &branches);
  double *best = static_cast<double *>(data);
  if (branches == 0 && obj < *best) *best = obj;
  return 0;
}

double root_incumbent(ZQenv *env, const std::string &path, bool rounding) {
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  double obj = 1e30;
  if (m && ZQreadMPSFile(m, path.c_str(), 0) == 0) {
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_BRANCH_LIMIT, 1);
    // Level 1: the rounding heuristics without the sub-MIP dives, which
    // would find the same incumbents with the rounding on or off.
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_HEULEVEL, 1);
    if (!rounding) ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_ENUM_HEUMODE, 0);
    ZQsetMIPCallback(m, note_root_incumbent, &obj);
    int status = 0;
    ZQsolveMIP(m, &status);
  }
  ZQdeleteModel(&m);
  return obj;
}

TEST_F(CutRoundBudgetTest, RootRoundsRoundTheirPointsIntoBetterIncumbents) {
  // Minimisation models whose root rounds keep many fractional columns; on
  // each the other root heuristics find some incumbent, and the rounds'
  // rounding has found a better one on most of them over the changes of
  // the cut families and of the node solves so far (which of them moves
  // with the relaxations' optimal vertices). Two of them must show it.
  const std::string dir = data_dir() + "/miplib3";
  int better = 0;
  for (const char *name : {"pp08a", "qnet1", "qnet1_o", "fiber", "set1ch", "gt2", "p0282"}) {
    SCOPED_TRACE(name);
    const double opt = published_optimum(dir, name);
    if (std::isnan(opt)) GTEST_FAIL() << "no MIPLIB 3 models";
    const double on = root_incumbent(env_, dir + "/" + name + ".mps.gz", true);
    const double off = root_incumbent(env_, dir + "/" + name + ".mps.gz", false);
    EXPECT_LT(on, 1e29);
    EXPECT_GE(on, opt - 1e-6 * std::fabs(opt));
    if (off < 1e29) {
      EXPECT_GE(off, opt - 1e-6 * std::fabs(opt));
    }
    better += on < off - 1e-6 * std::fabs(opt);
  }
  EXPECT_GE(better, 2);
}

}  // namespace
}  // namespace tarvo_test
