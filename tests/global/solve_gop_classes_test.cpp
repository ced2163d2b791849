// The global solve entry through the public API: each cheap class reaches
// its own path (convex, linear, MILP, conic, convex quadratic) and keeps or
// promotes the status as that path says; the messages follow the print
// level; the trace file appears only under its bits; black-box models and a
// null status pointer.
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "global/entry/entry.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

int collect(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

class SolveGopTest : public ListsTest {
 protected:
  void load(Lists &l, int obj_code = -1) {
    ASSERT_EQ(l.load(model_), 0);
    if (obj_code >= 0) {
      ASSERT_EQ(ZQsetConstraintProperty(model_, -1, obj_code), 0);
    }
  }
  void listen() { ZQsetModelLogfunc(model_, collect, &log_); }
  double info_d(int id) {
    double v = 0;
    EXPECT_EQ(ZQgetInfo(model_, id, &v), 0);
    return v;
  }
  int gop_status() {
    int v = -1;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_IINFO_GOP_STATUS, &v), 0);
    return v;
  }
  // min cosh(x - 1) over [-5, 5], the objective declared convex (code 3).
  void load_cosh(int sense = ZQ_MIN) {
    Lists l;
    l.objective(sense).x(0).c(1).op(EP_MINUS).op(EP_COSH);
    l.constraint('L').x(0).c(5).op(EP_MINUS);
    l.lb = {-5}, l.ub = {5};
    load(l, 3);
  }
  std::string log_;
};

TEST_F(SolveGopTest, ConvexObjectiveTakesTheConvexPathWithAProvenStatus) {
  listen();
  load_cosh();
  int status = -1;
  ASSERT_EQ(ZQsolveGOP(model_, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_EQ(gop_status(), ZQ_STATUS_OPTIMAL);
  ASSERT_NE(model_->gopsol, nullptr);
  EXPECT_NEAR(model_->gopsol->gop_obj, 1.0, 1e-6);
  EXPECT_NEAR(model_->gopsol->gop_x[0], 1.0, 1e-3);
  EXPECT_NE(log_.find("\nStart ZQsolveGOP\n"), std::string::npos);
  EXPECT_NE(log_.find("\nThe problem is convex NLP\n"), std::string::npos);
}

TEST_F(SolveGopTest, SquareRootObjectiveGoesThroughTheConicRoute) {
  // max sqrt(x) - x/4 over [0, 100], declared concave (code 4): x = 4, 1.
  // The interior solution is kept (no crossover), so the status is 1.
  Lists l;
  l.objective(ZQ_MAX).x(0).op(EP_SQRT).x(0).c(4).op(EP_DIVIDE).op(EP_MINUS);
  l.constraint('L').x(0).c(100).op(EP_MINUS);
  l.lb = {0}, l.ub = {100};
  load(l, 4);
  ASSERT_EQ(ZQsetConstraintProperty(model_, 0, 2), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_IPMSOL, 1);
  int status = -1;
  ASSERT_EQ(ZQsolveGOP(model_, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  ASSERT_NE(model_->gopsol, nullptr);
  EXPECT_NEAR(model_->gopsol->gop_obj, 1.0, 1e-6);
  EXPECT_EQ(model_->model_type_override, 12);
}

TEST_F(SolveGopTest, LinearModelKeepsTheSimplexStatus) {
  // min x + 2y, x + y >= 1, x, y in [0, 10]: basic optimal 1 at (1, 0).
  const double c[] = {1, 2}, rhs[] = {1}, a[] = {1, 1}, lb[] = {0, 0}, ub[] = {10, 10};
  const int beg[] = {0, 1, 2}, len[] = {1, 1}, rows[] = {0, 0};
  ASSERT_EQ(ZQloadLPData(model_, 1, 2, ZQ_MIN, 0, c, rhs, "G", 2, beg, len, a, rows, lb, ub), 0);
  int lp_status = -1;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &lp_status), 0);
  int status = -1;
  ASSERT_EQ(ZQsolveGOP(model_, &status), 0);
  EXPECT_EQ(status, lp_status);
  EXPECT_EQ(gop_status(), lp_status);
  EXPECT_NEAR(model_->gopsol->gop_obj, 1.0, 1e-9);
}

TEST_F(SolveGopTest, MilpLeavesTheGlobalOptimalityTolerancesInPlace) {
  // max 3x + 2y, x + y <= 3.5, x, y integer in [0, 3]: 9 at (3, 0).
  const double c[] = {3, 2}, rhs[] = {3.5}, a[] = {1, 1}, lb[] = {0, 0}, ub[] = {3, 3};
  const int beg[] = {0, 1, 2}, len[] = {1, 1}, rows[] = {0, 0};
  ASSERT_EQ(ZQloadLPData(model_, 1, 2, ZQ_MAX, 0, c, rhs, "L", 2, beg, len, a, rows, lb, ub), 0);
  ASSERT_EQ(ZQloadVarType(model_, "II"), 0);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_GOP_RELOPTTOL, 2.5e-4), 0);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_GOP_ABSOPTTOL, 3.5e-5), 0);
  int status = -1;
  ASSERT_EQ(ZQsolveGOP(model_, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(model_->gopsol->gop_obj, 9.0, 1e-9);
  double rel = 0, abs = 0;
  ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_RELOPTTOL, &rel);
  ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_ABSOPTTOL, &abs);
  EXPECT_EQ(rel, 2.5e-4);
  EXPECT_EQ(abs, 3.5e-5);
}

