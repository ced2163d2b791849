// What a global solve reports around its optimum: an infeasible model ends
// with status 3, a branch limit stops the search with 2039 and the status
// of its incumbent, leaving the host's model settings as they were, the log
// callback sees the start line, the progress table and the summary (and
// nothing at print level 0), the trace file appears only under its bit,
// duals come on request without changing the status, and the reliability
// model ex1224 never gets a bound above its optimum.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "global/driver/driver.h"
#include "global/global_models_fixture.h"
#include "instruct/lists_fixture.h"
#include "tarvo.h"

namespace {

using tarvo_test::Lists;
using namespace tarvo_test::global_models;

struct LogSink {
  std::string text;
  static int take(ZQmodel *, const char *line, void *data) {
    static_cast<LogSink *>(data)->text += line;
    return 0;
  }
};

class DriverBehaviour : public tarvo_test::ListsTest,
                        public ::testing::WithParamInterface<int> {
 protected:
  int solve(int *status) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_NUM_THREADS, GetParam());
    return ZQsolveGOP(model_, status);
  }
  // A new empty model in place of the fixture's (each case loads its own).
  void fresh() {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
  }
  int info_int(int id) {
    int v = -12345;
    ZQgetInfo(model_, id, &v);
    return v;
  }
  double info_dou(int id) {
    double v = -12345;
    ZQgetInfo(model_, id, &v);
    return v;
  }
};

TEST_P(DriverBehaviour, InfeasibleModelEndsWithStatusThree) {
  // min x, sin x >= 1.5, x in [0, 10]: no point meets the row.
  Lists l;
  l.nvars = 1, l.lb = {0}, l.ub = {10}, l.start = {1};
  l.objective().x(0);
  l.constraint('G').x(0).op(EP_SIN).c(1.5).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  int status = -1;
  ASSERT_EQ(solve(&status), 0);
  EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
  EXPECT_EQ(info_int(ZQ_IINFO_GOP_STATUS), ZQ_STATUS_INFEASIBLE);
}

TEST_P(DriverBehaviour, FreeVariableWithBoundedObjectiveIsNotCalledUnbounded) {
  // x^4 - 3x^2 + x with x free: the objective's range over the bounds is
  // unbounded below, which sends the model through the unboundedness checks,
  // but the objective is bounded (-3.513905 at -1.30084). A check that only
  // stops at its branch limit proves nothing, so the search goes on.
  Lists l;
  l.nvars = 1, l.lb = {-1e30}, l.ub = {1e30}, l.start = {0};
  l.objective().x(0).c(4).op(EP_POWER).c(3).x(0).c(2).op(EP_POWER).op(EP_MULTIPLY).op(EP_MINUS);
  l.x(0).op(EP_PLUS);
  ASSERT_EQ(l.load(model_), 0);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_GOP_TIMLIM, 60);
  // Without the first local solve no incumbent keeps the checks away.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_PRELEVEL, 1022 - 2);
  int status = -1;
  const int rc = solve(&status);
  EXPECT_NE(status, ZQ_STATUS_UNBOUNDED) << rc;
  EXPECT_NE(info_int(ZQ_IINFO_GOP_STATUS), ZQ_STATUS_UNBOUNDED);
  EXPECT_LE(info_dou(ZQ_DINFO_GOP_OBJ), -3.513905 + 1e-5) << rc << " status " << status;
  EXPECT_LE(info_dou(ZQ_DINFO_GOP_BESTBOUND), -3.513905 + 1e-6);
}

TEST_P(DriverBehaviour, UnboundedObjectiveIsReportedUnbounded) {
  // x sin x - x^2 with x free: unbounded below.
  Lists l;
  l.nvars = 1, l.lb = {-1e30}, l.ub = {1e30}, l.start = {1};
  l.objective().x(0).x(0).op(EP_SIN).op(EP_MULTIPLY).x(0).c(2).op(EP_POWER).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_GOP_TIMLIM, 60);
  int status = -1;
  const int rc = solve(&status);
  EXPECT_EQ(status, ZQ_STATUS_UNBOUNDED) << rc;
}