TEST_F(SolveGopTest, ConvexQuadraticObjectiveIsSolvedByTheBarrier) {
  // min x^2 + y^2, x + y >= 1: 0.5 at (0.5, 0.5), class 20.
  const double c[] = {0, 0}, rhs[] = {1}, a[] = {1, 1}, lb[] = {-10, -10}, ub[] = {10, 10};
  const int beg[] = {0, 1, 2}, len[] = {1, 1}, rows[] = {0, 0};
  ASSERT_EQ(ZQloadLPData(model_, 1, 2, ZQ_MIN, 0, c, rhs, "G", 2, beg, len, a, rows, lb, ub), 0);
  const int qr[] = {-1, -1}, q1[] = {0, 1}, q2[] = {0, 1};
  const double qv[] = {2, 2};
  ASSERT_EQ(ZQloadQCData(model_, 2, qr, q1, q2, qv), 0);
  int status = -1;
  ASSERT_EQ(ZQsolveGOP(model_, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  ASSERT_NE(model_->gopsol, nullptr);
  EXPECT_NEAR(model_->gopsol->gop_obj, 0.5, 1e-6);
  EXPECT_EQ(model_->model_type_override, 20);
}

TEST_F(SolveGopTest, MaximisedConvexObjectiveIsSearchedToItsGlobalOptimum) {
  // max cosh(x - 1) on [-5, 5]: the objective is convex, so a maximum is no
  // convex program; the optimum cosh(6) lies at the far end x = -5.
  load_cosh(ZQ_MAX);
  int status = -1;
  ASSERT_EQ(ZQsolveGOP(model_, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_EQ(gop_status(), ZQ_STATUS_OPTIMAL);
  const double obj = info_d(ZQ_DINFO_GOP_OBJ), bound = info_d(ZQ_DINFO_GOP_BESTBOUND);
  EXPECT_NEAR(obj, 201.715636, 1e-6);
  EXPECT_GE(bound, 201.715636 - 1e-6);
  EXPECT_LE(bound - obj, 1e-5 * obj + 1e-6);
}

TEST_F(SolveGopTest, OperatorTheSearchCannotBoundIsRefused) {
  // min NPV(r, x, x), x in [0, 10], r in [0.05, 0.2]: no enclosure of NPV.
  Lists l;
  l.nvars = 2;
  l.objective().x(1).x(0).x(0).words({EP_NPV, 3});
  l.constraint('L').x(0).x(1).op(EP_MULTIPLY).c(10).op(EP_MINUS);
  l.lb = {0, 0.05}, l.ub = {10, 0.2};
  load(l);
  int status = -1;
  EXPECT_EQ(ZQsolveGOP(model_, &status), 2038);
}

TEST_F(SolveGopTest, PrintLevelZeroIsSilentAndANullStatusPointerWorks) {
  listen();
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_PRINTLEVEL, 0);
  load_cosh();
  ASSERT_EQ(ZQsolveGOP(model_, nullptr), 0);
  EXPECT_EQ(gop_status(), ZQ_STATUS_OPTIMAL);
  EXPECT_EQ(log_.find("ZQsolveGOP"), std::string::npos);
}

TEST_F(SolveGopTest, TraceFileOnlyUnderItsBitsAndNeverThroughALink) {
  char dir[] = "/tmp/solve_gop_traceXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  load_cosh();
  struct Case { int level; bool written; } cases[] = {{0x4002, true}, {0x14002, false}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.level);
    unlink("gopopt.log");
    ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_PRINTLEVEL, k.level);
    ASSERT_EQ(ZQsolveGOP(model_, nullptr), 0);
    EXPECT_EQ(access("gopopt.log", F_OK) == 0, k.written);
  }
  // A link in the file's place is not followed: its target stays untouched.
  unlink("gopopt.log");
  ASSERT_EQ(symlink("target.txt", "gopopt.log"), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_PRINTLEVEL, 0x4002);
  EXPECT_EQ(ZQsolveGOP(model_, nullptr), 0);
  EXPECT_NE(access("target.txt", F_OK), 0);
  unlink("gopopt.log");
  ASSERT_EQ(chdir(old), 0);
  rmdir(dir);
}

}  // namespace