TEST_P(DriverBehaviour, BranchLimitStopsAfterTenBoxesAndKeepsHostSettings) {
  Lists l;
  camel(l);
  ASSERT_EQ(l.load(model_), 0);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_GOP_BRANCH_LIMIT, 10);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 3);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_PRINTLEVEL, 2);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_PRINTLEVEL, 1);
  int status = -1;
  EXPECT_EQ(solve(&status), ZQERR_GOP_BRANCH_LIMIT);
  EXPECT_EQ(status, ZQ_STATUS_LOCAL_OPTIMAL);
  EXPECT_EQ(info_int(ZQ_IINFO_GOP_STATUS), ZQ_STATUS_LOCAL_OPTIMAL);
  EXPECT_EQ(info_int(ZQ_IINFO_GOP_BBITER), 10);
  EXPECT_LE(info_dou(ZQ_DINFO_GOP_BESTBOUND), -1.031628 + 1e-6);
  int v = -1;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_GOP_NUM_THREADS, &v);
  EXPECT_EQ(v, GetParam());
  ZQgetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, &v);
  EXPECT_EQ(v, 3);
  ZQgetModelIntParameter(model_, ZQ_IPARAM_NLP_PRINTLEVEL, &v);
  EXPECT_EQ(v, 2);
  ZQgetModelIntParameter(model_, ZQ_IPARAM_GOP_PRINTLEVEL, &v);
  EXPECT_EQ(v, 1);
}

TEST_P(DriverBehaviour, TimeLimitKeepsTheIncumbentFound) {
  // The camel function needs several seconds: the point found before the
  // stop (0 at the origin or better) must survive it. On a slow or crowded
  // machine the stop can come before the first local solve has ended (at
  // four threads that is a threaded multistart); a stop without a point is
  // then reported as such, and the limit is widened until one is found.
  Lists l;
  camel(l);
  ASSERT_EQ(l.load(model_), 0);
  int status = -1;
  for (double limit : {2.0, 8.0, 32.0}) {
    SCOPED_TRACE(limit);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_GOP_TIMLIM, limit);
    status = -1;
    const int rc = solve(&status);
    EXPECT_EQ(info_int(ZQ_IINFO_GOP_STATUS), status);
    if (rc == 0) {  // the whole search fit in the widened limit
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(info_dou(ZQ_DINFO_GOP_OBJ), -1.031628, 1e-6);
      return;
    }
    ASSERT_EQ(rc, ZQERR_TIME_LIMIT);
    if (status != ZQ_STATUS_UNKNOWN) break;
  }
  EXPECT_TRUE(status == ZQ_STATUS_LOCAL_OPTIMAL || status == ZQ_STATUS_FEASIBLE) << status;
  const double obj = info_dou(ZQ_DINFO_GOP_OBJ), bound = info_dou(ZQ_DINFO_GOP_BESTBOUND);
  EXPECT_LE(obj, 1e-9);
  EXPECT_GE(obj, -1.031628 - 1e-6);
  EXPECT_LE(bound, -1.031628 + 1e-6);
}

TEST_P(DriverBehaviour, LogShowsStartTableAndSummaryOnlyAtPositiveLevels) {
  for (int level : {1, 0}) {
    SCOPED_TRACE(level);
    fresh();
    LogSink sink;
    Lists l;
    sin_line(l);
    ASSERT_EQ(l.load(model_), 0);
    ZQsetModelLogfunc(model_, &LogSink::take, &sink);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_PRINTLEVEL, level);
    int status = -1;
    ASSERT_EQ(solve(&status), 0);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    if (level == 1) {
      EXPECT_EQ(sink.text.rfind("\nStart ZQsolveGOP\n", 0), 0u) << sink.text.substr(0, 400);
      EXPECT_NE(sink.text.find("\n\n #NODEs  BOXES   "), std::string::npos);
      EXPECT_NE(sink.text.find("LOWER BOUND     UPPER BOUND      RGAP   TIME(s)\n\n"), std::string::npos);
      EXPECT_NE(sink.text.find("Terminating global search"), std::string::npos);
      EXPECT_NE(sink.text.find(" Global optimum found\n"), std::string::npos);  // the summary
    } else {
      EXPECT_EQ(sink.text, "");
    }
    ZQsetModelLogfunc(model_, nullptr, nullptr);
  }
}

std::vector<std::string> files_here() {
  std::vector<std::string> names;
  if (DIR *d = opendir(".")) {
    while (const dirent *e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
  }
  return names;
}

TEST_P(DriverBehaviour, TraceFileOnlyUnderItsBitAndNeverThroughALink) {
  char dir[] = "/tmp/gopdrvXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  struct Case {
    int level;
    bool file;
  } cases[] = {{0x14002, false}, {0x4002, true}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.level);
    ASSERT_EQ(system("rm -f gop*"), 0);
    fresh();
    Lists l;
    sin_line(l);
    ASSERT_EQ(l.load(model_), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_PRINTLEVEL, k.level);
    int status = -1;
    EXPECT_EQ(solve(&status), 0);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    struct stat st;
    EXPECT_EQ(stat("gopopt.log", &st) == 0, k.file);
    // The search's own trace file, one more per further worker; the box
    // log instead under the silencing bit.
    const std::vector<std::string> names = files_here();
    int search = 0, worker = 0, boxlog = 0;
    for (const std::string &n : names) {
      if (n.rfind("gopopt_", 0) == 0) ++(n.find(".log_") == std::string::npos ? search : worker);
      if (n == "gopbox.log") ++boxlog;
    }
    EXPECT_EQ(search, k.file ? 1 : 0);
    EXPECT_EQ(worker, k.file ? GetParam() - 1 : 0);
    EXPECT_EQ(boxlog, k.file ? 0 : 1);
  }
  // A link planted in the trace file's place is refused, its target untouched.
  std::remove("gopopt.log");
  ASSERT_EQ(symlink("target.txt", "gopopt.log"), 0);
  fresh();
  Lists l;
  sin_line(l);
  ASSERT_EQ(l.load(model_), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_PRINTLEVEL, 0x4002);
  int status = -1;
  EXPECT_EQ(solve(&status), 0);
  struct stat st;
  EXPECT_NE(stat("target.txt", &st), 0);
  ASSERT_EQ(system((std::string("rm -rf ") + dir).c_str()), 0);
  ASSERT_EQ(chdir(old), 0);
}

TEST_P(DriverBehaviour, DualsOnRequestKeepTheStatus) {
  // min -x y subject to x + y <= 3, x, y in [0.5, 2]: a nonconvex objective
  // whose optimum -2.25 at (1.5, 1.5) lies on the row.
  Lists l;
  l.nvars = 2, l.lb = {0.5, 0.5}, l.ub = {2, 2}, l.start = {1, 1};
  l.objective().x(0).x(1).op(EP_MULTIPLY).op(EP_NEGATE);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(3).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_DUALSOL, 1);
  int status = -1;
  ASSERT_EQ(solve(&status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_EQ(info_int(ZQ_IINFO_GOP_STATUS), ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(info_dou(ZQ_DINFO_GOP_OBJ), -2.25, 1e-6);
  std::vector<double> y(1, 0.0);
  ASSERT_EQ(ZQgetDualSolution(model_, y.data()), 0);
  // At (1.5, 1.5) the gradient of -x y is (-1.5, -1.5): the row's dual is 1.5 in size.
  EXPECT_NEAR(std::fabs(y[0]), 1.5, 1e-4);
}

TEST_P(DriverBehaviour, ReliabilityModelBoundNeverPassesItsOptimum) {
  const std::string path = std::string(TARVO_TEST_DATA_DIR) + "/minlp/ex1224.nl";
  ASSERT_EQ(ZQreadNLFile(model_, path.c_str()), 0);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_GOP_TIMLIM, 60);
  int status = -1;
  const int rc = solve(&status);
  const double bound = info_dou(ZQ_DINFO_GOP_BESTBOUND), obj = info_dou(ZQ_DINFO_GOP_OBJ);
  EXPECT_LE(bound, -0.943470548 + 1e-6) << "rc " << rc << " obj " << obj;
  if (rc == 0 && status == ZQ_STATUS_OPTIMAL) {
    EXPECT_NEAR(obj, -0.943470548, 1e-6);
  }
}

TEST_P(DriverBehaviour, ReliabilityModelUnderOtherSearchSettingsEndsAtTheOptimum) {
  // Pre-solve bit 2 off (no first local solve): the solution block has no
  // incumbent when the operational model is built, yet the box workers'
  // points have that model's columns, which the block must hold.
  // Heuristic mode 4: every box relaxation is a MIP, whose heuristics copy
  // the relaxation model with its added rows and range values.
  struct Setting {
    int id, value;
  } settings[] = {{ZQ_IPARAM_GOP_PRELEVEL, 1022 - 2}, {ZQ_IPARAM_GOP_HEU_MODE, 4}};
  for (const Setting &k : settings) {
    SCOPED_TRACE(k.id);
    fresh();
    const std::string path = std::string(TARVO_TEST_DATA_DIR) + "/minlp/ex1224.nl";
    ASSERT_EQ(ZQreadNLFile(model_, path.c_str()), 0);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_GOP_TIMLIM, 60);
    ZQsetModelIntParameter(model_, k.id, k.value);
    int status = -1;
    ASSERT_EQ(solve(&status), 0);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(info_dou(ZQ_DINFO_GOP_OBJ), -0.943470548, 1e-6);
    EXPECT_LE(info_dou(ZQ_DINFO_GOP_BESTBOUND), -0.943470548 + 1e-6);
  }
}