namespace {

using tarvo_test::Lists;

class SolveGopFractionTest : public SolveGopTest {};

struct FractionCase {
  const char *name;
  double lb0, ub0, lb1, ub1;
  bool with_row;    // x + y <= 4
  bool shifted;     // (2x + y + 1) / (x + 3y + 2), else x / y
  double obj, x0, x1;
  const char *ratio_row;  // the optimum as the progress rows print it
};

TEST_F(SolveGopFractionTest, RatioOfLinearFormsIsSolvedByParametricSteps) {
  const FractionCase cases[] = {
      {"positive denominator", 0, 1e30, 0, 1e30, true, true, 5.0 / 14.0, 0, 4, "3.571429e-01  0.0e+00"},
      // A denominator negative throughout is turned around: x / y has its
      // minimum -2 at (2, -1), not the -0.5 that treating it as positive gives.
      {"negative denominator", 1, 2, -2, -1, false, false, -2.0, 2, -1, "-2.000000e+00  0.0e+00"},
  };
  for (const FractionCase &k : cases) {
    SCOPED_TRACE(k.name);
    TearDown();
    SetUp();
    Lists l;
    l.nvars = 2;
    if (k.shifted)
      l.objective().x(0).c(2).op(EP_MULTIPLY).x(1).op(EP_PLUS).c(1).op(EP_PLUS)
          .x(0).x(1).c(3).op(EP_MULTIPLY).op(EP_PLUS).c(2).op(EP_PLUS).op(EP_DIVIDE);
    else
      l.objective().x(0).x(1).op(EP_DIVIDE);
    if (k.with_row) l.constraint('L').x(0).x(1).op(EP_PLUS).c(4).op(EP_MINUS);
    else l.constraint('L').x(0).c(2).op(EP_MINUS);
    l.lb = {k.lb0, k.lb1}, l.ub = {k.ub0, k.ub1};
    load(l);
    log_.clear();
    listen();
    int status = -1;
    ASSERT_EQ(ZQsolveGOP(model_, &status), 0);
    EXPECT_NE(log_.find("Model is Linear Fractional Program"), std::string::npos);
    // The ratio steps themselves reach the optimum (the last progress row),
    // not only the local re-solve that completes the solution block.
    EXPECT_NE(log_.find(k.ratio_row), std::string::npos) << log_;
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    ASSERT_NE(model_->gopsol, nullptr);
    EXPECT_NEAR(model_->gopsol->gop_obj, k.obj, 1e-6);
    EXPECT_NEAR(model_->gopsol->gop_x[0], k.x0, 1e-5);
    EXPECT_NEAR(model_->gopsol->gop_x[1], k.x1, 1e-5);
  }
}

TEST_F(SolveGopFractionTest, DenominatorThatCanVanishIsNotTakenByTheRatioSteps) {
  // x / y with y in [-1, 1]: unbounded near y = 0; the ratio steps refuse it
  // and the box search never reports it solved.
  Lists l;
  l.nvars = 2;
  l.objective().x(0).x(1).op(EP_DIVIDE);
  l.constraint('L').x(0).c(2).op(EP_MINUS);
  l.lb = {1, -1}, l.ub = {2, 1};
  load(l);
  int status = -1;
  const int rc = ZQsolveGOP(model_, &status);
  EXPECT_NE(status, ZQ_STATUS_OPTIMAL) << rc;
}

}  // namespace

namespace {

using tarvo_test::Lists;

int count_calls(ZQmodel *, void *data, double, double *) { return ++*static_cast<int *>(data), 0; }

class SolveGopCallbackTest : public SolveGopTest {};

TEST_F(SolveGopCallbackTest, GlobalCallbackStandsInForTheMipCallbackThroughAnAdapter) {
  int gop_calls = 0, mip_calls = 0;
  ASSERT_EQ(ZQsetGOPCallback(model_, count_calls, &gop_calls), 0);
  ASSERT_EQ(ZQsetMIPCallback(model_, count_calls, &mip_calls), 0);
  void *const host_cb = model_->cb_mip, *const host_data = model_->cb_mip_data;
  {
    gop_mip_callback_scope scope(model_);
    // What the MIP search does with a new solution: call the callback of
    // its own signature with its own user data.
    auto cb = reinterpret_cast<ZQ_MIP_CALLBACK_FUNC>(model_->cb_mip);
    double x[1] = {4};
    EXPECT_EQ(cb(model_, model_->cb_mip_data, 1.0, x), 0);
  }
  EXPECT_EQ(gop_calls, 1);
  EXPECT_EQ(mip_calls, 0);
  EXPECT_EQ(model_->cb_mip, host_cb);
  EXPECT_EQ(model_->cb_mip_data, host_data);
}

int black_box(ZQmodel *, void *, int, double *x, int, double, double *value, void *) {
  *value = x[0] * x[0];
  return 0;
}

TEST_F(SolveGopCallbackTest, BlackBoxEvaluatorIsRefused) {
  Lists l;
  l.objective().x(0).op(EP_SIN);
  l.constraint('L').x(0).c(10).op(EP_MINUS);
  l.lb = {0}, l.ub = {10};
  load(l);
  ASSERT_EQ(ZQsetFuncalc(model_, black_box, nullptr), 0);
  EXPECT_EQ(ZQsolveGOP(model_, nullptr), ZQERR_GOP_FUNC_NOT_SUPPORTED);
}

}  // namespace