TEST_P(DriverBehaviour, NarrowBoxesGivenUpKeepTheBoundBelowTheOptimum) {
  // x sin x on [0, 8] without local solves: no incumbent is found, the
  // boxes around the optimum shrink below the box tolerance and are given
  // up unsplit; their bounds must stay in the search's best bound, which
  // never passes the optimum -4.814469890.
  Lists l;
  l.nvars = 1, l.lb = {0}, l.ub = {8}, l.start = {1};
  l.objective().x(0).x(0).op(EP_SIN).op(EP_MULTIPLY);
  ASSERT_EQ(l.load(model_), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_USE_NLPSOLVE, 0);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_GOP_BRANCH_LIMIT, 6000);
  int status = -1;
  const int rc = solve(&status);
  EXPECT_TRUE(rc == 0 || rc == ZQERR_GOP_BRANCH_LIMIT) << rc;
  EXPECT_NE(status, ZQ_STATUS_INFEASIBLE);
  EXPECT_LE(info_dou(ZQ_DINFO_GOP_BESTBOUND), -4.814469890 + 1e-7);
  if (status == ZQ_STATUS_OPTIMAL) {
    EXPECT_NEAR(info_dou(ZQ_DINFO_GOP_OBJ), -4.814469890, 1e-5);
  }
}

TEST_P(DriverBehaviour, NarrowBoxRelaxationsKeepTheBoundBelowTheOptimum) {
  // Without local solves the search finds no incumbent and splits the boxes
  // around each optimum below the box tolerance; the relaxations of those
  // narrow boxes must still hold every point of them, so the best bound
  // never passes the optimum (to the solver's float tolerances).
  // max cosh(x - 1) on [-5, 5], 201.715636 at -5: the objective's bound
  // comes through a column whose split lower bound is huge.
  auto cosh_max = [](Lists &l) {
    l.nvars = 1, l.lb = {-5}, l.ub = {5};
    l.objective().x(0).c(1).op(EP_MINUS).op(EP_COSH);
    l.constraint('L').x(0).c(5).op(EP_MINUS);
    l.sense[0] = ZQ_MAX;
  };
  struct Case {
    const char *name;
    void (*build)(Lists &);
    double optimum;
    double branches;
    int sense = 1;
    int objective_code = -1;
  } cases[] = {{"concave", concave, -8.0, 600},
               {"cos_minlp", cos_minlp, -0.9537233907, 3000},
               {"haverly", haverly, -400.0, 3000},
               {"maximised_cosh", cosh_max, std::cosh(6.0), 3000, -1, 3}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    fresh();
    Lists l;
    k.build(l);
    ASSERT_EQ(l.load(model_), 0);
    if (k.objective_code >= 0) ASSERT_EQ(ZQsetConstraintProperty(model_, -1, k.objective_code), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_USE_NLPSOLVE, 0);
    ZQsetModelDouParameter(model_, ZQ_DPARAM_GOP_BRANCH_LIMIT, k.branches);
    int status = -1;
    const int rc = solve(&status);
    EXPECT_TRUE(rc == 0 || rc == ZQERR_GOP_BRANCH_LIMIT) << rc;
    EXPECT_LE(k.sense * info_dou(ZQ_DINFO_GOP_BESTBOUND),
              k.sense * k.optimum + 1e-9 * std::max(1.0, std::fabs(k.optimum)));
  }
}

// The checks' verdict: a second run that stopped at its branch limit, or
// one that bounded the model, proves nothing.
TEST(DriverUnboundedVerdict, OnlyAFinishedSecondRunProvesUnboundedness) {
  EXPECT_TRUE(gop_unbounded_proven(0, ZQ_STATUS_UNBOUNDED));
  EXPECT_FALSE(gop_unbounded_proven(ZQERR_GOP_BRANCH_LIMIT, ZQ_STATUS_UNBOUNDED));
  EXPECT_FALSE(gop_unbounded_proven(0, ZQ_STATUS_UNKNOWN));
  EXPECT_FALSE(gop_unbounded_proven(-1, ZQ_STATUS_UNBOUNDED));  // no second run
}

INSTANTIATE_TEST_SUITE_P(Threads, DriverBehaviour, ::testing::Values(1, 4));

}  // namespace
